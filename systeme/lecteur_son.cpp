#include "systeme/lecteur_son.h"

#include "systeme/cp1252.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QMediaDevices>
#include <cmath>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pulls 16-bit samples from libsndfile as the audio sink asks for them, so a
// long file neither delays the call nor fills the memory.
class SourceSndfile : public QIODevice
{
public:
    SourceSndfile(SNDFILE* fichier, int canaux) : fichier_(fichier), canaux_(canaux)
    {
        open(QIODevice::ReadOnly);
    }
    ~SourceSndfile() override { sf_close(fichier_); }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* donnees, qint64 taille_max) override
    {
        const sf_count_t trames = taille_max / qint64(sizeof(short) * size_t(canaux_));
        const sf_count_t lues = sf_readf_short(fichier_, reinterpret_cast<short*>(donnees), trames);
        return lues * qint64(sizeof(short)) * canaux_;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    SNDFILE* fichier_;
    int canaux_;
};

// Only a regular file is played, and it is opened without waiting: a FIFO or
// a device named as a sound would otherwise hold the desk.
SNDFILE* ouvre_son(const QByteArray& nom, SF_INFO& info)
{
    if (nom.isEmpty())
        return nullptr;
    const int fd = ::open(nom.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat etat;
    if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    // libsndfile closes the descriptor with the file, or at once if it fails.
    return sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
}

constexpr int frequence_carillon = 22050;

// Two soft bell notes, the sound of a file that cannot be played.
QByteArray carillon()
{
    QByteArray octets;
    const auto ajoute_note = [&](double hz, double duree) {
        const int n = int(duree * frequence_carillon);
        for (int i = 0; i < n; ++i) {
            const double t = double(i) / frequence_carillon;
            const double enveloppe = std::exp(-5.0 * t) * std::min(1.0, t * 200.0);
            const auto echantillon = short(9000.0 * enveloppe * std::sin(2.0 * M_PI * hz * t));
            octets.append(reinterpret_cast<const char*>(&echantillon), sizeof echantillon);
        }
    };
    ajoute_note(880.0, 0.25);
    ajoute_note(660.0, 0.45);
    return octets;
}

} // namespace

LecteurSonQt::LecteurSonQt(QObject* parent)
    : QObject(parent)
{
}

LecteurSonQt::~LecteurSonQt()
{
    arrete();
}

void LecteurSonQt::joue(const std::string& chemin)
{
    arrete();
    SF_INFO info{};
    SNDFILE* fichier = ouvre_son(QFile::encodeName(depuis_cp1252(chemin)), info);
    dernier_fichier_joue_ = fichier && info.frames > 0 && info.channels > 0 && info.channels <= 8;
    if (dernier_fichier_joue_) {
        demarre(std::make_unique<SourceSndfile>(fichier, info.channels), info.samplerate, info.channels);
        return;
    }
    if (fichier)
        sf_close(fichier);
    auto tampon = std::make_unique<QBuffer>();
    tampon->setData(carillon());
    tampon->open(QIODevice::ReadOnly);
    demarre(std::move(tampon), frequence_carillon, 1);
}

void LecteurSonQt::demarre(std::unique_ptr<QIODevice> source, int frequence, int canaux)
{
    const QAudioDevice peripherique = QMediaDevices::defaultAudioOutput();
    if (peripherique.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(frequence);
    format.setChannelCount(canaux);
    format.setSampleFormat(QAudioFormat::Int16);
    source_ = std::move(source);
    sortie_ = std::make_unique<QAudioSink>(peripherique, format);
    connect(sortie_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State etat) {
        if (etat == QAudio::IdleState && sortie_)
            sortie_->stop();
    });
    sortie_->start(source_.get());
}

void LecteurSonQt::arrete()
{
    if (sortie_) {
        sortie_->disconnect(this);
        sortie_->stop();
    }
    sortie_.reset();
    source_.reset();
}
