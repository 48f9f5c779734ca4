#include "familles.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace {

const int cote = 32;
// Tip of the raised index finger in the upward hand.
const QPoint bout_index(12, 0);

void membre(QPainter& p, const QRectF& r, double arrondi)
{
    QPainterPath forme;
    forme.addRoundedRect(r, arrondi, arrondi);
    p.drawPath(forme);
}

// A white gloved hand, index finger raised, the other fingers folded.
QImage main_haut()
{
    QImage image(cote, cote, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(Qt::white);
    membre(p, QRectF(3.5, 13.5, 6, 11), 3);       // thumb
    membre(p, QRectF(7.5, 14.5, 21, 13), 4);      // palm
    membre(p, QRectF(14.5, 11.5, 5, 8), 2.5);     // folded middle finger
    membre(p, QRectF(19.5, 12, 4.5, 7.5), 2.2);   // folded ring finger
    membre(p, QRectF(24, 13.5, 4.5, 6.5), 2.2);   // folded little finger
    membre(p, QRectF(9.5, 0.5, 5, 17), 2.5);      // index
    p.setBrush(QColor(90, 130, 220));
    p.drawRect(QRectF(10.5, 27.5, 15, 4));        // cuff
    return image;
}

} // namespace

Images dessine_curseurs()
{
    const QImage haut = main_haut();
    // Turned a quarter to the left, the raised finger points at the left edge.
    const QImage gauche = haut.transformed(QTransform().rotate(-90));
    const QPoint bout_gauche(bout_index.y(), cote - 1 - bout_index.x());
    const QImage droite = gauche.mirrored(true, false);
    const QPoint bout_droite(cote - 1 - bout_gauche.x(), bout_gauche.y());
    return {
        {"main_gauche", gauche, bout_gauche},
        {"main_droite", droite, bout_droite},
        {"main_haut", haut, bout_index},
    };
}
