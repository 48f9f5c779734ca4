/*
 * Drives the calculator key by key and compares what it shows, without opening a window. calcule
 * types a whole string into a new calculator, and affiche strips the padding from its text so that
 * the rows can give bare numbers. The padding and the fields left after a result have a test of
 * their own. The error rows type their last key apart, check the state that the exception leaves,
 * then go on typing into the same calculator.
 */
#include "tests/support/soutien_noyau.h"

#include "calendar/outils.h"
#include "systeme/erreurs.h"
#include "widgets/calculatrice.h"

// The calculator's arithmetic, without its window.

namespace {

// Keys are given as their codes, one character each ("c" is the clear key).
Calculatrice calcule(const std::string& touches)
{
    Calculatrice calcul;
    // An exception raised by a key leaves this function and the calculator is lost with it, so the
    // error test types the failing key itself.
    for (char code : touches)
        calcul.appui_touche(code);
    return calcul;
}

QString affiche(const Calculatrice& calcul)
{
    return QString::fromLatin1(calcul.texte_affiche()).trimmed();
}

} // namespace

// Lets QtTest store std::string in a data column and fetch it back.
Q_DECLARE_METATYPE(std::string)

class TestCalculatrice : public QObject
{
    Q_OBJECT

private slots:
    void calculatrice_data();
    void calculatrice();
    void resultat_complete_a_droite();
    void erreurs_calculatrice_data();
    void erreurs_calculatrice();
};

void TestCalculatrice::calculatrice_data()
{
    QTest::addColumn<std::string>("touches");
    QTest::addColumn<QString>("affichage");

    QTest::newRow("calculette neuve") << std::string("") << "0";
    QTest::newRow("point seul sans effet") << std::string(".") << "0";
    QTest::newRow("zéro puis point") << std::string("0.") << "0.";
    QTest::newRow("second point ignoré") << std::string("1.5.2") << "1.52";
    QTest::newRow("moins puis point ignoré") << std::string("-.") << "-";
    QTest::newRow("zéros de tête gardés") << std::string("00") << "00";
    // Evaluated from left to right: (2+3)*4 = 20, not 14. The next rows show that an operator
    // displays 0 for the new entry, not the running total.
    QTest::newRow("sans priorité") << std::string("2+3*4=") << "20";
    QTest::newRow("0 après plus") << std::string("2+") << "0";
    QTest::newRow("0 après fois") << std::string("2+3*") << "0";
    QTest::newRow("10/4") << std::string("10/4=") << "2.5";
    QTest::newRow("6*2") << std::string("6*2=") << "12";
    QTest::newRow("1/3 à six décimales") << std::string("1/3=") << "0.333333";
    QTest::newRow("2/3 arrondi") << std::string("2/3=") << "0.666667";
    QTest::newRow("résultat négatif à une décimale") << std::string("1-1.5=") << "-0.5";
    QTest::newRow("deux opérandes négatifs") << std::string("-5*-2=") << "10";
    // The first minus is the sign of an entry still without digits, worth 0; the second is the
    // operator, hence 0-5 = -5.
    QTest::newRow("second moins devient l'opérateur") << std::string("--5=") << "-5";
    QTest::newRow("entrée finie par un point") << std::string("3*-2.=") << "-6";
    QTest::newRow("égal sans opération") << std::string("5=") << "0";
    QTest::newRow("égal sans second opérande") << std::string("7+=") << "0";
    // The equal sign without a second operand shows 0 but keeps "7+", so 1= then gives 8.
    QTest::newRow("l'opération reste en attente") << std::string("7+=1=") << "8";
    QTest::newRow("moins après un résultat") << std::string("6*2=-4") << "-4";
    QTest::newRow("plus après un résultat") << std::string("6*2=+") << "0";
    QTest::newRow("fois après un résultat") << std::string("6*2=*") << "0";
    QTest::newRow("divisé après un résultat") << std::string("6*2=/") << "0";
    QTest::newRow("égal après un résultat") << std::string("6*2==") << "0";
    QTest::newRow("point après un résultat") << std::string("6*2=.") << "0";
    QTest::newRow("chiffre après un résultat") << std::string("6*2=5") << "5";
    // The 12 is not taken as a first operand: the answer is 0, not 13.
    QTest::newRow("le résultat ne se reprend pas") << std::string("6*2=+1=") << "0";
    QTest::newRow("C efface l'opération") << std::string("12+3c4+1=") << "5";
    // A digit is refused once the entry has reached 999999999. From 100000000 one more zero still
    // passes and gives 1000000000; from nine 9s, in the next row, a tenth does not.
    QTest::newRow("onzième chiffre refusé") << std::string("10000000000") << "1000000000";
    QTest::newRow("dixième 9 refusé") << std::string("9999999999") << "999999999";
    QTest::newRow("décimales jusqu'à 30 caractères")
        << "0." + std::string(40, '1') << QString("0.") + QString(28, '1');
    // A negative entry never reaches that limit, so only the length stops it: the sign and 29
    // digits make 30 characters.
    QTest::newRow("négatif jusqu'à 30 caractères")
        << "-" + std::string(40, '9') << QString("-") + QString(29, '9');
    QTest::newRow("point refusé à 30 caractères")
        << "-" + std::string(29, '9') + ".5" << QString("-") + QString(29, '9');
    QTest::newRow("moins seul vaut 0") << std::string("-+5=") << "5";
    QTest::newRow("total négatif puis division") << std::string("0-7/2=") << "-3.5";
    QTest::newRow("zéro négatif écrit 0") << std::string("0*-1=") << "0";
    QTest::newRow("septième décimale coupée à six") << std::string("0.0000004+0=") << "0.000000";
    QTest::newRow("décimales sans zéros de queue") << std::string("1.25+1.25=") << "2.5";
    // The six-byte real keeps 40 bits: these differ from the exact or double result.
    QTest::newRow("produit au-delà de 40 bits") << std::string("1234567*1234567=") << "1524155677490";
    // The exact product is 1524155677489. Above 2^40 = 1099511627776 a 40-bit value moves in steps
    // of 2, so the odd number becomes ...490, with either sign.
    QTest::newRow("produit négatif au-delà de 40 bits")
        << std::string("0-1234567*1234567=") << "-1524155677490";
    QTest::newRow("carré de 999999999") << std::string("999999999*999999999=") << "999999998000103424";
    // Near 4000000 the step is 2^-18, about 0.0000038, so the added 0.000001 is less than half a
    // step and vanishes.
    QTest::newRow("entrée arrondie à 40 bits") << std::string("4000000.000001+0=") << "4000000";
    // The step here is 1/1024, so 999999998.9999 already rounds to 999999999 and the next 9 is
    // refused.
    QTest::newRow("limite sur la valeur arrondie de l'entrée")
        << std::string("999999998.99999999") << "999999998.9999";
    QTest::newRow("tiers fois trois") << std::string("1/3*3=") << "1";
    QTest::newRow("somme de deux entrées arrondies") << std::string("0.1+0.2=") << "0.3";
    QTest::newRow("total de 36 chiffres en exposant")
        << std::string("999999999*999999999*999999999*999999999=") << "9.99999996000e+35";
    QTest::newRow("total de 10^36 en exposant")
        << std::string("999999999*999999999*999999999*999999999*10=") << "9.99999996000e+36";
    QTest::newRow("total de 29 chiffres en clair")
        << std::string("999999999*999999999*999999999*100=") << "99999999699992121700000000000";
    // Thirty characters is the longest plain form, and the minus sign counts: the same 30 digits
    // with a sign, in the next row, turn to an exponent.
    QTest::newRow("total de 30 caractères en clair")
        << std::string("999999999*999999999*999999999*1000=") << "999999996999632987000000000000";
    QTest::newRow("total de 31 caractères en exposant")
        << std::string("0-999999999*999999999*999999999*1000=") << "-9.99999997000e+29";
}

void TestCalculatrice::calculatrice()
{
    QFETCH(std::string, touches);
    QFETCH(QString, affichage);
    QCOMPARE(affiche(calcule(touches)), affichage);
}

void TestCalculatrice::resultat_complete_a_droite()
{
    QCOMPARE(calcule("2+3*4=").saisie, std::string(18, ' ') + "20");
    // The units digit stands in column 20 both times: 18 spaces and "20", or 19 spaces and "0"
    // with the decimals running on after it.
    QCOMPARE(calcule("1/3=").saisie, std::string(19, ' ') + "0.333333");
    const Calculatrice apres = calcule("2+3*4=");
    // The result survives only as text: the accumulator is already back to 0.
    QCOMPARE(double(apres.accumulateur), 0.0);
    QCOMPARE(apres.operateur, '=');
    QVERIFY(apres.resultat_affiche && !apres.saisie_commencee && !apres.point_saisi);
}

void TestCalculatrice::erreurs_calculatrice_data()
{
    QTest::addColumn<std::string>("touches");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("accumulateur");
    QTest::addColumn<char>("operateur");
    QTest::addColumn<std::string>("saisie");
    QTest::addColumn<bool>("point_saisi");
    QTest::addColumn<std::string>("suite");
    QTest::addColumn<QString>("affichage_apres_suite");

    // On overflow the accumulator is expected to hold the product of all five factors, about 1e45,
    // and not the last total that fitted; after a division by zero it keeps the dividend.
    const double enorme = double(999999999.0L * 999999999.0L * 999999999.0L * 999999999.0L * 999999999.0L);
    QTest::newRow("division par zéro puis C")
        << std::string("5/0=") << division_par_zero << 5.0 << '/' << std::string("0") << false
        << std::string("c") << "0";
    // The pending division is still there after the error: the 5 joins the "0" on display, and
    // 5/05 = 1.
    QTest::newRow("division par zéro puis chiffre ajouté")
        << std::string("5/0=") << division_par_zero << 5.0 << '/' << std::string("0") << false
        << std::string("5=") << "1";
    QTest::newRow("zéro par zéro")
        << std::string("0/0=") << operation_incorrecte << 0.0 << '/' << std::string("0") << false
        << std::string("2=") << "0";
    // The entry keeps its point, so the typed one is ignored and 25 completes "0.25": 5/0.25 = 20.
    QTest::newRow("division par zéro garde le point")
        << std::string("5/0.=") << division_par_zero << 5.0 << '/' << std::string("0.") << true
        << std::string(".25=") << "20";
    // The plus that set off the failing division is not kept as operator: 8/02 = 4, then 4+1 = 5.
    QTest::newRow("division par zéro au milieu d'un calcul")
        << std::string("8/0+") << division_par_zero << 8.0 << '/' << std::string("0") << false
        << std::string("2+1=") << "5";
    QTest::newRow("débordement")
        << std::string("999999999*999999999*999999999*999999999*999999999=") << debordement_flottant << enorme
        << '*' << std::string("999999999") << false << std::string("c7=") << "0";
}

void TestCalculatrice::erreurs_calculatrice()
{
    QFETCH(std::string, touches);
    QFETCH(QString, message);
    QFETCH(double, accumulateur);
    QFETCH(char, operateur);
    QFETCH(std::string, saisie);
    QFETCH(bool, point_saisi);
    QFETCH(std::string, suite);
    QFETCH(QString, affichage_apres_suite);

    // Every key but the last must pass without an error; the calculator is built outside the try
    // block so that its state can be read after the exception.
    Calculatrice calcul = calcule(touches.substr(0, touches.size() - 1));
    try {
        calcul.appui_touche(touches.back());
        QFAIL("no error raised");
    } catch (const ErreurFlottante& erreur) {
        QCOMPARE(QString::fromUtf8(erreur.what()), message);
    }
    QCOMPARE(double(calcul.accumulateur), accumulateur);
    QCOMPARE(calcul.operateur, operateur);
    QCOMPARE(calcul.saisie, saisie);
    QCOMPARE(calcul.point_saisi, point_saisi);
    QVERIFY(!calcul.saisie_commencee);
    QVERIFY(!calcul.resultat_affiche);

    // Same calculator, not a new one: most rows go on without the clear key, which proves that the
    // kept operand and operator still work.
    for (char code : suite)
        calcul.appui_touche(code);
    QCOMPARE(affiche(calcul), affichage_apres_suite);
}

TAV_TEST_NOYAU_MAIN(TestCalculatrice)
#include "test_calculatrice.moc"
