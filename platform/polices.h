#pragma once

#include <QFont>
#include <QString>

// The windows give their fonts as a face, a height in pixels and a style.
// "System" is always bold, wherever it is asked for: that is the face.
QFont police_pixels(const QString& famille, int pixels, bool gras = false, bool italique = false);
