#pragma once

#include <QByteArray>

class QWidget;

// What a launch carries to the desk that comes forward in its place: the
// startup identifier the desktop gave it (freedesktop startup notification),
// or, launched from a terminal, the moment of that launch on the X server's
// clock, so that a window manager preventing focus stealing sees a window
// the user asked for just now. Empty when no X server answers (a desk
// outside X11 has no use for that moment). Needs no application object; Qt
// takes the identifier out of the environment when it makes one: it is read
// before, and given here.
QByteArray jeton_de_lancement(const QByteArray& identifiant_de_lancement);

// The desk comes forward for the launch that carried `jeton`: restored if
// minimised, raised, its window (or the dialog it shows) given the focus;
// the launch's busy feedback ends.
void amene_au_premier_plan(QWidget* bureau, const QByteArray& jeton);
