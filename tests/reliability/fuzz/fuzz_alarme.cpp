/*
 * Round-trips arbitrary bytes as an alarm record, whose display, repeat and frequency fields must
 * stay unchanged.
 */
#include "tests/reliability/fuzz/aller_retour.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    aller_retour<alarme::taille>(donnees, taille, decode_alarme, encode_alarme,
                                 {alarme::affiche_texte, alarme::repete, alarme::frequence});
    return 0;
}
