#include "systeme/lecture_seule.h"

#include "systeme/erreurs.h"
#include "systeme/ouverture.h"
#include "systeme/proprietaire.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

// Why writing `objet` (a file, or the folder of a missing one) was refused.
RefusEcriture refus_de(int refus, const struct stat& objet, bool dossier)
{
    using Cause = RefusEcriture::Cause;
    if (refus == EROFS)
        return {Cause::support, objet.st_uid, dossier};
    if (objet.st_uid != ::geteuid())
        return {Cause::proprietaire, objet.st_uid, dossier};
    if (!(objet.st_mode & S_IWUSR))
        return {Cause::protection, objet.st_uid, dossier};
    return {Cause::systeme, objet.st_uid, dossier};
}

// The clause of a cause whose subject is already said ("il", "ce dossier"),
// its verbs agreeing with it.
std::string raison_de(RefusEcriture::Cause cause, uid_t proprietaire, const std::string& sujet, bool pluriel)
{
    switch (cause) {
    case RefusEcriture::Cause::support:
        return "car le support est en lecture seule";
    case RefusEcriture::Cause::proprietaire:
        return "car " + sujet + (pluriel ? " appartiennent à " : " appartient à ") + nom_d_utilisateur(proprietaire);
    case RefusEcriture::Cause::protection:
        return "car " + sujet + (pluriel ? " sont protégés en écriture" : " est protégé en écriture");
    case RefusEcriture::Cause::systeme:
        break;
    }
    return "car le système en refuse l'écriture";
}

// Where a missing file would be created: nothing when its folder takes it.
std::optional<RefusEcriture> dossier_en_lecture_seule(const std::string& chemin)
{
    const std::string dossier = dossier_de(chemin);
    const std::string nom = dossier.empty() ? "." : dossier;
    if (::faccessat(AT_FDCWD, nom.c_str(), W_OK | X_OK, AT_EACCESS) == 0 || !refus_d_ecriture(errno))
        return std::nullopt;
    const int refus = errno;
    struct stat etat_dossier;
    if (::stat(nom.c_str(), &etat_dossier) != 0)
        return std::nullopt;
    return refus_de(refus, etat_dossier, true);
}

} // namespace

// Opened as the data files are, without their lock: what is not a file, or
// cannot be read at all, is not "read-only".
std::optional<RefusEcriture> cause_de_lecture_seule(const std::string& chemin)
{
    int refus = 0;
    Descripteur fd;
    try {
        fd = ouvre_en_ecriture_ou_lecture(chemin, refus);
    } catch (const ErreurES&) {
        return std::nullopt;
    }
    if (fd.ouvert())
        return refus == 0 ? std::nullopt : std::optional(refus_de(refus, etat(fd.get()), false));
    if (errno == ENOENT && !lien_mort(chemin))
        return dossier_en_lecture_seule(chemin);
    return std::nullopt;
}

std::optional<std::string> raison_de_lecture_seule(const std::string& chemin)
{
    const std::optional<RefusEcriture> refus = cause_de_lecture_seule(chemin);
    if (!refus)
        return std::nullopt;
    return raison_de(refus->cause, refus->proprietaire, refus->du_dossier ? "son dossier" : "il", false);
}

std::string raison_commune(const std::vector<RefusEcriture>& refus)
{
    const bool fichiers = std::any_of(refus.begin(), refus.end(), [](const RefusEcriture& r) { return !r.du_dossier; });
    const bool dossier = std::any_of(refus.begin(), refus.end(), [](const RefusEcriture& r) { return r.du_dossier; });
    const std::string sujet = !dossier ? "ils" : fichiers ? "ce dossier et ses fichiers" : "ce dossier";
    return raison_de(refus.front().cause, refus.front().proprietaire, sujet, fichiers);
}

void refuse_la_modification(const std::string& chemin)
{
    throw ErreurLectureSeule(nom_affiche(chemin),
                             raison_de_lecture_seule(chemin).value_or("car le système en refuse l'écriture"));
}
