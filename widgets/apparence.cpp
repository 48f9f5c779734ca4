/*
 * Converts stored colours and font records to Qt's types and applies them to widgets.
 * applique_police combines both paths: the record's colour goes through the palette, and its face,
 * size and style are laid over the widget's present font.
 */
#include "widgets/apparence.h"

#include "calendar/outils.h"
#include "controles/polices.h"
#include "systeme/cp1252.h"
#include "storage/fichiers.h"

#include <QWidget>

QColor couleur_qt(std::int32_t valeur)
{
    // The masks drop the high byte: 0x00A0FFFF gives red 255, green 255, blue 160.
    return QColor(valeur & 0xFF, (valeur >> 8) & 0xFF, (valeur >> 16) & 0xFF);
}

// The inverse of couleur_qt for the three colour bytes; transparency is not kept.
std::int32_t valeur_couleur(const QColor& couleur)
{
    return couleur.red() | (couleur.green() << 8) | (couleur.blue() << 16);
}

QFont police_qt(const TFichePolice& police, QFont base)
{
    const StyleFonte style = code_en_style(police.style);
    base.setBold(style.gras);
    base.setItalic(style.italique);
    base.setUnderline(style.souligne);
    base.setStrikeOut(style.barre);
    if (police.taille > 0)
        base.setPointSize(police.taille);
    base.setFamily(face_jumelle(depuis_cp1252(police.nom)));
    return base;
}

namespace {

// All three groups must match, because setColor without a group writes all three.
bool deja_de_couleur(const QPalette& palette, QPalette::ColorRole role, const QColor& couleur)
{
    for (QPalette::ColorGroup groupe : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        if (palette.color(groupe, role) != couleur)
            return false;
    return true;
}

} // namespace

// Every page turn and every minute recolour the slots; handing a widget the
// palette it already has still costs Qt a look-up of its class's palette.
void colore_texte(QWidget* widget, const QColor& couleur)
{
    QPalette palette = widget->palette();
    if (deja_de_couleur(palette, QPalette::WindowText, couleur) && deja_de_couleur(palette, QPalette::Text, couleur))
        return;
    palette.setColor(QPalette::WindowText, couleur);
    palette.setColor(QPalette::Text, couleur);
    widget->setPalette(palette);
}

void colore_fond(QWidget* widget, const QColor& couleur)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, couleur);
    widget->setPalette(palette);
    // Without this, Qt would not paint a plain child widget's own background.
    widget->setAutoFillBackground(true);
}

void applique_police(QWidget* widget, const TFichePolice& police)
{
    colore_texte(widget, couleur_qt(police.couleur));
    // The widget's current font is the base, so a stored size of 0 keeps its size.
    widget->setFont(police_qt(police, widget->font()));
}
