/*
 * Shows the alarms of the alarm file as a list and lets the user add, change or delete one.
 * Adding, changing and deleting each open the file for one short step, close it, emit
 * alarmes_modifiees and rebuild the list from the file. The alarm being edited travels through the
 * global fiche_alarme, which affecte_liste overwrites as it reads. Rows and alarmes_listees run in
 * parallel, so a row number leads back to the record the row was made from even when the file has
 * changed since.
 */
#include "alarms/alarme_horloge.h"

#include "alarms/saisie_alarme.h"
#include "controles/bouton_glyphe.h"
#include "systeme/cp1252.h"
#include "systeme/erreurs.h"
#include "resources/ressources.h"
#include "storage/fichiers.h"
#include "controles/ligne_liste.h"
#include "controles/polices.h"

#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

// The constructor does not set this pointer: it stays null until the code that creates the dialog
// assigns it.
Talarme_horloge* alarme_horloge = nullptr;

namespace {

// The file stays open only within one step, and is closed even when the step fails.
class AlarmesOuvertes
{
public:
    AlarmesOuvertes() { ouvre_alarmes(); }
    ~AlarmesOuvertes()
    {
        if (ouvert_) {
            try {
                ferme_alarmes();
            } catch (...) {
            }
        }
    }
    void ferme()
    {
        // Cleared before the close, so that a close that throws is not tried again by the
        // destructor. Calling this method, rather than leaving the close to the destructor, lets
        // the caller see the failure.
        ouvert_ = false;
        ferme_alarmes();
    }

private:
    bool ouvert_ = true;
};

std::string ligne_alarme(const TFicheAlarme& alarme)
{
    const std::string heure_texte = alarme.heure.substr(0, 5) + " : " + alarme.texte.substr(0, 50);
    // A repeating alarm has no single day, so its row reads "07:30 : texte"; a dated one gets its
    // day in front, as in "16/12/2024 - 07:30 : texte".
    if (alarme.repete != 0)
        return heure_texte;
    return alarme.date.substr(0, 10) + " - " + heure_texte;
}

bool confirme_suppression(QWidget* parent)
{
    QMessageBox boite(QMessageBox::Question, QStringLiteral("Confirmation"),
                      QStringLiteral("Désirez-vous supprimer cette alarme"), QMessageBox::NoButton, parent);
    QPushButton* ok = boite.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    // Escape and the window's close button count as "Annuler", so only a click on "OK" returns
    // true.
    boite.setEscapeButton(boite.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole));
    boite.exec();
    return boite.clickedButton() == ok;
}

int nombre_alarmes_du_fichier()
{
    // The file is opened and closed here, so callers use this outside their own open step.
    AlarmesOuvertes fichier;
    const int n = nombre_alarmes();
    fichier.ferme();
    return n;
}

} // namespace

Talarme_horloge::Talarme_horloge(QWidget* parent)
    : DialogueTavelorn(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint,
                       Placement::centre_sur_le_bureau)
{
    setObjectName(QStringLiteral("alarme_horloge"));
    setWindowTitle(QStringLiteral("ALARME D'HORLOGE"));
    setFixedSize(275, 307);
    const QFont systeme = police_pixels(QStringLiteral("System"), 13);
    setFont(systeme);
    setProperty("contexte_aide", 7);

    liste = new QListWidget(this);
    liste->setObjectName(QStringLiteral("liste"));
    liste->setGeometry(7, 12, 261, 233);
    const QFont arial = police_pixels(QStringLiteral("Arial"), 13);
    liste->setFont(arial);
    QPalette palette = liste->palette();
    palette.setColor(QPalette::Text, Qt::black);
    liste->setPalette(palette);
    liste->setUniformItemSizes(true);
    liste->setItemDelegate(new LigneListe(liste));
    liste->setSelectionMode(QAbstractItemView::SingleSelection);

    creer1 = new BoutonGlyphe(this, QStringLiteral("creer1"), QRect(7, 254, 53, 45), QStringLiteral("Ajouter une nouvelle alarme"));
    modifier1 = new BoutonGlyphe(this, QStringLiteral("modifier1"), QRect(62, 254, 53, 45), QStringLiteral("Modifier l'alarme courante"));
    supprimer1 = new BoutonGlyphe(this, QStringLiteral("supprimer1"), QRect(117, 254, 53, 45), QStringLiteral("Supprimer l'alarme courante"));
    ok1 = new BoutonGlyphe(this, QStringLiteral("ok1"), QRect(172, 254, 97, 45), QStringLiteral("Sortir"));
    ok1->setText(QStringLiteral("OK"));

    setTabOrder(liste, creer1);
    setTabOrder(creer1, modifier1);
    setTabOrder(modifier1, supprimer1);
    setTabOrder(supprimer1, ok1);

    connect(creer1, &QPushButton::clicked, this, &Talarme_horloge::creer1Click);
    connect(modifier1, &QPushButton::clicked, this, &Talarme_horloge::modifier1Click);
    connect(supprimer1, &QPushButton::clicked, this, &Talarme_horloge::supprimer1Click);
    connect(ok1, &QPushButton::clicked, this, &QDialog::accept);
}



void Talarme_horloge::active()
{
    const bool mode1 = fiche_config.mode_video == 1;
    creer1->pose_glyphe(mode1 ? QStringLiteral("plus1") : QStringLiteral("plus2"));
    modifier1->pose_glyphe(mode1 ? QStringLiteral("pm1") : QStringLiteral("pm2"));
    supprimer1->pose_glyphe(mode1 ? QStringLiteral("moins1") : QStringLiteral("moins2"));
    ok1->pose_glyphe(mode1 ? QStringLiteral("coche1") : QStringLiteral("coche2"));
    // The list is filled before a row is selected, since selectionne ignores a row that does not
    // exist; with no alarms nothing gets selected.
    affecte_liste();
    selectionne(0);
}

void Talarme_horloge::affecte_liste()
{
    liste->clear();
    // Cleared together with the rows: entry i must stay the record behind row i, as the other
    // methods index it by row.
    alarmes_listees.clear();
    AlarmesOuvertes fichier;
    const int n = nombre_alarmes();
    for (int i = 0; i < n; ++i) {
        lit_alarme(i);
        liste->addItem(depuis_cp1252(ligne_alarme(fiche_alarme)));
        alarmes_listees.push_back(encode_alarme(fiche_alarme));
    }
    // Closed before etat_bouton, which opens the file again to count the alarms.
    fichier.ferme();
    liste->setFocus();
    etat_bouton();
}

void Talarme_horloge::etat_bouton()
{
    const bool des_alarmes = nombre_alarmes_du_fichier() != 0;
    modifier1->setEnabled(des_alarmes);
    supprimer1->setEnabled(des_alarmes);
}

void Talarme_horloge::selectionne(int ligne)
{
    if (ligne >= 0 && ligne < liste->count())
        liste->setCurrentRow(ligne);
}

void Talarme_horloge::creer1Click()
{
    refuse_si_lecture_seule("ALARME");
    alarme_par_defaut();
    saisie_alarme->exec();
    AlarmesOuvertes fichier;
    // Positions start at 0, so the count is the first free one: with 4 alarms the new one goes to
    // position 4, the count becomes 5 and row m - 1 = 4 is selected.
    ecrit_alarme(nombre_alarmes());
    const int m = nombre_alarmes();
    fichier.ferme();
    emit alarmes_modifiees();
    affecte_liste();
    selectionne(m - 1);
}

// Where the alarm of a row is now, in the open file: another copy of the
// program may have added or removed alarms since the list was made.
int Talarme_horloge::place_dans_le_fichier(int ligne) const
{
    const OctetsAlarme& listee = alarmes_listees.at(std::size_t(ligne));
    const int n = nombre_alarmes();
    // The row's own position is tried first, which settles the case of an unchanged file and keeps
    // identical alarms apart. If another copy deleted alarm 1, the alarm of row 3 is found by the
    // scan at position 2.
    if (ligne < n && encode_alarme(lit_alarme_dans(ligne)) == listee)
        return ligne;
    for (int k = 0; k < n; ++k) {
        if (encode_alarme(lit_alarme_dans(k)) == listee)
            return k;
    }
    // The record was deleted or changed elsewhere. The callers rebuild the list and pass the error
    // on.
    throw ErreurConflit();
}

void Talarme_horloge::modifier1Click()
{
    const int ligne = liste->currentRow();
    // With no row selected there is no alarm to change.
    if (nombre_alarmes_du_fichier() <= 0 || ligne < 0)
        return;
    refuse_si_lecture_seule("ALARME");
    fiche_alarme = decode_alarme(alarmes_listees.at(std::size_t(ligne)));
    saisie_alarme->exec();
    int k = ligne;
    try {
        AlarmesOuvertes fichier;
        // Looked up only now, because the file was closed while the user was typing and positions
        // may have moved.
        k = place_dans_le_fichier(ligne);
        ecrit_alarme(k);
        fichier.ferme();
        emit alarmes_modifiees();
    } catch (const ErreurConflit&) {
        // The file is closed again by the time this handler runs, as leaving the try block
        // destroyed fichier, so affecte_liste can open it.
        affecte_liste();
        throw;
    }
    affecte_liste();
    selectionne(k);
}

void Talarme_horloge::supprimer1Click()
{
    if (nombre_alarmes_du_fichier() <= 0 || liste->currentRow() < 0)
        return;
    refuse_si_lecture_seule("ALARME");
    if (!confirme_suppression(this))
        return;
    try {
        AlarmesOuvertes fichier;
        // The place is looked up after the confirmation and in the same opening as the deletion,
        // so that an outdated row number does not delete another alarm.
        supprime_alarme(place_dans_le_fichier(liste->currentRow()));
        fichier.ferme();
        emit alarmes_modifiees();
    } catch (const ErreurConflit&) {
        affecte_liste();
        throw;
    }
    affecte_liste();
    selectionne(0);
}
