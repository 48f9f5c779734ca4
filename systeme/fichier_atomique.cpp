#include "systeme/fichier_atomique.h"

#include "systeme/erreurs.h"
#include "systeme/lecture_seule.h"
#include "systeme/ouverture.h"
#include "systeme/proprietaire.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int code_fichier_introuvable = 2;
constexpr int code_fichier_non_ouvert = 103;
constexpr int code_trop_volumineux = 8; // the system's "not enough memory" to hold it

// Every temporary file of a save starts with this, so that a start-up can
// recognise the leftovers of an interrupted one and nothing else.
constexpr const char* prefixe_temporaire = ".tavelorn-tmp-";

int descripteur(const Fichier& fichier)
{
    if (!fichier.fd.ouvert())
        throw ErreurES(code_fichier_non_ouvert);
    return fichier.fd.get();
}

// Exclusive and per open file description: another copy of the program, or
// another open of the same file, is refused instead of overwriting our saves.
void verrouille(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return;
    if (errno == EWOULDBLOCK)
        throw ErreurES(code_fichier_tenu);
    throw erreur_systeme(errno);
}

bool meme_fichier(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Between our open and our lock, another copy may have renamed a new file
// over this one; a lock on the old one would protect nothing.
bool toujours_en_place(int fd, const std::string& chemin)
{
    struct stat en_place;
    if (::stat(chemin.c_str(), &en_place) != 0) {
        if (errno == ENOENT)
            return false;
        echec_systeme();
    }
    return meme_fichier(etat(fd), en_place);
}

void ecrit_octets(int fd, const std::string& octets, off_t position)
{
    std::size_t fait = 0;
    while (fait < octets.size()) {
        const ssize_t n = ::pwrite(fd, octets.data() + fait, octets.size() - fait, position + off_t(fait));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            echec_systeme();
        }
        fait += std::size_t(n);
    }
}

std::string lit_octets(int fd, off_t position, std::size_t nombre)
{
    if (position < 0)
        throw ErreurES(code_fin_de_fichier);
    std::string octets(nombre, '\0');
    std::size_t fait = 0;
    while (fait < nombre) {
        const ssize_t n = ::pread(fd, octets.data() + fait, nombre - fait, position + off_t(fait));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            echec_systeme();
        }
        if (n == 0)
            throw ErreurES(code_fin_de_fichier);
        fait += std::size_t(n);
    }
    return octets;
}

// The renames of an action reach the disk with one sync of each directory
// they happened in when the action closes its first file, however many files
// it replaced: a page save costs one instead of two.
std::set<std::string> repertoires_a_synchroniser;

void synchronise_repertoire(const std::string& repertoire)
{
    const std::string nom = repertoire.empty() ? "." : repertoire;
    Descripteur fd(::open(nom.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.ouvert() || ::fsync(fd.get()) != 0)
        echec_systeme();
}

mode_t mode_de_creation()
{
    const mode_t masque = ::umask(0);
    ::umask(masque);
    return 0666 & ~masque;
}

// A missing file, where its folder takes no new one, is what it would have
// been created with; nothing of it reaches the disk.
void ouvre_en_memoire(Fichier& fichier, const std::string& contenu)
{
    Descripteur fd(::memfd_create("tavelorn", MFD_CLOEXEC));
    if (!fd.ouvert())
        echec_systeme();
    ecrit_octets(fd.get(), contenu, 0);
    fichier.fd = std::move(fd);
    fichier.ouvert_en_lecture_seule = true;
}

// A new content, complete and on disk, locked before anyone can see it under
// the data file's name; removed unless it takes that name.
class Temporaire
{
public:
    explicit Temporaire(const std::string& dossier) : Temporaire(dossier, false) {}
    Temporaire(const Temporaire&) = delete;
    Temporaire& operator=(const Temporaire&) = delete;
    ~Temporaire()
    {
        if (!chemin_.empty())
            ::unlink(chemin_.c_str());
    }

    // Nothing when the folder refuses a new file.
    static std::unique_ptr<Temporaire> si_le_dossier_l_accepte(const std::string& dossier)
    {
        std::unique_ptr<Temporaire> temporaire(new Temporaire(dossier, true));
        if (!temporaire->fd_.ouvert())
            return nullptr;
        return temporaire;
    }

    // False when a file of that name already exists (another copy created it
    // first); otherwise the file is created whole, locked and on disk.
    bool cree_sous_le_nom(Fichier& fichier, const std::string& contenu)
    {
        prend_le_mode(mode_de_creation());
        remplit(contenu);
        if (!prend_le_nom(fichier.chemin))
            return false;
        fichier.fd = libere();
        fichier.ouvert_en_lecture_seule = false;
        synchronise_repertoire(dossier_de(fichier.chemin));
        return true;
    }

    void prend_le_mode(mode_t mode)
    {
        if (::fchmod(fd_.get(), mode) != 0)
            echec_systeme();
    }

    // False when the old file must keep its group by being rewritten in place.
    bool prend_les_droits_de(const struct stat& ancien, bool& groupe_perdu)
    {
        return transmet_proprietaire_et_groupe(fd_.get(), ancien, groupe_perdu);
    }

    gid_t groupe() const { return etat(fd_.get()).st_gid; }

    void remplit(const std::string& contenu)
    {
        verrouille(fd_.get());
        ecrit_octets(fd_.get(), contenu, 0);
        if (::fsync(fd_.get()) != 0)
            echec_systeme();
    }

    void prend_la_place_de(const std::string& chemin)
    {
        if (::rename(chemin_.c_str(), chemin.c_str()) != 0)
            echec_systeme();
        chemin_.clear();
    }

    // False when a file of that name already exists (another copy created it first).
    bool prend_le_nom(const std::string& chemin)
    {
        if (::renameat2(AT_FDCWD, chemin_.c_str(), AT_FDCWD, chemin.c_str(), RENAME_NOREPLACE) == 0) {
            chemin_.clear();
            return true;
        }
        if (errno == EEXIST)
            return false;
        if (errno != EINVAL)
            echec_systeme();
        // File systems without the no-replace rename (NFS) still have hard links.
        if (::link(chemin_.c_str(), chemin.c_str()) != 0) {
            if (errno == EEXIST)
                return false;
            echec_systeme();
        }
        return true;
    }

    Descripteur libere() { return std::move(fd_); }

private:
    Temporaire(const std::string& dossier, bool refus_admis)
        : chemin_(dossier + prefixe_temporaire + "XXXXXX")
    {
        fd_ = Descripteur(::mkostemp(chemin_.data(), O_CLOEXEC));
        if (!fd_.ouvert()) {
            const int numero = errno;
            chemin_.clear();
            if (refus_admis && refus_d_ecriture(numero))
                return;
            throw erreur_systeme(numero);
        }
    }

    std::string chemin_;
    Descripteur fd_;
};

// The new content under the file's name, in a new file that keeps what the
// old one was; nothing when the old file must be rewritten in place instead.
// A group lost is said once: the new file has a group the user may give.
Descripteur remplace_a_l_identique(const std::string& cible, const struct stat& ancien, const std::string& contenu)
{
    const std::unique_ptr<Temporaire> temporaire = Temporaire::si_le_dossier_l_accepte(dossier_de(cible));
    bool groupe_perdu = false;
    if (!temporaire || !temporaire->prend_les_droits_de(ancien, groupe_perdu))
        return Descripteur();
    temporaire->remplit(contenu);
    temporaire->prend_la_place_de(cible);
    if (groupe_perdu)
        signale_groupe_perdu(cible, ancien.st_gid, temporaire->groupe());
    return temporaire->libere();
}

void synchronise_donnees(int fd)
{
    if (::fdatasync(fd) != 0)
        echec_systeme();
}

// The room of the new length, taken before any byte changes: a full disk or
// quota then refuses the save with the old content whole. Rewriting what is
// there takes no room, except on a file system that copies on write, where
// nothing can be promised.
void reserve_la_place(int fd, off_t ancienne_taille, off_t taille)
{
    if (taille <= ancienne_taille
        || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, ancienne_taille, taille - ancienne_taille) == 0)
        return;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        echec_systeme();
    // A file system that cannot reserve (NFS before 4.2, many FUSE ones):
    // zeros written past the end take the room, which a text reads as its
    // end and a record file as empty records.
    try {
        ecrit_octets(fd, std::string(std::size_t(taille - ancienne_taille), '\0'), ancienne_taille);
        synchronise_donnees(fd);
    } catch (const ErreurES&) {
        (void)!::ftruncate(fd, ancienne_taille);
        throw;
    }
}

// The records from `debut` on, page by page from the end, each page in one
// write: the kernel stops a write killed half-way only between two pages.
// Records only ever move toward the start (removed ones close the gap), so a
// record reaches its new place once every page after it was written, its old
// place included: it is never seen twice. A record cut by the start of a page
// has its first bytes emptied beforehand, so that it is never seen half old,
// half new: an empty record (its first field "", a time that is no time)
// rings nothing. Each write is on disk before the next, so that a power cut
// sees the same order.
void ecrit_depuis_la_fin(int fd, std::string present, const std::string& octets, std::size_t debut,
                         std::size_t taille_enregistrement)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    bool deja_ecrit = false;
    const auto ecrit = [&](const std::string& morceau, std::size_t position) {
        if (std::exchange(deja_ecrit, true))
            synchronise_donnees(fd);
        ecrit_octets(fd, morceau, off_t(position));
        present.replace(position, morceau.size(), morceau);
    };
    for (std::size_t fin = octets.size(); fin > debut;) {
        const std::size_t bas = std::max(debut, (fin - 1) / page * page);
        const std::size_t tete = bas / taille_enregistrement * taille_enregistrement;
        const std::string zeros(bas - tete, '\0');
        if (present.compare(tete, zeros.size(), zeros) != 0
            && present.compare(tete, taille_enregistrement, octets, tete, taille_enregistrement) != 0)
            ecrit(zeros, tete);
        ecrit(octets.substr(bas, fin - bas), bas);
        fin = bas;
    }
}

// Where no new file can take its place, the file itself is rewritten, under
// the caller's lock, keeping its inode, owner, group and mode. The new
// content goes first, padded with zeros over the whole old length, and is on
// disk before the file is cut to its new length: a save that stops half-way
// leaves the old content, the new one followed by zeros (which the texts
// skip, and which a record file shows as empty records at its end) or, in a
// record file, old and new records side by side with at most an empty one
// between them. A text of more than a page may be caught half old, half new.
void reecrit_sur_place(int fd, const std::string& contenu, std::size_t taille_enregistrement)
{
    const std::size_t ancienne_taille = std::size_t(etat(fd).st_size);
    if (ancienne_taille > std::size_t(fichier_lisible_max))
        trop_volumineux();
    const std::string ancien = lit_octets(fd, 0, ancienne_taille);
    reserve_la_place(fd, off_t(ancienne_taille), off_t(contenu.size()));
    std::string octets = contenu;
    if (octets.size() < ancienne_taille)
        octets.resize(ancienne_taille, '\0');
    if (taille_enregistrement <= 1) {
        ecrit_octets(fd, octets, 0);
    } else {
        // Grown first by whole empty records, so that no write leaves a
        // record cut short at the end.
        if (octets.size() > ancienne_taille && ::ftruncate(fd, off_t(octets.size())) != 0)
            echec_systeme();
        const std::size_t difference = std::size_t(
            std::mismatch(ancien.begin(), ancien.end(), octets.begin(), octets.end()).first - ancien.begin());
        std::string present = ancien;
        present.resize(octets.size(), '\0');
        ecrit_depuis_la_fin(fd, std::move(present), octets, difference / taille_enregistrement * taille_enregistrement,
                            taille_enregistrement);
    }
    if (::fsync(fd) != 0)
        echec_systeme();
    if (octets.size() == contenu.size())
        return;
    if (::ftruncate(fd, off_t(contenu.size())) != 0 || ::fsync(fd) != 0)
        echec_systeme();
}

// The leftovers of one directory, and the folders its links lead to.
std::set<std::string> nettoie_dossier(const std::string& repertoire)
{
    std::set<std::string> ailleurs;
    std::unique_ptr<DIR, int (*)(DIR*)> dossier(::opendir(repertoire.c_str()), ::closedir);
    if (!dossier)
        return ailleurs;
    while (const dirent* entree = ::readdir(dossier.get())) {
        const std::string nom = entree->d_name;
        const std::string chemin = repertoire + nom;
        if (entree->d_type == DT_LNK) {
            struct stat lien;
            if (::lstat(chemin.c_str(), &lien) != 0 || !lien_permis(chemin, lien))
                continue;
            std::unique_ptr<char, decltype(&std::free)> cible(::realpath(chemin.c_str(), nullptr), &std::free);
            if (cible)
                ailleurs.insert(dossier_de(cible.get()));
            continue;
        }
        if (!nom.starts_with(prefixe_temporaire))
            continue;
        Descripteur fd(::open(chemin.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // A temporary file still locked is a save of another copy in progress.
        if (fd.ouvert() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlink(chemin.c_str());
    }
    return ailleurs;
}

} // namespace

// The file a data file's name stands for: the target of a link, so that the
// link stays and the file it names is the one replaced.
std::string fichier_reel(const std::string& chemin)
{
    struct stat lien;
    if (::lstat(chemin.c_str(), &lien) != 0 || !S_ISLNK(lien.st_mode))
        return chemin;
    std::unique_ptr<char, decltype(&std::free)> cible(::realpath(cible_du_lien(chemin).c_str(), nullptr), &std::free);
    if (!cible)
        echec_systeme();
    return cible.get();
}

std::string dossier_de(const std::string& chemin)
{
    return chemin.substr(0, chemin.rfind('/') + 1);
}

void Descripteur::ferme()
{
    if (ouvert() && ::close(std::exchange(fd_, -1)) != 0)
        echec_systeme();
}

void Descripteur::abandonne()
{
    if (ouvert())
        ::close(std::exchange(fd_, -1));
}

long taille_fichier(const Fichier& fichier)
{
    return etat(descripteur(fichier)).st_size;
}

namespace {

// False when nothing is found under that name, a dangling link included.
bool ouvre_si_present(Fichier& fichier)
{
    for (int essai = 0; essai < essais_max; ++essai) {
        int refus = 0;
        Descripteur fd = ouvre_en_ecriture_ou_lecture(fichier.chemin, refus);
        if (!fd.ouvert()) {
            if (errno != ENOENT)
                echec_systeme();
            return false;
        }
        verrouille(fd.get());
        if (toujours_en_place(fd.get(), fichier.chemin)) {
            fichier.fd = std::move(fd);
            fichier.ouvert_en_lecture_seule = refus != 0;
            return true;
        }
    }
    throw ErreurES(code_fichier_tenu);
}

} // namespace

// False when there is no such file.
bool ouvre_existant(Fichier& fichier)
{
    if (ouvre_si_present(fichier))
        return true;
    if (lien_mort(fichier.chemin))
        throw ErreurES(code_fichier_introuvable);
    return false;
}

[[noreturn]] void trop_volumineux()
{
    throw ErreurES(code_trop_volumineux, "Fichier trop volumineux");
}

std::string lit_tout(const Fichier& fichier, long taille_max)
{
    const long taille = taille_fichier(fichier);
    if (taille > taille_max)
        trop_volumineux();
    return lit_octets(descripteur(fichier), 0, std::size_t(taille));
}

// The lock goes with the new content: the replaced file's lock dies with it,
// while the new file is already locked when it takes the name. A rename is
// atomic within one directory only: the new content is written beside the
// file it replaces, wherever a link leads.
void remplace_contenu(Fichier& fichier, const std::string& contenu, std::size_t taille_enregistrement)
{
    if (fichier.ouvert_en_lecture_seule)
        refuse_la_modification(fichier.chemin);
    const std::string cible = fichier_reel(fichier.chemin);
    Descripteur nouveau = remplace_a_l_identique(cible, etat(descripteur(fichier)), contenu);
    if (!nouveau.ouvert()) {
        reecrit_sur_place(descripteur(fichier), contenu, taille_enregistrement);
        return;
    }
    fichier.fd = std::move(nouveau);
    repertoires_a_synchroniser.insert(dossier_de(cible));
}

// Created whole under a temporary name, so that a full disk never leaves a
// short file behind that every later read would refuse.
bool cree(Fichier& fichier, const std::string& contenu_initial)
{
    Temporaire temporaire(dossier_de(fichier.chemin));
    return temporaire.cree_sous_le_nom(fichier, contenu_initial);
}

// True when the file had to be created.
bool ouvre(Fichier& fichier, const std::string& chemin, const std::string& contenu_initial)
{
    fichier.fd = Descripteur(); // left open by an action that an error interrupted
    fichier.chemin = chemin;
    fichier.ouvert_en_lecture_seule = false;
    for (int essai = 0; essai < essais_max; ++essai) {
        if (ouvre_existant(fichier))
            return false;
        const std::unique_ptr<Temporaire> temporaire = Temporaire::si_le_dossier_l_accepte(dossier_de(chemin));
        if (!temporaire) {
            ouvre_en_memoire(fichier, contenu_initial);
            return false;
        }
        if (temporaire->cree_sous_le_nom(fichier, contenu_initial))
            return true;
    }
    throw ErreurES(code_fichier_tenu);
}

void ferme(Fichier& fichier)
{
    fichier.fd.ferme();
    for (const std::string& repertoire : std::exchange(repertoires_a_synchroniser, {}))
        synchronise_repertoire(repertoire);
}

// Whatever keeps the file from being opened (most often: there is none, or
// another copy holds it) or removed, nothing happens.
void efface(const std::string& chemin)
{
    Fichier fichier;
    fichier.chemin = chemin;
    // A dangling link is left alone as an absent file is: no second look.
    try {
        if (!ouvre_si_present(fichier) || fichier.ouvert_en_lecture_seule)
            return;
    } catch (const ErreurES&) {
        return;
    }
    if (::unlink(fichier.chemin.c_str()) != 0 && !refus_d_ecriture(errno))
        echec_systeme();
    ferme(fichier);
}

std::string lit_octets(const Fichier& fichier, long position, std::size_t nombre)
{
    return lit_octets(descripteur(fichier), off_t(position), nombre);
}

std::uint8_t lit_octet(const Fichier& fichier, long position)
{
    return std::uint8_t(lit_octets(fichier, position, 1)[0]);
}

void ecrit_octet(const Fichier& fichier, long position, std::uint8_t octet)
{
    if (fichier.ouvert_en_lecture_seule)
        refuse_la_modification(fichier.chemin);
    if (position < 0 || position > taille_fichier(fichier))
        throw ErreurES(code_fin_de_fichier);
    ecrit_octets(descripteur(fichier), std::string(1, char(octet)), position);
}

// Best effort: a leftover that cannot be removed harms nobody, and start-up
// must go on. A save through a link leaves its leftovers beside its target.
void nettoie_temporaires_de(const std::string& dossier)
{
    for (const std::string& ailleurs : nettoie_dossier(dossier)) {
        if (ailleurs != dossier)
            nettoie_dossier(ailleurs);
    }
}

std::optional<std::string> lit_sans_verrou(const std::string& chemin, long taille_max)
{
    const Descripteur fd = ouvre_fichier_ordinaire(chemin, O_RDONLY);
    if (!fd.ouvert()) {
        if (errno != ENOENT)
            echec_systeme();
        if (lien_mort(chemin))
            throw ErreurES(code_fichier_introuvable);
        return std::nullopt;
    }
    const long taille = etat(fd.get()).st_size;
    if (taille > taille_max)
        trop_volumineux();
    return lit_octets(fd.get(), 0, std::size_t(taille));
}

// Opened and locked as the data files are, so that a file that can only be
// read is refused as they are.
void ecrit_entier(const std::string& chemin, const std::string& contenu)
{
    Fichier fichier;
    fichier.chemin = chemin;
    if (ouvre_existant(fichier)) {
        remplace_contenu(fichier, contenu);
        ferme(fichier);
        return;
    }
    Temporaire temporaire(dossier_de(chemin));
    temporaire.prend_le_mode(mode_de_creation());
    temporaire.remplit(contenu);
    temporaire.prend_la_place_de(chemin);
    synchronise_repertoire(dossier_de(chemin));
}
