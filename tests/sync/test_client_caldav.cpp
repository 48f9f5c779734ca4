/*
 * Exercises the CalDAV client from discovery to writes, change tokens and failures. Radicale and
 * Xandikos are started once, in initTestCase, and keep their calendars from one test to the next,
 * so the tests that store items create a calendar first and work under the href it returns.
 * Replies a real server would not give come from small servers built inside the test; they live in
 * the test's own thread and answer while the client's blocking call lets events run. Failures
 * arrive as ErreurCalDAV, whose cause and message are both checked.
 */
#include "sync/client_caldav.h"
#include "tests/support/serveur_caldav.h"
#include "tests/support/soutien_noyau.h"

#include <QNetworkProxy>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

// The client against a real Radicale, and against servers of this test that
// answer what no honest server would. Everything listens on 127.0.0.1.

namespace {

// The times are fixed and only the UID and the summary vary. Both are inserted as they are,
// without escaping or line folding, so pass short plain text. Reusing a UID with another summary
// gives a new version of the same event.
QByteArray evenement(const QByteArray& uid, const QByteArray& resume)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//essai//client//FR\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260105T090000Z\r\nDTEND:20260105T100000Z\r\nSUMMARY:" +
           resume + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

enum class Comportement { repond, goutte_a_goutte, se_tait, coupe };

// Answers each request with the next of its answers (the last one again when
// they run out), at once or one byte at a time, or keeps silent, or closes
// the connection.
class ServeurFactice
{
public:
    // The list needs at least one answer, since the index is capped at its size minus one; the
    // silent and cut rows pass one empty array for that reason. The arguments are captured by
    // value because the handlers run long after the constructor has returned.
    ServeurFactice(const QList<QByteArray>& reponses, Comportement comportement)
    {
        // Port 0 lets the system choose a free port, which adresse() then reads back, so tests
        // running side by side do not collide.
        serveur_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&serveur_, &QTcpServer::newConnection, &serveur_, [this, reponses, comportement] {
            while (QTcpSocket* connexion = serveur_.nextPendingConnection())
                QObject::connect(connexion, &QTcpSocket::readyRead, connexion,
                                 [this, connexion, reponses, comportement] {
                                     const QByteArray morceau = connexion->readAll();
                                     recu_ += morceau;
                                     // The blank line ends the request headers. The property marks
                                     // the connection as answered, so a body that arrives later is
                                     // still added to recu_ but draws no second answer.
                                     if (morceau.contains("\r\n\r\n") && !connexion->property("repondu").toBool()) {
                                         connexion->setProperty("repondu", true);
                                         // servies_ counts answers across all connections: with
                                         // two answers the indexes run 0, 1, 1, and so on.
                                         repond(connexion, reponses[std::min(servies_++, reponses.size() - 1)],
                                                comportement);
                                     }
                                 });
        });
    }

    QUrl adresse() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(serveur_.serverPort())); }
    // Holds the bytes of all requests on all connections, in order of arrival, so a test can check
    // what was sent and also what was not.
    const QByteArray& recu() const { return recu_; }

private:
    static void repond(QTcpSocket* connexion, const QByteArray& reponse, Comportement comportement)
    {
        switch (comportement) {
        case Comportement::se_tait:
            // The connection stays open without a byte, which leaves the client's own time limit
            // as the way out.
            return;
        case Comportement::coupe:
            // abort closes at once, with no reply sent, whereas disconnectFromHost below first
            // lets the pending bytes leave.
            connexion->abort();
            return;
        case Comportement::repond:
            connexion->write(reponse);
            connexion->disconnectFromHost();
            return;
        case Comportement::goutte_a_goutte:
            break;
        }
        // The timer belongs to the connection and stops with it. The position is held through a
        // shared pointer because the lambda's own captures are constant.
        auto* minuterie = new QTimer(connexion);
        auto envoye = std::make_shared<qsizetype>(0);
        QObject::connect(minuterie, &QTimer::timeout, connexion, [connexion, reponse, envoye] {
            if (*envoye < reponse.size())
                connexion->write(reponse.mid((*envoye)++, 1));
        });
        // One byte every 20 ms is about 50 bytes a second. Data keeps coming, so a limit that
        // restarted at each byte received would not expire while the reply lasts; the test needs
        // one that covers the whole exchange.
        minuterie->start(20);
    }

    QTcpServer serveur_;
    QByteArray recu_;
    qsizetype servies_ = 0;
};

// Offers TLS with a certificate it signed itself, as a server with a
// certificate the system does not trust would.
class ServeurAutoSigne : public QTcpServer
{
public:
    // Empty when it listens, else why not.
    QString demarre()
    {
        QProcess openssl;
        openssl.setWorkingDirectory(dossier_.path());
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", "cle.pem", "-out", "certificat.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                       "-addext", "subjectAltName=IP:127.0.0.1"});
        // waitForFinished also returns false when the program could not be started, so a machine
        // without openssl gets this message too.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return QStringLiteral("openssl n'a pas fait de certificat");
        const QList<QSslCertificate> certificats =
            QSslCertificate::fromPath(dossier_.filePath(QStringLiteral("certificat.pem")));
        if (certificats.isEmpty())
            return QStringLiteral("certificat illisible");
        certificat_ = certificats.first();
        // The algorithm given here must match the "ec" key requested above, or the key is not
        // loaded.
        cle_ = QSslKey(lit_fichier(dossier_.filePath(QStringLiteral("cle.pem"))), QSsl::Ec);
        listen(QHostAddress::LocalHost, 0);
        return {};
    }

    QUrl adresse() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(serverPort())); }

protected:
    // Overridden to wrap the raw descriptor in a QSslSocket, where QTcpServer would make a plain
    // socket. The certificate and key must be in place before encryption starts, since the
    // handshake presents them. Nothing is written afterwards: the client is expected to give up
    // during the handshake.
    void incomingConnection(qintptr descripteur) override
    {
        auto* connexion = new QSslSocket(this);
        connexion->setSocketDescriptor(descripteur);
        connexion->setLocalCertificate(certificat_);
        connexion->setPrivateKey(cle_);
        connexion->startServerEncryption();
    }

private:
    // The folder, with the key and certificate in it, is deleted along with the server object.
    QTemporaryDir dossier_;
    QSslCertificate certificat_;
    QSslKey cle_;
};

// Each line in entetes must carry its own CRLF, because Content-Length follows directly. The
// length is that of the body actually passed, so a truncated XML body is still a complete HTTP
// reply and the fault lies in the XML alone. "Connection: close" matches ServeurFactice, which
// answers once per connection.
QByteArray reponse_http(const QByteArray& statut, const QByteArray& corps, const QByteArray& entetes = {})
{
    return "HTTP/1.1 " + statut + "\r\n" + entetes + "Content-Length: " + QByteArray::number(corps.size()) +
           "\r\nConnection: close\r\n\r\n" + corps;
}

// A correct discovery reply. It is sent whole but slowly in one row and cut short in another, so
// that the delay or the cut is the one thing wrong.
const QByteArray multistatus_valide =
    "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/</d:href><d:propstat><d:prop>"
    "<d:current-user-principal><d:href>/alice/</d:href></d:current-user-principal></d:prop>"
    "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>";

// The tags are balanced, so the document is well formed and depth is its one oddity; imbrique(2)
// gives two response elements, one inside the other, in a multistatus.
QByteArray imbrique(int profondeur)
{
    return "<d:multistatus xmlns:d=\"DAV:\">" + QByteArray("<d:response>").repeated(profondeur) +
           QByteArray("</d:response>").repeated(profondeur) + "</d:multistatus>";
}

} // namespace

// QTest stores column values as variants, which requires these enums to be known to the meta-type
// system. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(CauseCalDAV)
Q_DECLARE_METATYPE(Logiciel)
Q_DECLARE_METATYPE(Comportement)

class TestClientCalDAV : public QObject
{
    Q_OBJECT

    ServeurReel radicale_;
    ServeurReel xandikos_;

    ServeurReel& serveur(Logiciel logiciel) { return logiciel == Logiciel::radicale ? radicale_ : xandikos_; }

    // Kept out of the slots so that QTest does not run it as a test; the _data slots call it to
    // repeat their test on both servers.
    static void lignes_par_logiciel()
    {
        QTest::addColumn<Logiciel>("logiciel");
        QTest::newRow("Radicale") << Logiciel::radicale;
        QTest::newRow("Xandikos") << Logiciel::xandikos;
    }

private slots:
    void initTestCase()
    {
        // Nothing goes through a proxy the environment may name.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        // demarre returns an empty string on success and the reason otherwise. A failure here
        // makes QTest skip the test functions, which would all lack a server.
        for (Logiciel logiciel : {Logiciel::radicale, Logiciel::xandikos}) {
            const QString echec = serveur(logiciel).demarre(logiciel);
            QVERIFY2(echec.isEmpty(), qPrintable(echec));
        }
    }

    void decouverte_data()
    {
        QTest::addColumn<Logiciel>("logiciel");
        QTest::addColumn<bool>("depuis_l_agenda");
        QTest::addColumn<QString>("racine");
        for (auto [logiciel, nom] : {std::pair{Logiciel::radicale, "Radicale"}, {Logiciel::xandikos, "Xandikos"}}) {
            QTest::addRow("%s, depuis la racine", nom) << logiciel << false << QStringLiteral("/");
            // A null path leaves the address with nothing after the port, as a user might type it.
            QTest::addRow("%s, depuis la racine sans barre finale", nom) << logiciel << false << QString();
            QTest::addRow("%s, depuis l'adresse de l'agenda", nom) << logiciel << true << QString();
        }
    }

    // One client creates the calendar and a second, which shares no state with it, has to find it
    // again from the address alone. The properties are compared on both sides: what creation
    // reports must agree with what discovery reads from the server.
    void decouverte()
    {
        QFETCH(Logiciel, logiciel);
        QFETCH(bool, depuis_l_agenda);
        QFETCH(QString, racine);
        QUrl adresse = serveur(logiciel).racine();
        adresse.setPath(racine);
        ClientCalDAV client(adresse, alice, mot_de_passe_alice);
        const AgendaCalDAV cree = client.cree_agenda(QStringLiteral("TAVELORN"));
        QCOMPARE(cree.nom, QStringLiteral("TAVELORN"));
        QVERIFY(cree.composants.contains(QStringLiteral("VEVENT")));
        QVERIFY(cree.jeton_offert);

        // The href is resolved against the server's address, so a path such as "/alice/x/" keeps
        // the host and port.
        ClientCalDAV autre(depuis_l_agenda ? adresse.resolved(QUrl(cree.href)) : adresse, alice,
                           mot_de_passe_alice);
        const std::vector<AgendaCalDAV> agendas = autre.decouvre();
        // From the calendar's own address, that calendar alone is expected. From the root,
        // calendars created by earlier rows and tests may appear as well, so the count is not
        // checked and the new one is looked up by href.
        if (depuis_l_agenda)
            QCOMPARE(agendas.size(), size_t(1));
        const auto trouve = std::find_if(agendas.begin(), agendas.end(),
                                         [&](const AgendaCalDAV& a) { return a.href == cree.href; });
        QVERIFY(trouve != agendas.end());
        QCOMPARE(trouve->nom, QStringLiteral("TAVELORN"));
        QVERIFY(trouve->composants.contains(QStringLiteral("VEVENT")));
        QVERIFY(trouve->jeton_offert);
    }

    // Each write names the version it replaces; a stale one is refused as a
    // change made elsewhere and leaves the item as it was.
    void ecritures_par_etag_data() { lignes_par_logiciel(); }

    void ecritures_par_etag()
    {
        QFETCH(Logiciel, logiciel);
        ClientCalDAV client(serveur(logiciel).racine(), alice, mot_de_passe_alice);
        const AgendaCalDAV agenda = client.cree_agenda(QStringLiteral("TAVELORN"));
        const QString href = agenda.href + QStringLiteral("rendez-vous.ics");

        // The etag returned by each successful write is the key to the next: creation.etag permits
        // the first modification, and modification.etag the final deletion.
        const EcritureCalDAV creation = client.cree(href, evenement("uid-1", "premier"));
        QCOMPARE(creation.etat, EtatEcriture::faite);
        QVERIFY(!creation.etag.isEmpty());
        // Creating over an existing item is refused in the same way as a stale etag, so cree
        // cannot overwrite anything.
        QCOMPARE(client.cree(href, evenement("uid-1", "doublon")).etat, EtatEcriture::modifie_ailleurs);

        const EcritureCalDAV modification = client.modifie(href, evenement("uid-1", "deuxième"), creation.etag);
        QCOMPARE(modification.etat, EtatEcriture::faite);
        QVERIFY(modification.etag != creation.etag);
        // creation.etag went stale with the modification just above, so both this change and the
        // deletion after it must be refused.
        QCOMPARE(client.modifie(href, evenement("uid-1", "périmé"), creation.etag).etat,
                 EtatEcriture::modifie_ailleurs);
        QCOMPARE(client.supprime(href, creation.etag), EtatEcriture::modifie_ailleurs);

        // Shows that the three refused writes changed nothing: one item remains, with the etag and
        // summary of the accepted modification.
        const std::vector<ReferenceCalDAV> references = client.liste(agenda.href);
        QCOMPARE(references.size(), size_t(1));
        QCOMPARE(references[0].href, href);
        QCOMPARE(references[0].etag, modification.etag);
        const std::vector<ElementCalDAV> elements = client.recupere(agenda.href, {href});
        QCOMPARE(elements.size(), size_t(1));
        QCOMPARE(elements[0].etag, modification.etag);
        // Looks for single lines, not the whole text, so the server may lay out the event
        // differently from what was sent.
        QVERIFY(elements[0].texte.contains("SUMMARY:deuxième"));
        QVERIFY(elements[0].texte.contains("UID:uid-1"));

        QCOMPARE(client.supprime(href, modification.etag), EtatEcriture::faite);
        QVERIFY(client.liste(agenda.href).empty());
        // A deleted href gives an empty result here, not an exception.
        QVERIFY(client.recupere(agenda.href, {href}).empty());
    }

    void changements_par_jeton_data() { lignes_par_logiciel(); }

    void changements_par_jeton()
    {
        QFETCH(Logiciel, logiciel);
        ClientCalDAV client(serveur(logiciel).racine(), alice, mot_de_passe_alice);
        const AgendaCalDAV agenda = client.cree_agenda(QStringLiteral("TAVELORN"));
        const QString a = agenda.href + QStringLiteral("a.ics");
        const QString b = agenda.href + QStringLiteral("b.ics");
        const QString c = agenda.href + QStringLiteral("c.ics");
        const QByteArray etag_a = client.cree(a, evenement("a", "a")).etag;
        const QByteArray etag_b = client.cree(b, evenement("b", "b")).etag;

        // An empty token asks for the full state: both items count as modified, none as deleted,
        // and the token returned marks the starting point.
        const ChangementsCalDAV premiers = client.changements(agenda.href, {});
        QVERIFY(!premiers.jeton.isEmpty());
        QVERIFY(premiers.supprimes.empty());
        QCOMPARE(premiers.modifies.size(), size_t(2));

        // Between the two tokens there is one modification, one deletion and one creation, so the
        // next report has to tell all three apart.
        const QByteArray etag_a2 = client.modifie(a, evenement("a", "a modifié"), etag_a).etag;
        QCOMPARE(client.supprime(b, etag_b), EtatEcriture::faite);
        const QByteArray etag_c = client.cree(c, evenement("c", "c")).etag;

        const ChangementsCalDAV suivants = client.changements(agenda.href, premiers.jeton);
        QVERIFY(suivants.jeton != premiers.jeton);
        std::vector<std::pair<QString, QByteArray>> modifies;
        for (const ReferenceCalDAV& reference : suivants.modifies)
            modifies.emplace_back(reference.href, reference.etag);
        // The order of the report is not part of the check; sorting by href puts a.ics before
        // c.ics. The expected etags are the latest ones, so reporting the old version of a.ics
        // would fail.
        std::sort(modifies.begin(), modifies.end());
        // The outer parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(modifies, (std::vector<std::pair<QString, QByteArray>>{{a, etag_a2}, {c, etag_c}}));
        QCOMPARE(suivants.supprimes, std::vector<QString>{b});

        const ChangementsCalDAV aucun = client.changements(agenda.href, suivants.jeton);
        QVERIFY(aucun.modifies.empty());
        QVERIFY(aucun.supprimes.empty());
        // With nothing changed, the same token must come back, so an idle calendar can be
        // recognised by its token.
        QCOMPARE(aucun.jeton, suivants.jeton);
    }

    // Xandikos answers an unknown token with an internal error instead.
    void jeton_inconnu()
    {
        ClientCalDAV client(radicale_.racine(), alice, mot_de_passe_alice);
        const AgendaCalDAV agenda = client.cree_agenda(QStringLiteral("TAVELORN"));
        try {
            // The token has the shape of Radicale's own but was not issued for this calendar, so
            // the server has to reject its value.
            client.changements(agenda.href, QStringLiteral("http://radicale.org/ns/sync/inconnu"));
            QFAIL("un jeton inconnu a été accepté");
        } catch (const ErreurCalDAV& erreur) {
            QCOMPARE(erreur.cause(), CauseCalDAV::jeton_perime);
            QVERIFY2(QString::fromUtf8(erreur.what()).contains(QStringLiteral("ne reconnaît plus le jeton")),
                     erreur.what());
        }
    }

    // The password is never part of what the user reads.
    void acces_refuse_data()
    {
        QTest::addColumn<QString>("utilisateur");
        QTest::addColumn<QString>("mot_de_passe");
        QTest::addColumn<bool>("agenda_d_alice");
        QTest::addColumn<QString>("message");
        QTest::newRow("mot de passe faux") << alice << QStringLiteral("pas-le-bon-mot") << false
                                           << QStringLiteral("nom d'utilisateur ou mot de passe incorrect");
        QTest::newRow("utilisateur inconnu") << QStringLiteral("carole") << mot_de_passe_alice << false
                                             << QStringLiteral("nom d'utilisateur ou mot de passe incorrect");
        // Here the name and password are right and the calendar is someone else's. The cause is
        // the same as for a wrong password, so the message is what separates the two cases for the
        // user.
        QTest::newRow("agenda d'un autre") << bob << mot_de_passe_bob << true
                                           << QStringLiteral("cet utilisateur n'en a pas le droit");
    }

    void acces_refuse()
    {
        QFETCH(QString, utilisateur);
        QFETCH(QString, mot_de_passe);
        QFETCH(bool, agenda_d_alice);
        QFETCH(QString, message);
        QUrl adresse = radicale_.racine();
        // Alice creates the calendar through a client of her own; the client under test then
        // starts directly at its address.
        if (agenda_d_alice)
            adresse = adresse.resolved(
                QUrl(ClientCalDAV(adresse, alice, mot_de_passe_alice).cree_agenda(QStringLiteral("TAVELORN")).href));
        ClientCalDAV client(adresse, utilisateur, mot_de_passe);
        try {
            client.decouvre();
            QFAIL("l'accès a été donné");
        } catch (const ErreurCalDAV& erreur) {
            QCOMPARE(erreur.cause(), CauseCalDAV::refuse);
            const QString recu = QString::fromUtf8(erreur.what());
            QVERIFY2(recu.contains(message), erreur.what());
            // Compares with the password used in this row, so a mistyped one must not be repeated
            // either.
            QVERIFY(!recu.contains(mot_de_passe));
        }
    }

    void serveur_hostile_data()
    {
        QTest::addColumn<QByteArray>("reponse");
        QTest::addColumn<Comportement>("comportement");
        // When true the client attempts a write, otherwise a discovery; the same kind of HTTP
        // error can mean something different in each.
        QTest::addColumn<bool>("ecriture");
        QTest::addColumn<CauseCalDAV>("cause");
        QTest::addColumn<QString>("message");
        const QByteArray multistatus = "207 Multi-Status";
        const QByteArray xml = "Content-Type: application/xml\r\n";
        // A 200 with HTML is a success for a browser, but discovery expects a 207, so the address
        // is reported as the wrong kind of server.
        QTest::newRow("page web ordinaire")
            << reponse_http("200 OK", "<html><body>Bienvenue</body></html>", "Content-Type: text/html\r\n") << Comportement::repond
            << false << CauseCalDAV::pas_caldav << QStringLiteral("ce n'est pas un serveur CalDAV");
        QTest::newRow("méthode inconnue") << reponse_http("405 Method Not Allowed", {}) << Comportement::repond << false
                                          << CauseCalDAV::pas_caldav << QStringLiteral("ce n'est pas un serveur CalDAV");
        QTest::newRow("renvoi vers un autre hôte")
            << reponse_http("301 Moved Permanently", {}, "Location: http://192.0.2.7:8080/dav/\r\n") << Comportement::repond << false
            << CauseCalDAV::renvoi_refuse << QStringLiteral("renvoie vers un autre hôte (192.0.2.7:8080)");
        // No length is announced, so the client has to count what it receives: 2,097,152 bytes
        // against a limit of 1,048,576.
        QTest::newRow("réponse énorme")
            << "HTTP/1.1 207 Multi-Status\r\nConnection: close\r\n\r\n" + QByteArray(2 * 1024 * 1024, ' ') << Comportement::repond
            << false << CauseCalDAV::reponse_trop_grande << QStringLiteral("dépasse 1 Mio");
        // A single byte of body follows the announced length, so the refusal has to come from the
        // header, before the data.
        QTest::newRow("longueur annoncée énorme")
            << QByteArray("HTTP/1.1 207 Multi-Status\r\nContent-Length: 100000000000\r\n\r\n<") << Comportement::repond << false
            << CauseCalDAV::reponse_trop_grande << QStringLiteral("dépasse 1 Mio");
        // At 25 bytes per level, 10,000 levels make about 250,000 bytes, well below the 1 Mio
        // limit: depth, not size, must stop the parser.
        QTest::newRow("XML imbriqué sans fin") << reponse_http(multistatus, imbrique(10000), xml) << Comportement::repond << false
                                               << CauseCalDAV::reponse_malformee
                                               << QStringLiteral("imbrication trop profonde");
        // The first 120 bytes end inside the opening current-user-principal tag.
        QTest::newRow("XML tronqué") << reponse_http(multistatus, multistatus_valide.left(120), xml) << Comportement::repond << false
                                     << CauseCalDAV::reponse_malformee << QStringLiteral("XML illisible");
        // The entities would expand to just 40 characters; the document type itself is refused,
        // however small the result.
        QTest::newRow("entités en cascade")
            << reponse_http(multistatus,
                            "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                            "<d:multistatus xmlns:d=\"DAV:\">&b;</d:multistatus>",
                            xml)
            << Comportement::repond << false << CauseCalDAV::reponse_malformee << QStringLiteral("type de document refusée");
        // Valid XML with the wrong root element, to show that parsing without error is not enough.
        QTest::newRow("autre chose que du multistatus")
            << reponse_http(multistatus, "<d:error xmlns:d=\"DAV:\"/>", xml) << Comportement::repond << false
            << CauseCalDAV::reponse_malformee << QStringLiteral("multistatus attendu");
        // The headers up to the end of Content-Type already take 60 bytes, more than the 50 or so
        // sent in one second, so the limit expires before the headers are complete.
        QTest::newRow("goutte à goutte") << reponse_http(multistatus, multistatus_valide, xml)
                                         << Comportement::goutte_a_goutte << false
                                         << CauseCalDAV::delai_depasse << QStringLiteral("n'a pas répondu dans le délai");
        QTest::newRow("serveur muet") << QByteArray() << Comportement::se_tait << false << CauseCalDAV::delai_depasse
                                      << QStringLiteral("n'a pas répondu dans le délai");
        QTest::newRow("connexion coupée") << QByteArray() << Comportement::coupe << false << CauseCalDAV::injoignable
                                          << QStringLiteral("a coupé la connexion");
        QTest::newRow("conflit à l'écriture") << reponse_http("409 Conflict", {}) << Comportement::repond << true
                                              << CauseCalDAV::conflit << QStringLiteral("conflit avec ce qu'il contient");
        QTest::newRow("stockage plein") << reponse_http("507 Insufficient Storage", {}) << Comportement::repond << true
                                        << CauseCalDAV::stockage_insuffisant
                                        << QStringLiteral("n'a plus assez de place");
        QTest::newRow("écriture interdite") << reponse_http("403 Forbidden", {}) << Comportement::repond << true
                                            << CauseCalDAV::refuse << QStringLiteral("n'en a pas le droit");
        QTest::newRow("agenda disparu") << reponse_http("404 Not Found", {}) << Comportement::repond << true
                                        << CauseCalDAV::introuvable << QStringLiteral("introuvable sur le serveur");
        QTest::newRow("erreur interne") << reponse_http("500 Internal Server Error", {}) << Comportement::repond << true
                                        << CauseCalDAV::erreur_serveur << QStringLiteral("erreur (code 500)");
    }

    void serveur_hostile()
    {
        QFETCH(QByteArray, reponse);
        QFETCH(Comportement, comportement);
        QFETCH(bool, ecriture);
        QFETCH(CauseCalDAV, cause);
        QFETCH(QString, message);
        // The single answer is repeated for as many requests as the client makes, so the test does
        // not depend on how many steps discovery takes.
        ServeurFactice serveur({reponse}, comportement);
        ClientCalDAV client(serveur.adresse(), alice, mot_de_passe_alice);
        // One second keeps the silent and slow rows short. The size limit below is the "1 Mio"
        // quoted in the expected messages; change the two together.
        client.fixe_delai(std::chrono::seconds(1));
        client.fixe_taille_maximale(1024 * 1024);
        try {
            if (ecriture)
                client.cree(QStringLiteral("/agenda/a.ics"), evenement("a", "a"));
            else
                client.decouvre();
            QFAIL("la réponse a été acceptée");
        } catch (const ErreurCalDAV& erreur) {
            QVERIFY2(QString::fromUtf8(erreur.what()).contains(message), erreur.what());
            QCOMPARE(erreur.cause(), cause);
        }
    }

    void certificat_auto_signe()
    {
        ServeurAutoSigne serveur;
        const QString echec = serveur.demarre();
        QVERIFY2(echec.isEmpty(), qPrintable(echec));
        // The client gets no exception for this certificate, so it has to stop at the handshake,
        // before any request carries the user's name or password.
        ClientCalDAV client(serveur.adresse(), alice, mot_de_passe_alice);
        try {
            client.decouvre();
            QFAIL("le certificat a été accepté");
        } catch (const ErreurCalDAV& erreur) {
            QCOMPARE(erreur.cause(), CauseCalDAV::certificat_refuse);
            const QString message = QString::fromUtf8(erreur.what());
            QVERIFY2(message.contains(QStringLiteral("n'est pas reconnu comme sûr (certificat auto-signé)")),
                     erreur.what());
        }
    }

    // Asked for Digest, the client answers the challenge: the password never
    // crosses the network, not even encoded.
    void authentification_digest()
    {
        const QByteArray defi = reponse_http(
            "401 Unauthorized", {},
            "WWW-Authenticate: Digest realm=\"essai\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", qop=\"auth\", "
            "algorithm=MD5\r\n");
        // The first challenge meets the initial request and the second meets the retry that
        // carries the Digest reply. Being challenged again, the client must report a refusal
        // instead of trying without end.
        ServeurFactice serveur({defi, defi}, Comportement::repond);
        ClientCalDAV client(serveur.adresse(), alice, mot_de_passe_alice);
        try {
            client.decouvre();
            QFAIL("l'accès a été donné");
        } catch (const ErreurCalDAV& erreur) {
            QCOMPARE(erreur.cause(), CauseCalDAV::refuse);
        }
        // recu() covers both requests, so the checks below also apply to the first one, sent
        // before the challenge was known.
        QVERIFY2(serveur.recu().contains("Authorization: Digest username=\"alice\""), serveur.recu().constData());
        QVERIFY(!serveur.recu().contains(mot_de_passe_alice.toUtf8()));
        // Basic authentication would send the name and password joined by a colon in Base64, which
        // is the form searched for here.
        QVERIFY(!serveur.recu().contains((alice + ':' + mot_de_passe_alice).toUtf8().toBase64()));
        QVERIFY(!serveur.recu().contains("Basic"));
    }

    void serveur_absent()
    {
        QUrl adresse(QStringLiteral("http://127.0.0.1/"));
        adresse.setPort(port_libre());
        ClientCalDAV client(adresse, alice, mot_de_passe_alice);
        try {
            client.decouvre();
            QFAIL("un port fermé a répondu");
        } catch (const ErreurCalDAV& erreur) {
            QCOMPARE(erreur.cause(), CauseCalDAV::injoignable);
            // The cause is the same as in the row where the connection is cut; the message has to
            // tell a refused connection from one that was opened and then lost.
            QVERIFY2(QString::fromUtf8(erreur.what()).contains(QStringLiteral("injoignable : connexion refusée")),
                     erreur.what());
        }
    }
};

// The main function made here creates the QCoreApplication before the test object, as the event
// loop and the network classes need it.
TAV_TEST_NOYAU_MAIN(TestClientCalDAV)
#include "test_client_caldav.moc"
