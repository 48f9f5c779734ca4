#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// A file's owner and group: their names, and their hand-over from a file to
// the new one that replaces it. For systeme/ alone.

// The user's login name; "l'utilisateur 1234" when the system has none.
std::string nom_d_utilisateur(uid_t uid);

// Gives the new file `fd` the replaced file's group, so that those it is
// shared with keep it, its owner when we may give it (root may), and its
// mode. False when the group cannot be given to another's file: only the old
// file itself can then keep it. The user's own file keeps the user's group
// instead, with no rights for it, which were meant for another group;
// `groupe_perdu` tells.
bool transmet_proprietaire_et_groupe(int fd, const struct stat& ancien, bool& groupe_perdu);
// Tells the user that the file saved at `chemin` went from group `ancien` to
// `nouveau`, which has no rights on it.
void signale_groupe_perdu(const std::string& chemin, gid_t ancien, gid_t nouveau);
