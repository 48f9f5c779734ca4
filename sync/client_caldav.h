#pragma once

#include "systeme/erreurs.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamAttributes>
#include <chrono>
#include <optional>
#include <stop_token>
#include <vector>

// The client of one CalDAV server, for the sync and the command line: each
// operation sends its requests and waits for the answers in a local event
// loop, so it runs in a QCoreApplication without a display. Items travel as
// their iCalendar text, untouched. The password stays in this object: it goes
// to the server through QAuthenticator (Basic or Digest) and nowhere else.
// Redirects to another host, answers over the size cap, XML nested too deep
// and certificates the system does not trust are refused.

// Why a request failed: the sync waits for its next run when the server is
// out of reach, and tells the user otherwise.
enum class CauseCalDAV {
    injoignable,
    delai_depasse,
    refuse,
    introuvable,
    pas_caldav,
    conflit,
    stockage_insuffisant,
    jeton_perime,
    reponse_malformee,
    reponse_trop_grande,
    renvoi_refuse,
    certificat_refuse,
    erreur_serveur,
    abandonne,
};

class ErreurCalDAV : public ErreurTavelorn
{
public:
    ErreurCalDAV(CauseCalDAV cause, const QString& message);
    CauseCalDAV cause() const { return cause_; }

private:
    CauseCalDAV cause_;
};

// Hrefs are paths on the server as it writes them; ETags keep their quotes.
struct AgendaCalDAV {
    QString href;
    QString nom;
    QStringList composants;  // "VEVENT", "VTODO"...
    bool jeton_offert = false;
};

// What a calendar's replacement as a whole would keep or lose.
struct CollectionCalDAV {
    QByteArray etag;          // empty when the server gives none
    QString nom;
    QString description;
    bool reglages_perdus = false; // colour, order or zone set by another client
};

struct ReferenceCalDAV {
    QString href;
    QByteArray etag;
};

struct ElementCalDAV {
    QString href;
    QByteArray etag;
    QByteArray texte;
};

struct ChangementsCalDAV {
    std::vector<ReferenceCalDAV> modifies;
    std::vector<QString> supprimes;
    QString jeton;
};

// A write refused with 412 is no error: someone changed the item first.
enum class EtatEcriture { faite, modifie_ailleurs };

struct EcritureCalDAV {
    EtatEcriture etat;
    QByteArray etag;  // empty when the server does not give the new one
};

// One element of a server's XML answer, with its text and children.
struct NoeudXml {
    QString espace;
    QString nom;
    QString texte;
    QXmlStreamAttributes attributs;
    std::vector<NoeudXml> enfants;

    const NoeudXml* enfant(const QString& espace_enfant, const QString& nom_enfant) const;
    // Anywhere below this element.
    bool contient(const QString& espace_enfant, const QString& nom_enfant) const;
    // The text of the first DAV href inside this property, empty when none.
    QString href() const;
};

// One response of a multistatus.
struct ReponseDAV {
    QString href;
    int statut = 0;      // of the whole response, when it gives one
    NoeudXml proprietes; // those found, whatever their namespace
};

// A multistatus nests about eight deep; far more is an attack on the stack.
inline constexpr int profondeur_xml_maximale = 32;

// The responses of a multistatus body that `url` sent, and its sync-token
// in `jeton` when asked. Throws ErreurCalDAV on XML that is malformed,
// declares a document type or nests deeper than profondeur_xml_maximale.
std::vector<ReponseDAV> lit_multistatus(const QByteArray& corps, const QUrl& url, QString* jeton = nullptr);

// How a server asks for credentials.
enum class DefiCalDAV { aucun, basic, autre };

class ClientCalDAV
{
public:
    // `adresse` is the server's root or a calendar's address.
    ClientCalDAV(const QUrl& adresse, const QString& utilisateur, const QString& mot_de_passe);
    ClientCalDAV(const ClientCalDAV&) = delete;
    ClientCalDAV& operator=(const ClientCalDAV&) = delete;

    // Bounds each request from its start to its last byte.
    void fixe_delai(std::chrono::milliseconds delai) { delai_ = delai; }
    void fixe_taille_maximale(qint64 octets) { taille_maximale_ = octets; }
    // A server known to ask for Basic gets the credentials with the first
    // request: each run is spared the round trip of a refusal.
    void fixe_basic_d_emblee(bool oui) { basic_d_emblee_ = oui; }
    // A stop asked from any thread ends the request under way at once.
    void fixe_arret(std::stop_token arret) { arret_ = std::move(arret); }
    // Asks the address without credentials, to learn how the server wants them.
    DefiCalDAV sonde_le_defi();
    // Whether the server asked for credentials since this object was made.
    bool defi_recu() const { return defi_recu_; }

    // The calendar at the address, or every calendar of the user when the
    // address is the server's root.
    std::vector<AgendaCalDAV> decouvre();
    // Makes a calendar of events named `nom` in the user's calendar home.
    AgendaCalDAV cree_agenda(const QString& nom);

    // Every item of the calendar with its ETag.
    std::vector<ReferenceCalDAV> liste(const QString& agenda);
    // What changed since `jeton`; an empty token lists everything.
    ChangementsCalDAV changements(const QString& agenda, const QString& jeton);
    // The items' texts; an item gone meanwhile is left out.
    std::vector<ElementCalDAV> recupere(const QString& agenda, const std::vector<QString>& hrefs);

    EcritureCalDAV cree(const QString& href, const QByteArray& texte);
    EcritureCalDAV modifie(const QString& href, const QByteArray& texte, const QByteArray& etag);
    // An item already gone counts as deleted.
    EtatEcriture supprime(const QString& href, const QByteArray& etag);

    CollectionCalDAV collection(const QString& agenda);
    // Puts the calendar `texte` holds in place of the one at `agenda`, in
    // one request, if its ETag is still `etag`, and lists the items the
    // server made of it: nothing when the server refuses, as every server
    // but Radicale does. The server writes, then reads, `elements` items in
    // one request each: each request has time for them all.
    std::optional<ChangementsCalDAV> remplace_agenda(const QString& agenda, const QByteArray& texte,
                                                     const QByteArray& etag, std::size_t elements);

private:
    struct Reponse;
    Reponse envoie(const QByteArray& verbe, const QString& href, const QByteArray& corps,
                   const std::vector<std::pair<QByteArray, QByteArray>>& entetes);
    Reponse envoie_une_fois(const QByteArray& verbe, const QUrl& url, const QByteArray& corps,
                            const std::vector<std::pair<QByteArray, QByteArray>>& entetes);
    static std::vector<ReponseDAV> multistatus(const Reponse& reponse, QString* jeton = nullptr);
    QUrl adresse_de(const QString& href) const;
    std::vector<ReponseDAV> propfind(const QString& href, const QByteArray& profondeur,
                                     const std::vector<std::pair<QString, QString>>& proprietes);
    std::vector<ReponseDAV> propfind(const QString& href, const QByteArray& profondeur);
    std::vector<ReponseDAV> propfind_ici();
    std::vector<ReponseDAV> rapport(const QString& href, const QByteArray& corps);
    bool meme_collection(const QString& a, const QString& b) const;
    QString maison_des_agendas(const std::vector<ReponseDAV>& ici);

    QUrl adresse_;
    QString utilisateur_;
    QString mot_de_passe_;
    std::chrono::milliseconds delai_{30000};
    bool basic_d_emblee_ = false;
    bool sonde_ = false;
    bool defi_recu_ = false;
    std::stop_token arret_;
    qint64 taille_maximale_ = 64 * 1024 * 1024;
    QNetworkAccessManager reseau_;
};
