#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Files held by an exclusive lock while open, and only ever replaced whole:
// the new content is written and synced under a temporary name beside the
// file, then renamed over it, so that a crash or a full disk leaves the old
// content or the new one. The new file keeps the old one's mode, group and,
// where the user may give it, owner; the user's own file whose group the
// user may not give takes the user's group, which avertit() tells. Where the
// folder refuses a new file (a shared file reached through a link into a
// folder the user may not write), or another's file could not be given its
// group, the file is rewritten in place instead, in room reserved first.
// A link is followed only when it is the user's, root's or its folder
// owner's; another's gives ErreurLienEtranger.
// Failures throw ErreurES (systeme/erreurs.h): a file another holder locked
// gives code 32, anything but a regular file code 5, a dangling link code 2.
// A file that can be read but not written (a read-only medium, a file left
// to root) is opened for reading only, and so is a missing one whose folder
// takes no new file, holding what it would have been created with: it is
// shown as it is, and any change of it is refused (ErreurLectureSeule, saying
// why: systeme/lecture_seule.h).

constexpr int code_fichier_tenu = 32;
constexpr int code_fin_de_fichier = 100;

// Opens and creations retried when another copy of the program replaces or
// creates the same file at the same instant; beyond that something else is
// in the way, and waiting longer would only hang the desk.
constexpr int essais_max = 8;

// What is read whole: far above anything the program writes, far below what
// would exhaust memory.
constexpr long fichier_lisible_max = 64L << 20;

class Descripteur
{
public:
    explicit Descripteur(int fd = -1) : fd_(fd) {}
    Descripteur(Descripteur&& autre) noexcept : fd_(autre.fd_) { autre.fd_ = -1; }
    Descripteur& operator=(Descripteur&& autre) noexcept
    {
        if (this != &autre) {
            abandonne();
            fd_ = autre.fd_;
            autre.fd_ = -1;
        }
        return *this;
    }
    ~Descripteur() { abandonne(); }

    int get() const { return fd_; }
    bool ouvert() const { return fd_ >= 0; }
    void ferme();

private:
    void abandonne();

    int fd_;
};

// An open file: its descriptor, which holds the lock, and its path.
struct Fichier
{
    Descripteur fd;
    std::string chemin;
    bool ouvert_en_lecture_seule = false;
};

// Opens `chemin` locked, creating it whole with `contenu_initial` when there
// is none. True when it had to be created. Where the folder takes no new
// file, a missing one is opened read-only, holding `contenu_initial`.
bool ouvre(Fichier& fichier, const std::string& chemin, const std::string& contenu_initial);
// Opens `fichier.chemin` locked; false when there is no such file.
bool ouvre_existant(Fichier& fichier);
// Creates `fichier.chemin` whole and locked; false when that name is taken.
bool cree(Fichier& fichier, const std::string& contenu);
// Closes; the first close after replacements brings their renames to the disk.
void ferme(Fichier& fichier);
// Removes the file, unless it cannot be opened (there is none, another holds
// it) or can only be read.
void efface(const std::string& chemin);

long taille_fichier(const Fichier& fichier);
// Reads past the end give code 100.
std::string lit_octets(const Fichier& fichier, long position, std::size_t nombre);
std::uint8_t lit_octet(const Fichier& fichier, long position);
void ecrit_octet(const Fichier& fichier, long position, std::uint8_t octet);
// A file longer than `taille_max` gives code 8, "Fichier trop volumineux".
std::string lit_tout(const Fichier& fichier, long taille_max = fichier_lisible_max);
[[noreturn]] void trop_volumineux();
// Through a link, the file the link names is replaced and the link stays.
// Rewritten in place when it cannot be replaced as it was (see above): a
// record file, of records of `taille_enregistrement` bytes that keep their
// order, then never shows one record twice.
void remplace_contenu(Fichier& fichier, const std::string& contenu, std::size_t taille_enregistrement = 1);

// The whole content of a file without its lock, for a reader that must never
// stand in the way of a running desk: a save puts a whole new file in place
// by a rename, so this sees the old content or the new one, unless the file
// is one rewritten in place, caught in the middle of a save. Nothing when
// there is no such file.
std::optional<std::string> lit_sans_verrou(const std::string& chemin, long taille_max = fichier_lisible_max);
// `contenu` in place of the file at `chemin`, created when missing, keeping
// the replaced file's permissions, group and owner as remplace_contenu does;
// through a link, the file the link names.
void ecrit_entier(const std::string& chemin, const std::string& contenu);
// The file a path stands for: the target of a link, so that the link stays.
std::string fichier_reel(const std::string& chemin);
// The folder part of a path, with its "/"; "" for a bare name.
std::string dossier_de(const std::string& chemin);

// Removes what interrupted saves left in `dossier` (ending in "/") and in the
// folders its links lead to; a temporary file still locked is a save in
// progress and stays.
void nettoie_temporaires_de(const std::string& dossier);
