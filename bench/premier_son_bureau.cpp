// The first sound of a started desk: the desk shown and at rest, the player
// the stand-in the program installs, which loads the sound module on its
// first sound. Prints the milliseconds from the call to the first samples
// handed to PulseAudio.
//   premier_son_bureau MODULE   in a data directory holding papier.wav

#include "bench/ecoute_pulse.h"

#include "calendar/outils.h"
#include "main/form1.h"
#include "systeme/son_differe.h"
#include "storage/fichiers.h"

#include <QApplication>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 2)
        return 2;
    fixe_repertoire_donnees();
    LecteurSonDiffere lecteur_son(QString::fromLocal8Bit(argv[1]));
    installe_lecteur_son(&lecteur_son);
    Form1 = new TForm1;
    Form1->show();
    // The page turn's sound, without the page turn.
    demande_son_au_repos([] { joue_son(repertoire_donnees + "papier.wav", 1); });
    return application.exec();
}
