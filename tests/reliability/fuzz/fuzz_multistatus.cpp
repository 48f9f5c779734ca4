#include "sync/client_caldav.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

int profondeur(const NoeudXml& noeud)
{
    int plus_profond = 0;
    for (const NoeudXml& enfant : noeud.enfants)
        plus_profond = std::max(plus_profond, profondeur(enfant));
    return plus_profond + 1;
}

} // namespace

// Any bytes as a server's multistatus: read, or refused as malformed, and
// nothing kept nests deeper than the limit (a response sits two levels
// below the root, its properties three).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const QByteArray corps(reinterpret_cast<const char*>(donnees), qsizetype(taille));
    QString jeton;
    try {
        for (const ReponseDAV& reponse : lit_multistatus(corps, QUrl(QStringLiteral("http://127.0.0.1:5232/")), &jeton))
            if (reponse.href.isEmpty() || profondeur(reponse.proprietes) > profondeur_xml_maximale - 2)
                std::abort();
    } catch (const ErreurCalDAV& erreur) {
        if (erreur.cause() != CauseCalDAV::reponse_malformee)
            std::abort();
    }
    return 0;
}
