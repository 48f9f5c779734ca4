#include "sync/carte_synchro.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// What the map reads, written again, reads back the same and whole.
void aller_retour(const std::string& texte)
{
    const LectureCarte lue = lit_texte_carte(texte);
    const LectureCarte relue = lit_texte_carte(texte_carte(lue.carte));
    if (relue.carte != lue.carte || relue.endommagee)
        std::abort();
}

// Each line with its check, under the file's first line: a check the
// fuzzer cannot forge would otherwise keep it away from the fields.
std::string lignes_controlees(const std::string& texte)
{
    std::string resultat = "TAVELORN SYNCHRO 1\n";
    std::size_t debut = 0;
    while (debut < texte.size()) {
        const std::size_t fin = std::min(texte.find('\n', debut), texte.size());
        const std::string ligne = texte.substr(debut, fin - debut);
        const QByteArray controle =
            QCryptographicHash::hash(QByteArray::fromStdString(ligne), QCryptographicHash::Sha1).toHex().left(8);
        resultat += ligne + "\t" + controle.toStdString() + "\n";
        debut = fin + 1;
    }
    return resultat;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string texte(reinterpret_cast<const char*>(donnees), taille);
    aller_retour(texte);
    aller_retour(lignes_controlees(texte));
    return 0;
}
