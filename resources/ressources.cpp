#include "resources/ressources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QLabel>

#include <future>
#include <map>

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
    if (chemin.isEmpty())
        return QImage();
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
QImage image_pour_l_ecran(const QString& nom, bool dense_voulue)
{
    if (dense_voulue) {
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

std::map<QString, std::future<QImage>>& images_en_cours()
{
    static std::map<QString, std::future<QImage>> en_cours;
    return en_cours;
}

QImage image_decodee(const QString& nom, const QString& cle)
{
    const auto en_cours = images_en_cours().find(cle);
    if (en_cours == images_en_cours().end())
        return image_pour_l_ecran(nom, ecran_dense());
    QImage image = en_cours->second.get();
    images_en_cours().erase(en_cours);
    return image;
}

} // namespace

QPixmap bitmap_ressource(const QString& nom)
{
    static QHash<QString, QPixmap> deja_lues;
    const QString cle = cle_image(nom);
    auto trouvee = deja_lues.constFind(cle);
    if (trouvee != deja_lues.constEnd())
        return *trouvee;
    const QPixmap image = QPixmap::fromImage(image_decodee(nom, cle));
    if (!image.isNull())
        deja_lues.insert(cle, image);
    return image;
}

// Decoding is most of the desk's creation; the splash window's creation and
// painting leave the other core idle meanwhile.
void precharge_images(const QStringList& noms)
{
    const bool dense = ecran_dense();
    chemin_image(QString()); // the table of names, built once before any thread reads it
    for (const QString& nom : noms)
        images_en_cours().emplace(cle_image(nom),
                                  std::async(std::launch::async, [nom, dense] { return image_pour_l_ecran(nom, dense); }));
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

QByteArray son_ressource(const QString& nom)
{
    QFile fichier(":/sons/" + nom.toLower());
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}
