#pragma once

#include <QPoint>

class QWidget;

// Puts a window's frame at `coin`, as the design places windows, at every
// showing alike. Qt's move() places the client area of a window it has not
// yet seen framed and the frame afterwards, so a dialog would come down by
// its title bar from its second showing on; a dialog's frame is taken to be
// the desk's.
void place_fenetre(QWidget* fenetre, QPoint coin);
