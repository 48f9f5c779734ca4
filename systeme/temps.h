#pragma once

#include <QDateTime>
#include <string>

// The one clock of the program. Tests fix it; everything else reads it here.
QDateTime maintenant();
void fixe_maintenant(const QDateTime& instant);
void libere_maintenant();

// "HH:MM:SS" on the 24-hour clock and "JJ/MM/AAAA", whatever the locale:
// the French system formats the program was made for.
std::string heure_courante_texte();
std::string date_courante_texte();
// The hour of heure_courante_texte, 0 to 23.
int heure_courante();
