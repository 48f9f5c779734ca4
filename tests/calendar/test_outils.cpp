/*
 * Pins down the calendar helpers that check times and dates, pad integers, read and write reals,
 * round to 40 bits, map font styles to codes and play a sound. Most checks are table-driven: Qt
 * Test runs a slot's _data function first, then calls the slot once per row, and the slot fetches
 * its columns by name. The rows record what the helpers accept, oddities included, so a changed
 * rule shows up as a failure of the row that names it.
 */
#include "calendar/outils.h"
#include "systeme/erreurs.h"
#include "tests/support/soutien_noyau.h"

#include <cmath>

// The class lives in a .cpp file, so its moc output has to be included at the end of the file. Qt
// Test finds the private slots through it and runs them in the order declared here.
class TestOutils : public QObject
{
    Q_OBJECT

private slots:
    void heure_data();
    void heure();
    void date_data();
    void date();
    void zeros_data();
    void zeros();
    void lecture_data();
    void lecture();
    void ecriture_data();
    void ecriture();
    void arrondi_a_40_bits();
    void debordement_data();
    void debordement();
    void styles();
    void son_passe_le_nom_entier();
};

void TestOutils::heure_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<bool>("valide");
    QTest::newRow("08:30") << "08:30" << true;
    // The hour may go up to 24 with any of the minutes tried here, so 24:59 passes while 25:00
    // below does not.
    QTest::newRow("24:59 admis") << "24:59" << true;
    QTest::newRow("00:00") << "00:00" << true;
    QTest::newRow("25:00") << "25:00" << false;
    QTest::newRow("12:60") << "12:60" << false;
    QTest::newRow("1x:00") << "1x:00" << false;
    QTest::newRow("blanc devant") << " 9:05" << true;
    // The third character is not compared with a colon: "12h30" reads as 12 and 30.
    QTest::newRow("séparateur ignoré") << "12h30" << true;
    QTest::newRow("vide") << "" << false;
    QTest::newRow("heure seule") << "12" << false;
    // A leading dollar sign marks hexadecimal, so "$A" is hour 10 and the time is valid.
    QTest::newRow("hexadécimal") << "$A:05" << true;
    QTest::newRow("négatif") << "-1:05" << false;
    QTest::newRow("signe seul") << "+:05" << false;
}

void TestOutils::heure()
{
    QFETCH(QString, texte);
    QFETCH(bool, valide);
    QCOMPARE(heure_valide(texte.toStdString()), valide);
}

void TestOutils::date_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<bool>("valide");
    QTest::newRow("14/12/1996") << "14/12/1996" << true;
    // The year limits exclude both 1981 and 2099; 2098 is still accepted.
    QTest::newRow("1981 refusé") << "01/01/1981" << false;
    QTest::newRow("2099 refusé") << "01/01/2099" << false;
    QTest::newRow("2098 admis") << "31/12/2098" << true;
    // A date is read more leniently than a time: the day "1x" counts as 1 here, while the hour
    // "1x" is refused in heure_data.
    QTest::newRow("1x compte pour 1") << "1x/02/1990" << true;
    // The day is not checked against the length of the month, so callers can receive a 31 February
    // as valid.
    QTest::newRow("31 février admis") << "31/02/2000" << true;
    QTest::newRow("jour 0") << "00/05/1990" << false;
    QTest::newRow("mois 13") << "01/13/1990" << false;
    QTest::newRow("séparateurs ignorés") << "01-05-1990" << true;
    QTest::newRow("vide") << "" << false;
}

void TestOutils::date()
{
    QFETCH(QString, texte);
    QFETCH(bool, valide);
    QCOMPARE(date_valide(texte.toStdString()), valide);
}

void TestOutils::zeros_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("largeur");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("5 sur 2") << 5 << 2 << "05";
    QTest::newRow("0 sur 2") << 0 << 2 << "00";
    QTest::newRow("7 sur 4") << 7 << 4 << "0007";
    QTest::newRow("1996 sur 4") << 1996 << 4 << "1996";
    QTest::newRow("rien n'est coupé") << 123 << 2 << "123";
    // Padding stops at 8 characters: 5 on a width of 10 gets seven zeros, not nine.
    QTest::newRow("largeur 10 vaut 8") << 5 << 10 << "00000005";
}

void TestOutils::zeros()
{
    QFETCH(int, n);
    QFETCH(int, largeur);
    QFETCH(QString, attendu);
    QCOMPARE(QString::fromStdString(texte_zero(n, largeur)), attendu);
}

void TestOutils::lecture_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<double>("attendu");
    QTest::newRow("12.5") << "12.5" << 12.5;
    QTest::newRow("-0.75") << "-0.75" << -0.75;
    // Text without a digit reads as zero instead of raising an error: the same holds for blanks
    // and for a lone minus sign.
    QTest::newRow("vide") << "" << 0.0;
    QTest::newRow("blancs") << "   " << 0.0;
    QTest::newRow("moins seul") << "-" << 0.0;
    QTest::newRow("point final") << "7." << 7.0;
    QTest::newRow("négatif et point final") << "-5." << -5.0;
    QTest::newRow("exposant") << "1E3" << 1000.0;
    QTest::newRow("exposant négatif") << "25e-1" << 2.5;
    QTest::newRow("blancs devant") << "  42" << 42.0;
}

void TestOutils::lecture()
{
    QFETCH(QString, texte);
    QFETCH(double, attendu);
    QCOMPARE(double(texte_en_reel(texte.toStdString())), attendu);
}

void TestOutils::ecriture_data()
{
    QTest::addColumn<int>("e");
    QTest::addColumn<int>("d");
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("entier") << 1 << 0 << 5.0 << "5";
    QTest::newRow("dix décimales") << 1 << 10 << 0.25 << "0.2500000000";
    QTest::newRow("champ de 20") << 20 << 2 << -3.14159 << QString(18, QLatin1Char(' ')) + "-3.14";
    // 0.25 is exact in binary, so this is a true half: it goes away from zero to 0.3, where
    // rounding to even would give 0.2.
    QTest::newRow("moitié vers le haut") << 1 << 1 << 0.25 << "0.3";
    QTest::newRow("moitié négative") << 1 << 0 << -2.5 << "-3";
    // The carry runs through every digit: 9.999 at two decimals becomes 10.00 and gains a place
    // before the point.
    QTest::newRow("retenue") << 1 << 2 << 9.999 << "10.00";
    QTest::newRow("un tiers") << 1 << 6 << 1.0 / 3 << "0.333333";
    QTest::newRow("petit") << 1 << 3 << 0.0004 << "0.000";
    QTest::newRow("zéro") << 1 << 2 << 0.0 << "0.00";
    // 123456789012 lies below 2^37, so it fits whole in a 40-bit significand and no digit may
    // change.
    QTest::newRow("grand") << 1 << 0 << 123456789012.0 << "123456789012";
}

void TestOutils::ecriture()
{
    QFETCH(int, e);
    QFETCH(int, d);
    QFETCH(double, x);
    QFETCH(QString, attendu);
    QCOMPARE(QString::fromStdString(reel_en_texte(e, d, x)), attendu);
}

void TestOutils::arrondi_a_40_bits()
{
    // 2^40 + 1 needs 41 bits: it rounds to an even neighbour, halves away from zero.
    const long double deux40 = std::ldexp(1.0L, 40);
    QCOMPARE(double(arrondi_reel6(deux40 + 1)), double(deux40 + 2));
    QCOMPARE(double(arrondi_reel6(-(deux40 + 1))), double(-(deux40 + 2)));
    QCOMPARE(double(arrondi_reel6(deux40 + 3)), double(deux40 + 4));
    // One third keeps 40 bits of significand, not 53.
    QVERIFY(double(arrondi_reel6(1.0L / 3)) != 1.0 / 3);
    // A magnitude that is too small becomes zero without an error, unlike one that is too large,
    // which debordement expects to throw.
    QCOMPARE(double(arrondi_reel6(std::ldexp(1.0L, -129))), 0.0);
}

// The rows overflow at different stages: 2^127 is the first value refused, 1E39 is still an
// ordinary double, and 1E5000 exceeds even an 80-bit long double, whose limit is near 1E4932.
void TestOutils::debordement_data()
{
    QTest::addColumn<QString>("texte");
    QTest::newRow("2^127") << "170141183460469231731687303715884105728";
    QTest::newRow("1E39") << "1E39";
    QTest::newRow("1E5000") << "1E5000";
}

void TestOutils::debordement()
{
    QFETCH(QString, texte);
    try {
        texte_en_reel(texte.toStdString());
        // Reached only if the call above did not throw.
        QFAIL("aucune erreur");
    } catch (const ErreurFlottante& erreur) {
        QCOMPARE(QString::fromUtf8(erreur.what()), QStringLiteral("Débordement flottant"));
    }
    QVERIFY_THROWS_EXCEPTION(ErreurFlottante, reel_en_texte(1, 0, std::ldexp(1.0L, 127)));
    // Just under 2^127 still passes.
    QVERIFY(texte_en_reel("1.7E38") > 0);
}

void TestOutils::styles()
{
    QCOMPARE(style_en_code({}), 1);
    QCOMPARE(style_en_code({.gras = true}), 2);
    QCOMPARE(style_en_code({.italique = true}), 3);
    QCOMPARE(style_en_code({.gras = true, .italique = true}), 4);
    // Underline or strikeout has no code of its own and also cancels the rest: bold with underline
    // gives 1, not the 2 of bold alone.
    QCOMPARE(style_en_code({.gras = true, .souligne = true}), 1);
    QCOMPARE(style_en_code({.italique = true, .barre = true}), 1);
    // The extra parentheses keep the comma between the braces from splitting the macro's argument
    // in two.
    QVERIFY((code_en_style(4) == StyleFonte{.gras = true, .italique = true}));
    // The code is cut, not rounded: 2.7 counts as 2, bold, where rounding would give 3, italic.
    QVERIFY((code_en_style(2.7) == StyleFonte{.gras = true}));
    QVERIFY((code_en_style(1) == StyleFonte{}));
    QVERIFY((code_en_style(9) == StyleFonte{}));
}

void TestOutils::son_passe_le_nom_entier()
{
    LecteurEnregistreur lecteur;
    installe_lecteur_son(&lecteur);
    const std::string nom = "/un/dossier/avec/un/nom/bien/plus/long/que/quarante/caracteres/coucou.wav";
    joue_son(nom, 1);
    // The player is a local, so its pointer is withdrawn before it goes out of scope. This comes
    // ahead of the comparisons because a failed QCOMPARE returns at once.
    installe_lecteur_son(nullptr);
    QCOMPARE(lecteur.joues.size(), size_t(1));
    QCOMPARE(lecteur.joues.front(), nom);
}

TAV_TEST_NOYAU_MAIN(TestOutils)
#include "test_outils.moc"
