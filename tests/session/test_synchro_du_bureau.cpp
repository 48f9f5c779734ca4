#include "session/synchro_du_bureau.h"
#include "storage/fichiers.h"
#include "sync/client_caldav.h"
#include "sync/reglages_synchro.h"
#include "systeme/cp1252.h"
#include "tests/support/serveur_caldav.h"
#include "tests/support/soutien_fenetres.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The desk's runs, each the real program as a child, against a real
// Radicale: what reaches the server, what the desk is told, and that a run
// which hangs never holds the desk back.

namespace {

const QDate jour_j(2026, 12, 21);

SynchroDuBureau::Delais delais_courts()
{
    using namespace std::chrono_literals;
    return {50ms, 200ms, 60min};
}

} // namespace

class TestSynchroDuBureau : public QObject
{
    Q_OBJECT

    ServeurReel radicale_;
    std::unique_ptr<ClientCalDAV> telephone_;
    QString agenda_;
    int agendas_faits_ = 0;
    std::unique_ptr<QTemporaryDir> dossier_;

    void regle(const QUrl& racine)
    {
        ecrit_reglages(chemin_donnee(nom_reglages_synchro),
                       {racine.resolved(QUrl(agenda_)).toString().toStdString(), alice.toStdString(),
                        agenda_.toStdString(), false});
    }

    void ecrit_creneau(int creneau, const char* texte)
    {
        ouvre_agenda(jour_j.day(), jour_j.month(), jour_j.year());
        lit_agenda();
        fiche_agenda.actions[std::size_t(creneau)] = vers_cp1252(QString::fromUtf8(texte));
        ecrit_agenda();
        ferme_agenda();
    }

    std::unique_ptr<SynchroDuBureau> synchro()
    {
        auto s = std::make_unique<SynchroDuBureau>(QStringLiteral(TAVELORN_EXECUTABLE), dossier_->path(),
                                                   delais_courts());
        s->fixe_mot_de_passe(mot_de_passe_alice);
        return s;
    }

    // The end of the next run: its code and reasons.
    static QList<QVariant> fin(QSignalSpy& terminee)
    {
        if (terminee.isEmpty() && !terminee.wait(60000))
            return {};
        return terminee.takeFirst();
    }

private slots:
    void initTestCase()
    {
        // The child reads the phone's times at the desk's local hour.
        qputenv("TZ", "Europe/Paris");
        if (const QString echec = radicale_.demarre(Logiciel::radicale); !echec.isEmpty())
            QFAIL(qPrintable(echec));
    }

    void init()
    {
        telephone_ = std::make_unique<ClientCalDAV>(radicale_.racine(), alice, mot_de_passe_alice);
        agenda_ = telephone_->cree_agenda(QStringLiteral("Bureau %1").arg(++agendas_faits_)).href;
        dossier_ = std::make_unique<QTemporaryDir>();
        fixe_repertoire_donnees(QFile::encodeName(dossier_->path()).toStdString());
        regle(radicale_.racine());
    }

    // Typed and saved on the desk, on the server a few seconds later; then
    // an event from the phone reaches the folder and the desk is told.
    void un_changement_va_et_vient()
    {
        const auto s = synchro();
        QSignalSpy terminee(s.get(), &SynchroDuBureau::terminee);
        QSignalSpy fichiers(s.get(), &SynchroDuBureau::fichiers_changes);
        ecrit_creneau(2, "Dentiste");
        s->apres_un_changement();
        QVERIFY(s->etat().changements_en_attente);
        QCOMPARE(fin(terminee).value(0).toInt(), 0);
        QVERIFY(!s->etat().changements_en_attente);
        QVERIFY(s->etat().derniere_reussie.isValid());
        QVERIFY(s->etat().raisons.isEmpty());
        QCOMPARE(telephone_->liste(agenda_).size(), std::size_t(1));
        QCOMPARE(fichiers.size(), 0);

        const QByteArray evenement = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//essai//FR\r\nBEGIN:VEVENT\r\n"
                                     "UID:tel-1\r\nDTSTAMP:20261201T000000Z\r\nDTSTART:20261221T150000Z\r\n"
                                     "DTEND:20261221T160000Z\r\nSUMMARY:Piscine\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        QCOMPARE(telephone_->cree(agenda_ + QStringLiteral("tel-1.ics"), evenement).etat, EtatEcriture::faite);
        s->synchronise_maintenant();
        QCOMPARE(fin(terminee).value(0).toInt(), 0);
        QCOMPARE(fichiers.size(), 1);
        ouvre_agenda(jour_j.day(), jour_j.month(), jour_j.year());
        lit_agenda();
        ferme_agenda();
        QCOMPARE(fiche_agenda.actions[8], "Piscine");
    }

    // A demand during a run is one more run after it, not lost and not two.
    void demande_pendant_un_run()
    {
        const auto s = synchro();
        QSignalSpy terminee(s.get(), &SynchroDuBureau::terminee);
        s->synchronise_maintenant();
        QVERIFY(s->etat().en_cours);
        s->synchronise_maintenant();
        s->synchronise_maintenant();
        QCOMPARE(fin(terminee).value(0).toInt(), 0);
        QCOMPARE(fin(terminee).value(0).toInt(), 0);
        QVERIFY(!terminee.wait(1000));
    }

    // Refused or out of reach: the reason in French, the change waiting
    // for the next contact, which sends it.
    void echecs_puis_reprise()
    {
        const auto s = synchro();
        QSignalSpy terminee(s.get(), &SynchroDuBureau::terminee);
        s->fixe_mot_de_passe(QStringLiteral("pas le bon"));
        s->synchronise_maintenant();
        QList<QVariant> fin_du_run = fin(terminee);
        QCOMPARE(fin_du_run.value(0).toInt(), 1);
        QVERIFY2(fin_du_run.value(1).toStringList().join(' ').contains(QStringLiteral("refus")),
                 qPrintable(fin_du_run.value(1).toStringList().join(' ')));

        s->fixe_mot_de_passe(mot_de_passe_alice);
        QUrl ailleurs = radicale_.racine();
        ailleurs.setPort(port_libre());
        regle(ailleurs);
        ecrit_creneau(4, "Coiffeur");
        s->apres_un_changement();
        fin_du_run = fin(terminee);
        QCOMPARE(fin_du_run.value(0).toInt(), 1);
        QVERIFY(!s->etat().raisons.isEmpty());
        QVERIFY(s->etat().changements_en_attente);
        QVERIFY(!s->etat().derniere_reussie.isValid());

        regle(radicale_.racine());
        s->synchronise_maintenant();
        QCOMPARE(fin(terminee).value(0).toInt(), 0);
        QVERIFY(!s->etat().changements_en_attente);
        QCOMPARE(telephone_->liste(agenda_).size(), std::size_t(1));
    }

    // A server that takes the connection and never answers: the desk
    // closing ends the run, it does not wait for it.
    void arret_pendant_un_run_qui_pend()
    {
        QTcpServer muet;
        QVERIFY(muet.listen(QHostAddress::LocalHost));
        QUrl racine = radicale_.racine();
        racine.setPort(muet.serverPort());
        regle(racine);
        auto s = synchro();
        s->synchronise_maintenant();
        QTRY_VERIFY(muet.hasPendingConnections() || muet.waitForNewConnection(100));
        QVERIFY(s->etat().en_cours);
        s->arrete();
        s.reset();
        // Nothing of the run left: no child still talking to the server.
        QTRY_COMPARE(QProcess::execute(QStringLiteral("pgrep"),
                                       {QStringLiteral("-f"), QStringLiteral("synchroniser-pour-le-bureau ")
                                                                  + dossier_->path()}),
                     1);
    }
};

TAV_TEST_MAIN(TestSynchroDuBureau)
#include "test_synchro_du_bureau.moc"
