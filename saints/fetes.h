#pragma once

#include <QString>
#include <array>
#include <string>

// The saint of every day of the year taken from Debian's calendar of name days
// ("MM/DD<TAB>sentence" lines, UTF-8), to give a first start its saints.

// noms[mois - 1][jour - 1], Windows-1252; "" for a day the calendar names nobody on.
using SaintsDeLAnnee = std::array<std::array<std::string, 31>, 12>;

// Longest name put into a saints file: what the saints editor lets the user type.
inline constexpr int longueur_nom_fete = 29;

// The first name a calendar sentence wishes well ("Bonne fête aux Basile !"
// gives "Basile"), or "" when the sentence names nobody.
QString prenom_de_la_phrase(const QString& phrase);

// The first name found for each day, in the order of the file.
SaintsDeLAnnee saints_du_calendrier(const QString& texte);

// Creates in the data directory each SAINTmm file that does not exist yet,
// with the names given; February always gets 29 records. An existing file is
// never touched. Returns the number of files created.
int remplit_saints_manquants(const SaintsDeLAnnee& noms);
