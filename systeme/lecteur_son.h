#pragma once

#include "systeme/son.h"

#include <QObject>
#include <memory>

class QAudioSink;
class QIODevice;

// Plays WAV files through Qt Multimedia. libsndfile decodes them, so every
// WAV a user may pick plays (8/16/24/32-bit, float, ADPCM, µ-law, A-law), not
// only what QSoundEffect takes. A file that cannot be played gives a short
// built-in chime; nothing is ever reported.
class LecteurSonQt : public QObject, public LecteurSon
{
    Q_OBJECT

public:
    explicit LecteurSonQt(QObject* parent = nullptr);
    ~LecteurSonQt() override;

    void joue(const std::string& chemin) override;

    // What the last call played: true for the file, false for the chime.
    bool dernier_fichier_joue() const { return dernier_fichier_joue_; }

private:
    void arrete();
    void demarre(std::unique_ptr<QIODevice> source, int frequence, int canaux);

    std::unique_ptr<QAudioSink> sortie_;
    std::unique_ptr<QIODevice> source_;
    bool dernier_fichier_joue_ = false;
};
