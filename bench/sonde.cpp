// Loaded into a program with LD_PRELOAD, so that the program itself knows
// nothing of it. When the window named by TAV_SONDE_FENETRE has put its first
// frame on screen, it prints one line and ends the process:
//   start-up ms (from TAV_SONDE_DEBUT, the $EPOCHREALTIME taken just before
//   exec), idle and peak resident KiB one second later, and CPU ms used over
//   the following TAV_SONDE_REPOS seconds (0: not measured).

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

double secondes(clockid_t horloge)
{
    timespec t;
    clock_gettime(horloge, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

long kio(const char* champ)
{
    long valeur = -1;
    if (FILE* statut = std::fopen("/proc/self/status", "r")) {
        char ligne[256];
        while (std::fgets(ligne, sizeof ligne, statut))
            if (std::strncmp(ligne, champ, std::strlen(champ)) == 0)
                valeur = std::atol(ligne + std::strlen(champ));
        std::fclose(statut);
    }
    return valeur;
}

class Sonde : public QObject
{
public:
    Sonde(const QString& fenetre, QObject* parent) : QObject(parent), fenetre_(fenetre) {}

    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (!vue_ && evenement->type() == QEvent::Paint && objet->objectName() == fenetre_) {
            vue_ = true;
            // Queued: it runs once the window and its children are painted and flushed.
            QMetaObject::invokeMethod(this, &Sonde::premiere_image, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void premiere_image()
    {
        demarrage_ms_ = (secondes(CLOCK_REALTIME) - std::atof(qgetenv("TAV_SONDE_DEBUT").constData())) * 1000;
        QTimer::singleShot(1000, this, &Sonde::au_repos);
    }

    void au_repos()
    {
        rss_ = kio("VmRSS:");
        pic_ = kio("VmHWM:");
        cpu_ = secondes(CLOCK_PROCESS_CPUTIME_ID);
        QTimer::singleShot(qEnvironmentVariableIntValue("TAV_SONDE_REPOS") * 1000, this, &Sonde::fin);
    }

    void fin()
    {
        const double cpu_ms = (secondes(CLOCK_PROCESS_CPUTIME_ID) - cpu_) * 1000;
        std::printf("%.2f %ld %ld %.2f\n", demarrage_ms_, rss_, pic_, cpu_ms);
        std::fflush(stdout);
        ::_exit(0);
    }

    QString fenetre_;
    bool vue_ = false;
    double demarrage_ms_ = 0;
    long rss_ = 0;
    long pic_ = 0;
    double cpu_ = 0;
};

void installe_sonde()
{
    const QString fenetre = qEnvironmentVariable("TAV_SONDE_FENETRE");
    if (!fenetre.isEmpty())
        qApp->installEventFilter(new Sonde(fenetre, qApp));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installe_sonde)
