#pragma once

#include <QPoint>
#include <QSize>

// The main window's place, recorded by position_main before any dialog shows.
struct TGeometrie
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // The window manager's frame at the left and top of the desk's client
    // area: the dialogs get the same frame.
    int bord_gauche = 0;
    int bord_haut = 0;
};

extern TGeometrie geometrie_main;

// Where a dialog of the given client size centres itself on the main window
// (divisions truncated toward zero).
QPoint centre_sur_main(QSize taille);
