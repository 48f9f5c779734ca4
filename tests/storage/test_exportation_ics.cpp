/*
 * Builds a data folder in the desk's own record format, exports it to iCalendar once in
 * initTestCase(), and keeps the parsed calendar and the omission messages for the tests that
 * compare them. The clock is pinned to one Wednesday, because what is exported depends on today;
 * cleanup() pins it again after each test. Tests that need other data, an earlier output or a full
 * disk make their own export in a folder of their own. The command tests run the real executable
 * as a child, which the pinned clock does not reach. Snapshots from etat_du_dossier(), taken
 * before and after, show whether a run touched a folder.
 */
#include "tests/support/soutien_noyau.h"

#include "systeme/erreurs.h"
#include "systeme/temps.h"
#include "storage/exportation_ics.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// The fixture is written byte by byte from the record tables, never through
// the program's own encoder; the export is read back by a calendar library
// that is not ours (python3-icalendar), run as a calendar program would, and
// shown by a calendar program (khal).

namespace {

// Debian's python3-icalendar lives with Debian's interpreter, whatever
// python3 comes first on the PATH.
const QString python = QStringLiteral("/usr/bin/python3");
// Prints the calendar as one JSON object; the French keys read throughout the tests (evenements,
// resume, uid, lignes_fautives) are this script's.
const QString lecteur_ics = QStringLiteral(TAV_SOURCE_TESTS "/storage/lit_ics.py");
const QString programme = QStringLiteral(TAVELORN_EXECUTABLE);
const QString khal = QStringLiteral("/usr/bin/khal");

// ---- Records, offset by offset ----------------------------------------------------

// A zero-terminated field; what follows the zero is left as `reste` says,
// as an earlier longer text would leave it.
QByteArray zero(const QByteArray& texte, int largeur, char reste = '\0')
{
    // The text must leave room for its zero: at most 60 bytes in a field of 61. A longer one makes
    // the field too wide, which the size assertions of alarme() and agenda() catch. An empty text
    // with a filler gives a zero followed by leftovers.
    QByteArray champ = texte + '\0';
    return champ + QByteArray(largeur - int(champ.size()), reste);
}

// The first byte is the length, and zeros fill the rest. "/donnees/coucou.wav" in 61 bytes gives
// the byte 19, the 19 characters, then 41 zeros.
QByteArray compte(const QByteArray& texte, int largeur)
{
    return char(texte.size()) + texte + QByteArray(largeur - 1 - int(texte.size()), '\0');
}

// heure 0/6, texte 6/201, affiche_texte 207/1, repete 208/1, date 209/11,
// frequence 220/2 (signed, little-endian), son 222/61 (counted).
QByteArray alarme(const QByteArray& heure, const QByteArray& texte, char affiche, char repete, const QByteArray& date,
                  qint16 frequence)
{
    // The text is padded with 'x', so a reader that went on past the zero would show it in the
    // summary or the description.
    QByteArray r = zero(heure, 6) + zero(texte, 201, 'x') + affiche + repete + zero(date, 11);
    // Low byte first: a frequency of 3 is stored as 03 00. The cast to unsigned keeps the bits of
    // a negative value as they are.
    r += char(quint16(frequence) & 0xFF);
    r += char(quint16(frequence) >> 8);
    r += compte("/donnees/coucou.wav", 61);
    Q_ASSERT(r.size() == 283);
    return r;
}

// Thirteen texts of 61 bytes at 61 x (slot - 1), then thirteen bells at 793.
QByteArray agenda(const QMap<int, QByteArray>& textes, const QMap<int, char>& cloches = {})
{
    // Slot n stands for the hour n + 7, as the expected events show: slot 1 is 08:00, slot 3 is
    // 10:00 and slot 13 is 20:00. A slot missing from the map gets an empty text followed by 'y'
    // leftovers, and a bell of 0.
    QByteArray r;
    for (int creneau = 1; creneau <= 13; ++creneau)
        r += zero(textes.value(creneau), 61, 'y');
    for (int creneau = 1; creneau <= 13; ++creneau)
        r += cloches.value(creneau, 0);
    Q_ASSERT(r.size() == 806);
    return r;
}

// A memo file as stored: the text, then one zero byte.
QByteArray memo(const QByteArray& texte)
{
    return texte + '\0';
}

// Windows-1252 bytes of the fixture's French texts.
const QByteArray memo_cp1252 = "Premi\xE8re ligne : caf\xE9, \x9C" "uf \xE0 3 \x80\r\n"
                               "deuxi\xE8me ligne\r\n"
                               "\xE9t\xE9 \xE9t\xE9 \xE9t\xE9 \xE9t\xE9 \xE9t\xE9 \xE9t\xE9 \xE9t\xE9 \xE9t\xE9 \xE9t\xE9 "
                               "\xE9t\xE9 \xE9t\xE9 \xE9t\xE9 \xE9t\xE9 \xE9t\xE9 \xE9t\xE9 \xE9t\xE9 \xE9t\xE9 fin";
// What memo_cp1252 must become: the same characters, with CR LF read as a plain line feed. The
// last line passes 75 octets in UTF-8, so the export has to fold it.
const QString memo_utf8 = QStringLiteral("Première ligne : café, œuf à 3 €\n"
                                         "deuxième ligne\n"
                                         "été été été été été été été été été été été été été été été été été fin");

// ---- The data directory ---------------------------------------------------------------

// 16 December 2026 is a Wednesday.
const QDateTime mercredi = QDateTime(QDate(2026, 12, 16), QTime(10, 30), Qt::UTC);

// Each file here is a case whose outcome is written elsewhere: a change has to be carried into
// evenements_data(), rien_d_autre(), and omissions() when something is left out with a message.
// Some literals are cut after a hex escape because the next letter, such as c or d, would be read
// as one more hex digit.
void remplit_dossier(const QString& d)
{
    // Eight records of 283 bytes and 100 stray ones, 2364 in all. With repete at 1 the date is
    // ignored and the frequency chooses the day: 0 is daily, 3 Tuesday, 4 Wednesday. With repete
    // at 0 the date counts and the frequency does not. Records 6 to 8 each carry one bad value:
    // the hour, the frequency, the date.
    ecrit_fichier(d + "/ALARME",
          alarme("07:30", "Lever", 1, 1, "01/01/2020", 0)
              + alarme("18:15", "R\xE9union du club\r\nsalle \x9C" "cum\xE9nique", 0, 1, "01/01/2020", 3)
              + alarme("12:00", "D\xE9jeuner", 1, 1, "", 4)
              + alarme("09:05", "Dentiste", 1, 0, "05/01/2027", 2)
              + alarme("06:00", "", 0, 0, "10/12/2026", 0)
              + alarme("25:00", "Jamais", 1, 1, "", 0)
              + alarme("08:00", "Fr\xE9quence inconnue", 1, 1, "", 9)
              + alarme("08:00", "Date fausse", 1, 0, "31/02/2027", 0)
              + QByteArray(100, 'z'));
    // Today: three slots, two bells (any byte but zero rings); slot 5 is
    // empty, whatever its leftover bytes and its bell say.
    ecrit_fichier(d + "/16_12_26.ENG",
          agenda({{1, "Caf\xE9 avec L\xE9on"}, {3, "M\xE9" "decin"}, {5, ""}, {6, "   "}, {13, "D\xEEner \x80"}},
                 {{3, 1}, {5, 1}, {13, 2}}));
    ecrit_fichier(d + "/16_12_26.TAV", memo(memo_cp1252));
    // Past days: memos only.
    ecrit_fichier(d + "/10_12_26.ENG", agenda({{2, "Pass\xE9"}}, {{2, 1}}));
    // This day is past: its memo is exported, while the slot above is dropped although its bell is
    // set.
    ecrit_fichier(d + "/10_12_26.TAV", memo("Souvenir"));
    // A memo that holds nothing but a line end counts as blank.
    ecrit_fichier(d + "/15_12_26.TAV", memo("\r\n"));
    // Future days, one across the new year.
    ecrit_fichier(d + "/20_12_26.ENG", agenda({{12, "Train"}}));
    // A file of no bytes at all, without even the closing zero: neither an event nor an omission
    // message comes from it.
    ecrit_fichier(d + "/20_12_26.TAV", QByteArray("", 0));
    ecrit_fichier(d + "/03_01_27.TAV", memo("Galette"));
    // Thirteen empty slots on a future day: only the memo of that day gives an event.
    ecrit_fichier(d + "/03_01_27.ENG", agenda({}));
    // A torn agenda and a name that is no date.
    ecrit_fichier(d + "/17_12_26.ENG", QByteArray(100, '\0'));
    ecrit_fichier(d + "/31_02_27.TAV", memo("Jamais"));
    // What the export does not read.
    ecrit_fichier(d + "/TAV", memo("Bloc-notes"));
    ecrit_fichier(d + "/TAV.CFG", QByteArray(241, '\0'));
    ecrit_fichier(d + "/SAINT12", QByteArray(31 * 37, '\0'));
    // The same day as a memo above, with a lower-case extension: names are matched with their
    // case, so "minuscules" must not appear.
    ecrit_fichier(d + "/16_12_26.tav", memo("minuscules"));
}

// Every entry of the directory (hidden ones too), its type, mode and bytes,
// and the directory's own modification time, which any file created there,
// even removed at once, would move.
QByteArray etat_du_dossier(const QString& d)
{
    // Access times are left out on purpose of comparison: an export has to read these files, and
    // reading them must not count as a change.
    QByteArray etat;
    struct stat dossier;
    if (::stat(QFile::encodeName(d).constData(), &dossier) != 0)
        return "<absent>";
    etat += QByteArray::number(qint64(dossier.st_mtim.tv_sec)) + "." + QByteArray::number(qint64(dossier.st_mtim.tv_nsec))
            + "\n";
    // Sorted by name, so that two snapshots of an unchanged folder are equal byte for byte.
    // Subfolders are listed but not entered.
    const QStringList noms = QDir(d).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Name);
    for (const QString& nom : noms) {
        struct stat fichier;
        ::lstat(QFile::encodeName(d + "/" + nom).constData(), &fichier);
        etat += nom.toUtf8() + " " + QByteArray::number(fichier.st_mode, 8);
        QFile contenu(d + "/" + nom);
        // Only regular files are opened: a named pipe, for one, could block the read.
        if (S_ISREG(fichier.st_mode) && contenu.open(QIODevice::ReadOnly))
            etat += " " + contenu.readAll().toBase64();
        etat += "\n";
    }
    return etat;
}

// ---- Reading the export back ---------------------------------------------------------------

QJsonObject lit_calendrier(const QString& fichier)
{
    // A timeout, a crash, a non-zero status or output that is not JSON all end in an empty object,
    // with the script's own errors shown as a warning in the first three cases. Callers therefore
    // meet a failure as an empty calendar or a missing event.
    QProcess lecteur;
    lecteur.start(python, {lecteur_ics, fichier});
    if (!lecteur.waitForFinished(60000) || lecteur.exitStatus() != QProcess::NormalExit || lecteur.exitCode() != 0) {
        qWarning("%s", lecteur.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(lecteur.readAllStandardOutput()).object();
}

// Returns the first event with this title, or an empty object when there is none. The titles of
// the shared fixture are all different, so the first is the one meant.
QJsonObject evenement(const QJsonObject& calendrier, const QString& resume)
{
    for (const QJsonValue& e : calendrier.value("evenements").toArray())
        if (e.toObject().value("resume").toString() == resume)
            return e.toObject();
    return {};
}

// The titles in the order of the file, which rien_d_autre() and tournant_du_siecle() compare as
// well.
QStringList resumes(const QJsonObject& calendrier)
{
    QStringList liste;
    for (const QJsonValue& e : calendrier.value("evenements").toArray())
        liste << e.toObject().value("resume").toString();
    return liste;
}

// What khal shows of each event of the file, "début|fin|titre" a line, in a
// home of its own; floating times are shown as written.
QStringList lu_par_khal(const QString& fichier, const QString& maison)
{
    // The configuration needs a calendar to name, so an empty folder is given; printics reads the
    // export directly and imports nothing into it.
    QDir().mkpath(maison + "/agenda");
    QFile configuration(maison + "/config");
    if (!configuration.open(QIODevice::WriteOnly))
        return {};
    configuration.write("[calendars]\n[[tavelorn]]\npath = " + QFile::encodeName(maison) + "/agenda\n"
                        "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                        "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                        "local_timezone = UTC\ndefault_timezone = UTC\n");
    configuration.close();
    QProcess lecteur;
    // Starts empty, not from the system's environment, so the user's own settings, locale and time
    // zone do not change what khal prints.
    QProcessEnvironment env;
    env.insert("HOME", maison);
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("LANG", "C.UTF-8");
    lecteur.setProcessEnvironment(env);
    // The title comes last, so that vu_par_khal() can take everything after the second bar as the
    // title.
    lecteur.start(khal, {"-c", maison + "/config", "printics", "--format", "{start}|{end}|{title}", fichier});
    if (!lecteur.waitForFinished(60000) || lecteur.exitStatus() != QProcess::NormalExit || lecteur.exitCode() != 0) {
        qWarning("%s", lecteur.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(lecteur.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The default code of -1 marks a run that did not end by itself: an exit status lies between 0 and
// 255, so no comparison with a real one can succeed by mistake.
struct Sortie
{
    int code = -1;
    QString erreurs;
};

// The real program, as from a cron job: no display of any kind. Should it
// make an application object of the window system, Qt would stop it there.
Sortie lance(const QStringList& arguments, const QString& dossier_courant)
{
    QProcess tavelorn;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: with a value such as "offscreen", an application object of the
    // window system would start without any display and the test would not notice.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
        env.remove(QString::fromLatin1(variable));
    tavelorn.setProcessEnvironment(env);
    tavelorn.setWorkingDirectory(dossier_courant);
    tavelorn.start(programme, arguments);
    if (!tavelorn.waitForFinished(60000) || tavelorn.exitStatus() != QProcess::NormalExit)
        return {};
    return {tavelorn.exitCode(), QString::fromUtf8(tavelorn.readAllStandardError())};
}

// An open file with the exclusive lock the desk takes on every file it opens.
struct VerrouDuBureau
{
    // Opened without O_CREAT, so the file must already exist. O_CLOEXEC keeps the descriptor out
    // of the programs that the test starts.
    explicit VerrouDuBureau(const QString& chemin)
        : fd(::open(QFile::encodeName(chemin).constData(), O_RDWR | O_CLOEXEC))
    {
        // LOCK_NB makes a lock held elsewhere show as pris == false instead of blocking the test.
        // The lock belongs to the open descriptor, so it lasts until the destructor closes it.
        pris = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~VerrouDuBureau()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
    bool pris = false;
};

} // namespace

class TestExportationIcs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void evenements_data();
    void evenements();
    void rien_d_autre();
    void format_du_fichier();
    void vu_par_khal_data();
    void vu_par_khal();
    void pliage_des_lignes_data();
    void pliage_des_lignes();
    void omissions();
    void annees_sur_deux_chiffres_data();
    void annees_sur_deux_chiffres();
    void tournant_du_siecle();
    void remplace_la_sortie();
    void disque_plein();

    void commande_sans_affichage();
    void dossier_courant_par_defaut();
    void erreurs_de_commande_data();
    void erreurs_de_commande();

private:
    // Holds the data folder, the exports and khal's home. The members after it are set by
    // initTestCase() and only read by the tests.
    QTemporaryDir base_;
    QString donnees_;
    QString sortie_;
    QJsonObject calendrier_;
    std::vector<std::string> omissions_;
};

void TestExportationIcs::initTestCase()
{
    // A missing tool is a failure here, not a skip, and a failure in this function keeps all the
    // tests from running.
    QVERIFY2(QFile::exists(python), "python3 de Debian absent : apt-get install python3-icalendar");
    QProcess essai;
    essai.start(python, {"-c", "import icalendar"});
    QVERIFY(essai.waitForFinished(60000));
    QVERIFY2(essai.exitCode() == 0, "module icalendar absent : apt-get install python3-icalendar");

    QVERIFY2(QFile::exists(khal), "khal absent : apt-get install khal");

    QVERIFY(base_.isValid());
    // A folder name outside ASCII, as the desk accepts.
    donnees_ = base_.filePath(QStringLiteral("données ξ"));
    QVERIFY(QDir().mkpath(donnees_));
    QVERIFY(QDir().mkpath(base_.filePath("sortie")));
    sortie_ = base_.filePath("sortie/agenda.ics");
    remplit_dossier(donnees_);

    // Must come before the export: today decides which slots are past, where a repeating alarm
    // starts, and the timestamp of the events.
    fixe_maintenant(mercredi);
    const QByteArray avant = etat_du_dossier(donnees_);
    exporte_ics(QFile::encodeName(sortie_).toStdString(), QFile::encodeName(donnees_).toStdString(), omissions_);
    // The snapshot includes the folder's modification time, so even a temporary file created and
    // removed during the export would show.
    QCOMPARE(etat_du_dossier(donnees_), avant);
    calendrier_ = lit_calendrier(sortie_);
    QVERIFY(!calendrier_.isEmpty());
}

void TestExportationIcs::cleanup()
{
    // Runs after a failed test too, so the year 2099 set by tournant_du_siecle() does not reach
    // the tests after it.
    fixe_maintenant(mercredi);
}

void TestExportationIcs::evenements_data()
{
    // One row for each of the twelve events of the shared calendar. All the dates follow from the
    // pinned clock, Wednesday 16 December 2026 at 10:30.
    QTest::addColumn<QString>("resume");
    QTest::addColumn<QString>("debut");
    QTest::addColumn<QString>("fin");
    QTest::addColumn<QString>("regle");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("rappel"); // the display alarm's text, "" for none

    // Clock alarms: each one a display alarm at its start, whatever
    // affiche_texte says, and the minute it rings; the text of the record is
    // the description.
    QTest::newRow("alarme de tous les jours : dès aujourd'hui")
        << "Lever" << "2026-12-16T07:30:00" << "2026-12-16T07:31:00" << "FREQ=DAILY" << "Lever" << "Lever";
    // From Wednesday the 16th, the next Tuesday is six days on, the 22nd. The summary takes the
    // first line of the text; the description and the reminder take both.
    QTest::newRow("alarme du mardi : le premier mardi à venir, deux lignes accentuées")
        << "Réunion du club" << "2026-12-22T18:15:00" << "2026-12-22T18:16:00" << "FREQ=WEEKLY;BYDAY=TU"
        << "Réunion du club\nsalle œcuménique" << "Réunion du club\nsalle œcuménique";
    // Today counts as the first occurrence: the 16th, not the 23rd. The time of day plays no part
    // in this, since the daily alarm of 07:30 also starts today although it is already 10:30.
    QTest::newRow("alarme du mercredi, un mercredi : aujourd'hui même")
        << "Déjeuner" << "2026-12-16T12:00:00" << "2026-12-16T12:01:00" << "FREQ=WEEKLY;BYDAY=WE" << "Déjeuner"
        << "Déjeuner";
    QTest::newRow("alarme d'une date : à sa date, sans règle, sa fréquence ignorée")
        << "Dentiste" << "2027-01-05T09:05:00" << "2027-01-05T09:06:00" << "" << "Dentiste" << "Dentiste";
    // With no text, the title is made from the hour and serves as the reminder's text too, while
    // the description stays empty.
    QTest::newRow("alarme d'une date passée et sans texte : gardée, nommée par son heure")
        << "Alarme de 06:00" << "2026-12-10T06:00:00" << "2026-12-10T06:01:00" << "" << "" << "Alarme de 06:00";
    // Agenda slots of today and later: one hour each, a display alarm when the bell is set.
    QTest::newRow("créneau 08h00 sans cloche")
        << "Café avec Léon" << "2026-12-16T08:00:00" << "2026-12-16T09:00:00" << "" << "" << "";
    QTest::newRow("créneau 10h00 avec cloche")
        << "Médecin" << "2026-12-16T10:00:00" << "2026-12-16T11:00:00" << "" << "" << "Médecin";
    // Slot 13 is 20:00. Its bell byte is 2, so a test for exactly 1 would lose the reminder.
    QTest::newRow("créneau 20h00, cloche d'octet 2")
        << "Dîner €" << "2026-12-16T20:00:00" << "2026-12-16T21:00:00" << "" << "" << "Dîner €";
    QTest::newRow("créneau 19h00 d'un jour à venir")
        << "Train" << "2026-12-20T19:00:00" << "2026-12-20T20:00:00" << "" << "" << "";
    // Day memos: all-day events, past ones too; the memo is the description.
    QTest::newRow("mémo du jour : accents, œ, € et sauts de ligne CR LF")
        << "Première ligne : café, œuf à 3 €" << "2026-12-16" << "2026-12-17" << "" << memo_utf8 << "";
    // The end of an all-day event is exclusive, so one that covers the 10th ends on the 11th.
    QTest::newRow("mémo d'un jour passé") << "Souvenir" << "2026-12-10" << "2026-12-11" << "" << "Souvenir" << "";
    QTest::newRow("mémo de l'an prochain (27 : 2027)")
        << "Galette" << "2027-01-03" << "2027-01-04" << "" << "Galette" << "";
}

void TestExportationIcs::evenements()
{
    QFETCH(QString, resume);
    QFETCH(QString, debut);
    QFETCH(QString, fin);
    QFETCH(QString, regle);
    QFETCH(QString, description);
    QFETCH(QString, rappel);

    const QJsonObject e = evenement(calendrier_, resume);
    QVERIFY2(!e.isEmpty(), qPrintable("absent : " + resume + " parmi " + resumes(calendrier_).join(" | ")));
    QCOMPARE(e.value("debut").toString(), debut);
    QCOMPARE(e.value("fin").toString(), fin);
    // iCalendar allows an event an end or a duration, not both.
    QVERIFY2(!e.value("fin_et_duree").toBool(), "DTEND et DURATION ensemble");
    QCOMPARE(e.value("regle").toString(), regle);
    QCOMPARE(e.value("description").toString(), description);
    QVERIFY(e.value("uid").toString().endsWith("@tavelorn"));
    // The pinned clock, in UTC: each event is stamped with the moment of the export.
    QCOMPARE(e.value("horodatage").toString(), QStringLiteral("2026-12-16T10:30:00+00:00"));
    const QJsonArray alarmes = e.value("alarmes").toArray();
    // An empty rappel means that the event has no alarm at all, not one with an empty text.
    if (rappel.isEmpty()) {
        QVERIFY(alarmes.isEmpty());
        return;
    }
    QCOMPARE(alarmes.size(), 1);
    QCOMPARE(alarmes[0].toObject().value("action").toString(), QStringLiteral("DISPLAY"));
    // Zero seconds from the start: the reminder rings when the event begins.
    QCOMPARE(alarmes[0].toObject().value("declencheur_s").toDouble(), 0.0);
    QCOMPARE(alarmes[0].toObject().value("description").toString(), rappel);
}

// Past slots, empty or blank slots and memos, alarms the desk never fires,
// torn files and names that are no date give nothing.
void TestExportationIcs::rien_d_autre()
{
    // The order counts as well: alarms as they stand in their file, then the days by date, with
    // the memo of a day before its slots.
    QStringList attendus = {"Lever", "Réunion du club", "Déjeuner", "Dentiste", "Alarme de 06:00",
                            "Souvenir", "Première ligne : café, œuf à 3 €", "Café avec Léon", "Médecin",
                            "Dîner €", "Train", "Galette"};
    QCOMPARE(resumes(calendrier_), attendus);
    // A set keeps one copy of equal values, so two events sharing an identifier would bring its
    // size below twelve.
    QSet<QString> uids;
    for (const QJsonValue& e : calendrier_.value("evenements").toArray())
        uids.insert(e.toObject().value("uid").toString());
    QCOMPARE(uids.size(), attendus.size());
}

void TestExportationIcs::format_du_fichier()
{
    QCOMPARE(calendrier_.value("version").toString(), QStringLiteral("2.0"));
    QVERIFY(calendrier_.value("prodid").toString().contains("TAVELORN"));
    QCOMPARE(calendrier_.value("lignes_fautives").toArray(), QJsonArray());
    // The long memo line was folded, and the reader joined it back (rows above).
    QFile fichier(sortie_);
    QVERIFY(fichier.open(QIODevice::ReadOnly));
    // A fold is a CR LF followed by a space, which the reader removes when it joins the line.
    QVERIFY(fichier.readAll().contains("\r\n "));
}

void TestExportationIcs::vu_par_khal_data()
{
    QTest::addColumn<QString>("titre");
    QTest::addColumn<QString>("debut");
    QTest::addColumn<QString>("fin");

    // Each alarm at its minute, never over the day; the first occurrence of a series.
    QTest::newRow("alarme de tous les jours") << "Lever" << "2026-12-16 07:30" << "2026-12-16 07:31";
    QTest::newRow("alarme du mardi") << "Réunion du club" << "2026-12-22 18:15" << "2026-12-22 18:16";
    QTest::newRow("alarme du mercredi") << "Déjeuner" << "2026-12-16 12:00" << "2026-12-16 12:01";
    QTest::newRow("alarme d'une date") << "Dentiste" << "2027-01-05 09:05" << "2027-01-05 09:06";
    QTest::newRow("alarme sans texte") << "Alarme de 06:00" << "2026-12-10 06:00" << "2026-12-10 06:01";
    // Slots keep their hour.
    QTest::newRow("créneau avec cloche") << "Médecin" << "2026-12-16 10:00" << "2026-12-16 11:00";
}

void TestExportationIcs::vu_par_khal()
{
    QFETCH(QString, titre);
    QFETCH(QString, debut);
    QFETCH(QString, fin);

    // Static, so that khal runs once for the whole table; the shared export does not change
    // between rows. A failed run gives an empty list, which the next check reports.
    static const QStringList lignes = lu_par_khal(sortie_, base_.filePath("khal"));
    QVERIFY2(!lignes.isEmpty(), "khal n'a pas lu l'export");
    QStringList vus;
    for (const QString& ligne : lignes)
        if (ligne.section('|', 2) == titre)
            vus << ligne;
    // Exactly one line with this title: an event shown twice, or a series printed at several
    // dates, fails here too.
    QCOMPARE(vus, QStringList({debut + "|" + fin + "|" + titre}));
}

void TestExportationIcs::pliage_des_lignes_data()
{
    QTest::addColumn<QByteArray>("motif");     // Windows-1252, as stored
    QTest::addColumn<QString>("motif_lu");

    // Without a space a folder cannot pick a word boundary: it cuts where the
    // count falls, the line end included if it counts it.
    QTest::newRow("ASCII sans espace") << QByteArray("a") << QStringLiteral("a");
    // Here a fold can fall beside a space. The space that opens a continuation line must be
    // removed on reading, and that of the text kept, the one at the end of the line included.
    QTest::newRow("mots et espaces") << QByteArray("mot ") << QStringLiteral("mot ");
    // The limit counts octets, not characters: counting characters would let lines grow too long,
    // and cutting at a fixed octet could split a character in two.
    QTest::newRow("é : deux octets en UTF-8") << QByteArray("\xE9") << QStringLiteral("é");
    QTest::newRow("€ : trois octets en UTF-8") << QByteArray("\x80") << QStringLiteral("€");
}

// Memos of every length over two folded lines, ending in a short last line:
// every physical line ends in CR LF and holds at most 75 octets of whole
// characters, and each memo reads back as it was.
void TestExportationIcs::pliage_des_lignes()
{
    QFETCH(QByteArray, motif);
    QFETCH(QString, motif_lu);

    QTemporaryDir dossier(base_.filePath("pliage-XXXXXX"));
    QVERIFY(dossier.isValid());
    const QString donnees = dossier.filePath("donnees");
    QVERIFY(QDir().mkpath(donnees));
    QMap<QString, QString> attendues; // uid -> description
    // One memo a day, one repetition longer each time, so that the line end falls at many
    // distances from the fold. n = 1 is 17 December 2026 and n = 160 is 25 May 2027, near enough
    // for two-digit years to be read back as the same dates.
    for (int n = 1; n <= 160; ++n) {
        const QDate jour = mercredi.date().addDays(n);
        ecrit_fichier(donnees + jour.toString("/dd_MM_yy.TAV"), memo(motif.repeated(n) + "\r\nfin"));
        // Keyed by the identifier built from the date, so that each memo is compared with its own
        // text whatever the order of the events.
        attendues.insert("memo-" + jour.toString("yyyyMMdd") + "@tavelorn", motif_lu.repeated(n) + "\nfin");
    }
    std::vector<std::string> omissions;
    const QString sortie = dossier.filePath("pliage.ics");
    exporte_ics(QFile::encodeName(sortie).toStdString(), QFile::encodeName(donnees).toStdString(), omissions);
    QVERIFY(omissions.empty());

    QFile fichier(sortie);
    QVERIFY(fichier.open(QIODevice::ReadOnly));
    const QByteArray octets = fichier.readAll();
    QVERIFY(octets.endsWith("\r\n"));
    // A fold placed between the CR and the LF of a line end would give CR CR LF. The failure
    // message shows the octets around the first such place.
    QVERIFY2(!octets.contains("\r\r"),
             octets.mid(octets.indexOf("\r\r") - 80, 90).replace("\r", "\\r").replace("\n", "\\n").constData());
    // With the next comparison, this proves that no CR and no LF stands alone: each one belongs to
    // a CR LF pair.
    QCOMPARE(octets.count('\r'), octets.count("\r\n"));
    QCOMPARE(octets.count('\n'), octets.count("\r\n"));

    const QJsonObject calendrier = lit_calendrier(sortie);
    QCOMPARE(calendrier.value("lignes_fautives").toArray(), QJsonArray());
    QMap<QString, QString> lues;
    for (const QJsonValue& e : calendrier.value("evenements").toArray())
        lues.insert(e.toObject().value("uid").toString(), e.toObject().value("description").toString());
    // Comparing whole maps catches a missing memo and an extra one as well as an altered text.
    QCOMPARE(lues, attendues);
}

void TestExportationIcs::omissions()
{
    QStringList lignes;
    for (const std::string& ligne : omissions_)
        lignes << QString::fromStdString(ligne);
    // The order is part of the check: the stray bytes come before the records, and records are
    // numbered from 1, so n° 6 is the one at 25:00. Blank or past slots, empty memos and files
    // such as TAV or 16_12_26.tav are passed over without a message, as their absence here shows.
    const QStringList attendues = {
        "« ALARME » : les 100 derniers octets ne forment pas une alarme entière, laissés de côté",
        "« ALARME » : alarme n° 6 laissée de côté, que l'organiseur ne déclenche jamais : heure « 25:00 » incorrecte",
        "« ALARME » : alarme n° 7 laissée de côté, que l'organiseur ne déclenche jamais : fréquence 9 inconnue",
        "« ALARME » : alarme n° 8 laissée de côté, que l'organiseur ne déclenche jamais : date « 31/02/2027 » incorrecte",
        "« 31_02_27.TAV » laissé de côté : ce nom ne désigne aucune date",
        "« 17_12_26.ENG » laissé de côté : Lecture au delà de la fin de fichier",
    };
    QCOMPARE(lignes, attendues);
}

void TestExportationIcs::annees_sur_deux_chiffres_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QDate>("aujourdhui");
    QTest::addColumn<QDate>("date");

    QTest::newRow("aujourd'hui") << "16_12_26" << QDate(2026, 12, 16) << QDate(2026, 12, 16);
    QTest::newRow("le nouvel an qui vient") << "03_01_27" << QDate(2026, 12, 16) << QDate(2027, 1, 3);
    // Three days ahead as 2100, but almost a century back as 2000: the nearer year wins.
    QTest::newRow("2 janvier 00, le 30 décembre 2099 : 2100") << "02_01_00" << QDate(2099, 12, 30)
                                                              << QDate(2100, 1, 2);
    QTest::newRow("28 décembre 99, le 2 janvier 2100 : 2099") << "28_12_99" << QDate(2100, 1, 2)
                                                              << QDate(2099, 12, 28);
    QTest::newRow("31 décembre 99, le 1er janvier 2000 : la veille") << "31_12_99" << QDate(2000, 1, 1)
                                                                     << QDate(1999, 12, 31);
    // 2100 has no 29 February, so 2000 is taken although it lies 99 years back: a year in which
    // the date does not exist is no candidate.
    QTest::newRow("29 février 00, en 2099 : seul 2000 est bissextile") << "29_02_00" << QDate(2099, 12, 30)
                                                                       << QDate(2000, 2, 29);
    // On 16 December 2026, 15 June 2076 is about 49 and a half years ahead and 15 June 1976 about
    // 50 and a half behind, so the nearer one is 2076.
    QTest::newRow("à 49 ans et demi devant plutôt qu'à 50 et demi derrière") << "15_06_76" << QDate(2026, 12, 16)
                                                                            << QDate(2076, 6, 15);
    // When no year makes the day valid, the result is a null QDate.
    QTest::newRow("31 février : aucune date") << "31_02_27" << QDate(2026, 12, 16) << QDate();
    QTest::newRow("mois 13 : aucune date") << "01_13_27" << QDate(2026, 12, 16) << QDate();
}

void TestExportationIcs::annees_sur_deux_chiffres()
{
    QFETCH(QString, nom);
    QFETCH(QDate, aujourdhui);
    QFETCH(QDate, date);
    // A name is laid out as day, month and year, two digits each with a separator between them,
    // hence the offsets 0, 3 and 6.
    QCOMPARE(date_du_nom_de_jour(nom.mid(0, 2).toInt(), nom.mid(3, 2).toInt(), nom.mid(6, 2).toInt(), aujourdhui),
             date);
}

// The files of a day named "00" on the last days of 2099 are those of 2100:
// ahead, so their slots go out; "99" is behind.
void TestExportationIcs::tournant_du_siecle()
{
    const QString d = base_.filePath("siecle");
    QVERIFY(QDir().mkpath(d));
    ecrit_fichier(d + "/28_12_99.ENG", agenda({{2, "Rendez-vous pass\xE9"}}, {{2, 1}}));
    ecrit_fichier(d + "/28_12_99.TAV", memo("Fin de si\xE8" "cle"));
    ecrit_fichier(d + "/02_01_00.ENG", agenda({{4, "Rendez-vous du nouveau si\xE8" "cle"}}, {{4, 1}}));
    ecrit_fichier(d + "/02_01_00.TAV", memo("An 2100"));
    // 28_12_99 is now two days behind and 02_01_00 three days ahead. The data files themselves do
    // not depend on the clock, so setting it just before the export is enough.
    fixe_maintenant(QDateTime(QDate(2099, 12, 30), QTime(23, 0)));
    std::vector<std::string> omissions;
    const QString sortie = base_.filePath("sortie/siecle.ics");
    exporte_ics(QFile::encodeName(sortie).toStdString(), QFile::encodeName(d).toStdString(), omissions);
    QVERIFY(omissions.empty());

    const QJsonObject calendrier = lit_calendrier(sortie);
    // The slot of 28 December is missing because its day is past; the memo of the same day stays.
    QCOMPARE(resumes(calendrier),
             QStringList({"Fin de siècle", "An 2100", "Rendez-vous du nouveau siècle"}));
    QCOMPARE(evenement(calendrier, "Fin de siècle").value("debut").toString(), QStringLiteral("2099-12-28"));
    QCOMPARE(evenement(calendrier, "An 2100").value("debut").toString(), QStringLiteral("2100-01-02"));
    const QJsonObject creneau = evenement(calendrier, "Rendez-vous du nouveau siècle");
    // Slot 4 is 11:00, and its bell gives the single alarm checked below.
    QCOMPARE(creneau.value("debut").toString(), QStringLiteral("2100-01-02T11:00:00"));
    QCOMPARE(creneau.value("alarmes").toArray().size(), 1);
}

// An earlier export is replaced whole, keeping its permissions, and nothing
// is left beside it.
void TestExportationIcs::remplace_la_sortie()
{
    const QString dossier = base_.filePath("remplacement");
    QVERIFY(QDir().mkpath(dossier));
    const QString sortie = dossier + "/agenda.ics";
    ecrit_fichier(sortie, "ancien calendrier");
    // 0640 differs from the 0600 that a temporary file usually gets and from the common 0644 of a
    // new one, so finding it afterwards means that it was carried over.
    QVERIFY(::chmod(QFile::encodeName(sortie).constData(), 0640) == 0);
    std::vector<std::string> omissions;
    exporte_ics(QFile::encodeName(sortie).toStdString(), QFile::encodeName(donnees_).toStdString(), omissions);

    QFile fichier(sortie);
    QVERIFY(fichier.open(QIODevice::ReadOnly));
    QVERIFY(fichier.readAll().startsWith("BEGIN:VCALENDAR\r\n"));
    struct stat etat;
    QVERIFY(::stat(QFile::encodeName(sortie).constData(), &etat) == 0);
    QCOMPARE(etat.st_mode & 07777, mode_t(0640));
    // Hidden files are listed because the export's temporary files have names that start with a
    // dot.
    QCOMPARE(QDir(dossier).entryList(QDir::Files | QDir::Hidden), QStringList({"agenda.ics"}));
}

// A full disk leaves the earlier export as it was, and nothing beside it.
void TestExportationIcs::disque_plein()
{
    QTemporaryDir point;
    const QByteArray montage = QFile::encodeName(point.path());
    // Mounting takes privileges that an ordinary run lacks; the test is then skipped instead of
    // failing.
    if (::mount("tmpfs", montage.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("Montage d'un tmpfs de 64 Kio refusé ici : disque plein non vérifié");
    // Runs on an early return from a failed check as well. Declared after point, it is destroyed
    // first, so the disk is unmounted before the temporary folder is removed. MNT_DETACH lets that
    // work even while a file is open.
    auto demontage = qScopeGuard([&] { ::umount2(montage.constData(), MNT_DETACH); });
    const QString sortie = point.path() + "/agenda.ics";
    // Has to be written before the filler, while there is still room for it.
    ecrit_fichier(sortie, "ancien calendrier");
    QFile bourrage(point.path() + "/bourrage");
    // Unbuffered, so that a write reports at once what the disk accepted; a buffer would let the
    // loop run on past the full disk. The loop stops at the first block that is not written whole.
    QVERIFY(bourrage.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    while (bourrage.write(QByteArray(4096, 'b')) == 4096) {
    }
    bourrage.close();

    std::vector<std::string> omissions;
    QString message;
    try {
        // Without an exception, message stays empty and the comparison below fails.
        exporte_ics(QFile::encodeName(sortie).toStdString(), QFile::encodeName(donnees_).toStdString(), omissions);
    } catch (const ErreurTavelorn& erreur) {
        message = QString::fromStdString(erreur.what());
    }
    QCOMPARE(message, "écriture de « " + sortie + " » impossible : Disque plein");
    QFile ancien(sortie);
    QVERIFY(ancien.open(QIODevice::ReadOnly));
    QCOMPARE(ancien.readAll(), QByteArray("ancien calendrier"));
    QCOMPARE(QDir(point.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({"agenda.ics", "bourrage"}));
}

// The real program with no display, while a desk holds its exclusive locks
// on the files it reads: no conflict, the whole calendar, the data untouched.
void TestExportationIcs::commande_sans_affichage()
{
    // The locks are held by this process until the function returns, so they cover the child's
    // whole run. An export that asked for a conflicting lock on these files would be refused or
    // would wait.
    VerrouDuBureau alarmes(donnees_ + "/ALARME");
    VerrouDuBureau jour(donnees_ + "/16_12_26.ENG");
    VerrouDuBureau memo_du_jour(donnees_ + "/16_12_26.TAV");
    QVERIFY(alarmes.pris && jour.pris && memo_du_jour.pris);
    const QByteArray avant = etat_du_dossier(donnees_);
    const QString sortie = base_.filePath("sortie/commande.ics");

    const Sortie s = lance({"--exporter-ics", sortie, donnees_}, base_.path());
    QCOMPARE(s.code, 0);
    // What is left out is reported on the error stream, yet the status is 0: an omission does not
    // make the export fail.
    QVERIFY2(s.erreurs.startsWith("tavelorn : « ALARME » : les 100 derniers octets"), qPrintable(s.erreurs));
    QCOMPARE(etat_du_dossier(donnees_), avant);
    // Today is the machine's: the alarms are there whatever the date.
    const QJsonObject calendrier = lit_calendrier(sortie);
    // Repeating alarms are exported on any date, whereas the fixture's slots disappear once their
    // day is past.
    QVERIFY(!evenement(calendrier, "Lever").isEmpty());
    QVERIFY(!evenement(calendrier, "Réunion du club").isEmpty());
    QCOMPARE(QDir(base_.filePath("sortie")).entryList({".tavelorn-ics-*"}, QDir::Files | QDir::Hidden), QStringList());
}

void TestExportationIcs::dossier_courant_par_defaut()
{
    const QByteArray avant = etat_du_dossier(donnees_);
    const QString sortie = base_.filePath("sortie/courant.ics");
    // No data folder is given, so the child has to take its working directory, which is set here
    // to the data folder.
    const Sortie s = lance({"--exporter-ics", sortie}, donnees_);
    QCOMPARE(s.code, 0);
    QCOMPARE(etat_du_dossier(donnees_), avant);
    // An alarm with a date is kept even when that date is past, so this holds whatever day the
    // machine is on.
    QVERIFY(!evenement(lit_calendrier(sortie), "Dentiste").isEmpty());
}

void TestExportationIcs::erreurs_de_commande_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // "@base" and "@donnees" stand for the temporary paths; erreurs_de_commande() replaces them in
    // the arguments and in the expected message.
    const QString sortie = "@base/sortie/erreur.ics";
    QTest::newRow("sans argument") << QStringList{"--exporter-ics"} << 2
                                   << "tavelorn : il manque le nom du fichier à écrire\n"
                                      "usage : tavelorn --exporter-ics FICHIER.ics [dossier]\n";
    QTest::newRow("trop d'arguments") << QStringList{"--exporter-ics", sortie, "@donnees", "de plus"} << 2
                                      << "tavelorn : trop d'arguments\n"
                                         "usage : tavelorn --exporter-ics FICHIER.ics [dossier]\n";
    // From here on the command is well formed but cannot be carried out: the status is 1 instead
    // of 2, and the message ends by saying that nothing was written, without the usage line.
    QTest::newRow("dossier de sortie absent")
        << QStringList{"--exporter-ics", "@base/absent/erreur.ics", "@donnees"} << 1
        << "tavelorn : écriture de « @base/absent/erreur.ics » impossible : Fichier introuvable ; rien n'a été écrit\n";
    QTest::newRow("dossier des données absent")
        << QStringList{"--exporter-ics", sortie, "@base/nulle part"} << 1
        << "tavelorn : dossier des données « @base/nulle part » illisible : Fichier introuvable ; rien n'a été écrit\n";
    QTest::newRow("dossier des données qui est un fichier")
        << QStringList{"--exporter-ics", sortie, "@donnees/TAV"} << 1
        << "tavelorn : dossier des données « @donnees/TAV » illisible : ce n'est pas un dossier ; rien n'a été "
           "écrit\n";
    // The output named here is an existing data file, so the refusal must come before anything is
    // opened for writing.
    QTest::newRow("sortie dans le dossier des données")
        << QStringList{"--exporter-ics", "@donnees/ALARME", "@donnees"} << 1
        << "tavelorn : « @donnees/ALARME » serait écrit dans le dossier des données, que l'exportation ne modifie "
           "jamais : choisissez un autre dossier ; rien n'a été écrit\n";
}

// A French message, a status that is not zero, and nothing written anywhere.
void TestExportationIcs::erreurs_de_commande()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);
    for (QString& argument : arguments)
        argument.replace("@base", base_.path()).replace("@donnees", donnees_);
    message.replace("@base", base_.path()).replace("@donnees", donnees_);

    const QByteArray donnees_avant = etat_du_dossier(donnees_);
    // A snapshot does not enter subfolders, so "sortie" gets one of its own. This one would show a
    // folder such as "absent" or "nulle part" if the command created it.
    const QByteArray base_avant = etat_du_dossier(base_.path());
    const QByteArray sorties_avant = etat_du_dossier(base_.filePath("sortie"));
    const Sortie s = lance(arguments, base_.path());
    QCOMPARE(s.code, code);
    // The whole error stream is compared, so an extra line, for instance a warning from a library,
    // fails the test too.
    QCOMPARE(s.erreurs, message);
    QCOMPARE(etat_du_dossier(donnees_), donnees_avant);
    QCOMPARE(etat_du_dossier(base_.path()), base_avant);
    QCOMPARE(etat_du_dossier(base_.filePath("sortie")), sorties_avant);
}

TAV_TEST_NOYAU_MAIN(TestExportationIcs)
#include "test_exportation_ics.moc"
