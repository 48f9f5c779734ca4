#pragma once

#include <string>

class QDate;

// Today's date as last read by lit_date_systeme or date_du_jour.
extern int jour_systeme;
extern int mois_systeme;
extern int annee_systeme;
extern int jour_semaine_systeme; // 1 = dimanche .. 7 = samedi

// Names end with exactly one blank; out of range gives "".
std::string nom_jour(int jour_semaine);
std::string nom_mois(int mois);

bool bissextile(int annee);

// Days of month 1..12 of that year.
int longueur_mois(int mois, int annee);

// The program's weekday number of a date: 1 = dimanche .. 7 = samedi.
int jour_semaine_de(const QDate& date);

// Kind 1: day "JJ", 2: month "MM", 3: year "AAAA" of a date text "JJ/MM/AAAA".
std::string extrait_champ(const std::string& date, int genre);

std::string ajoute_jours(const std::string& date, int n);
std::string retire_jours(const std::string& date, int n);

std::string date_du_jour(int genre);
std::string lit_date_systeme(int genre);

// February follows the year of the system date as last read.
int jours_du_mois(int mois);

int numero_semaine(int jour, int mois, int annee);
