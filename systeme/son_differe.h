#pragma once

#include "systeme/son.h"

#include <QString>
#include <memory>

// Stands in for the real player, which lives in a module of its own beside
// the program: the module is loaded on the first sound (some ten
// milliseconds), so that start-up pays nothing for sound. Without the module
// the program stays silent and says so once on standard error.
class LecteurSonDiffere : public LecteurSon
{
public:
    explicit LecteurSonDiffere(QString chemin_module);
    ~LecteurSonDiffere() override;

    void joue(const std::string& chemin) override;

private:
    void charge();

    QString chemin_module_;
    std::unique_ptr<LecteurSon> lecteur_;
    bool essaye_ = false;
};
