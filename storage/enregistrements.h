/*
 * Gives the place of each member in the agenda, saint, alarm and configuration records, and
 * declares the functions that convert them. A record's size is the end of its last field, and that
 * size sets the length of its byte array. The assertions stop the build when neighbouring fields
 * they compare no longer touch or a total changes. Files already written depend on these numbers:
 * moving a field or widening it makes them unreadable.
 */
#pragma once

#include "storage/fichiers.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The byte layout of every record, written once. Integers are little-endian,
// texts Windows-1252; unused bytes of a text field are written as zeros.

struct Champ
{
    // Counted from the start of the record, or of the font description for the fields in `police`.
    std::size_t debut;
    // In bytes, the closing zero or the length byte of a text included.
    std::size_t largeur;
    // One past the last byte: {6, 31} ends at 37, where a next field would start.
    constexpr std::size_t fin() const { return debut + largeur; }
};

namespace agenda {
// 60 characters and their zero.
inline constexpr std::size_t largeur_action = 61;
inline constexpr Champ actions{0, 13 * largeur_action};
// 13 texts of 61 bytes take 793, then comes one byte a slot.
inline constexpr Champ cloches{793, 13};
inline constexpr std::size_t taille = cloches.fin();
static_assert(actions.fin() == cloches.debut);
static_assert(taille == 806);
}

namespace saint {
// Five characters and a zero.
inline constexpr Champ date_saint{0, 6};
inline constexpr Champ nom_saint{6, 31};
inline constexpr std::size_t taille = nom_saint.fin();
static_assert(date_saint.fin() == nom_saint.debut);
static_assert(taille == 37);
}

namespace alarme {
inline constexpr Champ heure{0, 6};
inline constexpr Champ texte{6, 201};
inline constexpr Champ affiche_texte{207, 1};
inline constexpr Champ repete{208, 1};
inline constexpr Champ date{209, 11};
// Two bytes, read back as a signed number.
inline constexpr Champ frequence{220, 2};
inline constexpr Champ son{222, 61};
inline constexpr std::size_t taille = son.fin();
static_assert(heure.fin() == texte.debut && texte.fin() == affiche_texte.debut);
static_assert(affiche_texte.fin() == repete.debut && repete.fin() == date.debut);
static_assert(date.fin() == frequence.debut && frequence.fin() == son.debut);
static_assert(taille == 283);
}

// Offsets inside a font description, itself placed at a field of the configuration.
namespace police {
inline constexpr Champ couleur{0, 4};
inline constexpr Champ style{4, 2};
inline constexpr Champ taille_points{6, 2};
inline constexpr Champ nom{8, 41};
// 8 + 41 = 49, the room each of the two fonts takes in the configuration.
inline constexpr std::size_t taille = nom.fin();
static_assert(couleur.fin() == style.debut && style.fin() == taille_points.debut);
static_assert(taille_points.fin() == nom.debut);
static_assert(taille == 49);
}

namespace config {
inline constexpr Champ nom_produit{0, 21};
inline constexpr Champ reserve_1{21, 11};
inline constexpr Champ reserve_2{32, 11};
// 43 + 49 = 92, where the note's font starts.
inline constexpr Champ police_calendrier{43, police::taille};
inline constexpr Champ police_note{92, police::taille};
// Nine colours of 4 bytes follow one another: 141 + 9 * 4 = 177, the start of the sound's name.
inline constexpr Champ couleur_mois_annee{141, 4};
inline constexpr Champ couleur_jour{145, 4};
inline constexpr Champ couleur_saint{149, 4};
inline constexpr Champ couleur_semaine{153, 4};
inline constexpr Champ couleur_horaires{157, 4};
inline constexpr Champ couleur_actions{161, 4};
inline constexpr Champ couleur_action_courante{165, 4};
inline constexpr Champ couleur_fond_date{169, 4};
inline constexpr Champ couleur_aiguilles{173, 4};
inline constexpr Champ son_alarme_agenda{177, 61};
inline constexpr Champ son_page{238, 1};
inline constexpr Champ mode_video{239, 2};
inline constexpr std::size_t taille = mode_video.fin();
static_assert(nom_produit.fin() == reserve_1.debut && reserve_1.fin() == reserve_2.debut);
static_assert(reserve_2.fin() == police_calendrier.debut);
static_assert(police_calendrier.fin() == police_note.debut);
static_assert(police_note.fin() == couleur_mois_annee.debut);
static_assert(couleur_aiguilles.fin() == son_alarme_agenda.debut);
static_assert(son_alarme_agenda.fin() == son_page.debut && son_page.fin() == mode_video.debut);
// The total covers the reserved fields too: they keep the later offsets in place.
static_assert(taille == 241);
}

using OctetsAgenda = std::array<std::uint8_t, agenda::taille>;
using OctetsSaint = std::array<std::uint8_t, saint::taille>;
using OctetsAlarme = std::array<std::uint8_t, alarme::taille>;
using OctetsConfig = std::array<std::uint8_t, config::taille>;

// An action longer than 60 characters is cut.
OctetsAgenda encode_agenda(const TFicheAgenda& fiche);
TFicheAgenda decode_agenda(const OctetsAgenda& octets);

OctetsSaint encode_saint(const TFicheSaint& fiche);
TFicheSaint decode_saint(const OctetsSaint& octets);

OctetsAlarme encode_alarme(const TFicheAlarme& fiche);
TFicheAlarme decode_alarme(const OctetsAlarme& octets);
// `octets` holds one whole record; the view lives as long as they do.
ApercuAlarme apercu_alarme(std::string_view octets);

// The reserved fields are written as zeros.
OctetsConfig encode_config(const TFicheConfig& fiche);
TFicheConfig decode_config(const OctetsConfig& octets);
