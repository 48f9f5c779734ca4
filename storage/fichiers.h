#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every text below is Windows-1252 bytes, exactly as stored.
// Failures throw ErreurES (systeme/erreurs.h). Every open takes an exclusive
// lock: a file another copy of the program holds gives code 32. Record writes
// (ecrit_agenda, ecrit_saint, ecrit_alarme, ecrit_config) and the remplace_
// routines replace the whole file through a temporary file and a rename, so a
// crash or a full disk leaves the old content or the new one; a file whose
// folder refuses new files is rewritten in place (systeme/fichier_atomique.h).
// A file that can only be read opens for reading, and any write of it throws
// ErreurLectureSeule: it is shown, never changed, repaired nor removed.

// The data directory is the current directory at start-up followed by "/".
// Files are opened by its own bytes, whatever characters they name.
void fixe_repertoire_donnees();
void fixe_repertoire_donnees(const std::string& repertoire_natif);
// The path of a data file (its name is ASCII) as the system takes it.
std::string chemin_donnee(const std::string& nom);
// The directory in Windows-1252, as the sound paths of the records hold it;
// empty when the code page cannot hold it, so that the default sounds are
// named relative to the current directory, which is the data directory.
extern std::string repertoire_donnees;
// The sound of a new alarm: "coucou.wav" of the data directory.
std::string son_par_defaut();
// Removes temporary files that an interrupted save left in the data directory.
void nettoie_temporaires();
// Why the data file `nom` can be read but not written ("car il appartient à
// root"), nothing when it can be written (systeme/lecture_seule.h).
std::optional<std::string> raison_de_lecture_seule_donnee(const std::string& nom);
// Throws ErreurLectureSeule, naming the file and why, when it can only be read.
void refuse_si_lecture_seule(const std::string& nom);
// Whether the day's files (either of them), or the note page, as last opened,
// could only be read: the common case then costs no second look.
bool jour_en_lecture_seule();
bool bloc_note_en_lecture_seule();

// ---- Records ----------------------------------------------------------

struct TFicheAgenda
{
    std::array<std::string, 13> actions; // at most 60 characters each
    std::array<std::uint8_t, 13> cloches{};
};

struct TFicheSaint
{
    std::string date_saint; // "JJ/MM"
    std::string nom_saint;  // at most 30 characters
};

struct TFicheAlarme
{
    std::string heure;       // "HH:MM"
    std::string texte;       // at most 200 characters, lines separated by CR LF
    std::uint8_t affiche_texte = 0;
    std::uint8_t repete = 0;
    std::string date;        // "JJ/MM/AAAA"
    std::int16_t frequence = 0;
    std::string son;         // at most 60 characters
};

// What the alarm watch looks at before decoding a record: its time, its
// repetition and its date, seen in place in the record's bytes (the five
// bytes of a time "HH:MM" and the ten of a date "JJ/MM/AAAA", zeros and all).
struct ApercuAlarme
{
    std::string_view heure;
    std::uint8_t repete = 0;
    std::int16_t frequence = 0;
    std::string_view date;
};

struct TFichePolice
{
    std::int32_t couleur = 0; // 0x00BBGGRR
    std::int16_t style = 1;
    std::int16_t taille = 0;
    std::string nom;          // at most 40 characters
};

struct TFicheConfig
{
    std::string nom_produit;
    TFichePolice police_calendrier;
    TFichePolice police_note;
    std::int32_t couleur_mois_annee = 0;
    std::int32_t couleur_jour = 0;
    std::int32_t couleur_saint = 0;
    std::int32_t couleur_semaine = 0;
    std::int32_t couleur_horaires = 0;
    std::int32_t couleur_actions = 0;
    std::int32_t couleur_action_courante = 0;
    std::int32_t couleur_fond_date = 0;
    std::int32_t couleur_aiguilles = 0;
    std::string son_alarme_agenda; // at most 60 characters
    std::uint8_t son_page = 0;
    std::int16_t mode_video = 0;
};

extern TFicheAgenda fiche_agenda;
extern TFicheSaint fiche_saint;
extern TFicheAlarme fiche_alarme;
extern TFicheConfig fiche_config;

// ---- Note page "TAV" ----------------------------------------------------

void ouvre_bloc_note();
void ferme_bloc_note();
std::uint8_t lit_octet_note(long position);
void ecrit_octet_note(long position, std::uint8_t octet); // in place; saves use remplace_texte_note
long taille_bloc_note();
// Whole text of the open file, zero bytes skipped ("" for fewer than 2 bytes).
std::string lit_texte_note();
// Replaces the open file's content with the text and one zero byte, atomically.
void remplace_texte_note(const std::string& texte);

// ---- Day files DD_MM_YY.TAV / .ENG --------------------------------------

std::string nom_fichier_jour(int jour, int mois, int annee); // "14_12_96"

void ouvre_jour(int jour, int mois, int annee);
void ferme_jour();
std::uint8_t lit_octet_jour(long position);
void ecrit_octet_jour(long position, std::uint8_t octet); // in place; saves use remplace_memo_jour
long taille_memo_jour();
std::string lit_memo_jour();                        // zero bytes skipped
void remplace_memo_jour(const std::string& texte);  // text + zero, atomically
void efface_memo_jour(int jour, int mois, int annee);

// A missing file is created holding an empty record; fiche_agenda is left
// alone, so a save that finds the file gone still writes the user's bells.
void ouvre_agenda(int jour, int mois, int annee);
void ferme_agenda();
void lit_agenda();
void ecrit_agenda();
void vide_agenda();
// Repairs of the files that do not hold whole records (one for TAV.CFG and the
// agenda): a copy of the file as it is goes aside first, named after it with
// ".endommage" (then "-2", "-3"... the first name free), never replacing a
// file; a copy that already holds the same bytes (a repair that failed after
// its copy) is taken again instead. Then the file keeps its whole records, or
// the defaults of a new file when it holds none. Each returns the copy's
// name, or "" when the file was whole or missing.
std::string repare_agenda(int jour, int mois, int annee);
void efface_agenda(int jour, int mois, int annee);

// ---- Saints files SAINTmm -----------------------------------------------

std::string nom_fichier_saints(int mois); // "SAINT04"

void ouvre_saints(int mois);
void ferme_saints();
void lit_saint(int k);
// Every record of the open file, read in one go: the day page looks through
// them all at each page turn.
std::vector<TFicheSaint> lit_saints();
void ecrit_saint(int k);
void vide_saint();
std::string repare_saints(int mois);
int nombre_saints();
// Creates the month's file holding these records, unless a file of that name
// exists: it is never replaced. True when the file was created.
bool cree_saints(int mois, const std::vector<TFicheSaint>& saints);

// ---- Alarm file ALARME --------------------------------------------------

void ouvre_alarmes();
void ferme_alarmes();
void lit_alarme(int k);
void ecrit_alarme(int k);
void alarme_par_defaut();
int nombre_alarmes();
// Reads record k into a record of the caller's own (the alarm watch).
TFicheAlarme lit_alarme_dans(int k);
// The alarms of the open file that `retenue` keeps, in file order, in records
// of the caller's own. The file is read by large blocks and no other record is
// decoded: the alarm watch runs every minute over thousands.
std::vector<TFicheAlarme> lit_alarmes_retenues(const std::function<bool(const ApercuAlarme&)>& retenue);
// Removes record k: later records move down one place, atomically.
void supprime_alarme(int k);
// The open file holding these records and no other, atomically.
void remplace_alarmes(const std::vector<TFicheAlarme>& alarmes);
std::string repare_alarmes();

// ---- Configuration TAV.CFG ----------------------------------------------

// A missing file is created holding the defaults; fiche_config is left alone
// (start-up reads the defaults with lit_config; a save writes the user's own).
void ouvre_config();
void ferme_config();
void lit_config();
void ecrit_config();
void config_par_defaut();
std::string repare_config();
