#pragma once

#include <ostream>
#include <string>
#include <vector>

// Alarms ring only while the desk is open: the desktop session can start it
// on a data folder at login, through an entry of its autostart folder
// (${XDG_CONFIG_HOME:-~/.config}/autostart/).
inline constexpr const char* option_demarrage_automatique = "--demarrage-automatique";

// `tavelorn --demarrage-automatique oui|non dossier`: writes or removes the
// folder's own entry (each folder has one), prints one French line on `sortie` saying what was done, and touches
// nothing else. `lanceur` is the command that starts the desk on a folder
// given to it; empty, the program itself starts in the folder. Returns 0, 1
// when the entry could not be written or removed (said on `erreurs`), 2 for a
// malformed command.
int commande_demarrage_automatique(const std::vector<std::string>& arguments, const std::string& lanceur,
                                   std::ostream& sortie, std::ostream& erreurs);

// Where the entry of `dossier` (any path to it) goes.
std::string chemin_entree_demarrage(const std::string& dossier);
