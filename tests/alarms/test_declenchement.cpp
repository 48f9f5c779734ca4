/*
 * Checks when alarms fall due: one record against a minute, the choice within a file, the minutes
 * a SuiviMinutes hands out from tick to tick, and the late alarms found among those it skipped.
 * The table-driven slots go in pairs, a _data slot filling the rows that its namesake fetches.
 * Instants are built in December 2026 and passed in, so the machine's clock plays no part. The
 * tracker is local to each run, and the order of the calls on it is what its tests exercise.
 */
#include "alarms/declenchement.h"
#include "tests/support/soutien_noyau.h"

#include <QTest>

// Lets QTest columns carry these types, which travel through QVariant.
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(TFicheAlarme)

namespace {

// The default date lies outside December 2026, so a record that leaves it out cannot come due by
// its date.
TFicheAlarme alarme(const std::string& heure, std::uint8_t repete, std::int16_t frequence,
                    const std::string& date = "01/01/2000")
{
    TFicheAlarme a;
    a.heure = heure;
    a.texte = "Rappel";
    a.repete = repete;
    a.frequence = frequence;
    a.date = date;
    a.son = "coucou.wav";
    return a;
}

// The day is one of December 2026, where the 14th is a Monday, the 15th a Tuesday and the 16th a
// Wednesday.
QDateTime instant(int jour, int heure, int minute, int seconde = 0)
{
    return QDateTime(QDate(2026, 12, jour), QTime(heure, minute, seconde));
}

QStringList textes(const std::vector<QDateTime>& minutes)
{
    QStringList liste;
    for (const QDateTime& m : minutes)
        liste << m.toString(QStringLiteral("dd/MM HH:mm:ss"));
    return liste;
}

} // namespace

class TestDeclenchement : public QObject
{
    Q_OBJECT

private slots:
    void alarme_due_data();
    void alarme_due();
    void alarmes_dues_data();
    void alarmes_dues();
    void minutes_a_verifier_data();
    void minutes_a_verifier();
    void minutes_sautees_data();
    void minutes_sautees();
    void minutes_laissees_a_la_verification_suivante_data();
    void minutes_laissees_a_la_verification_suivante();
    void echeance_dans_les_minutes_sautees_data();
    void echeance_dans_les_minutes_sautees();
    void alarmes_en_retard_une_fois_dans_l_ordre();
};

void TestDeclenchement::alarme_due_data()
{
    QTest::addColumn<QString>("heure");
    QTest::addColumn<int>("repete");
    QTest::addColumn<int>("frequence");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("minute");
    // Sunday is 1 and Saturday 7, the numbering a record's frequency uses too, where 0 means
    // daily.
    QTest::addColumn<int>("jour_semaine");
    QTest::addColumn<bool>("due");

    // Today is Tuesday 15/12/2026, weekday 3.
    QTest::newRow("tous les jours, à sa minute") << "12:30" << 1 << 0 << "01/01/2000" << "12:30" << 3 << true;
    QTest::newRow("tous les jours, une autre minute") << "12:30" << 1 << 0 << "01/01/2000" << "12:31" << 3 << false;
    QTest::newRow("tous les Mardi, un mardi") << "12:30" << 1 << 3 << "01/01/2000" << "12:30" << 3 << true;
    QTest::newRow("tous les Mardi, un mercredi") << "12:30" << 1 << 3 << "01/01/2000" << "12:30" << 4 << false;
    QTest::newRow("tous les Dimanche, un dimanche") << "12:30" << 1 << 1 << "01/01/2000" << "12:30" << 1 << true;
    QTest::newRow("tous les Samedi, un samedi") << "12:30" << 1 << 7 << "01/01/2000" << "12:30" << 7 << true;
    QTest::newRow("une date, ce jour") << "12:30" << 0 << 0 << "15/12/2026" << "12:30" << 3 << true;
    QTest::newRow("une date, la veille") << "12:30" << 0 << 0 << "14/12/2026" << "12:30" << 3 << false;
    // Frequency 5 would mean Thursday. With repete 0 it is not consulted, and the matching date is
    // enough on this Tuesday.
    QTest::newRow("une date, la fréquence ignorée") << "12:30" << 0 << 5 << "15/12/2026" << "12:30" << 3 << true;
    QTest::newRow("répète, la date ignorée") << "12:30" << 1 << 0 << "14/12/2026" << "12:30" << 3 << true;
    // Yesterday's date would refuse this row if 2 were read as a dated alarm; a non-zero byte
    // means repeated.
    QTest::newRow("octet repete 2 compte pour répète") << "12:30" << 2 << 0 << "14/12/2026" << "12:30" << 3 << true;
    QTest::newRow("octet repete 255 compte pour répète") << "12:30" << 255 << 3 << "14/12/2026" << "12:30" << 4 << false;
    // Frequencies run from 0 to 7, so 8 matches no weekday.
    QTest::newRow("fréquence hors liste, jamais") << "12:30" << 1 << 8 << "01/01/2000" << "12:30" << 3 << false;
    QTest::newRow("heure mal formée, jamais") << "1230" << 1 << 0 << "01/01/2000" << "12:30" << 3 << false;
}

void TestDeclenchement::alarme_due()
{
    QFETCH(QString, heure);
    QFETCH(int, repete);
    QFETCH(int, frequence);
    QFETCH(QString, date);
    QFETCH(QString, minute);
    QFETCH(int, jour_semaine);
    QFETCH(bool, due);

    // The columns are plain int, narrowed here to the record's types; 255 still fits the unsigned
    // byte.
    const TFicheAlarme a = alarme(heure.toStdString(), std::uint8_t(repete), std::int16_t(frequence),
                                  date.toStdString());
    // The leading :: reaches the free function: inside the class the bare name is the test slot.
    QCOMPARE(::alarme_due(a, minute.toStdString(), "15/12/2026", jour_semaine), due);
}

void TestDeclenchement::alarmes_dues_data()
{
    QTest::addColumn<QDateTime>("minute");
    QTest::addColumn<std::vector<int>>("dues");

    QTest::newRow("deux alarmes à 12:30, dans l'ordre du fichier") << instant(15, 12, 30) << std::vector<int>{0, 2, 3};
    QTest::newRow("le mercredi, sans l'alarme du mardi") << instant(16, 12, 30) << std::vector<int>{0, 2};
    QTest::newRow("une autre minute") << instant(15, 12, 31) << std::vector<int>{1};
}

void TestDeclenchement::alarmes_dues()
{
    QFETCH(QDateTime, minute);
    QFETCH(std::vector<int>, dues);

    // Index 2 is dated with the minute under test, so it is due on whichever day the row picks.
    // Index 3 repeats on Tuesdays, which is why it drops out on the 16th.
    const std::vector<TFicheAlarme> fichier{
        alarme("12:30", 1, 0),
        alarme("12:31", 1, 0),
        alarme("12:30", 0, 0, minute.date().toString(QStringLiteral("dd/MM/yyyy")).toStdString()),
        alarme("12:30", 1, 3),
    };
    QCOMPARE(::alarmes_dues(fichier, minute), dues);
}

void TestDeclenchement::minutes_a_verifier_data()
{
    // One tracker receives the ticks of a row in order, and entry i of "minutes" is what tick i
    // must return, an empty list included.
    QTest::addColumn<QList<QDateTime>>("ticks");
    QTest::addColumn<QList<QStringList>>("minutes");

    QTest::newRow("premier tick: sa minute, secondes à zéro")
        << QList<QDateTime>{instant(15, 9, 30, 17)}
        << QList<QStringList>{{"15/12 09:30:00"}};
    QTest::newRow("deux ticks dans une minute: une fois")
        << QList<QDateTime>{instant(15, 9, 30, 1), instant(15, 9, 30, 59)}
        << QList<QStringList>{{"15/12 09:30:00"}, {}};
    QTest::newRow("minute sautée par un tick en retard")
        << QList<QDateTime>{instant(15, 9, 30, 59), instant(15, 9, 32, 1)}
        << QList<QStringList>{{"15/12 09:30:00"}, {"15/12 09:31:00", "15/12 09:32:00"}};
    // 09:30 stays the last minute checked while the clock is behind it: 09:28, 09:29 and the
    // second 09:30 give nothing, and 09:31 resumes.
    QTest::newRow("horloge reculée: rien jusqu'à la minute suivante")
        << QList<QDateTime>{instant(15, 9, 30, 10), instant(15, 9, 28, 10), instant(15, 9, 29, 10),
                            instant(15, 9, 30, 50), instant(15, 9, 31, 5)}
        << QList<QStringList>{{"15/12 09:30:00"}, {}, {}, {}, {"15/12 09:31:00"}};
    // A step back of 59 minutes is waited out, while the three hours of the next row restart at
    // the current minute. The rows place the limit between the two without fixing it more closely.
    QTest::newRow("heure d'hiver: l'heure répétée ne sonne pas deux fois")
        << QList<QDateTime>{instant(15, 2, 59, 30), instant(15, 2, 0, 30), instant(15, 3, 0, 30)}
        << QList<QStringList>{{"15/12 02:59:00"}, {}, {"15/12 03:00:00"}};
    QTest::newRow("horloge corrigée de plusieurs heures: reprend à la minute courante")
        << QList<QDateTime>{instant(15, 12, 0, 0), instant(15, 9, 0, 30), instant(15, 9, 1, 30)}
        << QList<QStringList>{{"15/12 12:00:00"}, {"15/12 09:00:00"}, {"15/12 09:01:00"}};
    // Five minutes at most are caught up, the current one included: from 10:00 back to 09:56.
    QTest::newRow("après une veille: les cinq dernières minutes")
        << QList<QDateTime>{instant(15, 9, 0, 0), instant(15, 10, 0, 30)}
        << QList<QStringList>{{"15/12 09:00:00"},
                              {"15/12 09:56:00", "15/12 09:57:00", "15/12 09:58:00", "15/12 09:59:00",
                               "15/12 10:00:00"}};
    // 23:59 is returned with the 15th although the tick comes on the 16th, so a dated alarm can
    // still be matched against its own day.
    QTest::newRow("minuit passé: la minute garde sa date")
        << QList<QDateTime>{instant(15, 23, 58, 50), instant(16, 0, 0, 10)}
        << QList<QStringList>{{"15/12 23:58:00"}, {"15/12 23:59:00", "16/12 00:00:00"}};
}

void TestDeclenchement::minutes_a_verifier()
{
    QFETCH(QList<QDateTime>, ticks);
    QFETCH(QList<QStringList>, minutes);

    SuiviMinutes suivi;
    for (int i = 0; i < ticks.size(); ++i)
        QCOMPARE(textes(suivi.minutes_a_verifier(ticks[i])), minutes[i]);
}

namespace {

// Both ends belong to the range; an empty range becomes an empty string, which the tables write as
// QString().
QString plage(const PlageMinutes& minutes)
{
    if (minutes.vide())
        return {};
    const auto texte = [](MinuteMurale m) {
        return QDateTime(date_de_minute(m), heure_de_minute(m)).toString(QStringLiteral("dd/MM HH:mm"));
    };
    return texte(minutes.premiere) + QStringLiteral(" - ") + texte(minutes.derniere);
}

} // namespace

// Beyond the minutes caught up, what a check skipped, as far back as a day.
void TestDeclenchement::minutes_sautees_data()
{
    QTest::addColumn<QDateTime>("avant");
    QTest::addColumn<QDateTime>("apres");
    QTest::addColumn<QString>("sautees");
    QTest::newRow("tick en retard: tout rattrapé") << instant(15, 9, 30) << instant(15, 9, 35) << QString();
    // 09:31 to 09:36 makes six minutes. The last five, from 09:32, are caught up, which leaves
    // 09:31 alone as skipped.
    QTest::newRow("six minutes: la plus ancienne en retard")
        << instant(15, 9, 30) << instant(15, 9, 36) << QStringLiteral("15/12 09:31 - 15/12 09:31");
    QTest::newRow("deux heures") << instant(15, 9, 0) << instant(15, 11, 0)
                                 << QStringLiteral("15/12 09:01 - 15/12 10:55");
    // Going back stops a day before the check, at 14/12 09:01. The end is 08:55 because 08:56 to
    // 09:00 are caught up.
    QTest::newRow("trois jours: la dernière journée") << instant(12, 9, 0) << instant(15, 9, 0)
                                                      << QStringLiteral("14/12 09:01 - 15/12 08:55");
    QTest::newRow("horloge reculée") << instant(15, 9, 0) << instant(15, 6, 0) << QString();
}

void TestDeclenchement::minutes_sautees()
{
    QFETCH(QDateTime, avant);
    QFETCH(QDateTime, apres);
    SuiviMinutes suivi;
    // A first check has no earlier minute to start from, so nothing counts as skipped. a_verifier
    // proposes minutes without recording them; the minutes_a_verifier call that follows does
    // record them and gives the later check its starting point.
    QCOMPARE(plage(suivi.a_verifier(avant).sautees), QString());
    suivi.minutes_a_verifier(avant);
    // QTEST compares with the named column directly, so "sautees" needs no QFETCH.
    QTEST(plage(suivi.a_verifier(apres).sautees), "sautees");
}

// The desk's start counts as its minute's check; a check whose alarms could
// not be read leaves its minutes, skipped ones included, to the next one.
void TestDeclenchement::minutes_laissees_a_la_verification_suivante_data()
{
    QTest::addColumn<bool>("lecture_reussie");
    QTest::addColumn<QStringList>("ensuite");
    QTest::addColumn<QString>("sautees_ensuite");
    QTest::newRow("lues: rien à revoir") << true << QStringList{} << QString();
    QTest::newRow("lecture échouée: tout à revoir")
        << false << QStringList{"15/12 10:56:00", "15/12 10:57:00", "15/12 10:58:00", "15/12 10:59:00", "15/12 11:00:00"}
        << QStringLiteral("15/12 09:01 - 15/12 10:55");
}

void TestDeclenchement::minutes_laissees_a_la_verification_suivante()
{
    QFETCH(bool, lecture_reussie);
    SuiviMinutes suivi;
    suivi.demarre(instant(15, 9, 0, 5));
    // demarre at 09:00:05 has already counted 09:00 as checked, so 09:00:50 finds nothing to
    // return.
    QCOMPARE(textes(suivi.a_verifier(instant(15, 9, 0, 50)).minutes), QStringList());
    const SuiviMinutes::Verification apres_la_veille = suivi.a_verifier(instant(15, 11, 0, 10));
    QCOMPARE(plage(apres_la_veille.sautees), QStringLiteral("15/12 09:01 - 15/12 10:55"));
    // The tracker moves on only when verifiees confirms the check. Without it the next call, 30
    // seconds later in the same minute, must give back the same five minutes and the same skipped
    // range.
    if (lecture_reussie)
        suivi.verifiees(apres_la_veille);
    const SuiviMinutes::Verification suivante = suivi.a_verifier(instant(15, 11, 0, 40));
    QTEST(textes(suivante.minutes), "ensuite");
    QTEST(plage(suivante.sautees), "sautees_ensuite");
}

// From 14/12 09:01 to 15/12 08:55 (a Monday then a Tuesday): an alarm's last
// due minute there.
void TestDeclenchement::echeance_dans_les_minutes_sautees_data()
{
    QTest::addColumn<TFicheAlarme>("fiche");
    QTest::addColumn<QString>("echeance");
    QTest::newRow("chaque jour: la dernière fois") << alarme("08:00", 1, 0) << QStringLiteral("15/12 08:00");
    // The range opens one minute after 09:00 on the 14th and closes five minutes before 09:00 on
    // the 15th, so neither day's 09:00 is inside.
    QTest::newRow("chaque jour, hors de la veille au matin") << alarme("09:00", 1, 0) << QString();
    QTest::newRow("chaque jour, la veille au soir") << alarme("21:00", 1, 0) << QStringLiteral("14/12 21:00");
    // Monday at 08:00 comes before the range opens at 09:01, and 08:00 on the next day falls on
    // the wrong weekday.
    QTest::newRow("le lundi, hors de la veille au matin") << alarme("08:00", 1, 2) << QString();
    QTest::newRow("le lundi soir") << alarme("21:00", 1, 2) << QStringLiteral("14/12 21:00");
    QTest::newRow("le mardi") << alarme("08:00", 1, 3) << QStringLiteral("15/12 08:00");
    QTest::newRow("datée de la veille") << alarme("12:00", 0, 0, "14/12/2026") << QStringLiteral("14/12 12:00");
    QTest::newRow("datée d'un autre jour") << alarme("12:00", 0, 0, "13/12/2026") << QString();
    QTest::newRow("heure illisible") << alarme("8h00", 1, 0) << QString();
    // It has the shape of a time but is none, so the alarm has no due minute on either day.
    QTest::newRow("heure hors du jour") << alarme("24:00", 1, 0) << QString();
}

void TestDeclenchement::echeance_dans_les_minutes_sautees()
{
    QFETCH(TFicheAlarme, fiche);
    SuiviMinutes suivi;
    // Three days before the next check, so the skipped range is cut to its last day.
    suivi.minutes_a_verifier(instant(12, 9, 0));
    const std::vector<AlarmeEnRetard> retard = alarmes_en_retard({fiche}, Echeances(suivi.a_verifier(instant(15, 9, 0)).sautees));
    // The echeance is printed as a range of one minute, "15/12 08:00 - 15/12 08:00"; the first 11
    // characters are that minute alone.
    const QString echeance = retard.empty() ? QString() : plage({retard[0].echeance, retard[0].echeance}).left(11);
    QTEST(echeance, "echeance");
    QCOMPARE(int(retard.size()), echeance.isEmpty() ? 0 : 1);
}

// A file of several: each alarm once, at its last due minute, oldest first,
// file order within a minute.
void TestDeclenchement::alarmes_en_retard_une_fois_dans_l_ordre()
{
    // alarme() gives its records the same text; another one tells them apart in the result. The
    // record is taken by value, so the caller's is untouched.
    const auto nommee = [](TFicheAlarme fiche, const char* texte) {
        fiche.texte = texte;
        return fiche;
    };
    const std::vector<TFicheAlarme> fichier{
        nommee(alarme("21:00", 1, 0), "soir"),      nommee(alarme("12:00", 0, 0, "14/12/2026"), "datée"),
        nommee(alarme("08:00", 1, 0), "matin"),     nommee(alarme("09:00", 1, 0), "hors plage"),
        nommee(alarme("08:00", 1, 3), "mardi"),     nommee(alarme("21:00", 1, 2), "lundi soir"),
        nommee(alarme("12:00", 0, 0, "13/12/2026"), "trop tôt"),
    };
    SuiviMinutes suivi;
    // A full day before the next check, which gives the range 14/12 09:01 to 15/12 08:55.
    suivi.minutes_a_verifier(instant(14, 9, 0));
    QStringList retard;
    for (const AlarmeEnRetard& a : alarmes_en_retard(fichier, Echeances(suivi.a_verifier(instant(15, 9, 0)).sautees)))
        retard << QString::fromStdString(a.alarme.texte) + " " + plage({a.echeance, a.echeance}).left(11);
    // At 21:00 "soir" comes before "lundi soir", and at 08:00 "matin" before "mardi", as in the
    // file. "hors plage" and "trop tôt" have no due minute inside the range and must be absent.
    QCOMPARE(retard, (QStringList{"datée 14/12 12:00", "soir 14/12 21:00", "lundi soir 14/12 21:00",
                                  "matin 15/12 08:00", "mardi 15/12 08:00"}));
}

TAV_TEST_NOYAU_MAIN(TestDeclenchement)
#include "test_declenchement.moc"
