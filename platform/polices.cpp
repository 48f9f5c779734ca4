/*
 * Builds a font sized in pixels, not points, so screen DPI leaves the height alone.
 */
#include "platform/polices.h"

QFont police_pixels(const QString& famille, int pixels, bool gras, bool italique)
{
    QFont police(famille);
    police.setPixelSize(pixels);
    police.setBold(gras || famille == QLatin1String("System"));
    police.setItalic(italique);
    return police;
}
