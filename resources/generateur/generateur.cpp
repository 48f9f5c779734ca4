// Draws every picture and sound of the program into files that the build embeds.
//   tav_generateur <images folder> <sounds folder> <icons folder> [raw picture names...]
//   tav_generateur --planche <contact sheet.png>

#include "familles.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QtEndian>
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

bool ecrit_image(const QImage& image, const QString& chemin)
{
    if (image.save(chemin, "PNG"))
        return true;
    std::fprintf(stderr, "impossible d'écrire %s\n", qPrintable(chemin));
    return false;
}

// The pixels as a raster pixmap holds them, after the width, the height and
// the QImage format in little-endian 32-bit words: what the program reads
// from such a file is one copy, no decoding.
bool ecrit_image_brute(const QImage& image, const QString& chemin)
{
    const QImage pixels = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                         : QImage::Format_RGB32);
    QByteArray octets(12, '\0');
    qToLittleEndian<qint32>(pixels.width(), octets.data());
    qToLittleEndian<qint32>(pixels.height(), octets.data() + 4);
    qToLittleEndian<qint32>(pixels.format(), octets.data() + 8);
    for (int ligne = 0; ligne < pixels.height(); ++ligne)
        octets.append(reinterpret_cast<const char*>(pixels.constScanLine(ligne)), pixels.width() * 4);
    if (ecrit_fichier(chemin, octets))
        return true;
    std::fprintf(stderr, "impossible d'écrire %s\n", qPrintable(chemin));
    return false;
}

bool ecrit_sous_son_nom(const QImage& image, const QString& chemin_sans_suffixe, bool brute)
{
    return brute ? ecrit_image_brute(image, chemin_sans_suffixe + ".brut") : ecrit_image(image, chemin_sans_suffixe + ".png");
}

// Every picture, then a set twice as dense ("fond1@2x.png") for high-density
// screens. Cursors come in one size: the window system scales them. The
// pictures named raw ("fond1.brut") trade a few hundred kilobytes each for no
// decoding at start-up; a package compresses them as well as PNG does.
bool ecrit_images(const QString& dossier, const QStringList& noms_bruts)
{
    QDir().mkpath(dossier);
    for (Image_nommee& n : toutes_les_images()) {
        if (n.point_chaud.x() >= 0)
            n.image.setText("point_chaud", QString("%1,%2").arg(n.point_chaud.x()).arg(n.point_chaud.y()));
        if (!ecrit_sous_son_nom(n.image, dossier + "/" + n.nom, noms_bruts.contains(n.nom)))
            return false;
    }
    echelle = 2;
    for (const Image_nommee& n : toutes_les_images()) {
        const QString nom = n.nom + "@2x";
        if (n.point_chaud.x() < 0 && !ecrit_sous_son_nom(n.image, dossier + "/" + nom, noms_bruts.contains(nom)))
            return false;
    }
    echelle = 1;
    return true;
}

// The desktop's menu icon in the sizes of its icon theme: <dossier>/<size>/tavelorn.png.
bool ecrit_icones(const QString& dossier)
{
    for (int taille : {16, 24, 32, 48, 64, 128, 256}) {
        const QString sous_dossier = dossier + "/" + QString::number(taille);
        QDir().mkpath(sous_dossier);
        if (!ecrit_image(icone_bureau(taille), sous_dossier + "/tavelorn.png"))
            return false;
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
    if (arguments.size() >= 4)
        return ecrit_images(arguments[1], arguments.mid(4)) && ecrit_sons(arguments[2]) && ecrit_icones(arguments[3])
                   ? 0
                   : 1;
    std::fprintf(stderr, "usage : tav_generateur <images> <sons> <icônes> [noms bruts...] | --planche <fichier.png>\n");
    return 2;
}
