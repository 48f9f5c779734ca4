// The alarm watch on the real clock, as the desk runs it, for a run under
// libfaketime: a timer on the monotonic clock asks for the minutes to check
// and prints every alarm they fire.
//
//   pilote_horloge <intervalle_ms> <duree_ms> HH:MM...
//
// Output: "sonne HH:MM <minute checked> <wall clock at the check>" per alarm
// fired, "fin <wall clock>" at the end; times as yyyy-MM-ddTHH:mm:ss t.

#include "alarms/declenchement.h"
#include "systeme/temps.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

QByteArray texte(const QDateTime& instant)
{
    return instant.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss t")).toUtf8();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 4)
        return 2;
    const int intervalle = std::atoi(argv[1]);
    const int duree = std::atoi(argv[2]);
    std::vector<TFicheAlarme> alarmes;
    for (int i = 3; i < argc; ++i) {
        TFicheAlarme alarme;
        alarme.heure = argv[i];
        alarme.repete = 1;
        alarme.frequence = 0;
        alarmes.push_back(alarme);
    }

    SuiviMinutes suivi;
    QTimer minuterie;
    minuterie.setTimerType(Qt::PreciseTimer);
    QObject::connect(&minuterie, &QTimer::timeout, &application, [&] {
        const QDateTime instant = maintenant();
        for (const QDateTime& minute : suivi.minutes_a_verifier(instant)) {
            for (int k : alarmes_dues(alarmes, minute))
                std::printf("sonne %s %s %s\n", alarmes[k].heure.c_str(), texte(minute).constData(),
                            texte(instant).constData());
        }
        std::fflush(stdout);
    });
    minuterie.start(intervalle);
    QTimer::singleShot(duree, &application, [&] {
        std::printf("fin %s\n", texte(maintenant()).constData());
        std::fflush(stdout);
        application.quit();
    });
    return application.exec();
}
