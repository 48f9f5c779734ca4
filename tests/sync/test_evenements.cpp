/*
 * Checks the conversion between the desk's entries (hour slots, day memos and alarms) and
 * iCalendar objects, in both directions. The round-trip tests write an object, have a separate
 * Python program read it, then read it back with place_objet, so a mistake made alike by writer
 * and reader still shows. Others place hand-written events on a desk in Paris, or carry a desk
 * change into an event made elsewhere with reporte_modification. A test with a _data twin runs
 * once for each row of it. The tests share no state that changes, so their order does not matter.
 */
#include "tests/support/soutien_noyau.h"

#include "sync/evenements.h"
#include "systeme/cp1252.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// Texts are given as the desk stores them, Windows-1252 bytes; the items
// from elsewhere are written here by hand, as other programs write them.

namespace {

// The desk's zone in these tests, UTC+1 in winter and UTC+2 in summer: 09:00Z on 14 March 2025 is
// 10:00 here. Slot k starts at 8 + k hours, so slot 0 is 08:00, slot 2 is 10:00 and slot 12, the
// last, is 20:00.
const QTimeZone paris("Europe/Paris");

ContexteIcs contexte()
{
    // A fixed time stamp, so the writers are given nothing that comes from the machine's clock.
    return {paris, QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC)};
}

std::string cp(const QString& texte)
{
    // Round-trip rows keep to characters the code page has, œ and € among them; one outside it
    // could not come back as it was.
    return vers_cp1252(texte);
}

// One line per property, folds undone.
QString deplie(const std::string& objet)
{
    // A fold is a CRLF and one space; a CRLF that ends a property has no space after it and stays.
    // The bytes are decoded before the folds go, so this suits objects whose folds fall between
    // characters, not inside one.
    return QString::fromStdString(objet).replace(QStringLiteral("\r\n "), QString());
}

// composants go before the VEVENT, where a VTIMEZONE belongs, and proprietes inside it; each
// property must bring its own CRLF. The UID is tel-1 throughout, and the tests look for it
// afterwards.
std::string d_ailleurs(const QString& proprietes, const QString& composants = {})
{
    // Both texts go through one arg call, so a % inside one of them is not taken for a place
    // marker.
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Téléphone//FR\r\n%1"
                          "BEGIN:VEVENT\r\nUID:tel-1\r\nDTSTAMP:20250301T120000Z\r\n%2END:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(composants, proprietes)
        .toStdString();
}

// Zone rules as another program would attach them. In 2025 the clocks change on 9 March there but
// on 30 March in Paris, so on 14 March the gap is five hours and not six: 05:00 there is 09:00Z,
// which is 10:00 in Paris.
const QString new_york = QStringLiteral(
    "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nDTSTART:20070311T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nDTSTART:20071104T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n");

// Has the Python script read the object from a file and takes what it prints as JSON. Output that
// is missing or is not JSON gives an empty object, in which the expected dates are not found.
QJsonObject lu_ailleurs(const std::string& objet)
{
    // The folder goes when the function returns, so the script must be done by then; the wait
    // below allows it a minute.
    QTemporaryDir dossier;
    const QString fichier = dossier.filePath(QStringLiteral("objet.ics"));
    ecrit_fichier(fichier, QByteArray::fromStdString(objet));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TAV_SOURCE_TESTS "/storage/lit_ics.py"), fichier});
    python.waitForFinished(60000);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace

class TestEvenements : public QObject
{
    Q_OBJECT

private slots:
    // Expected starts carry the offset of Paris in mid-March, +01:00, as summer time begins on the
    // 30th.
    void creneau_aller_retour_data()
    {
        QTest::addColumn<int>("creneau");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<bool>("cloche");
        QTest::addColumn<QString>("debut"); // as another calendar program reads it
        QTest::newRow("08h00") << 0 << "Café avec Zoé" << false << "2025-03-14T08:00:00+01:00";
        // An hour at the head of the text sets the start if it lies in the slot: slot 2 runs from
        // 10:00 to 11:00, so the event starts at 10:30.
        QTest::newRow("minutes") << 2 << "10h30 Dentiste" << true << "2025-03-14T10:30:00+01:00";
        // 10h30 is outside slot 3, so it is plain text and the event starts on the slot's own
        // hour, 11:00.
        QTest::newRow("heure d'un autre créneau") << 3 << "10h30 rappeler" << false << "2025-03-14T11:00:00+01:00";
        // 49 x and 11 characters more make 60, the length at which place_objet cuts a slot's text.
        // In UTF-8, Œ and à take two octets and € three, 64 in all, so a limit counted in octets
        // would lose the end.
        QTest::newRow("€ œ et 60 caractères") << 12 << QString(49, QLatin1Char('x')) + "Œuvre à 5 €" << true
                                               << "2025-03-14T20:00:00+01:00";
    }

    void creneau_aller_retour()
    {
        QFETCH(int, creneau);
        QFETCH(QString, texte);
        QFETCH(bool, cloche);
        QFETCH(QString, debut);
        const QDate jour(2025, 3, 14);
        const std::string objet = objet_creneau("c-1@tavelorn", jour, creneau, cp(texte), cloche, contexte());
        QVERIFY(deplie(objet).contains(QStringLiteral("DTSTART;TZID=Europe/Paris:")));
        // A zone name alone may mean nothing to another program, so the object must bring the
        // zone's rules too.
        QVERIFY(deplie(objet).contains(QStringLiteral("BEGIN:VTIMEZONE\r\nTZID:Europe/Paris\r\n")));

        const QJsonObject lu = lu_ailleurs(objet);
        QCOMPARE(lu[QStringLiteral("lignes_fautives")].toArray().size(), 0);
        const QJsonObject e = lu[QStringLiteral("evenements")].toArray()[0].toObject();
        QCOMPARE(e[QStringLiteral("debut")].toString(), debut);
        // One hour whatever the start: an event at 10:30 ends at 11:30, not at 11:00 with its
        // slot.
        QCOMPARE(QDateTime::fromString(e[QStringLiteral("debut")].toString(), Qt::ISODate)
                     .secsTo(QDateTime::fromString(e[QStringLiteral("fin")].toString(), Qt::ISODate)),
                 3600);
        // The bell travels as an alarm inside the event.
        QCOMPARE(e[QStringLiteral("alarmes")].toArray().size(), cloche ? 1 : 0);

        const Placement p = place_objet(objet, paris);
        QCOMPARE(p.sorte, Placement::Sorte::creneau);
        QCOMPARE(p.uid, std::string("c-1@tavelorn"));
        QCOMPARE(p.jour, jour);
        QCOMPARE(p.creneau, creneau);
        // The hour written in the text must come back once: neither lost because the start already
        // tells it, nor put in front a second time.
        QCOMPARE(depuis_cp1252(p.texte), texte);
        QCOMPARE(p.cloche, cloche);
    }

    void memo_aller_retour_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("resume");
        QTest::newRow("une ligne") << "Anniversaire de Léa" << "Anniversaire de Léa";
        // The title is the first line that is not empty, here the second; the empty lines at the
        // head and in the middle must still come back with the text.
        QTest::newRow("plusieurs lignes") << "\r\nCourses :\r\n- œufs, pâtes\r\n- 5 € de pain\r\n\r\nfin"
                                          << "Courses :";
    }

    void memo_aller_retour()
    {
        QFETCH(QString, texte);
        QFETCH(QString, resume);
        // A leap day, so the day after it is already in March.
        const QDate jour(2024, 2, 29);
        const std::string objet = objet_memo("m-1@tavelorn", jour, cp(texte), contexte());
        const QJsonObject e = lu_ailleurs(objet)[QStringLiteral("evenements")].toArray()[0].toObject();
        QCOMPARE(e[QStringLiteral("debut")].toString(), QStringLiteral("2024-02-29"));
        // An all-day event ends on the first day that is no longer part of it, so one day takes
        // two dates.
        QCOMPARE(e[QStringLiteral("fin")].toString(), QStringLiteral("2024-03-01"));
        QCOMPARE(e[QStringLiteral("resume")].toString(), resume);
        // The description has plain \n line ends for other programs; place_objet must restore the
        // desk's CRLF, as the last comparison shows.
        QCOMPARE(e[QStringLiteral("description")].toString(), QString(texte).replace("\r\n", "\n"));

        const Placement p = place_objet(objet, paris);
        QCOMPARE(p.sorte, Placement::Sorte::memo);
        QCOMPARE(p.jour, jour);
        QCOMPARE(depuis_cp1252(p.texte), texte);
    }

    // With repete at 1, a frequence of 0 means every day and 3 means Tuesday; with repete at 0 the
    // alarm is for its own date.
    void alarme_aller_retour_data()
    {
        QTest::addColumn<int>("repete");
        QTest::addColumn<int>("frequence");
        QTest::addColumn<int>("affiche");
        QTest::addColumn<QString>("regle");
        QTest::addColumn<QString>("debut");
        // 1 March 2025 is a Saturday.
        QTest::newRow("tous les jours") << 1 << 0 << 1 << "FREQ=DAILY" << "2025-03-01T07:45:00+01:00";
        // The start must itself be a day the rule names: counted from Saturday 1 March, the first
        // Tuesday is the 4th.
        QTest::newRow("tous les mardis") << 1 << 3 << 0 << "FREQ=WEEKLY;BYDAY=TU" << "2025-03-04T07:45:00+01:00";
        // The offset is that of the alarm's date, +02:00 in July, not that of the day it is
        // written.
        QTest::newRow("une date d'été") << 0 << 0 << 1 << "" << "2025-07-14T07:45:00+02:00";
    }

    void alarme_aller_retour()
    {
        QFETCH(int, repete);
        QFETCH(int, frequence);
        QFETCH(int, affiche);
        QFETCH(QString, regle);
        QFETCH(QString, debut);
        TFicheAlarme alarme;
        alarme.heure = "07:45";
        alarme.texte = cp(QStringLiteral("Médicaments\r\nœstrogènes, 2 €"));
        alarme.affiche_texte = std::uint8_t(affiche);
        alarme.repete = std::uint8_t(repete);
        // Set in all the rows, but a repeated alarm starts from the 1 March 2025 passed below, not
        // from this date.
        alarme.date = "14/07/2025";
        alarme.frequence = std::int16_t(frequence);
        const std::string objet = objet_alarme("a-1@tavelorn", alarme, QDate(2025, 3, 1), contexte());

        const QJsonObject e = lu_ailleurs(objet)[QStringLiteral("evenements")].toArray()[0].toObject();
        QCOMPARE(e[QStringLiteral("debut")].toString(), debut);
        QCOMPARE(e[QStringLiteral("regle")].toString(), regle);
        // The title has the first line alone; the second, with its œ and €, is checked on the way
        // back.
        QCOMPARE(e[QStringLiteral("resume")].toString(), QStringLiteral("Médicaments"));
        // The action tells whether the text is shown, and place_objet finds affiche_texte again
        // below.
        QCOMPARE(e[QStringLiteral("alarmes")].toArray()[0].toObject()[QStringLiteral("action")].toString(),
                 affiche ? QStringLiteral("DISPLAY") : QStringLiteral("AUDIO"));

        const Placement p = place_objet(objet, paris);
        QCOMPARE(p.sorte, Placement::Sorte::alarme);
        QCOMPARE(p.alarme.heure, alarme.heure);
        QCOMPARE(p.alarme.texte, alarme.texte);
        QCOMPARE(int(p.alarme.affiche_texte), affiche);
        QCOMPARE(int(p.alarme.repete), repete);
        QCOMPARE(int(p.alarme.frequence), frequence);
        // The date of a repeated alarm plays no part in its start, so it is not expected back.
        if (repete == 0)
            QCOMPARE(p.alarme.date, alarme.date);
    }

    // Events made by other programs, placed on a desk in Paris.
    void evenement_d_ailleurs_data()
    {
        QTest::addColumn<QString>("proprietes");
        QTest::addColumn<QString>("composants");
        QTest::addColumn<Placement::Sorte>("sorte");
        QTest::addColumn<QDate>("jour");
        QTest::addColumn<int>("creneau");
        QTest::addColumn<QString>("texte");
        const QDate jour(2025, 3, 14);
        // 09:00Z is 10:00 in Paris, the very start of slot 2, so no hour is put before the text.
        QTest::newRow("UTC") << "DTSTART:20250314T090000Z\r\nDTEND:20250314T100000Z\r\nSUMMARY:Réunion\r\n" << ""
                             << Placement::Sorte::creneau << jour << 2 << "Réunion";
        // 09:30Z is 10:30 in Paris: the slot cannot show the minutes, so they go at the head of
        // the text.
        QTest::newRow("UTC, minutes") << "DTSTART:20250314T093000Z\r\nSUMMARY:Dentiste\r\n" << ""
                                      << Placement::Sorte::creneau << jour << 2 << "10h30 Dentiste";
        // The name of the zone comes with its rules here, and the two together give 10:00 in
        // Paris.
        QTest::newRow("New York, son fuseau joint")
            << "DTSTART;TZID=America/New_York:20250314T050000\r\nDURATION:PT1H\r\nSUMMARY:Appel\r\n" << new_york
            << Placement::Sorte::creneau << jour << 2 << "Appel";
        // No VTIMEZONE here, so the name has to be enough. Tokyo is nine hours ahead of UTC: 04:00
        // on the 15th is 19:00Z on the 14th, or 20:00 in Paris, and the event falls on the day
        // before.
        QTest::newRow("Tokyo, fuseau connu par son nom")
            << "DTSTART;TZID=Asia/Tokyo:20250315T040000\r\nSUMMARY:Visio\r\n" << ""
            << Placement::Sorte::creneau << QDate(2025, 3, 14) << 12 << "Visio";
        // With neither Z nor a zone, the hour is taken as the desk's own.
        QTest::newRow("heure flottante") << "DTSTART:20250314T084500\r\nSUMMARY:Marché\r\n" << ""
                                         << Placement::Sorte::creneau << jour << 0 << "08h45 Marché";
        // 23:00Z is midnight in Paris, dated the 15th. An end at 00:00 does not reach into that
        // day, so the event stays in its slot with no end date added.
        QTest::newRow("jusqu'à minuit") << "DTSTART:20250314T190000Z\r\nDTEND:20250314T230000Z\r\nSUMMARY:Fête\r\n"
                                        << "" << Placement::Sorte::creneau << jour << 12 << "Fête";
        // 21:30 in Paris is past the last slot, which ends at 21:00, so the event becomes a line
        // of the day's memo with its hour in front.
        QTest::newRow("le soir") << "DTSTART:20250314T203000Z\r\nSUMMARY:Cinéma\r\n" << ""
                                 << Placement::Sorte::ligne_de_memo << jour << 0 << "21h30 Cinéma";
        // 07:00 in Paris comes before the first slot. The hour is written even with no minutes, as
        // a memo line has no slot to tell it.
        QTest::newRow("tôt le matin") << "DTSTART:20250314T060000Z\r\nSUMMARY:Train\r\n" << ""
                                      << Placement::Sorte::ligne_de_memo << jour << 0 << "07h00 Train";
        // An all-day event has no hour to write.
        QTest::newRow("toute la journée") << "DTSTART;VALUE=DATE:20250314\r\nSUMMARY:Anniversaire\r\n" << ""
                                          << Placement::Sorte::ligne_de_memo << jour << 0 << "Anniversaire";
        // The end date is excluded: the 17th means that the last day is the 16th, and that is the
        // day written.
        QTest::newRow("plusieurs jours")
            << "DTSTART;VALUE=DATE:20250314\r\nDTEND;VALUE=DATE:20250317\r\nSUMMARY:Congrès\r\n" << ""
            << Placement::Sorte::ligne_de_memo << jour << 0 << "Congrès (jusqu'au 16/03/2025)";
        // The end is at 17:00 on the 15th, so that day is partly taken and is itself the last one.
        QTest::newRow("plusieurs jours, à l'heure")
            << "DTSTART:20250314T090000Z\r\nDTEND:20250315T160000Z\r\nSUMMARY:Salon\r\n" << ""
            << Placement::Sorte::ligne_de_memo << jour << 0 << "10h00 Salon (jusqu'au 15/03/2025)";
        // 58 a and three accented letters make 61 characters; the cut leaves 60, so only the last
        // letter goes.
        QTest::newRow("trop long, coupé")
            << "DTSTART:20250314T090000Z\r\nSUMMARY:" + QString(58, QLatin1Char('a')) + "éèà\r\n" << ""
            << Placement::Sorte::creneau << jour << 2 << QString(58, QLatin1Char('a')) + "éè";
        // What the code page lacks is brought near where it can be: ő becomes o and the single
        // character ﬁ becomes two letters. The emoji has nothing near it and becomes a question
        // mark.
        QTest::newRow("hors de la page de code")
            << "DTSTART:20250314T090000Z\r\nSUMMARY:Chez Erdős 🎂 ﬁn\r\n" << ""
            << Placement::Sorte::creneau << jour << 2 << "Chez Erdos ? fin";
        // The desk's alarms repeat by day or by week, so a monthly rule has no place and the event
        // is refused instead of being shown once.
        QTest::newRow("répétition inconnue")
            << "DTSTART:20250314T090000Z\r\nRRULE:FREQ=MONTHLY\r\nSUMMARY:Loyer\r\n" << ""
            << Placement::Sorte::aucune << QDate() << 0 << "";
    }

    void evenement_d_ailleurs()
    {
        QFETCH(QString, proprietes);
        QFETCH(QString, composants);
        QFETCH(Placement::Sorte, sorte);
        QFETCH(QDate, jour);
        QFETCH(int, creneau);
        QFETCH(QString, texte);
        const Placement p = place_objet(d_ailleurs(proprietes, composants), paris);
        QCOMPARE(p.sorte, sorte);
        // A refused event must say why; its other members are not compared.
        if (sorte == Placement::Sorte::aucune) {
            QVERIFY(!p.raison.empty());
            return;
        }
        QCOMPARE(p.uid, std::string("tel-1"));
        QCOMPARE(p.jour, jour);
        // Memo lines have no slot, and the member is expected at 0 for them.
        QCOMPARE(p.creneau, creneau);
        QCOMPARE(depuis_cp1252(p.texte), texte);
    }

    void repetition_d_ailleurs_en_alarme()
    {
        // The rule names no day, so the day comes from the start: 14 March 2025 is a Friday. The
        // hour is the desk's, 09:00Z being 10:00 in Paris.
        const Placement p = place_objet(
            d_ailleurs("DTSTART:20250314T090000Z\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Sport\r\n"), paris);
        QCOMPARE(p.sorte, Placement::Sorte::alarme);
        QCOMPARE(p.alarme.heure, std::string("10:00"));
        QCOMPARE(int(p.alarme.frequence), 6); // a Friday
        QCOMPARE(p.alarme.texte, std::string("Sport"));
    }

    // A slot from elsewhere changed here: only what the desk owns changes.
    void modification_garde_le_reste_data()
    {
        QTest::addColumn<int>("creneau");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<bool>("cloche");
        QTest::addColumn<QString>("debut");
        QTest::addColumn<QString>("fin");
        // The start has not moved, so both times stay as the other program wrote them, in its own
        // zone: 05:30 in New York is 10:30 in Paris.
        QTest::newRow("texte changé") << 2 << "10h30 Dentiste, Dr Martin" << false
                                      << "DTSTART;TZID=America/New_York:20250314T053000"
                                      << "DTEND;TZID=America/New_York:20250314T061500";
        QTest::newRow("cloche mise") << 2 << "10h30 Dentiste" << true
                                     << "DTSTART;TZID=America/New_York:20250314T053000"
                                     << "DTEND;TZID=America/New_York:20250314T061500";
        // A new hour is written in the desk's zone, and the length is kept: 05:30 to 06:15 is 45
        // minutes, so 13:00 leads to 13:45 and not to the full hour of a desk slot.
        QTest::newRow("déplacé, même durée") << 5 << "Dentiste" << false
                                             << "DTSTART;TZID=Europe/Paris:20250314T130000"
                                             << "DTEND;TZID=Europe/Paris:20250314T134500";
    }

    void modification_garde_le_reste()
    {
        QFETCH(int, creneau);
        QFETCH(QString, texte);
        QFETCH(bool, cloche);
        QFETCH(QString, debut);
        QFETCH(QString, fin);
        const std::string original = d_ailleurs(
            "DTSTART;TZID=America/New_York:20250314T053000\r\nDTEND;TZID=America/New_York:20250314T061500\r\n"
            "SUMMARY:Dentiste\r\nDESCRIPTION:Apporter la radio\\, et la carte\r\nLOCATION:12 rue des Lilas\r\n"
            "ATTENDEE;CN=Dr Martin:mailto:martin@example.org\r\nCATEGORIES:Santé\r\nSEQUENCE:4\r\n"
            "X-TELEPHONE-COULEUR:bleu\r\n",
            new_york);
        const Placement vu = place_objet(original, paris);
        QCOMPARE(depuis_cp1252(vu.texte), QStringLiteral("10h30 Dentiste"));

        // What the desk would write for this slot by itself: an hour long, in the Paris zone,
        // without place or guests. The merge must take only the changed parts from it.
        const std::string nouveau = objet_creneau(vu.uid, vu.jour, creneau, cp(texte), cloche, contexte());
        const std::string change = reporte_modification(original, nouveau);
        const QString lignes = deplie(change);
        // SEQUENCE goes from 4 to 5, which tells other programs that this is a newer state. The
        // New York zone is expected even in the row that moves the event to Paris time.
        for (const QString& gardee :
             {QStringLiteral("UID:tel-1\r\n"), QStringLiteral("DESCRIPTION:Apporter la radio\\, et la carte\r\n"),
              QStringLiteral("LOCATION:12 rue des Lilas\r\n"),
              QStringLiteral("ATTENDEE;CN=Dr Martin:mailto:martin@example.org\r\n"),
              QStringLiteral("CATEGORIES:Santé\r\n"), QStringLiteral("X-TELEPHONE-COULEUR:bleu\r\n"),
              QStringLiteral("SEQUENCE:5\r\n"), QStringLiteral("TZID:America/New_York\r\n"), debut + "\r\n",
              fin + "\r\n"})
            QVERIFY2(lignes.contains(gardee), qPrintable(gardee + " manque dans\n" + lignes));
        QCOMPARE(lignes.count(QStringLiteral("\r\nDTSTART;")), 1); // the zones' rules name none
        // The original has no alarm, so one appears only when the bell is set here.
        QCOMPARE(lignes.count(QStringLiteral("BEGIN:VALARM")), cloche ? 1 : 0);

        const Placement relu = place_objet(change, paris);
        QCOMPARE(relu.uid, std::string("tel-1"));
        QCOMPARE(relu.creneau, creneau);
        QCOMPARE(depuis_cp1252(relu.texte), texte);
        QCOMPARE(relu.cloche, cloche);
        const QJsonObject lu = lu_ailleurs(change);
        QCOMPARE(lu[QStringLiteral("lignes_fautives")].toArray().size(), 0);
        QCOMPARE(lu[QStringLiteral("evenements")].toArray().size(), 1);
    }

    // Many items in one calendar for a server that takes it whole: each
    // event as it was, the zone once, and no name the server might unescape
    // differently.
    void calendrier_entier_garde_chaque_evenement()
    {
        // The years are out of order, 2025, 2019 and 2018, so the zone's rules cannot simply come
        // from the first item. The memo holds END:VEVENT as text, which must not be taken for the
        // end of its event.
        const std::vector<std::string> objets{
            objet_creneau("a@tavelorn", QDate(2025, 3, 3), 1, cp(QStringLiteral("Réunion")), true, contexte()),
            objet_memo("b@tavelorn", QDate(2019, 6, 1), cp(QStringLiteral("Notes\r\nEND:VEVENT")), contexte()),
            objet_creneau("c@tavelorn", QDate(2018, 1, 2), 0, cp(QStringLiteral("Plus ancien")), false, contexte())};
        const std::string calendrier = calendrier_entier(objets, "Agenda de Léa", "");
        const QString texte = QString::fromStdString(calendrier);
        QVERIFY(texte.startsWith(QStringLiteral("BEGIN:VCALENDAR\r\n")));
        QVERIFY(texte.endsWith(QStringLiteral("\r\nEND:VCALENDAR\r\n")));
        QVERIFY(texte.contains(QStringLiteral("\r\nX-WR-CALNAME:Agenda de Léa\r\n")));
        QCOMPARE(texte.count(QStringLiteral("\r\nBEGIN:VTIMEZONE\r\n")), 1);
        QCOMPARE(texte.count(QStringLiteral("\r\nBEGIN:VEVENT\r\n")), 3);
        for (const std::string& objet : objets) {
            // From the first BEGIN to the last END:VEVENT: searched from the front, the one in the
            // memo's text would stop the comparison too early.
            const std::size_t debut = objet.find("BEGIN:VEVENT");
            QVERIFY(calendrier.find(objet.substr(debut, objet.rfind("END:VEVENT") - debut)) != std::string::npos);
        }
        // The zone's rules from the oldest item's year on.
        const std::string plus_ancien = objets[2].substr(0, objets[2].find("BEGIN:VEVENT"));
        QVERIFY(calendrier.find(plus_ancien.substr(plus_ancien.find("BEGIN:VTIMEZONE"))) != std::string::npos);
        // A comma, semicolon or backslash would need escaping, so the call gives an empty string
        // instead of a calendar; so does the line break in the third argument below.
        for (const char* nom : {"Travail, maison", "A;B", "C:\\D"})
            QCOMPARE(calendrier_entier(objets, nom, ""), std::string());
        QCOMPARE(calendrier_entier(objets, "Agenda", "Deux\nlignes"), std::string());
    }

    void modification_d_un_memo_garde_l_uid()
    {
        const std::string original = objet_memo("m-7@tavelorn", QDate(2025, 3, 14), cp("Courses"), contexte());
        std::string avec_lieu = original;
        // Stands for a place added elsewhere, a property the desk's memo does not write.
        avec_lieu.insert(avec_lieu.find("SUMMARY"), "LOCATION:Marché\r\n");
        const std::string change = reporte_modification(
            avec_lieu, objet_memo("m-7@tavelorn", QDate(2025, 3, 14), cp("Courses\r\npain"), contexte()));
        QVERIFY(deplie(change).contains(QStringLiteral("LOCATION:Marché\r\n")));
        const Placement p = place_objet(change, paris);
        QCOMPARE(p.uid, std::string("m-7@tavelorn"));
        QCOMPARE(p.sorte, Placement::Sorte::memo);
        QCOMPARE(p.texte, cp("Courses\r\npain"));
    }

    // A server's item may hold any bytes: changed here, it is written whole,
    // in lines of at most 75 octets.
    void modification_d_un_objet_aux_octets_quelconques_data()
    {
        QTest::addColumn<QByteArray>("note");
        QTest::newRow("UTF-8, caractères de deux octets") << QStringLiteral("é").repeated(100).toUtf8();
        // 0x98 only continues a UTF-8 character and cannot start one, so a fold that looks back
        // for the start of a character finds none in the whole run, and the line must be cut all
        // the same.
        QTest::newRow("plus d'une ligne d'octets hors UTF-8") << QByteArray(100, '\x98');
    }

    void modification_d_un_objet_aux_octets_quelconques()
    {
        QFETCH(QByteArray, note);
        const std::string propriete = "X-TELEPHONE-NOTE:" + note.toStdString() + "\r\n";
        std::string original = d_ailleurs("DTSTART:20250314T090000Z\r\nSUMMARY:Réunion\r\n");
        // Put in as bytes, after the object is built: a QString could not hold octets that are not
        // UTF-8.
        original.insert(original.find("END:VEVENT"), propriete);
        const std::string change =
            reporte_modification(original, objet_creneau("tel-1", QDate(2025, 3, 14), 2, cp("Réunion"), true, contexte()));
        // Unfolds by octets, as the deplie function decodes first and would change those that are
        // not UTF-8. A CRLF with a space after it is skipped whole; any other is copied.
        std::string deplie;
        std::size_t debut_de_ligne = 0;
        for (std::size_t k = 0; k < change.size(); ++k) {
            if (change.compare(k, 2, "\r\n") == 0) {
                QVERIFY2(k - debut_de_ligne <= 75, change.substr(debut_de_ligne, k - debut_de_ligne).c_str());
                // The next line is measured from just after the CRLF, so the space that opens a
                // folded line counts among its 75 octets.
                debut_de_ligne = k + 2;
            }
            if (change.compare(k, 3, "\r\n ") == 0)
                k += 2;
            else
                deplie += change[k];
        }
        QVERIFY(deplie.find(propriete) != std::string::npos);
    }
};

// The moc output is included below because a class with Q_OBJECT is declared in this source file
// and not in a header.
TAV_TEST_NOYAU_MAIN(TestEvenements)
#include "test_evenements.moc"
