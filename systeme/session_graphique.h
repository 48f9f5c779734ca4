#pragma once

#include <map>
#include <string>
#include <vector>

// The platform Qt is to run the program on, and what to tell the user.
struct ChoixPlateforme
{
    // Value for QT_QPA_PLATFORM; empty: Qt chooses as it would.
    std::string plateforme;
    // One line for standard error; empty: nothing to say.
    std::string avertissement;
};

using Environnement = std::map<std::string, std::string>;

// A native Wayland client cannot place its windows, and the menu, the
// dialogs centred on the desk and the alarm message must stand where they
// belong: under Wayland the program goes through XWayland when the session
// has an X display, unless the user named a platform (QT_QPA_PLATFORM, or
// "-platform name" among the arguments, argv[0] first).
ChoixPlateforme choisit_plateforme(const Environnement& environnement,
                                   const std::vector<std::string>& arguments);

// Applies the choice to this process. Qt reads the platform when the
// application object is made: call this before.
void prepare_session_graphique(int argc, char** argv);

// Whether the program, on Qt's platform `plateforme` ("xcb", "wayland", ...),
// is an X client of a Wayland session: XWayland.
bool sous_xwayland(const std::string& plateforme);
