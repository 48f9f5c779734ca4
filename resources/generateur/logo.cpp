/*
 * Draws a sphere circled by a tilted ring of stars, as the frames of a turning logo and as icons.
 * dessine_sphere_etoilee places the stars for a given angle, then paints from back to front so
 * that the sphere hides the far half of the ring. The logo frames differ only in that angle, over
 * the same blue sky. icone_bureau reuses the 64-pixel icon for other sizes by changing the shared
 * echelle for the length of one drawing.
 */
#include "familles.h"
#include "textures.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const int nombre_etoiles = 12;
// Star sizes repeat every four stars, so a turn of a third brings the ring
// back onto itself: the thirteen frames share that third and the loop is seamless.
const double tailles[4] = {1.0, 0.45, 0.7, 0.45};
// Four stars out of twelve make 120 degrees, after which the sizes match again; this needs
// nombre_etoiles to be a multiple of 4. The 13 frames step by 120 / 13, about 9.2 degrees, and the
// next step would repeat the first frame.
const double periode = 2 * M_PI * 4 / nombre_etoiles;
const int nombre_images = 13;
// In degrees; negative lifts the right end. The stars and the orbit line share it and so stay on
// the same ellipse.
const double inclinaison = -18;

QPainterPath etoile(QPointF c, double r)
{
    QPainterPath p;
    for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart, starting at the top because y grows downward; odd ones fall
        // on the inner radius.
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double ri = (i % 2) ? r * 0.42 : r;
        const QPointF s = c + QPointF(std::cos(a) * ri, std::sin(a) * ri);
        i ? p.lineTo(s) : p.moveTo(s);
    }
    p.closeSubpath();
    return p;
}

void dessine_etoile(QPainter& p, QPointF c, double r)
{
    QRadialGradient halo(c, r * 2.2);
    halo.setColorAt(0, QColor(255, 250, 200, 170));
    halo.setColorAt(1, QColor(255, 250, 200, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(c, r * 2.2, r * 2.2);
    p.setBrush(QColor(255, 236, 120));
    p.setPen(QPen(QColor(190, 120, 20), 0.6));
    p.drawPath(etoile(c, r));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 240));
    p.drawEllipse(c, r * 0.25, r * 0.25);
}

struct Place
{
    QPointF centre;
    double profondeur; // -1 behind the sphere .. 1 in front
    double taille;
};

std::vector<Place> places_etoiles(QPointF centre, double rayon, double angle)
{
    QTransform incline;
    incline.translate(centre.x(), centre.y());
    incline.rotate(inclinaison);
    std::vector<Place> places;
    for (int i = 0; i < nombre_etoiles; ++i) {
        const double t = angle + i * 2 * M_PI / nombre_etoiles;
        // The half-axes 1.9 and 0.6 are those of orbite and must change with them.
        const QPointF local(std::cos(t) * rayon * 1.9, std::sin(t) * rayon * 0.6);
        const double profondeur = std::sin(t);
        // Nearer stars are larger: the last factor runs from 0.6 at the back to 1.0 in front. With
        // a radius of 20, star 0 at angle 0 gets 20 * 0.24 * 1.0 * 0.8 = 3.84.
        places.push_back({incline.map(local), profondeur, rayon * 0.24 * tailles[i % 4] * (0.8 + 0.2 * profondeur)});
    }
    return places;
}

void orbite(QPainter& p, QPointF centre, double rayon, bool devant)
{
    p.save();
    p.translate(centre);
    p.rotate(inclinaison);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(180, 210, 255, devant ? 110 : 60), rayon * 0.05));
    const QRectF ellipse(-rayon * 1.9, -rayon * 0.6, rayon * 3.8, rayon * 1.2);
    // Starting at -180 the arc passes through six o'clock, the lower half; there sin(t) is
    // positive, which places_etoiles counts as in front.
    p.drawArc(ellipse, devant ? -180 * 16 : 0, 180 * 16);
    p.restore();
}

void sphere(QPainter& p, QPointF c, double r)
{
    QRadialGradient corps(c - QPointF(r * 0.35, r * 0.4), r * 1.35);
    corps.setColorAt(0, QColor(255, 250, 215));
    corps.setColorAt(0.25, QColor(250, 196, 80));
    corps.setColorAt(0.7, QColor(200, 100, 24));
    corps.setColorAt(1, QColor(80, 28, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(corps);
    p.drawEllipse(c, r, r);
    // A bluish rim: the ground's light caught on the far side.
    QRadialGradient bord(c, r);
    // Inside 82 % of the radius this transparent stop holds, so only the outer edge is tinted.
    bord.setColorAt(0.82, QColor(120, 170, 255, 0));
    bord.setColorAt(1, QColor(120, 170, 255, 90));
    p.setBrush(bord);
    p.drawEllipse(c, r, r);
}

QImage fond_bleu(QSize taille, quint32 graine)
{
    QImage image = image_vierge(taille, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QRadialGradient ciel(QPointF(taille.width() * 0.5, taille.height() * 0.45), taille.width() * 0.75);
    ciel.setColorAt(0, QColor(46, 92, 190));
    ciel.setColorAt(0.6, QColor(22, 48, 128));
    ciel.setColorAt(1, QColor(8, 20, 70));
    p.fillRect(image.rect(), ciel);
    Hasard hasard(graine);
    for (int i = 0; i < taille.width() * taille.height() / 180; ++i) {
        // Separate declarators take x before y; as arguments of one call, their order would be up
        // to the compiler.
        const double x = hasard.suivant(), y = hasard.suivant();
        const QPointF s(x * taille.width(), y * taille.height());
        const int clarte = 90 + int(hasard.suivant() * 140);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 230, 255, clarte));
        p.drawEllipse(s, 0.6, 0.6);
    }
    return image;
}

QImage image_logo(int numero)
{
    QImage image = fond_bleu(QSize(100, 100), 5);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    dessine_sphere_etoilee(p, QPointF(50, 50), 20, numero * periode / nombre_images);
    return image;
}

QImage icone()
{
    QImage image = image_vierge(QSize(64, 64), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath carre;
    carre.addRoundedRect(QRectF(1, 1, 62, 62), 12, 12);
    peint_texture(p, carre, fond_bleu(QSize(64, 64), 9));
    p.setPen(QPen(QColor(10, 20, 60), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(carre);
    // Set after the border is stroked, or the outer half of its line would be cut off.
    p.setClipPath(carre);
    dessine_sphere_etoilee(p, QPointF(32, 33), 14, 0.3);
    return image;
}

} // namespace

// Far arc, far stars, sphere, near arc, near stars: this order alone gives the depth. A star at
// depth exactly 0 counts as near, so it is painted once. The save and restore keep the caller's
// pen and brush.
void dessine_sphere_etoilee(QPainter& p, QPointF centre, double rayon, double angle)
{
    p.save();
    const std::vector<Place> places = places_etoiles(centre, rayon, angle);
    orbite(p, centre, rayon, false);
    for (const Place& e : places)
        if (e.profondeur < 0)
            dessine_etoile(p, e.centre, e.taille);
    sphere(p, centre, rayon);
    orbite(p, centre, rayon, true);
    for (const Place& e : places)
        if (e.profondeur >= 0)
            dessine_etoile(p, e.centre, e.taille);
    p.restore();
}

QImage icone_bureau(int taille)
{
    // Drawn at a whole multiple of its 64 pixels, then brought down for the small sizes.
    const int echelle_du_jeu = std::exchange(echelle, std::max(1, taille / 64));
    QImage image = icone();
    // Later drawings read the shared echelle, so it goes back before any return.
    echelle = echelle_du_jeu;
    // From here on the size counts in real pixels. For 128 the drawing already fits and is
    // returned; for 48 it is made at 64 and reduced.
    image.setDevicePixelRatio(1);
    if (image.width() == taille)
        return image;
    return image.scaled(taille, taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

Images dessine_logo()
{
    // "logo" is the same picture as the first frame, L1.
    Images images{{"logo", image_logo(0)}};
    for (int k = 0; k < nombre_images; ++k)
        images.push_back({QString("L%1").arg(k + 1), image_logo(k)});
    images.push_back({"icone", icone()});
    return images;
}
