#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The sync from a terminal or a timer unit, without a display (the caller
// makes a QCoreApplication). The password is read from `entree`, asked
// without echo when it is a terminal: never an argument, a file or a message.
// French messages go to `erreurs`, one line per reason; what was done to
// `sortie`. Each returns 0 when done, 1 when not (the reasons said), 2 for a
// wrong command line.

inline constexpr const char* option_synchronisation = "--synchronisation";
inline constexpr const char* option_synchroniser = "--synchroniser";
// The desk's own runs: the desk holds the folder, and reads the outcome from
// a first line "bilan<TAB>sent<TAB>deleted there<TAB>written here<TAB>cleared
// here<TAB>conflicts<TAB>deletions held back" instead of the sentence, or
// "refuse" when the server refused the password.
inline constexpr const char* option_synchroniser_pour_le_bureau = "--synchroniser-pour-le-bureau";

// "tavelorn --synchronisation ADRESSE UTILISATEUR [dossier]", given the
// arguments after the option: checks the password, finds the calendar (the
// one at the address, or "TAVELORN" in the user's calendars, made when
// missing) and records the settings beside the data files.
int commande_synchronisation(const std::vector<std::string>& arguments, std::istream& entree, std::ostream& sortie,
                             std::ostream& erreurs);

// "tavelorn --synchroniser [--accepter-suppressions | --renvoyer] [dossier]":
// one sync with the recorded calendar; refused while a desk is open on the
// folder.
int commande_synchroniser(const std::vector<std::string>& arguments, std::istream& entree, std::ostream& sortie,
                          std::ostream& erreurs, bool pour_le_bureau = false);
