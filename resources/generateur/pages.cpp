/*
 * Paints the two page backgrounds of the organiser: a ring binder open on two sheets for the
 * calendar, and a spiral pad for notes. Both build up from the bottom: marbled cover, sunken
 * inside edge, paper with its ruling, metal parts, and the wooden frame last, over the borders.
 * Coordinates are fixed pixels of a 387 x 278 page, and several depend on each other, such as the
 * ruling and the curled corner. The text is not drawn here; the ruling only leaves places for it.
 */
#include "familles.h"
#include "textures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace {

// The inner rectangles of both page functions repeat 387 and 278 as plain numbers, so a new size
// must be carried there too.
const QSize taille_page(387, 278);
const int largeur_cadre = 8;
const QColor papier(253, 252, 247);

// The binder's cover: dark blue-green cloth inside the frame.
QImage couverture()
{
    return marbre(taille_page, {QColor(26, 52, 50), QColor(44, 78, 72), QColor(60, 96, 88), 30.0, 0.15}, 41);
}

// Mirrors a point across the line through a and b: t locates the foot of the perpendicular, and
// the mirror image lies as far beyond it. The two points must differ, or the division is by zero.
QPointF reflet(QPointF point, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double t = QPointF::dotProduct(point - a, d) / QPointF::dotProduct(d, d);
    const QPointF pied = a + d * t;
    return pied * 2 - point;
}

// A sheet whose outer bottom corner is curled up over it. `vers_gauche` tells
// on which side that corner lies.
void feuille(QPainter& p, const QRectF& r, bool vers_gauche, double ombre_dos)
{
    const double w = 30, h = 20;
    const QPointF coin = vers_gauche ? r.bottomLeft() : r.bottomRight();
    // Points from the corner towards the inside of the sheet, so one set of offsets serves both
    // sides.
    const double sens = vers_gauche ? 1 : -1;
    const QPointF a(coin.x(), coin.y() - h), c(coin.x() + sens * w, coin.y());

    QPainterPath contour;
    contour.moveTo(r.topLeft());
    contour.lineTo(r.topRight());
    // The corner is replaced by the cut from a to c. The outline runs clockwise, so the left sheet
    // meets c first and the right sheet meets a first.
    if (vers_gauche) {
        contour.lineTo(r.bottomRight());
        contour.lineTo(c);
        contour.lineTo(a);
    } else {
        contour.lineTo(a);
        contour.lineTo(c);
        contour.lineTo(r.bottomLeft());
    }
    contour.closeSubpath();

    // The sheets below peek out where the corner is lifted.
    QPainterPath dessous;
    // It keeps its square corner and sticks out by 1.5 on the outer side and below, which makes it
    // visible past the cut.
    dessous.addRect(r.adjusted(vers_gauche ? -1.5 : 0, 0, vers_gauche ? 0 : 1.5, 1.5));
    ombre_portee(p, dessous, QPointF(1, 2), 90, 3);
    p.setPen(QPen(QColor(150, 150, 140), 0.8));
    p.setBrush(QColor(236, 234, 226));
    p.drawPath(dessous);

    ombre_portee(p, contour, QPointF(0.5, 1), 60, 1);
    QLinearGradient dos(r.topLeft(), r.topRight());
    // darker() takes a percentage, so 14 gives 114, slightly darker paper, and 0 would leave the
    // colour as it is. The shade fades out within a tenth of the width from the spine.
    const QColor vers_reliure = papier.darker(100 + int(ombre_dos));
    dos.setColorAt(vers_gauche ? 1.0 : 0.0, vers_reliure);
    dos.setColorAt(vers_gauche ? 0.9 : 0.1, papier);
    dos.setColorAt(vers_gauche ? 0.0 : 1.0, papier);
    p.setBrush(dos);
    p.setPen(QPen(QColor(170, 168, 160), 0.8));
    p.drawPath(contour);

    // The lifted flap, curled: its free corner is the sheet corner folded over.
    const QPointF pointe = reflet(coin, a, c);
    QPainterPath rabat;
    rabat.moveTo(a);
    // Control points pushed off the middle of each side bow the edges, so the flap looks curled
    // and not flat.
    rabat.quadTo((a + pointe) / 2 + QPointF(sens * 3, 2), pointe);
    rabat.quadTo((c + pointe) / 2 + QPointF(sens * 2, 3), c);
    rabat.closeSubpath();
    ombre_portee(p, rabat, QPointF(sens * 2, -2), 120, 3);
    QLinearGradient pli((a + c) / 2, pointe);
    pli.setColorAt(0, QColor(176, 174, 166));
    pli.setColorAt(0.45, QColor(250, 249, 244));
    pli.setColorAt(1, QColor(210, 208, 198));
    p.setBrush(pli);
    p.setPen(QPen(QColor(140, 138, 130), 0.8));
    p.drawPath(rabat);
}

void trou(QPainter& p, QPointF c)
{
    p.setPen(QPen(QColor(150, 150, 150), 0.8));
    p.setBrush(QColor(30, 40, 38));
    p.drawEllipse(c, 4.2, 3.4);
}

// A ring of the binder seen from above: an arch from a hole in the left sheet
// over the spine to a hole in the right sheet.
void anneau(QPainter& p, double y, double gauche, double droite)
{
    // Holes come first so that the ends of the arch cover them.
    trou(p, QPointF(gauche, y));
    trou(p, QPointF(droite, y));
    const double milieu = (gauche + droite) / 2;
    QPainterPath arche;
    arche.moveTo(gauche, y + 1);
    // The curve does not reach its control points: its top is near y - 17.75, a quarter of y + 1
    // plus three quarters of y - 24.
    arche.cubicTo(gauche - 1, y - 24, droite + 1, y - 24, droite, y + 1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 70), 7, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(arche.translated(2, 4));
    QLinearGradient metal(milieu, y - 22, milieu, y + 2);
    metal.setColorAt(0, QColor(252, 252, 255));
    metal.setColorAt(0.3, QColor(180, 184, 192));
    metal.setColorAt(0.65, QColor(100, 104, 114));
    metal.setColorAt(1, QColor(60, 62, 70));
    // The same arch at width 7, then at 5 with the metal gradient, leaves a dark rim of one pixel
    // on both sides.
    p.setPen(QPen(QColor(50, 52, 60), 7, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(arche);
    p.setPen(QPen(QBrush(metal), 5, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(arche);
    QPainterPath reflet_haut;
    reflet_haut.moveTo(gauche + 1, y - 6);
    reflet_haut.cubicTo(gauche + 2, y - 17, milieu - 2, y - 18.5, milieu + 5, y - 17);
    p.setPen(QPen(QColor(255, 255, 255, 220), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(reflet_haut);
}

// The metal plate along the spine that carries the rings.
void mecanisme(QPainter& p, const QRectF& r)
{
    QPainterPath plaque;
    plaque.addRoundedRect(r, 4, 4);
    ombre_portee(p, plaque, QPointF(1.5, 2), 120, 2);
    QLinearGradient metal(r.topLeft(), r.topRight());
    metal.setColorAt(0, QColor(120, 124, 132));
    metal.setColorAt(0.3, QColor(236, 238, 242));
    metal.setColorAt(0.55, QColor(176, 180, 188));
    metal.setColorAt(1, QColor(92, 96, 104));
    p.setBrush(metal);
    p.setPen(QPen(QColor(60, 62, 70), 0.8));
    p.drawPath(plaque);
    for (double y : {r.top() + 8, r.bottom() - 8}) {
        QRadialGradient rivet(QPointF(r.center().x() - 1, y - 1), 3);
        rivet.setColorAt(0, Qt::white);
        rivet.setColorAt(1, QColor(90, 92, 100));
        p.setBrush(rivet);
        p.drawEllipse(QPointF(r.center().x(), y), 2.5, 2.5);
    }
}

QImage page_calendrier()
{
    QImage image = couverture();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF interieur(largeur_cadre, largeur_cadre, 387 - 2 * largeur_cadre, 278 - 2 * largeur_cadre);
    relief(p, interieur, 3, 120, true);
    // Fits the gap between the sheets, which runs from x 186.5 to 200.5.
    mecanisme(p, QRectF(188, 26, 11, 228));

    const QRectF gauche(12.5, 11.5, 174, 256), droite(200.5, 11.5, 174, 256);
    feuille(p, gauche, true, 14);
    feuille(p, droite, false, 14);

    // Light ruling under the thirteen hours, and the margin before the slots.
    p.setPen(QPen(QColor(150, 180, 220, 150), 1.0));
    for (int k = 0; k < 13; ++k) {
        const double y = 22 + 18 * k + 16.5;
        // The last rule, at y 254.5, is below the start of the curled corner at 247.5 and stops at
        // x 344, just before the cut meets the bottom edge at 344.5.
        p.drawLine(QPointF(212, y), QPointF(k == 12 ? 344 : 372, y));
    }
    p.setPen(QPen(QColor(220, 120, 120, 150), 1.0));
    p.drawLine(QPointF(247.5, 16), QPointF(247.5, 250));

    // Drawn after the sheets to lie over them; both holes are 9.5 pixels in from the sheet edges
    // at the spine.
    for (double y : {72.0, 210.0})
        anneau(p, y, 177, 210);
    // An image takes one painter at a time, so this one must end before the frame's painter
    // starts.
    p.end();
    QPainter cadre(&image);
    cadre_bois(cadre, QRect(QPoint(0, 0), taille_page), largeur_cadre, 77);
    return image;
}

// One turn of the wire spiral: in front from the hole over the top edge.
void spire(QPainter& p, double x, double haut_feuille)
{
    const QPointF trou_feuille(x, haut_feuille + 8);
    p.setPen(QPen(QColor(150, 150, 150), 0.8));
    p.setBrush(QColor(30, 44, 42));
    p.drawEllipse(trou_feuille, 2.3, 2.3);
    QPainterPath fil;
    fil.moveTo(trou_feuille);
    fil.cubicTo(x - 1, haut_feuille - 6, x + 5, haut_feuille - 9, x + 6, haut_feuille - 3);
    p.setBrush(Qt::NoBrush);
    // Three passes over one path: an offset shadow, the dark wire, then a thin light line moved up
    // and left as its shine.
    p.setPen(QPen(QColor(0, 0, 0, 100), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(fil.translated(1, 1.5));
    p.setPen(QPen(QColor(70, 72, 80), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(fil);
    p.setPen(QPen(QColor(235, 236, 240), 1.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(fil.translated(-0.4, -0.4));
}

QImage page_note()
{
    QImage image = couverture();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF interieur(largeur_cadre, largeur_cadre, 387 - 2 * largeur_cadre, 278 - 2 * largeur_cadre);
    relief(p, interieur, 3, 120, true);

    // This local name hides the function feuille; the pad's sheet is flat, without a curled
    // corner.
    const QRectF feuille(14.5, 24.5, 358, 243);
    QPainterPath contour;
    contour.addRect(feuille);
    QPainterPath dessous;
    dessous.addRect(feuille.adjusted(1, 1, 1.5, 2));
    ombre_portee(p, dessous, QPointF(1, 2), 90, 3);
    p.setPen(QPen(QColor(150, 150, 140), 0.8));
    p.setBrush(QColor(236, 234, 226));
    p.drawPath(dessous);
    p.setBrush(papier);
    p.setPen(QPen(QColor(170, 168, 160), 0.8));
    p.drawPath(contour);

    p.setPen(QPen(QColor(220, 120, 120, 160), 1.0));
    p.drawLine(QPointF(22.5, 26), QPointF(22.5, 266));
    p.setPen(QPen(QColor(150, 180, 220, 170), 1.0));
    p.drawLine(QPointF(16, 50.5), QPointF(371, 50.5));
    // The rules go on from 68.5 to 248.5; the next, at 266.5, would pass the limit.
    for (double y = 50.5 + 18; y < 266; y += 18)
        p.drawLine(QPointF(16, y), QPointF(371, y));

    // Coils stand at x 24 to 360; the last one ends at 366, still over the sheet, whose right edge
    // is 372.5.
    for (double x = 24; x < 366; x += 12)
        spire(p, x, feuille.top());
    p.end();
    QPainter cadre(&image);
    cadre_bois(cadre, QRect(QPoint(0, 0), taille_page), largeur_cadre, 77);
    return image;
}

} // namespace

Images dessine_pages()
{
    return {{"fond_calendrier1", page_calendrier()}, {"fond_note1", page_note()}};
}
