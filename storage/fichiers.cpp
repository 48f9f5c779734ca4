#include "storage/fichiers.h"

#include "calendar/calend.h"
#include "calendar/outils.h"
#include "platform/cp1252.h"
#include "platform/erreurs.h"
#include "platform/temps.h"
#include "storage/enregistrements.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string_view>
#include <utility>
#include <vector>

std::string repertoire_donnees;

TFicheAgenda fiche_agenda;
TFicheSaint fiche_saint;
TFicheAlarme fiche_alarme;
TFicheConfig fiche_config;

namespace {

constexpr int code_fichier_introuvable = 2;
constexpr int code_acces_refuse = 5;
constexpr int code_fichier_tenu = 32;
constexpr int code_fin_de_fichier = 100;
constexpr int code_fichier_non_ouvert = 103;
constexpr int code_trop_volumineux = 8; // the system's "not enough memory" to hold it

// What is read whole: far above anything the program writes (a memo of 5000
// characters, a few thousand alarms), far below what would exhaust memory.
constexpr long texte_lisible_max = 4L << 20;
constexpr long fichier_lisible_max = 64L << 20;

// Opens and creations retried when another copy of the program replaces or
// creates the same file at the same instant; beyond that something else is
// in the way, and waiting longer would only hang the desk.
constexpr int essais_max = 8;

// The data directory as the file system names it, with its "/".
std::string repertoire_natif;

// Every temporary file of a save starts with this, so that a start-up can
// recognise the leftovers of an interrupted one and nothing else.
constexpr const char* prefixe_temporaire = ".tavelorn-tmp-";

[[noreturn]] void echec_systeme()
{
    throw erreur_systeme(errno);
}

// Data file names are plain ASCII; the directory keeps its own bytes.
std::string chemin_natif(const std::string& nom)
{
    return repertoire_natif + nom;
}

class Descripteur
{
public:
    explicit Descripteur(int fd = -1) : fd_(fd) {}
    Descripteur(Descripteur&& autre) noexcept : fd_(std::exchange(autre.fd_, -1)) {}
    Descripteur& operator=(Descripteur&& autre) noexcept
    {
        if (this != &autre) {
            abandonne();
            fd_ = std::exchange(autre.fd_, -1);
        }
        return *this;
    }
    ~Descripteur() { abandonne(); }

    int get() const { return fd_; }
    bool ouvert() const { return fd_ >= 0; }

    void ferme()
    {
        if (ouvert() && ::close(std::exchange(fd_, -1)) != 0)
            echec_systeme();
    }

private:
    void abandonne()
    {
        if (ouvert())
            ::close(std::exchange(fd_, -1));
    }

    int fd_;
};

// The one file variable of a kind: its descriptor, which holds the lock, and its path.
struct Fichier
{
    Descripteur fd;
    std::string chemin;
};

Fichier fichier_note;
Fichier fichier_memo;
Fichier fichier_agenda;
Fichier fichier_saints;
Fichier fichier_alarmes;
Fichier fichier_config;

int descripteur(const Fichier& fichier)
{
    if (!fichier.fd.ouvert())
        throw ErreurES(code_fichier_non_ouvert);
    return fichier.fd.get();
}

struct stat etat(int fd)
{
    struct stat resultat;
    if (::fstat(fd, &resultat) != 0)
        echec_systeme();
    return resultat;
}

long taille_fichier(const Fichier& fichier)
{
    return etat(descripteur(fichier)).st_size;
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

// A link whose target is missing: no file to open, yet no room to create one.
bool lien_mort(const std::string& chemin)
{
    struct stat lien;
    return ::lstat(chemin.c_str(), &lien) == 0 && S_ISLNK(lien.st_mode);
}

// Never waits on what is not a file (a FIFO, a device), and opens only files.
Descripteur ouvre_fichier_ordinaire(const std::string& chemin)
{
    Descripteur fd(::open(chemin.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.ouvert())
        return fd;
    if (!S_ISREG(etat(fd.get()).st_mode))
        throw ErreurES(code_acces_refuse);
    if (::fcntl(fd.get(), F_SETFL, 0) != 0)
        echec_systeme();
    return fd;
}

// False when there is no such file.
bool ouvre_existant(Fichier& fichier)
{
    for (int essai = 0; essai < essais_max; ++essai) {
        Descripteur fd = ouvre_fichier_ordinaire(fichier.chemin);
        if (!fd.ouvert()) {
            if (errno != ENOENT)
                echec_systeme();
            if (lien_mort(fichier.chemin))
                throw ErreurES(code_fichier_introuvable);
            return false;
        }
        verrouille(fd.get());
        if (toujours_en_place(fd.get(), fichier.chemin)) {
            fichier.fd = std::move(fd);
            return true;
        }
    }
    throw ErreurES(code_fichier_tenu);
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

[[noreturn]] void trop_volumineux()
{
    throw ErreurES(code_trop_volumineux, "Fichier trop volumineux");
}

std::string lit_tout(const Fichier& fichier, long taille_max = fichier_lisible_max)
{
    const long taille = taille_fichier(fichier);
    if (taille > taille_max)
        trop_volumineux();
    return lit_octets(descripteur(fichier), 0, std::size_t(taille));
}

// The renames of an action reach the disk with one sync of each directory
// they happened in when the action closes its first file, however many files
// it replaced: a page save costs one instead of two.
std::set<std::string> repertoires_a_synchroniser;

void synchronise_repertoire(const std::string& repertoire = chemin_natif(""))
{
    Descripteur fd(::open(repertoire.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.ouvert() || ::fsync(fd.get()) != 0)
        echec_systeme();
}

// The file a data file's name stands for: the target of a link, so that the
// link stays and the file it names is the one replaced.
std::string fichier_reel(const std::string& chemin)
{
    struct stat lien;
    if (::lstat(chemin.c_str(), &lien) != 0 || !S_ISLNK(lien.st_mode))
        return chemin;
    std::unique_ptr<char, decltype(&std::free)> cible(::realpath(chemin.c_str(), nullptr), &std::free);
    if (!cible)
        echec_systeme();
    return cible.get();
}

std::string dossier_de(const std::string& chemin)
{
    return chemin.substr(0, chemin.rfind('/') + 1);
}

mode_t mode_de_creation()
{
    const mode_t masque = ::umask(0);
    ::umask(masque);
    return 0666 & ~masque;
}

// A new content, complete and on disk, locked before anyone can see it under
// the data file's name; removed unless it takes that name.
class Temporaire
{
public:
    explicit Temporaire(const std::string& dossier = chemin_natif(""))
        : chemin_(dossier + prefixe_temporaire + "XXXXXX")
    {
        fd_ = Descripteur(::mkostemp(chemin_.data(), O_CLOEXEC));
        if (!fd_.ouvert()) {
            const int numero = errno;
            chemin_.clear();
            throw erreur_systeme(numero);
        }
    }
    Temporaire(const Temporaire&) = delete;
    Temporaire& operator=(const Temporaire&) = delete;
    ~Temporaire()
    {
        if (!chemin_.empty())
            ::unlink(chemin_.c_str());
    }

    void remplit(const std::string& contenu, mode_t mode)
    {
        verrouille(fd_.get());
        if (::fchmod(fd_.get(), mode) != 0)
            echec_systeme();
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
    std::string chemin_;
    Descripteur fd_;
};

// The lock goes with the new content: the replaced file's lock dies with it,
// while the new file is already locked when it takes the name. A rename is
// atomic within one directory only: the new content is written beside the
// file it replaces, wherever a link leads.
void remplace_contenu(Fichier& fichier, const std::string& contenu)
{
    const std::string cible = fichier_reel(fichier.chemin);
    Temporaire temporaire(dossier_de(cible));
    temporaire.remplit(contenu, etat(descripteur(fichier)).st_mode & 07777);
    temporaire.prend_la_place_de(cible);
    fichier.fd = temporaire.libere();
    repertoires_a_synchroniser.insert(dossier_de(cible));
}

// Created whole under a temporary name, so that a full disk never leaves a
// short file behind that every later read would refuse.
bool cree(Fichier& fichier, const std::string& contenu_initial)
{
    Temporaire temporaire;
    temporaire.remplit(contenu_initial, mode_de_creation());
    if (!temporaire.prend_le_nom(fichier.chemin))
        return false;
    fichier.fd = temporaire.libere();
    synchronise_repertoire();
    return true;
}

// True when the file had to be created.
bool ouvre(Fichier& fichier, const std::string& nom, const std::string& contenu_initial)
{
    fichier.fd = Descripteur(); // left open by an action that an error interrupted
    fichier.chemin = chemin_natif(nom);
    for (int essai = 0; essai < essais_max; ++essai) {
        if (ouvre_existant(fichier))
            return false;
        if (cree(fichier, contenu_initial))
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
// another copy holds it), nothing happens.
void efface(const std::string& nom)
{
    Fichier fichier;
    fichier.chemin = chemin_natif(nom);
    try {
        if (!ouvre_existant(fichier))
            return;
    } catch (const ErreurES&) {
        return;
    }
    if (::unlink(fichier.chemin.c_str()) != 0)
        echec_systeme();
    ferme(fichier);
}

std::uint8_t lit_octet(const Fichier& fichier, long position)
{
    return std::uint8_t(lit_octets(descripteur(fichier), position, 1)[0]);
}

void ecrit_octet(const Fichier& fichier, long position, std::uint8_t octet)
{
    if (position < 0 || position > taille_fichier(fichier))
        throw ErreurES(code_fin_de_fichier);
    ecrit_octets(descripteur(fichier), std::string(1, char(octet)), position);
}

std::string sans_zeros(std::string octets)
{
    std::erase(octets, '\0');
    return octets;
}

template<std::size_t N>
std::array<std::uint8_t, N> lit_enregistrement(const Fichier& fichier, long k)
{
    const std::string octets = lit_octets(descripteur(fichier), off_t(k) * off_t(N), N);
    std::array<std::uint8_t, N> enregistrement;
    std::copy(octets.begin(), octets.end(), enregistrement.begin());
    return enregistrement;
}

// Record k takes its place in a copy of the whole file, which then replaces
// the file; k = number of records appends.
template<std::size_t N>
void ecrit_enregistrement(Fichier& fichier, long k, const std::array<std::uint8_t, N>& enregistrement)
{
    std::string contenu = lit_tout(fichier);
    if (k < 0 || std::size_t(k) > contenu.size() / N)
        throw ErreurES(code_fin_de_fichier);
    const std::size_t debut = std::size_t(k) * N;
    if (contenu.size() < debut + N)
        contenu.resize(debut + N);
    std::copy(enregistrement.begin(), enregistrement.end(), contenu.begin() + debut);
    remplace_contenu(fichier, contenu);
}

template<std::size_t N>
std::string octets(const std::array<std::uint8_t, N>& enregistrement)
{
    return std::string(enregistrement.begin(), enregistrement.end());
}

std::string son_par_defaut()
{
    return (repertoire_donnees + "coucou.wav").substr(0, 60);
}

TFichePolice police_par_defaut(std::int16_t taille)
{
    return {0, 1, taille, "Times New Roman"};
}

TFicheConfig valeurs_par_defaut()
{
    TFicheConfig defaut;
    defaut.police_calendrier = police_par_defaut(8);
    defaut.police_note = police_par_defaut(12);
    defaut.couleur_mois_annee = 0x000000;
    defaut.couleur_jour = 0x800000;
    defaut.couleur_saint = 0x808000;
    defaut.couleur_semaine = 0x000000;
    defaut.couleur_horaires = 0x000000;
    defaut.couleur_actions = 0x000000;
    defaut.couleur_action_courante = 0x0000FF;
    defaut.couleur_fond_date = 0x0000FF;
    defaut.couleur_aiguilles = 0x000000;
    defaut.son_page = 1;
    defaut.son_alarme_agenda = son_par_defaut();
    defaut.mode_video = 1;
    return defaut;
}

constexpr const char* nom_produit = "TAVELORN";

std::string nom_saints(int mois)
{
    return "SAINT" + texte_zero(mois, 2);
}

std::vector<TFicheSaint> saints_d_un_nouveau_mois(int mois)
{
    std::vector<TFicheSaint> saints;
    for (int k = 0; k < jours_du_mois(mois); ++k)
        saints.push_back({texte_zero(k + 1, 2) + "/" + texte_zero(mois, 2), ""});
    return saints;
}

std::string contenu_saints(const std::vector<TFicheSaint>& saints)
{
    std::string contenu;
    for (const TFicheSaint& saint : saints)
        contenu += octets(encode_saint(saint));
    return contenu;
}

std::string contenu_config_par_defaut()
{
    TFicheConfig defaut = valeurs_par_defaut();
    defaut.nom_produit = nom_produit;
    return octets(encode_config(defaut));
}

// A copy of the file as it is, byte for byte, under a name that says why it
// was put aside; a name already taken is never replaced.
std::string garde_une_copie(const Fichier& fichier, const std::string& nom)
{
    const std::string contenu = lit_tout(fichier);
    for (int n = 1; n <= essais_max; ++n) {
        const std::string nom_copie = nom + ".endommage" + (n == 1 ? "" : "-" + std::to_string(n));
        Fichier copie;
        copie.chemin = chemin_natif(nom_copie);
        if (cree(copie, contenu)) {
            copie.fd.ferme();
            return nom_copie;
        }
    }
    throw ErreurES(code_fichier_tenu);
}

// A file of `taille` records, or of one at least when `un_seul`, is whole;
// otherwise a copy goes aside and the file keeps its whole records, or
// `vide` when it holds none.
std::string repare(Fichier& fichier, const std::string& nom, std::size_t taille, bool un_seul,
                   const std::string& vide)
{
    fichier.fd = Descripteur();
    fichier.chemin = chemin_natif(nom);
    if (!ouvre_existant(fichier))
        return "";
    const std::size_t octets_presents = std::size_t(taille_fichier(fichier));
    const std::size_t entiers = octets_presents / taille;
    if (un_seul ? entiers > 0 : octets_presents % taille == 0) {
        ferme(fichier);
        return "";
    }
    const std::string nom_copie = garde_une_copie(fichier, nom);
    remplace_contenu(fichier, entiers == 0 ? vide : lit_tout(fichier).substr(0, entiers * taille));
    ferme(fichier);
    return nom_copie;
}

} // namespace

// ---- Data directory ------------------------------------------------------

void fixe_repertoire_donnees()
{
    std::string natif(PATH_MAX, '\0');
    if (!::getcwd(natif.data(), natif.size()))
        echec_systeme();
    natif.resize(std::strlen(natif.c_str()));
    fixe_repertoire_donnees(natif);
}

void fixe_repertoire_donnees(const std::string& natif)
{
    repertoire_natif = natif.ends_with('/') ? natif : natif + "/";
    const QString texte = QFile::decodeName(QByteArray::fromStdString(repertoire_natif));
    const bool fidele = QFile::encodeName(texte).toStdString() == repertoire_natif && representable_cp1252(texte);
    repertoire_donnees = fidele ? vers_cp1252(texte) : std::string();
}

std::string chemin_donnee(const std::string& nom)
{
    return chemin_natif(nom);
}

namespace {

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

// Best effort: a leftover that cannot be removed harms nobody, and start-up
// must go on. A save through a link leaves its leftovers beside its target.
void nettoie_temporaires()
{
    const std::string repertoire = chemin_natif("");
    for (const std::string& ailleurs : nettoie_dossier(repertoire)) {
        if (ailleurs != repertoire)
            nettoie_dossier(ailleurs);
    }
}

// ---- Note page "TAV" -------------------------------------------------------

void ouvre_bloc_note()
{
    ouvre(fichier_note, "TAV", "");
}

void ferme_bloc_note()
{
    ferme(fichier_note);
}

std::uint8_t lit_octet_note(long position)
{
    return lit_octet(fichier_note, position);
}

void ecrit_octet_note(long position, std::uint8_t octet)
{
    ecrit_octet(fichier_note, position, octet);
}

long taille_bloc_note()
{
    return taille_fichier(fichier_note);
}

std::string lit_texte_note()
{
    if (taille_bloc_note() < 2)
        return "";
    return sans_zeros(lit_tout(fichier_note, texte_lisible_max));
}

void remplace_texte_note(const std::string& texte)
{
    remplace_contenu(fichier_note, texte + '\0');
}

// ---- Day files -------------------------------------------------------------

std::string nom_fichier_jour(int jour, int mois, int annee)
{
    return texte_zero(jour, 2) + "_" + texte_zero(mois, 2) + "_" + texte_zero(annee, 4).substr(2, 2);
}

void ouvre_jour(int jour, int mois, int annee)
{
    ouvre(fichier_memo, nom_fichier_jour(jour, mois, annee) + ".TAV", "");
    ouvre_agenda(jour, mois, annee);
}

void ferme_jour()
{
    ferme(fichier_memo);
    ferme_agenda();
}

std::uint8_t lit_octet_jour(long position)
{
    return lit_octet(fichier_memo, position);
}

void ecrit_octet_jour(long position, std::uint8_t octet)
{
    ecrit_octet(fichier_memo, position, octet);
}

long taille_memo_jour()
{
    return taille_fichier(fichier_memo);
}

std::string lit_memo_jour()
{
    return sans_zeros(lit_tout(fichier_memo, texte_lisible_max));
}

void remplace_memo_jour(const std::string& texte)
{
    remplace_contenu(fichier_memo, texte + '\0');
}

void efface_memo_jour(int jour, int mois, int annee)
{
    efface(nom_fichier_jour(jour, mois, annee) + ".TAV");
}

// A missing file is created holding an empty record; the record in memory is
// left alone, so that a save or a bell change that finds the file gone still
// writes the user's texts and bells. A load reads the empty record anyway.
void ouvre_agenda(int jour, int mois, int annee)
{
    ouvre(fichier_agenda, nom_fichier_jour(jour, mois, annee) + ".ENG", octets(encode_agenda({})));
}

void ferme_agenda()
{
    ferme(fichier_agenda);
}

void lit_agenda()
{
    fiche_agenda = decode_agenda(lit_enregistrement<agenda::taille>(fichier_agenda, 0));
}

void ecrit_agenda()
{
    ecrit_enregistrement(fichier_agenda, 0, encode_agenda(fiche_agenda));
}

std::string repare_agenda(int jour, int mois, int annee)
{
    return repare(fichier_agenda, nom_fichier_jour(jour, mois, annee) + ".ENG", agenda::taille, true,
                  octets(encode_agenda({})));
}

void vide_agenda()
{
    fiche_agenda = TFicheAgenda{};
}

void efface_agenda(int jour, int mois, int annee)
{
    efface(nom_fichier_jour(jour, mois, annee) + ".ENG");
}

// ---- Saints files ------------------------------------------------------------

void ouvre_saints(int mois)
{
    const std::vector<TFicheSaint> saints = saints_d_un_nouveau_mois(mois);
    if (ouvre(fichier_saints, nom_saints(mois), contenu_saints(saints)) && !saints.empty())
        fiche_saint = saints.back();
}

bool cree_saints(int mois, const std::vector<TFicheSaint>& saints)
{
    Fichier fichier;
    fichier.chemin = chemin_natif(nom_saints(mois));
    return cree(fichier, contenu_saints(saints));
}

void ferme_saints()
{
    ferme(fichier_saints);
}

void lit_saint(int k)
{
    fiche_saint = decode_saint(lit_enregistrement<saint::taille>(fichier_saints, k));
}

void ecrit_saint(int k)
{
    ecrit_enregistrement(fichier_saints, k, encode_saint(fiche_saint));
}

std::string repare_saints(int mois)
{
    return repare(fichier_saints, nom_saints(mois), saint::taille, false,
                  contenu_saints(saints_d_un_nouveau_mois(mois)));
}

void vide_saint()
{
    fiche_saint = TFicheSaint{};
}

int nombre_saints()
{
    return int(taille_fichier(fichier_saints) / long(saint::taille));
}

// ---- Alarm file ------------------------------------------------------------------

void ouvre_alarmes()
{
    ouvre(fichier_alarmes, "ALARME", "");
}

void ferme_alarmes()
{
    ferme(fichier_alarmes);
}

void lit_alarme(int k)
{
    fiche_alarme = lit_alarme_dans(k);
}

TFicheAlarme lit_alarme_dans(int k)
{
    return decode_alarme(lit_enregistrement<alarme::taille>(fichier_alarmes, k));
}

// By blocks of records: a buffer of the whole file, megabytes for thousands of
// alarms, would stay in the process's memory after every check.
std::vector<TFicheAlarme> lit_alarmes_aux_minutes(const std::vector<std::string>& minutes_hhmm)
{
    constexpr long par_bloc = 256;
    const long nombre = nombre_alarmes();
    std::vector<TFicheAlarme> alarmes;
    for (long premier = 0; premier < nombre; premier += par_bloc) {
        const std::size_t taille = std::size_t(std::min(par_bloc, nombre - premier)) * alarme::taille;
        const std::string bloc = lit_octets(descripteur(fichier_alarmes), off_t(premier) * off_t(alarme::taille), taille);
        for (std::size_t debut = 0; debut < taille; debut += alarme::taille) {
            // The same test as the first five characters of the decoded time: a
            // zero among them never matches a minute.
            const std::string_view heure(bloc.data() + debut + alarme::heure.debut, 5);
            if (std::find(minutes_hhmm.begin(), minutes_hhmm.end(), heure) == minutes_hhmm.end())
                continue;
            OctetsAlarme octets;
            std::copy_n(bloc.begin() + std::ptrdiff_t(debut), alarme::taille, octets.begin());
            alarmes.push_back(decode_alarme(octets));
        }
    }
    return alarmes;
}

void ecrit_alarme(int k)
{
    ecrit_enregistrement(fichier_alarmes, k, encode_alarme(fiche_alarme));
}

void alarme_par_defaut()
{
    fiche_alarme.heure = heure_courante_texte().substr(0, 5);
    fiche_alarme.texte = "Rappel";
    fiche_alarme.affiche_texte = 0;
    fiche_alarme.repete = 1;
    fiche_alarme.date = date_courante_texte();
    fiche_alarme.frequence = 0;
    fiche_alarme.son = son_par_defaut();
}

int nombre_alarmes()
{
    const long taille = taille_fichier(fichier_alarmes);
    if (taille > fichier_lisible_max)
        trop_volumineux();
    return int(taille / long(alarme::taille));
}

std::string repare_alarmes()
{
    return repare(fichier_alarmes, "ALARME", alarme::taille, false, "");
}

void supprime_alarme(int k)
{
    std::string contenu = lit_tout(fichier_alarmes);
    if (k < 0 || k >= nombre_alarmes())
        throw ErreurES(code_fin_de_fichier);
    contenu.erase(std::size_t(k) * alarme::taille, alarme::taille);
    remplace_contenu(fichier_alarmes, contenu);
}

// ---- Configuration TAV.CFG ---------------------------------------------------------

// A missing file is created holding the defaults; the record in memory is left
// alone, so that a save from the configuration dialog that finds the file gone
// writes the user's settings. Start-up reads the defaults with lit_config.
void ouvre_config()
{
    ouvre(fichier_config, "TAV.CFG", contenu_config_par_defaut());
}

void ferme_config()
{
    ferme(fichier_config);
}

void lit_config()
{
    fiche_config = decode_config(lit_enregistrement<config::taille>(fichier_config, 0));
}

void ecrit_config()
{
    fiche_config.nom_produit = nom_produit;
    ecrit_enregistrement(fichier_config, 0, encode_config(fiche_config));
}

std::string repare_config()
{
    return repare(fichier_config, "TAV.CFG", config::taille, true, contenu_config_par_defaut());
}

void config_par_defaut()
{
    const std::string nom = fiche_config.nom_produit;
    fiche_config = valeurs_par_defaut();
    fiche_config.nom_produit = nom;
}
