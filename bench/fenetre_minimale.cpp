// The floor of the start-up, memory and idle figures: the smallest Qt Widgets
// program showing a window of the desk's size, with a one-second clock.
// Built a second time with AVEC_ACCUEIL: the bound of the desk's start-up,
// the same window shown after the desk's own splash window, which the desk
// must paint before it creates anything else.

#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>

#ifdef AVEC_ACCUEIL
#include "main/splash.h"
#include "controles/polices.h"
#endif

int main(int argc, char** argv)
{
#ifdef AVEC_ACCUEIL
    // As the desk starts: fontconfig read beside the connection to the display.
    const std::jthread polices = lit_les_polices_du_systeme();
#endif
    QApplication application(argc, argv);
#ifdef AVEC_ACCUEIL
    {
        TSplashForm accueil;
        accueil.show();
        accueil.repaint();
        application.processEvents();
    }
#endif
    QWidget fenetre;
    fenetre.setObjectName(QStringLiteral("fenetre_minimale"));
    fenetre.setFixedSize(411, 455);
    QLabel heure(&fenetre);
    heure.setGeometry(10, 10, 100, 20);
    // The time shown from the first frame, as any clock does: left empty until
    // the first tick, the window drew no text before the memory sample or not,
    // at random.
    const auto montre_l_heure = [&] { heure.setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); };
    montre_l_heure();
    QTimer seconde;
    QObject::connect(&seconde, &QTimer::timeout, &heure, montre_l_heure);
    seconde.start(1000);
    fenetre.show();
    return application.exec();
}
