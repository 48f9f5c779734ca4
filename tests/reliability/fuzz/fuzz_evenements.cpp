#include "sync/evenements.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const QTimeZone paris("Europe/Paris");

// What the desk is given fits where it goes.
void verifie(const Placement& p)
{
    std::size_t largeur = 0;
    switch (p.sorte) {
    case Placement::Sorte::aucune: return;
    case Placement::Sorte::creneau:
        if (p.creneau < 0 || p.creneau > 12)
            std::abort();
        largeur = longueur_creneau;
        break;
    case Placement::Sorte::memo:
    case Placement::Sorte::ligne_de_memo: largeur = longueur_memo; break;
    case Placement::Sorte::alarme: largeur = longueur_texte_alarme; break;
    }
    const std::string& texte = p.sorte == Placement::Sorte::alarme ? p.alarme.texte : p.texte;
    if (!p.jour.isValid() || texte.size() > largeur)
        std::abort();
}

// A slot, a memo and an alarm as the desk makes them, to change the
// fuzzer's item with.
std::vector<std::string> objets_du_bureau()
{
    const ContexteIcs contexte{paris, QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC)};
    TFicheAlarme alarme;
    alarme.heure = "07:30";
    alarme.texte = "Reveil";
    alarme.affiche_texte = 1;
    alarme.repete = 1;
    alarme.frequence = 2;
    return {objet_creneau("c@tavelorn", QDate(2025, 3, 14), 2, "10h30 Dentiste", true, contexte),
            objet_memo("m@tavelorn", QDate(2025, 3, 14), "Courses\r\npain", contexte),
            objet_alarme("a@tavelorn", alarme, QDate(2025, 3, 1), contexte)};
}

} // namespace

// Any text as an item from the server: placed on the desk, and changed by
// the desk into each of its own kinds of item.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    static const std::vector<std::string> du_bureau = objets_du_bureau();
    const std::string objet(reinterpret_cast<const char*>(donnees), taille);
    verifie(place_objet(objet, paris));
    for (const std::string& nouveau : du_bureau)
        if (const std::string change = reporte_modification(objet, nouveau); !change.empty())
            verifie(place_objet(change, paris));
    return 0;
}
