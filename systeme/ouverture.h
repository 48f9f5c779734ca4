#pragma once

#include "systeme/fichier_atomique.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

// How the whole-file write and the read-only diagnosis open a file: a
// regular file only, and a link only when it may be followed. For systeme/
// alone; others go through fichier_atomique.h and lecture_seule.h.

[[noreturn]] void echec_systeme();
struct stat etat(int fd);
// A path as the messages show it, in UTF-8.
std::string nom_affiche(const std::string& chemin);

// A link whose target is missing: no file to open, yet no room to create one.
bool lien_mort(const std::string& chemin);
// Whether the link `lien` at `chemin` may be followed: it is the user's,
// root's or its folder owner's.
bool lien_permis(const std::string& chemin, const struct stat& lien);
// Where the link at `chemin` leads; `chemin` itself when it is no longer a
// link. Another's link gives ErreurLienEtranger.
std::string cible_du_lien(const std::string& chemin);
// Never waits on what is not a file (a FIFO, a device), and opens only files
// (code 5 otherwise); not open, errno telling why, when it cannot be opened.
Descripteur ouvre_fichier_ordinaire(const std::string& chemin, int acces = O_RDWR);

// What refuses writing and nothing else: the file or folder may still be
// read, and a folder's files may still be written (a shared file reached
// through a link into another user's folder).
bool refus_d_ecriture(int numero);
// Opened for writing, or for reading where only writing is refused, with
// `refus` then telling why (0 when writable); errno tells why when neither.
Descripteur ouvre_en_ecriture_ou_lecture(const std::string& chemin, int& refus);
