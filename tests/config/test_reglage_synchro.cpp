/*
 * Exercises the synchronisation dialog against a Radicale server started once for the whole run,
 * and against a local server that stays silent. Each test gets a new dialog and a working folder
 * emptied of its files, types into the fields, clicks, then waits on the status text, the calendar
 * list or a signal, because answers come later from the thread pool. Only initTestCase makes
 * calendars for alice, and the saving test makes its own for bob, so the number of calendars
 * expected for alice does not depend on the order of the tests.
 */
#include "tests/support/serveur_caldav.h"
#include "tests/support/soutien_fenetres.h"

#include "config/synchronisation.h"
#include "storage/fichiers.h"
#include "sync/client_caldav.h"
#include "sync/reglages_synchro.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>
#include <algorithm>

// The sync's set-up as a user drives it, against a real Radicale.
class TestReglageSynchro : public QObject
{
    Q_OBJECT

private:
    QLineEdit* champ(const char* nom) { return enfant<QLineEdit>(dialogue_.get(), nom); }
    QPushButton* bouton(const char* nom) { return enfant<QPushButton>(dialogue_.get(), nom); }
    QComboBox* agendas() { return enfant<QComboBox>(dialogue_.get(), "agenda"); }
    QString etat() { return texte_label(dialogue_.get(), "etat"); }

    void tape(const char* nom, const QString& texte)
    {
        // Key clicks add to what the field holds, so it is emptied first. Typing, unlike setText,
        // takes the text through the field's own handling of input.
        champ(nom)->clear();
        QTest::keyClicks(champ(nom), texte);
    }

    void remplit(const QString& adresse, const QString& utilisateur, const QString& mot_de_passe)
    {
        tape("adresse", adresse);
        tape("utilisateur", utilisateur);
        tape("mot_de_passe", mot_de_passe);
    }

    QStringList entrees_montrees()
    {
        QStringList entrees;
        for (int i = 0; i < agendas()->count(); ++i)
            entrees << agendas()->itemText(i);
        return entrees;
    }

    // Once a test under way ends, its answer has reached the dialog or been dropped.
    static void attend_les_essais()
    {
        // The order matters: once the pool is idle, whatever its workers posted is already queued,
        // and the two calls after this deliver it.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // « Tester » on a server that takes the connection and never answers.
    void teste_un_serveur_muet(QTcpServer& muet)
    {
        // No port is given, so the system picks a free one, which serverPort() then reports for
        // the address.
        QVERIFY(muet.listen(QHostAddress::LocalHost));
        remplit(QStringLiteral("http://127.0.0.1:%1/").arg(muet.serverPort()), alice, mot_de_passe_alice);
        QTest::mouseClick(bouton("tester"), Qt::LeftButton);
        // The connection shows that the request is under way; a test that went on earlier could
        // close the dialog before anything had started.
        QTRY_VERIFY(muet.hasPendingConnections());
    }

    ServeurReel radicale_;
    // Path of alice's calendar Travail on the server, kept so that a test can enter a calendar's
    // own address instead of the root.
    QString travail_;
    std::unique_ptr<Tsynchronisation> dialogue_;

private slots:
    void initTestCase()
    {
        fixe_repertoire_donnees();
        geometrie_main = geometrie_du_bureau(100, 100);
        // demarre returns a text that is empty on success. A failure here makes Qt Test skip the
        // test slots, none of which then waits for an absent server.
        if (const QString echec = radicale_.demarre(Logiciel::radicale); !echec.isEmpty())
            QFAIL(qPrintable(echec));
        ClientCalDAV alice_ailleurs(radicale_.racine(), alice, mot_de_passe_alice);
        travail_ = alice_ailleurs.cree_agenda(QStringLiteral("Travail")).href;
        alice_ailleurs.cree_agenda(QStringLiteral("Maison"));
    }

    void init()
    {
        // Removes the files before the dialog is built, so that it cannot find settings left by
        // the previous test. Subfolders are left alone.
        for (const QString& nom : QDir::current().entryList(QDir::Files))
            QFile::remove(nom);
        dialogue_ = std::make_unique<Tsynchronisation>();
        dialogue_->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialogue_.get()));
    }

    void cleanup()
    {
        // The dialog goes first, then the pool is drained: a late answer finds no dialog to
        // change, and no worker runs on into the next test.
        dialogue_.reset();
        attend_les_essais();
    }

    void tester_dit_ce_que_le_serveur_repond_data()
    {
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<QString>("mot_de_passe");
        QTest::addColumn<QString>("reponse");
        QTest::addColumn<QStringList>("liste");
        QTest::addColumn<QString>("choisi");
        // Qt Test calls this after initTestCase, so the server is already running and its address
        // is known.
        const QString racine = radicale_.racine().toString();
        const QString nouvel = QStringLiteral("Nouvel agenda « TAVELORN »");
        QTest::newRow("mot de passe faux")
            << racine << QStringLiteral("sel-de-guerande")
            << QStringLiteral("a refusé l'accès : nom d'utilisateur ou mot de passe incorrect.") << QStringList()
            << QString();
        // With several calendars none is chosen for the user: the entry for a new one is selected.
        QTest::newRow("racine du serveur") << racine << mot_de_passe_alice << QStringLiteral("Serveur joint : 2 agendas.")
                                           << QStringList{QStringLiteral("Maison"), QStringLiteral("Travail"), nouvel}
                                           << nouvel;
        // The address of one calendar lists that calendar alone and selects it, still followed by
        // the entry for a new one.
        QTest::newRow("adresse d'un agenda")
            << radicale_.racine().resolved(QUrl(travail_)).toString() << mot_de_passe_alice
            << QStringLiteral("Serveur joint : 1 agenda.") << QStringList{QStringLiteral("Travail"), nouvel}
            << QStringLiteral("Travail");
        // The port is free, so nobody listens on it and the system refuses the connection at once.
        QTest::newRow("serveur fermé") << QStringLiteral("http://127.0.0.1:%1/").arg(port_libre()) << mot_de_passe_alice
                                       << QStringLiteral("est injoignable : connexion refusée.") << QStringList()
                                       << QString();
    }

    // A wrong password first, then the right one: the calendars to choose from.
    void tester_dit_ce_que_le_serveur_repond()
    {
        QFETCH(QString, adresse);
        QFETCH(QString, mot_de_passe);
        QFETCH(QString, reponse);
        QFETCH(QStringList, liste);
        QFETCH(QString, choisi);
        remplit(adresse, alice, mot_de_passe);
        QTest::mouseClick(bouton("tester"), Qt::LeftButton);
        // Only the end of the status is compared, as it may begin with words that vary; the whole
        // text is printed if the wait runs out.
        QTRY_VERIFY2(etat().endsWith(reponse), qPrintable(etat()));
        QStringList montree = entrees_montrees();
        // The server's order is not relied on, but the entry for a new calendar must stay last, so
        // it is left out of the sort: a full one would put "Nouvel" between "Maison" and
        // "Travail". An empty list subtracts nothing, since end() - 1 would then lie before its
        // beginning.
        std::sort(montree.begin(), montree.end() - (montree.isEmpty() ? 0 : 1));
        QCOMPARE(montree, liste);
        QCOMPARE(agendas()->currentText(), choisi);
        QCOMPARE(bouton("enregistrer")->isEnabled(), !liste.isEmpty());
    }

    // Another user's calendar replaces the one set before: the calendar is
    // made, the settings written without the password, which goes to whoever
    // runs the sync; shown again, the dialog holds them.
    void enregistrer_puis_desactiver()
    {
        ecrit_reglages(chemin_donnee(nom_reglages_synchro),
                       {radicale_.racine().toString().toStdString(), "alice", travail_.toStdString(), true});
        ecrit_fichier(QStringLiteral("SYNCHRO"), "carte d'avant\n");
        ecrit_fichier(QStringLiteral("TAV.CFG"), "réglages de l'affichage");
        // Shown again so that the dialog takes up the settings written just above, as the next two
        // checks confirm.
        dialogue_->hide();
        dialogue_->show();
        QCOMPARE(champ("utilisateur")->text(), alice);
        QVERIFY(bouton("desactiver")->isEnabled());
        // A spy records only the signals sent after it is made, so both exist before the first
        // click.
        QSignalSpy reglee(dialogue_.get(), &Tsynchronisation::reglee);
        QSignalSpy desactivee(dialogue_.get(), &Tsynchronisation::desactivee);
        remplit(radicale_.racine().toString(), bob, mot_de_passe_bob);
        QTest::mouseClick(bouton("tester"), Qt::LeftButton);
        // bob has no calendar yet, so the entry for a new one is the only choice and saving has to
        // create it.
        QTRY_COMPARE(entrees_montrees(), QStringList{QStringLiteral("Nouvel agenda « TAVELORN »")});
        QTest::mouseClick(bouton("enregistrer"), Qt::LeftButton);
        QTRY_COMPARE(reglee.count(), 1);
        QCOMPARE(reglee[0][0].toString(), mot_de_passe_bob);
        QCOMPARE(etat(), QStringLiteral("Synchronisation réglée."));

        ClientCalDAV bob_ailleurs(radicale_.racine(), bob, mot_de_passe_bob);
        // Asks the server through a separate client, so the calendar is proved to exist there and
        // not just in the dialog.
        const std::vector<AgendaCalDAV> faits = bob_ailleurs.decouvre();
        QCOMPARE(faits.size(), 1u);
        QCOMPARE(faits[0].nom, QStringLiteral("TAVELORN"));
        QCOMPARE(QString::fromUtf8(lit_fichier(QStringLiteral("SYNCHRO.CFG"))),
                 QStringLiteral("TAVELORN SYNCHRONISATION 1\nadresse\t%1\nutilisateur\tbob\nagenda\t%2\n"
                                "authentification\tbasic\n")
                     .arg(radicale_.racine().toString(), faits[0].href));
        // The map of another calendar is none of this one's.
        QVERIFY(!QFile::exists(QStringLiteral("SYNCHRO")));
        // Looks through hidden files and subfolders too, so that the password cannot have been
        // left anywhere under the working folder.
        QDirIterator fichiers(QDir::currentPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (fichiers.hasNext()) {
            const QString fichier = fichiers.next();
            QVERIFY2(!lit_fichier(fichier).contains(mot_de_passe_bob.toUtf8()), qPrintable(fichier));
        }

        QTest::mouseClick(bouton("fermer"), Qt::LeftButton);
        QVERIFY(!dialogue_->isVisible());
        dialogue_->show();
        QCOMPARE(champ("adresse")->text(), radicale_.racine().toString());
        QCOMPARE(champ("utilisateur")->text(), bob);
        QCOMPARE(champ("mot_de_passe")->text(), QString());

        // Saving removed the earlier map, so another is written to see what disabling does: it
        // deletes SYNCHRO.CFG but has to leave this map and TAV.CFG as they are.
        ecrit_fichier(QStringLiteral("SYNCHRO"), "carte\n");
        QTest::mouseClick(bouton("desactiver"), Qt::LeftButton);
        QCOMPARE(desactivee.count(), 1);
        QVERIFY(!QFile::exists(QStringLiteral("SYNCHRO.CFG")));
        QCOMPARE(lit_fichier(QStringLiteral("SYNCHRO")), QByteArray("carte\n"));
        QCOMPARE(lit_fichier(QStringLiteral("TAV.CFG")), QByteArray("réglages de l'affichage"));
        QVERIFY(!bouton("desactiver")->isEnabled());
        QVERIFY(etat().startsWith(QStringLiteral("Synchronisation désactivée")));
    }

    // A server that takes the connection and never answers: the dialog
    // closes at once, and the test's late end changes nothing in it.
    void fermer_pendant_un_test()
    {
        QTcpServer muet;
        teste_un_serveur_muet(muet);
        // A QVERIFY that fails inside the helper returns from the helper alone, so the caller has
        // to stop by itself.
        if (QTest::currentTestFailed())
            return;
        QTcpSocket* connexion = muet.nextPendingConnection();
        QTest::mouseClick(bouton("fermer"), Qt::LeftButton);
        QVERIFY(!dialogue_->isVisible());
        // Qt tries a closed connection again: none is taken any more.
        muet.close();
        // Breaks the connection, which lets the waiting worker end with an error; the dialog,
        // hidden but still alive, must show nothing of it.
        connexion->abort();
        attend_les_essais();
        QCOMPARE(etat(), QString());
        QCOMPARE(agendas()->count(), 0);
    }

    // The program's exit waits for its workers: a silent server must not
    // hold it. The server here keeps the connection open throughout.
    void quitter_pendant_un_test()
    {
        QTcpServer muet;
        teste_un_serveur_muet(muet);
        if (QTest::currentTestFailed())
            return;
        dialogue_.reset();
        // Returns false if a worker is still busy after one second. The silent server lives until
        // the end of the test, so only the dialog's destruction can have ended the request.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(1000));
    }

    // A name with a tab would break the settings' lines.
    void une_tabulation_collee_est_refusee()
    {
        tape("utilisateur", alice);
        // Pasted because a typed tab would move the focus to another field. The paste is refused
        // as a whole: the name stays "alice" and does not become "alicebob".
        QApplication::clipboard()->setText(QStringLiteral("\tbob"));
        QTest::keyClick(champ("utilisateur"), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(champ("utilisateur")->text(), alice);
    }
};

TAV_TEST_MAIN(TestReglageSynchro)
#include "test_reglage_synchro.moc"
