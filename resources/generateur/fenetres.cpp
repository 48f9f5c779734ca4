/*
 * Draws the backgrounds of the splash, the menu, the alarm message and the About window. The
 * splash and About share a gradient sky strewn with stars by ciel_etoile; the menu and the message
 * come in a plain and a rich style and share plaque for their plates. Painting goes from back to
 * front, so the order of the calls decides what tints or covers what. Sizes and positions are in
 * picture pixels.
 */
#include "familles.h"
#include "textures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace {

void ciel_etoile(QPainter& p, const QRect& zone, quint32 graine, int densite)
{
    Hasard hasard(graine);
    p.setPen(Qt::NoPen);
    // `densite` is the area per star, so a larger value gives fewer: 324 x 200 / 160 makes 405
    // stars for the splash.
    for (int i = 0; i < zone.width() * zone.height() / densite; ++i) {
        // Separate variables fix the order of the two draws; as arguments of one call, the
        // compiler could take them either way round and mirror the sky.
        const double x = hasard.suivant(), y = hasard.suivant();
        const QPointF s(zone.left() + x * zone.width(), zone.top() + y * zone.height());
        // The cube makes most stars faint: a draw of 0.5 gives 0.125, so an alpha of 91 and a
        // radius of 0.575.
        const double eclat = std::pow(hasard.suivant(), 3);
        p.setBrush(QColor(220, 232, 255, 70 + int(eclat * 170)));
        p.drawEllipse(s, 0.5 + eclat * 0.6, 0.5 + eclat * 0.6);
    }
}

QImage splash()
{
    QImage image = image_vierge(QSize(324, 200), QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient ciel(0, 0, 0, 200);
    ciel.setColorAt(0, QColor(10, 24, 84));
    ciel.setColorAt(0.55, QColor(30, 70, 170));
    ciel.setColorAt(1, QColor(14, 34, 110));
    // image.rect() is in real pixels, so at echelle 2 it reaches past the picture; the painter
    // clips the excess.
    p.fillRect(image.rect(), ciel);
    ciel_etoile(p, QRect(0, 0, 324, 200), 3, 160);
    // A glow behind the name written over the picture.
    QRadialGradient lueur(QPointF(162, 136), 150);
    lueur.setColorAt(0, QColor(110, 160, 255, 90));
    lueur.setColorAt(1, QColor(110, 160, 255, 0));
    p.fillRect(image.rect(), lueur);
    // Drawn after the glow, which would otherwise tint it.
    dessine_sphere_etoilee(p, QPointF(162, 54), 28, 0.4);
    relief(p, QRectF(0, 0, 324, 200), 3, 140);
    return image;
}

// The rich style counts on the caller having turned antialiasing on; the plain one turns it off
// and leaves it on at the end. Pen and brush come back changed, so callers set their own again
// before drawing more.
void plaque(QPainter& p, const QRectF& r, const QColor& couleur, bool riche)
{
    QPainterPath forme;
    forme.addRoundedRect(r, riche ? 7 : 3, riche ? 7 : 3);
    if (riche) {
        ombre_portee(p, forme, QPointF(1.5, 2), 110, 2);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, couleur.lighter(112));
        g.setColorAt(0.5, couleur);
        g.setColorAt(1, couleur.darker(118));
        p.setBrush(g);
        p.setPen(QPen(couleur.darker(190), 1.0));
        p.drawPath(forme);
        p.setPen(QPen(QColor(255, 255, 255, 170), 1.0));
        p.drawLine(r.topLeft() + QPointF(6, 1.5), r.topRight() + QPointF(-6, 1.5));
    } else {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(couleur);
        p.drawRect(r);
        relief(p, r, 2, 200);
        p.setPen(QColor(0, 0, 0, 200));
        p.setBrush(Qt::NoBrush);
        // Without antialiasing the outline falls just outside the fill: a plate at x = 77, 81
        // wide, fills columns 77 to 157 and is outlined at 76 and 158.
        p.drawRect(r.adjusted(-1, -1, 0, 0));
        p.setRenderHint(QPainter::Antialiasing, true);
    }
}

// The six words of the general menu, each on its plate.
const QRectF mots_menu[] = {{0, 14, 132, 19}, {0, 52, 131, 16}, {0, 88, 131, 19},
                            {0, 124, 131, 16}, {0, 160, 131, 16}, {0, 196, 131, 16}};

QImage menu(bool riche)
{
    QImage image;
    if (riche)
        image = marbre(QSize(132, 232), {QColor(214, 210, 204), QColor(246, 244, 240), QColor(150, 140, 140), 45.0, 0.55}, 51);
    else {
        image = image_vierge(QSize(132, 232), QImage::Format_RGB32);
        image.fill(QColor(192, 192, 192));
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const QRectF& mot : mots_menu) {
        // Only the middle height of a word counts here; its plate always has the same size. The
        // first word, 14 to 33, is centred at 23.5, so its plate runs from 11 to 36.
        const QRectF r(7.5, mot.center().y() - 12.5, 117, 25);
        plaque(p, r, riche ? QColor(250, 236, 196) : QColor(255, 255, 224), riche);
    }
    if (riche) {
        relief(p, QRectF(0, 0, 132, 232), 4, 170);
        p.setPen(QPen(QColor(128, 18, 22), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(4.5, 4.5, 122, 222));
    } else {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline covers one pixel more than the rectangle's size, so 131 by 231
        // reaches the last column and row of a 132 by 232 picture.
        p.drawRect(0, 0, 131, 231);
        relief(p, QRectF(1, 1, 130, 230), 2, 220);
    }
    return image;
}

QImage message(bool riche)
{
    QImage image;
    // Left without a device: each style makes its own image first, and begin() opens the painter
    // on it.
    QPainter p;
    if (riche) {
        image = marbre(QSize(231, 161), marbre_rouge(), 71);
        p.begin(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        relief(p, QRectF(0, 0, 231, 161), 3, 140);
        const QRectF papier_note(15.5, 13.5, 200, 134);
        QPainterPath forme;
        forme.addRoundedRect(papier_note, 5, 5);
        // The negative offset throws this shadow up and left, against the plate's, which falls
        // down and right.
        ombre_portee(p, forme, QPointF(-1, -1), 140, 2);
        QLinearGradient g(papier_note.topLeft(), papier_note.bottomRight());
        g.setColorAt(0, QColor(255, 252, 236));
        g.setColorAt(1, QColor(240, 230, 200));
        p.setBrush(g);
        p.setPen(QPen(QColor(90, 20, 16), 1.0));
        p.drawPath(forme);
        plaque(p, QRectF(76.5, 119.5, 82, 22), QColor(226, 196, 136), true);
    } else {
        image = image_vierge(QSize(231, 161), QImage::Format_RGB32);
        image.fill(QColor(255, 255, 200));
        p.begin(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 128));
        // Four bands 8 wide frame the picture: the far ones start at 161 - 8 = 153 and 231 - 8 =
        // 223.
        p.drawRect(0, 0, 231, 8);
        p.drawRect(0, 153, 231, 8);
        p.drawRect(0, 0, 8, 161);
        p.drawRect(223, 0, 8, 161);
        p.setPen(QColor(255, 255, 0));
        p.setBrush(Qt::NoBrush);
        // The yellow line runs from 10 to 220 across and 10 to 150 down, leaving two pixels of
        // background between it and the bands on every side.
        p.drawRect(10, 10, 210, 140);
        plaque(p, QRectF(77, 120, 81, 21), QColor(192, 192, 192), false);
    }
    return image;
}

QImage a_propos()
{
    QImage image = image_vierge(QSize(322, 213), QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient ciel(0, 0, 0, 213);
    ciel.setColorAt(0, QColor(8, 20, 70));
    ciel.setColorAt(0.5, QColor(24, 52, 140));
    ciel.setColorAt(1, QColor(6, 14, 52));
    p.fillRect(image.rect(), ciel);
    QRadialGradient nebuleuse(QPointF(230, 50), 120);
    nebuleuse.setColorAt(0, QColor(150, 110, 220, 70));
    nebuleuse.setColorAt(1, QColor(150, 110, 220, 0));
    p.fillRect(image.rect(), nebuleuse);
    // The stars come after the nebula and keep their own colour, unlike those of the splash, which
    // lie under its glow.
    ciel_etoile(p, QRect(0, 0, 322, 213), 8, 160);
    // The logo plays in a frame at the top left.
    p.setPen(QPen(QColor(230, 190, 90), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(9.5, 1.5, 103, 103), 2, 2);
    // The half coordinate centres the line on row 178; at a whole number, antialiasing would smear
    // it over two rows.
    p.drawLine(QPointF(40, 178.5), QPointF(282, 178.5));
    p.setPen(QPen(QColor(230, 190, 90, 120), 1.0));
    p.drawRect(QRectF(2.5, 2.5, 317, 208));
    return image;
}

} // namespace

// Every picture is drawn afresh at each call, so echelle must be set beforehand.
Images dessine_fenetres()
{
    return {
        {"splash", splash()},     {"menu1", menu(false)},       {"menu2", menu(true)},
        {"message1", message(false)}, {"message2", message(true)}, {"a_propos", a_propos()},
    };
}
