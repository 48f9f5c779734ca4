// The alarm watch under libfaketime: the wall clock runs fast, jumps an hour
// forward or back while the monotonic clock runs on (a suspend, a corrected
// clock), or crosses a change of summer time in Paris. Every alarm fires at
// most once a day, never before its minute, and once unless its minute was
// skipped by more than the five minutes the watch catches up.

#include "tests/support/soutien_noyau.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

const char* const bibliotheque = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
constexpr int vitesse = 600;     // fake seconds per real second
constexpr int intervalle_ms = 40; // a check every 24 fake seconds

struct Chiffres
{
    int alarmes = 0;
    int sonneries = 0;
    int en_avance = 0;
    int en_double = 0;
    int manquees = 0;
};

Chiffres chiffres;

QDateTime instant(const QString& texte)
{
    // "yyyy-MM-ddTHH:mm:ss ZONE": the zone tells the two 02:30 of a night apart.
    const QString zone = texte.section(' ', 1);
    QDateTime local = QDateTime::fromString(texte.section(' ', 0, 0), Qt::ISODate);
    local.setOffsetFromUtc(zone == "CEST" ? 7200 : 3600);
    return local;
}

} // namespace

class TestHorloge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFile::exists(bibliotheque))
            QFAIL("libfaketime absent (paquet libfaketime)");
    }

    void cleanupTestCase()
    {
        qInfo("fiabilité horloge: alarmes %d, sonneries %d, en avance %d, en double %d, manquées %d",
              chiffres.alarmes, chiffres.sonneries, chiffres.en_avance, chiffres.en_double, chiffres.manquees);
    }

    void alarmes_sur_horloge_sautee_data()
    {
        QTest::addColumn<QDateTime>("depart"); // Paris time
        QTest::addColumn<int>("saut_s"); // wall clock moved after 30 fake minutes
        QTest::addColumn<int>("minutes"); // fake minutes of the run
        QTest::addColumn<QStringList>("alarmes");
        QTest::addColumn<QList<int>>("sonneries");
        const QTimeZone paris("Europe/Paris");

        // From about 11:20 to 12:20: the hour skipped is not rung.
        QTest::newRow("avance d'une heure (veille)")
            << QDateTime(QDate(2026, 12, 15), QTime(10, 50), paris) << 3600 << 75
            << QStringList{"11:10", "11:40", "12:40", "12:50"} << QList<int>{1, 0, 1, 1};
        // From about 11:20 back to 10:20: the replayed hour rings nothing again.
        QTest::newRow("recul d'une heure")
            << QDateTime(QDate(2026, 12, 15), QTime(10, 50), paris) << -3600 << 120
            << QStringList{"10:40", "11:10", "11:30", "11:45"} << QList<int>{0, 1, 1, 1};
        // 03:00 summer time becomes 02:00 winter time: 02:30 comes twice.
        QTest::newRow("passage à l'heure d'hiver")
            << QDateTime(QDate(2026, 10, 25), QTime(1, 50), paris) << 0 << 150
            << QStringList{"01:55", "02:30", "03:10"} << QList<int>{1, 1, 1};
        // 02:00 winter time becomes 03:00 summer time: 02:30 does not exist.
        QTest::newRow("passage à l'heure d'été")
            << QDateTime(QDate(2026, 3, 29), QTime(1, 50), paris) << 0 << 60
            << QStringList{"01:55", "02:30", "03:10"} << QList<int>{1, 0, 1};
    }

    void alarmes_sur_horloge_sautee()
    {
        QFETCH(QDateTime, depart);
        QFETCH(int, saut_s);
        QFETCH(int, minutes);
        QFETCH(QStringList, alarmes);
        QFETCH(QList<int>, sonneries);
        QTemporaryDir repertoire;
        const QString horloge = repertoire.filePath("horloge");
        // An offset from the real clock, so that a jump keeps the time run so far.
        const qint64 decalage = QDateTime::currentDateTimeUtc().secsTo(depart);
        const auto reglage = [&](qint64 secondes) {
            return QByteArray(secondes < 0 ? "" : "+") + QByteArray::number(secondes) + " x"
                   + QByteArray::number(vitesse) + "\n";
        };
        ecrit_fichier(horloge, reglage(decalage));

        QProcess pilote;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TZ", "Europe/Paris");
        env.insert("LD_PRELOAD", bibliotheque);
        env.insert("FAKETIME_TIMESTAMP_FILE", horloge);
        env.insert("FAKETIME_NO_CACHE", "1");
        env.insert("DONT_FAKE_MONOTONIC", "1");
        // Under AddressSanitizer the preloaded library comes before its runtime.
        const QString asan = env.value("ASAN_OPTIONS");
        env.insert("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
        pilote.setProcessEnvironment(env);
        pilote.start(QStringLiteral(PILOTE_HORLOGE),
                     QStringList{QString::number(intervalle_ms), QString::number(minutes * 60 * 1000 / vitesse)} + alarmes);
        QVERIFY(pilote.waitForStarted());
        if (saut_s != 0) {
            QTest::qWait(30 * 60 * 1000 / vitesse);
            ecrit_fichier(horloge, reglage(decalage + saut_s));
        }
        QVERIFY(pilote.waitForFinished(60000));
        QCOMPARE(pilote.exitCode(), 0);
        const QByteArray sortie = pilote.readAllStandardOutput();
        QVERIFY2(sortie.contains("fin "), sortie.constData());

        QMap<QString, int> vues;
        for (const QByteArray& ligne : sortie.split('\n')) {
            if (!ligne.startsWith("sonne "))
                continue;
            const QList<QByteArray> champs = ligne.split(' ');
            const QString heure = QString::fromLatin1(champs[1]);
            const QDateTime minute = instant(QString::fromLatin1(champs[2] + ' ' + champs[3]));
            const QDateTime verifiee = instant(QString::fromLatin1(champs[4] + ' ' + champs[5]));
            ++vues[heure];
            ++chiffres.sonneries;
            const bool a_l_heure = minute.toString("HH:mm") == heure && verifiee >= minute
                                   && verifiee < minute.addSecs(6 * 60);
            if (!a_l_heure)
                ++chiffres.en_avance;
            QVERIFY2(a_l_heure, ligne.constData());
        }
        for (int k = 0; k < alarmes.size(); ++k) {
            ++chiffres.alarmes;
            const int n = vues.value(alarmes[k]);
            if (n > 1)
                ++chiffres.en_double;
            if (n < sonneries[k])
                ++chiffres.manquees;
            QVERIFY2(n == sonneries[k], qPrintable(QString("%1 : %2 fois\n%3").arg(alarmes[k]).arg(n).arg(QString::fromUtf8(sortie))));
        }
    }
};

TAV_TEST_NOYAU_MAIN(TestHorloge)

#include "test_horloge.moc"
