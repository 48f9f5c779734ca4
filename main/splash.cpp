/*
 * Builds the start-up picture: a frameless window of fixed size, with a title and a loading line
 * laid over an image. The labels are children of the window and go with it.
 */
#include "main/splash.h"

#include "resources/ressources.h"
#include "widgets/label3d.h"
#include "controles/polices.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

TLabel3D* cree_titre(QWidget* parent, const char* nom, const QRect& place, const QString& texte,
                     int pixels, const QColor& couleur)
{
    auto label = new TLabel3D(parent);
    label->setObjectName(QString::fromLatin1(nom));
    label->setGeometry(place);
    label->setText(texte);
    const QFont police = police_pixels(QStringLiteral("Times New Roman"), pixels, true, true);
    label->setFont(police);
    // Starts from the label's own palette, so only the text colour changes.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, couleur);
    label->setPalette(palette);
    label->setShadowColor(Qt::black);
    return label;
}

} // namespace

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    setFixedSize(324, 200);
    const QFont police = police_pixels(QStringLiteral("MS Sans Serif"), 11);
    setFont(police);
    // On a 1920 by 1080 area starting at (0, 0), the centres are (959, 539) and (161, 99), which
    // puts the window at (798, 440). Without a screen the position is left alone.
    if (QScreen* ecran = QGuiApplication::primaryScreen())
        move(ecran->availableGeometry().center() - rect().center());

    // Made before the titles: later siblings stack above earlier ones, so the image stays behind
    // the text.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 324, 200);
    Image1->setPixmap(bitmap_a_usage_unique(QStringLiteral("splash")));
    Label3D1 = cree_titre(this, "Label3D1", QRect(27, 104, 270, 63), QStringLiteral("Tavelorn"), 56, Qt::white);
    Label3D2 = cree_titre(this, "Label3D2", QRect(67, 172, 189, 24), QStringLiteral("Chargement en cours ..."),
                          19, Qt::red);
}
