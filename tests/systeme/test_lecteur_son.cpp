/*
 * Checks the sound player on generated WAV files, first by the result it reports for each one,
 * then by the samples that reach a private PulseAudio server. initTestCase starts that server with
 * a named pipe as its output and points PULSE_SERVER at it; the last test reads the pipe back and
 * measures its level. Without pulseaudio installed there is no pipe: the audible test is skipped
 * while the format rows still run.
 */
#include "systeme/lecteur_son.h"
#include "tests/support/soutien_fenetres.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <sndfile.h>
#include <unistd.h>

namespace {

// Writes a mono 440 Hz sine at half of full scale; the default 0.3 s gives 13230 samples.
// libsndfile converts them to the encoding in `format`, and sf_close completes the file before a
// player opens it.
void ecrit_la(const QString& chemin, int format, double secondes = 0.3)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = format;
    SNDFILE* fichier = sf_open(QFile::encodeName(chemin).constData(), SFM_WRITE, &info);
    QVERIFY(fichier);
    std::vector<double> echantillons(size_t(44100 * secondes));
    for (size_t i = 0; i < echantillons.size(); ++i)
        echantillons[i] = 0.5 * std::sin(2 * M_PI * 440.0 * double(i) / 44100.0);
    sf_write_double(fichier, echantillons.data(), sf_count_t(echantillons.size()));
    sf_close(fichier);
}

// Starts a sound server of the test's own, in `dossier`, with `sortie` its
// only output; returns its address, empty if it did not start.
QString demarre_serveur(QProcess& serveur, const QString& dossier, const QString& sortie)
{
    QDir().mkpath(dossier);
    const QString socket = dossier + QStringLiteral("/pulse.sock");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dossier);
    env.insert(QStringLiteral("HOME"), dossier);
    serveur.setProcessEnvironment(env);
    // With -n no default script runs, so only the two -L modules are loaded; an idle time of -1
    // keeps the server alive between tests.
    serveur.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                   QStringLiteral("--use-pid-file=no"),
                   QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                   QStringLiteral("-L"), sortie});
    if (!serveur.waitForStarted())
        return QString();
    // The process runs before its socket exists: up to 50 waits of 100 ms, 5 seconds in all.
    for (int essai = 0; essai < 50 && !QFile::exists(socket); ++essai)
        QTest::qWait(100);
    return QStringLiteral("unix:") + socket;
}

void arrete_serveur(QProcess& serveur)
{
    if (serveur.state() != QProcess::NotRunning) {
        serveur.kill();
        serveur.waitForFinished();
    }
}

} // namespace

class TestLecteurSon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void formats_data();
    void formats();
    void un_son_s_entend();

private:
    // Declared before serveur_, so destroyed after it: the socket and the pipe live in this
    // directory.
    QTemporaryDir dossier_;
    QProcess serveur_;
    // Still empty when pulseaudio is not installed, which un_son_s_entend takes as its sign to
    // skip.
    QString fifo_;
};

// A server whose only output is a pipe we read.
void TestLecteurSon::initTestCase()
{
    QVERIFY(dossier_.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
        return;
    fifo_ = dossier_.filePath(QStringLiteral("sortie.fifo"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo_).constData(), 0600) == 0);
    const QString adresse = demarre_serveur(serveur_, dossier_.filePath(QStringLiteral("tuyau")),
                                            QStringLiteral("module-pipe-sink format=s16le rate=44100 channels=2 file=") + fifo_);
    QVERIFY(!adresse.isEmpty());
    qputenv("PULSE_SERVER", adresse.toUtf8());
}

void TestLecteurSon::cleanupTestCase()
{
    arrete_serveur(serveur_);
}

void TestLecteurSon::formats_data()
{
    QTest::addColumn<QString>("nom");
    // Above 0, a libsndfile format to write; 0 creates no file, -1 an empty one, -2 one that holds
    // plain text.
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("fichier_joue");
    QTest::newRow("PCM 16 bits") << "pcm16.wav" << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << true;
    QTest::newRow("PCM 24 bits") << "pcm24.wav" << (SF_FORMAT_WAV | SF_FORMAT_PCM_24) << true;
    QTest::newRow("flottant") << "flottant.wav" << (SF_FORMAT_WAV | SF_FORMAT_FLOAT) << true;
    QTest::newRow("µ-law") << "ulaw.wav" << (SF_FORMAT_WAV | SF_FORMAT_ULAW) << true;
    QTest::newRow("IMA ADPCM") << "adpcm.wav" << (SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM) << true;
    QTest::newRow("absent") << "absent.wav" << 0 << false;
    QTest::newRow("vide") << "vide.wav" << -1 << false;
    QTest::newRow("pas un WAV") << "texte.wav" << -2 << false;
}

void TestLecteurSon::formats()
{
    QFETCH(QString, nom);
    QFETCH(int, format);
    QFETCH(bool, fichier_joue);
    const QString chemin = dossier_.filePath(nom);
    if (format > 0) {
        ecrit_la(chemin, format);
    } else if (format < 0) {
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        if (format == -2)
            fichier.write("Ceci n'est pas un son.\n");
    }
    LecteurSonQt lecteur;
    lecteur.joue(QFile::encodeName(chemin).toStdString());
    QCOMPARE(lecteur.dernier_fichier_joue(), fichier_joue);
}

void TestLecteurSon::un_son_s_entend()
{
    if (fifo_.isEmpty())
        QSKIP("pulseaudio n'est pas installé : le son réel n'est pas vérifié");
    // Opened before playing, so the samples find a reader. O_NONBLOCK lets open succeed with no
    // writer and makes read return at once on an empty pipe, which ends the inner loop.
    const int fifo = ::open(QFile::encodeName(fifo_).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(fifo >= 0);
    const QString chemin = dossier_.filePath(QStringLiteral("la.wav"));
    ecrit_la(chemin, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0.5);

    LecteurSonQt lecteur;
    lecteur.joue(QFile::encodeName(chemin).toStdString());
    QVERIFY(lecteur.dernier_fichier_joue());

    // The loudest tenth of a second: on a busy machine the sound may start
    // late in the recording, after silence that would dilute a global level.
    constexpr qint64 par_fenetre = 44100 * 2 / 10;
    // A window is 8820 samples: 4410 frames of two channels at 44100 Hz. The 0.5 s sound is five
    // windows long, so if it arrives unbroken at least four lie wholly inside it.
    double somme_fenetre = 0;
    qint64 dans_fenetre = 0;
    qint64 echantillons = 0;
    double efficace = 0;
    short tampon[4096];
    for (int tour = 0; tour < 40; ++tour) {
        QTest::qWait(50);
        ssize_t lus;
        while ((lus = ::read(fifo, tampon, sizeof tampon)) > 0) {
            for (ssize_t i = 0; i < lus / 2; ++i) {
                somme_fenetre += double(tampon[i]) * tampon[i];
                if (++dans_fenetre == par_fenetre) {
                    efficace = std::max(efficace, std::sqrt(somme_fenetre / double(par_fenetre)));
                    somme_fenetre = 0;
                    dans_fenetre = 0;
                }
            }
            echantillons += lus / 2;
        }
    }
    ::close(fifo);
    QVERIFY2(echantillons > 0, "le serveur de son n'a rien reçu");
    // At unchanged volume the half-scale sine has a level near 16384 / 1.414 = 11585, while
    // silence gives 0, as does a recording shorter than one window.
    QVERIFY2(efficace > 1000, qPrintable(QStringLiteral("niveau efficace %1").arg(efficace)));
}

TAV_TEST_MAIN(TestLecteurSon)
#include "test_lecteur_son.moc"
