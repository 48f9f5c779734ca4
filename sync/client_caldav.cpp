/*
 * Talks to a CalDAV server: finds or creates calendars, lists and fetches their items, asks for
 * changes since a token and writes under ETag conditions. Apart from the probe in sonde_le_defi,
 * requests go through envoie, which follows redirects one envoie_une_fois at a time; that call
 * blocks in a local event loop until the reply ends. XML answers pass through multistatus, which
 * checks the status and flattens the properties. Failures leave as ErreurCalDAV, and discovery
 * branches on their cause, so the mapping from status to cause is part of the logic.
 */
#include "sync/client_caldav.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSslError>
#include <QTimer>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <functional>
#include <memory>

namespace {

const QString dav = QStringLiteral("DAV:");
const QString caldav = QStringLiteral("urn:ietf:params:xml:ns:caldav");
const QString apple_ical = QStringLiteral("http://apple.com/ns/ical/");

constexpr int renvois_maximaux = 5;

using Entetes = std::vector<std::pair<QByteArray, QByteArray>>;

// The port appears when the address states one, as in "host:8443"; port() gives -1 when it does
// not.
QString hote(const QUrl& url)
{
    return url.port() == -1 ? url.host() : url.host() + ':' + QString::number(url.port());
}

// For messages: user info and query are dropped so that no credentials end up in an error text.
QString chemin(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// [[noreturn]] lets a function with a result, such as cree_agenda, end on this call.
[[noreturn]] void malformee(const QUrl& url, const QString& raison)
{
    throw ErreurCalDAV(CauseCalDAV::reponse_malformee,
                       QStringLiteral("La réponse du serveur %1 est malformée (%2)").arg(hote(url), raison));
}

// Reads up to the element's end or to the first error, which the caller
// finds in the reader.
void lit_element(QXmlStreamReader& lecteur, NoeudXml& noeud, int profondeur, const QUrl& url)
{
    // The reader must stand on the element's start tag; on return it has consumed the matching end
    // tag, so the parent's loop goes on with the next sibling.
    noeud.espace = lecteur.namespaceUri().toString();
    noeud.nom = lecteur.name().toString();
    noeud.attributs = lecteur.attributes();
    for (;;) {
        switch (lecteur.readNext()) {
        case QXmlStreamReader::StartElement:
            // The root counts as depth 1. The bound holds the recursion, and with it the stack,
            // whatever nesting the server sends.
            if (profondeur + 1 > profondeur_xml_maximale)
                malformee(url, QStringLiteral("imbrication trop profonde"));
            // The reference to the new child stays valid during the recursion, which grows the
            // child's own list and not this one.
            noeud.enfants.emplace_back();
            lit_element(lecteur, noeud.enfants.back(), profondeur + 1, url);
            break;
        case QXmlStreamReader::Characters:
            // Text can come in several pieces, around child elements for instance, so it is
            // appended. A child's text stays with the child.
            noeud.texte += lecteur.text();
            break;
        case QXmlStreamReader::EndElement:
        // A reader in error keeps giving Invalid, so each level has to return on it or the loop
        // would never end.
        case QXmlStreamReader::Invalid:
            return;
        default:
            break;
        }
    }
}

// Builds the tree of the root element, then reads on to the end of the document, so that a cut
// answer or stray content after the root is refused instead of giving a partial tree.
NoeudXml lit_xml(const QByteArray& octets, const QUrl& url)
{
    QXmlStreamReader lecteur(octets);
    NoeudXml racine;
    while (!lecteur.atEnd()) {
        const auto jeton = lecteur.readNext();
        // Entities declared by the server could expand without bound.
        if (jeton == QXmlStreamReader::DTD)
            malformee(url, QStringLiteral("déclaration de type de document refusée"));
        if (jeton == QXmlStreamReader::StartElement) {
            lit_element(lecteur, racine, 1, url);
            break;
        }
    }
    if (!lecteur.hasError() && racine.nom.isEmpty())
        malformee(url, QStringLiteral("réponse vide"));
    while (!lecteur.hasError() && !lecteur.atEnd())
        lecteur.readNext();
    if (lecteur.hasError())
        malformee(url, QStringLiteral("XML illisible à la ligne %1").arg(lecteur.lineNumber()));
    return racine;
}

// "HTTP/1.1 404 Not Found" gives 404.
int statut_de(const NoeudXml* noeud)
{
    // A missing node or a word that is no number gives 0, which callers take as neither success
    // nor 404.
    return noeud ? noeud->texte.trimmed().section(' ', 1, 1).toInt() : 0;
}

// The two prefixes are declared before ecrit writes the root, so they land on the root and serve
// the whole body. ecrit must write exactly one root element.
QByteArray corps_xml(const std::function<void(QXmlStreamWriter&)>& ecrit)
{
    QByteArray octets;
    QXmlStreamWriter xml(&octets);
    xml.writeStartDocument();
    xml.writeNamespace(dav, QStringLiteral("d"));
    xml.writeNamespace(caldav, QStringLiteral("c"));
    ecrit(xml);
    xml.writeEndDocument();
    return octets;
}

// A namespace without a prefix declared in corps_xml, such as apple_ical, gets one from the writer
// on the element itself.
void ecrit_proprietes(QXmlStreamWriter& xml, const std::vector<std::pair<QString, QString>>& proprietes)
{
    xml.writeStartElement(dav, QStringLiteral("prop"));
    for (const auto& [espace, nom] : proprietes)
        xml.writeEmptyElement(espace, nom);
    xml.writeEndElement();
}

// The scheme counts too, so a move from https to http is another origin. Ports are compared as
// written: 443 spelled out differs from no port, which gives -1.
bool meme_origine(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(-1) == b.port(-1);
}

// Other codes of the 300 range, such as 304, go back to the caller as ordinary answers.
bool est_renvoi(int statut)
{
    return statut == 301 || statut == 302 || statut == 303 || statut == 307 || statut == 308;
}

// The first error with a known reason decides, in the order of the list; those without one are
// passed over, and the general wording remains when none matches.
QString raison_du_certificat(const QList<QSslError>& erreurs)
{
    for (const QSslError& erreur : erreurs) {
        switch (erreur.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
            return QStringLiteral("certificat auto-signé");
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            return QStringLiteral("autorité de certification inconnue");
        case QSslError::CertificateExpired:
            return QStringLiteral("certificat expiré");
        case QSslError::CertificateNotYetValid:
            return QStringLiteral("certificat pas encore valide");
        case QSslError::HostNameMismatch:
            return QStringLiteral("certificat fait pour un autre nom");
        default:
            break;
        }
    }
    return QStringLiteral("certificat refusé");
}

[[noreturn]] void erreur_reseau(const QNetworkReply& reponse, const QUrl& url, const QString& raison_ssl)
{
    const QString serveur = hote(url);
    // Called once envoie_une_fois has ruled out a cancel, an oversized answer and its own timeout,
    // which all abort the reply and would otherwise end in the default case.
    switch (reponse.error()) {
    case QNetworkReply::ConnectionRefusedError:
        throw ErreurCalDAV(CauseCalDAV::injoignable,
                           QStringLiteral("Le serveur %1 est injoignable : connexion refusée").arg(serveur));
    case QNetworkReply::HostNotFoundError:
        throw ErreurCalDAV(CauseCalDAV::injoignable,
                           QStringLiteral("Le serveur %1 est injoignable : hôte inconnu").arg(serveur));
    case QNetworkReply::RemoteHostClosedError:
        throw ErreurCalDAV(CauseCalDAV::injoignable,
                           QStringLiteral("Le serveur %1 a coupé la connexion avant la fin de sa réponse").arg(serveur));
    // raison_ssl is filled by the sslErrors signal. A handshake that fails without that signal
    // leaves it empty, hence the general wording.
    case QNetworkReply::SslHandshakeFailedError:
        throw ErreurCalDAV(CauseCalDAV::certificat_refuse,
                           QStringLiteral("Le certificat du serveur %1 n'est pas reconnu comme sûr (%2) : connexion refusée")
                               .arg(serveur, raison_ssl.isEmpty() ? QStringLiteral("échec de la négociation") : raison_ssl));
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        malformee(url, QStringLiteral("HTTP incompréhensible"));
    default:
        throw ErreurCalDAV(CauseCalDAV::injoignable, QStringLiteral("Le serveur %1 est injoignable (erreur réseau %2)")
                                                         .arg(serveur)
                                                         .arg(int(reponse.error())));
    }
}

} // namespace

// Looks at direct children and gives the first match or null. The pointer leads into this node's
// list and dies with it or with a change to it.
const NoeudXml* NoeudXml::enfant(const QString& espace_enfant, const QString& nom_enfant) const
{
    for (const NoeudXml& f : enfants)
        if (f.espace == espace_enfant && f.nom == nom_enfant)
            return &f;
    return nullptr;
}

// Searches at any depth, unlike enfant: a report name sits inside supported-report and report, and
// an error condition inside an error element.
bool NoeudXml::contient(const QString& espace_enfant, const QString& nom_enfant) const
{
    for (const NoeudXml& f : enfants)
        if ((f.espace == espace_enfant && f.nom == nom_enfant) || f.contient(espace_enfant, nom_enfant))
            return true;
    return false;
}

// Empty both when there is no href and when it is blank; servers may put line breaks around the
// address, hence the trim.
QString NoeudXml::href() const
{
    const NoeudXml* h = enfant(dav, QStringLiteral("href"));
    return h ? h->texte.trimmed() : QString();
}

ErreurCalDAV::ErreurCalDAV(CauseCalDAV cause, const QString& message)
    : ErreurTavelorn(message.toStdString()), cause_(cause)
{
}

// One HTTP answer, whatever its status, so that callers can treat 412 or 404 as a result before
// exige_succes turns it into an exception. url is the address that answered after redirects, not
// the one first asked.
struct ClientCalDAV::Reponse {
    QUrl url;
    int statut = 0;
    QByteArray corps;
    QByteArray etag;
    QByteArray lieu;
    QByteArray defi; // WWW-Authenticate
};

namespace {

// Returns on 2xx and throws on the rest. Callers that give a status a meaning of their own, such
// as 412 on a write, must test it before calling.
void exige_succes(const QUrl& url, int statut)
{
    if (statut >= 200 && statut < 300)
        return;
    const QString serveur = hote(url);
    switch (statut) {
    case 401:
        throw ErreurCalDAV(CauseCalDAV::refuse,
                           QStringLiteral("Le serveur %1 a refusé l'accès : nom d'utilisateur ou mot de passe incorrect")
                               .arg(serveur));
    case 403:
        throw ErreurCalDAV(CauseCalDAV::refuse,
                           QStringLiteral("Le serveur %1 a refusé l'accès à %2 : cet utilisateur n'en a pas le droit")
                               .arg(serveur, chemin(url)));
    case 404:
    case 410:
        throw ErreurCalDAV(CauseCalDAV::introuvable,
                           QStringLiteral("L'adresse %1 est introuvable sur le serveur").arg(chemin(url)));
    // The causes introuvable and pas_caldav tell propfind_ici and maison_des_agendas to go on
    // searching. Moving a status to or from these two changes how discovery runs.
    case 405:
    case 501:
        throw ErreurCalDAV(CauseCalDAV::pas_caldav,
                           QStringLiteral("Le serveur %1 ne connaît pas cette opération à l'adresse %2 : "
                                          "ce n'est pas un serveur CalDAV ou pas l'adresse d'un agenda")
                               .arg(serveur, chemin(url)));
    case 409:
        throw ErreurCalDAV(CauseCalDAV::conflit,
                           QStringLiteral("Le serveur %1 a refusé l'écriture de %2 : conflit avec ce qu'il contient")
                               .arg(serveur, chemin(url)));
    case 507:
        throw ErreurCalDAV(CauseCalDAV::stockage_insuffisant,
                           QStringLiteral("Le serveur %1 n'a plus assez de place pour enregistrer %2")
                               .arg(serveur, chemin(url)));
    default:
        throw ErreurCalDAV(CauseCalDAV::erreur_serveur,
                           QStringLiteral("Le serveur %1 a répondu par une erreur (code %2)").arg(serveur).arg(statut));
    }
}

// A plain folder has a resourcetype as well; the calendar element inside it makes the difference.
bool est_agenda(const NoeudXml& proprietes)
{
    const NoeudXml* type = proprietes.enfant(dav, QStringLiteral("resourcetype"));
    return type && type->enfant(caldav, QStringLiteral("calendar"));
}

} // namespace

// User info is stripped from the address, so the credentials come from the two other arguments
// alone. adresse_ then serves as the base for hrefs and as the reference for the origin check.
ClientCalDAV::ClientCalDAV(const QUrl& adresse, const QString& utilisateur, const QString& mot_de_passe)
    : adresse_(adresse.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)),
      utilisateur_(utilisateur), mot_de_passe_(mot_de_passe)
{
    // Once per request: a second demand means the server refused them.
    QObject::connect(&reseau_, &QNetworkAccessManager::authenticationRequired, &reseau_,
                     [this](QNetworkReply* reponse, QAuthenticator* authentification) {
                         defi_recu_ = true;
                         // Leaving the authenticator empty ends the request with the 401 itself.
                         // The probe needs that to see the demand, and a refused password needs it
                         // to avoid an endless exchange.
                         if (sonde_ || reponse->property("tavelorn_identifie").toBool())
                             return;
                         // The mark sits on the reply, so the next request may offer the
                         // credentials again.
                         reponse->setProperty("tavelorn_identifie", true);
                         authentification->setUser(utilisateur_);
                         authentification->setPassword(mot_de_passe_);
                     });
}

// Resolves an href from the server or the caller against adresse_ and refuses a different origin
// before anything is sent. "/cal/a.ics" takes the scheme, host and port of adresse_; a full
// address must match them.
QUrl ClientCalDAV::adresse_de(const QString& href) const
{
    const QUrl url = adresse_.resolved(QUrl(href));
    if (!meme_origine(url, adresse_))
        throw ErreurCalDAV(CauseCalDAV::renvoi_refuse,
                           QStringLiteral("Le serveur %1 renvoie vers un autre hôte (%2) : renvoi refusé")
                               .arg(hote(adresse_), hote(url)));
    return url;
}

// Learns which authentication the server demands by asking with sonde_ set, which keeps the signal
// handler from answering. It goes straight to envoie_une_fois, so a redirect is not followed and
// gives aucun, like other statuses than 401.
DefiCalDAV ClientCalDAV::sonde_le_defi()
{
    sonde_ = true;
    Reponse reponse;
    try {
        reponse = envoie_une_fois("PROPFIND", adresse_, {}, {{"Depth", "0"}});
    } catch (const ErreurCalDAV&) {
        // Reset on failure too, or later requests would never hand over the credentials through
        // the handler.
        sonde_ = false;
        throw;
    }
    sonde_ = false;
    const QByteArray defi = reponse.defi.toLower().trimmed();
    if (reponse.statut != 401)
        return DefiCalDAV::aucun;
    // Lower case makes the test blind to the server's spelling. A header that starts with Basic
    // but also mentions Digest gives autre.
    return defi.startsWith("basic") && !defi.contains("digest") ? DefiCalDAV::basic : DefiCalDAV::autre;
}

// Repeats the request with the same verb, body and headers at the new address until an answer is
// no redirect. A redirect without a Location is returned as it is, and exige_succes then reports
// its code.
ClientCalDAV::Reponse ClientCalDAV::envoie(const QByteArray& verbe, const QString& href, const QByteArray& corps,
                                           const Entetes& entetes)
{
    QUrl url = adresse_de(href);
    for (int renvois = 0;; ++renvois) {
        Reponse reponse = envoie_une_fois(verbe, url, corps, entetes);
        if (!est_renvoi(reponse.statut) || reponse.lieu.isEmpty())
            return reponse;
        // Location may be relative, so it is resolved against the address that just answered;
        // adresse_de then checks the result against the configured origin, not the previous hop.
        url = adresse_de(url.resolved(QUrl(QString::fromUtf8(reponse.lieu))).toString());
        // On the fifth redirect renvois is 4 and the test holds, so at most five requests are sent
        // before giving up.
        if (renvois + 1 == renvois_maximaux)
            throw ErreurCalDAV(CauseCalDAV::renvoi_refuse,
                               QStringLiteral("Le serveur %1 renvoie d'adresse en adresse sans fin").arg(hote(url)));
    }
}

// Sends one request and waits for its end in a local event loop, so other events of this thread
// run meanwhile. HTTP errors come back as a Reponse; connection faults, limits and cancelling
// throw.
ClientCalDAV::Reponse ClientCalDAV::envoie_une_fois(const QByteArray& verbe, const QUrl& url, const QByteArray& corps,
                                                    const Entetes& entetes)
{
    QNetworkRequest demande(url);
    // Redirects are checked here: another host never gets the password.
    demande.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [nom, valeur] : entetes)
        demande.setRawHeader(nom, valeur);
    // Sends the credentials with the first request instead of waiting for a 401. They are encoded
    // as UTF-8 before Base64, so accented letters go out in that form.
    if (basic_d_emblee_)
        demande.setRawHeader("Authorization", "Basic " + (utilisateur_ + QLatin1Char(':') + mot_de_passe_).toUtf8().toBase64());
    const std::unique_ptr<QNetworkReply> reponse(reseau_.sendCustomRequest(demande, verbe, corps));

    QByteArray recu;
    bool trop_grande = false;
    bool hors_delai = false;
    QString raison_ssl;
    QNetworkReply* r = reponse.get();
    auto abandonne_si_trop_grande = [&](qint64 taille) {
        // abort() can emit further signals that come back here; the flag keeps it from being
        // called twice.
        if (taille > taille_maximale_ && !trop_grande) {
            trop_grande = true;
            r->abort();
        }
    };
    // Refuses by the announced length before the body arrives. With no Content-Length the value is
    // 0 and passes, and the count in readyRead takes over.
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&] {
        abandonne_si_trop_grande(r->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, [&] {
        // Reads at most one byte past the limit, enough to prove the excess. With a limit of 10
        // and 8 bytes held, 3 more are allowed, and 11 triggers the abort.
        recu += r->read(taille_maximale_ + 1 - recu.size());
        abandonne_si_trop_grande(recu.size() + r->bytesAvailable());
    });
    // Only records the reason. The errors are not ignored here, so the handshake fails and
    // erreur_reseau uses the text.
    QObject::connect(r, &QNetworkReply::sslErrors, r,
                     [&](const QList<QSslError>& erreurs) { raison_ssl = raison_du_certificat(erreurs); });
    QEventLoop boucle;
    // abort() also ends in finished, so the size limit, the timeout and a cancel leave the loop by
    // the same way as a normal answer.
    QObject::connect(r, &QNetworkReply::finished, &boucle, &QEventLoop::quit);
    QTimer minuterie;
    minuterie.setSingleShot(true);
    QObject::connect(&minuterie, &QTimer::timeout, r, [&] {
        hors_delai = true;
        r->abort();
    });
    // Started once and not renewed when data arrives: the delay covers the whole exchange, not a
    // silence between packets.
    minuterie.start(delai_);
    // Declared before the callback and so destroyed after it. The callback's destructor waits for
    // a run in progress on another thread, which keeps the flag and the reply alive while they are
    // used.
    bool abandonne = false;
    // Called on the asking thread: the reply is only touched on its own.
    const std::stop_callback abandon(arret_, [r, &abandonne] {
        QMetaObject::invokeMethod(r, [r, &abandonne] {
            abandonne = true;
            r->abort();
        });
    });
    // If the stop was requested beforehand, the callback ran during its construction and finished
    // may already be past; waiting for it then would never end.
    if (!r->isFinished())
        boucle.exec();

    // The three flags are tested before the reply's own error, because abort() leaves a cancelled
    // operation there, which would be reported as an unreachable server.
    if (abandonne)
        throw ErreurCalDAV(CauseCalDAV::abandonne, QStringLiteral("La demande au serveur %1 est abandonnée").arg(hote(url)));

    if (trop_grande)
        throw ErreurCalDAV(CauseCalDAV::reponse_trop_grande,
                           QStringLiteral("La réponse du serveur %1 dépasse %2 Mio : elle est abandonnée")
                               .arg(hote(url))
                               .arg(taille_maximale_ / (1024 * 1024)));
    if (hors_delai)
        throw ErreurCalDAV(CauseCalDAV::delai_depasse,
                           QStringLiteral("Le serveur %1 n'a pas répondu dans le délai de %2 s")
                               .arg(hote(url))
                               .arg(qlonglong(delai_.count() / 1000)));
    const QVariant statut = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below 200 are the connection's, from 300 to 399 the protocol's;
    // the others only echo the HTTP status.
    const int erreur = r->error();
    // A 404 gives Qt's error 203 and goes on as an HTTP answer; a refused connection gives 1 and
    // an unknown protocol 301, and both throw.
    const bool faute_de_connexion = (erreur > 0 && erreur < 200) || (erreur >= 300 && erreur < 400);
    if (faute_de_connexion || (!statut.isValid() && erreur != QNetworkReply::NoError))
        erreur_reseau(*r, url, raison_ssl);
    if (!statut.isValid())
        malformee(url, QStringLiteral("réponse sans statut HTTP"));
    // Takes what is still buffered once the loop has ended.
    recu += r->read(taille_maximale_ + 1 - recu.size());
    return {url, statut.toInt(), recu, r->rawHeader("ETag"), r->rawHeader("Location"), r->rawHeader("WWW-Authenticate")};
}

// Turns a multistatus body into one entry per response element, in the server's order. jeton may
// be null when the caller wants no token; without a sync-token element it is left untouched.
std::vector<ReponseDAV> lit_multistatus(const QByteArray& corps, const QUrl& url, QString* jeton)
{
    NoeudXml racine = lit_xml(corps, url);
    if (racine.espace != dav || racine.nom != QLatin1String("multistatus"))
        malformee(url, QStringLiteral("multistatus attendu"));
    std::vector<ReponseDAV> reponses;
    for (NoeudXml& element : racine.enfants) {
        if (element.espace == dav && element.nom == QLatin1String("sync-token") && jeton)
            *jeton = element.texte.trimmed();
        if (element.espace != dav || element.nom != QLatin1String("response"))
            continue;
        ReponseDAV une;
        une.href = element.href();
        // One response without an address rejects the whole answer, since its entry could not be
        // tied to an item.
        if (une.href.isEmpty())
            malformee(url, QStringLiteral("réponse sans adresse"));
        // 0 when the response carries its statuses in propstat elements instead; changements
        // relies on a real 404 here to see a deletion.
        une.statut = statut_de(element.enfant(dav, QStringLiteral("status")));
        for (NoeudXml& propstat : element.enfants) {
            if (propstat.espace != dav || propstat.nom != QLatin1String("propstat"))
                continue;
            const int statut = statut_de(propstat.enfant(dav, QStringLiteral("status")));
            // Keeps properties from propstat groups with a 2xx status and gathers them under one
            // node. A property the server lists as 404 is dropped, so a null from enfant means it
            // was not supplied.
            for (NoeudXml& proprietes : propstat.enfants)
                if (statut >= 200 && statut < 300 && proprietes.espace == dav && proprietes.nom == QLatin1String("prop"))
                    for (NoeudXml& propriete : proprietes.enfants)
                        une.proprietes.enfants.push_back(std::move(propriete));
        }
        reponses.push_back(std::move(une));
    }
    return reponses;
}

// Demands 207 on top of success: an ordinary web server may answer 200 with a page, and that must
// count as pas_caldav, not as malformed XML.
std::vector<ReponseDAV> ClientCalDAV::multistatus(const Reponse& reponse, QString* jeton)
{
    exige_succes(reponse.url, reponse.statut);
    if (reponse.statut != 207)
        throw ErreurCalDAV(CauseCalDAV::pas_caldav,
                           QStringLiteral("Le serveur %1 ne répond pas en WebDAV à l'adresse %2 : "
                                          "ce n'est pas un serveur CalDAV")
                               .arg(hote(reponse.url), chemin(reponse.url)));
    return lit_multistatus(reponse.corps, reponse.url, jeton);
}

// profondeur is the Depth header: "0" asks about the resource alone, "1" about its direct members
// as well.
std::vector<ReponseDAV> ClientCalDAV::propfind(const QString& href, const QByteArray& profondeur,
                                               const std::vector<std::pair<QString, QString>>& proprietes)
{
    const QByteArray corps = corps_xml([&](QXmlStreamWriter& xml) {
        xml.writeStartElement(dav, QStringLiteral("propfind"));
        ecrit_proprietes(xml, proprietes);
        xml.writeEndElement();
    });
    return multistatus(envoie("PROPFIND", href, corps,
                              {{"Depth", profondeur}, {"Content-Type", "application/xml; charset=utf-8"}}));
}

// Asks in one go for what est_agenda, agenda_de and maison_des_agendas read, so that the answer
// for the configured address can serve all three. A property removed here looks absent to them.
std::vector<ReponseDAV> ClientCalDAV::propfind(const QString& href, const QByteArray& profondeur)
{
    return propfind(href, profondeur,
                    {{dav, QStringLiteral("resourcetype")},
                     {dav, QStringLiteral("displayname")},
                     {dav, QStringLiteral("current-user-principal")},
                     {caldav, QStringLiteral("calendar-home-set")},
                     {caldav, QStringLiteral("supported-calendar-component-set")},
                     {dav, QStringLiteral("supported-report-set")},
                     {dav, QStringLiteral("sync-token")}});
}

// Depth 1 makes the report reach the items inside the calendar. changements sends its own, with
// Depth 0 and a look at the error body first.
std::vector<ReponseDAV> ClientCalDAV::rapport(const QString& href, const QByteArray& corps)
{
    return multistatus(
        envoie("REPORT", href, corps, {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}}));
}

// Compares resolved paths without a final slash, so "/cal" and "/cal/" are the same collection,
// whether given as a path or a full address. Throws through adresse_de when either leads to
// another origin.
bool ClientCalDAV::meme_collection(const QString& a, const QString& b) const
{
    auto sans_barre = [](QString c) { return c.endsWith('/') ? c.chopped(1) : c; };
    return sans_barre(adresse_de(a).path()) == sans_barre(adresse_de(b).path());
}

namespace {

// The href of the property in the first response that has it.
template <typename Reponses>
QString href_de(const Reponses& reponses, const QString& espace, const QString& nom)
{
    // A property that is present but has an empty href does not stop the search; the next response
    // is tried.
    for (const auto& reponse : reponses)
        if (const NoeudXml* propriete = reponse.proprietes.enfant(espace, nom); propriete && !propriete->href().isEmpty())
            return propriete->href();
    return {};
}

template <typename Reponse>
AgendaCalDAV agenda_de(const Reponse& reponse)
{
    AgendaCalDAV agenda;
    agenda.href = reponse.href;
    if (const NoeudXml* nom = reponse.proprietes.enfant(dav, QStringLiteral("displayname")))
        agenda.nom = nom->texte.trimmed();
    // composants stays empty when the server does not say which kinds of component it takes.
    if (const NoeudXml* ensemble =
            reponse.proprietes.enfant(caldav, QStringLiteral("supported-calendar-component-set")))
        for (const NoeudXml& composant : ensemble->enfants)
            agenda.composants << composant.attributs.value(QStringLiteral("name")).toString();
    const NoeudXml* rapports = reponse.proprietes.enfant(dav, QStringLiteral("supported-report-set"));
    const NoeudXml* jeton = reponse.proprietes.enfant(dav, QStringLiteral("sync-token"));
    // Either sign is enough: the report listed among the supported ones, or a sync-token that is
    // not blank.
    agenda.jeton_offert = (rapports && rapports->contient(dav, QStringLiteral("sync-collection"))) ||
                          (jeton && !jeton->texte.trimmed().isEmpty());
    return agenda;
}

} // namespace

// Finds the folder that holds the calendars in up to three steps: the home named in ici, the
// principal named there or behind the well-known address, then the home named by that principal.
// Steps already answered cost no request.
QString ClientCalDAV::maison_des_agendas(const std::vector<ReponseDAV>& ici)
{
    QString maison = href_de(ici, caldav, QStringLiteral("calendar-home-set"));
    QString principal = href_de(ici, dav, QStringLiteral("current-user-principal"));
    if (maison.isEmpty() && principal.isEmpty()) {
        try {
            principal = href_de(propfind(QStringLiteral("/.well-known/caldav"), "0"), dav,
                                QStringLiteral("current-user-principal"));
        } catch (const ErreurCalDAV& erreur) {
            // No such address just means this route is closed, and the final test reports it. A
            // refused password or a lost connection would be misreported that way, so those go on
            // to the caller.
            if (erreur.cause() != CauseCalDAV::introuvable && erreur.cause() != CauseCalDAV::pas_caldav)
                throw;
        }
    }
    if (maison.isEmpty() && !principal.isEmpty())
        maison = href_de(propfind(principal, "0"), caldav, QStringLiteral("calendar-home-set"));
    if (maison.isEmpty())
        throw ErreurCalDAV(CauseCalDAV::pas_caldav,
                           QStringLiteral("Le serveur %1 n'indique aucun dossier d'agendas : ce n'est pas un serveur CalDAV")
                               .arg(hote(adresse_)));
    return maison;
}

std::vector<ReponseDAV> ClientCalDAV::propfind_ici()
{
    // A root that is no collection may still lead to one through the
    // well-known address.
    try {
        // The encoded form is passed because propfind parses it as an address again; a decoded
        // "%23" would turn into the start of a fragment.
        return propfind(adresse_.path(QUrl::FullyEncoded), "0");
    } catch (const ErreurCalDAV& erreur) {
        if (erreur.cause() != CauseCalDAV::introuvable && erreur.cause() != CauseCalDAV::pas_caldav)
            throw;
        return {};
    }
}

// If the configured address is itself a calendar, that one is returned alone and its siblings are
// not looked for. Otherwise the home's members are listed, and the result may be empty.
std::vector<AgendaCalDAV> ClientCalDAV::decouvre()
{
    const std::vector<ReponseDAV> ici = propfind_ici();
    for (const ReponseDAV& reponse : ici)
        if (est_agenda(reponse.proprietes))
            return {agenda_de(reponse)};
    std::vector<AgendaCalDAV> agendas;
    // Depth 1 also returns the home itself and other folders; est_agenda filters them out.
    for (const ReponseDAV& reponse : propfind(maison_des_agendas(ici), "1"))
        if (est_agenda(reponse.proprietes))
            agendas.push_back(agenda_de(reponse));
    return agendas;
}

AgendaCalDAV ClientCalDAV::cree_agenda(const QString& nom)
{
    QString href = maison_des_agendas(propfind_ici());
    // Without the slash the new name would be glued to the last part of the path and the calendar
    // created beside the home, not in it.
    if (!href.endsWith('/'))
        href += '/';
    // A fresh name never meets a collection someone else made.
    href += QUuid::createUuid().toString(QUuid::WithoutBraces) + '/';
    const QByteArray corps = corps_xml([&](QXmlStreamWriter& xml) {
        xml.writeStartElement(caldav, QStringLiteral("mkcalendar"));
        xml.writeStartElement(dav, QStringLiteral("set"));
        xml.writeStartElement(dav, QStringLiteral("prop"));
        xml.writeTextElement(dav, QStringLiteral("displayname"), nom);
        xml.writeStartElement(caldav, QStringLiteral("supported-calendar-component-set"));
        xml.writeEmptyElement(caldav, QStringLiteral("comp"));
        // An attribute written after writeEmptyElement still belongs to that element, so this must
        // come before the next one.
        xml.writeAttribute(QStringLiteral("name"), QStringLiteral("VEVENT"));
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
    });
    const Reponse reponse = envoie("MKCALENDAR", href, corps, {{"Content-Type", "application/xml; charset=utf-8"}});
    exige_succes(reponse.url, reponse.statut);
    // Reads the new collection back, so the result carries the href and properties the server
    // really gave it. If no calendar is there, the creation counts as malformed.
    for (const ReponseDAV& une : propfind(href, "0"))
        if (est_agenda(une.proprietes))
            return agenda_de(une);
    malformee(reponse.url, QStringLiteral("l'agenda créé est introuvable"));
}

// The filter names VCALENDAR with no further condition, so items are not narrowed by kind or date.
// Only ETags are requested; recupere fetches the contents.
std::vector<ReferenceCalDAV> ClientCalDAV::liste(const QString& agenda)
{
    const QByteArray corps = corps_xml([](QXmlStreamWriter& xml) {
        xml.writeStartElement(caldav, QStringLiteral("calendar-query"));
        ecrit_proprietes(xml, {{dav, QStringLiteral("getetag")}});
        xml.writeStartElement(caldav, QStringLiteral("filter"));
        xml.writeStartElement(caldav, QStringLiteral("comp-filter"));
        xml.writeAttribute(QStringLiteral("name"), QStringLiteral("VCALENDAR"));
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
    });
    std::vector<ReferenceCalDAV> references;
    // Some servers list the calendar itself among its items; taken as an item, it could later be
    // changed or deleted as one.
    for (const ReponseDAV& reponse : rapport(agenda, corps))
        if (const NoeudXml* etag = reponse.proprietes.enfant(dav, QStringLiteral("getetag"));
            etag && !meme_collection(reponse.href, agenda))
            references.push_back({reponse.href, etag->texte.trimmed().toUtf8()});
    return references;
}

// Asks what changed since jeton and returns the token for the next call. An empty jeton asks for
// the full current state, in which the items come as modified.
ChangementsCalDAV ClientCalDAV::changements(const QString& agenda, const QString& jeton)
{
    const QByteArray corps = corps_xml([&](QXmlStreamWriter& xml) {
        xml.writeStartElement(dav, QStringLiteral("sync-collection"));
        xml.writeTextElement(dav, QStringLiteral("sync-token"), jeton);
        xml.writeTextElement(dav, QStringLiteral("sync-level"), QStringLiteral("1"));
        ecrit_proprietes(xml, {{dav, QStringLiteral("getetag")}});
        xml.writeEndElement();
    });
    const Reponse reponse =
        envoie("REPORT", agenda, corps, {{"Depth", "0"}, {"Content-Type", "application/xml; charset=utf-8"}});
    // Must come before multistatus, whose check would turn the 403 or 409 into refuse or conflit
    // and hide that only the token has expired.
    if ((reponse.statut == 403 || reponse.statut == 409) &&
        lit_xml(reponse.corps, reponse.url).contient(dav, QStringLiteral("valid-sync-token")))
        throw ErreurCalDAV(CauseCalDAV::jeton_perime,
                           QStringLiteral("Le serveur %1 ne reconnaît plus le jeton de synchronisation").arg(hote(reponse.url)));
    ChangementsCalDAV changements;
    for (const ReponseDAV& une : multistatus(reponse, &changements.jeton)) {
        if (meme_collection(une.href, agenda))
            continue;
        // A deletion carries 404 on the response itself. A changed item has its status in the
        // propstat, so statut is 0 and the ETag decides; an entry with neither is passed over.
        if (une.statut == 404)
            changements.supprimes.push_back(une.href);
        else if (const NoeudXml* etag = une.proprietes.enfant(dav, QStringLiteral("getetag")))
            changements.modifies.push_back({une.href, etag->texte.trimmed().toUtf8()});
    }
    // Without a new token the next run would have no starting point, so the whole answer is
    // refused.
    if (changements.jeton.isEmpty())
        malformee(reponse.url, QStringLiteral("jeton de synchronisation absent"));
    return changements;
}

std::vector<ElementCalDAV> ClientCalDAV::recupere(const QString& agenda, const std::vector<QString>& hrefs)
{
    // Saves a request that names no item.
    if (hrefs.empty())
        return {};
    const QByteArray corps = corps_xml([&](QXmlStreamWriter& xml) {
        xml.writeStartElement(caldav, QStringLiteral("calendar-multiget"));
        ecrit_proprietes(xml, {{dav, QStringLiteral("getetag")}, {caldav, QStringLiteral("calendar-data")}});
        for (const QString& href : hrefs)
            xml.writeTextElement(dav, QStringLiteral("href"), href);
        xml.writeEndElement();
    });
    std::vector<ElementCalDAV> elements;
    for (const ReponseDAV& reponse : rapport(agenda, corps)) {
        const NoeudXml* etag = reponse.proprietes.enfant(dav, QStringLiteral("getetag"));
        const NoeudXml* texte = reponse.proprietes.enfant(caldav, QStringLiteral("calendar-data"));
        // An item deleted in the meantime comes back without these properties and is left out. The
        // result can therefore be shorter than hrefs and must be matched by href, not by position.
        if (etag && texte)
            elements.push_back({reponse.href, etag->texte.trimmed().toUtf8(), texte->texte.toUtf8()});
    }
    return elements;
}

namespace {

const QByteArray type_icalendar = "text/calendar; charset=utf-8";

} // namespace

// "If-None-Match: *" makes the server refuse with 412 when something already exists at href, so
// nothing is overwritten. The returned ETag is empty when the server sends none.
EcritureCalDAV ClientCalDAV::cree(const QString& href, const QByteArray& texte)
{
    const Reponse reponse = envoie("PUT", href, texte, {{"Content-Type", type_icalendar}, {"If-None-Match", "*"}});
    if (reponse.statut == 412)
        return {EtatEcriture::modifie_ailleurs, {}};
    exige_succes(reponse.url, reponse.statut);
    return {EtatEcriture::faite, reponse.etag};
}

// If-Match lets the write through only while the server still holds the version named by etag. A
// 412 comes back as modifie_ailleurs, not as an exception, so the caller can settle the conflict.
EcritureCalDAV ClientCalDAV::modifie(const QString& href, const QByteArray& texte, const QByteArray& etag)
{
    const Reponse reponse = envoie("PUT", href, texte, {{"Content-Type", type_icalendar}, {"If-Match", etag}});
    if (reponse.statut == 412)
        return {EtatEcriture::modifie_ailleurs, {}};
    exige_succes(reponse.url, reponse.statut);
    return {EtatEcriture::faite, reponse.etag};
}

EtatEcriture ClientCalDAV::supprime(const QString& href, const QByteArray& etag)
{
    const Reponse reponse = envoie("DELETE", href, {}, {{"If-Match", etag}});
    if (reponse.statut == 412)
        return EtatEcriture::modifie_ailleurs;
    // An item that is already gone counts as deleted, so a deletion repeated after an interrupted
    // run succeeds.
    if (reponse.statut != 404 && reponse.statut != 410)
        exige_succes(reponse.url, reponse.statut);
    return EtatEcriture::faite;
}

// Reads the calendar's own ETag and settings. When no response matches its address, the result
// keeps its default values.
CollectionCalDAV ClientCalDAV::collection(const QString& agenda)
{
    CollectionCalDAV collection;
    for (const ReponseDAV& reponse : propfind(agenda, "0",
                                              {{dav, QStringLiteral("getetag")},
                                               {dav, QStringLiteral("displayname")},
                                               {caldav, QStringLiteral("calendar-description")},
                                               {caldav, QStringLiteral("calendar-timezone")},
                                               {apple_ical, QStringLiteral("calendar-color")},
                                               {apple_ical, QStringLiteral("calendar-order")}})) {
        if (!meme_collection(reponse.href, agenda))
            continue;
        // A missing property and an empty one both give "", so they are not told apart below.
        const auto texte = [&](const QString& espace, const QString& nom) {
            const NoeudXml* p = reponse.proprietes.enfant(espace, nom);
            return p ? p->texte.trimmed() : QString();
        };
        collection.etag = texte(dav, QStringLiteral("getetag")).toUtf8();
        collection.nom = texte(dav, QStringLiteral("displayname"));
        collection.description = texte(caldav, QStringLiteral("calendar-description"));
        // One setting that is not empty among the three is enough. Their values are not kept,
        // unlike the name and the description.
        collection.reglages_perdus = !texte(caldav, QStringLiteral("calendar-timezone")).isEmpty()
                                     || !texte(apple_ical, QStringLiteral("calendar-color")).isEmpty()
                                     || !texte(apple_ical, QStringLiteral("calendar-order")).isEmpty();
    }
    return collection;
}

// Replaces the whole calendar with one conditional PUT. A status outside 2xx, 412 included, gives
// none instead of an exception; connection errors still throw.
std::optional<ChangementsCalDAV> ClientCalDAV::remplace_agenda(const QString& agenda, const QByteArray& texte,
                                                               const QByteArray& etag, std::size_t elements)
{
    // A small server takes a fraction of a second for each item it writes.
    const auto remet_le_delai = qScopeGuard([this, delai = delai_] { delai_ = delai; });
    // 400 items add 100 seconds. The guard above copied the old delay before this line and puts it
    // back on return or throw, so the request for changes below still runs with the longer one.
    delai_ += elements * std::chrono::milliseconds(250);
    const Reponse reponse = envoie("PUT", agenda, texte, {{"Content-Type", type_icalendar}, {"If-Match", etag}});
    if (reponse.statut < 200 || reponse.statut >= 300)
        return std::nullopt;
    // The empty token asks for the full state, which gives the addresses and ETags the items have
    // after the write, together with a fresh token.
    return changements(agenda, {});
}
