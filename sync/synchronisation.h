#pragma once

#include "sync/client_caldav.h"
#include "sync/evenements.h"

#include <string>
#include <vector>

// One two-way sync of the data directory (storage/fichiers.h) with a CalDAV
// calendar: agenda slots, day memos and clock alarms travel both ways, the
// note page stays here. The map (sync/carte_synchro.h) says which item is
// which place and what each looked like at the last sync, so that a change
// is known for one made here, one made there, or both.
//
// Nothing is lost: when both sides changed one item, the local text stays in
// its place and the server's text goes into the day's memo under a line
// "Modifié ailleurs :", and the server gets the merged day; an item deleted on
// one side and changed on the other stays. Nothing is duplicated: items the
// map does not know are matched by content before anything is created. A
// listing that fails deletes nothing, and a listing that would delete more
// than half of the synced items deletes nothing unless the user says so.
// Day files more than four days old are left out of deletions sent to the
// server: the desk clears them itself, and their items stay on the server.

// What to do with items the server lost in numbers.
enum class Suppressions {
    retenues,  // delete none of them here and say so
    acceptees, // delete them here too
    renvoyees, // send them back to the server
};

// "Modifié ailleurs :" in the desk's code page.
inline constexpr const char* titre_modifie_ailleurs = "Modifi\xe9 ailleurs :";

struct BilanSynchro
{
    int envoyes = 0;           // items created or changed on the server
    int supprimes_serveur = 0; // items deleted on the server
    int recus = 0;             // places written here
    int supprimes_ici = 0;     // places cleared here
    int conflits = 0;
    int suppressions_retenues = 0; // the server's deletions held back, for the user to decide
    // Why both sides are not level, one French line each; empty when they are.
    std::vector<std::string> raisons;
};

// Runs one sync of the data directory with the calendar `agenda` (its href on
// the server); the map beside the data files is read and written again.
// Today and the items' stamps come from the program's clock. A failure to
// reach the server, or a local file that cannot be written, ends up among
// the reasons: local changes then wait for the next run.
BilanSynchro synchronise(ClientCalDAV& client, const std::string& agenda, Suppressions suppressions,
                         const ContexteIcs& contexte);
