/*
 * Turns a frame corner into a client rectangle: with a border of 4 and a title of 24, (100, 50)
 * gives (104, 74).
 */
#include "controles/placement.h"

#include "controles/geometrie.h"

#include <QWidget>

void place_fenetre(QWidget* fenetre, QPoint coin)
{
    const bool encadree = !(fenetre->windowFlags() & Qt::FramelessWindowHint);
    const QPoint client = encadree ? coin + QPoint(geometrie_main.bord_gauche, geometrie_main.bord_haut) : coin;
    fenetre->setGeometry(QRect(client, fenetre->size()));
}
