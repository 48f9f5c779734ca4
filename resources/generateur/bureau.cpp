/*
 * Draws the desk background, its two clock pictures and the two calculator faces, in a plain and a
 * rich style chosen by the `riche` flag. dessine_bureau starts from bare marble, paints the plain
 * dial, the calculator and three bars on a copy, and cuts the plain clock out of the result. The
 * rich clock is painted on a cut of the bare marble instead. Coordinates are picture pixels,
 * except in sans_le_bas, which walks real pixels and so multiplies by echelle.
 */
#include "familles.h"
#include "textures.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QConicalGradient>
#include <QLinearGradient>
#include <cmath>

namespace {

const QSize taille_bureau(411, 455);
const QPoint place_horloge1(252, 4), place_horloge2(251, 4);
// Counted from the corner of each clock picture, not of the desk. On the desk the dials are
// centred at (252+73, 4+69) = (325, 73) and (251+77, 4+74) = (328, 78).
const QPoint centre_horloge1(73, 69), centre_horloge2(77, 74);
const QPoint place_calculette(14, 16);
// The page panels start at this height of the desk, under the bottom rows of the clocks.
const int haut_des_pages = 147;
const QSize taille_calculette(218, 122);

// A key's cell, counted from the calculator's top left corner. The height is not stored: touche()
// gives every key the same.
struct Touche
{
    int gauche, haut, largeur;
    QColor couleur;
};

const QColor vert(104, 178, 92), rouge(212, 74, 62), brun(170, 118, 70), gris_vert(150, 172, 146);

// Under the seventeen key labels of the calculator, row by row.
const Touche touches[] = {
    {7, 39, 30, vert},   {41, 39, 30, vert},  {75, 39, 30, vert},  {109, 39, 30, rouge},
    {147, 39, 30, brun}, {181, 39, 30, brun}, {7, 66, 30, vert},   {41, 66, 30, vert},
    {75, 66, 30, vert},  {109, 66, 30, vert}, {147, 66, 30, brun}, {181, 66, 30, brun},
    {7, 93, 30, vert},   {41, 93, 30, vert},  {75, 93, 30, vert},  {109, 93, 30, vert},
    {147, 93, 63, gris_vert},
};

QPainterPath cercle(QPointF centre, double rayon)
{
    QPainterPath p;
    p.addEllipse(centre, rayon, rayon);
    return p;
}

// A dark circle shifted up and left and a light one shifted down and right make the line look cut
// into the stone, as if lit from the top left.
void anneau_grave(QPainter& p, QPointF c, double rayon)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 120), 1.6));
    p.drawEllipse(c - QPointF(0.6, 0.6), rayon, rayon);
    p.setPen(QPen(QColor(255, 225, 205, 90), 1.2));
    p.drawEllipse(c + QPointF(0.7, 0.7), rayon, rayon);
}

// Painted from the bottom up: shadow, body, rim. The rich gradient holds its own highlight; the
// plain stud gets a small pale dot for it at the end.
void clou(QPainter& p, QPointF c, double r, bool riche)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(c + QPointF(0.8, 1.0), r, r);
    if (riche) {
        QRadialGradient g(c - QPointF(r * 0.4, r * 0.4), r * 1.4);
        g.setColorAt(0, QColor(255, 246, 200));
        g.setColorAt(0.35, QColor(222, 180, 84));
        g.setColorAt(1, QColor(110, 74, 22));
        p.setBrush(g);
    } else {
        p.setBrush(QColor(206, 164, 72));
    }
    p.setPen(QPen(QColor(80, 50, 16), 0.8));
    p.drawEllipse(c, r, r);
    if (!riche) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 240, 190));
        p.drawEllipse(c - QPointF(r * 0.35, r * 0.35), r * 0.35, r * 0.35);
    }
}

// The dial: a plate of darker marble in an engraved groove, a raised polished
// ring, twelve studs for the hours and the centre stud where the hands start.
void cadran(QPainter& p, QPointF c, double rayon, bool riche, quint32 graine)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Drawn centred on the dial, so a plate 400 wide fills the clip for a radius up to 200.
    const QImage plaque = marbre(QSize(400, 400), marbre_rouge_brun(), graine);
    // This inner save keeps the clip to the plate and its shading; the groove and the ring's
    // shadow are drawn after it is lifted.
    p.save();
    p.setClipPath(cercle(c, rayon));
    p.drawImage(QPointF(c.x() - 200, c.y() - 200), plaque);
    QRadialGradient creux(c, rayon);
    creux.setColorAt(0.8, QColor(0, 0, 0, 0));
    creux.setColorAt(1, QColor(0, 0, 0, 90));
    p.fillRect(QRectF(c.x() - rayon, c.y() - rayon, 2 * rayon, 2 * rayon), creux);
    p.restore();
    anneau_grave(p, c, rayon);

    // Raised ring.
    const double exterieur = rayon - 4, interieur = rayon - 11;
    // For a radius of 64 the ring runs from 60 in to 53, and the hour studs sit at 45.
    QPainterPath anneau = cercle(c, exterieur) - cercle(c, interieur);
    ombre_portee(p, anneau, QPointF(1.5, 2), 90, 2);
    if (riche) {
        // The sweep starts at the upper right, its brightest point, and is darkest at the lower
        // left. The first and last colours must be equal, or a seam would show at 45 degrees.
        QConicalGradient reflet(c, 45);
        reflet.setColorAt(0.0, QColor(236, 160, 130));
        reflet.setColorAt(0.25, QColor(150, 58, 40));
        reflet.setColorAt(0.5, QColor(96, 28, 18));
        reflet.setColorAt(0.75, QColor(160, 66, 46));
        reflet.setColorAt(1.0, QColor(236, 160, 130));
        p.setBrush(reflet);
    } else {
        p.setBrush(QColor(150, 60, 42));
    }
    p.setPen(QPen(QColor(60, 14, 8), 1.0));
    p.drawPath(anneau);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 210, 190, riche ? 150 : 120), 1.2));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock: this one
    // goes from 60 to 180 degrees, over the top left of the ring.
    p.drawArc(QRectF(c.x() - exterieur + 1.5, c.y() - exterieur + 1.5, 2 * exterieur - 3, 2 * exterieur - 3),
              60 * 16, 120 * 16);
    p.setPen(QPen(QColor(40, 8, 4, 140), 1.2));
    p.drawArc(QRectF(c.x() - interieur - 1, c.y() - interieur - 1, 2 * interieur + 2, 2 * interieur + 2), 60 * 16,
              120 * 16);

    const double rayon_clous = interieur - 8;
    for (int h = 0; h < 12; ++h) {
        const double a = h * M_PI / 6;
        // The studs at twelve, three, six and nine are larger.
        const double r = (h % 3 == 0) ? 3.6 : 2.5;
        // Hour 0 is at the top and y grows downward, hence sine for x and minus cosine for y: h =
        // 3 gives (1, 0), three o'clock.
        clou(p, c + QPointF(std::sin(a) * rayon_clous, -std::cos(a) * rayon_clous), r, riche);
    }
    clou(p, c, 4.5, riche);
    p.restore();
}

void touche(QPainter& p, const Touche& t, bool riche)
{
    // The inset leaves a gap between neighbours: a cell 30 wide holds a 27 by 19 ellipse. The 63
    // wide cell holds a 60 by 19 bar whose radius of 9.5, half its height, makes round ends.
    const QRectF place(t.gauche + 1.5, t.haut + 1.5, t.largeur - 3, 19);
    QPainterPath forme;
    if (t.largeur > 30)
        forme.addRoundedRect(place, 9.5, 9.5);
    else
        forme.addEllipse(place);
    ombre_portee(p, forme, QPointF(1.2, 1.6), 110, 2);
    if (riche) {
        QRadialGradient g(place.center() - QPointF(place.width() * 0.18, place.height() * 0.3),
                          place.width() * 0.75);
        g.setColorAt(0, t.couleur.lighter(150));
        g.setColorAt(0.55, t.couleur);
        g.setColorAt(1, t.couleur.darker(170));
        p.setBrush(g);
    } else {
        p.setBrush(t.couleur);
    }
    p.setPen(QPen(t.couleur.darker(260), 1.0));
    p.drawPath(forme);
    p.setPen(QPen(QColor(255, 255, 255, riche ? 150 : 110), 1.0));
    p.setBrush(Qt::NoBrush);
    // A highlight along the top edge, from 40 to 140 degrees.
    p.drawArc(place.adjusted(2, 1.5, -2, -2), 40 * 16, 100 * 16);
}

QImage face_calculette(bool riche)
{
    QImage image = marbre(taille_calculette, marbre_rouge_brun(), riche ? 61 : 60);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    relief(p, QRectF(0, 0, 218, 122), 3, riche ? 150 : 120);
    // The display sits in a shallow recess; the strip itself stays plain marble.
    relief(p, QRectF(9, 9, 203, 25), 2, 120, true);
    for (const Touche& t : touches)
        touche(p, t, riche);
    return image;
}

void barre(QPainter& p, const QRectF& place, const QColor& couleur)
{
    QPainterPath forme;
    forme.addRoundedRect(place, 4, 4);
    ombre_portee(p, forme, QPointF(1.5, 2), 120, 2);
    QLinearGradient g(place.topLeft(), place.bottomLeft());
    g.setColorAt(0, couleur.lighter(135));
    g.setColorAt(0.5, couleur);
    g.setColorAt(1, couleur.darker(140));
    p.setBrush(g);
    p.setPen(QPen(couleur.darker(250), 1.0));
    p.drawPath(forme);
    p.setPen(QPen(QColor(255, 255, 255, 120), 1.0));
    // The line starts and stops 4 short of the ends, the corner radius, so it stays on the
    // straight part of the edge.
    p.drawLine(place.topLeft() + QPointF(4, 1.5), place.topRight() + QPointF(-4, 1.5));
}

QImage bureau_nu()
{
    QImage image = marbre(taille_bureau, marbre_rouge(), 11);
    QPainter p(&image);
    relief(p, QRectF(QPointF(0, 0), QSizeF(taille_bureau)), 3, 110);
    return image;
}

// The rows of a clock picture that lie over a page are left transparent, so the
// page shows there whichever of the two widgets lies on top.
QImage sans_le_bas(QImage horloge, int haut_sur_le_bureau)
{
    // The picture needs an alpha channel, or the cleared pixels would stay opaque.
    horloge = horloge.convertToFormat(QImage::Format_ARGB32);
    // setPixel counts real pixels. A clock placed at height 4 keeps 147 - 4 = 143 rows, so at
    // echelle 2 clearing starts at row 286.
    for (int y = (haut_des_pages - haut_sur_le_bureau) * echelle; y < horloge.height(); ++y)
        for (int x = 0; x < horloge.width(); ++x)
            horloge.setPixel(x, y, qRgba(0, 0, 0, 0));
    return horloge;
}

} // namespace

Images dessine_bureau()
{
    const QImage nu = bureau_nu();
    // The two share their pixels until the painter opens on `bureau`, which then gets its own
    // copy; `nu` stays bare for the second clock.
    QImage bureau = nu;
    const QImage calculette1 = face_calculette(false);
    {
        // The block ends this painter before the finished desk is cut and returned below.
        QPainter p(&bureau);
        p.setRenderHint(QPainter::Antialiasing, true);
        cadran(p, place_horloge1 + centre_horloge1, 64, false, 21);
        QPainterPath plaque;
        plaque.addRect(QRectF(place_calculette, taille_calculette));
        ombre_portee(p, plaque, QPointF(2, 3), 140, 3);
        // The same picture is returned as calculette1, so it matches the one painted into the
        // desk.
        p.drawImage(place_calculette, calculette1);
        barre(p, QRectF(20, 429, 133, 21), QColor(232, 200, 58));
        barre(p, QRectF(174, 428, 133, 21), QColor(92, 168, 78));
        barre(p, QRectF(324, 428, 71, 21), QColor(128, 18, 22));
    }

    // Cut from the bare desk: the plain dial is centred almost 6 pixels away and is only 2 smaller
    // in radius, so its edge would stick out from under the rich one.
    QImage horloge2 = decoupe(nu, QRect(place_horloge2, QSize(154, 154)));
    {
        QPainter p(&horloge2);
        cadran(p, centre_horloge2, 66, true, 22);
    }
    return {
        {"fond1", bureau},
        {"horloge1", sans_le_bas(decoupe(bureau, QRect(place_horloge1, QSize(154, 154))), place_horloge1.y())},
        {"horloge2", sans_le_bas(horloge2, place_horloge2.y())},
        {"calculette1", calculette1},
        {"calculette2", face_calculette(true)},
    };
}
