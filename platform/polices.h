#pragma once

#include <QFont>
#include <QString>

// The windows give their fonts as a face, a height in pixels and a style.
QFont police_pixels(const QString& famille, int pixels, bool gras = false, bool italique = false);
