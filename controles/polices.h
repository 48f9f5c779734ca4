#pragma once

#include <QFont>
#include <QString>
#include <thread>

// The faces the windows were designed with, named as the faces installed
// with the program that share their metrics; any other name as it is.
// Those old names are no family here: asked as they are, each costs a search
// through fontconfig's fallbacks before its first text.
QString face_jumelle(const QString& famille);

// The windows give their fonts as a face, a height in pixels and a style.
// "System" is always bold, wherever it is asked for: that is the face.
QFont police_pixels(const QString& famille, int pixels, bool gras = false, bool italique = false);

// Reading fontconfig's configuration and caches is most of the first text's
// cost; started on a thread of its own at once, it overlaps the connection to
// the display. The thread is joined when the returned object goes.
std::jthread lit_les_polices_du_systeme();
