/*
 * Edits one alarm, held in the global fiche_alarme: the caller fills it before exec and reads it
 * back afterwards. active loads the record into the fields through donnee_champ, and ok1Click
 * copies them back through champ_donnee once the checks pass. The hour and the date are also
 * checked when the focus leaves their field: the event filter only notes which field was left, and
 * a timer runs the check later. These checks and the choice of a sound write to fiche_alarme at
 * once, before "OK" is clicked.
 */
#include "alarms/saisie_alarme.h"

#include "calendar/outils.h"
#include "controles/bouton_glyphe.h"
#include "controles/choix_son.h"
#include "systeme/cp1252.h"
#include "controles/edit_limite.h"
#include "controles/ligne_liste.h"
#include "controles/memo_limite.h"
#include "systeme/temps.h"
#include "resources/ressources.h"
#include "storage/fichiers.h"
#include "widgets/digital.h"
#include "controles/polices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <utility>

Tsaisie_alarme* saisie_alarme = nullptr;

namespace {

// Used twice, as the limit of the text field and as the cut made when the text is stored, so that
// both stay equal.
constexpr size_t longueur_texte_max = 200;
constexpr int attente_du_relachement_ms = 20;

QGroupBox* groupe(const QString& titre, const QRect& place, QWidget* parent)
{
    auto boite = new QGroupBox(titre, parent);
    boite->setGeometry(place);
    boite->setFont(police_pixels(QStringLiteral("Times New Roman"), 16, true, true));
    return boite;
}

// Black "System" 16 pixels bold, the font of every field of the dialog.
void fonte_champ(QWidget* champ)
{
    champ->setFont(police_pixels(QStringLiteral("System"), 16));
    QPalette palette = champ->palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    champ->setPalette(palette);
}

void fonte_libelle(QWidget* libelle)
{
    libelle->setFont(police_pixels(QStringLiteral("Times New Roman"), 16, true));
    QPalette palette = libelle->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    libelle->setPalette(palette);
}

// A field is left when the focus goes to another control of the dialog, not
// when another window (an error box, the open-file dialog) takes it.
bool quitte_le_champ(const QEvent* evenement)
{
    // The type is tested before the cast, which is valid only for a focus event.
    if (evenement->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason raison = static_cast<const QFocusEvent*>(evenement)->reason();
    return raison != Qt::ActiveWindowFocusReason && raison != Qt::PopupFocusReason
           && raison != Qt::MenuBarFocusReason;
}

} // namespace

Tsaisie_alarme::Tsaisie_alarme(QWidget* parent)
    : DialogueTavelorn(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint,
                       Placement::centre_sur_le_bureau)
{
    setObjectName(QStringLiteral("saisie_alarme"));
    setWindowTitle(QStringLiteral("SAISIE DE L'ALARME"));
    setFixedSize(316, 399);
    setFont(police_pixels(QStringLiteral("System"), 13));
    setProperty("contexte_aide", 7);

    auto GroupBox3 = groupe(QStringLiteral("Heure"), QRect(10, 6, 295, 59), this);
    champ1 = new EditLimite(0, GroupBox3);
    champ1->setObjectName(QStringLiteral("champ1"));
    champ1->setGeometry(8, 24, 57, 25);
    fonte_champ(champ1);
    // Only champ1 and champ7 are filtered, as they are the two fields whose free text must follow
    // a format.
    champ1->installEventFilter(this);

    HORLOGE_DIGITAL1 = new THORLOGE_DIGITAL(GroupBox3);
    HORLOGE_DIGITAL1->setObjectName(QStringLiteral("HORLOGE_DIGITAL1"));
    HORLOGE_DIGITAL1->setGeometry(72, 10, 217, 47);
    HORLOGE_DIGITAL1->setFont(police_pixels(QStringLiteral("Arial"), 37, true));
    QPalette rouge = HORLOGE_DIGITAL1->palette();
    rouge.setColor(QPalette::WindowText, Qt::red);
    HORLOGE_DIGITAL1->setPalette(rouge);
    HORLOGE_DIGITAL1->affiche_heure();

    auto GroupBox2 = groupe(QStringLiteral("Texte"), QRect(10, 66, 295, 107), this);
    champ2 = new MemoLimite(int(longueur_texte_max), GroupBox2);
    champ2->setObjectName(QStringLiteral("champ2"));
    champ2->setGeometry(8, 18, 279, 61);
    champ2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    champ2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control instead of putting a tab in the text.
    champ2->setTabChangesFocus(true);
    fonte_champ(champ2);

    champ3 = new QCheckBox(QStringLiteral("Afficher ce texte lors de l'alarme"), GroupBox2);
    champ3->setObjectName(QStringLiteral("champ3"));
    champ3->setGeometry(8, 84, 275, 17);
    fonte_libelle(champ3);

    auto GroupBox1 = groupe(QStringLiteral("Fréquence"), QRect(10, 178, 295, 89), this);
    // champ4 and champ6 share the same parent, so Qt lets only one of the two be checked.
    champ4 = new QRadioButton(QStringLiteral("Répète"), GroupBox1);
    champ4->setObjectName(QStringLiteral("champ4"));
    champ4->setGeometry(8, 26, 73, 17);
    fonte_libelle(champ4);

    champ5 = new QComboBox(GroupBox1);
    champ5->setObjectName(QStringLiteral("champ5"));
    champ5->setGeometry(84, 26, 203, 24);
    fonte_champ(champ5);
    // The index is stored as the alarm's frequence, so the order is fixed: 0 for every day, then 1
    // = Sunday to 7 = Saturday, the weekday numbers alarme_due compares with. Moving an item would
    // change the day of alarms already saved.
    champ5->addItems({QStringLiteral("Tous les jours"), QStringLiteral("Tous les Dimanche"),
                      QStringLiteral("Tous les Lundi"), QStringLiteral("Tous les Mardi"),
                      QStringLiteral("Tous les Mercredi"), QStringLiteral("Tous les Jeudi"),
                      QStringLiteral("Tous les Vendredi"), QStringLiteral("Tous les Samedi")});
    champ5->setCurrentIndex(0);
    champ5->setItemDelegate(new LigneListe(champ5));

    champ6 = new QRadioButton(QStringLiteral("Date"), GroupBox1);
    champ6->setObjectName(QStringLiteral("champ6"));
    champ6->setGeometry(8, 58, 63, 17);
    fonte_libelle(champ6);

    champ7 = new EditLimite(0, GroupBox1);
    champ7->setObjectName(QStringLiteral("champ7"));
    champ7->setGeometry(86, 54, 83, 24);
    fonte_champ(champ7);
    champ7->installEventFilter(this);

    auto GroupBox4 = groupe(QStringLiteral("Son"), QRect(10, 272, 295, 53), this);
    champ8 = new BoutonGlyphe(GroupBox4, QStringLiteral("champ8"), QRect(8, 22, 251, 23));
    fonte_champ(champ8);

    BitBtn2 = new BoutonGlyphe(GroupBox4, QStringLiteral("BitBtn2"), QRect(264, 22, 25, 23),
                               QStringLiteral("Jouer le son"));
    BitBtn2->pose_glyphe(QStringLiteral("haut_parleur"));

    ok1 = new BoutonGlyphe(this, QStringLiteral("ok1"), QRect(114, 338, 89, 47), QStringLiteral("Sortir"));
    ok1->setText(QStringLiteral("OK"));
    ok1->fixe_marge_glyphe(5);

    // The order the Tab key follows, across the group boxes. Each control is chained to the one
    // before it, so the pairs must be set from first to last.
    QWidget* const ordre[] = {champ1, champ2, champ3, champ4, champ5, champ6, champ7, champ8, BitBtn2, ok1};
    for (size_t i = 1; i < std::size(ordre); ++i)
        setTabOrder(ordre[i - 1], ordre[i]);

    connect(champ4, &QRadioButton::toggled, this, &Tsaisie_alarme::etat_frequence);
    connect(champ8, &QPushButton::clicked, this, &Tsaisie_alarme::champ8Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tsaisie_alarme::BitBtn2Click);
    connect(ok1, &QPushButton::clicked, this, &Tsaisie_alarme::ok1Click);
}



void Tsaisie_alarme::active()
{
    ok1->pose_glyphe(fiche_config.mode_video == 1 ? QStringLiteral("coche1") : QStringLiteral("coche2"));
    HORLOGE_DIGITAL1->affiche_heure();
    // The dialog is reused, so a check left pending by an earlier showing must not fall on the
    // alarm loaded now.
    champ1_a_verifier = false;
    champ7_a_verifier = false;
    donnee_champ();
}

// Loads fiche_alarme into the fields; champ_donnee does the reverse.
void Tsaisie_alarme::donnee_champ()
{
    champ1->setText(depuis_cp1252(fiche_alarme.heure));
    champ2->setPlainText(texte_affiche(fiche_alarme.texte));
    champ5->setCurrentIndex(fiche_alarme.frequence);
    champ7->setText(depuis_cp1252(fiche_alarme.date));
    // A text wider than its field shows its beginning, as the field was made to.
    champ1->setCursorPosition(0);
    champ7->setCursorPosition(0);
    champ8->setText(depuis_cp1252(fiche_alarme.son));
    champ3->setChecked(fiche_alarme.affiche_texte != 0);
    (fiche_alarme.repete != 0 ? champ4 : champ6)->setChecked(true);
    // Called directly because toggled is not emitted when champ4 already had the wanted state, and
    // the fields must be enabled or disabled in that case too.
    etat_frequence();
    champ1->setFocus();
}

// Copies the fields back to fiche_alarme, cut to the lengths the record uses: 5 bytes for "HH:MM",
// 10 for "JJ/MM/AAAA". The sound is not copied here, since champ8Click has already put it in the
// record.
void Tsaisie_alarme::champ_donnee()
{
    fiche_alarme.heure = vers_cp1252(champ1->text()).substr(0, 5);
    fiche_alarme.texte = texte_stocke(champ2->toPlainText()).substr(0, longueur_texte_max);
    fiche_alarme.frequence = std::int16_t(champ5->currentIndex());
    fiche_alarme.date = vers_cp1252(champ7->text()).substr(0, 10);
    fiche_alarme.affiche_texte = champ3->isChecked() ? 1 : 0;
    fiche_alarme.repete = champ4->isChecked() ? 1 : 0;
}

// Keeps the two ways of choosing a day apart: the list of weekdays is enabled for a repeating
// alarm, the date field for a dated one. Both values are stored whichever is enabled, and repete
// tells which one counts.
void Tsaisie_alarme::etat_frequence()
{
    const bool repete = champ4->isChecked();
    champ6->setChecked(!repete);
    champ5->setEnabled(repete);
    champ7->setEnabled(!repete);
}

bool Tsaisie_alarme::eventFilter(QObject* objet, QEvent* evenement)
{
    if (quitte_le_champ(evenement) && (objet == champ1 || objet == champ7)) {
        (objet == champ1 ? champ1_a_verifier : champ7_a_verifier) = true;
        // A delay of 0 runs the check once control is back in the event loop, after the focus
        // change is complete. The event itself goes on to the field as usual.
        QTimer::singleShot(0, this, &Tsaisie_alarme::verifie_apres_le_clic);
    }
    return QDialog::eventFilter(objet, evenement);
}

// The checks wait until the focus has settled and the mouse button is up: a
// box opened inside a press would leave a half-pressed button behind. A
// click on "OK" or on the sound runs them itself, before it acts.
void Tsaisie_alarme::verifie_apres_le_clic()
{
    // Asks again every 20 ms while a button is held: a press that lasts 50 ms is seen at about 0,
    // 20 and 40 ms, and the check runs at about 60.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        QTimer::singleShot(attente_du_relachement_ms, this, &Tsaisie_alarme::verifie_apres_le_clic);
        return;
    }
    verifie_champs_quittes();
}

// Runs the checks that are pending and returns false as soon as one fails, which makes the calling
// click give up its action. With nothing pending it returns true.
bool Tsaisie_alarme::verifie_champs_quittes()
{
    // A check left pending by a showing that has ended is dropped.
    if (!isVisible()) {
        champ1_a_verifier = false;
        champ7_a_verifier = false;
        return true;
    }
    // The flag is cleared before the check, so that a call arriving while the error box is open
    // does not start the same check again. When the hour is refused, the date keeps its flag and
    // is checked next time.
    if (std::exchange(champ1_a_verifier, false) && !champ1Exit())
        return false;
    if (std::exchange(champ7_a_verifier, false) && !champ7Exit())
        return false;
    return true;
}

// Takes the hour from the field into the record and checks it. A refused hour is replaced by the
// current time in both, so the record holds a usable value again; the focus returns to the field
// and the user has to click again.
bool Tsaisie_alarme::champ1Exit()
{
    fiche_alarme.heure = vers_cp1252(champ1->text()).substr(0, 5);
    if (heure_valide(fiche_alarme.heure))
        return true;
    montre_boite_erreur(this, QStringLiteral("Erreur"),
                        QStringLiteral("Heure illégale, respectez le format => HH:MM"));
    fiche_alarme.heure = heure_courante_texte().substr(0, 5);
    champ1->setText(depuis_cp1252(fiche_alarme.heure));
    champ1->setFocus();
    return false;
}

// Works as champ1Exit does, for the date, with today's date as the replacement.
bool Tsaisie_alarme::champ7Exit()
{
    fiche_alarme.date = vers_cp1252(champ7->text()).substr(0, 10);
    if (date_valide(fiche_alarme.date))
        return true;
    montre_boite_erreur(this, QStringLiteral("Erreur"),
                        QStringLiteral("date illégale, respectez le format => JJ/MM/AAAA"));
    fiche_alarme.date = date_courante_texte().substr(0, 10);
    champ7->setText(depuis_cp1252(fiche_alarme.date));
    champ7->setFocus();
    return false;
}

// Built when first asked for, not at start-up, where it would take a large
// share of the time to the desk's first frame.
QFileDialog* Tsaisie_alarme::dialogue_son()
{
    // Created on the first call and kept for later ones; as a child of this dialog it is deleted
    // with it.
    if (!bitmap) {
        bitmap = new QFileDialog(this);
        bitmap->setObjectName(QStringLiteral("bitmap"));
        bitmap->setNameFilter(QStringLiteral("sons (*.wav)"));
        bitmap->setFileMode(QFileDialog::ExistingFile);
        bitmap->setOption(QFileDialog::DontUseNativeDialog);
    }
    return bitmap;
}

void Tsaisie_alarme::champ8Click()
{
    // Checked first, so that the file dialog does not open on top of a refused hour or date.
    if (!verifie_champs_quittes())
        return;
    fiche_alarme.son = choisit_son(dialogue_son(), fiche_alarme.son);
    champ8->setText(depuis_cp1252(fiche_alarme.son));
}

void Tsaisie_alarme::BitBtn2Click()
{
    // Plays the sound of the record, which is the last one chosen, or the one the alarm came with.
    joue_son(fiche_alarme.son, 1);
}

void Tsaisie_alarme::ok1Click()
{
    if (!verifie_champs_quittes())
        return;
    // Copied before accept, because the caller reads fiche_alarme as soon as exec returns. When a
    // check fails neither step runs and the dialog stays open.
    champ_donnee();
    accept();
}
