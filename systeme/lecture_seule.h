#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Why a file can be read but not written (a read-only medium, a file left to
// root, a folder that takes no new file), told in French.

// Why a file can be read but not written; `du_dossier` when it is missing
// and its folder takes no new file.
struct RefusEcriture
{
    enum class Cause { support, proprietaire, protection, systeme };
    Cause cause = Cause::systeme;
    uid_t proprietaire = 0;
    bool du_dossier = false;
};

// Why the file at `chemin` can be read but not written; nothing when it can
// be written, when it is missing and its folder takes new files, or when it
// cannot be read at all.
std::optional<RefusEcriture> cause_de_lecture_seule(const std::string& chemin);
// The same as a French clause ("car il appartient à root").
std::optional<std::string> raison_de_lecture_seule(const std::string& chemin);
// One clause for several files refused for one cause (same nature, same
// owner): "car ils appartiennent à root", "car ce dossier et ses fichiers…".
std::string raison_commune(const std::vector<RefusEcriture>& refus);
// The refusal of a change of such a file, naming it and saying why: throws
// ErreurLectureSeule.
[[noreturn]] void refuse_la_modification(const std::string& chemin);
