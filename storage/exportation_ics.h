#pragma once

#include <QDate>

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

// The organiser's data as an iCalendar file (RFC 5545), for any calendar
// program: each clock alarm, each agenda slot from today on, each day memo.
// The data directory is only read: no lock that a running desk would meet as
// another copy holding its file, and nothing written there, not even a repair.

inline constexpr const char* option_exporter_ics = "--exporter-ics";

// "tavelorn --exporter-ics FICHIER.ics [dossier]", given the arguments after
// the option; runs without any display. French messages go to `erreurs`.
// Returns 0 once the file is written (files of the data directory that could
// not be read are left out and named in the messages), 1 when nothing could
// be written, 2 for a wrong command line.
int commande_exporter_ics(const std::vector<std::string>& arguments, std::ostream& erreurs);

// Writes the calendar of the data directory (a path as the system takes it,
// "" for the current directory) to `fichier`, through a temporary file beside
// it and a rename. Today and the time stamp come from the program's clock.
// What was left out is said in `omissions`, one French line each. Throws
// ErreurTavelorn, having written nothing, when the directory cannot be listed
// or the file cannot be written.
void exporte_ics(const std::string& fichier, const std::string& repertoire, std::vector<std::string>& omissions);

// The date a day file's name stands for: of the years ending in those two
// digits, the one that puts the date nearest to today. Invalid when no such
// year makes it a date.
QDate date_du_nom_de_jour(int jour, int mois, int annee_sur_deux_chiffres, QDate aujourdhui);

struct FichiersDuJour
{
    bool memo = false;   // JJ_MM_AA.TAV
    bool agenda = false; // JJ_MM_AA.ENG
};

// The days the data directory (as exporte_ics takes it) holds files for.
// Names that stand for no date are said in `omissions`. Throws ErreurES when
// the directory cannot be listed.
std::map<QDate, FichiersDuJour> jours_du_repertoire(const std::string& repertoire, QDate aujourdhui,
                                                  std::vector<std::string>& omissions);
