#include "controles/polices.h"

#include <fontconfig/fontconfig.h>

QFont police_pixels(const QString& famille, int pixels, bool gras, bool italique)
{
    QFont police(famille);
    police.setPixelSize(pixels);
    police.setBold(gras || famille == QLatin1String("System"));
    police.setItalic(italique);
    return police;
}

std::jthread lit_les_polices_du_systeme()
{
    // fontconfig publishes its configuration atomically: Qt, asking at the
    // same moment, gets this one or builds its own, never half of one.
    return std::jthread([] { FcInit(); });
}
