/*
 * Turns error numbers into exceptions with French messages, and passes on notices that stop
 * nothing. An errno goes through one private table to a code, and the code through a second table
 * to its text; an exception built from a code alone gets its text there. Notices take a separate
 * path, through one receiver held for the whole process.
 */
#include "systeme/erreurs.h"

#include <cerrno>
#include <cstdio>
#include <utility>

std::string message_erreur_es(int code)
{
    switch (code) {
    case 2: return "Fichier introuvable";
    case 3: return "Nom de fichier incorrect";
    case 4: return "Trop de fichiers ouverts";
    case 5: return "Accès au fichier refusé";
    case 100: return "Lecture au delà de la fin de fichier";
    case 101: return "Disque plein";
    case 106: return "Saisie numérique incorrecte";
    default: return "Erreur E/S " + std::to_string(code);
    }
}

ErreurES::ErreurES(int code)
    : ErreurTavelorn(message_erreur_es(code)), code_(code)
{
}

ErreurES::ErreurES(int code, const std::string& message)
    : ErreurTavelorn(message), code_(code)
{
}

// Not an ErreurES: it carries no code, and a handler for ErreurES lets it through.
ErreurConflit::ErreurConflit()
    : ErreurTavelorn("Une autre copie de TAVELORN a modifié ce fichier entre-temps ; "
                     "vérifiez, puis recommencez")
{
}

// Code 5 makes this an access refusal for callers that look at the code, while the text gives the
// precise reason.
ErreurLectureSeule::ErreurLectureSeule(const std::string& fichier, const std::string& raison)
    : ErreurES(5, "« " + fichier + " » est en lecture seule, " + raison + " : la modification est refusée")
{
}

ErreurLienEtranger::ErreurLienEtranger(const std::string& lien, const std::string& auteur)
    : ErreurES(5, "« " + lien + " » est un lien posé par " + auteur
                      + ", qui n'est ni vous, ni root, ni le propriétaire du dossier : il n'est pas suivi, "
                        "et ce fichier est refusé")
{
}

namespace {

// Negative, so it can equal neither an errno value nor a code of the table.
constexpr int non_traduit = -1;

std::function<void(const std::string&)> destinataire_des_avis;

int code_traduit(int numero_errno)
{
    switch (numero_errno) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return 5; // a folder opened as a file: access refused, as on the design's platform
    case ENOSPC:
    case EDQUOT: return 101;
    default: return non_traduit;
    }
}

} // namespace

int code_erreur_systeme(int numero_errno)
{
    // ENOSPC gives 101, but an untranslated errno comes back as it is: EIO gives 5, the same
    // number as EACCES.
    const int code = code_traduit(numero_errno);
    return code == non_traduit ? numero_errno : code;
}

ErreurES erreur_systeme(int numero_errno)
{
    const int code = code_traduit(numero_errno);
    // The text is passed explicitly because the one-argument constructor would look the errno up
    // as a code.
    if (code == non_traduit)
        return ErreurES(numero_errno, "Erreur E/S " + std::to_string(numero_errno));
    return ErreurES(code);
}

void avertit(const std::string& avis)
{
    // Calling an empty std::function would throw, hence the test; setting an empty receiver brings
    // back standard error.
    if (destinataire_des_avis)
        destinataire_des_avis(avis);
    else
        std::fputs((avis + ".\n").c_str(), stderr);
}

void fixe_destinataire_des_avis(std::function<void(const std::string&)> destinataire)
{
    destinataire_des_avis = std::move(destinataire);
}
