#include "widgets/apparence.h"

#include "calendar/outils.h"
#include "platform/cp1252.h"
#include "storage/fichiers.h"

QColor couleur_qt(std::int32_t valeur)
{
    return QColor(valeur & 0xFF, (valeur >> 8) & 0xFF, (valeur >> 16) & 0xFF);
}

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
    base.setFamily(depuis_cp1252(police.nom));
    return base;
}
