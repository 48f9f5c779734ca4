/*
 * Paints the small button glyphs, a speaker and a bell. A glyph starts as a path in a 100 x 100
 * box, is fitted to its own size by a_l_echelle, then goes through glyphe_16 or glyphe_256, so one
 * shape serves both looks. The speaker and the bell skip these steps and are drawn at a fixed
 * pixel size. dessine_glyphes pairs the results with the names that the generator turns into file
 * names. The bell multiplies its pixels by the shared echelle, which must therefore be set before
 * the call.
 */
#include "familles.h"
#include "textures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace {

// Shapes are drawn in a 100 x 100 box and scaled into the glyph.
QPainterPath coche()
{
    QPainterPath p;
    p.moveTo(4, 52);
    p.lineTo(22, 36);
    p.lineTo(40, 58);
    p.lineTo(80, 6);
    p.lineTo(96, 20);
    p.lineTo(42, 94);
    p.closeSubpath();
    return p;
}

// A bar centred on c, demi_x wide and demi_y high on each side.
QPainterPath trait(QPointF c, double demi_x, double demi_y)
{
    QPainterPath p;
    p.addRect(QRectF(c.x() - demi_x, c.y() - demi_y, 2 * demi_x, 2 * demi_y));
    return p;
}

QPainterPath croix(QPointF c, double demi_longueur, double demi_epaisseur)
{
    // The bars are united into one outline; as separate shapes, the pen would also stroke their
    // edges inside the crossing.
    return trait(c, demi_longueur, demi_epaisseur).united(trait(c, demi_epaisseur, demi_longueur));
}

QPainterPath plus() { return croix({50, 50}, 42, 12); }
QPainterPath moins() { return trait({50, 50}, 42, 12); }
// The cross covers y 4 to 64 and the bar 75 to 93; the gap of 11 keeps them apart, each with its
// own outline.
QPainterPath plus_moins() { return croix({50, 34}, 30, 9).united(trait({50, 84}, 38, 9)); }

QPainterPath fleche_gauche()
{
    QPainterPath p;
    p.moveTo(3, 50);
    p.lineTo(42, 6);
    p.lineTo(42, 30);
    p.lineTo(97, 30);
    p.lineTo(97, 70);
    p.lineTo(42, 70);
    p.lineTo(42, 94);
    p.closeSubpath();
    return p;
}

// Mirrors by x' = 100 - x: the tip at 3 lands on 97 and the shape stays in the box.
QPainterPath fleche_droite() { return QTransform(-1, 0, 0, 1, 100, 0).map(fleche_gauche()); }

QPainterPath a_l_echelle(const QPainterPath& forme, QSizeF taille, double marge)
{
    QTransform t;
    t.translate(marge, marge);
    // The extra 2 leaves room at the bottom right for the shadow: a 32-pixel glyph with margin 1
    // gets the factor 0.28 and spans 1 to 29. The scaling applies to the points before the
    // translation above, so the margin stays in pixels.
    t.scale((taille.width() - 2 * marge - 2) / 100.0, (taille.height() - 2 * marge - 2) / 100.0);
    return t.map(forme);
}

QImage vide(QSize taille)
{
    QImage image = image_vierge(taille, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The 16-colour look: flat colour, black outline, a hard grey shadow and a
// one-pixel light edge, no smoothing.
QImage glyphe_16(QSize taille, const QPainterPath& forme, QColor couleur, QColor clair)
{
    QImage image = vide(taille);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPainterPath f = a_l_echelle(forme, taille, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(128, 128, 128));
    p.drawPath(f.translated(2, 2));
    p.setBrush(couleur);
    p.setPen(QPen(Qt::black, 1));
    p.drawPath(f);
    p.setPen(QPen(clair, 1));
    p.setBrush(Qt::NoBrush);
    // Clipped to the shape, the outline moved by one pixel shows along the upper and left edges,
    // inside the black line; its lower right part falls outside.
    p.setClipPath(f);
    p.drawPath(f.translated(1, 1));
    return image;
}

// The 256-colour look: smooth edges, a gradient body, a soft shadow and a gloss.
QImage glyphe_256(QSize taille, const QPainterPath& forme, QColor couleur)
{
    QImage image = vide(taille);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath f = a_l_echelle(forme, taille, 2);
    ombre_portee(p, f, QPointF(1.5, 2), 120, 2);
    const QRectF r = f.boundingRect();
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, couleur.lighter(165));
    g.setColorAt(0.45, couleur);
    g.setColorAt(1, couleur.darker(170));
    p.setBrush(g);
    p.setPen(QPen(couleur.darker(240), 1.0));
    p.drawPath(f);
    // The gloss is a plain rectangle over the upper half: the clip cuts it to the shape, and its
    // fade to alpha 0 at mid-height leaves no seam.
    p.setClipPath(f);
    QLinearGradient reflet(r.topLeft(), QPointF(r.left(), r.center().y()));
    reflet.setColorAt(0, QColor(255, 255, 255, 150));
    reflet.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(reflet);
    p.drawRect(QRectF(r.topLeft(), QSizeF(r.width(), r.height() / 2)));
    return image;
}

QImage haut_parleur()
{
    QImage image = vide(QSize(16, 15));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath corps;
    corps.moveTo(1, 5);
    corps.lineTo(4, 5);
    corps.lineTo(8, 1);
    corps.lineTo(8, 13);
    corps.lineTo(4, 9);
    corps.lineTo(1, 9);
    corps.closeSubpath();
    p.setBrush(QColor(192, 192, 192));
    p.setPen(Qt::black);
    p.drawPath(corps);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(4, 6, 4, 8);
    p.setPen(Qt::black);
    // Angles count in sixteenths of a degree from three o'clock, so -60 to +60 opens the waves to
    // the right.
    p.drawArc(QRect(6, 4, 5, 6), -60 * 16, 120 * 16);
    p.drawArc(QRect(5, 2, 8, 10), -60 * 16, 120 * 16);
    p.drawArc(QRect(4, 0, 11, 14), -60 * 16, 120 * 16);
    return image;
}

// Drawn pixel by pixel: X black, g grey, s silver, w white highlight.
QImage cloche()
{
    static const char* const lignes[11] = {
        "....XXX....", "...XswgX...", "..XswsggX..", "..XswsggX..", "..XswsggX..", ".XswssgggX.",
        ".XswssgggX.", "XXXXXXXXXXX", "....XgX....", ".....X.....", "...........",
    };
    QImage image(11, 11, QImage::Format_RGB32);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            // Characters without a case, the dot included, stay white. RGB32 has no alpha, so the
            // bell sits on an opaque white square.
            QColor c = Qt::white;
            switch (lignes[y][x]) {
            case 'X': c = Qt::black; break;
            case 'g': c = QColor(128, 128, 128); break;
            case 's': c = QColor(192, 192, 192); break;
            default: break;
            }
            image.setPixelColor(x, y, c);
        }
    // Pixel art: each pixel becomes a square of pixels, edges stay hard.
    QImage dense = image.scaled(image.size() * echelle, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // At echelle 2 the 22 x 22 pixels still count as 11 x 11 when painted.
    dense.setDevicePixelRatio(echelle);
    return dense;
}

} // namespace

Images dessine_glyphes()
{
    const QColor vert(0, 128, 0), citron(0, 255, 0), rouge(255, 0, 0), rose(255, 128, 128),
        bleu(0, 0, 255), ciel(0, 255, 255), jaune(255, 255, 0), blanc(255, 255, 255);
    const QSize grand(32, 32), moyen(40, 38);
    return {
        {"coche1", glyphe_16(QSize(25, 25), coche(), vert, citron)},
        {"plus1", glyphe_16(grand, plus(), vert, citron)},
        {"pm1", glyphe_16(grand, plus_moins(), bleu, ciel)},
        {"moins1", glyphe_16(grand, moins(), rouge, rose)},
        {"fleche_g1", glyphe_16(QSize(63, 39), fleche_gauche(), jaune, blanc)},
        {"fleche_d1", glyphe_16(QSize(63, 39), fleche_droite(), jaune, blanc)},
        {"coche2", glyphe_256(moyen, coche(), QColor(40, 160, 50))},
        {"plus2", glyphe_256(moyen, plus(), QColor(40, 160, 50))},
        {"pm2", glyphe_256(moyen, plus_moins(), QColor(40, 90, 200))},
        {"moins2", glyphe_256(moyen, moins(), QColor(210, 40, 30))},
        {"fleche_g2", glyphe_256(QSize(50, 35), fleche_gauche(), QColor(230, 170, 30))},
        {"fleche_d2", glyphe_256(QSize(50, 36), fleche_droite(), QColor(230, 170, 30))},
        {"haut_parleur", haut_parleur()},
        {"cloche", cloche()},
    };
}
