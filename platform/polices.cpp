#include "platform/polices.h"

QFont police_pixels(const QString& famille, int pixels, bool gras, bool italique)
{
    QFont police(famille);
    police.setPixelSize(pixels);
    police.setBold(gras);
    police.setItalic(italique);
    return police;
}
