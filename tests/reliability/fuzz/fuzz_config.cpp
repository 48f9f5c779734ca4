/*
 * Round-trips arbitrary bytes as a configuration record, with its numeric fields compared exactly.
 */
#include "tests/reliability/fuzz/aller_retour.h"

namespace {

// A font's fields count from the font's start: 4 inside a font at 100 gives 104.
Champ dans_police(Champ police, Champ champ)
{
    return {police.debut + champ.debut, champ.largeur};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    using namespace config;
    // The colours are checked as one range, first start to last end.
    aller_retour<config::taille>(
        donnees, taille, decode_config, encode_config,
        {dans_police(police_calendrier, police::couleur), dans_police(police_calendrier, police::style),
         dans_police(police_calendrier, police::taille_points), dans_police(police_note, police::couleur),
         dans_police(police_note, police::style), dans_police(police_note, police::taille_points),
         Champ{couleur_mois_annee.debut, couleur_aiguilles.fin() - couleur_mois_annee.debut}, son_page, mode_video});
    return 0;
}
