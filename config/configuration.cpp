/*
 * Runs the settings window, in which each button or box changes the shared fiche_config and writes
 * it out at once; OK only closes the window. Every change takes the same path: a check that
 * TAV.CFG may be written, then the new value, then sauve. The constructor builds the controls
 * without reading the settings, and active() brings them into line with fiche_config. The font,
 * colour, sound and synchronisation dialogs are made on first use, kept for later and owned by the
 * window.
 */
#include "config/configuration.h"

#include "config/synchronisation.h"
#include "calendar/outils.h"
#include "widgets/apparence.h"
#include "controles/choix_son.h"
#include "systeme/cp1252.h"
#include "resources/ressources.h"
#include "storage/fichiers.h"
#include "controles/polices.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

Tconfiguration* configuration = nullptr;

namespace {

// Longest font name stored, counted in CP1252 bytes, one for each character.
constexpr std::size_t longueur_nom_police = 40;

void cadre(QWidget* parent, const QRect& place)
{
    auto biseau = new QFrame(parent);
    biseau->setGeometry(place);
    biseau->setFrameStyle(QFrame::Box | QFrame::Sunken);
}

// The font dialog lists the faces installed; a name such as "Times New Roman"
// is shown as the face that stands in for it.
QString face_installee(const std::string& nom)
{
    // QFont only repeats the name it was asked for; QFontInfo gives the family Qt really matched,
    // which is the one the dialog can list.
    return QFontInfo(QFont(face_jumelle(depuis_cp1252(nom)))).family();
}

// The stored font, named as the dialog lists it.
QFont police_presentee(const TFichePolice& police)
{
    // Size and style stay those of the stored font; only the family is replaced, and only in this
    // copy.
    QFont presentee = police_qt(police);
    presentee.setFamily(face_installee(police.nom));
    return presentee;
}

// Writes the user's choice into the stored record. The family is compared with the installed face
// of the old name, not with the old name itself, because the installed face is what the dialog was
// opened on.
void lit_police(const QFont& choisie, TFichePolice& police)
{
    // Four flags go into one code, so an underlined or struck-out choice is stored as regular.
    police.style = std::int16_t(style_en_code({.gras = choisie.bold(),
                                               .italique = choisie.italic(),
                                               .souligne = choisie.underline(),
                                               .barre = choisie.strikeOut()}));
    police.taille = std::int16_t(choisie.pointSize());
    // The stored name stays when the user kept its stand-in face.
    if (choisie.family() != face_installee(police.nom))
        police.nom = vers_cp1252(choisie.family()).substr(0, longueur_nom_police);
}

// The custom colours are the part of the dialog that defines colours of one's
// own; Qt has no option for it, so its label, swatches and button are hidden,
// found by the dialog's own (translated) captions.
void cache_couleurs_personnalisees(QColorDialog* dialogue)
{
    // Looked up in QColorDialog's own translation context, so that the text equals the caption on
    // screen; the "&" counts, as a widget's text keeps its shortcut mark.
    const QString titre = QColorDialog::tr("&Custom colors");
    const QString ajout = QColorDialog::tr("&Add to Custom Colors");
    for (QLabel* etiquette : dialogue->findChildren<QLabel*>()) {
        if (etiquette->text() == titre) {
            etiquette->hide();
            // The label's buddy is the grid of swatches it names; a label may have none, hence the
            // test.
            if (etiquette->buddy())
                etiquette->buddy()->hide();
        }
    }
    for (QPushButton* bouton : dialogue->findChildren<QPushButton*>()) {
        if (bouton->text() == ajout)
            bouton->hide();
    }
}

} // namespace

Tconfiguration::Tconfiguration(QWidget* parent)
    : DialogueTavelorn(parent, Qt::Dialog, Placement::centre_sur_le_bureau)
{
    setObjectName(QStringLiteral("configuration"));
    setWindowTitle(QStringLiteral("CONFIGURATION"));
    setFixedSize(245, 407);
    setProperty("contexte_aide", 8);
    setFont(police_pixels(QStringLiteral("System"), 13));

    // The three frames stand behind the groups of buttons: fonts (y 2 to 47), colours (50 to 235)
    // and sounds (238 to 283).
    cadre(this, QRect(0, 2, 245, 45));
    cadre(this, QRect(0, 50, 245, 185));
    cadre(this, QRect(0, 238, 245, 45));

    const QFont police_boutons = police_pixels(QStringLiteral("Arial"), 11, true);
    // Makes a button named like the member that holds it. Auto-default is off so that Enter does
    // not press whichever button has the focus.
    auto bouton = [&](const char* nom, const QRect& place, const QString& legende) {
        auto b = new QPushButton(legende, this);
        b->setObjectName(QString::fromLatin1(nom));
        b->setGeometry(place);
        b->setFont(police_boutons);
        b->setAutoDefault(false);
        return b;
    };
    b1 = bouton("b1", QRect(7, 6, 230, 17), QStringLiteral("Police de caractère  du bloc calendrier"));
    b2 = bouton("b2", QRect(7, 25, 230, 17), QStringLiteral("Police de caractère du bloc-notes"));
    b3 = bouton("b3", QRect(7, 54, 230, 17), QStringLiteral("Couleur du mois et de l'année"));
    b4 = bouton("b4", QRect(7, 74, 230, 17), QStringLiteral("Couleur du jour de la semaine"));
    b5 = bouton("b5", QRect(7, 94, 230, 17), QStringLiteral("Couleur du saint du jour"));
    b6 = bouton("b6", QRect(7, 114, 230, 17), QStringLiteral("Couleur  \"Semaine n°\""));
    b7 = bouton("b7", QRect(7, 134, 230, 17), QStringLiteral("Couleur des horaires de l'agenda"));
    b8 = bouton("b8", QRect(7, 154, 230, 17), QStringLiteral("Couleur des actions de l'agenda"));
    b9 = bouton("b9", QRect(7, 174, 230, 17), QStringLiteral("Couleur de l'action courante"));
    b10 = bouton("b10", QRect(7, 194, 230, 17), QStringLiteral("Couleur du fond de la date"));
    // Placed with the colours in the second frame, although its number follows b11, which belongs
    // to the sounds below.
    b12 = bouton("b12", QRect(7, 214, 230, 17), QStringLiteral("Couleur des aiguilles de l'horloge"));
    b11 = bouton("b11", QRect(8, 244, 230, 17), QStringLiteral("Son de l'alarme de l'agenda"));

    c1 = new QCheckBox(QStringLiteral("Son de page dans le bloc-calendrier"), this);
    c1->setObjectName(QStringLiteral("c1"));
    c1->setGeometry(8, 262, 230, 17);
    c1->setFont(police_boutons);
    // Only a starting state: active() sets the box from fiche_config.
    c1->setChecked(true);

    auto GroupBox1 = new QGroupBox(QStringLiteral("Configuration vidéo "), this);
    GroupBox1->setGeometry(0, 288, 245, 53);
    // Both radio buttons have the group box as parent, which makes them exclusive: checking one
    // clears the other, so cvClick need only look at cv1.
    cv1 = new QRadioButton(QStringLiteral("au moins 256 simultanément"), GroupBox1);
    cv1->setObjectName(QStringLiteral("cv1"));
    cv1->setGeometry(10, 16, 229, 17);
    cv2 = new QRadioButton(QStringLiteral("32000 Simultanément et plus"), GroupBox1);
    cv2->setObjectName(QStringLiteral("cv2"));
    cv2->setGeometry(10, 34, 231, 17);

    ok1 = new QPushButton(QStringLiteral("OK"), this);
    ok1->setObjectName(QStringLiteral("ok1"));
    ok1->setGeometry(73, 352, 99, 47);
    ok1->setToolTip(QStringLiteral("Sortir"));
    ok1->setAutoDefault(false);

    synchro = bouton("synchro", QRect(180, 360, 58, 30), QStringLiteral("Synchro"));
    synchro->setToolTip(QStringLiteral("Synchroniser l'agenda avec un serveur partagé"));

    // Each button passes its own field of fiche_config by reference, and choisit_police or
    // choisit_couleur writes straight into it. A new setting needs only its button and a line
    // here.
    connect(b1, &QPushButton::clicked, this, [this] { choisit_police(fiche_config.police_calendrier); });
    connect(b2, &QPushButton::clicked, this, [this] { choisit_police(fiche_config.police_note); });
    connect(b3, &QPushButton::clicked, this, [this] { choisit_couleur(fiche_config.couleur_mois_annee); });
    connect(b4, &QPushButton::clicked, this, [this] { choisit_couleur(fiche_config.couleur_jour); });
    connect(b5, &QPushButton::clicked, this, [this] { choisit_couleur(fiche_config.couleur_saint); });
    connect(b6, &QPushButton::clicked, this, [this] { choisit_couleur(fiche_config.couleur_semaine); });
    connect(b7, &QPushButton::clicked, this, [this] { choisit_couleur(fiche_config.couleur_horaires); });
    connect(b8, &QPushButton::clicked, this, [this] { choisit_couleur(fiche_config.couleur_actions); });
    connect(b9, &QPushButton::clicked, this, [this] { choisit_couleur(fiche_config.couleur_action_courante); });
    connect(b10, &QPushButton::clicked, this, [this] { choisit_couleur(fiche_config.couleur_fond_date); });
    connect(b12, &QPushButton::clicked, this, [this] { choisit_couleur(fiche_config.couleur_aiguilles); });
    connect(b11, &QPushButton::clicked, this, &Tconfiguration::b11Click);
    // clicked, not toggled: setChecked in code does not emit it, so active() and the read-only
    // check can set the boxes without starting a save.
    connect(c1, &QCheckBox::clicked, this, &Tconfiguration::c1Click);
    connect(cv1, &QRadioButton::clicked, this, &Tconfiguration::cvClick);
    connect(cv2, &QRadioButton::clicked, this, &Tconfiguration::cvClick);
    // Nothing is left to save here, as each change has already been written.
    connect(ok1, &QPushButton::clicked, this, &QDialog::accept);
    connect(synchro, &QPushButton::clicked, this, &Tconfiguration::ouvre_synchronisation);

    // Tab order follows the screen from top to bottom, with b12 before b11, then OK and Synchro,
    // and the video choices last.
    const QList<QWidget*> ordre{b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b12, b11, c1, ok1, synchro, cv1, cv2};
    for (qsizetype i = 1; i < ordre.size(); ++i)
        setTabOrder(ordre[i - 1], ordre[i]);
}


void Tconfiguration::active()
{
    // Any video mode other than 1 is treated as mode 2, here and for the radio buttons below.
    const QPixmap coche = bitmap_ressource(fiche_config.mode_video == 1 ? QStringLiteral("coche1")
                                                                          : QStringLiteral("coche2"));
    ok1->setIcon(QIcon(coche));
    // Without this the button would draw the picture at the style's default icon size. The size is
    // the logical one, so a high-density pixmap is not shown too large.
    ok1->setIconSize(coche.deviceIndependentSize().toSize());
    // Color is null until a colour button has first been pressed.
    if (Color)
        cache_couleurs_personnalisees(Color);
    c1->setChecked(fiche_config.son_page != 0);
    (fiche_config.mode_video == 1 ? cv1 : cv2)->setChecked(true);
    b1->setFocus();
}

// A file that can only be read takes no change: the boxes show again what
// it holds, and the user is told why before choosing anything.
void Tconfiguration::refuse_si_lecture_seule_en_remettant_les_cases()
{
    // When the file can be written this returns at once and the caller goes on with its change.
    if (!raison_de_lecture_seule_donnee("TAV.CFG"))
        return;
    // By the time a click arrives the box on screen has already changed while fiche_config still
    // holds the old value, so the boxes are put back first and the refusal comes after.
    c1->setChecked(fiche_config.son_page != 0);
    (fiche_config.mode_video == 1 ? cv1 : cv2)->setChecked(true);
    refuse_si_lecture_seule("TAV.CFG");
}

// Writes the whole configuration, whichever field changed; ecrit_config must stand between the
// opening and the closing.
void Tconfiguration::sauve()
{
    ouvre_config();
    ecrit_config();
    ferme_config();
}

void Tconfiguration::choisit_police(TFichePolice& police)
{
    refuse_si_lecture_seule_en_remettant_les_cases();
    // The same dialog serves the calendar and the memo fonts, so it is set to the right one before
    // each showing.
    dialogue_police()->setCurrentFont(police_presentee(police));
    // The font dialog has no colour: the stored one stays.
    if (Font->exec() == QDialog::Accepted)
        lit_police(Font->selectedFont(), police);
    // Runs after a cancel too, when the font was left as it was.
    sauve();
}

// The nine colour buttons all come here. The stored integer becomes a Qt colour for the dialog and
// is converted back only when the choice is accepted.
void Tconfiguration::choisit_couleur(std::int32_t& couleur)
{
    refuse_si_lecture_seule_en_remettant_les_cases();
    dialogue_couleur()->setCurrentColor(couleur_qt(couleur));
    if (Color->exec() == QDialog::Accepted)
        couleur = valeur_couleur(Color->selectedColor());
    sauve();
}

// The font, colour and file dialogs are built when first asked for, not at
// start-up, where they would take a large share of the time to the desk's
// first frame.
QFontDialog* Tconfiguration::dialogue_police()
{
    if (!Font) {
        Font = new QFontDialog(this);
        Font->setObjectName(QStringLiteral("Font"));
        // Qt's own dialog is asked for rather than the platform's, so it looks and behaves the
        // same everywhere.
        Font->setOption(QFontDialog::DontUseNativeDialog);
    }
    return Font;
}

QColorDialog* Tconfiguration::dialogue_couleur()
{
    if (!Color) {
        Color = new QColorDialog(this);
        Color->setObjectName(QStringLiteral("Color"));
        // Needed by the next call: only Qt's own dialog is built of child widgets that
        // findChildren can reach and hide.
        Color->setOption(QColorDialog::DontUseNativeDialog);
        cache_couleurs_personnalisees(Color);
    }
    return Color;
}

QFileDialog* Tconfiguration::dialogue_son()
{
    // bitmap holds the dialog that picks a sound: one existing file, filtered to *.wav.
    if (!bitmap) {
        bitmap = new QFileDialog(this);
        bitmap->setObjectName(QStringLiteral("bitmap"));
        bitmap->setOption(QFileDialog::DontUseNativeDialog);
        bitmap->setAcceptMode(QFileDialog::AcceptOpen);
        bitmap->setFileMode(QFileDialog::ExistingFile);
        bitmap->setNameFilter(QStringLiteral("sons (*.wav)"));
    }
    return bitmap;
}

void Tconfiguration::b11Click()
{
    refuse_si_lecture_seule_en_remettant_les_cases();
    // The current name is passed in and the result replaces it with no further test, so what
    // choisit_son returns is what gets saved.
    fiche_config.son_alarme_agenda = choisit_son(dialogue_son(), fiche_config.son_alarme_agenda);
    sauve();
}

void Tconfiguration::c1Click()
{
    refuse_si_lecture_seule_en_remettant_les_cases();
    // Read after the read-only check, as that check may put the box back. Stored as 1 or 0;
    // active() takes any value but 0 as checked.
    fiche_config.son_page = c1->isChecked() ? 1 : 0;
    sauve();
}

void Tconfiguration::cvClick()
{
    refuse_si_lecture_seule_en_remettant_les_cases();
    // With the two buttons exclusive, cv1 unchecked means cv2: the stored mode is 1 or 2.
    fiche_config.mode_video = cv1->isChecked() ? 1 : 2;
    sauve();
}


// Built when first asked for, as the other dialogs of this one.
void Tconfiguration::ouvre_synchronisation()
{
    // The signals are connected only when the dialog is made: connecting at each opening would run
    // the two slots once more for every time it had been shown.
    if (!synchronisation) {
        synchronisation = new Tsynchronisation(this);
        connect(synchronisation, &Tsynchronisation::reglee, this, &Tconfiguration::synchronisation_reglee);
        connect(synchronisation, &Tsynchronisation::desactivee, this, &Tconfiguration::synchronisation_desactivee);
    }
    // exec blocks until the dialog closes, and the object is kept, so the next opening finds it as
    // it was left.
    synchronisation->exec();
}
