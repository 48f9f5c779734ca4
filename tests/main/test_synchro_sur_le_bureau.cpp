/*
 * Drives the desk's window and its sync together, while a second CalDAV client writes to the same
 * calendar as a phone would. One server serves the whole class; init gives each test an emptied
 * folder, a new calendar, a fixed clock and a new desk wired to a new SynchroDuBureau. A test
 * types into the page or writes to the server, lets a run go, waits for terminee, then compares
 * the slots with the items on the server. The spy must exist before the run can end, and the event
 * loop must turn meanwhile, or the end goes unseen.
 */
#include "tests/support/soutien_fenetres.h"

#include "alarms/alarme_horloge.h"
#include "config/configuration.h"
#include "main/branchement_synchro.h"
#include "main/form1.h"
#include "main/marque_synchro.h"
#include "session/bureau_unique.h"
#include "session/synchro_du_bureau.h"
#include "storage/fichiers.h"
#include "sync/client_caldav.h"
#include "sync/reglages_synchro.h"
#include "systeme/son.h"
#include "systeme/temps.h"
#include "tests/support/serveur_caldav.h"

#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

// The sync on the real desk, against a real Radicale, each run the real
// program as a child: the mark clicked, the password asked, the page typed
// in, and what the phone wrote shown on the page.

namespace {

// The clock's value in each test. Paris is at UTC+1 on that day, so an event at 15:00Z is at 16 h
// and shows in creneau(8), and one at 13:00Z is at 14 h and shows in creneau(6).
const QDateTime dix_huit_decembre(QDate(2026, 12, 18), QTime(9, 0));

// The start is in UTC, written as 20261218T150000Z, and the event lasts one hour. The values go in
// unescaped, so a summary must hold no comma, semicolon, backslash or line break.
QByteArray evenement(const QByteArray& uid, const QByteArray& debut_utc, const QByteArray& resume)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//essai//FR\r\nBEGIN:VEVENT\r\nUID:" + uid
           + "\r\nDTSTAMP:20261201T000000Z\r\nDTSTART:" + debut_utc + "\r\nDURATION:PT1H\r\nSUMMARY:" + resume
           + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Chooses an entry of the menu the next click opens.
void choisira_dans_le_menu(const QString& texte)
{
    // Armed before the click and fired from the event loop, so the choice can be made even if the
    // click does not return while the menu is open.
    QTimer::singleShot(50, [texte] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // With no menu up nothing is chosen, no run starts, and synchronise_depuis_la_marque ends
        // on its timeout with -1.
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            if (action->text() == texte)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    });
}

} // namespace

// The server and the phone's account outlast a test, but the calendar does not: counting items
// with liste is exact only because init makes a new one each time.
class TestSynchroSurLeBureau : public QObject
{
    Q_OBJECT

    LecteurEnregistreur lecteur_;
    QTemporaryDir execution_;
    ServeurReel radicale_;
    std::unique_ptr<ClientCalDAV> telephone_;
    // Path of the calendar on the server. An item's path is this, its uid and ".ics" joined as
    // they are, so it has to end with a slash.
    QString agenda_;
    int agendas_faits_ = 0;
    // The desk is the Qt parent of the alarms and the configuration, so two owners point at them
    // until cleanup lets go of the smart pointers.
    std::unique_ptr<TForm1> bureau_;
    std::unique_ptr<Talarme_horloge> alarmes_;
    std::unique_ptr<Tconfiguration> configuration_;
    std::unique_ptr<SynchroDuBureau> synchro_;

    MarqueSynchro* marque() { return bureau_->findChild<MarqueSynchro*>(QStringLiteral("marque_synchro")); }

    // k counts from 0 and the fields from 1: creneau(2) reads champ3.
    QString creneau(int k) { return enfant<QLineEdit>(bureau_.get(), qPrintable(QStringLiteral("champ%1").arg(k + 1)))->text(); }

    // A run asked from the mark, as the user does, and its end.
    int synchronise_depuis_la_marque()
    {
        QSignalSpy terminee(synchro_.get(), &SynchroDuBureau::terminee);
        choisira_dans_le_menu(QStringLiteral("Synchroniser maintenant"));
        QTest::mouseClick(marque(), Qt::LeftButton, {}, QPoint(8, 8));
        // -1 is none of the results the tests expect, so a run that does not end within a minute
        // fails the caller's comparison.
        if (!terminee.wait(60000))
            return -1;
        return terminee.takeFirst().value(0).toInt();
    }

    void ajoute_au_telephone(const QByteArray& uid, const QByteArray& debut_utc, const QByteArray& resume)
    {
        // A failed QCOMPARE leaves only this helper: the failure is recorded, but the calling test
        // goes on to its next line.
        QCOMPARE(telephone_->cree(agenda_ + QString::fromLatin1(uid) + QStringLiteral(".ics"),
                                  evenement(uid, debut_utc, resume)).etat,
                 EtatEcriture::faite);
    }

private slots:
    void initTestCase()
    {
        installe_lecteur_son(&lecteur_);
        // The expected slots are counted in Paris time, and the child processes inherit the zone
        // with the environment.
        qputenv("TZ", "Europe/Paris");
        // The desk's channel, private to the test and its children.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(execution_.path()));
        // No secret store: the password is the user's to give.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(execution_.path()) + "/aucun_bus");
        if (const QString echec = radicale_.demarre(Logiciel::radicale); !echec.isEmpty())
            QFAIL(qPrintable(echec));
    }

    void init()
    {
        // The current directory is the desk's folder and the one given to the child processes.
        // Emptying it keeps what one test saved out of the next; whatever else lies there goes
        // too.
        vide_le_dossier(QDir::currentPath());
        // Fixed before the desk is built, so that it opens on the page of 18 December.
        fixe_maintenant(dix_huit_decembre);
        telephone_ = std::make_unique<ClientCalDAV>(radicale_.racine(), alice, mot_de_passe_alice);
        agenda_ = telephone_->cree_agenda(QStringLiteral("Bureau %1").arg(++agendas_faits_)).href;
        // Written before SynchroDuBureau is made. The calendar's path is resolved against the
        // server's root to give a full address; the password is not among the settings, so each
        // test supplies it by the dialog or by fixe_mot_de_passe.
        ecrit_reglages(QDir::current().filePath(QString::fromLatin1(nom_reglages_synchro)).toStdString(),
                       {radicale_.racine().resolved(QUrl(agenda_)).toString().toStdString(), alice.toStdString(),
                        agenda_.toStdString(), false});
        bureau_ = std::make_unique<TForm1>();
        alarmes_ = std::make_unique<Talarme_horloge>(bureau_.get());
        configuration_ = std::make_unique<Tconfiguration>(bureau_.get());
        using namespace std::chrono_literals;
        // The last delay, an hour, lies far beyond the 60 s waits of the tests, so it does not
        // fall due during one of them.
        synchro_ = std::make_unique<SynchroDuBureau>(QStringLiteral(TAVELORN_EXECUTABLE), QDir::currentPath(),
                                                     SynchroDuBureau::Delais{100ms, 200ms, 60min});
        branche_la_synchro(*synchro_, *bureau_, *alarmes_, *configuration_);
        bureau_->show();
        QVERIFY(QTest::qWaitForWindowExposed(bureau_.get()));
    }

    void cleanup()
    {
        // Goes first, while the desk, the alarms and the configuration it was wired to still
        // exist.
        synchro_.reset();
        // Both must be released before the desk is destroyed. Otherwise the pointers would be left
        // dangling, and the assignments in the next init would delete the same objects a second
        // time.
        alarmes_.release(); // the desk owns them
        configuration_.release();
        bureau_.reset();
        libere_maintenant();
    }

    // No secret store and no password at start: asked once; a wrong one is
    // refused by the server and asked for again, the right one syncs.
    void mot_de_passe_demande_au_demarrage()
    {
        QVERIFY(marque()->isVisible());
        synchro_->demarre();
        QSignalSpy terminee(synchro_.get(), &SynchroDuBureau::terminee);
        const auto boite_ouverte = [this]() -> QInputDialog* {
            // A dialog already answered may still be a child of the desk, so only a visible one
            // counts as the question being asked.
            for (QInputDialog* boite : bureau_->findChildren<QInputDialog*>(QStringLiteral("mot_de_passe_synchro")))
                if (boite->isVisible())
                    return boite;
            return nullptr;
        };
        const auto tape_le_mot_de_passe = [&](const QString& mot_de_passe) {
            QTRY_VERIFY(boite_ouverte());
            QTest::keyClicks(boite_ouverte()->findChild<QLineEdit*>(), mot_de_passe);
            QTest::keyClick(boite_ouverte()->findChild<QLineEdit*>(), Qt::Key_Return);
        };
        tape_le_mot_de_passe(QStringLiteral("pas le bon"));
        QVERIFY(terminee.wait(60000));
        // takeFirst also empties the spy, so the same line further down reads the second run's
        // result and not this one again.
        QCOMPARE(terminee.takeFirst().value(0).toInt(), 1);
        QVERIFY2(marque()->toolTip().contains(QStringLiteral("refus")), qPrintable(marque()->toolTip()));
        QTRY_VERIFY(boite_ouverte());
        QVERIFY(boite_ouverte()->labelText().startsWith(QStringLiteral("Le serveur a refusé")));

        tape_le_mot_de_passe(mot_de_passe_alice);
        QVERIFY(terminee.wait(60000));
        QCOMPARE(terminee.takeFirst().value(0).toInt(), 0);
        QVERIFY2(marque()->toolTip().startsWith(QStringLiteral("Synchronisé à ")), qPrintable(marque()->toolTip()));
    }

    // Typed and not yet saved: the run takes it. What the phone added shows
    // on the page at once.
    void page_tapee_puis_evenement_du_telephone()
    {
        synchro_->fixe_mot_de_passe(mot_de_passe_alice);
        QTest::keyClicks(enfant<QLineEdit>(bureau_.get(), "champ3"), QStringLiteral("Reunion d'equipe"));
        ajoute_au_telephone("tel-1", "20261218T150000Z", "Piscine");
        QCOMPARE(synchronise_depuis_la_marque(), 0);
        // One item is the phone's and the other is the slot typed here: the text reached the
        // server although nothing had saved it beforehand.
        QCOMPARE(telephone_->liste(agenda_).size(), std::size_t(2));
        QCOMPARE(creneau(2), QStringLiteral("Reunion d'equipe"));
        QCOMPARE(creneau(8), QStringLiteral("Piscine"));
    }

    // Typed while a run goes: the page keeps the text and shows the run's
    // change around it; the next run sends it, with no conflict box.
    void texte_tape_pendant_un_run_garde()
    {
        synchro_->fixe_mot_de_passe(mot_de_passe_alice);
        ajoute_au_telephone("tel-2", "20261218T130000Z", "Déjeuner");
        QSignalSpy terminee(synchro_.get(), &SynchroDuBureau::terminee);
        synchro_->synchronise_maintenant();
        // Typed before the wait below, hence between the start of the run and the handling of its
        // end.
        QTest::keyClicks(enfant<QLineEdit>(bureau_.get(), "champ2"), QStringLiteral("Banque"));
        QVERIFY(terminee.wait(60000));
        QCOMPARE(creneau(1), QStringLiteral("Banque"));
        QCOMPARE(creneau(6), QStringLiteral("Déjeuner"));
        QCOMPARE(synchronise_depuis_la_marque(), 0);
        QCOMPARE(creneau(1), QStringLiteral("Banque"));
        QCOMPARE(creneau(6), QStringLiteral("Déjeuner"));
        // Still two items after the second run: "Banque" was sent once and the phone's event was
        // not duplicated.
        QCOMPARE(telephone_->liste(agenda_).size(), std::size_t(2));
    }

    // The server lost every item: nothing is cleared on the page, the desk
    // asks, and "Renvoyer au serveur" puts them back.
    void serveur_vide_la_question()
    {
        synchro_->fixe_mot_de_passe(mot_de_passe_alice);
        for (const char* nom : {"champ2", "champ4", "champ6"})
            QTest::keyClicks(enfant<QLineEdit>(bureau_.get(), nom), QStringLiteral("Rendez-vous"));
        QCOMPARE(synchronise_depuis_la_marque(), 0);
        // Deleted by the phone's client, each with the etag just listed, so that the desk learns
        // of it only at its next run.
        for (const ReferenceCalDAV& r : telephone_->liste(agenda_))
            QCOMPARE(telephone_->supprime(r.href, r.etag), EtatEcriture::faite);

        // The run ends with 1 because the deletions wait for an answer; the slots keep their text
        // meanwhile.
        QCOMPARE(synchronise_depuis_la_marque(), 1);
        QCOMPARE(creneau(3), QStringLiteral("Rendez-vous"));
        QMessageBox* question = nullptr;
        QTRY_VERIFY((question = bureau_->findChild<QMessageBox*>(QStringLiteral("question_suppressions"))));
        QAbstractButton* renvoyer = nullptr;
        for (QAbstractButton* bouton : question->buttons())
            if (bouton->text() == QStringLiteral("Renvoyer au serveur"))
                renvoyer = bouton;
        QVERIFY(renvoyer);
        // Made only now, so that it catches the run started by the button and not the one that
        // raised the question.
        QSignalSpy terminee(synchro_.get(), &SynchroDuBureau::terminee);
        QTest::mouseClick(renvoyer, Qt::LeftButton);
        QVERIFY(terminee.wait(60000));
        QCOMPARE(terminee.takeFirst().value(0).toInt(), 0);
        QCOMPARE(telephone_->liste(agenda_).size(), std::size_t(3));
        QCOMPARE(creneau(5), QStringLiteral("Rendez-vous"));
    }

    // "tavelorn --synchroniser" while the desk is open: the desk runs it,
    // page typed included, and the command tells how it ended.
    void ligne_de_commande_confiee_au_bureau()
    {
        BureauUnique bureau_unique(QDir::currentPath());
        // The test process plays the open desk: it takes the folder's place, listens and declares
        // itself ready before any command is started.
        QVERIFY(bureau_unique.prend_la_place([] { return QByteArray(); }));
        bureau_unique.ecoute();
        bureau_unique.bureau_pret();
        repond_aux_demandes_de_synchro(bureau_unique, *synchro_);
        QTest::keyClicks(enfant<QLineEdit>(bureau_.get(), "champ4"), QStringLiteral("Garage"));

        QProcess commande;
        commande.start(QStringLiteral(TAVELORN_EXECUTABLE), {QStringLiteral("--synchroniser"), QDir::currentPath()});
        // The command's standard input ends at once, so it cannot sit waiting for something to be
        // typed.
        commande.closeWriteChannel();
        // The desk that must answer lives in this very process. Polling keeps its event loop
        // turning, whereas a blocking waitForFinished would leave the command without a reply.
        QTRY_COMPARE_WITH_TIMEOUT(commande.state(), QProcess::NotRunning, 60000);
        QCOMPARE(commande.exitCode(), 1);
        QVERIFY(commande.readAllStandardError().contains("le bureau attend le mot de passe"));
        QInputDialog* dialogue = nullptr;
        QTRY_VERIFY((dialogue = bureau_->findChild<QInputDialog*>(QStringLiteral("mot_de_passe_synchro"))));
        // Closes the question raised by the first command, so that the password can be given
        // directly for the second.
        dialogue->reject();

        synchro_->fixe_mot_de_passe(mot_de_passe_alice);
        commande.start(QStringLiteral(TAVELORN_EXECUTABLE), {QStringLiteral("--synchroniser"), QDir::currentPath()});
        commande.closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(commande.state(), QProcess::NotRunning, 60000);
        QCOMPARE(commande.exitCode(), 0);
        QCOMPARE(commande.readAllStandardOutput(), "Synchronisation faite par le bureau ouvert sur ce dossier.\n");
        // The single item is "Garage", typed before the first command and sent by the second.
        QCOMPARE(telephone_->liste(agenda_).size(), std::size_t(1));
    }
};

TAV_TEST_MAIN(TestSynchroSurLeBureau)
#include "test_synchro_sur_le_bureau.moc"
