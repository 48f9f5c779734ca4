/*
 * Each timer tick advances a frame counter and loads the picture resource of that number; starting
 * and stopping act on the timer alone, never on the counter.
 */
#include "widgets/logo.h"

#include "resources/ressources.h"

#include <QTimer>

namespace {

const int nombre_images = 13;

} // namespace

TLOGO::TLOGO(QWidget* parent)
    : LabelCliquable(parent)
    , minuterie(new QTimer(this))
{
    setGeometry(0, 0, 100, 100);
    minuterie->setInterval(100);
    connect(minuterie, &QTimer::timeout, this, &TLOGO::image_suivante);
    image_au_premier_affichage(this, QStringLiteral("l1"));
}

void TLOGO::demarre_animation()
{
    minuterie->start();
}

void TLOGO::arrete_animation()
{
    minuterie->stop();
}

void TLOGO::image_suivante()
{
    ++numero_image;
    setPixmap(bitmap_ressource(QStringLiteral("l%1").arg(numero_image)));
    // After "l13" the counter returns to 0, so the next tick shows "l1".
    if (numero_image == nombre_images)
        numero_image = 0;
}
