/*
 * Checks the calendar functions against fixed results: week numbers, date shifts, day and month
 * names, the formatted system date, month lengths, leap years and date fields. Table-driven tests
 * fill rows in a _data slot, and the slot it is named after runs once per row. Tests that depend
 * on today's date call fixe_maintenant first, then look at the returned value and the shared
 * variables such as jour_systeme and annee_systeme.
 */
#include "calendar/calend.h"
#include "systeme/temps.h"
#include "tests/support/soutien_noyau.h"

#include <QDate>

class TestCalend : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, even a failed one, so a date
    // set with fixe_maintenant does not leak into the next case.
    void cleanup() { libere_maintenant(); }

    // Qt Test pairs a slot with its rows by name, so semaine and semaine_data must be renamed
    // together.
    void semaine_data();
    void semaine();
    void semaine_comme_le_calendrier_du_premier_jeudi();
    void deplacement_data();
    void deplacement();
    void noms_data();
    void noms();
    void lecture_date_data();
    void lecture_date();
    void fevrier_suit_l_annee_systeme();
    void annees_bissextiles_data();
    void annees_bissextiles();
    void champs_data();
    void champs();
};

void TestCalend::semaine_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("attendu");
    // The rows cluster around year ends, where the week can belong to the neighbouring year:
    // Sunday 29/12/1996 is already week 1. The 1981 rows sit one below the first-Thursday count,
    // which would give 2 for 04/01/1981. The last two rows expect 17 for dates just outside the
    // span that the other rows cover.
    const std::pair<const char*, int> lignes[] = {
        {"04/01/1981", 1}, {"31/12/1981", 52}, {"01/01/1982", 52}, {"03/01/1982", 1},
        {"01/01/1984", 1}, {"27/12/1987", 53}, {"03/01/1988", 1}, {"01/01/1996", 1},
        {"07/01/1996", 2}, {"14/12/1996", 50}, {"29/12/1996", 1}, {"01/01/2000", 52},
        {"02/01/2000", 1}, {"31/12/2004", 53}, {"02/01/2005", 1}, {"27/12/2009", 53},
        {"01/01/2010", 53}, {"03/01/2010", 1}, {"15/06/2020", 25}, {"14/12/2026", 51},
        {"28/12/2098", 1}, {"01/01/1981", 17}, {"04/01/2099", 17},
    };
    for (const auto& [date, attendu] : lignes)
        QTest::newRow(date) << QString::fromLatin1(date) << attendu;
}

void TestCalend::semaine()
{
    QFETCH(QString, date);
    QFETCH(int, attendu);
    // Pinning the clock to a day that differs from the row's date in nearly every case lets the
    // checks below tell today's date from the date passed in.
    fixe_maintenant(QDateTime(QDate(1996, 12, 14), QTime(10, 0)));
    const QDate d = QDate::fromString(date, QStringLiteral("dd/MM/yyyy"));
    QCOMPARE(numero_semaine(d.day(), d.month(), d.year()), attendu);
    // The system-date variables hold today's date on return.
    QCOMPARE(jour_systeme, 14);
    QCOMPARE(annee_systeme, 1996);
}

// Week 1 holds the first Thursday of January; weeks run Sunday to Saturday.
static int semaine_du_premier_jeudi(const QDate& dimanche)
{
    // The argument must be a Sunday, so that adding 4 lands on the Thursday that decides the
    // week's year. For 29/12/1996 the Thursday is 02/01/1997, one day after 1 January, and 1 / 7 +
    // 1 gives week 1.
    const QDate jeudi = dimanche.addDays(4);
    const QDate premier_janvier(jeudi.year(), 1, 1);
    return int(premier_janvier.daysTo(jeudi) / 7) + 1;
}

void TestCalend::semaine_comme_le_calendrier_du_premier_jeudi()
{
    // Steps of 7 from a Sunday keep every date a Sunday, as the helper requires. The range starts
    // in 1982 because the 1981 numbers in the table do not follow the first-Thursday rule.
    for (QDate d(1982, 1, 3); d <= QDate(2098, 12, 28); d = d.addDays(7)) {
        const int compteur = numero_semaine(d.day(), d.month(), d.year());
        if (compteur != semaine_du_premier_jeudi(d))
            QFAIL(qPrintable(d.toString(Qt::ISODate)));
    }
}

void TestCalend::deplacement_data()
{
    QTest::addColumn<QString>("depart");
    QTest::addColumn<int>("jours");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("29 février 1996") << "28/02/1996" << 1 << "29/02/1996";
    QTest::newRow("1er mars 1997") << "28/02/1997" << 1 << "01/03/1997";
    QTest::newRow("nouvel an 1997") << "31/12/1996" << 1 << "01/01/1997";
    QTest::newRow("29 février 2000 à rebours") << "01/03/2000" << -1 << "29/02/2000";
    QTest::newRow("réveillon 1996 à rebours") << "01/01/1997" << -1 << "31/12/1996";
    QTest::newRow("180 jours avant") << "14/12/1996" << -180 << "17/06/1996";
    // Expected dates are compared as text because QDate follows the Gregorian calendar and has no
    // 29/02/2100. This row goes with the one that expects bissextile(2100) to be true.
    QTest::newRow("28 février 2100 suivi du 29") << "28/02/2100" << 1 << "29/02/2100";
    QTest::newRow("an 2000") << "31/12/1999" << 1 << "01/01/2000";
}

void TestCalend::deplacement()
{
    QFETCH(QString, depart);
    QFETCH(int, jours);
    QFETCH(QString, attendu);
    const std::string d = depart.toStdString();
    // The sign of the row selects the function, and both receive a non-negative count: -180
    // becomes retire_jours(d, 180).
    const std::string r = jours > 0 ? ajoute_jours(d, jours) : retire_jours(d, -jours);
    QCOMPARE(QString::fromStdString(r), attendu);
}

void TestCalend::noms_data()
{
    QTest::addColumn<QByteArray>("nom");
    QTest::addColumn<QByteArray>("attendu");
    // The names are computed here, while the rows are built, so noms only compares bytes. A valid
    // name ends with a space, and an index outside 1 to 7 or 1 to 12 gives an empty string.
    QTest::newRow("dimanche") << QByteArray::fromStdString(nom_jour(1)) << QByteArray("Dimanche ");
    QTest::newRow("samedi") << QByteArray::fromStdString(nom_jour(7)) << QByteArray("Samedi ");
    QTest::newRow("jour 0") << QByteArray::fromStdString(nom_jour(0)) << QByteArray();
    QTest::newRow("jour 8") << QByteArray::fromStdString(nom_jour(8)) << QByteArray();
    QTest::newRow("février") << QByteArray::fromStdString(nom_mois(2)) << QByteArray("F\xE9vrier ");
    QTest::newRow("aout") << QByteArray::fromStdString(nom_mois(8)) << QByteArray("Aout ");
    // The literal is split after \xE9 because a hex escape takes every hex digit that follows, and
    // the c and e of "cembre" would be absorbed. "F\xE9vrier" needs no split, since v is not a hex
    // digit.
    QTest::newRow("décembre") << QByteArray::fromStdString(nom_mois(12)) << QByteArray("D\xE9""cembre ");
    QTest::newRow("mois 13") << QByteArray::fromStdString(nom_mois(13)) << QByteArray();
    QTest::newRow("mois 0") << QByteArray::fromStdString(nom_mois(0)) << QByteArray();
}

void TestCalend::noms()
{
    QFETCH(QByteArray, nom);
    QFETCH(QByteArray, attendu);
    QCOMPARE(nom, attendu);
}

void TestCalend::lecture_date_data()
{
    QTest::addColumn<QDate>("jour");
    QTest::addColumn<int>("genre");
    QTest::addColumn<QByteArray>("attendu");
    const QDate quatre(1997, 1, 4);
    QTest::newRow("genre 1") << quatre << 1 << QByteArray("Samedi 4 Janvier 1997");
    QTest::newRow("genre 2") << quatre << 2 << QByteArray("4 Janvier 1997");
    QTest::newRow("genre 3") << quatre << 3 << QByteArray("04/01/1997");
    QTest::newRow("genre 4") << quatre << 4 << QByteArray();
    QTest::newRow("décembre") << QDate(1996, 12, 14) << 1 << QByteArray("Samedi 14 D\xE9""cembre 1996");
    // Negative genres return a single field as text, with day and month padded to two digits.
    QTest::newRow("lit jour") << quatre << -1 << QByteArray("04");
    QTest::newRow("lit mois") << quatre << -2 << QByteArray("01");
    QTest::newRow("lit année") << quatre << -3 << QByteArray("1997");
    QTest::newRow("lit jour de semaine") << quatre << -4 << QByteArray("7");
}

void TestCalend::lecture_date()
{
    QFETCH(QDate, jour);
    QFETCH(int, genre);
    QFETCH(QByteArray, attendu);
    fixe_maintenant(QDateTime(jour, QTime(9, 5)));
    QCOMPARE(QByteArray::fromStdString(lit_date_systeme(genre)), attendu);
    QCOMPARE(jour_systeme, jour.day());
    QCOMPARE(mois_systeme, jour.month());
    QCOMPARE(annee_systeme, jour.year());
    // Qt counts Monday as 1 and Sunday as 7, while the system variable counts Sunday as 1.
    // Saturday gives 6 % 7 + 1 = 7, and Sunday gives 7 % 7 + 1 = 1.
    QCOMPARE(jour_semaine_systeme, jour.dayOfWeek() % 7 + 1);
}

void TestCalend::fevrier_suit_l_annee_systeme()
{
    fixe_maintenant(QDateTime(QDate(1996, 7, 1), QTime(12, 0)));
    // jours_du_mois takes no year, so the system date is read again after each clock change before
    // month lengths are checked. Only the year differs between the two halves, which ties the move
    // from 29 to 28 to it.
    lit_date_systeme(1);
    QCOMPARE(jours_du_mois(2), 29);
    QCOMPARE(jours_du_mois(4), 30);
    fixe_maintenant(QDateTime(QDate(1997, 7, 1), QTime(12, 0)));
    lit_date_systeme(1);
    QCOMPARE(jours_du_mois(2), 28);
    QCOMPARE(jours_du_mois(12), 31);
}

void TestCalend::annees_bissextiles_data()
{
    QTest::addColumn<int>("annee");
    QTest::addColumn<bool>("attendu");
    QTest::newRow("2000") << 2000 << true;
    QTest::newRow("1996") << 1996 << true;
    QTest::newRow("1997") << 1997 << false;
    QTest::newRow("1900 sans règle des siècles") << 1900 << true;
    QTest::newRow("2100 sans règle des siècles") << 2100 << true;
}

void TestCalend::annees_bissextiles()
{
    QFETCH(int, annee);
    QFETCH(bool, attendu);
    QCOMPARE(bissextile(annee), attendu);
}

void TestCalend::champs_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("genre");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("jour") << "14/12/1996" << 1 << "14";
    QTest::newRow("mois") << "14/12/1996" << 2 << "12";
    QTest::newRow("année") << "14/12/1996" << 3 << "1996";
    // A two-digit year comes back as written, without a century added.
    QTest::newRow("année courte") << "14/12/19" << 3 << "19";
    QTest::newRow("texte trop court") << "14" << 2 << "";
}

void TestCalend::champs()
{
    QFETCH(QString, date);
    QFETCH(int, genre);
    QFETCH(QString, attendu);
    QCOMPARE(QString::fromStdString(extrait_champ(date.toStdString(), genre)), attendu);
}

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file, and its
// name must follow this file's name.
TAV_TEST_NOYAU_MAIN(TestCalend)
#include "test_calend.moc"
