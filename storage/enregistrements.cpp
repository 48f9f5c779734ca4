/*
 * Turns each record into its fixed-size byte array and back. An encoder starts from a zeroed array
 * and places the members one by one through the pose_ helpers; the decoder reads the same Champ
 * constants through the matching prend_ helpers. Texts come in two forms, ended by a zero or
 * preceded by a length byte, and a field has to be read in the form it was written in. The helpers
 * do not check a field against the array, so the constants themselves must stay inside the record.
 */
#include "storage/enregistrements.h"

#include <algorithm>
#include <span>

namespace {

using Ecriture = std::span<std::uint8_t>;
using Lecture = std::span<const std::uint8_t>;

// Characters, then a zero; a text too long keeps room for its zero.
void pose_texte_zero(Ecriture octets, Champ champ, const std::string& texte)
{
    // A field of 6 bytes takes five characters: "08:30" goes in whole, a longer text loses its end
    // without a word. Only the characters are written, so the closing zero must already be in the
    // array.
    const std::size_t n = std::min(texte.size(), champ.largeur - 1);
    std::copy_n(texte.begin(), n, octets.begin() + champ.debut);
}

// Up to the first zero, or the whole field when it holds none.
std::string prend_texte_zero(Lecture octets, Champ champ)
{
    const auto debut = octets.begin() + champ.debut;
    // A 6-byte field with no zero gives six characters, of which pose_texte_zero would write back
    // five.
    const auto fin = std::find(debut, debut + champ.largeur, 0);
    return std::string(debut, fin);
}

// The length goes in the field's first byte and the characters after it; the bytes beyond them are
// left as they were.
void pose_texte_compte(Ecriture octets, Champ champ, const std::string& texte)
{
    // The length byte takes one place: a field of 61 bytes holds 60 characters at most, a count
    // that fits in that byte.
    const std::size_t n = std::min(texte.size(), champ.largeur - 1);
    octets[champ.debut] = static_cast<std::uint8_t>(n);
    std::copy_n(texte.begin(), n, octets.begin() + champ.debut + 1);
}

// A length byte larger than the field is taken as the field's capacity.
std::string prend_texte_compte(Lecture octets, Champ champ)
{
    // A length byte of 200 in a 61-byte field gives 60 characters; without the bound, the copy
    // would run on into the next fields or past the record.
    const std::size_t n = std::min<std::size_t>(octets[champ.debut], champ.largeur - 1);
    const auto debut = octets.begin() + champ.debut + 1;
    return std::string(debut, debut + n);
}

// Low byte first, whatever the machine's own order: 300, or 0x012C, in two bytes is 2C 01. Bits
// beyond the field's width are dropped.
void pose_entier(Ecriture octets, Champ champ, std::int32_t valeur)
{
    // A negative number keeps its two's complement bits: -2 in two bytes is FE FF, which
    // prend_entier16 reads back as -2.
    const auto bits = static_cast<std::uint32_t>(valeur);
    for (std::size_t i = 0; i < champ.largeur; ++i)
        octets[champ.debut + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// For fields of four bytes at most, as the result holds no more. The sign is not extended: the
// callers restore it by converting to the right width.
std::uint32_t prend_bits(Lecture octets, Champ champ)
{
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < champ.largeur; ++i)
        bits |= std::uint32_t(octets[champ.debut + i]) << (8 * i);
    return bits;
}

std::int16_t prend_entier16(Lecture octets, Champ champ)
{
    // FF FF gives 65535 as bits and -1 once narrowed to 16 bits.
    return static_cast<std::int16_t>(prend_bits(octets, champ));
}

std::int32_t prend_entier32(Lecture octets, Champ champ)
{
    return static_cast<std::int32_t>(prend_bits(octets, champ));
}

// Moves a field counted from the start of a font to its place in the record: the name, {8, 41}, in
// the note's font at 92 becomes {100, 41} and ends at 141, where the colours begin.
Champ dans(Champ englobant, Champ champ)
{
    return {englobant.debut + champ.debut, champ.largeur};
}

void pose_police(Ecriture octets, Champ place, const TFichePolice& police)
{
    // Before "::" the compiler looks only for a scope, so `police::` is the namespace with the
    // offsets, while `police.` is the parameter.
    pose_entier(octets, dans(place, police::couleur), police.couleur);
    pose_entier(octets, dans(place, police::style), police.style);
    // `police::taille` is the 49 bytes of the whole description; the size of the characters is at
    // `taille_points`.
    pose_entier(octets, dans(place, police::taille_points), police.taille);
    pose_texte_compte(octets, dans(place, police::nom), police.nom);
}

TFichePolice prend_police(Lecture octets, Champ place)
{
    TFichePolice police;
    police.couleur = prend_entier32(octets, dans(place, police::couleur));
    police.style = prend_entier16(octets, dans(place, police::style));
    police.taille = prend_entier16(octets, dans(place, police::taille_points));
    police.nom = prend_texte_compte(octets, dans(place, police::nom));
    return police;
}

Champ action(std::size_t i)
{
    // The last slot, 12, starts at 732 and ends at 793, just where the bells begin.
    return {agenda::actions.debut + i * agenda::largeur_action, agenda::largeur_action};
}

} // namespace

OctetsAgenda encode_agenda(const TFicheAgenda& fiche)
{
    // The braces matter: these zeros end the texts and fill what they leave unused.
    OctetsAgenda octets{};
    // A slot is split in two: its text among the first 793 bytes, its bell at 793 plus its number.
    for (std::size_t i = 0; i < 13; ++i) {
        pose_texte_zero(octets, action(i), fiche.actions[i]);
        octets[agenda::cloches.debut + i] = fiche.cloches[i];
    }
    return octets;
}

TFicheAgenda decode_agenda(const OctetsAgenda& octets)
{
    TFicheAgenda fiche;
    for (std::size_t i = 0; i < 13; ++i) {
        fiche.actions[i] = prend_texte_zero(octets, action(i));
        fiche.cloches[i] = octets[agenda::cloches.debut + i];
    }
    return fiche;
}

OctetsSaint encode_saint(const TFicheSaint& fiche)
{
    OctetsSaint octets{};
    pose_texte_zero(octets, saint::date_saint, fiche.date_saint);
    pose_texte_zero(octets, saint::nom_saint, fiche.nom_saint);
    return octets;
}

TFicheSaint decode_saint(const OctetsSaint& octets)
{
    // Given by position: two texts exchanged would still compile.
    return {prend_texte_zero(octets, saint::date_saint), prend_texte_zero(octets, saint::nom_saint)};
}

OctetsAlarme encode_alarme(const TFicheAlarme& fiche)
{
    OctetsAlarme octets{};
    pose_texte_zero(octets, alarme::heure, fiche.heure);
    pose_texte_zero(octets, alarme::texte, fiche.texte);
    octets[alarme::affiche_texte.debut] = fiche.affiche_texte;
    octets[alarme::repete.debut] = fiche.repete;
    pose_texte_zero(octets, alarme::date, fiche.date);
    pose_entier(octets, alarme::frequence, fiche.frequence);
    // The only text of an alarm stored with a length byte; the time, the message and the date end
    // with a zero.
    pose_texte_compte(octets, alarme::son, fiche.son);
    return octets;
}

TFicheAlarme decode_alarme(const OctetsAlarme& octets)
{
    // Nothing is judged at this stage: a wrong time, date or frequency is returned as stored, for
    // the caller to refuse.
    TFicheAlarme fiche;
    fiche.heure = prend_texte_zero(octets, alarme::heure);
    fiche.texte = prend_texte_zero(octets, alarme::texte);
    fiche.affiche_texte = octets[alarme::affiche_texte.debut];
    fiche.repete = octets[alarme::repete.debut];
    fiche.date = prend_texte_zero(octets, alarme::date);
    fiche.frequence = prend_entier16(octets, alarme::frequence);
    fiche.son = prend_texte_compte(octets, alarme::son);
    return fiche;
}

ApercuAlarme apercu_alarme(std::string_view octets)
{
    // No search for the texts' zeros: a zero among the bytes compared never
    // matches a time or a date, as it ends the decoded text before them.
    const Lecture brut(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size());
    // The texts without their closing byte: 5 characters of the 6, 10 of the 11. The bytes between
    // are read by index with no check on the size, hence the need for a whole record.
    return {octets.substr(alarme::heure.debut, 5), brut[alarme::repete.debut], prend_entier16(brut, alarme::frequence),
            octets.substr(alarme::date.debut, 10)};
}

OctetsConfig encode_config(const TFicheConfig& fiche)
{
    OctetsConfig octets{};
    pose_texte_zero(octets, config::nom_produit, fiche.nom_produit);
    pose_police(octets, config::police_calendrier, fiche.police_calendrier);
    pose_police(octets, config::police_note, fiche.police_note);
    pose_entier(octets, config::couleur_mois_annee, fiche.couleur_mois_annee);
    pose_entier(octets, config::couleur_jour, fiche.couleur_jour);
    pose_entier(octets, config::couleur_saint, fiche.couleur_saint);
    pose_entier(octets, config::couleur_semaine, fiche.couleur_semaine);
    pose_entier(octets, config::couleur_horaires, fiche.couleur_horaires);
    pose_entier(octets, config::couleur_actions, fiche.couleur_actions);
    pose_entier(octets, config::couleur_action_courante, fiche.couleur_action_courante);
    pose_entier(octets, config::couleur_fond_date, fiche.couleur_fond_date);
    pose_entier(octets, config::couleur_aiguilles, fiche.couleur_aiguilles);
    pose_texte_compte(octets, config::son_alarme_agenda, fiche.son_alarme_agenda);
    octets[config::son_page.debut] = fiche.son_page;
    pose_entier(octets, config::mode_video, fiche.mode_video);
    return octets;
}

TFicheConfig decode_config(const OctetsConfig& octets)
{
    // The reserved bytes, 21 to 42, are not read, so a configuration decoded and encoded again
    // comes out with zeros there.
    TFicheConfig fiche;
    fiche.nom_produit = prend_texte_zero(octets, config::nom_produit);
    fiche.police_calendrier = prend_police(octets, config::police_calendrier);
    fiche.police_note = prend_police(octets, config::police_note);
    fiche.couleur_mois_annee = prend_entier32(octets, config::couleur_mois_annee);
    fiche.couleur_jour = prend_entier32(octets, config::couleur_jour);
    fiche.couleur_saint = prend_entier32(octets, config::couleur_saint);
    fiche.couleur_semaine = prend_entier32(octets, config::couleur_semaine);
    fiche.couleur_horaires = prend_entier32(octets, config::couleur_horaires);
    fiche.couleur_actions = prend_entier32(octets, config::couleur_actions);
    fiche.couleur_action_courante = prend_entier32(octets, config::couleur_action_courante);
    fiche.couleur_fond_date = prend_entier32(octets, config::couleur_fond_date);
    fiche.couleur_aiguilles = prend_entier32(octets, config::couleur_aiguilles);
    fiche.son_alarme_agenda = prend_texte_compte(octets, config::son_alarme_agenda);
    fiche.son_page = octets[config::son_page.debut];
    fiche.mode_video = prend_entier16(octets, config::mode_video);
    return fiche;
}
