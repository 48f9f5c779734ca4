/*
 * Sets a window's client area at a point, keeping its size.
 */
#include "platform/placement.h"

#include <QWidget>

void place_fenetre(QWidget* fenetre, QPoint coin)
{
    fenetre->setGeometry(QRect(coin, fenetre->size()));
}
