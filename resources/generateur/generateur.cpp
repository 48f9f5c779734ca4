// Draws every picture and sound of the program into files that the build embeds.
//   tav_generateur <images folder> <sounds folder>
//   tav_generateur --planche <contact sheet.png>

#include "familles.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

namespace {

Images toutes_les_images()
{
    Images toutes;
    for (auto famille : {dessine_bureau, dessine_pages, dessine_fenetres, dessine_logo, dessine_glyphes,
                         dessine_curseurs}) {
        Images images = famille();
        toutes.insert(toutes.end(), images.begin(), images.end());
    }
    return toutes;
}

bool ecrit_fichier(const QString& chemin, const QByteArray& octets)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::WriteOnly) && fichier.write(octets) == octets.size();
}

bool ecrit_images(const QString& dossier)
{
    QDir().mkpath(dossier);
    for (Image_nommee& n : toutes_les_images()) {
        if (n.point_chaud.x() >= 0)
            n.image.setText("point_chaud", QString("%1,%2").arg(n.point_chaud.x()).arg(n.point_chaud.y()));
        if (!n.image.save(dossier + "/" + n.nom + ".png", "PNG")) {
            std::fprintf(stderr, "impossible d'écrire %s\n", qPrintable(n.nom));
            return false;
        }
    }
    return true;
}

bool ecrit_sons(const QString& dossier)
{
    QDir().mkpath(dossier);
    return ecrit_fichier(dossier + "/coucou.wav", son_coucou()) && ecrit_fichier(dossier + "/papier.wav", son_papier());
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == "--planche")
        return planche_contact(toutes_les_images()).save(arguments[2], "PNG") ? 0 : 1;
    if (arguments.size() == 3)
        return ecrit_images(arguments[1]) && ecrit_sons(arguments[2]) ? 0 : 1;
    std::fprintf(stderr, "usage : tav_generateur <images> <sons> | --planche <fichier.png>\n");
    return 2;
}
