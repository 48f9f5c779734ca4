/*
 * Holds the current player as a borrowed pointer, not deleted here.
 */
#include "systeme/son.h"

namespace {
LecteurSon* lecteur_courant = nullptr;
}

void installe_lecteur_son(LecteurSon* lecteur)
{
    lecteur_courant = lecteur;
}

LecteurSon* lecteur_son_installe()
{
    return lecteur_courant;
}
