#pragma once

#include "sync/client_caldav.h"

#include <QUrl>
#include <optional>
#include <string>
#include <vector>

// Where the diary of a folder is shared: kept in "SYNCHRO.CFG" beside the
// data files, UTF-8 text, one "key<TAB>value" per line after a first line
// "TAVELORN SYNCHRONISATION 1". The password is never among them.

inline constexpr const char* nom_reglages_synchro = "SYNCHRO.CFG";
// The calendar taken at the server's root when none is chosen.
inline constexpr const char* nom_agenda_par_defaut = "TAVELORN";

struct ReglagesSynchro
{
    std::string adresse;     // as the user gave it: the server's root or a calendar
    std::string utilisateur;
    std::string agenda;      // the calendar's href on the server
    bool basic_d_emblee = false; // the server asks for Basic: "authentification<TAB>basic"

    bool operator==(const ReglagesSynchro&) const = default;
};

std::string texte_reglages(const ReglagesSynchro& reglages);
// Nothing when the text is not such a file, or lacks a value.
std::optional<ReglagesSynchro> lit_texte_reglages(const std::string& texte);

// Atomically, under the file's lock. Throws ErreurES.
void ecrit_reglages(const std::string& chemin, const ReglagesSynchro& reglages);
// Nothing when the folder was never set up. Throws ErreurTavelorn when the
// file is there but unreadable or damaged.
std::optional<ReglagesSynchro> lit_reglages(const std::string& chemin);

// An address the settings take: http:// or https:// with a host.
bool adresse_acceptee(const QUrl& adresse);

// Among the calendars found at `adresse`, the one taken unless the user
// chooses: the calendar at the address itself, else the calendar of events
// named "TAVELORN"; nothing when that one is still to be made.
std::optional<AgendaCalDAV> agenda_par_defaut(const std::vector<AgendaCalDAV>& agendas, const QUrl& adresse);

// Records the settings beside the data files, once the password was checked
// and the calendar found or made. Another calendar or another server than
// those recorded erases the map of the synced items. Throws ErreurTavelorn.
void enregistre_reglages(const ReglagesSynchro& reglages);
