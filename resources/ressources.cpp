#include "resources/ressources.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>

namespace {

// Lower-case name to resource path, read once from the embedded folder.
QString chemin_image(const QString& nom)
{
    static const QHash<QString, QString> chemins = [] {
        QHash<QString, QString> table;
        for (const QString& fichier : QDir(":/images").entryList(QDir::Files))
            table.insert(fichier.chopped(4).toLower(), ":/images/" + fichier);
        return table;
    }();
    return chemins.value(nom.toLower());
}

QImage image_ressource(const QString& nom)
{
    const QString chemin = chemin_image(nom);
    return chemin.isEmpty() ? QImage() : QImage(chemin);
}

} // namespace

QPixmap bitmap_ressource(const QString& nom)
{
    static QHash<QString, QPixmap> deja_lues;
    const QString cle = nom.toLower();
    auto trouvee = deja_lues.constFind(cle);
    if (trouvee != deja_lues.constEnd())
        return *trouvee;
    const QPixmap image = QPixmap::fromImage(image_ressource(nom));
    if (!image.isNull())
        deja_lues.insert(cle, image);
    return image;
}

QCursor curseur_ressource(const QString& nom)
{
    // The drawing program stores each hand's hot spot in its picture.
    const QImage image = image_ressource(nom);
    const QStringList point = image.text("point_chaud").split(',');
    if (image.isNull() || point.size() != 2)
        return QCursor();
    return QCursor(QPixmap::fromImage(image), point[0].toInt(), point[1].toInt());
}

QIcon icone_programme()
{
    return QIcon(bitmap_ressource("icone"));
}

QByteArray son_ressource(const QString& nom)
{
    QFile fichier(":/sons/" + nom.toLower());
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}
