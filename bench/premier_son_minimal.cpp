// The floor of the first sound's delay: the smallest program playing a WAV
// file as the organiser's player does, libsndfile decoding while Qt
// Multimedia's QAudioSink pulls, both libraries linked from the start.
//   premier_son_minimal FICHIER.wav

#include "bench/ecoute_pulse.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>
#include <memory>
#include <sndfile.h>

namespace {

class Source : public QIODevice
{
public:
    Source(SNDFILE* fichier, int canaux) : fichier_(fichier), canaux_(canaux) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* donnees, qint64 taille_max) override
    {
        const sf_count_t trames = taille_max / (qint64(sizeof(short)) * canaux_);
        return sf_readf_short(fichier_, reinterpret_cast<short*>(donnees), trames) * qint64(sizeof(short)) * canaux_;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    SNDFILE* fichier_;
    int canaux_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    std::unique_ptr<Source> source;
    std::unique_ptr<QAudioSink> sortie;
    demande_son_au_repos([&] {
        SF_INFO info{};
        SNDFILE* fichier = sf_open(argv[1], SFM_READ, &info);
        if (!fichier)
            return;
        source = std::make_unique<Source>(fichier, info.channels);
        QAudioFormat format;
        format.setSampleRate(info.samplerate);
        format.setChannelCount(info.channels);
        format.setSampleFormat(QAudioFormat::Int16);
        sortie = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), format);
        sortie->start(source.get());
    });
    return application.exec();
}
