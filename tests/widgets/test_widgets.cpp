/*
 * Drives the desk widgets (calculator, analog and digital clocks, shadowed label, animated logo)
 * through simulated clicks, timer ticks and grabbed pictures, then compares texts, geometry and
 * single pixels. The helpers find a calculator key by its position, so a click travels through the
 * real widget under that point before the display is read back. Tests that depend on the time fix
 * it first, and cleanup releases it afterwards. Data slots feed rows to the test whose name they
 * carry without "_data". Label and logo tests compare whole images or scan them pixel by pixel.
 */
#include "tests/support/soutien_fenetres.h"

#include "calendar/outils.h"
#include "systeme/erreurs.h"
#include "controles/label_cliquable.h"
#include "systeme/temps.h"
#include "resources/ressources.h"
#include "widgets/aiguilles.h"
#include "widgets/calcul.h"
#include "widgets/digital.h"
#include "widgets/horloge.h"
#include "widgets/label3d.h"
#include "widgets/logo.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <cmath>
#include <numbers>

namespace {

// One expected key: its caption, the character that names it in test strings, and its rectangle in
// the calculator's own coordinates.
struct PlaceTouche
{
    const char* texte;
    char code;
    QRect place;
};

// The expected layout is written out here on its own, so that a key moved by mistake in the
// widget's table fails the test. Columns are 34 pixels apart within a block and rows 27 apart.
const PlaceTouche places_touches[17] = {
    {"7", '7', {7, 39, 30, 22}},    {"8", '8', {41, 39, 30, 22}},  {"9", '9', {75, 39, 30, 22}},
    {"C", 'c', {109, 39, 30, 22}},  {"*", '*', {147, 39, 30, 22}}, {"/", '/', {181, 39, 30, 22}},
    {"4", '4', {7, 66, 30, 22}},    {"5", '5', {41, 66, 30, 22}},  {"6", '6', {75, 66, 30, 22}},
    {".", '.', {109, 66, 30, 22}},  {"+", '+', {147, 66, 30, 22}}, {"-", '-', {181, 66, 30, 22}},
    {"1", '1', {7, 93, 30, 22}},    {"2", '2', {41, 93, 30, 22}},  {"3", '3', {75, 93, 30, 22}},
    {"0", '0', {109, 93, 30, 22}},  {"=", '=', {147, 93, 63, 22}},
};

// Finds a key by its code, not its caption: the clear key shows "C" but its code is 'c'.
QRect place_touche(char code)
{
    for (const PlaceTouche& touche : places_touches) {
        if (touche.code == code)
            return touche.place;
    }
    // An unknown code gives a null rectangle, so test strings must keep to the codes of the table.
    return {};
}

// Clicks whatever lies under the point of the calculator, as a user would.
void clique_a(Tcalculette& calculette, QPoint point)
{
    // childAt skips hidden children, so the window has to be shown before any click. The point is
    // then converted, because mouseClick expects coordinates of the widget that receives it.
    QWidget* cible = calculette.childAt(point);
    QVERIFY(cible);
    QTest::mouseClick(cible, Qt::LeftButton, {}, cible->mapFrom(&calculette, point));
}

// One click at the centre of each key, in the order of the string. The points are relative to the
// calculator, so its place in the window does not matter.
void clique_touches(Tcalculette& calculette, const std::string& touches)
{
    for (char code : touches)
        clique_a(calculette, place_touche(code).center());
}

// Reads the display back through the widget tree, as the label is private to the calculator.
// Results may be padded with leading blanks, hence the trimming; an empty string means that no
// label was found.
QString texte_afficheur(Tcalculette& calculette)
{
    // This point lies near the right end of the display, which covers x 11 to 209 and y 11 to 31.
    auto* afficheur = qobject_cast<QLabel*>(calculette.childAt(QPoint(205, 20)));
    return afficheur ? afficheur->text().trimmed() : QString();
}

// A plain texture, so that a pixel of another colour can come from the drawn hands alone.
QPixmap fond_uni(int largeur, int hauteur, QColor couleur)
{
    QPixmap fond(largeur, hauteur);
    fond.fill(couleur);
    return fond;
}

// Images compare pixel by pixel, which pixmaps do not offer directly. A logo without a picture
// gives a null image.
QImage image_logo(const TLOGO& logo)
{
    return logo.pixmap().toImage();
}

// The reference picture for a resource name. A missing resource gives a null image, so the logo
// tests first check that one of their resources loads: two null images would compare equal.
QImage image_ressource(const char* nom)
{
    return bitmap_ressource(QString::fromLatin1(nom)).toImage();
}

} // namespace

// Lets std::string be the type of a test column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::string)

class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, even a failed one, so a time
    // fixed by one test cannot leak into the next.
    void cleanup() { libere_maintenant(); }

    // Calculator widget.
    void touches_aux_places_de_la_table();
    void calcul_a_la_souris_data();
    void calcul_a_la_souris();
    void division_par_zero_a_la_souris();
    void clavier_sans_effet();
    void touches_accessibles_data();
    void touches_accessibles();
    void double_clic_sur_une_touche();
    void double_clic_sur_un_label_cliquable();

    // Analog clock.
    void aiguilles_data();
    void aiguilles();
    void heures_apres_midi();
    void regle_des_radians_data();
    void regle_des_radians();
    void horloge_dessine_au_tic();

    // Digital clock, shadowed label, logo.
    void horloge_digitale();
    void label3d_ombre();
    void label3d_desactive();
    void label3d_marques_data();
    void label3d_marques();
    void label3d_coupe_aux_mots();
    void logo_cinq_tics();
    void logo_boucle();
    void logo_minuterie();
};

void TestWidgets::touches_aux_places_de_la_table()
{
    QWidget fenetre;
    auto* calculette = new Tcalculette(&fenetre);
    // The place and size the constructor chooses by itself, before any holder moves the
    // calculator.
    QCOMPARE(calculette->geometry(), QRect(11, 13, 218, 122));
    fenetre.show();
    for (const PlaceTouche& touche : places_touches) {
        // Opposite corners show that the whole key is reachable and that no neighbour covers it.
        // QRect::bottomRight is the last pixel inside: for "7" the corners are (7, 39) and (36,
        // 60).
        for (QPoint coin : {touche.place.topLeft(), touche.place.bottomRight()}) {
            auto* label = qobject_cast<QLabel*>(calculette->childAt(coin));
            QVERIFY2(label, touche.texte);
            QCOMPARE(label->text(), QString::fromLatin1(touche.texte));
            QCOMPARE(label->geometry(), touche.place);
        }
    }
    // The display's own top left pixel must hit the display and not the background label beneath
    // it.
    QCOMPARE(calculette->childAt(QPoint(11, 11))->geometry(), QRect(11, 11, 199, 21));
}

// The four rows together press all seventeen keys.
void TestWidgets::calcul_a_la_souris_data()
{
    QTest::addColumn<std::string>("touches");
    QTest::addColumn<QString>("affichage");
    QTest::newRow("10/4") << std::string("10/4=") << "2.5";
    // Operators apply from left to right without precedence: 7-8 = -1, *9 = -9, /6 = -1.5, +5 =
    // 3.5, -4.3 = -0.8, *1 = -0.8.
    QTest::newRow("chaque touche") << std::string("7-8*9/6+5-4.3*1=") << "-0.8";
    QTest::newRow("C") << std::string("12+3c") << "0";
    // The second operator works out 5 and keeps it as the running total, but empties the entry,
    // and an empty entry shows as 0.
    QTest::newRow("entre deux opérations") << std::string("2+3*") << "0";
}

void TestWidgets::calcul_a_la_souris()
{
    QFETCH(std::string, touches);
    QFETCH(QString, affichage);
    QWidget fenetre;
    Tcalculette calculette(&fenetre);
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    clique_touches(calculette, touches);
    QCOMPARE(texte_afficheur(calculette), affichage);
}

// The error must reach the user in a box, leave the display alone, and let the clear key start a
// new calculation.
void TestWidgets::division_par_zero_a_la_souris()
{
    QWidget fenetre;
    Tcalculette calculette(&fenetre);
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    clique_touches(calculette, "5/0");
    QString message;
    // Prepared before "=" is pressed, since the box has to be read and closed while that click is
    // still being handled. The flag behind vu tells whether the box was seen.
    auto vu = agit_sur_modal("QMessageBox", [&](QWidget* boite) {
        message = texte_boite(boite);
        qobject_cast<QMessageBox*>(boite)->button(QMessageBox::Ok)->click();
    });
    clique_touches(calculette, "=");
    QVERIFY(*vu);
    QCOMPARE(message, QString("Division flottante par zéro."));
    // This 0 is the divisor just typed: the exception leaves before the display is refreshed.
    QCOMPARE(texte_afficheur(calculette), QString("0"));
    // The clear key drops the pending division; without it, 7 would be appended to the old entry.
    clique_touches(calculette, "c7*6=");
    QCOMPARE(texte_afficheur(calculette), QString("42"));
}

// Each press is a key: a quick "1 1" is eleven.
void TestWidgets::double_clic_sur_une_touche()
{
    QWidget fenetre;
    Tcalculette calculette(&fenetre);
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    // The first press arrives as clicked and the second as doubleClicked, and both must type a
    // digit.
    double_clic_reel(calculette.childAt(place_touche('1').center()));
    QCOMPARE(texte_afficheur(calculette), QStringLiteral("11"));
}

// A double click is one click and one double click, as on the platform the
// windows were designed for: an action on the click runs once.
void TestWidgets::double_clic_sur_un_label_cliquable()
{
    QWidget fenetre;
    fenetre.resize(100, 40);
    auto label = new LabelCliquable(&fenetre);
    label->setGeometry(10, 10, 60, 20);
    // Counted apart, because the calculator links both signals to the same key press: a second
    // clicked inside a double click would type a digit too many.
    int clics = 0, doubles_clics = 0;
    connect(label, &LabelCliquable::clicked, this, [&] { ++clics; });
    connect(label, &LabelCliquable::doubleClicked, this, [&] { ++doubles_clics; });
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    double_clic_reel(label);
    QCOMPARE(clics, 1);
    QCOMPARE(doubles_clics, 1);
    // A later single click counts again, so the double click has left no state behind that
    // swallows it.
    clic_reel(label);
    QCOMPARE(clics, 2);
}

// The calculator refuses the focus, and even keys sent straight to it must not change the display.
void TestWidgets::clavier_sans_effet()
{
    QWidget fenetre;
    Tcalculette calculette(&fenetre);
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    QCOMPARE(calculette.focusPolicy(), Qt::NoFocus);
    QTest::keyClicks(&calculette, "12+3=");
    QCOMPARE(texte_afficheur(calculette), QString("0"));
}

// A screen reader names each key by its meaning, and its press is the key's.
void TestWidgets::touches_accessibles_data()
{
    QTest::addColumn<char>("code");
    QTest::addColumn<QString>("nom");
    // The index is the digit itself, so the order of the names matters.
    const char* const noms[] = {"zéro", "un", "deux", "trois", "quatre", "cinq", "six", "sept", "huit", "neuf"};
    for (char chiffre = '0'; chiffre <= '9'; ++chiffre)
        QTest::newRow(noms[chiffre - '0']) << chiffre << QString::fromUtf8(noms[chiffre - '0']);
    QTest::newRow("virgule") << '.' << "virgule";
    QTest::newRow("plus") << '+' << "plus";
    QTest::newRow("moins") << '-' << "moins";
    QTest::newRow("multiplié par") << '*' << "multiplié par";
    QTest::newRow("divisé par") << '/' << "divisé par";
    QTest::newRow("égal") << '=' << "égal";
    QTest::newRow("effacer") << 'c' << "effacer";
}

// Two calculators receive the same keys, one through the accessibility interface and one with the
// mouse, and must show the same text. The mouse-driven one serves as the expected value, so no
// table of results is needed.
void TestWidgets::touches_accessibles()
{
    QFETCH(char, code);
    QWidget fenetre;
    Tcalculette par_lecteur(&fenetre);
    Tcalculette a_la_souris(&fenetre);
    a_la_souris.move(0, 130);
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    // With "12+3" typed, the display shows 3 and an addition is pending, a state in which each of
    // the seventeen keys changes the text: '3' gives 33, '=' gives 15, '+' gives 0.
    clique_touches(par_lecteur, "12+3");
    clique_touches(a_la_souris, "12+3");

    QAccessibleInterface* touche
        = QAccessible::queryAccessibleInterface(par_lecteur.childAt(place_touche(code).center()));
    QVERIFY(touche);
    QTEST(touche->text(QAccessible::Name), "nom");
    QCOMPARE(touche->role(), QAccessible::Button);
    QCOMPARE(touche->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    touche->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Waits for the text to change, as the press may be carried out only after doAction returns.
    QTRY_VERIFY(texte_afficheur(par_lecteur) != QStringLiteral("3"));
    clique_touches(a_la_souris, std::string(1, code));
    QCOMPARE(texte_afficheur(par_lecteur), texte_afficheur(a_la_souris));
    // Rules out two calculators that agree merely because neither reacted.
    QVERIFY(texte_afficheur(par_lecteur) != QStringLiteral("3"));
}

// Expected tip and tail of each hand for a centre at (73, 69) and lengths 30, 40 and 50. Screen y
// grows downwards, so a hand at twelve has a tip with a smaller y.
void TestWidgets::aiguilles_data()
{
    QTest::addColumn<QTime>("heure");
    QTest::addColumn<QPoint>("seconde");
    QTest::addColumn<QPoint>("queue_seconde");
    QTest::addColumn<QPoint>("minute");
    QTest::addColumn<QPoint>("queue_minute");
    QTest::addColumn<QPoint>("heure_pointe");
    QTest::addColumn<QPoint>("queue_heure");

    QTest::newRow("00:00:00 tout en haut") << QTime(0, 0, 0) << QPoint(73, 19) << QPoint(73, 79)
                                           << QPoint(73, 29) << QPoint(73, 79) << QPoint(73, 39) << QPoint(73, 79);
    QTest::newRow("03:00:00") << QTime(3, 0, 0) << QPoint(73, 19) << QPoint(73, 79) << QPoint(73, 29)
                              << QPoint(73, 79) << QPoint(103, 69) << QPoint(63, 69);
    // Hour angle 180 + 180/12 = 195, which is 105 degrees on screen. 30*cos is -7.8 and 30*sin is
    // 29.0, so the tip is (73-8, 69+29) = (65, 98).
    QTest::newRow("06:30:00 heure à 195 degrés") << QTime(6, 30, 0) << QPoint(73, 19) << QPoint(73, 79)
                                                 << QPoint(73, 109) << QPoint(73, 59) << QPoint(65, 98)
                                                 << QPoint(76, 59);
    // The minutes add 270/12 = 22 degrees, the half being dropped by integer division, hence 292
    // and not 293.
    QTest::newRow("09:45:15 heure à 292 degrés") << QTime(9, 45, 15) << QPoint(123, 69) << QPoint(63, 69)
                                                 << QPoint(33, 69) << QPoint(83, 69) << QPoint(45, 58)
                                                 << QPoint(82, 73);
}

void TestWidgets::aiguilles()
{
    QFETCH(QTime, heure);
    QFETCH(QPoint, seconde);
    QFETCH(QPoint, queue_seconde);
    QFETCH(QPoint, minute);
    QFETCH(QPoint, queue_minute);
    QFETCH(QPoint, heure_pointe);
    QFETCH(QPoint, queue_heure);

    const Aiguilles trace = position_aiguilles(heure.hour(), heure.minute(), heure.second(), QPoint(73, 69),
                                               {.heure = 30, .minute = 40, .seconde = 50});
    QCOMPARE(trace.centre, QPoint(73, 69));
    // The last number is the pen width: 1 for the second and minute hands, 2 for the hour hand.
    QCOMPARE(trace.seconde, (Aiguille{seconde, queue_seconde, 1}));
    QCOMPARE(trace.minute, (Aiguille{minute, queue_minute, 1}));
    QCOMPARE(trace.heure, (Aiguille{heure_pointe, queue_heure, 2}));
}

// Twelve more hours add 360 degrees, which the modulo in radians removes. The minutes cover no
// shift, a shift lost in the division (6*1/12 = 0) and larger ones (14 and 29 degrees).
void TestWidgets::heures_apres_midi()
{
    for (int heure = 1; heure <= 11; ++heure) {
        for (int minute : {0, 1, 29, 59}) {
            const Aiguilles matin = position_aiguilles(heure, minute, 0, QPoint(77, 74), {});
            const Aiguilles soir = position_aiguilles(heure + 12, minute, 0, QPoint(77, 74), {});
            QCOMPARE(soir.heure, matin.heure);
        }
    }
}

// Expected values show the order of the steps: round to a whole degree, reduce modulo 360, then
// drop the sign. That is why -90 gives the same angle as 90 and not that of 270.
void TestWidgets::regle_des_radians_data()
{
    QTest::addColumn<double>("degres");
    QTest::addColumn<double>("attendu");
    QTest::newRow("90") << 90.0 << std::numbers::pi / 2;
    QTest::newRow("450 ramené à 90") << 450.0 << std::numbers::pi / 2;
    QTest::newRow("720 ramené à 0") << 720.0 << 0.0;
    QTest::newRow("-90 pris en valeur absolue") << -90.0 << std::numbers::pi / 2;
    QTest::newRow("89.6 arrondi au degré") << 89.6 << std::numbers::pi / 2;
}

void TestWidgets::regle_des_radians()
{
    QFETCH(double, degres);
    QFETCH(double, attendu);
    QCOMPARE(radians(degres), attendu);
}

void TestWidgets::horloge_dessine_au_tic()
{
    // At three o'clock exactly, the hour hand is level and the other two point straight up, so
    // their pixels can be named without any rounding.
    fixe_maintenant(QDateTime(QDate(1996, 12, 14), QTime(3, 0, 0)));
    QWidget fenetre;
    THORLOGE horloge(&fenetre);
    QCOMPARE(horloge.geometry(), QRect(0, 0, 154, 154));
    horloge.setTexture(fond_uni(154, 154, Qt::white));
    horloge.position_x = 73;
    horloge.position_y = 69;
    horloge.taille_heure = 30;
    horloge.taille_minute = 40;
    horloge.taille_seconde = 50;
    fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));

    const QRgb noir = qRgb(0, 0, 0);
    const QRgb blanc = qRgb(255, 255, 255);
    // Before the first tick just the texture is visible, even where the tip of the hour hand will
    // be.
    QCOMPARE(horloge.grab().toImage().pixel(103, 69), blanc);
    // The first tick comes one second after construction.
    QTRY_COMPARE_WITH_TIMEOUT(horloge.grab().toImage().pixel(103, 69), noir, 2000);

    QImage image = horloge.grab().toImage();
    // Tip and tail of the hour hand, tip and tail shared by the upright hands, and a point halfway
    // along the hour hand to show that the line is continuous.
    for (QPoint trace : {QPoint(103, 69), QPoint(63, 69), QPoint(73, 19), QPoint(73, 79), QPoint(88, 69)})
        QCOMPARE(image.pixel(trace), noir);
    // One pixel past a tip must stay white, which checks the exact length and the cap of the pen.
    QCOMPARE(image.pixel(104, 69), blanc);
    QCOMPARE(image.pixel(73, 18), blanc);
    QCOMPARE(image.pixel(20, 20), blanc);

    horloge.couleur_aiguille = Qt::red;
    horloge.taille_heure = 20;
    // A repaint alone shows the hands as last drawn: new colour and length count once
    // dessine_aiguilles runs. No event loop runs between these lines, so a tick cannot redraw them
    // earlier.
    horloge.update();
    QCOMPARE(horloge.grab().toImage().pixel(103, 69), noir);
    horloge.dessine_aiguilles();
    image = horloge.grab().toImage();
    QCOMPARE(image.pixel(93, 69), qRgb(255, 0, 0));
    // The old, longer hour hand must be gone, so redrawing starts again from the texture.
    QCOMPARE(image.pixel(103, 69), blanc);
}

void TestWidgets::horloge_digitale()
{
    fixe_maintenant(QDateTime(QDate(1996, 12, 14), QTime(10, 26, 56)));
    QWidget fenetre;
    THORLOGE_DIGITAL horloge(&fenetre);
    QCOMPARE(horloge.geometry(), QRect(560, 417, 80, 25));
    horloge.setText("vide");
    // Half a second later the text is untouched: the clock writes at its first tick and not at
    // construction.
    QTest::qWait(500);
    QCOMPARE(horloge.text(), QString("vide"));
    QTRY_COMPARE_WITH_TIMEOUT(horloge.text(), QString("10:26:56"), 1500);
}

namespace {

// Draws white letters with a black shadow and grabs the parent, so that the background shows
// around them. Without antialiasing there are no blended colours, and tests can compare pixels
// exactly; a size in pixels does not depend on the screen's resolution.
QImage rend_label3d(TLabel3D& label)
{
    QFont police("Arial");
    police.setPixelSize(40);
    police.setBold(true);
    police.setStyleStrategy(QFont::NoAntialias);
    label.setFont(police);
    QPalette couleurs = label.palette();
    // Set without a colour group, this makes the text white for the disabled state as well.
    couleurs.setColor(QPalette::WindowText, Qt::white);
    label.setPalette(couleurs);
    label.setShadowColor(Qt::black);
    return label.parentWidget()->grab().toImage();
}

// A light yellow ground that differs from the letter, shadow and grey colours. It has no parent,
// so the caller owns it, and deleting it also deletes the label placed on it.
QWidget* fond_clair()
{
    auto* fond = new QWidget;
    fond->setFixedSize(200, 100);
    fond->setAutoFillBackground(true);
    QPalette couleurs = fond->palette();
    couleurs.setColor(QPalette::Window, QColor(255, 255, 160));
    fond->setPalette(couleurs);
    return fond;
}

} // namespace

// Checks the shadow as a rule on neighbours: it is the same text one pixel to the right and down,
// painted under the letters.
void TestWidgets::label3d_ombre()
{
    std::unique_ptr<QWidget> fond(fond_clair());
    auto* label = new TLabel3D(fond.get());
    QCOMPARE(label->size(), QSize(66, 18));
    label->setGeometry(10, 10, 180, 80);
    label->setText("IHT");
    const QImage image = rend_label3d(*label);

    const QRgb blanc = qRgb(255, 255, 255);
    const QRgb noir = qRgb(0, 0, 0);
    const QRgb clair = qRgb(255, 255, 160);
    int lettres = 0;
    int ombres = 0;
    // The border is left out because each pixel is compared with a diagonal neighbour.
    for (int y = 1; y < image.height() - 1; ++y) {
        for (int x = 1; x < image.width() - 1; ++x) {
            const QRgb pixel = image.pixel(x, y);
            QVERIFY(pixel == blanc || pixel == noir || pixel == clair);
            if (pixel == blanc) {
                ++lettres;
                // Below and to the right of a letter pixel comes either more letter or shadow,
                // never bare background.
                QVERIFY(image.pixel(x + 1, y + 1) != clair);
            } else if (pixel == noir) {
                ++ombres;
                // A visible shadow pixel must have its letter pixel just above and to the left.
                QCOMPARE(image.pixel(x - 1, y - 1), blanc);
            }
        }
    }
    // Without these minimums, an empty picture would pass the loop.
    QVERIFY(lettres > 100);
    QVERIFY(ombres > 20);
}

// A disabled label draws grey letters but keeps its black shadow. The palette still asks for white
// here, so a single white pixel would mean that the disabled state was ignored.
void TestWidgets::label3d_desactive()
{
    std::unique_ptr<QWidget> fond(fond_clair());
    auto* label = new TLabel3D(fond.get());
    label->setGeometry(10, 10, 180, 80);
    label->setText("IHT");
    label->setEnabled(false);
    const QImage image = rend_label3d(*label);

    // The grey text of the standard scheme, whatever the style's palette says.
    const QRgb gris = qRgb(128, 128, 128);
    bool texte_gris = false;
    bool ombre_noire = false;
    for (int y = 1; y < image.height(); ++y) {
        for (int x = 1; x < image.width(); ++x) {
            QVERIFY(image.pixel(x, y) != qRgb(255, 255, 255));
            texte_gris = texte_gris || image.pixel(x, y) == gris;
            ombre_noire = ombre_noire || (image.pixel(x, y) == qRgb(0, 0, 0) && image.pixel(x - 1, y - 1) == gris);
        }
    }
    QVERIFY(texte_gris);
    QVERIFY(ombre_noire);
}

// "&" marks with the accelerator setting on and off: "&&x" on draws what
// "&x" off draws, and "&x" on draws "x" off plus an underline, nothing else.
void TestWidgets::label3d_marques_data()
{
    QTest::addColumn<QString>("marque");
    QTest::addColumn<QString>("ecrit");
    QTest::addColumn<bool>("souligne");
    // Letters without a kerning pair: an underlined letter is laid out apart.
    QTest::newRow("&& montre &") << "&&HI" << "&HI" << false;
    QTest::newRow("&H souligne H") << "&HI" << "HI" << true;
}

void TestWidgets::label3d_marques()
{
    QFETCH(QString, marque);
    QFETCH(QString, ecrit);
    QFETCH(bool, souligne);
    // Each rendering builds a fresh label, so no setting carries over from one picture to the
    // next.
    const auto rendu = [](const QString& texte, bool marques) {
        std::unique_ptr<QWidget> fond(fond_clair());
        auto* label = new TLabel3D(fond.get());
        label->setGeometry(10, 10, 180, 80);
        label->setText(texte);
        label->setShowAccelChar(marques);
        return rend_label3d(*label);
    };
    QVERIFY(TLabel3D(nullptr).ShowAccelChar());
    const QImage avec = rendu(marque, true);
    const QImage sans = rendu(ecrit, false);
    // The same text with the setting off must look different, or the comparisons below would prove
    // nothing about it.
    QCOMPARE(rendu(marque, false) == avec, false);
    if (!souligne) {
        QCOMPARE(avec, sans);
        return;
    }
    // The differences are the underline: one band of rows under the letters.
    int premiere = -1, derniere = -1;
    for (int y = 0; y < avec.height(); ++y) {
        for (int x = 0; x < avec.width(); ++x) {
            if (avec.pixel(x, y) != sans.pixel(x, y)) {
                premiere = premiere < 0 ? y : premiere;
                derniere = y;
            }
        }
    }
    QVERIFY(premiere >= 0);
    // At most five rows may differ, enough for an underline but not for a letter that has moved or
    // changed.
    QVERIFY(derniere - premiere <= 4);
    QFont police("Arial");
    police.setPixelSize(40);
    police.setBold(true);
    // The band must lie in the lower part of the line. 10 is the label's top in the parent, and
    // the metrics come from the same face, size and weight as the rendering.
    QVERIFY(premiere > 10 + QFontMetrics(police).ascent() / 2);
}

// Text breaks between words even with word wrap switched off. Eight words at 40 pixels do not fit
// in a width of 200, so row 70 should cross the second line and meet white letter pixels.
void TestWidgets::label3d_coupe_aux_mots()
{
    std::unique_ptr<QWidget> fond(fond_clair());
    auto* label = new TLabel3D(fond.get());
    label->setGeometry(0, 0, 200, 100);
    label->setWordWrap(false);
    label->setText("Il Il Il Il Il Il Il Il");
    const QImage image = rend_label3d(*label);
    bool seconde_ligne = false;
    for (int x = 0; x < image.width(); ++x)
        seconde_ligne = seconde_ligne || image.pixel(x, 70) == qRgb(255, 255, 255);
    QVERIFY(seconde_ligne);
}

void TestWidgets::logo_cinq_tics()
{
    QVERIFY(!bitmap_ressource("l5").isNull());
    QWidget fenetre;
    TLOGO logo(&fenetre);
    QCOMPARE(logo.geometry(), QRect(0, 0, 100, 100));
    QVERIFY(image_logo(logo).isNull()); // a hidden About window decodes nothing
    fenetre.show();
    QCOMPARE(image_logo(logo), image_ressource("l1"));
    // Showing the window puts up l1 without counting it: the first step displays l1 again, so five
    // steps end on l5.
    for (int tic = 0; tic < 5; ++tic)
        logo.image_suivante();
    QCOMPARE(logo.numero_image, 5);
    QCOMPARE(image_logo(logo), image_ressource("l5"));
    logo.image_suivante();
    QCOMPARE(image_logo(logo), image_ressource("l6"));
}

void TestWidgets::logo_boucle()
{
    QVERIFY(!bitmap_ressource("l13").isNull());
    QWidget fenetre;
    TLOGO logo(&fenetre);
    // The window stays hidden here: stepping loads pictures all the same. The thirteenth step
    // shows l13 and sets the counter back to 0, so the next one starts again at l1.
    for (int tic = 0; tic < 13; ++tic)
        logo.image_suivante();
    QCOMPARE(image_logo(logo), image_ressource("l13"));
    QCOMPARE(logo.numero_image, 0);
    logo.image_suivante();
    QCOMPARE(image_logo(logo), image_ressource("l1"));
    QCOMPARE(logo.numero_image, 1);
}

void TestWidgets::logo_minuterie()
{
    QWidget fenetre;
    TLOGO logo(&fenetre);
    // A new logo stays still until demarre_animation is called.
    QTest::qWait(250);
    QCOMPARE(logo.numero_image, 0);
    logo.demarre_animation();
    QTRY_VERIFY_WITH_TIMEOUT(logo.numero_image >= 3, 2000);
    logo.arrete_animation();
    const int arret = logo.numero_image;
    QTest::qWait(300);
    QCOMPARE(logo.numero_image, arret);
    logo.demarre_animation();
    QTRY_VERIFY_WITH_TIMEOUT(logo.numero_image != arret, 1000);
    // Restarting goes on from the stopped picture. Since arret is at least 3, a restart from 0
    // would reach a smaller number first and fail here.
    QVERIFY(logo.numero_image > arret);
    logo.arrete_animation();
}

// The moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
TAV_TEST_MAIN(TestWidgets)
#include "test_widgets.moc"
