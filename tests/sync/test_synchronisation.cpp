/*
 * Tests the synchronisation of data folders with a calendar on a CalDAV server, once against
 * Radicale and once against Xandikos. A test fills an Appareil, runs synchronise_ on it, then
 * reads the result in the folder, or on the server through telephone_, which also plays the other
 * client. The storage functions share one current folder and global records, so each Appareil
 * method that uses them enters its own folder first. A sync goes to telephone_adresse_, which some
 * tests point at a Relais for a while, to count its requests, write in between or break them. init
 * sets the address and a new calendar before each test.
 */
#include "storage/fichiers.h"
#include "sync/synchronisation.h"
#include "systeme/cp1252.h"
#include "systeme/erreurs.h"
#include "systeme/temps.h"
#include "tests/support/serveur_caldav.h"
#include "tests/support/soutien_noyau.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

// The engine between data folders and a real CalDAV server, another client
// writing to the server as a phone would. Every folder is a device; the
// assertions read the folders' bytes and the server's items.

namespace {

// A winter day, when Paris is at UTC+1, three days after the fixed clock. Ten days on, the year
// ends, which the long test crosses.
const QDate jour_j(2026, 12, 21);

// The desk's bytes for a text of this file.
std::string cp(const char* texte)
{
    // The literals are UTF-8 in the source, so they are decoded before being put into the code
    // page.
    return vers_cp1252(QString::fromUtf8(texte));
}

// debut and fin bring their own separator, so one function makes all kinds of dates:
// ":20261221T130000Z" for UTC, ";TZID=Europe/Paris:…" for a zone, ";VALUE=DATE:…" for a whole day.
// en_plus holds full properties, each with its CRLF.
QByteArray evenement_du_telephone(const QByteArray& uid, const QByteArray& debut, const QByteArray& fin,
                                  const QByteArray& resume, const QByteArray& en_plus = {})
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//essai//telephone//FR\r\nBEGIN:VEVENT\r\nUID:" + uid
        + "\r\nDTSTAMP:20261201T000000Z\r\nDTSTART" + debut + "\r\nDTEND" + fin + "\r\nSUMMARY:" + resume + "\r\n"
        + en_plus + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Between the client and a real server: passes everything, except that the
// requests naming `coupee` are cut or answered with garbage, as a dying
// connection or a broken proxy would.
class Relais : public QObject
{
public:
    // coupe closes the connection with no answer; charabia first sends a complete HTTP answer
    // whose body is not well-formed XML, so that the failure comes in reading the XML and not in
    // the transfer.
    enum class Panne { aucune, coupe, charabia };

    // Port 0 lets the system pick a free port, which port() then tells. The relay has no thread of
    // its own: it passes bytes on while an event loop runs in the test's thread.
    Relais(quint16 port_du_serveur, const QByteArray& coupee) : port_(port_du_serveur), coupee_(coupee)
    {
        serveur_.listen(QHostAddress::LocalHost, 0);
        connect(&serveur_, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied.
            while (QTcpSocket* client = serveur_.nextPendingConnection())
                relaie(client);
        });
    }

    quint16 port() const { return serveur_.serverPort(); }
    Panne panne = Panne::aucune;
    // PUT requests seen so far, those the server refuses included.
    int puts = 0;
    // Runs once, as the first PUT comes, before the server sees it.
    std::function<void()> avant_le_premier_put;

private:
    void relaie(QTcpSocket* client)
    {
        // A child of client, so it goes when the client socket is deleted and each pair of sockets
        // ends together.
        auto* amont = new QTcpSocket(client);
        amont->connectToHost(QHostAddress::LocalHost, port_);
        connect(client, &QTcpSocket::readyRead, client, [this, client, amont] {
            QByteArray requete = client->readAll();
            // The count is raised before the callback runs, so another PUT that comes in meanwhile
            // does not start it again. startsWith comes first, so other requests are not counted.
            if (requete.startsWith("PUT ") && puts++ == 0 && avant_le_premier_put) {
                avant_le_premier_put();
                // What came meanwhile raised no signal of its own.
                requete += client->readAll();
            }
            // The searched words may be in the headers or the body, but they are looked for only
            // in the bytes just read.
            if (panne != Panne::aucune && requete.contains(coupee_)) {
                if (panne == Panne::charabia)
                    client->write("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n"
                                  "Content-Length: 18\r\n\r\n<d:multistatus xml");
                // Closing waits until the bytes already written are sent, so the garbage does
                // reach the client.
                client->disconnectFromHost();
                return;
            }
            // If the connection to the server is still being made, the bytes wait in the socket's
            // buffer.
            amont->write(requete);
        });
        connect(amont, &QTcpSocket::readyRead, client, [client, amont] { client->write(amont->readAll()); });
        // When the server closes, the client is closed too, and that in turn leads to the deletion
        // below. deleteLater is needed because the socket is still sending its signal at that
        // moment.
        connect(amont, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }

    QTcpServer serveur_;
    quint16 port_;
    QByteArray coupee_;
};

// A device: its data folder.
class Appareil
{
public:
    QString chemin() const { return dossier_.path(); }

    // Makes this folder the current one for the whole process. Two devices live side by side in a
    // test, so the last one entered may well be the other.
    void entre() const { fixe_repertoire_donnees(QFile::encodeName(chemin()).toStdString()); }

    void ecrit_creneau(QDate jour, int creneau, const std::string& texte, bool cloche = false) const
    {
        entre();
        ouvre_agenda(jour.day(), jour.month(), jour.year());
        // The day is read before one slot is changed, as the record is written back whole: the
        // other slots would otherwise get what the last day read had left there.
        lit_agenda();
        fiche_agenda.actions[std::size_t(creneau)] = texte;
        // The bell is written each time, so a call without the last argument also turns off a bell
        // that was set. An empty text empties the slot.
        fiche_agenda.cloches[std::size_t(creneau)] = cloche;
        ecrit_agenda();
        ferme_agenda();
    }

    TFicheAgenda agenda(QDate jour) const
    {
        entre();
        ouvre_agenda(jour.day(), jour.month(), jour.year());
        lit_agenda();
        ferme_agenda();
        // A copy of the shared record, which the next read of any device overwrites.
        return fiche_agenda;
    }

    // Replaces the whole memo of the day, lines brought by a sync included.
    void ecrit_memo(QDate jour, const std::string& texte) const
    {
        entre();
        ouvre_jour(jour.day(), jour.month(), jour.year());
        remplace_memo_jour(texte);
        ferme_jour();
    }

    std::string memo(QDate jour) const
    {
        entre();
        ouvre_jour(jour.day(), jour.month(), jour.year());
        const std::string texte = lit_memo_jour();
        ferme_jour();
        return texte;
    }

    void ajoute_alarme(const std::string& heure, const std::string& texte) const
    {
        entre();
        ouvre_alarmes();
        // An alarm that repeats every day and shows its text, so the date in it does not decide
        // when it rings. The sound is there to check that a sync leaves it alone.
        fiche_alarme = {heure, texte, 1, 1, "18/12/2026", 0, "coucou.wav"};
        // The count is the first free number, so this adds at the end.
        ecrit_alarme(nombre_alarmes());
        ferme_alarmes();
    }

    std::vector<TFicheAlarme> alarmes() const
    {
        entre();
        ouvre_alarmes();
        std::vector<TFicheAlarme> fiches;
        for (int k = 0; k < nombre_alarmes(); ++k)
            fiches.push_back(lit_alarme_dans(k));
        ferme_alarmes();
        return fiches;
    }

    // The alarms after k each move up one number, so a number does not name the same alarm for
    // long.
    void supprime_alarme_numero(int k) const
    {
        entre();
        ouvre_alarmes();
        supprime_alarme(k);
        ferme_alarmes();
    }

    // Every file's bytes, to see that a run changed none.
    QByteArray empreinte() const
    {
        QCryptographicHash hachage(QCryptographicHash::Sha256);
        // Sorted by name, so the same files give the same hash. The names are hashed too: a file
        // added, removed or renamed shows as well as a changed one.
        for (const QString& nom : QDir(chemin()).entryList(QDir::Files, QDir::Name)) {
            hachage.addData(nom.toUtf8());
            hachage.addData(lit_fichier(QDir(chemin()).filePath(nom)));
        }
        return hachage.result().toHex();
    }

private:
    // Removed from the disk with the device, at the end of its test.
    QTemporaryDir dossier_;
};

} // namespace

class TestSynchronisation : public QObject
{
    Q_OBJECT

    ServeurReel radicale_;
    ServeurReel xandikos_;
    // Numbers the calendars over the whole run, so that no two of them get the same name.
    int agendas_faits_ = 0;
    std::unique_ptr<ClientCalDAV> telephone_;
    // The href of the current test's calendar, used both by the syncs and by telephone_.
    QString agenda_;

    QUrl racine(Logiciel logiciel) { return (logiciel == Logiciel::radicale ? radicale_ : xandikos_).racine(); }

    // By default the run holds back deletions that need the user's word and gives a reason for it;
    // the other values settle what happens to them.
    BilanSynchro synchronise_(const Appareil& appareil, Suppressions suppressions = Suppressions::retenues)
    {
        appareil.entre();
        // A new client for each run, made from the address of the moment: this is why a test only
        // has to change telephone_adresse_ to send the next run elsewhere.
        ClientCalDAV client(telephone_adresse_, alice, mot_de_passe_alice);
        ContexteIcs contexte;
        contexte.zone = QTimeZone("Europe/Paris");
        // The clock set in initTestCase, not the machine's.
        contexte.horodatage = maintenant();
        return synchronise(client, agenda_.toStdString(), suppressions, contexte);
    }

    // Synced, and level: each reason fails the test.
    void synchronise_a_niveau(const Appareil& appareil)
    {
        const BilanSynchro bilan = synchronise_(appareil);
        for (const std::string& raison : bilan.raisons)
            QFAIL(raison.c_str());
    }

    // What the server holds, listed and then fetched, by href. Two equal maps mean the same
    // addresses and the same bytes, so an item sent again under another name shows as well as one
    // rewritten.
    std::map<QString, QByteArray> elements()
    {
        std::vector<QString> hrefs;
        for (const ReferenceCalDAV& r : telephone_->liste(agenda_))
            hrefs.push_back(r.href);
        std::map<QString, QByteArray> textes;
        for (const ElementCalDAV& e : telephone_->recupere(agenda_, hrefs))
            textes[e.href] = e.texte;
        return textes;
    }

    // Where the next sync connects. init sets it again before each test, so one that ends early
    // leaves nothing behind for the following.
    QUrl telephone_adresse_;

    void vide_le_serveur()
    {
        // Deleted one by one, each with the etag just listed, so the calendar itself stays and is
        // empty.
        for (const ReferenceCalDAV& r : telephone_->liste(agenda_))
            QCOMPARE(telephone_->supprime(r.href, r.etag), EtatEcriture::faite);
        QCOMPARE(telephone_->liste(agenda_).size(), std::size_t(0));
    }

private slots:
    void initTestCase()
    {
        // 18 December 2026 at 10:00, before the days the tests write.
        fixe_maintenant(QDateTime(QDate(2026, 12, 18), QTime(10, 0)));
        // Both servers are started at once because initTestCase runs a single time, while the rows
        // of initTestCase_data repeat the tests after it. demarre gives an empty text when all
        // went well.
        for (Logiciel logiciel : {Logiciel::radicale, Logiciel::xandikos})
            if (const QString echec = (logiciel == Logiciel::radicale ? radicale_ : xandikos_).demarre(logiciel);
                !echec.isEmpty())
                QFAIL(qPrintable(echec));
    }

    void initTestCase_data()
    {
        QTest::addColumn<Logiciel>("logiciel");
        QTest::newRow("Radicale") << Logiciel::radicale;
        QTest::newRow("Xandikos") << Logiciel::xandikos;
    }

    // Each test on a calendar of its own.
    void init()
    {
        // Runs before each test and each row of its data, so no test sees the items of another.
        QFETCH_GLOBAL(Logiciel, logiciel);
        telephone_adresse_ = racine(logiciel);
        telephone_ = std::make_unique<ClientCalDAV>(telephone_adresse_, alice, mot_de_passe_alice);
        agenda_ = telephone_->cree_agenda(QStringLiteral("Essai %1").arg(++agendas_faits_)).href;
    }

    void deux_appareils_a_niveau()
    {
        Appareil a, b;
        a.ecrit_creneau(jour_j, 1, cp("Réunion d'équipe"), true);
        a.ecrit_creneau(jour_j, 12, cp("Dîner"));
        a.ecrit_memo(jour_j, cp("Acheter du pain\r\nAppeler Léa"));
        a.ajoute_alarme("07:30", cp("Réveil"));
        synchronise_a_niveau(a);
        // Two slots, one memo and one alarm: each entry is an item of its own, and the bell is
        // part of its slot's.
        QCOMPARE(elements().size(), std::size_t(4));
        synchronise_a_niveau(b);

        const QString nom = QString::fromStdString(nom_fichier_jour(jour_j.day(), jour_j.month(), jour_j.year()));
        // The day's two files must match byte for byte in a device that had nothing, not just show
        // the same texts.
        for (const QString& fichier : {nom + ".ENG", nom + ".TAV"})
            QCOMPARE(lit_fichier(b.chemin() + '/' + fichier), lit_fichier(a.chemin() + '/' + fichier));
        QCOMPARE(b.alarmes().size(), std::size_t(1));
        QCOMPARE(b.alarmes()[0].heure, "07:30");
        QCOMPARE(b.alarmes()[0].texte, cp("Réveil"));

        // Nothing changed anywhere: nothing is sent, no byte moves.
        const std::map<QString, QByteArray> serveur = elements();
        // a runs again after b, to see that b's run left nothing on the server for a to fetch.
        for (const Appareil* appareil : {&a, &b, &a}) {
            const QByteArray avant = appareil->empreinte();
            const BilanSynchro bilan = synchronise_(*appareil);
            QVERIFY(bilan.raisons.empty());
            QCOMPARE(bilan.envoyes + bilan.supprimes_serveur + bilan.recus + bilan.supprimes_ici, 0);
            if (appareil == &b)
                QCOMPARE(appareil->empreinte(), avant);
        }
        QCOMPARE(elements(), serveur);
    }

    // A slot edited here is the same event changed: its UID, its href and
    // what the desk does not show stay.
    void modifie_ici_garde_l_evenement()
    {
        Appareil a;
        a.ecrit_creneau(jour_j, 2, cp("Dentiste"));
        synchronise_a_niveau(a);
        // The pair is copied out of the map, which is gone at the end of this line.
        const auto [href, texte] = *elements().begin();
        // The phone adds a place, which a slot has no room for, and a syncs before its own edit,
        // so the two changes do not meet.
        const QByteArray avec_lieu = QByteArray(texte).replace("SUMMARY:", "LOCATION:Cabinet du Dr Petit\r\nSUMMARY:");
        QCOMPARE(telephone_->modifie(href, avec_lieu, telephone_->liste(agenda_)[0].etag).etat, EtatEcriture::faite);
        synchronise_a_niveau(a);

        a.ecrit_creneau(jour_j, 2, cp("Dentiste (contrôle)"));
        synchronise_a_niveau(a);
        const std::map<QString, QByteArray> apres = elements();
        QCOMPARE(apres.size(), std::size_t(1));
        QCOMPARE(apres.begin()->first, href);
        QVERIFY(apres.begin()->second.contains("SUMMARY:Dentiste (contrôle)"));
        QVERIFY(apres.begin()->second.contains("LOCATION:Cabinet du Dr Petit"));
        // Forty bytes from UID: on, taken from the first version, must be found again.
        QVERIFY(apres.begin()->second.contains(texte.mid(texte.indexOf("UID:"), 40)));
    }

    void evenements_du_telephone()
    {
        Appareil a;
        // Fills slot 2, from 10:00 to 11:00, so the dentist at 10:30 finds it taken and goes to
        // the memo.
        a.ecrit_creneau(jour_j, 2, cp("Déjà pris"));
        synchronise_a_niveau(a);
        const QString dossier = agenda_;
        auto pose = [&](const QByteArray& uid, const QByteArray& ics) {
            QCOMPARE(telephone_->cree(dossier + QString::fromLatin1(uid) + ".ics", ics).etat, EtatEcriture::faite);
        };
        pose("rdv", evenement_du_telephone("rdv", ";TZID=Europe/Paris:20261221T103000", ";TZID=Europe/Paris:20261221T110000",
                                         "Dentiste", "LOCATION:Cabinet\r\n"));
        // 16:00 in New York is 22:00 in Paris: past the last slot.
        pose("ny", evenement_du_telephone("ny", ";TZID=America/New_York:20261221T160000",
                                        ";TZID=America/New_York:20261221T170000", "Appel New York"));
        pose("utc", evenement_du_telephone("utc", ":20261221T130000Z", ":20261221T140000Z", "Déjeuner"));
        pose("conge", evenement_du_telephone("conge", ";VALUE=DATE:20261221", ";VALUE=DATE:20261222", "Congé"));
        synchronise_a_niveau(a);

        // 14:00 is slot 6, as 8 + 6 = 14, and that slot is free. The event on the hour goes in
        // without an hour before its text, while the lines in the memo have theirs.
        const TFicheAgenda agenda = a.agenda(jour_j);
        QCOMPARE(agenda.actions[2], cp("Déjà pris"));
        QCOMPARE(agenda.actions[6], cp("Déjeuner")); // 13:00 UTC is 14:00 in Paris
        const std::string memo = a.memo(jour_j);
        QVERIFY2(memo.find(cp("10h30 Dentiste")) != std::string::npos, memo.c_str());
        QVERIFY2(memo.find(cp("22h00 Appel New York")) != std::string::npos, memo.c_str());
        QVERIFY2(memo.find(cp("Congé")) != std::string::npos, memo.c_str());

        // Those lines deleted on the phone go from the memo, the rest stays.
        const QByteArray avant = a.empreinte();
        // A second run must not add the lines again, nor take them for a memo written here.
        synchronise_a_niveau(a);
        QCOMPARE(a.empreinte(), avant);
        for (const ReferenceCalDAV& r : telephone_->liste(agenda_))
            if (r.href.endsWith(QLatin1String("/rdv.ics")))
                QCOMPARE(telephone_->supprime(r.href, r.etag), EtatEcriture::faite);
        synchronise_a_niveau(a);
        QVERIFY(a.memo(jour_j).find("Dentiste") == std::string::npos);
        QVERIFY(a.memo(jour_j).find(cp("Congé")) != std::string::npos);
    }

    // Both sides changed one slot, or filled one empty hour, before either
    // synced: one event, the local text in it, the other in the day's memo;
    // one sync of each brings both devices level.
    void deux_textes_pour_une_heure_data()
    {
        // An empty text leaves slot 3 empty at the start: then both devices make an event for the
        // same hour, where in the other row both change the same one.
        QTest::addColumn<QByteArray>("avant");
        QTest::newRow("créneau modifié des deux côtés") << QByteArray("Rendez-vous");
        QTest::newRow("heure vide remplie des deux côtés") << QByteArray();
    }

    void deux_textes_pour_une_heure()
    {
        QFETCH(QByteArray, avant);
        Appareil a, b;
        a.ecrit_creneau(jour_j, 3, cp(avant.constData()));
        a.ecrit_memo(jour_j, cp("Mémo"));
        synchronise_a_niveau(a);
        synchronise_a_niveau(b);
        a.ecrit_creneau(jour_j, 3, cp("Rendez-vous à 11h au café"));
        b.ecrit_creneau(jour_j, 3, cp("Rendez-vous annulé"));
        // a goes first and its text reaches the server. b then finds another text there for its
        // own change: it keeps its own in the slot, puts a's in the memo and sends both. The
        // second run of a brings them back.
        synchronise_a_niveau(a);
        synchronise_a_niveau(b);
        synchronise_a_niveau(a);

        for (const Appareil* appareil : {&a, &b}) {
            QCOMPARE(appareil->agenda(jour_j).actions[3], cp("Rendez-vous annulé"));
            QCOMPARE(depuis_cp1252(appareil->memo(jour_j)),
                     QStringLiteral("Mémo\r\nModifié ailleurs :\r\nRendez-vous à 11h au café"));
        }
        // One event for the hour and one for the memo: the text that gave way must not stay as an
        // event.
        QCOMPARE(elements().size(), std::size_t(2));
        const QByteArray avant_a = a.empreinte(), avant_b = b.empreinte();
        // Now in the other order, to see that the clash is settled for good: no byte may move and
        // the line in the memo may not be added twice.
        synchronise_a_niveau(b);
        synchronise_a_niveau(a);
        QCOMPARE(a.empreinte(), avant_a);
        QCOMPARE(b.empreinte(), avant_b);
    }

    // Deleted on one side and changed on the other: the changed one stays.
    void supprime_et_modifie_garde_le_modifie()
    {
        Appareil a, b;
        a.ecrit_creneau(jour_j, 4, cp("Cours de piano"));
        a.ecrit_creneau(jour_j, 5, cp("Courses"));
        synchronise_a_niveau(a);
        synchronise_a_niveau(b);
        // The two slots cross: a deletes 4 and changes 5, b does the reverse. As a syncs first, b
        // finds 4 gone from the server and must send it again, and finds 5 changed and must take
        // it back although it was emptied here.
        a.ecrit_creneau(jour_j, 4, cp(""));
        b.ecrit_creneau(jour_j, 4, cp("Cours de piano avancé"));
        b.ecrit_creneau(jour_j, 5, cp(""));
        a.ecrit_creneau(jour_j, 5, cp("Courses et pharmacie"));
        synchronise_a_niveau(a);
        synchronise_a_niveau(b);
        synchronise_a_niveau(a);
        for (const Appareil* appareil : {&a, &b}) {
            QCOMPARE(appareil->agenda(jour_j).actions[4], cp("Cours de piano avancé"));
            QCOMPARE(appareil->agenda(jour_j).actions[5], cp("Courses et pharmacie"));
        }
        QCOMPARE(elements().size(), std::size_t(2));
    }

    // An alarm deleted in A goes from B, whatever alarms move up after it;
    // a bell set in B shows in A.
    void alarmes_et_cloches_voyagent()
    {
        Appareil a, b;
        a.ajoute_alarme("07:00", cp("Premier"));
        a.ajoute_alarme("08:00", cp("Deuxième"));
        a.ajoute_alarme("09:00", cp("Troisième"));
        a.ecrit_creneau(jour_j, 0, cp("Train"));
        synchronise_a_niveau(a);
        synchronise_a_niveau(b);
        // The first of three goes, so the second takes number 0 and the third number 1. Matched by
        // number, b would see two changed alarms and lose the last one.
        a.supprime_alarme_numero(0);
        // The same text again: the bell alone is changed.
        b.ecrit_creneau(jour_j, 0, cp("Train"), true);
        synchronise_a_niveau(a);
        synchronise_a_niveau(b);
        synchronise_a_niveau(a);
        for (const Appareil* appareil : {&a, &b}) {
            const std::vector<TFicheAlarme> alarmes = appareil->alarmes();
            QCOMPARE(alarmes.size(), std::size_t(2));
            QCOMPARE(depuis_cp1252(alarmes[0].texte), QStringLiteral("Deuxième"));
            QCOMPARE(depuis_cp1252(alarmes[1].texte), QStringLiteral("Troisième"));
            QCOMPARE(appareil->agenda(jour_j).cloches[0], std::uint8_t(1));
        }
        // Each device keeps its own sound.
        QCOMPARE(a.alarmes()[0].son, "coucou.wav");
    }

    // A folder whose items are already on the server, its map lost or never
    // made: matched by content, not sent twice.
    void premiere_synchronisation_sans_doublon()
    {
        Appareil a, b;
        a.ecrit_creneau(jour_j, 1, cp("Atelier"));
        a.ecrit_memo(jour_j, cp("Notes"));
        a.ajoute_alarme("06:45", cp("Debout"));
        synchronise_a_niveau(a);
        // All the files but the map, so b has the same diary and no record of which item on the
        // server is which.
        for (const QString& nom : QDir(a.chemin()).entryList(QDir::Files))
            if (!nom.startsWith(QLatin1String("SYNCHRO")))
                QFile::copy(a.chemin() + '/' + nom, b.chemin() + '/' + nom);
        const std::map<QString, QByteArray> avant = elements();
        synchronise_a_niveau(b);
        // The second case: the device that did send the items loses its map afterwards.
        QFile::remove(a.chemin() + QStringLiteral("/SYNCHRO"));
        synchronise_a_niveau(a);
        QCOMPARE(elements(), avant);
        // Not doubled here either: the alarm on the server is the one already in the folder.
        QCOMPARE(b.alarmes().size(), std::size_t(1));
    }

    // A first sync of many items into an empty calendar goes in one request
    // where the server takes a whole calendar (Radicale), item by item
    // elsewhere: the same items either way, the calendar's name kept, level
    // at once, and the next runs incremental.
    void grande_premiere_synchronisation()
    {
        QFETCH_GLOBAL(Logiciel, logiciel);
        Appareil a, b;
        const int jours = 40;
        for (int d = 0; d < jours; ++d) {
            // The two slots of a day cannot fall together, as they are 5 apart out of 13. The
            // texts hold the characters iCalendar escapes, and the memo a line that looks like the
            // end of an event.
            a.ecrit_creneau(jour_j.addDays(d), d % 13, cp("Rendez-vous n°") + std::to_string(d), d % 2 == 0);
            a.ecrit_creneau(jour_j.addDays(d), (d + 5) % 13, cp("Appel ; à rappeler, vite \\ ici"));
            a.ecrit_memo(jour_j.addDays(d), cp("Mémo du jour\r\nEND:VEVENT"));
        }
        a.ajoute_alarme("07:30", cp("Réveil"));
        // Two slots and a memo for each of 40 days, and one alarm: 121 items.
        const std::size_t attendus = 3 * jours + 1;
        const QString nom = telephone_->collection(agenda_).nom;

        // Used here to count the PUT requests alone, so it breaks nothing.
        Relais relais(telephone_adresse_.port(), {});
        const QUrl vrai = telephone_adresse_;
        telephone_adresse_.setPort(relais.port());
        synchronise_a_niveau(a);
        telephone_adresse_ = vrai;
        // Xandikos refuses the whole calendar, then takes each item.
        QCOMPARE(relais.puts, logiciel == Logiciel::radicale ? 1 : int(attendus) + 1);
        QCOMPARE(elements().size(), attendus);
        // Replacing a calendar whole could take its name along, hence the name read before the
        // sync.
        QCOMPARE(telephone_->collection(agenda_).nom, nom);

        synchronise_a_niveau(b);
        for (int d = 0; d < jours; ++d) {
            QCOMPARE(b.agenda(jour_j.addDays(d)).actions, a.agenda(jour_j.addDays(d)).actions);
            QCOMPARE(b.agenda(jour_j.addDays(d)).cloches, a.agenda(jour_j.addDays(d)).cloches);
            QCOMPARE(b.memo(jour_j.addDays(d)), a.memo(jour_j.addDays(d)));
        }
        QCOMPARE(b.alarmes().size(), std::size_t(1));

        const BilanSynchro rien = synchronise_(a);
        QCOMPARE(rien.envoyes + rien.recus, 0);
        // Slot 0 of the first day held "Rendez-vous n°0" with a bell; the changed text must reach
        // a without adding an item.
        b.ecrit_creneau(jour_j, 0, cp("Changé sur B"));
        synchronise_a_niveau(b);
        synchronise_a_niveau(a);
        QCOMPARE(a.agenda(jour_j).actions[0], cp("Changé sur B"));
        QCOMPARE(elements().size(), attendus);
    }

    // The phone writes while the first sync sends: the calendar is not
    // replaced over its item, and nothing is lost or doubled.
    void le_telephone_ecrit_pendant_la_premiere_synchronisation()
    {
        Appareil a;
        for (int d = 0; d < 40; ++d)
            for (int k = 0; k < 3; ++k)
                a.ecrit_creneau(jour_j.addDays(d), k, cp("Cours ") + std::to_string(d * 3 + k));
        Relais relais(telephone_adresse_.port(), {});
        // The phone's item comes in when the sync has already seen an empty calendar and its first
        // PUT is on the way. telephone_ was made in init with the server's own address, so its
        // request does not pass here.
        relais.avant_le_premier_put = [this] {
            QCOMPARE(telephone_->cree(agenda_ + QStringLiteral("telephone.ics"),
                                      evenement_du_telephone("telephone-1", ":20261221T150000Z", ":20261221T160000Z",
                                                             "Venu du téléphone"))
                         .etat,
                     EtatEcriture::faite);
        };
        const QUrl vrai = telephone_adresse_;
        telephone_adresse_.setPort(relais.port());
        // This run may end with reasons, as the calendar changed under it, so its result is not
        // checked; the next one must bring everything level.
        synchronise_(a);
        telephone_adresse_ = vrai;
        synchronise_a_niveau(a);
        // 40 days of three slots are 120 items, and the phone's makes 121. It starts at 15:00Z,
        // 16:00 in Paris, which is slot 8; the last text is number 39 * 3 + 2 = 119.
        QCOMPARE(elements().size(), std::size_t(121));
        QCOMPARE(a.agenda(jour_j).actions[8], cp("Venu du téléphone"));
        QCOMPARE(a.agenda(jour_j.addDays(39)).actions[2], cp("Cours 119"));
    }

    // A server that lost everything: nothing goes here until the user says
    // so; then either the deletions or the diary sent back.
    void serveur_vide_ne_supprime_rien()
    {
        Appareil a;
        a.ecrit_creneau(jour_j, 1, cp("Un"));
        a.ecrit_creneau(jour_j, 2, cp("Deux"));
        a.ajoute_alarme("05:00", cp("Trois"));
        synchronise_a_niveau(a);
        vide_le_serveur();
        const QByteArray avant = a.empreinte();
        // Twice, because the first run must not count as the user's consent for the second. The
        // map is among the hashed files, so it too keeps its record of the three items.
        for (int essai = 0; essai < 2; ++essai) {
            const BilanSynchro bilan = synchronise_(a);
            QCOMPARE(bilan.raisons.size(), std::size_t(1));
            QVERIFY2(bilan.raisons[0].find("--accepter-suppressions") != std::string::npos, bilan.raisons[0].c_str());
            QCOMPARE(a.empreinte(), avant);
        }
        // First answer: the server is taken to be at fault and gets the three items back.
        QVERIFY(synchronise_(a, Suppressions::renvoyees).raisons.empty());
        QCOMPARE(elements().size(), std::size_t(3));

        vide_le_serveur();
        // Second answer, after emptying it again: the deletions are meant, so the slots and the
        // alarm go from the folder.
        QVERIFY(synchronise_(a, Suppressions::acceptees).raisons.empty());
        QCOMPARE(a.agenda(jour_j).actions[1], cp(""));
        QCOMPARE(a.alarmes().size(), std::size_t(0));
    }

    // The fetch of what changed there is cut, or answered with garbage: the
    // run fails in French, nothing here changes, and the next run catches up.
    void reponse_coupee_ne_perd_rien_data()
    {
        // The enum is passed as an int, a type the data table knows already.
        QTest::addColumn<int>("panne");
        QTest::newRow("coupée") << int(Relais::Panne::coupe);
        QTest::newRow("charabia") << int(Relais::Panne::charabia);
    }

    void reponse_coupee_ne_perd_rien()
    {
        QFETCH(int, panne);
        Appareil a;
        a.ecrit_creneau(jour_j, 1, cp("Gardé"));
        a.ecrit_creneau(jour_j, 2, cp("Supprimé là-bas"));
        a.ecrit_creneau(jour_j, 3, cp("Changé là-bas"));
        a.ecrit_memo(jour_j, cp("Quatre"));
        synchronise_a_niveau(a);
        for (const auto& [href, texte] : elements()) {
            const QByteArray etag = telephone_->recupere(agenda_, {href})[0].etag;
            // One item deleted, one changed and the others left alone, so the next run has both
            // kinds of change to make.
            if (texte.contains("SUMMARY:Supprimé"))
                QCOMPARE(telephone_->supprime(href, etag), EtatEcriture::faite);
            else if (texte.contains("SUMMARY:Changé"))
                QCOMPARE(telephone_->modifie(href, QByteArray(texte).replace("là-bas", "au téléphone"), etag).etat,
                         EtatEcriture::faite);
        }
        // Only the requests that fetch the items' contents are broken; the others pass. The run
        // may thus already know of the deletion when it fails, and must still not carry it out by
        // itself.
        Relais relais(telephone_adresse_.port(), "calendar-multiget");
        relais.panne = Relais::Panne(panne);
        const QUrl vrai = telephone_adresse_;
        telephone_adresse_.setPort(relais.port());
        // Taken after the level sync, so it covers the map as well: a map already moved on to the
        // server's new state would hide the changes from the next run.
        const QByteArray avant = a.empreinte();
        try {
            synchronise_(a);
            QFAIL("aucune erreur");
        } catch (const ErreurCalDAV& erreur) {
            QVERIFY2(QString::fromUtf8(erreur.what()).contains(QLatin1String("serveur")), erreur.what());
        }
        QCOMPARE(a.empreinte(), avant);
        telephone_adresse_ = vrai;
        // With the real address again, the deletion and the change both arrive, and the rest is as
        // it was.
        synchronise_a_niveau(a);
        QCOMPARE(a.agenda(jour_j).actions[1], cp("Gardé"));
        QCOMPARE(a.agenda(jour_j).actions[2], cp(""));
        QCOMPARE(a.agenda(jour_j).actions[3], cp("Changé au téléphone"));
        QCOMPARE(a.memo(jour_j), cp("Quatre"));
    }

    // Neither side changed since a level run: the run stops at the server's
    // token and the files' state. A file changed since, even in place to the
    // same size with its old time put back, or an item changed on the
    // server, is still seen.
    void rien_a_faire_voit_pourtant_chaque_changement()
    {
        // Files younger than two seconds are read again at the next run.
        const auto vieillit = [] { QTest::qSleep(2100); };
        Appareil a;
        a.ecrit_creneau(jour_j, 2, cp("Dentiste"));
        // Lets the day's file grow old enough for the coming run to note its state.
        vieillit();
        synchronise_a_niveau(a);
        const QString carte = a.chemin() + QStringLiteral("/SYNCHRO");
        // A line starting with D must be in the map after a level run on files old enough; it is
        // looked for again after the next change.
        QVERIFY(lit_fichier(carte).contains("\nD\t"));
        const QByteArray avant = a.empreinte();
        const BilanSynchro rien = synchronise_(a);
        QCOMPARE(rien.envoyes + rien.recus + int(rien.raisons.size()), 0);
        QCOMPARE(a.empreinte(), avant);

        const QString agenda = a.chemin() + '/'
            + QString::fromStdString(nom_fichier_jour(jour_j.day(), jour_j.month(), jour_j.year())) + ".ENG";
        // The file's times are kept here, before the write changes them.
        struct stat etat{};
        QCOMPARE(::stat(QFile::encodeName(agenda).constData(), &etat), 0);
        QFile fichier(agenda);
        QVERIFY(fichier.open(QIODevice::ReadWrite));
        const QByteArray octets = fichier.readAll();
        // Written from the start over the old bytes, without emptying the file. Both words have
        // eight letters, so the size stays the same and nothing is left over at the end.
        fichier.seek(0);
        fichier.write(QByteArray(octets).replace("Dentiste", "Dentistf"));
        // Closed before the times are put back, as bytes still waiting in the buffer would set a
        // new time when written.
        fichier.close();
        const timespec temps[2] = {etat.st_atim, etat.st_mtim};
        // Puts back the access and modification times. The system still records the moment of this
        // call as the file's status change, which cannot be set by hand.
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(agenda).constData(), temps, 0), 0);
        vieillit();
        // Exactly one item sent: the change was seen, and nothing else was taken for changed.
        QCOMPARE(synchronise_(a).envoyes, 1);
        const auto [href, texte] = *elements().begin();
        QVERIFY(texte.contains("SUMMARY:Dentistf"));
        QVERIFY(lit_fichier(carte).contains("\nD\t"));

        // The other side now: the files here are as the last run left them, so only the server can
        // tell that there is something to fetch.
        QCOMPARE(telephone_->modifie(href, QByteArray(texte).replace("Dentistf", "Dentiste Dr Petit"),
                                     telephone_->liste(agenda_)[0].etag).etat,
                 EtatEcriture::faite);
        QCOMPARE(synchronise_(a).recus, 1);
        QCOMPARE(a.agenda(jour_j).actions[2], "Dentiste Dr Petit");
    }

    void serveur_injoignable_ne_change_rien()
    {
        Appareil a;
        a.ecrit_creneau(jour_j, 1, cp("Hors ligne"));
        const QByteArray avant = a.empreinte();
        // A port where nothing listens, so the connection is refused at once. init restores the
        // address for the next test.
        telephone_adresse_.setPort(port_libre());
        try {
            synchronise_(a);
            QFAIL("aucune erreur");
        } catch (const ErreurCalDAV& erreur) {
            // The cause is checked, not just the failure, as an unreachable server has to be told
            // apart from one that answers badly.
            QCOMPARE(erreur.cause(), CauseCalDAV::injoignable);
        }
        // The folder was not synced before, so this also shows that no map was left behind by the
        // failed run.
        QCOMPARE(a.empreinte(), avant);
    }
};

TAV_TEST_NOYAU_MAIN(TestSynchronisation)
#include "test_synchronisation.moc"
