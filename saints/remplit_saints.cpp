// Gives a new data directory (the current directory) the saints of Debian's
// calendar of name days, for the months that have no saints file yet.
//   tavelorn-saints <calendar.fetes>
// A missing calendar leaves everything as it is: the organiser then creates
// its saints files with empty names, as it always did.

#include "systeme/erreurs.h"
#include "saints/fetes.h"
#include "storage/fichiers.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage : tavelorn-saints <calendar.fetes>\n");
        return 2;
    }
    QFile calendrier(arguments[1]);
    if (!calendrier.open(QIODevice::ReadOnly))
        return 0;
    const SaintsDeLAnnee noms = saints_du_calendrier(QString::fromUtf8(calendrier.readAll()));
    fixe_repertoire_donnees();
    try {
        remplit_saints_manquants(noms);
    } catch (const ErreurES& erreur) {
        std::fprintf(stderr, "tavelorn-saints : %s\n", erreur.what());
        return 1;
    }
    return 0;
}
