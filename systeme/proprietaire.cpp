/*
 * Hands a replaced file's owner, group and mode to the new descriptor, and turns numeric ids into
 * names for messages. The hand-over tries the fullest chown first and narrows it only on EPERM;
 * other errors go to echec_systeme, which does not return. When the group could not be kept,
 * groupe_perdu tells the caller, which can then warn the user.
 */
#include "systeme/proprietaire.h"

#include "systeme/erreurs.h"
#include "systeme/ouverture.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

std::string nom_de_groupe(gid_t gid)
{
    struct group entree;
    struct group* trouve = nullptr;
    std::string tampon(16384, '\0');
    if (::getgrgid_r(gid, &entree, tampon.data(), tampon.size(), &trouve) == 0 && trouve)
        return trouve->gr_name;
    return std::to_string(gid);
}

} // namespace

std::string nom_d_utilisateur(uid_t uid)
{
    struct passwd entree;
    struct passwd* trouve = nullptr;
    std::string tampon(16384, '\0');
    if (::getpwuid_r(uid, &entree, tampon.data(), tampon.size(), &trouve) == 0 && trouve)
        return trouve->pw_name;
    return "l'utilisateur " + std::to_string(uid);
}

bool transmet_proprietaire_et_groupe(int fd, const struct stat& ancien, bool& groupe_perdu)
{
    groupe_perdu = false;
    if (::fchown(fd, ancien.st_uid, ancien.st_gid) != 0) {
        if (errno != EPERM)
            echec_systeme();
        // uid_t(-1) leaves the owner as it is, so a plain user who belongs to the old group can
        // still hand that over.
        if (::fchown(fd, uid_t(-1), ancien.st_gid) != 0) {
            if (errno != EPERM)
                echec_systeme();
            if (ancien.st_uid != ::geteuid())
                return false;
            groupe_perdu = true;
        }
    }
    // Set after the chown, which may clear the set-user-ID and set-group-ID bits. With the group
    // lost, 07707 drops the three group bits: 0664 becomes 0604.
    if (::fchmod(fd, ancien.st_mode & (groupe_perdu ? 07707 : 07777)) != 0)
        echec_systeme();
    return true;
}

void signale_groupe_perdu(const std::string& chemin, gid_t ancien, gid_t nouveau)
{
    avertit("« " + nom_affiche(chemin) + " » était au groupe « " + nom_de_groupe(ancien)
            + " », que vous ne pouvez pas lui redonner : enregistré, il est désormais au groupe « "
            + nom_de_groupe(nouveau) + " », qui n'y a aucun droit");
}
