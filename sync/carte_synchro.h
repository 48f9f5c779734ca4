#pragma once

#include <QDate>

#include <string>
#include <vector>

// Which calendar item stands for which place of the diary, as the last sync
// left them: the data files' formats stay as they are and this file sits
// beside them, replaced whole like them.
//
// The file, "SYNCHRO", is UTF-8 text, one record per line ending in LF:
//   TAVELORN SYNCHRO 1                                   (first line)
//   J <tab> sync-token <tab> check                       (at most one)
//   D <tab> state of the data files <tab> check          (at most one)
//   E <tab> uid <tab> href <tab> etag <tab> place <tab> fingerprint <tab> check
// A place is "creneau JJ/MM/AAAA N" (N = 1 for 08h00 .. 13 for 20h00),
// "memo JJ/MM/AAAA", "ligne JJ/MM/AAAA" (a line added to that memo) or
// "alarme K" (record K of ALARME, from 0). Tab, LF, CR and "%" inside a
// field are written "%09", "%0A", "%0D", "%25". The check is the first eight
// hexadecimal digits of the SHA-1 of the line up to its last tab.

inline constexpr const char* nom_carte_synchro = "SYNCHRO";

struct PlaceSynchro
{
    enum class Sorte { creneau, memo, ligne_de_memo, alarme };
    Sorte sorte = Sorte::memo;
    QDate jour;     // slot, memo and memo line
    int creneau = 0; // 0 for 08h00 .. 12 for 20h00
    int alarme = 0;  // record number

    bool operator==(const PlaceSynchro&) const = default;
};

struct ElementSynchro
{
    std::string uid;
    std::string href;
    std::string etag;
    PlaceSynchro place;
    // Of the local content at the last sync: a different one now means
    // changed here; a different ETag means changed there.
    std::string empreinte;

    bool operator==(const ElementSynchro&) const = default;
};

struct CarteSynchro
{
    std::string jeton; // the server's sync-token, "" when none
    // The data files as the file system described them when a run left both
    // sides level without writing them; "" when unknown. The same state and
    // no change on the server: nothing to do.
    std::string etat_dossier;
    std::vector<ElementSynchro> elements;

    bool operator==(const CarteSynchro&) const = default;
};

// A damaged map must never lead to deletions: an item it no longer names is
// not known to be gone from either side. The records it can still read are
// kept; `endommagee` tells the sync to delete nothing in that run, only to
// match items by content, and to write the map whole again.
struct LectureCarte
{
    CarteSynchro carte;
    bool endommagee = false;
    int lignes_illisibles = 0;
};

// The fingerprint of a content, sixteen hexadecimal digits.
std::string empreinte_de(const std::string& contenu);

std::string texte_carte(const CarteSynchro& carte);
LectureCarte lit_texte_carte(const std::string& texte);
// The token and the folder's state only, from the lines before the first
// item's: enough to tell a run with nothing to do, without reading the rest.
CarteSynchro lit_en_tete_carte(const std::string& texte);

// Writes the map to `chemin` whole and atomically, under the file's lock.
// Throws ErreurES when it cannot.
void ecrit_carte(const std::string& chemin, const CarteSynchro& carte);
// A missing file is an empty map, never synced, not a damaged one. Throws
// ErreurES when the file is there but cannot be read.
LectureCarte lit_carte(const std::string& chemin);
// The file's bytes, "" when it is missing; throws as lit_carte.
std::string lit_fichier_carte(const std::string& chemin);
