/*
 * Loads the sound module on the first request, then forwards that request and the later ones to
 * the player the module creates.
 */
#include "systeme/son_differe.h"

#include <QLibrary>
#include <cstdio>

LecteurSonDiffere::LecteurSonDiffere(QString chemin_module)
    : chemin_module_(std::move(chemin_module))
{
}

LecteurSonDiffere::~LecteurSonDiffere() = default;

void LecteurSonDiffere::charge()
{
    if (essaye_)
        return;
    // Set before the attempt, so that a failed load is neither tried nor reported again.
    essaye_ = true;
    using Fabrique = LecteurSon* (*)();
    // The module stays loaded to the end: the player's code lives there.
    QLibrary module(chemin_module_);
    const auto fabrique = reinterpret_cast<Fabrique>(module.resolve("cree_lecteur_son"));
    if (!fabrique) {
        std::fprintf(stderr, "TAVELORN : pas de son, module introuvable (%s).\n",
                     qPrintable(module.errorString()));
        return;
    }
    lecteur_.reset(fabrique());
}

void LecteurSonDiffere::joue(const std::string& chemin)
{
    charge();
    // Still null after a failed load: the request is dropped.
    if (lecteur_)
        lecteur_->joue(chemin);
}
