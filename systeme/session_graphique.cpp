/*
 * Decides, before Qt starts, which platform it should load, and passes the answer on through the
 * process environment. The decision depends only on an environment map and an argument list;
 * prepare_session_graphique feeds it the real ones, then sets the variable or prints the warning.
 * A platform named by the user, or a session without Wayland signs, leaves everything as it is.
 */
#include "systeme/session_graphique.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace {

// XWayland first; should the X display not answer after all, Qt tries
// Wayland next rather than refuse to start.
const char* const par_xwayland = "xcb;wayland";

const char* const fenetres_mal_placees =
    "TAVELORN : session Wayland sans affichage X (XWayland), "
    "les fenêtres risquent de ne pas s'ouvrir à leur place.";

// An absent variable gives an empty string, so the callers treat unset and empty alike.
std::string variable(const Environnement& environnement, const std::string& nom)
{
    const auto trouvee = environnement.find(nom);
    return trouvee == environnement.end() ? std::string() : trouvee->second;
}

// Qt takes "-platform name" and "--platform name"; it ignores an empty
// QT_QPA_PLATFORM.
bool plateforme_imposee(const Environnement& environnement, const std::vector<std::string>& arguments)
{
    if (!variable(environnement, "QT_QPA_PLATFORM").empty())
        return true;
    // Skips argv[0] and stops one short of the end: a last "-platform" with no name after it is
    // not a choice.
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "-platform" || arguments[i] == "--platform")
            return true;
    }
    return false;
}

// The two signs on which Qt itself picks its Wayland platform.
bool session_wayland(const Environnement& environnement)
{
    return !variable(environnement, "WAYLAND_DISPLAY").empty() ||
           variable(environnement, "XDG_SESSION_TYPE") == "wayland";
}

Environnement environnement_du_processus()
{
    Environnement environnement;
    for (char** entree = environ; *entree; ++entree) {
        const std::string_view texte(*entree);
        const auto egal = texte.find('=');
        // The first '=' ends the name, so a value may hold others; an entry without one is
        // skipped.
        if (egal != std::string_view::npos)
            environnement.emplace(texte.substr(0, egal), texte.substr(egal + 1));
    }
    return environnement;
}

} // namespace

ChoixPlateforme choisit_plateforme(const Environnement& environnement,
                                   const std::vector<std::string>& arguments)
{
    if (plateforme_imposee(environnement, arguments) || !session_wayland(environnement))
        return {};
    if (!variable(environnement, "DISPLAY").empty())
        return {par_xwayland, {}};
    return {{}, fenetres_mal_placees};
}

void prepare_session_graphique(int argc, char** argv)
{
    const ChoixPlateforme choix =
        choisit_plateforme(environnement_du_processus(), std::vector<std::string>(argv, argv + argc));
    // The last argument makes setenv overwrite: a variable that is present but empty gets past
    // plateforme_imposee and must still be replaced.
    if (!choix.plateforme.empty())
        ::setenv("QT_QPA_PLATFORM", choix.plateforme.c_str(), 1);
    if (!choix.avertissement.empty()) {
        std::fputs((choix.avertissement + '\n').c_str(), stderr);
        std::fflush(stderr);
    }
}

bool sous_xwayland(const std::string& plateforme)
{
    return plateforme == "xcb" && std::getenv("WAYLAND_DISPLAY") != nullptr;
}
