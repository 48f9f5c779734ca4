/*
 * Paints list rows by hand, so that their height and text position depend on neither the style nor
 * the font.
 */
#include "controles/ligne_liste.h"

#include <QPainter>

namespace {
constexpr int hauteur_ligne = 16;
}

QSize LigneListe::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height is fixed whatever the font; a larger one is not given more room.
    return QSize(option.rect.width(), hauteur_ligne);
}

void LigneListe::paint(QPainter* peintre, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool choisie = option.state & QStyle::State_Selected;
    // The view paints its rows with one painter, so the pen and font set here must not reach the
    // next row.
    peintre->save();
    peintre->fillRect(option.rect, option.palette.brush(choisie ? QPalette::Highlight : QPalette::Base));
    peintre->setPen(option.palette.color(choisie ? QPalette::HighlightedText : QPalette::Text));
    peintre->setFont(option.font);
    peintre->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    peintre->restore();
}
