// Plays a sound through the sound module and quits after the given number of
// milliseconds, ending as the desk ends.
//
// Usage: quitte_pendant_un_son <module> <file.wav> <ms>

#include "platform/fin_du_processus.h"
#include "platform/son_differe.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    int code = 0;
    {
        QCoreApplication application(argc, argv);
        LecteurSonDiffere lecteur(QString::fromLocal8Bit(argv[1]));
        lecteur.joue(argv[2]);
        QTimer::singleShot(QByteArray(argv[3]).toInt(), &application, &QCoreApplication::quit);
        code = application.exec();
    }
    termine_le_processus(code);
}
