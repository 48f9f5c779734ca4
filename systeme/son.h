#pragma once

#include <string>

// Whatever actually plays sounds. The application installs the real player;
// tests install one that records what was asked.
class LecteurSon
{
public:
    virtual ~LecteurSon() = default;
    // Starts playing the file (Windows-1252 path) and returns at once.
    virtual void joue(const std::string& chemin) = 0;
};

// The player joue_son uses; none installed means silence.
void installe_lecteur_son(LecteurSon* lecteur);
LecteurSon* lecteur_son_installe();
