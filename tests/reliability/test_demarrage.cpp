// Start-up in whatever folder and over whatever files a user has: a folder
// named outside Windows-1252, damaged files, things that are not files, a
// huge memo, a sound that is a FIFO. The desk always starts whole, on
// today's page with both timers on, and loses nothing.

#include "alarms/message_alarme.h"
#include "main/form1.h"
#include "systeme/lecteur_son.h"
#include "systeme/signaux.h"
#include "systeme/temps.h"
#include "storage/fichiers.h"
#include "tests/support/soutien_fenetres.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <climits>
#include <filesystem>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QDateTime quatorze_decembre(QDate(1996, 12, 14), QTime(11, 0));

// A short 16-bit PCM WAV, as the launcher puts coucou.wav in the folder.
QByteArray petit_wav()
{
    const auto mot = [](quint32 valeur, int octets) {
        QByteArray b;
        for (int k = 0; k < octets; ++k)
            b += char((valeur >> (8 * k)) & 0xFF);
        return b;
    };
    const QByteArray echantillons(8000, '\x10');
    return "RIFF" + mot(36 + echantillons.size(), 4) + "WAVEfmt " + mot(16, 4) + mot(1, 2) + mot(1, 2)
           + mot(8000, 4) + mot(16000, 4) + mot(2, 2) + mot(16, 2) + "data" + mot(echantillons.size(), 4)
           + echantillons;
}

} // namespace

class TestDemarrage : public QObject
{
    Q_OBJECT

    LecteurEnregistreur lecteur;
    std::unique_ptr<TForm1> bureau;
    std::string dossier_du_test;

    TForm1* ouvre_bureau()
    {
        fixe_maintenant(quatorze_decembre);
        bureau = std::make_unique<TForm1>();
        bureau->show();
        if (!QTest::qWaitForWindowExposed(bureau.get()))
            qFatal("desk not exposed");
        rend_actif();
        return bureau.get();
    }

    void rend_actif()
    {
        QApplication::setActiveWindow(bureau.get());
        if (!QTest::qWaitForWindowActive(bureau.get()))
            qFatal("desk not active");
    }

    void ferme_bureau()
    {
        bureau->close();
        bureau.reset();
    }

    // The desk as the user meets it after start-up: today's page, both timers on.
    void verifie_bureau_complet(TForm1* f)
    {
        QCOMPARE(texte_label(f, "date_jour"), QStringLiteral("14"));
        QCOMPARE(texte_label(f, "semaine"), QStringLiteral("Semaine 50"));
        QVERIFY(enfant<QTimer>(f, "Timer1")->isActive());
        QVERIFY(enfant<QTimer>(f, "Timer2")->isActive());
        QCOMPARE(f->windowTitle(), QStringLiteral("TAVELORN 2.32"));
    }

    // Types into the day memo with the keyboard, closes, and finds the text saved.
    void verifie_frappe_gardee(TForm1* f)
    {
        clic_reel(enfant<QWidget>(f, "edit_bloc_calendrier"));
        frappe_reelle(f, QStringLiteral("Gardé"));
        ferme_bureau();
        QCOMPARE(lit_fichier("14_12_96.TAV"), QByteArray("Gard\xe9\0", 6));
    }

    // Opens the desk with the box that start-up shows about its files
    // answered; its text, or "" when none came.
    QString ouvre_bureau_avec_avis()
    {
        auto texte = std::make_shared<QString>();
        auto vu = agit_sur_modal("QMessageBox", [texte](QWidget* boite) {
            *texte = texte_boite(boite);
            static_cast<QDialog*>(boite)->accept();
        }, 2000);
        fixe_maintenant(quatorze_decembre);
        bureau = std::make_unique<TForm1>();
        bureau->show();
        if (!QTest::qWaitFor([&] { return *vu; }, 2000))
            return QString();
        // Once: no second box follows.
        QTest::qWait(200);
        if (QApplication::activeModalWidget())
            return QStringLiteral("<une seconde boîte>");
        rend_actif();
        return *texte;
    }

private slots:
    void initTestCase()
    {
        installe_lecteur_son(&lecteur);
        message_alarme = new Tmessage_alarme;
        std::string ici(PATH_MAX, '\0');
        QVERIFY(::getcwd(ici.data(), ici.size()));
        dossier_du_test = ici.c_str();
    }

    void init()
    {
        QVERIFY(::chdir(dossier_du_test.c_str()) == 0);
        // By the system's bytes: some names here are not UTF-8.
        for (const auto& entree : std::filesystem::directory_iterator("."))
            std::filesystem::remove_all(entree.path());
        lecteur.joues.clear();
    }

    void cleanup()
    {
        bureau.reset();
        installe_lecteur_son(&lecteur);
        libere_maintenant();
        QVERIFY(::chdir(dossier_du_test.c_str()) == 0);
    }

    // First start, typing, a page turn, a restart: every file where it
    // belongs, every byte right; the default bell names the folder's own
    // coucou.wav, relative to the folder when the records cannot hold its
    // name, and plays it.
    void dossier_au_nom_hors_cp1252_data()
    {
        QTest::addColumn<QByteArray>("nom");
        QTest::addColumn<bool>("chemin_complet");
        QTest::newRow("ł") << QByteArray("dossier-\xc5\x82ukasz") << false;
        QTest::newRow("Ω") << QByteArray("\xce\xa9-donn\xc3\xa9" "es") << false;
        QTest::newRow("octet hors UTF-8") << QByteArray("mauvais-\xff-octet") << false;
        QTest::newRow("é, dans le code page") << QByteArray("fran\xc3\xa7ois") << true;
    }

    void dossier_au_nom_hors_cp1252()
    {
        QFETCH(QByteArray, nom);
        QFETCH(bool, chemin_complet);
        QVERIFY(::mkdir(nom.constData(), 0755) == 0);
        QVERIFY(::chdir(nom.constData()) == 0);
        ecrit_fichier("coucou.wav", petit_wav());

        TForm1* f = ouvre_bureau();
        clic_reel(enfant<QWidget>(f, "edit_bloc_calendrier"));
        frappe_reelle(f, QStringLiteral("Écrit là"));
        clic_reel(enfant<QWidget>(f, "corne_droite"));
        QCOMPARE(texte_label(f, "date_jour"), QStringLiteral("15"));
        ferme_bureau();

        QCOMPARE(lit_fichier("14_12_96.TAV"), QByteArray("\xc9" "crit l\xe0\0", 9));
        QCOMPARE(lit_fichier("14_12_96.ENG"), QByteArray(806, '\0'));
        QCOMPARE(lit_fichier("15_12_96.TAV"), QByteArray(1, '\0'));
        QCOMPARE(lit_fichier("TAV.CFG").size(), 241);
        ouvre_config();
        lit_config();
        ferme_config();
        // A full path longer than the field is cut, as it always was.
        const std::string attendu = chemin_complet ? (repertoire_donnees + "coucou.wav").substr(0, 60) : "coucou.wav";
        QCOMPARE(QByteArray::fromStdString(fiche_config.son_alarme_agenda), QByteArray::fromStdString(attendu));
        QCOMPARE(repertoire_donnees.empty(), !chemin_complet);

        f = ouvre_bureau();
        QCOMPARE(enfant<QPlainTextEdit>(f, "edit_bloc_calendrier")->toPlainText(), QStringLiteral("Écrit là"));
        ferme_bureau();

        LecteurSonQt vrai_lecteur;
        vrai_lecteur.joue(fiche_config.son_alarme_agenda);
        QCOMPARE(vrai_lecteur.dernier_fichier_joue(), attendu.size() < 60);
    }

    // A file that does not hold whole records is put aside, byte for byte,
    // the user is told once, and the desk runs on what could be read.
    void fichier_endommage_au_demarrage_data()
    {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<int>("taille");
        QTest::newRow("configuration") << "TAV.CFG" << 100;
        QTest::newRow("alarmes") << "ALARME" << 2 * 283 + 50;
        QTest::newRow("saints") << "SAINT12" << 5 * 37 + 3;
        QTest::newRow("agenda du jour") << "14_12_96.ENG" << 10;
    }

    void fichier_endommage_au_demarrage()
    {
        QFETCH(QString, fichier);
        QFETCH(int, taille);
        QByteArray abime(taille, '\x5A');
        ecrit_fichier(fichier, abime);

        const QString avis = ouvre_bureau_avec_avis();
        QVERIFY2(avis.contains(fichier + QStringLiteral(".endommage")), qPrintable(avis));
        QVERIFY2(avis.contains(QStringLiteral("endommagé")), qPrintable(avis));
        QCOMPARE(lit_fichier(fichier + QStringLiteral(".endommage")), abime);
        verifie_bureau_complet(bureau.get());
        verifie_frappe_gardee(bureau.get());
    }

    // What cannot be opened at all stays as it is: the user is told which
    // file and what the desk does without it.
    void fichier_illisible_au_demarrage_data()
    {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("configuration : lien mort") << "TAV.CFG" << "lien mort";
        QTest::newRow("configuration : dossier") << "TAV.CFG" << "dossier";
        QTest::newRow("configuration : FIFO") << "TAV.CFG" << "FIFO";
        QTest::newRow("alarmes : FIFO") << "ALARME" << "FIFO";
        QTest::newRow("saints : dossier") << "SAINT12" << "dossier";
    }

    void fichier_illisible_au_demarrage()
    {
        QFETCH(QString, fichier);
        QFETCH(QString, obstacle);
        const QByteArray nom = fichier.toLatin1();
        if (obstacle == "lien mort")
            QVERIFY(::symlink("ailleurs/TAV.CFG", nom.constData()) == 0);
        else if (obstacle == "dossier")
            QVERIFY(QDir().mkdir(fichier));
        else
            QVERIFY(::mkfifo(nom.constData(), 0644) == 0);
        struct stat avant;
        QVERIFY(::lstat(nom.constData(), &avant) == 0);

        const QString avis = ouvre_bureau_avec_avis();
        QVERIFY2(avis.contains(fichier), qPrintable(avis));
        verifie_bureau_complet(bureau.get());
        if (fichier == "TAV.CFG")
            QCOMPARE(fiche_config.mode_video, std::int16_t(1));
        verifie_frappe_gardee(bureau.get());
        struct stat apres;
        QVERIFY(::lstat(nom.constData(), &apres) == 0);
        QCOMPARE(apres.st_ino, avant.st_ino);
        QCOMPARE(apres.st_mode, avant.st_mode);
    }

    // A memo of 3 GB (sparse) made elsewhere: a French error, a page that
    // takes no typing, the file untouched.
    void memo_enorme_au_demarrage()
    {
        ecrit_fichier("14_12_96.TAV", "Debut");
        const off_t taille = off_t(3) << 30;
        QVERIFY(::truncate("14_12_96.TAV", taille) == 0);

        const QString avis = ouvre_bureau_avec_avis();
        QVERIFY2(avis.contains(QStringLiteral("Fichier trop volumineux")), qPrintable(avis));
        TForm1* f = bureau.get();
        verifie_bureau_complet(f);
        clic_reel(enfant<QWidget>(f, "edit_bloc_calendrier"));
        frappe_reelle(f, QStringLiteral("perdu"));
        QCOMPARE(enfant<QPlainTextEdit>(f, "edit_bloc_calendrier")->toPlainText(), QString());
        ferme_bureau();
        QCOMPARE(QFileInfo(QStringLiteral("14_12_96.TAV")).size(), qint64(taille));
        QFile memo(QStringLiteral("14_12_96.TAV"));
        QVERIFY(memo.open(QIODevice::ReadOnly));
        QCOMPARE(memo.read(5), QByteArray("Debut"));
    }

    // The page-turn sound is a FIFO or a device: the real player gives the
    // chime and the desk keeps turning pages.
    void son_qui_n_est_pas_un_fichier_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::newRow("FIFO") << "FIFO";
        QTest::newRow("périphérique") << "périphérique";
    }

    void son_qui_n_est_pas_un_fichier()
    {
        QFETCH(QString, genre);
        if (genre == "FIFO")
            QVERIFY(::mkfifo("papier.wav", 0644) == 0);
        else
            QVERIFY(::symlink("/dev/zero", "papier.wav") == 0);
        LecteurSonQt vrai_lecteur;
        installe_lecteur_son(&vrai_lecteur);
        TForm1* f = ouvre_bureau();
        for (const char* jour : {"15", "16", "17"}) {
            clic_reel(enfant<QWidget>(f, "corne_droite"));
            QCOMPARE(texte_label(f, "date_jour"), QString::fromLatin1(jour));
            QVERIFY(!vrai_lecteur.dernier_fichier_joue());
        }
        ferme_bureau();
    }

    // The real program over a dangling link in place of TAV.CFG: start-up
    // goes through (today's files appear), the link stays, SIGTERM ends it.
    void programme_reel_sur_un_lien_mort()
    {
        QTemporaryDir dossier;
        QVERIFY(dossier.isValid());
        const QByteArray lien = QFile::encodeName(dossier.filePath(QStringLiteral("TAV.CFG")));
        QVERIFY(::symlink("cible-absente", lien.constData()) == 0);
        const QDate aujourdhui = QDate::currentDate();
        const QString agenda = dossier.filePath(QString::fromStdString(
            nom_fichier_jour(aujourdhui.day(), aujourdhui.month(), aujourdhui.year()) + ".ENG"));

        QProcess programme;
        demarre_hors_ecran(programme, QStringLiteral(TAVELORN_EXECUTABLE), dossier.path());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(agenda), 20000);
        ::kill(pid_t(programme.processId()), SIGTERM);
        QVERIFY(programme.waitForFinished(20000));
        QCOMPARE(programme.exitStatus(), QProcess::NormalExit);
        QCOMPARE(programme.exitCode(), 0);
        char cible[64] = {};
        QVERIFY(::readlink(lien.constData(), cible, sizeof cible - 1) > 0);
        QCOMPARE(QByteArray(cible), QByteArray("cible-absente"));
    }
};

TAV_TEST_MAIN(TestDemarrage)
#include "test_demarrage.moc"
