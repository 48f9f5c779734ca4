#include "resources/ressources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QResource>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Lower-case name to resource path, read once from the embedded folder.
QString chemin_image(const QString& nom)
{
    static const QHash<QString, QString> chemins = [] {
        QHash<QString, QString> table;
        for (const QFileInfo& fichier : QDir(":/images").entryInfoList(QDir::Files))
            table.insert(fichier.completeBaseName().toLower(), fichier.filePath());
        return table;
    }();
    return chemins.value(nom.toLower());
}

// Width, height and QImage format in little-endian 32-bit words, then the
// rows without padding, 4 bytes a pixel: one copy gives the image.
QImage image_brute(const QString& chemin)
{
    const QByteArray octets = QResource(chemin).uncompressedData();
    const int entete = 12;
    if (octets.size() < entete)
        return QImage();
    const auto mot = [&](int rang) { return qFromLittleEndian<qint32>(octets.constData() + 4 * rang); };
    QImage image(mot(0), mot(1), QImage::Format(mot(2)));
    if (image.isNull() || image.depth() != 32 || octets.size() - entete != qsizetype(image.width()) * image.height() * 4)
        return QImage();
    std::memcpy(image.bits(), octets.constData() + entete, std::size_t(octets.size() - entete));
    return image;
}

QImage image_ressource(const QString& nom)
{
    const QString chemin = chemin_image(nom);
    if (chemin.isEmpty())
        return QImage();
    if (chemin.endsWith(QLatin1String(".brut")))
        return image_brute(chemin);
    // PNG and BMP are read by Qt itself: told the format, the reader does not
    // load every image plugin to ask it first.
    QImageReader lecteur(chemin, QFileInfo(chemin).suffix().toLatin1());
    lecteur.setAutoDetectImageFormat(false);
    return lecteur.read();
}

bool ecran_dense()
{
    return qGuiApp && qGuiApp->devicePixelRatio() > 1;
}

// On a high-density screen, the picture drawn twice as dense: same size on
// screen, every pixel of the screen drawn.
QImage image_pour_l_ecran(const QString& nom)
{
    if (ecran_dense()) {
        QImage dense = image_ressource(nom + "@2x");
        if (!dense.isNull()) {
            dense.setDevicePixelRatio(2);
            return dense;
        }
    }
    return image_ressource(nom);
}

class ImageDifferee : public QObject
{
public:
    ImageDifferee(QWidget* widget, std::function<void()> pose_image)
        : QObject(widget), widget_(widget), pose_image_(std::move(pose_image))
    {
    }

    bool eventFilter(QObject*, QEvent* evenement) override
    {
        if (evenement->type() == QEvent::Show) {
            widget_->removeEventFilter(this);
            pose_image_();
            deleteLater();
        }
        return false;
    }

private:
    QWidget* widget_;
    std::function<void()> pose_image_;
};

QString cle_image(const QString& nom)
{
    return nom.toLower() + (ecran_dense() ? "@2x" : "");
}

} // namespace

QPixmap bitmap_a_usage_unique(const QString& nom)
{
    // Moved in: a raw picture is already in the pixmap's own format, not copied again.
    return QPixmap::fromImage(image_pour_l_ecran(nom));
}

QPixmap bitmap_ressource(const QString& nom)
{
    static QHash<QString, QPixmap> deja_lues;
    const QString cle = cle_image(nom);
    auto trouvee = deja_lues.constFind(cle);
    if (trouvee != deja_lues.constEnd())
        return *trouvee;
    const QPixmap image = bitmap_a_usage_unique(nom);
    if (!image.isNull())
        deja_lues.insert(cle, image);
    return image;
}

void au_premier_affichage(QWidget* widget, std::function<void()> pose_image)
{
    widget->installEventFilter(new ImageDifferee(widget, std::move(pose_image)));
}

void image_au_premier_affichage(QLabel* image, const QString& nom)
{
    au_premier_affichage(image, [image, nom] { image->setPixmap(bitmap_ressource(nom)); });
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
    QIcon icone(QPixmap::fromImage(image_ressource("icone")));
    icone.addPixmap(QPixmap::fromImage(image_ressource("icone@2x")));
    return icone;
}

void rend_les_pages_des_ressources()
{
    // The embedded files lie side by side in one read-only array of the
    // program's file: whole pages inside it are dropped, nothing else.
    std::uintptr_t debut = UINTPTR_MAX, fin = 0;
    for (const QString& dossier : {QStringLiteral(":/images"), QStringLiteral(":/sons")})
        for (const QFileInfo& fichier : QDir(dossier).entryInfoList(QDir::Files)) {
            const QResource ressource(fichier.filePath());
            debut = std::min(debut, std::uintptr_t(ressource.data()));
            fin = std::max(fin, std::uintptr_t(ressource.data() + ressource.size()));
        }
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    debut = (debut + page - 1) / page * page;
    fin = fin / page * page;
    if (fin > debut)
        ::madvise(reinterpret_cast<void*>(debut), fin - debut, MADV_DONTNEED);
}

QByteArray son_ressource(const QString& nom)
{
    QFile fichier(":/sons/" + nom.toLower());
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}
