/*
 * Computes marble and wood pictures from seeded noise, and offers painter helpers that clip,
 * bevel, shadow and frame. marbre and bois get a picture from image_vierge, turn each pixel back
 * into logical coordinates, sample Bruit there and blend colours through melange and lisse. The
 * global echelle ties them together: it multiplies the pixel count and divides the coordinates, so
 * a denser picture shows the same pattern in finer detail. It must be set before pictures meant to
 * be used together are made.
 */
#include "textures.h"
#include "familles.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Quintic ease from 0 to 1 whose slope and curvature are zero at both ends, so neighbouring noise
// cells join without a crease; 0.5 gives 0.5.
double fondu(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

QRgb pixel(double r, double g, double b)
{
    // Clamped because marbre adds grain to the colour: 258 would otherwise wrap round to 2 inside
    // qRgb.
    auto borne = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    return qRgb(borne(r), borne(g), borne(b));
}

} // namespace

// Hashes a lattice point to 0..1, both ends included. The unsigned arithmetic wraps, so negative
// coordinates work, and the same point always gives the same number, which lets adjoining cells
// agree on their shared corners.
double Bruit::sommet(int i, int j) const
{
    quint32 h = quint32(i) * 374761393u + quint32(j) * 668265263u + graine_ * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return h / 4294967295.0;
}

double Bruit::valeur(double x, double y) const
{
    // floor and not a plain cast, as fractal passes negative coordinates: -0.3 belongs to cell -1
    // with fraction 0.7.
    const double fx = std::floor(x), fy = std::floor(y);
    const int i = int(fx), j = int(fy);
    const double u = fondu(x - fx), v = fondu(y - fy);
    const double haut = sommet(i, j) + (sommet(i + 1, j) - sommet(i, j)) * u;
    const double bas = sommet(i, j + 1) + (sommet(i + 1, j + 1) - sommet(i, j + 1)) * u;
    return haut + (bas - haut) * v;
}

double Bruit::fractal(double x, double y, int octaves, double persistance) const
{
    double somme = 0, amplitude = 1, total = 0, frequence = 1;
    for (int o = 0; o < octaves; ++o) {
        // Each octave is shifted so that lattice points do not line up.
        somme += amplitude * valeur(x * frequence + o * 17.31, y * frequence - o * 9.73);
        total += amplitude;
        amplitude *= persistance;
        frequence *= 2.03;
    }
    // Dividing by the summed amplitudes restores 0..1: three octaves at 0.5 add up to 1.75. At
    // least one octave is needed, or this is 0 / 0.
    return somme / total;
}

// A 32-bit xorshift step. A zero state would stay zero for good, so the seed must not be 0;
// dividing by 2^32 keeps the result below 1.
double Hasard::suivant()
{
    etat_ ^= etat_ << 13;
    etat_ ^= etat_ >> 17;
    etat_ ^= etat_ << 5;
    return etat_ / 4294967296.0;
}

QColor melange(const QColor& a, const QColor& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// Smooth step between two edges, which must differ: lisse(0.3, 0.7, 0.4) has t = 0.25 and gives
// about 0.16.
double lisse(double bord0, double bord1, double x)
{
    const double t = std::clamp((x - bord0) / (bord1 - bord0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double Bruit::turbulence(double x, double y, int octaves) const
{
    double somme = 0, amplitude = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        somme += amplitude * std::abs(2 * valeur(x + o * 13.7, y - o * 7.1) - 1);
        total += amplitude;
        amplitude *= 0.5;
        x *= 2.03;
        y *= 2.03;
    }
    return somme / total;
}

QImage marbre(QSize taille, const Teintes_marbre& teintes, quint32 graine)
{
    QImage image = image_vierge(taille, QImage::Format_RGB32);
    // Separate seeds keep clouds, bends, vein strength and grain from following one another.
    const Bruit nuages(graine), torsion(graine + 101), eclat(graine + 202), grain(graine + 303);
    const double e = teintes.echelle;
    for (int py = 0; py < image.height(); ++py) {
        auto* ligne = reinterpret_cast<QRgb*>(image.scanLine(py));
        const double y = double(py) / echelle;
        for (int px = 0; px < image.width(); ++px) {
            const double x = double(px) / echelle;
            const double n = nuages.fractal(x / (e * 1.3), y / (e * 1.3), 4, 0.5);
            // Veins run along a diagonal, bent by noise too gentle to fold them
            // back on themselves (that would draw contour lines, not stone).
            const double t1 = (torsion.fractal(x / (e * 2.5), y / (e * 2.5), 5, 0.45) - 0.5) * 10;
            const double t2 = (torsion.fractal(x / (e * 1.6) + 40, y / (e * 1.6) + 20, 5, 0.45) - 0.5) * 10;
            const double plis = torsion.turbulence(x / (e * 0.5), y / (e * 0.5), 3) * 0.5;
            // A vein lies where the sine crosses zero. The power below makes it thin: 1 at v1 = 0,
            // but already 0.23 at v1 = 0.1.
            const double v1 = std::abs(std::sin((x * 0.55 + y * 0.85) / e * 2.0 + t1 + plis));
            const double v2 = std::abs(std::sin((x * 0.95 - y * 0.3) / e * 3.2 + t2 + plis));
            const double presence = lisse(0.3, 0.7, eclat.fractal(x / (e * 1.5), y / (e * 1.5), 3));
            // Main veins keep 30% of their strength where presence is 0, while the finer second
            // set vanishes there.
            const double veine = std::pow(1 - v1, 14) * (0.3 + 0.7 * presence) + 0.5 * std::pow(1 - v2, 30) * presence;
            const double fin = grain.fractal(x / 2.5, y / 2.5, 2) - 0.5;
            const QColor base = melange(teintes.sombre, teintes.clair, lisse(0.3, 0.7, n));
            const QColor c = melange(base, teintes.veine, std::min(1.0, veine * teintes.force_veines));
            ligne[px] = pixel(c.red() + fin * 10, c.green() + fin * 8, c.blue() + fin * 8);
        }
    }
    return image;
}

QImage bois(QSize taille, quint32 graine, bool fil_horizontal, QColor clair, QColor sombre)
{
    QImage image = image_vierge(taille, QImage::Format_RGB32);
    const Bruit ondes(graine), fibres(graine + 7);
    for (int py = 0; py < image.height(); ++py) {
        auto* ligne = reinterpret_cast<QRgb*>(image.scanLine(py));
        const double y = double(py) / echelle;
        for (int px = 0; px < image.width(); ++px) {
            const double x = double(px) / echelle;
            const double long_fil = fil_horizontal ? x : y;
            const double travers = fil_horizontal ? y : x;
            // Bends the rings by up to five ring widths, slowly along the grain and faster across
            // it.
            const double ondule = ondes.fractal(long_fil / 90.0, travers / 30.0, 3) * 5.0;
            const double cerne = travers / 5.5 + ondule;
            // Cubing narrows the dark part of each ring: halfway up the sine, 0.5 falls to 0.125.
            const double profil = std::pow(0.5 + 0.5 * std::sin(cerne * 2 * M_PI), 3.0);
            // Sampled over 40 units along the grain but 1.2 across, which stretches the noise into
            // long thin fibres.
            const double fibre = fibres.fractal(long_fil / 40.0, travers / 1.2, 3);
            const QColor c = melange(clair, sombre, 0.55 * profil + 0.45 * lisse(0.3, 0.8, fibre));
            ligne[px] = c.rgb();
        }
    }
    return image;
}

void peint_texture(QPainter& peintre, const QPainterPath& zone, const QImage& texture)
{
    peintre.save();
    // Intersecting keeps a clip the caller has already set. The texture starts at the painter's
    // origin, not at the zone, so it must reach the zone's far corner.
    peintre.setClipPath(zone, Qt::IntersectClip);
    peintre.drawImage(0, 0, texture);
    peintre.restore();
}

void relief(QPainter& peintre, const QRectF& cadre, int epaisseur, int clarte, bool creux)
{
    peintre.save();
    peintre.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < epaisseur; ++i) {
        // The extra 1 brings the right and bottom lines onto the last pixel inside, since a
        // QRectF's right is left plus width: 10 wide from 0 draws at 9.
        const QRectF r = cadre.adjusted(i, i, -i - 1, -i - 1);
        // Fades inwards: clarte 90 over a thickness of 3 gives 90, 60, 30.
        const int a = clarte * (epaisseur - i) / epaisseur;
        const QColor lumiere(255, 255, 255, a), ombre(0, 0, 0, a);
        peintre.setPen(creux ? ombre : lumiere);
        peintre.drawLine(r.topLeft(), r.topRight());
        peintre.drawLine(r.topLeft(), r.bottomLeft());
        peintre.setPen(creux ? lumiere : ombre);
        peintre.drawLine(r.bottomLeft(), r.bottomRight());
        peintre.drawLine(r.topRight(), r.bottomRight());
    }
    peintre.restore();
}

// Must be called before the shape itself is drawn. flou has to be at least 1, as it divides
// opacite; being an integer division, an opacite below flou draws nothing visible.
void ombre_portee(QPainter& peintre, const QPainterPath& forme, QPointF decalage, int opacite, int flou)
{
    peintre.save();
    peintre.setRenderHint(QPainter::Antialiasing, true);
    peintre.translate(decalage);
    // Stroke i reaches i units beyond the outline, so the layers pile up towards the shape:
    // opacite 60 with flou 4 lays coats of alpha 15.
    for (int i = flou; i >= 1; --i) {
        peintre.setPen(QPen(QColor(0, 0, 0, opacite / flou), 2.0 * i, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        peintre.setBrush(Qt::NoBrush);
        peintre.drawPath(forme);
    }
    peintre.setPen(Qt::NoPen);
    peintre.setBrush(QColor(0, 0, 0, opacite / flou));
    peintre.drawPath(forme);
    peintre.restore();
}

void cadre_bois(QPainter& peintre, const QRect& exterieur, int largeur, quint32 graine)
{
    const QRectF e = exterieur;
    const QRectF i = e.adjusted(largeur, largeur, -largeur, -largeur);
    // Position is added to size because peint_texture draws from the origin: a 200 by 100 frame at
    // (10, 10) needs a 210 by 110 picture.
    const QImage horizontal = bois(exterieur.size() + QSize(exterieur.x(), exterieur.y()), graine, true);
    const QImage vertical = bois(exterieur.size() + QSize(exterieur.x(), exterieur.y()), graine + 31, false);
    auto planche = [&](QPointF a, QPointF b, QPointF c, QPointF d) {
        QPainterPath p;
        p.moveTo(a);
        p.lineTo(b);
        p.lineTo(c);
        p.lineTo(d);
        p.closeSubpath();
        return p;
    };
    // Each board is a trapezium from an outer edge to the matching inner edge; neighbours share a
    // corner diagonal, which forms the mitre.
    const QPainterPath haut = planche(e.topLeft(), e.topRight(), i.topRight(), i.topLeft());
    const QPainterPath bas = planche(e.bottomLeft(), e.bottomRight(), i.bottomRight(), i.bottomLeft());
    const QPainterPath gauche = planche(e.topLeft(), i.topLeft(), i.bottomLeft(), e.bottomLeft());
    const QPainterPath droite = planche(e.topRight(), i.topRight(), i.bottomRight(), e.bottomRight());
    peintre.save();
    peintre.setRenderHint(QPainter::Antialiasing, false);
    peint_texture(peintre, haut, horizontal);
    peint_texture(peintre, bas, horizontal);
    peint_texture(peintre, gauche, vertical);
    peint_texture(peintre, droite, vertical);
    // Each board is lit from the top left, so the two mitred edges show.
    peintre.setPen(QColor(255, 230, 190, 110));
    peintre.drawLine(e.topLeft(), e.topRight() - QPointF(1, 0));
    peintre.drawLine(e.topLeft(), e.bottomLeft() - QPointF(0, 1));
    // Light and dark swap round the opening: its lower and right edges face the light, its upper
    // and left ones turn away.
    peintre.drawLine(i.bottomLeft() + QPointF(0, 0), i.bottomRight());
    peintre.drawLine(i.topRight(), i.bottomRight());
    peintre.setPen(QColor(40, 20, 5, 150));
    peintre.drawLine(e.bottomLeft() - QPointF(0, 1), e.bottomRight() - QPointF(1, 1));
    peintre.drawLine(e.topRight() - QPointF(1, 0), e.bottomRight() - QPointF(1, 1));
    peintre.drawLine(i.topLeft() - QPointF(1, 1), i.topRight() - QPointF(0, 1));
    peintre.drawLine(i.topLeft() - QPointF(1, 1), i.bottomLeft() - QPointF(1, 0));
    peintre.setPen(QColor(60, 30, 10, 90));
    peintre.setRenderHint(QPainter::Antialiasing, true);
    peintre.drawLine(e.topLeft(), i.topLeft());
    peintre.drawLine(e.topRight(), i.topRight());
    peintre.drawLine(e.bottomLeft(), i.bottomLeft());
    peintre.drawLine(e.bottomRight(), i.bottomRight());
    peintre.restore();
}

Teintes_marbre marbre_rouge()
{
    return {QColor(112, 22, 24), QColor(168, 52, 44), QColor(232, 190, 172), 90.0, 0.8};
}

Teintes_marbre marbre_rouge_brun()
{
    return {QColor(98, 34, 22), QColor(150, 72, 46), QColor(222, 184, 150), 60.0, 0.7};
}

// Device pixels per logical pixel, shared by the whole generator. It must be at least 1, as the
// texture loops divide by it.
int echelle = 1;

// Takes a logical size. The pixels are left uninitialised, so the caller must fill them all, as
// marbre and bois do.
QImage image_vierge(QSize taille, QImage::Format format)
{
    QImage image(taille * echelle, format);
    // Lets a QPainter on this picture go on working in logical coordinates.
    image.setDevicePixelRatio(echelle);
    return image;
}

QImage decoupe(const QImage& image, const QRect& zone)
{
    // QImage::copy counts raw pixels: at echelle 2, a 30 by 40 zone at (10, 20) becomes 60 by 80
    // at (20, 40).
    QImage partie = image.copy(QRect(zone.topLeft() * echelle, zone.size() * echelle));
    partie.setDevicePixelRatio(echelle);
    return partie;
}
