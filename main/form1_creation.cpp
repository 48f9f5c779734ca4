/*
 * Builds the desk's widgets in three steps: cree_bureau makes the window's background, clocks,
 * calculators, command labels, timers and the two page panels, then cree_calendrier and
 * cree_bloc_note each fill one panel. The order matters, since the second and third steps use the
 * panels as parents, and the third also links its memo to the last agenda slot. Small helpers give
 * each widget its parent, which then owns it, its object name and its place. Clicks, timer ticks
 * and shortcuts are wired to TForm1's methods here, while the date texts and the colours of the
 * settings come later, from reset().
 */
#include "main/form1.h"

#include "controles/accessibilite.h"
#include "controles/edit_limite.h"
#include "controles/label_cliquable.h"
#include "controles/memo_limite.h"
#include "controles/polices.h"
#include "resources/ressources.h"
#include "widgets/apparence.h"
#include "widgets/calcul.h"
#include "widgets/horloge.h"

#include <QFrame>
#include <QLabel>
#include <QShortcut>
#include <QTimer>

namespace {

// Shared by the day's memo and the notepad, as both are made by cree_memo.
constexpr int longueur_memo = 5000;
constexpr int longueur_action = 60;

// A null `ressource` leaves the widget without a pixmap. That serves for pictures set later, such
// as the bells, and for areas that just take clicks, such as the page corners.
template <typename Image = QLabel>
Image* cree_image(QWidget* parent, const char* nom, const QRect& place, const char* ressource)
{
    auto image = new Image(parent);
    image->setObjectName(QString::fromLatin1(nom));
    image->setGeometry(place);
    if (ressource)
        image->setPixmap(bitmap_ressource(QString::fromLatin1(ressource)));
    return image;
}

// `alignement` carries just the horizontal part: AlignTop is added to it here, so a vertical flag
// passed in would be combined with it. `Label` can be any label class built from a parent alone,
// which is how the clickable ones get the same setup.
template <typename Label = QLabel>
Label* cree_label(QWidget* parent, const char* nom, const QRect& place, const QString& texte,
                  const QFont& police, const QColor& couleur, Qt::Alignment alignement = Qt::AlignLeft)
{
    auto label = new Label(parent);
    label->setObjectName(QString::fromLatin1(nom));
    label->setGeometry(place);
    label->setText(texte);
    label->setFont(police);
    label->setAlignment(alignement | Qt::AlignTop);
    colore_texte(label, couleur);
    return label;
}

// Children placed in a panel use coordinates relative to it, and hiding the panel hides them all
// at once. This is what lets the calendar and the notepad share one place on the desk.
QFrame* cree_panneau(QWidget* parent, const char* nom, const QRect& place)
{
    auto panneau = new QFrame(parent);
    panneau->setObjectName(QString::fromLatin1(nom));
    panneau->setFrameShape(QFrame::NoFrame);
    panneau->setGeometry(place);
    return panneau;
}

// A rule is a panel filled with black; its thickness is the height of `place`, 1 pixel for both
// rules of the calendar.
QFrame* cree_trait(QWidget* parent, const char* nom, const QRect& place)
{
    auto trait = cree_panneau(parent, nom, place);
    colore_fond(trait, Qt::black);
    return trait;
}

// A memo of the page: borderless, black text, no scroll bars.
MemoLimite* cree_memo(QWidget* parent, const char* nom, const QString& nom_accessible, const QRect& place,
                      int taille_police)
{
    auto memo = new MemoLimite(longueur_memo, parent);
    memo->setObjectName(QString::fromLatin1(nom));
    memo->setAccessibleName(nom_accessible);
    memo->setGeometry(place);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setFont(police_pixels("Times New Roman", taille_police));
    colore_texte(memo, Qt::black);
    return memo;
}

// Only the faces of the display mode in use are read at start-up.
THORLOGE* cree_horloge(QWidget* parent, const char* nom, const QRect& place, const QPoint& centre)
{
    auto horloge = new THORLOGE(parent);
    horloge->setObjectName(QString::fromLatin1(nom));
    horloge->setGeometry(place);
    // The object name also chooses the picture: "HORLOGE1" gives the resource "horloge1". Renaming
    // a clock therefore changes the resource it asks for.
    const QString image = horloge->objectName().toLower();
    // The lambda runs after this function has returned, so it keeps copies of the pointer and of
    // the name; a reference to either local would dangle.
    au_premier_affichage(horloge, [horloge, image] { horloge->setTexture(bitmap_ressource(image)); });
    horloge->taille_heure = 30;
    horloge->taille_minute = 40;
    horloge->taille_seconde = 50;
    horloge->position_x = centre.x();
    horloge->position_y = centre.y();
    return horloge;
}

// Both calculators get the same rectangle, so one must be hidden while the other shows. As with
// the clocks the object name selects the picture, but here it is used as it stands, without
// lowering its case.
Tcalculette* cree_calculette(QWidget* parent, const char* nom)
{
    auto calculette = new Tcalculette(parent);
    calculette->setObjectName(QString::fromLatin1(nom));
    calculette->setGeometry(14, 16, 218, 122);
    const QString image = calculette->objectName();
    au_premier_affichage(calculette, [calculette, image] { calculette->setTexture(bitmap_ressource(image)); });
    return calculette;
}

// A key of the desk's window that does what a click area does. It acts only
// while its area is shown, and not while a modal window is in front.
template <typename Action>
void raccourci(QWidget* zone, QKeyCombination touches, TForm1* bureau, Action action)
{
    // `zone` is the shortcut's parent, so it owns it and its visibility decides whether the key
    // acts. `bureau` is the object the action is called on, and also ends the connection if it is
    // destroyed first.
    new QShortcut(QKeySequence(touches), zone, bureau, action, Qt::WindowShortcut);
}

} // namespace

// The k-th hour label and the k-th slot edit both call the k-th handler.
const std::array<void (TForm1::*)(), TForm1::nombre_creneaux> TForm1::doubles_clics = {
    &TForm1::champ1DblClick, &TForm1::champ2DblClick, &TForm1::champ3DblClick,
    &TForm1::champ4DblClick, &TForm1::champ5DblClick, &TForm1::champ6DblClick,
    &TForm1::champ7DblClick, &TForm1::champ8DblClick, &TForm1::champ9DblClick,
    &TForm1::champ10DblClick, &TForm1::champ11DblClick, &TForm1::champ12DblClick,
    &TForm1::champ13DblClick};

// Siblings made later are stacked above earlier ones, so the background has to come first or it
// would cover the rest. The second clock, the second calculator and the notepad start hidden.
void TForm1::cree_bureau()
{
    fond1 = cree_image(this, "fond1", QRect(0, 0, 411, 455), "fond1");

    HORLOGE1 = cree_horloge(this, "HORLOGE1", QRect(252, 4, 154, 154), QPoint(73, 69));
    HORLOGE2 = cree_horloge(this, "HORLOGE2", QRect(251, 4, 154, 154), QPoint(77, 74));
    HORLOGE2->hide();
    calculette1 = cree_calculette(this, "calculette1");
    calculette2 = cree_calculette(this, "calculette2");
    calculette2->hide();

    calendrier = cree_panneau(this, "calendrier", QRect(11, 147, 387, 278));
    bloc_note = cree_panneau(this, "bloc_note", QRect(11, 147, 387, 278));
    // Both panels fill the same rectangle, so the desk starts on the calendar.
    // sauve_la_page_du_jour() and prend_les_changements_du_disque() test whether `calendrier` is
    // hidden, so its visibility also decides whether they touch the files.
    bloc_note->hide();

    const QFont mot = police_pixels("Times New Roman", 13, true);
    bloc = cree_label<LabelCliquable>(this, "bloc", QRect(22, 431, 129, 17), QStringLiteral("Bloc-Notes"),
                                      mot, Qt::black, Qt::AlignHCenter);
    bloc->setToolTip(QStringLiteral("Cliquez pour accèder au Bloc-Notes"));
    menu = cree_label<LabelCliquable>(this, "menu", QRect(176, 430, 129, 17), QStringLiteral("Menu Général"),
                                      mot, Qt::black, Qt::AlignHCenter);
    menu->setToolTip(QStringLiteral("Cliquez pour accèder au Menu Général"));
    quitter = cree_label<LabelCliquable>(this, "quitter", QRect(326, 430, 67, 17), QStringLiteral("Quitter"),
                                         mot, Qt::white, Qt::AlignHCenter);
    quitter->setToolTip(QStringLiteral("Cliquez pour quitter ce logiciel"));
    connect(bloc, &LabelCliquable::clicked, this, &TForm1::blocClick);
    connect(menu, &LabelCliquable::clicked, this, &TForm1::menuClick);
    connect(quitter, &LabelCliquable::clicked, this, &TForm1::quitterClick);
    // The shortcut calls the same handler as the click, so the two ways in cannot drift apart.
    raccourci(bloc, Qt::CTRL | Qt::Key_N, this, &TForm1::blocClick);
    raccourci(menu, Qt::ALT | Qt::Key_M, this, &TForm1::menuClick);

    // At 30 seconds this tick comes about twice a minute; prend_cloche() marks each hour as dealt
    // with, so the repeats do not ring again. Neither timer is started here.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(30000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    // The tick need not fall exactly on each minute: Timer2Timer() asks suivi_minutes which
    // minutes are still to be checked.
    Timer2->setInterval(60000);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
}

// Needs the `calendrier` panel, whose top left corner is the origin of the coordinates below. The
// month, year, day, saint and week texts are placeholders that reset() replaces with those of the
// page.
void TForm1::cree_calendrier()
{
    fond_calendrier1 = cree_image(calendrier, "fond_calendrier1", QRect(0, 0, 387, 278), "fond_calendrier1");

    const QFont titre = police_pixels("Times New Roman", 13, true);
    mois = cree_label<LabelCliquable>(calendrier, "mois", QRect(22, 20, 80, 15), QStringLiteral("Septembre"), titre,
                                      Qt::black, Qt::AlignHCenter);
    annee = cree_label<LabelCliquable>(calendrier, "annee", QRect(20, 40, 80, 15), QStringLiteral("1995"), titre,
                                       Qt::black, Qt::AlignHCenter);
    fond_date = cree_panneau(calendrier, "fond_date", QRect(110, 18, 51, 45));
    colore_fond(fond_date, Qt::red);
    // The day number is a child of the coloured square and fills its 51 by 45 pixels, so a click
    // anywhere on the square reaches the label.
    date_jour = cree_label<LabelCliquable>(fond_date, "date_jour", QRect(0, 0, 51, 45), QStringLiteral("10"),
                                           police_pixels("Arial", 37, true), Qt::white, Qt::AlignHCenter);
    for (LabelCliquable* vers_une_date : {date_jour, mois, annee}) {
        vers_une_date->setToolTip(QStringLiteral("Cliquez pour aller à une date"));
        vers_une_date->setAccessibleDescription(QStringLiteral("Aller à une date"));
        connect(vers_une_date, &LabelCliquable::clicked, this, &TForm1::ouvre_calendrier_du_mois);
    }
    jour = cree_label(calendrier, "jour", QRect(20, 64, 60, 15), QStringLiteral("Dimanche"), titre,
                      QColor(0, 0, 128));
    saint_du_jour = cree_label<LabelCliquable>(calendrier, "saint_du_jour", QRect(96, 66, 69, 15),
                                               QStringLiteral("St Sébastien"),
                                               police_pixels("Times New Roman", 11, false, true),
                                               QColor(0, 128, 128), Qt::AlignRight);
    saint_du_jour->setToolTip(QStringLiteral("Double-cliquez pour modifier les saints"));
    connect(saint_du_jour, &LabelCliquable::doubleClicked, this, &TForm1::saint_du_jourDblClick);
    Shape2 = cree_trait(calendrier, "Shape2", QRect(20, 78, 145, 1));

    edit_bloc_calendrier = cree_memo(calendrier, "edit_bloc_calendrier", QStringLiteral("Mémo du jour"),
                                     QRect(18, 80, 149, 167), 11);
    // Tab leads on to the slots, as the tab order of the page says.
    edit_bloc_calendrier->setTabChangesFocus(true);

    Shape1 = cree_trait(calendrier, "Shape1", QRect(18, 249, 145, 1));
    semaine = cree_label(calendrier, "semaine", QRect(104, 252, 60, 15), QStringLiteral("Semaine 35"),
                         police_pixels("Times New Roman", 9), Qt::black, Qt::AlignRight);

    // The last widget of the tab chain so far: it starts at the memo and moves down one slot per
    // turn, giving memo, champ1, champ2 and so on to champ13.
    QWidget* precedent = edit_bloc_calendrier;
    // One row per hour, 18 pixels apart. For k = 0 the names end in 1 and the hour is "08h00", at
    // y = 22; for k = 12 they end in 13 and it is "20h00", at y = 238. The index is thus the hour
    // minus 8, as in the agenda's bells and actions, while object names count from 1.
    for (int k = 0; k < nombre_creneaux; ++k) {
        const int haut = 18 * k;
        const QByteArray numero = QByteArray::number(k + 1);
        const QString heure = QString::asprintf("%02dh00", 8 + k);
        // The joined name is a temporary that lives until the end of this call, long enough
        // because cree_label copies it into a QString.
        h[k] = cree_label<LabelCliquable>(calendrier, ("h" + numero).constData(), QRect(218, 22 + haut, 30, 14),
                                          heure, police_pixels("Arial", 11), Qt::black);
        connect(h[k], &LabelCliquable::doubleClicked, this, doubles_clics[k]);

        champ[k] = new EditLimite(longueur_action, calendrier);
        champ[k]->setObjectName(QString::fromLatin1("champ" + numero));
        champ[k]->setAccessibleName(QStringLiteral("Agenda ") + heure);
        champ[k]->setGeometry(250, 23 + haut, 111, 16);
        champ[k]->setFrame(false);
        champ[k]->setFont(police_pixels("Arial", 9));
        // The slot's events pass through the form's event filter before the edit sees them.
        champ[k]->installEventFilter(this);
        setTabOrder(precedent, champ[k]);
        precedent = champ[k];

        // The bell starts at x = 361, just where the slot ends (250 + 111). It is made empty, and
        // affiche_cloche() sets or clears its picture from the agenda.
        a[k] = cree_image<ImageNommee>(calendrier, ("a" + numero).constData(), QRect(361, 23 + haut, 11, 11),
                                       nullptr);
        a[k]->setAccessibleName(QStringLiteral("Cloche de %1 active").arg(heure));
    }

    // The corners have no picture and just take clicks. Made after the slots, they lie above them:
    // where the right corner overlaps the end of the last slot, the corner gets the click.
    corne_gauche = cree_image<LabelCliquable>(calendrier, "corne_gauche", QRect(1, 248, 35, 20), nullptr);
    corne_gauche->setToolTip(QStringLiteral("Jour précédent"));
    corne_gauche->setAccessibleName(QStringLiteral("Jour précédent"));
    connect(corne_gauche, &LabelCliquable::clicked, this, &TForm1::corne_gaucheClick);
    corne_droite = cree_image<LabelCliquable>(calendrier, "corne_droite", QRect(349, 248, 35, 20), nullptr);
    corne_droite->setToolTip(QStringLiteral("Jour suivant"));
    corne_droite->setAccessibleName(QStringLiteral("Jour suivant"));
    connect(corne_droite, &LabelCliquable::clicked, this, &TForm1::corne_droiteClick);
    raccourci(corne_gauche, Qt::ALT | Qt::Key_Left, this, &TForm1::corne_gaucheClick);
    raccourci(corne_droite, Qt::ALT | Qt::Key_Right, this, &TForm1::corne_droiteClick);
    // No click area stands for going back to today, so the whole panel serves as the zone: the key
    // acts while the calendar page is shown.
    raccourci(calendrier, Qt::ALT | Qt::Key_Home, this, &TForm1::page_d_aujourdhui);
    raccourci(date_jour, Qt::CTRL | Qt::Key_G, this, &TForm1::ouvre_calendrier_du_mois);
}

// Must follow cree_calendrier(), as the tab order below starts from its last slot.
void TForm1::cree_bloc_note()
{
    fond_note1 = cree_image(bloc_note, "fond_note1", QRect(0, 0, 387, 278), nullptr);
    // The notepad is hidden at the start, so its background is left out of cree_image() and loaded
    // when first shown.
    image_au_premier_affichage(fond_note1, QStringLiteral("fond_note1"));
    edit_bloc_note = cree_memo(bloc_note, "edit_bloc_note", QStringLiteral("Bloc-notes"), QRect(26, 56, 333, 203), 16);
    setTabOrder(champ[nombre_creneaux - 1], edit_bloc_note);
}
