// The floor of the start-up, memory and idle figures: the smallest Qt Widgets
// program showing a window of the desk's size, with a one-second clock.

#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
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
