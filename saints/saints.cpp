/*
 * Shows the saints of one month in a list and lets the user correct the selected name in a field
 * above it. saint_courant is the record whose name is in the field, which may differ from the
 * list's current row until deplacement runs: that method stores the edited name, then loads the
 * row now selected. Records travel through the shared fiche_saint, and the file is opened and
 * closed around each access. active() must run before the window is used, as it sets the glyphs,
 * the flags and the first month.
 */
#include "saints/saints.h"

#include "calendar/calend.h"
#include "controles/bouton_glyphe.h"
#include "systeme/cp1252.h"
#include "controles/edit_limite.h"
#include "resources/ressources.h"
#include "storage/fichiers.h"
#include "controles/polices.h"
#include "controles/ligne_liste.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>

Tsaints* saints = nullptr;

namespace {

constexpr int longueur_nom_saisi = 29;

// Typing, pasting or cutting in the name field.
bool tente_de_modifier(QEvent* evenement)
{
    if (evenement->type() != QEvent::KeyPress)
        return false;
    auto touche = static_cast<QKeyEvent*>(evenement);
    const QString texte = touche->text();
    return (!texte.isEmpty() && texte.at(0).isPrint()) || touche->matches(QKeySequence::Paste)
           || touche->matches(QKeySequence::Cut) || touche->key() == Qt::Key_Backspace
           || touche->key() == Qt::Key_Delete;
}

// Builds "03/02 - Name" from the shared fiche_saint, so the wanted record must have been read or
// updated just before.
QString texte_ligne()
{
    return depuis_cp1252(fiche_saint.date_saint.substr(0, 5) + " - " + fiche_saint.nom_saint);
}

} // namespace

Tsaints::Tsaints(QWidget* parent)
    : DialogueTavelorn(parent, Qt::Dialog, Placement::centre_sur_le_bureau)
{
    setObjectName(QStringLiteral("saints"));
    setWindowTitle(QStringLiteral("SAINT A FETER"));
    setFixedSize(247, 319);
    setProperty("contexte_aide", 6);
    setFont(police_pixels(QStringLiteral("System"), 13));

    auto Panel1 = new QFrame(this);
    Panel1->setGeometry(6, 8, 235, 43);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    affiche_mois = new QLabel(Panel1);
    affiche_mois->setObjectName(QStringLiteral("affiche_mois"));
    affiche_mois->setGeometry(1, 1, 233, 41);
    affiche_mois->setAlignment(Qt::AlignCenter);
    affiche_mois->setFont(police_pixels(QStringLiteral("Times New Roman"), 37, true));
    QPalette rouge = affiche_mois->palette();
    rouge.setColor(QPalette::WindowText, Qt::red);
    affiche_mois->setPalette(rouge);

    champ = new EditLimite(0, this);
    champ->setObjectName(QStringLiteral("champ"));
    champ->setGeometry(6, 56, 235, 24);
    champ->setText(QStringLiteral("champ"));
    champ->installEventFilter(this);

    liste = new QListWidget(this);
    liste->setObjectName(QStringLiteral("liste"));
    liste->setGeometry(6, 84, 235, 179);
    liste->setItemDelegate(new LigneListe(liste));
    liste->setUniformItemSizes(true);
    // Keys reach the list itself but mouse events reach its viewport, so both are filtered.
    liste->installEventFilter(this);
    liste->viewport()->installEventFilter(this);
    connect(liste, &QListWidget::currentRowChanged, this, &Tsaints::listeRangChange);

    moins1 = new BoutonGlyphe(this, QStringLiteral("moins1"), QRect(6, 268, 73, 47), QStringLiteral("Mois précédent"));
    plus1 = new BoutonGlyphe(this, QStringLiteral("plus1"), QRect(82, 268, 73, 47), QStringLiteral("Mois suivant"));
    ok1 = new BoutonGlyphe(this, QStringLiteral("ok1"), QRect(158, 268, 83, 47), QStringLiteral("Sortir"));
    ok1->fixe_marge_glyphe(7);
    ok1->setText(QStringLiteral("OK"));
    connect(moins1, &QPushButton::clicked, this, &Tsaints::moins1Click);
    connect(plus1, &QPushButton::clicked, this, &Tsaints::plus1Click);
    connect(ok1, &QPushButton::clicked, this, &Tsaints::ok1Click);

    setTabOrder(liste, champ);
    setTabOrder(champ, plus1);
    setTabOrder(plus1, moins1);
    setTabOrder(moins1, ok1);
}


void Tsaints::active()
{
    // Mode 1 takes the glyphs ending in 1, any other mode those ending in 2.
    const bool seize_couleurs = fiche_config.mode_video == 1;
    moins1->pose_glyphe(seize_couleurs ? QStringLiteral("fleche_g1") : QStringLiteral("fleche_g2"));
    plus1->pose_glyphe(seize_couleurs ? QStringLiteral("fleche_d1") : QStringLiteral("fleche_d2"));
    ok1->pose_glyphe(seize_couleurs ? QStringLiteral("coche1") : QStringLiteral("coche2"));
    saint_courant = 0;
    actif = true;
    change_mois(1);
}

void Tsaints::change_mois(int mois)
{
    mois_courant = mois;
    affiche_mois->setText(depuis_cp1252(nom_mois(mois_courant)));
    affecte_liste();
    // affecte_liste has already loaded record 0 into the field; this only brings the highlight
    // into line, without setting off deplacement.
    selectionne(0);
}

void Tsaints::affecte_liste()
{
    {
        // Clearing and filling the list can change its current row. Unguarded, that would run
        // deplacement while the field still holds a name from the previous month and mois_courant
        // already points to the new one.
        QScopedValueRollback programme(selection_programme, true);
        liste->clear();
        ouvre_saints(mois_courant);
        const int n = nombre_saints();
        for (int i = 0; i < n; ++i) {
            lit_saint(i);
            liste->addItem(texte_ligne());
        }
        ferme_saints();
    }
    // Checked for each month, since every month has its own file.
    champ->setReadOnly(raison_de_lecture_seule_donnee(nom_fichier_saints(mois_courant)).has_value());
    affecte_champ(0);
    liste->setFocus();
}

// Loads record k into the field and only then makes it the current one, so that the next
// deplacement writes back to the right record.
void Tsaints::affecte_champ(int k)
{
    ouvre_saints(mois_courant);
    lit_saint(k);
    champ->setText(depuis_cp1252(fiche_saint.nom_saint));
    ferme_saints();
    saint_courant = k;
}

void Tsaints::deplacement()
{
    if (!actif)
        return;
    // Stops a nested call while the field, saint_courant and fiche_saint are out of step.
    actif = false;
    const int k = liste->currentRow();
    ouvre_saints(mois_courant);
    // Reads the edited record again: fiche_saint may hold another one by now, and both the
    // comparison and the line's date need this one.
    lit_saint(saint_courant);
    ferme_saints();
    // 29 and not 30: the names were always cut one short of the field.
    const std::string t = vers_cp1252(champ->text()).substr(0, longueur_nom_saisi);
    if (t != fiche_saint.nom_saint) {
        // Set before texte_ligne and ecrit_saint, which work from the shared record. An unchanged
        // name skips the write altogether.
        fiche_saint.nom_saint = t;
        // Replaced in place, the selection does not move.
        liste->item(saint_courant)->setText(texte_ligne());
        ouvre_saints(mois_courant);
        ecrit_saint(saint_courant);
        ferme_saints();
    }
    // Reloads the field even when the row is the same, so it shows the name as stored, after any
    // cut.
    affecte_champ(k);
    actif = true;
}

void Tsaints::selectionne(int ligne)
{
    QScopedValueRollback programme(selection_programme, true);
    liste->setCurrentRow(ligne);
}

void Tsaints::listeRangChange()
{
    // Ignores changes made by the program, and those made while the button is down: dragging over
    // several rows leads to one deplacement, on release.
    if (!selection_programme && !bouton_enfonce)
        deplacement();
}

bool Tsaints::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == liste->viewport()) {
        switch (evenement->type()) {
        case QEvent::MouseButtonPress:
            bouton_enfonce = true;
            break;
        case QEvent::MouseButtonRelease:
            if (bouton_enfonce) {
                // Cleared first, so the release that follows a double click, which has cleared it
                // too, does not run deplacement again.
                bouton_enfonce = false;
                deplacement();
            }
            break;
        case QEvent::MouseButtonDblClick:
            bouton_enfonce = false;
            deplacement();
            break;
        default:
            break;
        }
    } else if (objet == champ && champ->isReadOnly() && tente_de_modifier(evenement)) {
        // The month's file can only be read: the user learns why instead of
        // typing into a field that would not keep it.
        refuse_si_lecture_seule(nom_fichier_saints(mois_courant));
    } else if (objet == liste && evenement->type() == QEvent::KeyPress) {
        const QString texte = static_cast<QKeyEvent*>(evenement)->text();
        // A printable key typed in the list also stores the field and reloads it from the current
        // row; arrow keys go through listeRangChange instead.
        if (!texte.isEmpty() && texte.at(0).isPrint())
            deplacement();
    }
    // The event is passed on after these reactions, so the list and the field still handle it in
    // their usual way.
    return QDialog::eventFilter(objet, evenement);
}

void Tsaints::plus1Click()
{
    // Wraps round the year: after 12 comes 1.
    change_mois(mois_courant == 12 ? 1 : mois_courant + 1);
}

void Tsaints::moins1Click()
{
    change_mois(mois_courant == 1 ? 12 : mois_courant - 1);
}

void Tsaints::ok1Click()
{
    // Stores the name still in the field before the window closes; no row change would do it.
    deplacement();
    accept();
}

