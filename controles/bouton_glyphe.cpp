/*
 * Draws a push button either in Qt's own way or with its picture held at a fixed distance from the
 * left edge. Picture, caption and state stay in the ordinary QPushButton properties, so both ways
 * of painting read the same data; the sign of the margin alone chooses between them at each paint.
 */
#include "controles/bouton_glyphe.h"

#include "resources/ressources.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

constexpr int espace_apres_glyphe = 4;

} // namespace

BoutonGlyphe::BoutonGlyphe(QWidget* parent, const QString& nom, const QRect& place, const QString& bulle)
    : QPushButton(parent)
{
    setObjectName(nom);
    setGeometry(place);
    setToolTip(bulle);
    // Inside a dialog Qt makes push buttons auto-default, and Enter would press the one that has
    // the focus.
    setAutoDefault(false);
}

void BoutonGlyphe::pose_glyphe(const QString& ressource)
{
    const QPixmap image = bitmap_ressource(ressource);
    setIcon(QIcon(image));
    setIconSize(image.deviceIndependentSize().toSize());
}

void BoutonGlyphe::fixe_marge_glyphe(int marge)
{
    marge_ = marge;
    update();
}

void BoutonGlyphe::paintEvent(QPaintEvent* evenement)
{
    if (marge_ < 0) {
        QPushButton::paintEvent(evenement);
        return;
    }
    QStylePainter peintre(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only the bevel comes from the style: the full control would also draw the icon and caption,
    // centred.
    peintre.drawControl(QStyle::CE_PushButtonBevel, option);

    // A pressed button shows its content one pixel down and right.
    const QPoint enfonce = isDown() ? QPoint(1, 1) : QPoint();
    const QPixmap glyphe = icon().pixmap(iconSize(), devicePixelRatio(),
                                         isEnabled() ? QIcon::Normal : QIcon::Disabled);
    const QPoint coin(marge_, (height() - iconSize().height()) / 2);
    peintre.drawPixmap(coin + enfonce, glyphe);
    // With a margin of 6 and a picture 16 wide, the caption starts at 6 + 16 + 4 = 26.
    const int gauche = marge_ + iconSize().width() + espace_apres_glyphe;
    const QRect place_texte(QPoint(gauche, 0) + enfonce, QSize(width() - gauche, height()));
    peintre.drawItemText(place_texte, Qt::AlignLeft | Qt::AlignVCenter, option.palette, isEnabled(), text(),
                         QPalette::ButtonText);
}
