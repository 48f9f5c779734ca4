/*
 * Round-trips arbitrary bytes as an agenda record, whose agenda::cloches must stay unchanged.
 */
#include "tests/reliability/fuzz/aller_retour.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    aller_retour<agenda::taille>(donnees, taille, decode_agenda, encode_agenda, {agenda::cloches});
    return 0;
}
