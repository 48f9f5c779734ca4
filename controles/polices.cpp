/*
 * Chooses the program's fonts: old face names become installed ones, sizes are in pixels so the
 * layouts do not depend on the screen's resolution, and fontconfig can be loaded ahead on another
 * thread.
 */
#include "controles/polices.h"

#include <array>

#include <fontconfig/fontconfig.h>

QString face_jumelle(const QString& famille)
{
    static const std::array<std::pair<QLatin1String, QLatin1String>, 5> jumelles{{
        {QLatin1String("Times New Roman"), QLatin1String("Liberation Serif")},
        {QLatin1String("Arial"), QLatin1String("Liberation Sans")},
        {QLatin1String("Courier New"), QLatin1String("Liberation Mono")},
        {QLatin1String("System"), QLatin1String("Liberation Sans")},
        {QLatin1String("MS Sans Serif"), QLatin1String("Liberation Sans")},
    }};
    for (const auto& [ancienne, installee] : jumelles)
        if (famille.compare(ancienne, Qt::CaseInsensitive) == 0)
            return installee;
    return famille;
}

QFont police_pixels(const QString& famille, int pixels, bool gras, bool italique)
{
    QFont police(face_jumelle(famille));
    police.setPixelSize(pixels);
    // Tested on the name asked for: once replaced, "System" is the same face as "Arial".
    police.setBold(gras || famille == QLatin1String("System"));
    police.setItalic(italique);
    return police;
}

// The caller must keep the returned object while it works: dropping it at once waits for the
// reading to end.
std::jthread lit_les_polices_du_systeme()
{
    // fontconfig publishes its configuration atomically: Qt, asking at the
    // same moment, gets this one or builds its own, never half of one.
    return std::jthread([] { FcInit(); });
}
