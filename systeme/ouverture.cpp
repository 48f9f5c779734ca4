#include "systeme/ouverture.h"

#include "systeme/erreurs.h"
#include "systeme/proprietaire.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace {

constexpr int code_acces_refuse = 5;

} // namespace

[[noreturn]] void echec_systeme()
{
    throw erreur_systeme(errno);
}

struct stat etat(int fd)
{
    struct stat resultat;
    if (::fstat(fd, &resultat) != 0)
        echec_systeme();
    return resultat;
}

std::string nom_affiche(const std::string& chemin)
{
    return QFile::decodeName(QByteArray::fromStdString(chemin)).toStdString();
}

bool lien_mort(const std::string& chemin)
{
    struct stat lien;
    return ::lstat(chemin.c_str(), &lien) == 0 && S_ISLNK(lien.st_mode);
}

// In a folder others may write, one of them may put a link in place of a
// data file, leading our saves to a file of the user's that he chose. As the
// kernel does in sticky folders, a link is followed only when it is the
// user's, root's or its folder owner's.
bool lien_permis(const std::string& chemin, const struct stat& lien)
{
    if (lien.st_uid == ::geteuid() || lien.st_uid == 0)
        return true;
    const std::string dossier = dossier_de(chemin);
    struct stat etat_dossier;
    return ::stat(dossier.empty() ? "." : dossier.c_str(), &etat_dossier) == 0 && etat_dossier.st_uid == lien.st_uid;
}

// Read from the very link whose owner was checked, so that a link put there
// meanwhile is never followed.
std::string cible_du_lien(const std::string& chemin)
{
    const Descripteur lien(::open(chemin.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!lien.ouvert())
        echec_systeme();
    const struct stat etat_lien = etat(lien.get());
    if (!S_ISLNK(etat_lien.st_mode))
        return chemin;
    if (!lien_permis(chemin, etat_lien))
        throw ErreurLienEtranger(nom_affiche(chemin), nom_d_utilisateur(etat_lien.st_uid));
    std::string cible(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(lien.get(), "", cible.data(), cible.size());
    if (n < 0)
        echec_systeme();
    cible.resize(std::size_t(n));
    return cible.starts_with('/') ? cible : dossier_de(chemin) + cible;
}

Descripteur ouvre_fichier_ordinaire(const std::string& chemin, int acces)
{
    const int options = acces | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    Descripteur fd(::open(chemin.c_str(), options | O_NOFOLLOW));
    if (!fd.ouvert() && errno == ELOOP) {
        const std::string cible = cible_du_lien(chemin);
        fd = Descripteur(::open(cible.c_str(), cible == chemin ? options | O_NOFOLLOW : options));
    }
    if (!fd.ouvert())
        return fd;
    if (!S_ISREG(etat(fd.get()).st_mode))
        throw ErreurES(code_acces_refuse);
    if (::fcntl(fd.get(), F_SETFL, 0) != 0)
        echec_systeme();
    return fd;
}

bool refus_d_ecriture(int numero)
{
    return numero == EACCES || numero == EPERM || numero == EROFS;
}

Descripteur ouvre_en_ecriture_ou_lecture(const std::string& chemin, int& refus)
{
    refus = 0;
    Descripteur fd = ouvre_fichier_ordinaire(chemin);
    if (fd.ouvert() || !refus_d_ecriture(errno))
        return fd;
    const int numero = errno;
    Descripteur lecture = ouvre_fichier_ordinaire(chemin, O_RDONLY);
    if (!lecture.ouvert()) {
        errno = numero;
        return lecture;
    }
    refus = numero;
    return lecture;
}
