#pragma once

#include <QPoint>

class QWidget;

// Puts a window's client area at `coin`. Qt's move() places the client area
// of a window it has not yet seen framed, and the frame afterwards: a dialog
// would come down by its title bar from its second showing on.
void place_fenetre(QWidget* fenetre, QPoint coin);
