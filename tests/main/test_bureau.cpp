/*
 * Works the desk window as a user would and compares what it shows, the sounds it asks for and the
 * exact bytes of its files. init() empties the working directory, so a test first writes the files
 * it needs, then opens the desk at a chosen instant, acts, and reads the files back. Time moves
 * only when a test sets the clock; tic_reel() then makes one of the desk's two timers tick. Sounds
 * land in the recorder instead of a loudspeaker. The last two tests start the real program in a
 * directory of its own.
 */
#include "tests/support/soutien_fenetres.h"

#include "alarms/message_alarme.h"
#include "info/menu_general.h"
#include "main/form1.h"
#include "main/splash.h"
#include "controles/bulle.h"
#include "systeme/cp1252.h"
#include "controles/edit_limite.h"
#include "controles/label_cliquable.h"
#include "controles/memo_limite.h"
#include "systeme/signaux.h"
#include "systeme/temps.h"
#include "saints/saints.h"
#include "widgets/horloge.h"
#include "widgets/label3d.h"
#include "systeme/fichier_atomique.h"
#include "storage/fichiers.h"
#include "tests/support/sans_privileges.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
#include <QClipboard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextCursor>
#include <QTimeZone>
#include <QTimer>
#include <QToolTip>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <memory>

namespace {

// A Saturday in week 50. At 11:00 the current slot is the fourth, since slot 1 stands for 08h00.
const QDateTime quatorze_decembre(QDate(1996, 12, 14), QTime(11, 0));

// Closes each message box as it opens, keeping its text: a box left open in
// a tick or a page turn would hold the test.
class FermeLesBoites
{
public:
    FermeLesBoites()
    {
        // The timer keeps firing inside the box's own event loop, which is how a box can be
        // answered while the call that opened it is still blocked.
        QObject::connect(&minuterie_, &QTimer::timeout, [this] {
            if (auto boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                textes << boite->text();
                boite->accept();
            }
        });
        minuterie_.start(20);
    }
    // After this a box stays open until someone else answers it, so call it once no more are
    // expected.
    void arrete() { minuterie_.stop(); }

    QStringList textes;

private:
    QTimer minuterie_;
};

// For 14 December 1996 and ".TAV" this gives "14_12_96.TAV"; day and month have two digits, as in
// "01_01_97".
QString nom_jour_fichier(const QDate& date, const char* extension)
{
    return QString::fromStdString(nom_fichier_jour(date.day(), date.month(), date.year())) + QLatin1String(extension);
}

// Latin-1 and Windows-1252 agree from 0xA0 up, so this holds for "é" or "û". It would not do for
// the euro sign or "œ", which Latin-1 lacks.
QByteArray octets_cp1252(const char* utf8)
{
    return QString::fromUtf8(utf8).toLatin1();
}

std::string texte_cp1252(const char* utf8)
{
    return octets_cp1252(utf8).toStdString();
}

// Types any text, accents included (QTest::keyClicks takes ASCII only).
void tape(QWidget* widget, const QString& texte)
{
    for (QChar c : texte)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

// Builds the whole 806-byte slot file: 13 texts of 61 bytes each, padded with zeros, then 13 bell
// bytes from offset 793. Slot 6 (13h00) has its text at 61 * 5 = 305 and its bell at 798. Texts
// may have at most 60 bytes, so that a zero ends each one; entries left out of the arrays stay
// zero.
QByteArray agenda_attendu(const std::array<QByteArray, 13>& textes, const std::array<char, 13>& cloches)
{
    QByteArray octets(806, '\0');
    for (int k = 0; k < 13; ++k) {
        octets.replace(61 * k, textes[k].size(), textes[k]);
        octets[793 + k] = cloches[k];
    }
    return octets;
}

// One 37-byte record: the date "dd/mm" from byte 0, a zero, then the name from byte 6 with zeros
// after it. A saints file is a plain run of such records, so two results can be joined with +.
QByteArray enregistrement_saint(const char* date, const char* nom)
{
    QByteArray octets(37, '\0');
    octets.replace(0, int(qstrlen(date)), date);
    const QByteArray nom_octets = octets_cp1252(nom);
    octets.replace(6, nom_octets.size(), nom_octets);
    return octets;
}

// Writes record k of the alarm file through the program's own functions, passing by way of the
// global fiche_alarme, which it overwrites. Callers set the data directory first and write before
// the desk opens. Frequency 0 is every day; the tables below use 3 for Tuesday and 4 for
// Wednesday.
void ecrit_alarme_test(int k, const char* heure, bool repete, int frequence, const char* date,
                       const char* son, const char* texte)
{
    ouvre_alarmes();
    // Starts from a blank record so that nothing of the one written before slips in.
    fiche_alarme = TFicheAlarme{};
    fiche_alarme.heure = heure;
    fiche_alarme.repete = repete ? 1 : 0;
    fiche_alarme.frequence = std::int16_t(frequence);
    fiche_alarme.date = date;
    fiche_alarme.son = son;
    fiche_alarme.texte = texte_cp1252(texte);
    // An alarm without text only sounds; it opens no message.
    fiche_alarme.affiche_texte = *texte ? 1 : 0;
    ecrit_alarme(k);
    ferme_alarmes();
}

// What the alarm message shows: its "late" line, wherever it stands, then
// the alarm's own text.
QString message_montre()
{
    const QString texte = enfant<QLabel>(message_alarme, "Label1")->text();
    auto mention = message_alarme->findChild<QLabel*>(QStringLiteral("mention"));
    // The late line counts only while it is visible and not empty, giving for example "En retard :
    // alarme de 13h30", a line break, then "Dentiste".
    return mention && mention->isVisible() && !mention->text().isEmpty() ? mention->text() + '\n' + texte : texte;
}

// Lets every message shown go by, as the user clicks "OK" on each.
QStringList messages_lus()
{
    QStringList montres;
    // Ends because each click either brings the next waiting text or hides the window before it
    // returns, so each message is read once.
    while (message_alarme->isVisible()) {
        montres << message_montre();
        clic_reel(enfant<QWidget>(message_alarme, "ok"));
    }
    return montres;
}

} // namespace

// Holds at most one desk at a time, while the sound recorder and the alarm message serve all the
// tests.
class TestBureau : public QObject
{
    Q_OBJECT

    LecteurEnregistreur lecteur;
    // Owned here and not by the test, so cleanup() can destroy the desk even when a check failed
    // halfway.
    std::unique_ptr<TForm1> bureau;

    // The clock is set before the desk is built, because the desk takes its first page from it. A
    // desk that never appears ends the run with qFatal(): QVERIFY cannot be used in a function
    // that returns a value.
    TForm1* ouvre_bureau(const QDateTime& instant)
    {
        fixe_maintenant(instant);
        // The new desk is built before the old one is destroyed, so a test that opens a second one
        // must reset bureau first.
        bureau = std::make_unique<TForm1>();
        bureau->show();
        if (!QTest::qWaitForWindowExposed(bureau.get()))
            qFatal("desk not exposed");
        return bureau.get();
    }

    // The desk as the user's active window, so that typed keys reach its focus.
    TForm1* ouvre_bureau_actif(const QDateTime& instant)
    {
        TForm1* f = ouvre_bureau(instant);
        QApplication::setActiveWindow(f);
        if (!QTest::qWaitForWindowActive(f))
            qFatal("desk not active");
        return f;
    }

    // Closing comes before destruction because it is the close that writes the pages; the files
    // can be read as soon as this returns.
    void ferme_bureau()
    {
        bureau->close();
        bureau.reset();
    }

private slots:
    void initTestCase()
    {
        installe_lecteur_son(&lecteur);
        // Made without a parent, so it outlives every desk that the tests open and destroy.
        message_alarme = new Tmessage_alarme;
    }

    void init()
    {
        // The day files, the saints, the alarms and the configuration all lie in the working
        // directory, so one test's files would change the next one's start.
        vide_le_dossier(QDir::currentPath());
        lecteur.joues.clear();
    }

    void cleanup()
    {
        // A failed check leaves no message waiting for the next test.
        while (message_alarme->isVisible())
            message_alarme->accept();
        // The desk goes while the clock is still held, so nothing it does on its way out sees the
        // real time.
        bureau.reset();
        libere_maintenant();
        // A signal raised here armed the grace period that ends a real program.
        ::alarm(0);
    }

    void demarre_sur_la_page_du_jour()
    {
        TForm1* f = ouvre_bureau(quatorze_decembre);
        QCOMPARE(f->windowTitle(), QStringLiteral("TAVELORN 2.32"));
        QCOMPARE(f->size(), QSize(411, 455));
        // Equal minimum and maximum sizes are what keeps the window from being resized.
        QCOMPARE(f->minimumSize(), f->maximumSize());
        QVERIFY(f->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(f->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(texte_label(f, "jour"), QStringLiteral("Samedi "));
        QCOMPARE(texte_label(f, "date_jour"), QStringLiteral("14"));
        QCOMPARE(texte_label(f, "mois"), QStringLiteral("Décembre "));
        QCOMPARE(texte_label(f, "annee"), QStringLiteral("1996"));
        QCOMPARE(texte_label(f, "semaine"), QStringLiteral("Semaine 50"));
        // Present but empty: lit_fichier() would give "<absent>" for a missing file. The single
        // zero byte appears only once the page has been left.
        QCOMPARE(lit_fichier("14_12_96.TAV"), QByteArray());
        QCOMPARE(lit_fichier("14_12_96.ENG"), QByteArray(806, '\0'));
        QCOMPARE(lit_fichier("TAV.CFG").size(), 241);
        // Timer1 watches the hour's bells and the current slot every 30 seconds, Timer2 the alarms
        // every minute; the tests below make each tick on its own.
        QCOMPARE(enfant<QTimer>(f, "Timer1")->interval(), 30000);
        QVERIFY(enfant<QTimer>(f, "Timer1")->isActive());
        QCOMPARE(enfant<QTimer>(f, "Timer2")->interval(), 60000);
        QVERIFY(enfant<QTimer>(f, "Timer2")->isActive());
    }

    // Places are relative to each control's parent: "champ1" is measured inside the day page, not
    // inside the window. The day page and the note page have the same rectangle since one takes
    // the other's place.
    void controles_a_leur_place_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QRect>("place");
        QTest::newRow("bloc") << "bloc" << QRect(22, 431, 129, 17);
        QTest::newRow("menu") << "menu" << QRect(176, 430, 129, 17);
        QTest::newRow("quitter") << "quitter" << QRect(326, 430, 67, 17);
        QTest::newRow("HORLOGE1") << "HORLOGE1" << QRect(252, 4, 154, 154);
        QTest::newRow("HORLOGE2") << "HORLOGE2" << QRect(251, 4, 154, 154);
        QTest::newRow("calculette1") << "calculette1" << QRect(14, 16, 218, 122);
        QTest::newRow("calendrier") << "calendrier" << QRect(11, 147, 387, 278);
        QTest::newRow("bloc_note") << "bloc_note" << QRect(11, 147, 387, 278);
        QTest::newRow("mois") << "mois" << QRect(22, 20, 80, 15);
        QTest::newRow("annee") << "annee" << QRect(20, 40, 80, 15);
        QTest::newRow("fond_date") << "fond_date" << QRect(110, 18, 51, 45);
        QTest::newRow("jour") << "jour" << QRect(20, 64, 60, 15);
        QTest::newRow("saint_du_jour") << "saint_du_jour" << QRect(96, 66, 69, 15);
        QTest::newRow("edit_bloc_calendrier") << "edit_bloc_calendrier" << QRect(18, 80, 149, 167);
        QTest::newRow("semaine") << "semaine" << QRect(104, 252, 60, 15);
        QTest::newRow("h1") << "h1" << QRect(218, 22, 30, 14);
        QTest::newRow("h13") << "h13" << QRect(218, 238, 30, 14);
        QTest::newRow("champ1") << "champ1" << QRect(250, 23, 111, 16);
        QTest::newRow("champ13") << "champ13" << QRect(250, 239, 111, 16);
        QTest::newRow("a13") << "a13" << QRect(361, 239, 11, 11);
        QTest::newRow("corne_gauche") << "corne_gauche" << QRect(1, 248, 35, 20);
        QTest::newRow("corne_droite") << "corne_droite" << QRect(349, 248, 35, 20);
        QTest::newRow("edit_bloc_note") << "edit_bloc_note" << QRect(26, 56, 333, 203);
    }

    void controles_a_leur_place()
    {
        QFETCH(QString, nom);
        QFETCH(QRect, place);
        TForm1* f = ouvre_bureau(quatorze_decembre);
        QCOMPARE(enfant<QWidget>(f, nom.toLatin1().constData())->geometry(), place);
    }

    // The pixel sizes checked in these tests hold only with the substitute fonts; a machine
    // without them fails here, with a clear reason.
    void polices_de_substitution()
    {
        QFont times(QStringLiteral("Times New Roman"));
        times.setPixelSize(13);
        QCOMPARE(QFontInfo(times).family(), QStringLiteral("Liberation Serif"));
        QFont arial(QStringLiteral("Arial"));
        QCOMPARE(QFontInfo(arial).family(), QStringLiteral("Liberation Sans"));
    }

    void memo_et_creneau_retrouves_apres_deux_tours()
    {
        TForm1* f = ouvre_bureau(quatorze_decembre);
        auto memo = enfant<QPlainTextEdit>(f, "edit_bloc_calendrier");
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("Ligne un"));
        QTest::keyClick(memo, Qt::Key_Return);
        tape(memo, QStringLiteral("Ligne deux é€"));
        auto creneau = enfant<QLineEdit>(f, "champ1");
        // Exactly as long as a slot allows, so the "h" typed after it is the 61st character and
        // must be refused.
        const QString soixante = QStringLiteral("Rendez-vous chez le notaire, 12 rue des Lilas, 2e etage gauc");
        QCOMPARE(soixante.size(), 60);
        creneau->setFocus();
        QTest::keyClicks(creneau, soixante + QStringLiteral("h"));
        QCOMPARE(creneau->text(), soixante);

        // Turning the page writes the 14th and loads the empty 15th; turning back has to read the
        // 14th again from its files.
        clique(f, "corne_droite");
        QCOMPARE(texte_label(f, "date_jour"), QStringLiteral("15"));
        QCOMPARE(memo->toPlainText(), QString());
        QCOMPARE(creneau->text(), QString());
        clique(f, "corne_gauche");
        QCOMPARE(texte_label(f, "date_jour"), QStringLiteral("14"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("Ligne un\nLigne deux é€"));
        QCOMPARE(creneau->text(), soixante);

        // 8 bytes for the first line, 2 for CR LF, 13 for the second with "é" and the euro sign
        // one byte each, and the closing zero: 24.
        QCOMPARE(lit_fichier("14_12_96.TAV"), QByteArray("Ligne un\r\nLigne deux \xe9\x80\0", 24));
        QCOMPARE(lit_fichier("14_12_96.ENG"), agenda_attendu({soixante.toLatin1()}, {}));
        QCOMPARE(lit_fichier("15_12_96.TAV"), QByteArray(1, '\0'));
    }

    // The turns that are easy to get wrong: over a year's end in both directions, and over the end
    // of February in a leap year (2024) and in a common one (2023). The space after each day and
    // month name is part of the label's text.
    void pages_tournees_data()
    {
        QTest::addColumn<QDate>("depart");
        QTest::addColumn<bool>("en_avant");
        QTest::addColumn<QString>("jour");
        QTest::addColumn<QString>("date_jour");
        QTest::addColumn<QString>("mois");
        QTest::addColumn<QString>("annee");
        QTest::newRow("31/12/1999 vers l'an 2000") << QDate(1999, 12, 31) << true << "Samedi " << "01" << "Janvier " << "2000";
        QTest::newRow("01/01/2000 vers 1999") << QDate(2000, 1, 1) << false << "Vendredi " << "31" << "Décembre " << "1999";
        QTest::newRow("28/02/2024 bissextile") << QDate(2024, 2, 28) << true << "Jeudi " << "29" << "Février " << "2024";
        QTest::newRow("28/02/2023 non bissextile") << QDate(2023, 2, 28) << true << "Mercredi " << "01" << "Mars " << "2023";
        QTest::newRow("01/03/2024 vers le 29") << QDate(2024, 3, 1) << false << "Jeudi " << "29" << "Février " << "2024";
        QTest::newRow("01/03/2023 vers le 28") << QDate(2023, 3, 1) << false << "Mardi " << "28" << "Février " << "2023";
        QTest::newRow("samedi vers dimanche") << QDate(1996, 12, 14) << true << "Dimanche " << "15" << "Décembre " << "1996";
        QTest::newRow("dimanche vers samedi") << QDate(1996, 12, 15) << false << "Samedi " << "14" << "Décembre " << "1996";
    }

    void pages_tournees()
    {
        QFETCH(QDate, depart);
        QFETCH(bool, en_avant);
        TForm1* f = ouvre_bureau(QDateTime(depart, QTime(11, 0)));
        clique(f, en_avant ? "corne_droite" : "corne_gauche");
        QTEST(texte_label(f, "jour"), "jour");
        QTEST(texte_label(f, "date_jour"), "date_jour");
        QTEST(texte_label(f, "mois"), "mois");
        QTEST(texte_label(f, "annee"), "annee");
        // init() cleared the recorder, so this demands exactly one sound for one turn, and none
        // for opening the desk.
        QCOMPARE(lecteur.joues, std::vector<std::string>{repertoire_donnees + "papier.wav"});
    }

    // The purge happens at the start, so the files of the 181 days before are laid out before the
    // desk opens.
    void purge_des_jours_anciens()
    {
        const QDate aujourdhui = quatorze_decembre.date();
        for (int n = 1; n <= 181; ++n) {
            ecrit_fichier(nom_jour_fichier(aujourdhui.addDays(-n), ".TAV"), QByteArray("x\0", 2));
            ecrit_fichier(nom_jour_fichier(aujourdhui.addDays(-n), ".ENG"), QByteArray(806, '\0'));
        }
        ouvre_bureau(quatorze_decembre);
        for (int n = 1; n <= 181; ++n) {
            // Days 1 to 4 are recent enough to stay and days 5 to 179 go. Days 180 and 181 lie
            // beyond the reach of the purge, which does not look further back.
            const bool garde = n <= 4 || n >= 180;
            for (const char* extension : {".TAV", ".ENG"})
                QVERIFY2(QFile::exists(nom_jour_fichier(aujourdhui.addDays(-n), extension)) == garde,
                         qPrintable(QString::number(n) + extension));
        }
    }

    void fermeture_avec_chaque_page_data()
    {
        QTest::addColumn<bool>("page_note");
        QTest::addColumn<bool>("par_quitter");
        QTest::newRow("page du jour, Quitter") << false << true;
        QTest::newRow("page du jour, case de fermeture") << false << false;
        QTest::newRow("bloc-notes, Quitter") << true << true;
        QTest::newRow("bloc-notes, case de fermeture") << true << false;
    }

    // Leaves the desk from either page by either way out and expects the same care for both texts.
    // The second opening shows that what was written can be read back.
    void fermeture_avec_chaque_page()
    {
        QFETCH(bool, page_note);
        QFETCH(bool, par_quitter);
        TForm1* f = ouvre_bureau(quatorze_decembre);
        auto memo = enfant<QPlainTextEdit>(f, "edit_bloc_calendrier");
        auto note = enfant<QPlainTextEdit>(f, "edit_bloc_note");
        auto bloc = enfant<QLabel>(f, "bloc");
        QTest::keyClicks(memo, QStringLiteral("Courses"));

        clique(f, "bloc");
        QVERIFY(note->isVisible());
        QVERIFY(!memo->isVisible());
        // The word names the page that a click would lead to, not the one in view.
        QCOMPARE(bloc->text(), QStringLiteral("Bloc-Calendrier"));
        QCOMPARE(bloc->toolTip(), QStringLiteral("Cliquez pour accèder au Bloc-Calendier"));
        QVERIFY(note->hasFocus());
        // The day's memo is already on disk here: switching to the notes saves it, without waiting
        // for the close.
        QCOMPARE(lit_fichier("14_12_96.TAV"), QByteArray("Courses\0", 8));
        QTest::keyClicks(note, QStringLiteral("Pain"));
        QTest::keyClick(note, Qt::Key_Return);
        QTest::keyClicks(note, QStringLiteral("Lait"));
        if (!page_note) {
            clique(f, "bloc");
            QCOMPARE(bloc->text(), QStringLiteral("Bloc-Notes"));
            QCOMPARE(bloc->toolTip(), QStringLiteral("Cliquez pour accèder au Bloc-Notes"));
            QVERIFY(memo->hasFocus());
            QCOMPARE(memo->toPlainText(), QStringLiteral("Courses"));
            // Puts the caret behind the reloaded text, so that the next words are added at its
            // end.
            QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(memo, QStringLiteral(" et banque"));
        }
        if (par_quitter)
            clique(f, "quitter");
        else
            f->close();
        QVERIFY(!f->isVisible());
        // The first desk must be gone before the second is built below, or both would be alive on
        // the same files.
        bureau.reset();

        // Expected on each row: when the day page is in view at the close, the note was saved on
        // leaving it. "Pain", CR LF, "Lait" and the zero make 11 bytes.
        QCOMPARE(lit_fichier("TAV"), QByteArray("Pain\r\nLait\0", 11));
        QCOMPARE(lit_fichier("14_12_96.TAV"),
                 page_note ? QByteArray("Courses\0", 8) : QByteArray("Courses et banque\0", 18));

        f = ouvre_bureau(quatorze_decembre);
        QCOMPARE(enfant<QPlainTextEdit>(f, "edit_bloc_calendrier")->toPlainText(),
                 page_note ? QStringLiteral("Courses") : QStringLiteral("Courses et banque"));
        clique(f, "bloc");
        QCOMPARE(enfant<QPlainTextEdit>(f, "edit_bloc_note")->toPlainText(), QStringLiteral("Pain\nLait"));
    }

    // The saints file has records for the 14th and the 16th only. The 15th finds none and the
    // label keeps the name it showed, and a name longer than 20 characters is cut.
    void saint_du_fichier_du_mois()
    {
        ecrit_fichier("SAINT12", enregistrement_saint("14/12", "Jean de la Croix")
                                     + enregistrement_saint("16/12", "Alice de Schaerbeek et Co"));
        TForm1* f = ouvre_bureau(quatorze_decembre);
        QCOMPARE(texte_label(f, "saint_du_jour"), QStringLiteral("Jean de la Croix"));
        clique(f, "corne_droite");
        QCOMPARE(texte_label(f, "saint_du_jour"), QStringLiteral("Jean de la Croix"));
        clique(f, "corne_droite");
        // The name has 25 characters in the file; the first 20 end with the space after
        // "Schaerbeek".
        QCOMPARE(texte_label(f, "saint_du_jour"), QStringLiteral("Alice de Schaerbeek "));
    }

    void echec_de_sauvegarde_puis_reprise()
    {
        TForm1* f = ouvre_bureau(quatorze_decembre);
        QTest::keyClicks(enfant<QWidget>(f, "edit_bloc_calendrier"), QStringLiteral("Premier"));
        QVERIFY(QFile::remove("14_12_96.TAV"));
        // A folder under the file's name makes the save fail for any user, root included.
        QVERIFY(QDir().mkdir("14_12_96.TAV"));
        auto message = std::make_shared<QString>();
        auto vu = agit_sur_modal("QMessageBox", [message](QWidget* boite) {
            *message = texte_boite(boite);
            static_cast<QMessageBox*>(boite)->accept();
        });
        clique(f, "corne_droite");
        QVERIFY(*vu);
        QCOMPARE(*message, QStringLiteral("Accès au fichier refusé."));
        // The page must not turn, because the typed text exists nowhere but in this memo.
        QCOMPARE(texte_label(f, "date_jour"), QStringLiteral("14"));

        QVERIFY(QDir().rmdir("14_12_96.TAV"));
        // The same click again, with nothing retyped: the text was kept and is written now.
        clique(f, "corne_droite");
        QCOMPARE(texte_label(f, "date_jour"), QStringLiteral("15"));
        QCOMPARE(lit_fichier("14_12_96.TAV"), QByteArray("Premier\0", 8));
    }

    // Here saving the 14th succeeds and loading the 15th fails. The desk then shows the 15th empty
    // and locked, and must never write that emptiness, or the 14th's text, under the 15th's name.
    void echec_de_chargement_ne_sauve_pas_la_page_d_avant()
    {
        TForm1* f = ouvre_bureau(quatorze_decembre);
        auto memo = enfant<QPlainTextEdit>(f, "edit_bloc_calendrier");
        QTest::keyClicks(memo, QStringLiteral("Quatorze"));
        QTest::keyClicks(enfant<QWidget>(f, "champ3"), QStringLiteral("Dentiste"));
        QVERIFY(QDir().mkdir("15_12_96.TAV"));
        auto vu = agit_sur_modal("QMessageBox", [](QWidget* boite) { static_cast<QMessageBox*>(boite)->accept(); });
        clique(f, "corne_droite");
        QVERIFY(*vu);
        QCOMPARE(texte_label(f, "date_jour"), QStringLiteral("15"));
        QCOMPARE(memo->toPlainText(), QString());
        QVERIFY(memo->isReadOnly());
        QCOMPARE(enfant<QLineEdit>(f, "champ3")->text(), QString());

        // Setting a bell writes the slot file at once, so on a page that was not loaded even this
        // gesture must do nothing.
        double_clic_reel(enfant<QWidget>(f, "h3"));
        clique(f, "corne_gauche");
        QVERIFY(QFileInfo("15_12_96.TAV").isDir());
        // Neither the double click nor leaving the page may have created the slot file.
        QVERIFY(!QFile::exists("15_12_96.ENG"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("Quatorze"));
        QVERIFY(!memo->isReadOnly());
        QCOMPARE(enfant<QLineEdit>(f, "champ3")->text(), QStringLiteral("Dentiste"));
    }

    // However the saints file of the new month fails, the page turns whole:
    // its own memo, slots and bells, the saint blank and told once; nothing
    // of the day before reaches the new day's files.
    void page_tournee_malgre_les_saints_illisibles_data()
    {
        QTest::addColumn<QString>("panne");
        QTest::addColumn<QString>("geste");
        // Four ways for the file to be unreadable times three ways to turn the page: 12 rows.
        for (const char* panne : {"dossier", "mode 000", "lien mort", "verrouillé"})
            for (const char* geste : {"coin", "Alt+Droite", "Alt+Début"})
                QTest::addRow("%s, %s", panne, geste) << QString::fromUtf8(panne) << QString::fromUtf8(geste);
    }

    void page_tournee_malgre_les_saints_illisibles()
    {
        QFETCH(QString, panne);
        QFETCH(QString, geste);
        const QByteArray memo_du_31 = QByteArray("Bilan annuel\0", 13);
        // The 31st has its bell in slot 1 and the 1st in slot 2, so a page mixed from both days
        // shows in the pictures "a1" and "a2".
        const QByteArray agenda_du_31 = agenda_attendu({"Inventaire"}, {1});
        const QByteArray memo_du_1er = QByteArray("Rendez-vous notaire 9h\0", 23);
        const QByteArray agenda_du_1er = agenda_attendu({"", "Notaire"}, {0, 1});
        ecrit_fichier("31_12_96.TAV", memo_du_31);
        ecrit_fichier("31_12_96.ENG", agenda_du_31);
        ecrit_fichier("01_01_97.TAV", memo_du_1er);
        ecrit_fichier("01_01_97.ENG", agenda_du_1er);
        TForm1* f = ouvre_bureau_actif(QDateTime(QDate(1997, 1, 1), QTime(11, 0)));
        // Opening on 1 January has already made SAINT01. Going back to December means that the
        // turn under test enters January afresh and has to read that file again.
        clic_reel(enfant<QWidget>(f, "corne_gauche"));
        QCOMPARE(texte_label(f, "date_jour"), QStringLiteral("31"));

        Fichier verrou;
        // Lives until the end of the test, so that the turns and the saves as well as the reading
        // happen without root's rights.
        std::unique_ptr<SansPrivileges> utilisateur;
        if (panne == QStringLiteral("dossier")) {
            QVERIFY(QFile::remove("SAINT01") && QDir().mkdir("SAINT01"));
        } else if (panne == QStringLiteral("mode 000")) {
            QVERIFY(QFile::setPermissions("SAINT01", {}));
            // Root reads every mode: the turn is made by a user who owns the folder.
            if (::geteuid() == 0) {
                // Done while still root, since an ordinary user cannot give files away. The filter
                // leaves out ".." but keeps ".", so the folder itself changes owner too and the
                // user can create files in it.
                for (const QString& nom : QDir::current().entryList(QDir::Files | QDir::Dirs | QDir::NoDotDot))
                    QVERIFY(::chown(QFile::encodeName(nom).constData(), utilisateur_nobody, ::getegid()) == 0);
                utilisateur = std::make_unique<SansPrivileges>();
                QVERIFY(::geteuid() == utilisateur_nobody);
            }
        } else if (panne == QStringLiteral("lien mort")) {
            // The link's target does not exist, so the name is there but opening it fails.
            QVERIFY(QFile::remove("SAINT01") && QFile::link("SAINT01.parti", "SAINT01"));
        } else {
            verrou.chemin = "SAINT01";
            // Keeps SAINT01 open in this test's hands while the desk tries to read it.
            QVERIFY(ouvre_existant(verrou));
        }
        // Has to be running before the turn: the box opens inside the click or the key press,
        // which would otherwise not return.
        FermeLesBoites boites;

        if (geste == QStringLiteral("coin"))
            clic_reel(enfant<QWidget>(f, "corne_droite"));
        else
            touche_reelle(f, geste == QStringLiteral("Alt+Droite") ? Qt::Key_Right : Qt::Key_Home, Qt::AltModifier);
        QCOMPARE(texte_label(f, "date_jour"), QStringLiteral("01"));
        auto memo = enfant<QPlainTextEdit>(f, "edit_bloc_calendrier");
        QCOMPARE(memo->toPlainText(), QStringLiteral("Rendez-vous notaire 9h"));
        QCOMPARE(enfant<QLineEdit>(f, "champ2")->text(), QStringLiteral("Notaire"));
        // The bell of the 31st is gone and that of the 1st is there, so the bells came from the
        // new day's file.
        QVERIFY(enfant<QLabel>(f, "a1")->pixmap().isNull());
        QVERIFY(!enfant<QLabel>(f, "a2")->pixmap().isNull());
        QCOMPARE(texte_label(f, "saint_du_jour"), QString());

        memo->moveCursor(QTextCursor::End);
        // A page that turned without its saint must still be a normal one: it takes text and saves
        // it.
        tape(memo, QStringLiteral(" (vu)"));
        clic_reel(enfant<QWidget>(f, "corne_gauche"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("Bilan annuel"));
        clic_reel(enfant<QWidget>(f, "corne_droite"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("Rendez-vous notaire 9h (vu)"));
        // Five rounds of the 20 ms timer, enough to catch a box that comes late before the count
        // is taken.
        QTest::qWait(100);
        boites.arrete();

        QCOMPARE(lit_fichier("01_01_97.TAV"), QByteArray("Rendez-vous notaire 9h (vu)\0", 28));
        QCOMPARE(lit_fichier("01_01_97.ENG"), agenda_du_1er);
        QCOMPARE(lit_fichier("31_12_96.TAV"), memo_du_31);
        QCOMPARE(lit_fichier("31_12_96.ENG"), agenda_du_31);
        // January is entered twice, yet the failure is told once.
        QCOMPARE(boites.textes.size(), 1);
        QVERIFY2(boites.textes.first().contains(QStringLiteral("Le saint du jour reste vide")),
                 qPrintable(boites.textes.first()));
        QFile::setPermissions("SAINT01", QFile::ReadOwner | QFile::WriteOwner);
    }

    // A page turned or left unchanged is not written again: a file the user
    // may read but not replace never keeps the page from turning.
    void page_inchangee_pas_reecrite()
    {
        // Leftovers after the zero byte are allowed, and only a save that
        // writes rewrites them.
        const QByteArray memo = octets_cp1252("Gardé") + QByteArray("\0reste", 6);
        ecrit_fichier("14_12_96.TAV", memo);
        TForm1* f = ouvre_bureau(quatorze_decembre);
        // Loading drops the zero byte and shows what follows it, so a rewrite would give different
        // bytes and be noticed below.
        QCOMPARE(enfant<QPlainTextEdit>(f, "edit_bloc_calendrier")->toPlainText(), QStringLiteral("Gardéreste"));
        clique(f, "corne_droite");
        QCOMPARE(texte_label(f, "date_jour"), QStringLiteral("15"));
        QCOMPARE(lit_fichier("14_12_96.TAV"), memo);
        // To the notes and back with nothing typed, so that both pages are left once.
        clique(f, "bloc");
        clique(f, "bloc");
        ferme_bureau();
        // A page whose file was created empty does get its closing zero when it is left, even if
        // nothing was typed.
        QCOMPARE(lit_fichier("15_12_96.TAV"), QByteArray(1, '\0'));
        QCOMPARE(lit_fichier("TAV"), QByteArray(1, '\0'));
    }

    // The second click of a double click that began on a window closing on
    // its first click is a click of its own on the desk beneath: no bell.
    void double_clic_commence_sur_le_menu_data()
    {
        QTest::addColumn<QString>("dessous");
        QTest::newRow("heure") << "h3";
        QTest::newRow("créneau") << "champ3";
    }

    // Places the menu so that its "m6" lies exactly over the target on the desk, then sends a
    // double click whose first half closes the menu and whose second half lands on the target.
    void double_clic_commence_sur_le_menu()
    {
        QFETCH(QString, dessous);
        TForm1* f = ouvre_bureau_actif(quatorze_decembre);
        menu_general = new Tmenu_general(f);
        // The bytes before the gesture; a bell set by mistake would be written at once and change
        // them.
        const QByteArray agenda = lit_fichier("14_12_96.ENG");
        QWidget* cible = enfant<QWidget>(f, dessous.toLatin1().constData());
        auto vu = agit_sur_modal("Tmenu_general", [cible](QWidget* menu) {
            QWidget* annuler = enfant<QWidget>(menu, "m6");
            // Moves the menu by the distance between the two centres, both taken in screen
            // coordinates.
            menu->move(menu->pos() + cible->mapToGlobal(cible->rect().center())
                       - annuler->mapToGlobal(annuler->rect().center()));
            // A window's move may take effect later, so the position is awaited before the click
            // is aimed.
            QTRY_COMPARE(annuler->mapToGlobal(annuler->rect().center()), cible->mapToGlobal(cible->rect().center()));
            double_clic_a_cheval(annuler, cible);
        });
        clic_reel(enfant<QWidget>(f, "menu"));
        QVERIFY(*vu);
        QVERIFY(menu_general->isHidden());
        QVERIFY(enfant<QLabel>(f, "a3")->pixmap().isNull());
        QCOMPARE(lit_fichier("14_12_96.ENG"), agenda);
        // A real double click there still sets the bell.
        double_clic_reel(cible);
        QVERIFY(!enfant<QLabel>(f, "a3")->pixmap().isNull());
        // Deleted by hand because the desk, its parent, is still alive here; the global is cleared
        // so that nothing reaches the dead menu.
        delete menu_general;
        menu_general = nullptr;
    }

    // Each line is 8 digits and CR LF, 10 bytes, so 500 and 600 lines make 5000 and 6000.
    void texte_long_fait_ailleurs_garde_data()
    {
        QTest::addColumn<bool>("page_note");
        QTest::addColumn<int>("lignes");
        QTest::newRow("mémo de 5000 caractères") << false << 500;
        QTest::newRow("mémo de 6000 caractères") << false << 600;
        QTest::newRow("note de 5000 caractères") << true << 500;
        QTest::newRow("note de 6000 caractères") << true << 600;
    }

    // A text written by other means can be as long as the memo's limit or longer. It must load
    // whole, take no further key, and go back to disk without losing its end.
    void texte_long_fait_ailleurs_garde()
    {
        QFETCH(bool, page_note);
        QFETCH(int, lignes);
        QByteArray texte;
        for (int k = 0; k < lignes; ++k)
            texte += QByteArray::number(k % 10).repeated(8) + "\r\n";
        const QByteArray contenu = texte + '\0';
        const QString fichier = page_note ? "TAV" : "14_12_96.TAV";
        ecrit_fichier(fichier, contenu);

        TForm1* f = ouvre_bureau(quatorze_decembre);
        if (page_note)
            clique(f, "bloc");
        auto memo = enfant<QPlainTextEdit>(f, page_note ? "edit_bloc_note" : "edit_bloc_calendrier");
        // Compared in stored bytes, where each line break counts two, since the widget's own
        // length would count one.
        QCOMPARE(texte_stocke(memo->toPlainText()).size(), size_t(texte.size()));
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("Z"));
        QVERIFY(!memo->toPlainText().contains(QLatin1Char('Z')));
        if (page_note) {
            // Leaving the page is the moment a save could cut the text; the file must still be
            // identical.
            clique(f, "bloc");
        } else {
            clique(f, "corne_droite");
            clique(f, "corne_gauche");
        }
        QCOMPARE(lit_fichier(fichier), contenu);
    }

    // The configuration is changed while the menu is open, as its dialog would do it; the desk
    // takes the new values over once the menu has closed.
    void menu_general_puis_configuration_appliquee()
    {
        TForm1* f = ouvre_bureau(quatorze_decembre);
        menu_general = new Tmenu_general(f);
        auto place = std::make_shared<QPoint>();
        auto vu = agit_sur_modal("Tmenu_general", [place](QWidget* menu) {
            *place = menu->pos();
            fiche_config.mode_video = 2;
            fiche_config.couleur_jour = 0x00FF00;
            // The lowest byte is red, so 0x0000FF is the pure red expected of the hands below, and
            // 0x00FF00 is green.
            fiche_config.couleur_aiguilles = 0x0000FF;
            static_cast<QDialog*>(menu)->reject();
        });
        clique(f, "menu");
        QVERIFY(*vu);
        // The menu's place is counted from the outer corner of the desk's frame, title bar
        // included.
        QCOMPARE(*place, f->frameGeometry().topLeft() + QPoint(168, 210));
        QVERIFY(enfant<QWidget>(f, "HORLOGE2")->isVisible());
        QVERIFY(!enfant<QWidget>(f, "HORLOGE1")->isVisible());
        QVERIFY(enfant<QWidget>(f, "calculette2")->isVisible());
        QCOMPARE(couleur_texte(enfant<QWidget>(f, "jour")), QColor(0, 255, 0));
        QCOMPARE(enfant<THORLOGE>(f, "HORLOGE2")->couleur_aiguille, QColor(255, 0, 0));
        // The desk is the menu's parent and will delete it; the global must not keep pointing to
        // it.
        menu_general = nullptr;
    }

    // The editor is modal and holds the double click until it closes, so its rejection is prepared
    // first.
    void double_clic_sur_le_saint_ouvre_l_editeur()
    {
        TForm1* f = ouvre_bureau(quatorze_decembre);
        saints = new Tsaints(f);
        auto vu = agit_sur_modal("Tsaints", [](QWidget* editeur) { static_cast<QDialog*>(editeur)->reject(); });
        double_clic_reel(enfant<QWidget>(f, "saint_du_jour"));
        QVERIFY(*vu);
        saints = nullptr;
    }

    // Calls the session manager's slot directly. It saves the page in view and leaves the desk
    // open, so it can be called again after switching to the notes.
    void fin_de_session_sauve_la_page_en_vue()
    {
        TForm1* f = ouvre_bureau(quatorze_decembre);
        QTest::keyClicks(enfant<QWidget>(f, "edit_bloc_calendrier"), QStringLiteral("Session"));
        f->commitDataRequest();
        QCOMPARE(lit_fichier("14_12_96.TAV"), QByteArray("Session\0", 8));
        clique(f, "bloc");
        QTest::keyClicks(enfant<QWidget>(f, "edit_bloc_note"), QStringLiteral("Note"));
        f->commitDataRequest();
        QCOMPARE(lit_fichier("TAV"), QByteArray("Note\0", 5));
    }

    // The window is built but not shown: its places, fonts and colours must be right from
    // construction.
    void fenetre_d_accueil()
    {
        TSplashForm accueil;
        QCOMPARE(accueil.size(), QSize(324, 200));
        QVERIFY(accueil.windowFlags() & Qt::FramelessWindowHint);
        auto titre = enfant<TLabel3D>(&accueil, "Label3D1");
        QCOMPARE(titre->geometry(), QRect(27, 104, 270, 63));
        QCOMPARE(titre->text(), QStringLiteral("Tavelorn"));
        QCOMPARE(titre->font().pixelSize(), 56);
        QCOMPARE(titre->ShadowColor(), QColor(Qt::black));
        auto chargement = enfant<TLabel3D>(&accueil, "Label3D2");
        QCOMPARE(chargement->geometry(), QRect(67, 172, 189, 24));
        QCOMPARE(chargement->text(), QStringLiteral("Chargement en cours ..."));
        QCOMPARE(couleur_texte(chargement), QColor(Qt::red));
        QVERIFY(!enfant<QLabel>(&accueil, "Image1")->pixmap().isNull());
    }

    // ---- Alarm watch ------------------------------------------------------

    void cloche_a_la_premiere_verification_de_son_heure_data()
    {
        QTest::addColumn<QTime>("depart");
        QTest::addColumn<QTime>("tic");
        QTest::addColumn<int>("creneau");
        QTest::newRow("09:30, cloche de 09h00: rien puis 10h00") << QTime(9, 30) << QTime(10, 0, 10) << 3;
        QTest::newRow("07:59:50, cloche de 08h00") << QTime(7, 59, 50) << QTime(8, 0, 20) << 1;
    }

    // A bell rings at the first check made in its own hour and not again. The hour in which the
    // desk starts counts as past: opened at 09:30, the 09h00 bell stays silent, and the 10h00 one
    // rings at 10:00:10.
    void cloche_a_la_premiere_verification_de_son_heure()
    {
        QFETCH(QTime, depart);
        QFETCH(QTime, tic);
        QFETCH(int, creneau);
        std::array<char, 13> cloches{};
        // For slot 1 the slot before would have index -1, so the bell is put on slot 1 itself,
        // which the next line sets anyway.
        cloches[creneau - 2 < 0 ? 0 : creneau - 2] = 1; // the hour of the start
        cloches[creneau - 1] = 1;
        ecrit_fichier("14_12_96.ENG", agenda_attendu({}, cloches));
        TForm1* f = ouvre_bureau(QDateTime(quatorze_decembre.date(), depart));
        QVERIFY(!enfant<QLabel>(f, ("a" + std::to_string(creneau)).c_str())->pixmap().isNull());
        // A tick at the unchanged start time: the bell of the starting hour must not ring.
        QVERIFY(tic_reel(enfant<QTimer>(f, "Timer1")));
        QVERIFY(lecteur.joues.empty());

        fixe_maintenant(QDateTime(quatorze_decembre.date(), tic));
        QVERIFY(tic_reel(enfant<QTimer>(f, "Timer1")));
        QCOMPARE(lecteur.joues, std::vector<std::string>{fiche_config.son_alarme_agenda});
        // The next regular tick, 30 seconds later and still in the same hour, must add nothing.
        fixe_maintenant(QDateTime(quatorze_decembre.date(), tic.addSecs(30)));
        QVERIFY(tic_reel(enfant<QTimer>(f, "Timer1")));
        QCOMPARE(lecteur.joues.size(), size_t(1));
    }

    // Before 08h00 the first slot is the current one and after 20h00 the last; in between it is
    // the hour less 7, so 13:20 gives slot 6. On a page other than today's no slot is, written
    // here as 0.
    void couleur_du_creneau_courant_data()
    {
        QTest::addColumn<QTime>("heure");
        QTest::addColumn<int>("jours_plus_loin");
        QTest::addColumn<int>("creneau");
        QTest::newRow("06:00, aujourd'hui: 08h00") << QTime(6, 0) << 0 << 1;
        QTest::newRow("22:00, aujourd'hui: 20h00") << QTime(22, 0) << 0 << 13;
        QTest::newRow("13:20, aujourd'hui: 13h00") << QTime(13, 20) << 0 << 6;
        QTest::newRow("06:00, demain: aucun") << QTime(6, 0) << 1 << 0;
        QTest::newRow("22:00, hier: aucun") << QTime(22, 0) << -1 << 0;
    }

    void couleur_du_creneau_courant()
    {
        QFETCH(QTime, heure);
        QFETCH(int, jours_plus_loin);
        QFETCH(int, creneau);
        TForm1* f = ouvre_bureau(QDateTime(quatorze_decembre.date(), heure));
        for (int n = 0; n < std::abs(jours_plus_loin); ++n)
            clique(f, jours_plus_loin > 0 ? "corne_droite" : "corne_gauche");
        QVERIFY(tic_reel(enfant<QTimer>(f, "Timer1")));
        // The count starts at 1, so an expected slot of 0 asks for black on all thirteen hours and
        // fields.
        for (int k = 1; k <= 13; ++k) {
            const QColor attendue = k == creneau ? QColor(Qt::red) : QColor(Qt::black);
            const std::string numero = std::to_string(k);
            QCOMPARE(couleur_texte(enfant<QWidget>(f, ("h" + numero).c_str())), attendue);
            QCOMPARE(couleur_texte(enfant<QWidget>(f, ("champ" + numero).c_str())), attendue);
        }
    }

    // A double click on the hour or on its field flips the bell and writes it straight away, while
    // the slot's text waits for the page to be saved.
    void double_clic_sur_13h00_et_son_champ()
    {
        TForm1* f = ouvre_bureau(quatorze_decembre);
        tape(enfant<QWidget>(f, "champ6"), QStringLiteral("Déjeuner"));
        auto cloche6 = enfant<QLabel>(f, "a6");
        QVERIFY(cloche6->pixmap().isNull());

        double_clic_reel(enfant<QWidget>(f, "h6"));
        QVERIFY(!cloche6->pixmap().isNull());
        std::array<char, 13> cloches{};
        cloches[5] = 1;
        // "Déjeuner" has been typed but is not in the file yet: only the bell byte was written.
        QCOMPARE(lit_fichier("14_12_96.ENG"), agenda_attendu({}, cloches));

        double_clic_reel(enfant<QWidget>(f, "champ6"));
        QVERIFY(cloche6->pixmap().isNull());
        QCOMPARE(lit_fichier("14_12_96.ENG"), agenda_attendu({}, {}));

        // A third flip leaves the bell on, so closing has to save both the text and the bell.
        double_clic_reel(enfant<QWidget>(f, "champ6"));
        ferme_bureau();
        std::array<QByteArray, 13> textes;
        textes[5] = octets_cp1252("Déjeuner");
        QCOMPARE(lit_fichier("14_12_96.ENG"), agenda_attendu(textes, cloches));
    }

    // Five alarms around 12:30, of which three are due: two repeat daily and the third has today's
    // date. The one with frequency 3 belongs to another weekday than this Saturday, and the last
    // has yesterday's date.
    void alarmes_par_minute()
    {
        fixe_repertoire_donnees();
        ecrit_alarme_test(0, "12:30", true, 0, "", "/sons/a.wav", "Réunion\r\nsalle 4");
        ecrit_alarme_test(1, "12:30", true, 0, "", "/sons/b.wav", "");
        ecrit_alarme_test(2, "12:31", false, 0, "14/12/1996", "/sons/c.wav", "");
        ecrit_alarme_test(3, "12:30", true, 3, "", "/sons/mardi.wav", "");
        ecrit_alarme_test(4, "12:30", false, 0, "13/12/1996", "/sons/hier.wav", "");
        const QByteArray alarmes = lit_fichier("ALARME");
        TForm1* f = ouvre_bureau(QDateTime(quatorze_decembre.date(), QTime(12, 29, 30)));

        auto texte = std::make_shared<QString>();
        auto vu = agit_sur_modal("Tmessage_alarme", [texte](QWidget* fenetre) {
            *texte = enfant<QLabel>(fenetre, "Label1")->text();
            QTest::mouseClick(enfant<QWidget>(fenetre, "ok"), Qt::LeftButton);
        });
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(12, 30, 5)));
        // One tick handles both alarms of the minute: two sounds in the order of the file, but one
        // message, as the second has no text.
        QVERIFY(tic_reel(enfant<QTimer>(f, "Timer2")));
        QTRY_VERIFY(*vu);
        // The break is stored as CR LF and shown as a plain newline.
        QCOMPARE(*texte, QStringLiteral("Réunion\nsalle 4"));
        QCOMPARE(lecteur.joues, (std::vector<std::string>{"/sons/a.wav", "/sons/b.wav"}));

        lecteur.joues.clear();
        // Still 12:30, so a minute that was already checked does not ring twice.
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(12, 30, 55)));
        QVERIFY(tic_reel(enfant<QTimer>(f, "Timer2")));
        QVERIFY(lecteur.joues.empty());

        // No tick fell in 12:31; its alarm must ring at this one all the same.
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(12, 32, 1)));
        QVERIFY(tic_reel(enfant<QTimer>(f, "Timer2")));
        QCOMPARE(lecteur.joues, std::vector<std::string>{"/sons/c.wav"});

        lecteur.joues.clear();
        // The clock goes back into a minute already handled, and nothing may ring again.
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(12, 30, 40)));
        QVERIFY(tic_reel(enfant<QTimer>(f, "Timer2")));
        QVERIFY(lecteur.joues.empty());
        // Checking must not write to the alarm file, not even for a dated alarm that has rung.
        QCOMPARE(lit_fichier("ALARME"), alarmes);
    }

    // Real ticks of the watch's own timer, with a message left open: every
    // alarm still rings in its minute, and the texts follow one another.
    void message_ouvert_pendant_les_alarmes_suivantes_data()
    {
        QTest::addColumn<bool>("sous_le_menu");
        QTest::newRow("message seul") << false;
        QTest::newRow("menu général ouvert") << true;
    }

    void message_ouvert_pendant_les_alarmes_suivantes()
    {
        QFETCH(bool, sous_le_menu);
        fixe_repertoire_donnees();
        ecrit_alarme_test(0, "12:30", true, 0, "", "/sons/a.wav", "premier");
        ecrit_alarme_test(1, "12:31", true, 0, "", "/sons/b.wav", "deuxième");
        ecrit_alarme_test(2, "12:32", true, 0, "", "/sons/c.wav", "troisième");
        TForm1* f = ouvre_bureau(QDateTime(quatorze_decembre.date(), QTime(12, 29, 30)));
        // At 20 ms the timer ticks by itself many times in each set minute, also while a message
        // or the menu runs its own event loop.
        enfant<QTimer>(f, "Timer2")->setInterval(20);
        const auto minute = [](int m) { fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(12, m, 5))); };
        const auto texte_montre = [] {
            return message_alarme->isVisible() ? enfant<QLabel>(message_alarme, "Label1")->text() : QString();
        };
        // Kept as a lambda so that the same steps can run directly or from inside the open menu.
        const auto scenario = [&] {
            minute(30);
            QTRY_COMPARE(texte_montre(), QStringLiteral("premier"));
            // The message must be the topmost modal window even over the menu, or its "ok" could
            // not be clicked.
            QCOMPARE(QApplication::activeModalWidget(), message_alarme);
            QCOMPARE(lecteur.joues, std::vector<std::string>{"/sons/a.wav"});
            minute(31);
            QTRY_COMPARE(lecteur.joues, (std::vector<std::string>{"/sons/a.wav", "/sons/b.wav"}));
            minute(32);
            QTRY_COMPARE(lecteur.joues, (std::vector<std::string>{"/sons/a.wav", "/sons/b.wav", "/sons/c.wav"}));
            // The two later alarms have rung, yet the first text is still in view: sounds do not
            // wait, texts do.
            QCOMPARE(texte_montre(), QStringLiteral("premier"));
            // Each "ok" brings the next text in turn; the empty string stands for the window being
            // hidden at the end.
            for (const QString& suivant : {QStringLiteral("deuxième"), QStringLiteral("troisième"), QString()}) {
                clic_reel(enfant<QWidget>(message_alarme, "ok"));
                QCOMPARE(texte_montre(), suivant);
            }
        };
        if (sous_le_menu) {
            menu_general = new Tmenu_general(f);
            auto vu = agit_sur_modal("Tmenu_general", [&](QWidget* menu) {
                scenario();
                static_cast<QDialog*>(menu)->reject();
            });
            clique(f, "menu");
            QVERIFY(*vu);
            menu_general = nullptr;
        } else {
            scenario();
        }
        // Reading the waiting texts must not sound their alarms again.
        QCOMPARE(lecteur.joues.size(), size_t(3));
    }

    // The machine slept, the clock moved forward, spring skipped an hour: the
    // alarms of the skipped time show late, once each, oldest first, after
    // what was already waiting, with one sound for them all.
    void alarmes_en_retard_data()
    {
        QTest::addColumn<QStringList>("alarmes"); // heure|répétée|fréquence|date|son|texte
        QTest::addColumn<QList<QDateTime>>("tics");
        QTest::addColumn<QStringList>("textes");
        QTest::addColumn<QStringList>("sons");
        const QTimeZone paris("Europe/Paris");
        // Ticks fall on second 30 and are Paris times whatever zone the machine is in.
        const auto le = [&](int a, int m, int j, int h, int mn) {
            return QDateTime(QDate(a, m, j), QTime(h, mn, 30), paris);
        };
        // Between 12:58 and 15:00 the alarms of 13:30 and 14:10 were missed. 13:45 has no text to
        // show, 12:50 was before the sleep and the 13:00 one is dated the day before. The one
        // sound is that of the latest message.
        QTest::newRow("deux heures de veille")
            << QStringList{"13:30|0|0|14/12/1996|/sons/dentiste.wav|Dentiste", "13:45|1|0||/sons/muet.wav|",
                           "14:10|1|0||/sons/pilule.wav|Pilule", "12:50|1|0||/sons/avant.wav|Avant",
                           "13:00|0|0|13/12/1996|/sons/hier.wav|Hier"}
            << QList<QDateTime>{le(1996, 12, 14, 12, 58), le(1996, 12, 14, 15, 0)}
            << QStringList{"En retard : alarme de 13h30\nDentiste", "En retard : alarme de 14h10\nPilule"}
            << QStringList{"/sons/pilule.wav"};
        // Old alarms are let go: at noon on the 17th the one missed 23 hours ago still shows, the
        // one missed 42 hours ago does not. A daily alarm shows once and not for each day missed.
        // An alarm from the day before has its date in the late line. The 17th is a Tuesday, so
        // frequency 4 is not due.
        QTest::newRow("trois jours de veille")
            << QStringList{"13:00|1|0||/sons/chaque_jour.wav|Chaque jour", "18:00|0|0|15/12/1996|/sons/a.wav|Trop vieille",
                           "20:00|0|0|16/12/1996|/sons/b.wav|Veille", "11:00|1|0||/sons/c.wav|Ce matin",
                           "09:00|1|4||/sons/d.wav|Mercredi"}
            << QList<QDateTime>{le(1996, 12, 14, 12, 0), le(1996, 12, 17, 12, 0)}
            << QStringList{"En retard : alarme du 16/12 \u00e0 13h00\nChaque jour",
                           "En retard : alarme du 16/12 \u00e0 20h00\nVeille", "En retard : alarme de 11h00\nCe matin"}
            << QStringList{"/sons/c.wav"};
        // The clock jumps from 02:00 to 03:00, so these ticks are one minute apart. 02:30 is told
        // as late and 03:00 is on time, with its own sound and no late line.
        QTest::newRow("heure d'été: 02h30 n'a pas existé")
            << QStringList{"02:30|1|0||/sons/nuit.wav|Nuit", "03:00|1|0||/sons/trois.wav|Trois heures"}
            << QList<QDateTime>{le(2026, 3, 29, 1, 59), le(2026, 3, 29, 3, 0)}
            << QStringList{"En retard : alarme de 02h30\nNuit", "Trois heures"}
            << QStringList{"/sons/nuit.wav", "/sons/trois.wav"};
        // The hour from 02:00 to 03:00 comes twice. Adding 3600 seconds reaches the second 02:00
        // and the second 02:59, where the alarm must not ring again.
        QTest::newRow("heure d'hiver: 02h59 une fois")
            << QStringList{"02:59|1|0||/sons/nuit.wav|Nuit"}
            << QList<QDateTime>{le(2026, 10, 25, 2, 59), QDateTime(QDate(2026, 10, 25), QTime(2, 59, 50)),
                                le(2026, 10, 25, 2, 0).addSecs(3600), le(2026, 10, 25, 2, 59).addSecs(3600),
                                le(2026, 10, 25, 3, 0)}
            << QStringList{"Nuit"} << QStringList{"/sons/nuit.wav"};
        // The first message is still open when the sleep ends, so the late one waits behind it.
        QTest::newRow("message déjà ouvert")
            << QStringList{"12:30|1|0||/sons/a.wav|premier", "13:30|0|0|14/12/1996|/sons/d.wav|Dentiste"}
            << QList<QDateTime>{le(1996, 12, 14, 12, 30), le(1996, 12, 14, 15, 0)}
            << QStringList{"premier", "En retard : alarme de 13h30\nDentiste"}
            << QStringList{"/sons/a.wav", "/sons/d.wav"};
        // Going back from 12:00 to 11:00 is not a sleep: nothing was missed, and 11:30 is still to
        // come.
        QTest::newRow("horloge reculée: rien en retard")
            << QStringList{"11:30|1|0||/sons/a.wav|Onze heures et demie"}
            << QList<QDateTime>{le(1996, 12, 14, 12, 0), le(1996, 12, 14, 11, 0), le(1996, 12, 14, 11, 1)}
            << QStringList{} << QStringList{};
    }

    // Runs one row of the table: writes its alarms, ticks the watch at each instant, then reads
    // the messages and the sounds.
    void alarmes_en_retard()
    {
        QFETCH(QStringList, alarmes);
        QFETCH(QList<QDateTime>, tics);
        QFETCH(QStringList, textes);
        QFETCH(QStringList, sons);
        const QByteArray zone = qgetenv("TZ");
        // The program reckons in local time, so the whole process is moved to Paris while the row
        // runs.
        qputenv("TZ", "Europe/Paris");
        ::tzset();
        fixe_repertoire_donnees();
        for (int k = 0; k < alarmes.size(); ++k) {
            const QStringList champs = alarmes[k].split('|');
            // The temporaries made here live until the call has ended, long enough for the
            // pointers passed. The text goes in as UTF-8 because ecrit_alarme_test() converts it.
            ecrit_alarme_test(k, champs[0].toLatin1().constData(), champs[1] == "1", champs[2].toInt(),
                              champs[3].toLatin1().constData(), champs[4].toLatin1().constData(),
                              champs[5].toUtf8().constData());
        }
        // The start's own minute is not checked: a minute before the first tick.
        TForm1* f = ouvre_bureau(tics.first().addSecs(-60));
        for (const QDateTime& tic : tics) {
            fixe_maintenant(tic);
            QVERIFY(tic_reel(enfant<QTimer>(f, "Timer2")));
        }
        const QStringList montres = messages_lus();
        // The zone is put back before the comparisons, since a failing QCOMPARE returns at once
        // and would leave Paris set for the following tests.
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        ::tzset();
        QCOMPARE(montres, textes);
        QStringList joues;
        for (const std::string& son : lecteur.joues)
            joues << QString::fromStdString(son);
        QCOMPARE(joues, sons);
        // The late line must find its room inside the window without making it grow.
        QCOMPARE(message_alarme->size(), QSize(231, 161));
    }

    // The desk closed 5 s after its start: the sleep is known from the start,
    // not from the watch's first tick a minute later.
    void veille_dans_la_premiere_minute()
    {
        fixe_repertoire_donnees();
        ecrit_alarme_test(0, "13:30", false, 0, "14/12/1996", "/sons/dentiste.wav", "Dentiste");
        ecrit_alarme_test(1, "14:10", true, 0, "", "/sons/pilule.wav", "Pilule");
        TForm1* f = ouvre_bureau(QDateTime(quatorze_decembre.date(), QTime(12, 58, 0)));
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(12, 58, 5)));
        // Only the bell timer ticks before the sleep; the alarm watch has not run once.
        QVERIFY(tic_reel(enfant<QTimer>(f, "Timer1")));
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(15, 0, 30)));
        QVERIFY(tic_reel(enfant<QTimer>(f, "Timer2")));
        QCOMPARE(messages_lus(), (QStringList{"En retard : alarme de 13h30\nDentiste",
                                              "En retard : alarme de 14h10\nPilule"}));
        QCOMPARE(lecteur.joues, std::vector<std::string>{"/sons/pilule.wav"});
    }

    // The alarm file cannot be read at the check after a sleep (a network
    // home just after waking): the next check that reads it shows them all.
    void alarmes_illisibles_a_la_verification_apres_la_veille()
    {
        // Traces three checks: a good one at 12:58, a failed one at 15:00, and a good one at 15:01
        // that has to cover all the time since 12:58.
        fixe_repertoire_donnees();
        ecrit_alarme_test(0, "13:30", false, 0, "14/12/1996", "/sons/dentiste.wav", "Dentiste");
        ecrit_alarme_test(1, "14:10", true, 0, "", "/sons/pilule.wav", "Pilule");
        ecrit_alarme_test(2, "15:00", true, 0, "", "/sons/quinze.wav", "Quinze heures");
        TForm1* f = ouvre_bureau(QDateTime(quatorze_decembre.date(), QTime(12, 57, 30)));
        auto minuterie = enfant<QTimer>(f, "Timer2");
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(12, 58, 30)));
        QVERIFY(tic_reel(minuterie));

        // Not a file any more: even root cannot read it.
        QVERIFY(QDir().rename(QStringLiteral("ALARME"), QStringLiteral("ALARME.cache")));
        QVERIFY(QDir().mkdir(QStringLiteral("ALARME")));
        // The failed tick's error ends its signal before a spy sees it: the
        // watch ticks fast until the error box came, which is closed.
        FermeLesBoites boites;
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(15, 0, 40)));
        // One tick per millisecond until the box has come, then the normal minute again, so that
        // no further tick slips in between.
        minuterie->setInterval(1);
        QTRY_VERIFY(!boites.textes.isEmpty());
        minuterie->setInterval(60000);
        boites.arrete();
        // A check that could not read the file shows nothing and rings nothing; it must not count
        // its minutes as done either.
        QVERIFY(!message_alarme->isVisible());
        QVERIFY(lecteur.joues.empty());

        QVERIFY(QDir().rmdir(QStringLiteral("ALARME")));
        QVERIFY(QDir().rename(QStringLiteral("ALARME.cache"), QStringLiteral("ALARME")));
        // "Quinze heures" is one minute behind here and shows as on time, with its own sound,
        // while the two others are late and share one.
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(15, 1, 40)));
        QVERIFY(tic_reel(minuterie));
        // A further check finds that all has been told and adds nothing.
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(15, 2, 40)));
        QVERIFY(tic_reel(minuterie));
        QCOMPARE(messages_lus(), (QStringList{"En retard : alarme de 13h30\nDentiste",
                                              "En retard : alarme de 14h10\nPilule", "Quinze heures"}));
        QCOMPARE(lecteur.joues, (std::vector<std::string>{"/sons/pilule.wav", "/sons/quinze.wav"}));
    }

    // A 200-character text of seven lines, late: the "late" line takes none
    // of the label's room, every line of the text stays inside it.
    void mention_de_retard_hors_du_texte()
    {
        // Six lines of 27 characters, one of 26 and six breaks of two bytes: 162 + 26 + 12 = 200.
        QStringList lignes;
        for (int k = 1; k <= 7; ++k)
            lignes << QStringLiteral("%1. apporter le dossier ").arg(k) + QLatin1String(k < 7 ? "bleu" : "bis");
        const QString texte = lignes.join(QStringLiteral("\r\n"));
        QCOMPARE(texte.size(), 200);
        fixe_repertoire_donnees();
        ecrit_alarme_test(0, "13:30", false, 0, "14/12/1996", "/sons/dentiste.wav", texte.toUtf8().constData());
        TForm1* f = ouvre_bureau(QDateTime(quatorze_decembre.date(), QTime(12, 57, 30)));
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(12, 58, 30)));
        QVERIFY(tic_reel(enfant<QTimer>(f, "Timer2")));
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(15, 0, 30)));
        QVERIFY(tic_reel(enfant<QTimer>(f, "Timer2")));
        QVERIFY(message_alarme->isVisible());

        auto label = enfant<QLabel>(message_alarme, "Label1");
        QCOMPARE(label->geometry(), QRect(25, 22, 185, 97));
        const QFontMetrics mesure(label->font());
        const QStringList montrees = label->text().split('\n');
        // Searches for the first line instead of assuming it stands on top; whatever came before
        // it would count in the height measured below.
        const qsizetype premiere = montrees.indexOf(lignes.first());
        QVERIFY(premiere >= 0);
        QCOMPARE(montrees.mid(premiere, 7), lignes);
        // From the top of the label to the last line of the text, which must fit in the label's 97
        // pixels.
        const QString jusqu_a_la_derniere = montrees.mid(0, premiere + 7).join('\n');
        QVERIFY(mesure.boundingRect(QRect(0, 0, 185, 1000), int(Qt::AlignLeft | Qt::AlignTop), jusqu_a_la_derniere)
                    .height() <= 97);
        // A line wider than 185 pixels would wrap or be cut, and the height measured above would
        // no longer hold.
        for (const QString& ligne : lignes)
            QVERIFY(mesure.horizontalAdvance(ligne) <= 185);

        // The late line is looked up by what it says and by being visible, so the check does not
        // depend on the label's name.
        QLabel* mention = nullptr;
        for (QLabel* l : message_alarme->findChildren<QLabel*>())
            if (l->isVisible() && l != label && l->text() == QStringLiteral("En retard : alarme de 13h30"))
                mention = l;
        QVERIFY(mention);
        // It must lie inside the window and overlap neither the text nor the button, and its own
        // words must fit its box.
        QVERIFY(message_alarme->rect().contains(mention->geometry()));
        QVERIFY(!mention->geometry().intersects(label->geometry()));
        QVERIFY(!mention->geometry().intersects(enfant<QWidget>(message_alarme, "ok")->geometry()));
        const QFontMetrics mesure_mention(mention->font());
        QVERIFY(mesure_mention.horizontalAdvance(mention->text()) <= mention->width());
        QVERIFY(mesure_mention.height() <= mention->height());
        QCOMPARE(messages_lus().size(), 1);
    }

    // A bell is an appointment of its day: today's rings at its hour whatever
    // is on display, another day's never.
    void cloche_du_jour_quelle_que_soit_la_page_data()
    {
        QTest::addColumn<QStringList>("clics");
        QTest::newRow("page du jour, cloche posée d'un double clic") << QStringList{"h7"};
        QTest::newRow("page de demain") << QStringList{"corne_droite"};
        QTest::newRow("page d'hier") << QStringList{"corne_gauche"};
        QTest::newRow("bloc-notes sur la page du jour") << QStringList{"bloc"};
        QTest::newRow("bloc-notes sur la page de demain") << QStringList{"corne_droite", "bloc"};
    }

    // Today's bell is at 14h00 and its neighbours' at 15h00, so a watch that followed the page on
    // display would miss the first or ring the second.
    void cloche_du_jour_quelle_que_soit_la_page()
    {
        QFETCH(QStringList, clics);
        // On this row the file starts without the bell and the double click sets it, so the watch
        // has to notice a change made after the start.
        const bool posee_ici = clics.first() == QStringLiteral("h7");
        std::array<char, 13> aujourdhui{};
        aujourdhui[6] = posee_ici ? 0 : 1; // 14h00
        ecrit_fichier("14_12_96.ENG", agenda_attendu({}, aujourdhui));
        std::array<char, 13> autre_jour{};
        autre_jour[7] = 1; // 15h00
        ecrit_fichier("15_12_96.ENG", agenda_attendu({}, autre_jour));
        ecrit_fichier("13_12_96.ENG", agenda_attendu({}, autre_jour));
        TForm1* f = ouvre_bureau(QDateTime(quatorze_decembre.date(), QTime(13, 59, 30)));
        for (const QString& nom : clics) {
            if (posee_ici)
                double_clic_reel(enfant<QWidget>(f, nom.toLatin1().constData()));
            else
                clique(f, nom.toLatin1().constData());
        }
        // Turning pages has played its own sound, which must not be counted with the bells.
        lecteur.joues.clear();
        auto minuterie = enfant<QTimer>(f, "Timer1");
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(14, 0, 10)));
        QVERIFY(tic_reel(minuterie));
        QCOMPARE(lecteur.joues, std::vector<std::string>{fiche_config.son_alarme_agenda});
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(14, 0, 40)));
        QVERIFY(tic_reel(minuterie));
        // 15h00 has a bell on the day before and the day after only; with one of those pages in
        // view it must stay silent.
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(15, 0, 10)));
        QVERIFY(tic_reel(minuterie));
        QCOMPARE(lecteur.joues.size(), size_t(1));
    }

    // Asleep over 14:00: today's bell shows late with the alarms of the
    // sleep, its hour and its slot's text, under their one sound; the next
    // hour's bell rings as usual.
    void cloche_en_retard_apres_la_veille()
    {
        // Index 6 is 14h00, slept through, and index 8 is 16h00, which comes after waking.
        std::array<QByteArray, 13> textes;
        textes[6] = octets_cp1252("Réunion");
        textes[8] = octets_cp1252("Goûter");
        std::array<char, 13> cloches{};
        cloches[6] = 1;
        cloches[8] = 1;
        ecrit_fichier("14_12_96.ENG", agenda_attendu(textes, cloches));
        fixe_repertoire_donnees();
        ecrit_alarme_test(0, "14:30", false, 0, "14/12/1996", "/sons/dentiste.wav", "Dentiste");
        TForm1* f = ouvre_bureau(QDateTime(quatorze_decembre.date(), QTime(13, 50, 0)));
        // Tomorrow's page is in view from here on, so the late bell and its text have to come from
        // today's file.
        clique(f, "corne_droite");
        auto cloche = enfant<QTimer>(f, "Timer1");
        auto alarmes = enfant<QTimer>(f, "Timer2");
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(13, 50, 40)));
        QVERIFY(tic_reel(alarmes));
        lecteur.joues.clear();

        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(15, 10, 20)));
        // The bell timer happens to tick first after waking. It must not ring for 14h00 by itself,
        // but leave it to the alarm watch, which puts it in order with the missed alarms.
        QVERIFY(tic_reel(cloche));
        QVERIFY(lecteur.joues.empty());
        QVERIFY(tic_reel(alarmes));
        QVERIFY(tic_reel(cloche));
        // Bell and alarm are sorted together by their hour, and the latest gives the only sound.
        QCOMPARE(messages_lus(), (QStringList{"En retard : cloche de 14h00\nRéunion",
                                              "En retard : alarme de 14h30\nDentiste"}));
        QCOMPARE(lecteur.joues, std::vector<std::string>{"/sons/dentiste.wav"});

        // On time the bell just rings; its slot's text, "Goûter", opens no message.
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(16, 0, 10)));
        QVERIFY(tic_reel(cloche));
        QVERIFY(tic_reel(alarmes));
        QCOMPARE(lecteur.joues, (std::vector<std::string>{"/sons/dentiste.wav", fiche_config.son_alarme_agenda}));
        QVERIFY(!message_alarme->isVisible());
    }

    // ---- Real clicks and keys ---------------------------------------------------

    void double_clic_sur_un_coin_tourne_un_jour_data()
    {
        QTest::addColumn<QString>("coin");
        QTest::addColumn<QString>("date_jour");
        // The memo file of the day one step further, which must not exist after the gesture.
        QTest::addColumn<QString>("au_dela");
        QTest::newRow("coin droit") << "corne_droite" << "15" << "16_12_96.TAV";
        QTest::newRow("coin gauche") << "corne_gauche" << "13" << "12_12_96.TAV";
    }

    // A double click comes as two presses, and the second must not turn another page. One sound
    // and no file for the day beyond prove that a second page was never opened, not even for a
    // moment.
    void double_clic_sur_un_coin_tourne_un_jour()
    {
        QFETCH(QString, coin);
        QFETCH(QString, au_dela);
        TForm1* f = ouvre_bureau(quatorze_decembre);
        double_clic_reel(enfant<QWidget>(f, coin.toLatin1().constData()));
        QTEST(texte_label(f, "date_jour"), "date_jour");
        QCOMPARE(lecteur.joues.size(), size_t(1));
        QCOMPARE(lit_fichier("14_12_96.TAV"), QByteArray(1, '\0'));
        QCOMPARE(lit_fichier(au_dela), QByteArray("<absent>"));
    }

    // If the second press counted as a click, the notes would open and close again. The typed text
    // then shows that the note has the focus: it lands in "TAV" and not in the day's memo.
    void double_clic_sur_bloc_notes_montre_le_bloc_notes()
    {
        TForm1* f = ouvre_bureau_actif(quatorze_decembre);
        double_clic_reel(enfant<QWidget>(f, "bloc"));
        QVERIFY(enfant<QWidget>(f, "bloc_note")->isVisible());
        QCOMPARE(texte_label(f, "bloc"), QStringLiteral("Bloc-Calendrier"));
        frappe_reelle(f, QStringLiteral("Noté"));
        ferme_bureau();
        QCOMPARE(lit_fichier("TAV"), QByteArray("Not\xe9\0", 5));
        QCOMPARE(lit_fichier("14_12_96.TAV"), QByteArray(1, '\0'));
    }

    // On the desk Tab leaves the memo instead of writing into it. Two steps back from "champ2"
    // pass "champ1" and return to the memo, whose text holds no tab.
    void tabulation_du_memo_aux_creneaux()
    {
        TForm1* f = ouvre_bureau_actif(quatorze_decembre);
        auto memo = enfant<QPlainTextEdit>(f, "edit_bloc_calendrier");
        clic_reel(memo);
        frappe_reelle(f, QStringLiteral("a"));
        touche_reelle(f, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), enfant<QWidget>(f, "champ1"));
        touche_reelle(f, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), enfant<QWidget>(f, "champ2"));
        touche_reelle(f, Qt::Key_Tab, Qt::ShiftModifier);
        touche_reelle(f, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), memo);
        QCOMPARE(memo->toPlainText(), QStringLiteral("a"));
    }

    // A page whose load failed can never be saved: what is typed or pasted
    // into it must not seem to be kept.
    void page_illisible_refuse_la_frappe_data()
    {
        QTest::addColumn<bool>("page_note");
        QTest::newRow("page du jour") << false;
        QTest::newRow("bloc-notes") << true;
    }

    void page_illisible_refuse_la_frappe()
    {
        QFETCH(bool, page_note);
        // Either file turns into a folder: it can no longer be opened.
        const QString fichier = page_note ? "TAV" : "14_12_96.ENG";
        // The day page is loaded when the desk opens, so its folder must be there first. The note
        // is read at the click on "bloc", so its folder is made after the start.
        if (!page_note)
            QVERIFY(QDir().mkdir(fichier));
        // Registered before the desk opens, because on the day page the box comes during the
        // opening itself.
        auto boite = agit_sur_modal("QMessageBox", [](QWidget* b) { static_cast<QDialog*>(b)->accept(); });
        TForm1* f = ouvre_bureau_actif(quatorze_decembre);
        if (page_note) {
            QVERIFY(QDir().mkdir(fichier));
            clic_reel(enfant<QWidget>(f, "bloc"));
        }
        QTRY_VERIFY(*boite);
        auto memo = enfant<MemoLimite>(f, page_note ? "edit_bloc_note" : "edit_bloc_calendrier");
        // Typing, Return and pasting reach the text by different paths, and all three must be
        // refused.
        clic_reel(memo);
        frappe_reelle(f, QStringLiteral("perdu"));
        touche_reelle(f, Qt::Key_Return);
        QApplication::clipboard()->setText(QStringLiteral("collé"));
        touche_reelle(f, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(memo->toPlainText(), QString());
        // The empty memo has to say something, or the user would take it for a blank page.
        QVERIFY(!memo->placeholderText().isEmpty());
        if (!page_note) {
            clic_reel(enfant<QWidget>(f, "champ1"));
            frappe_reelle(f, QStringLiteral("perdu"));
            QCOMPARE(enfant<QLineEdit>(f, "champ1")->text(), QString());
        }
        ferme_bureau();
        // Closing wrote nothing in the folder's place.
        QVERIFY(QFileInfo(fichier).isDir());
    }

    // ---- Hints and signals ----------------------------------------------------

    void bulle_jaune_a_ombre_noire()
    {
        // Comes before the desk is built, and the delay read from the desk's style shows that it
        // took hold.
        installe_style_bulles();
        TForm1* f = ouvre_bureau(quatorze_decembre);
        QCOMPARE(f->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), StyleBulles::delai_ms);
        auto bloc = enfant<QWidget>(f, "bloc");
        QTest::mouseMove(bloc, QPoint(10, 5));
        QWidget* bulle = nullptr;
        // The hint comes after a delay, so the top-level windows are searched again and again for
        // one named "bulle", for at most 3 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((bulle = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("bulle") && w->isVisible())
                    return w;
            return static_cast<QWidget*>(nullptr);
        }()) != nullptr, 3000);
        // The hint replaces Qt's own, which must not appear beside it.
        QVERIFY(!QToolTip::isVisible());
        const QPoint pointeur = bloc->mapToGlobal(QPoint(10, 5));
        // Below and to the right of the pointer, so that it does not cover what is pointed at.
        QVERIFY(bulle->x() > pointeur.x());
        QVERIFY(bulle->y() > pointeur.y());
        const QImage image = bulle->grab().toImage();
        // One point inside the yellow and the outermost corner, where only the shadow reaches.
        QCOMPARE(image.pixelColor(5, 2), QColor(255, 255, 128));
        QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), QColor(Qt::black));
        QCOMPARE(bulle->font().pixelSize(), 11);
        QCOMPARE(QFontInfo(bulle->font()).family(), QStringLiteral("Liberation Sans"));
        QTest::mouseClick(bloc, Qt::LeftButton);
        QVERIFY(!bulle->isVisible());
    }

    void signal_sauve_la_page_data()
    {
        QTest::addColumn<int>("numero");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }

    // The signal does not close the desk on the spot but through the event loop, hence the wait.
    // The text must then be on disk without any box having been answered.
    void signal_sauve_la_page()
    {
        QFETCH(int, numero);
        TForm1* f = ouvre_bureau(quatorze_decembre);
        ferme_sur_signal(f);
        QTest::keyClicks(enfant<QWidget>(f, "edit_bloc_calendrier"), QStringLiteral("Avant le signal"));
        ::raise(numero);
        QTRY_VERIFY(!f->isVisible());
        QCOMPARE(lit_fichier("14_12_96.TAV"), QByteArray("Avant le signal\0", 16));
    }

    // At a signalled end nobody is there to answer a box: a failed save is
    // told on standard error and the program ends at once.
    void signal_dont_la_sauvegarde_echoue()
    {
        TForm1* f = ouvre_bureau(quatorze_decembre);
        ferme_sur_signal(f);
        QTest::keyClicks(enfant<QWidget>(f, "edit_bloc_calendrier"), QStringLiteral("Tape ici"));
        const QByteArray ailleurs("chang\xe9 ailleurs\0", 17);
        // Changed behind the desk's back after loading, while the desk has unsaved text of its
        // own: the save must be refused.
        ecrit_fichier("14_12_96.TAV", ailleurs);
        // Would answer a box if one came, so that a failure shows as a flag set and not as a test
        // that hangs.
        auto boite = agit_sur_modal("QMessageBox", [](QWidget* b) { static_cast<QDialog*>(b)->accept(); }, 3000);

        QTemporaryFile journal;
        QVERIFY(journal.open());
        // Flushed before each switch of the descriptor, so that text already buffered ends up on
        // the side it was written for.
        std::fflush(stderr);
        // A copy of the real standard error, needed to put it back below.
        const int erreur_standard = ::dup(STDERR_FILENO);
        ::dup2(journal.handle(), STDERR_FILENO);
        ::raise(SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!f->isVisible(), 3000);
        std::fflush(stderr);
        ::dup2(erreur_standard, STDERR_FILENO);
        ::close(erreur_standard);

        QVERIFY(!*boite);
        const QString rapport = QString::fromLocal8Bit(lit_fichier(journal.fileName()));
        // Nobody sees the page any more, so the report has to name the day, the file and the
        // reason.
        QVERIFY2(rapport.contains(QStringLiteral("page du 14/12/1996")), qPrintable(rapport));
        QVERIFY2(rapport.contains(QStringLiteral("14_12_96.TAV")), qPrintable(rapport));
        QVERIFY2(rapport.contains(QStringLiteral("Une autre copie de TAVELORN a modifié ce fichier")), qPrintable(rapport));
        QCOMPARE(lit_fichier("14_12_96.TAV"), ailleurs);
    }

    // The real program, started in a data directory of its own, ends cleanly
    // on SIGTERM; the page it left untouched does not overwrite the text
    // another copy saved meanwhile.
    void sigterm_au_programme()
    {
        QTemporaryDir dossier;
        QVERIFY(dossier.isValid());
        // The real date: the program runs in its own process, where the clock set by these tests
        // does not count.
        const QDate aujourdhui = QDate::currentDate();
        const QString memo = dossier.filePath(nom_jour_fichier(aujourdhui, ".TAV"));
        const QString agenda = dossier.filePath(nom_jour_fichier(aujourdhui, ".ENG"));
        ecrit_fichier(memo, QByteArray("Texte du jour\0", 14));

        QProcess programme;
        demarre_hors_ecran(programme, QStringLiteral(TAVELORN_EXECUTABLE), dossier.path());
        // The slot file is made during the start, so its appearance shows that the program is
        // under way; the half second after it lets the start finish.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(agenda), 20000);
        QTest::qWait(500);
        // Written after the program has read the page, so its copy in memory is now older than the
        // file.
        ecrit_fichier(memo, QByteArray("changé ailleurs\0", 17));

        ::kill(pid_t(programme.processId()), SIGTERM);
        QVERIFY(programme.waitForFinished(20000));
        QCOMPARE(programme.exitStatus(), QProcess::NormalExit);
        // The signal must be caught and the program leave by its normal end; dying of the signal
        // would give another exit status.
        QCOMPARE(programme.exitCode(), 0);
        QCOMPARE(lit_fichier(memo), QByteArray("changé ailleurs\0", 17));
        QCOMPARE(lit_fichier(agenda), QByteArray(806, '\0'));
    }

    // Under a real X server: keys typed into the running program reach its
    // files through SIGTERM alone.
    void sigterm_sous_xvfb_sauve_la_frappe()
    {
        if (QStandardPaths::findExecutable("xvfb-run").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("xvfb-run and xdotool are needed");
        QTemporaryDir dossier;
        QVERIFY(dossier.isValid());
        QProcess session;
        session.setWorkingDirectory(dossier.path());
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        // The tests may run on another Qt platform; without the variable the program connects to
        // the X server that xvfb-run provides.
        environnement.remove("QT_QPA_PLATFORM");
        session.setProcessEnvironment(environnement);
        // "-a" takes a free display number, so that several runs can go on side by side.
        session.start("xvfb-run", {"-a", "-s", "-screen 0 1024x768x24",
                                   QStringLiteral(TAV_SOURCE_TESTS "/main/tape_puis_sigterm.sh"),
                                   QStringLiteral(TAVELORN_EXECUTABLE)});
        QVERIFY(session.waitForFinished(90000));
        QCOMPARE(session.exitCode(), 0);
        const QDate aujourdhui = QDate::currentDate();
        // 14 bytes, CR LF, 13 bytes and the closing zero make 30.
        QCOMPARE(lit_fichier(dossier.filePath(nom_jour_fichier(aujourdhui, ".TAV"))),
                 QByteArray("Tape sous Xvfb\r\nseconde ligne\0", 30));
        QCOMPARE(lit_fichier(dossier.filePath(nom_jour_fichier(aujourdhui, ".ENG"))),
                 agenda_attendu({QByteArray("Dentiste")}, {}));
    }
};

TAV_TEST_MAIN(TestBureau)
#include "test_bureau.moc"
