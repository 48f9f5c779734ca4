#pragma once

#include "storage/enregistrements.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

// Any bytes as one record: the reader must take them without fault, and what
// the writer makes of the record must read back to the same bytes. Bytes the
// reader takes as they are (numbers, flags) must come out unchanged.
template <std::size_t N, typename Decode, typename Encode>
void aller_retour(const std::uint8_t* donnees, std::size_t taille, Decode decode, Encode encode,
                  std::initializer_list<Champ> exacts)
{
    std::array<std::uint8_t, N> octets{};
    std::copy_n(donnees, std::min(taille, N), octets.begin());
    const auto ecrits = encode(decode(octets));
    if (encode(decode(ecrits)) != ecrits)
        std::abort();
    for (const Champ& champ : exacts) {
        if (!std::equal(octets.begin() + champ.debut, octets.begin() + champ.fin(), ecrits.begin() + champ.debut))
            std::abort();
    }
}
