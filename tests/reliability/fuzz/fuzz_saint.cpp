/*
 * Round-trips arbitrary bytes as a saint record, no field compared exactly.
 */
#include "tests/reliability/fuzz/aller_retour.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    aller_retour<saint::taille>(donnees, taille, decode_saint, encode_saint, {});
    return 0;
}
