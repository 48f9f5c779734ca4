#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

// Smooth value noise on an integer lattice, seeded so that every build draws
// the same pictures.
class Bruit
{
public:
    explicit Bruit(quint32 graine) : graine_(graine) {}
    // 0..1, continuous, one cell per unit.
    double valeur(double x, double y) const;
    // Sum of octaves, brought back to 0..1.
    double fractal(double x, double y, int octaves, double persistance = 0.5) const;
    // Sum of folded octaves |2n - 1|, 0..1: sharp creases where the noise crosses its middle.
    double turbulence(double x, double y, int octaves) const;

private:
    double sommet(int i, int j) const;
    quint32 graine_;
};

// Uniform numbers 0..1 from a seed, for scattering stars and crackles.
class Hasard
{
public:
    explicit Hasard(quint32 graine) : etat_(graine) {}
    double suivant();

private:
    quint32 etat_;
};

struct Teintes_marbre
{
    QColor sombre;
    QColor clair;
    QColor veine;
    double echelle;        // size of the clouds in pixels
    double force_veines;   // 0..1
};

QImage marbre(QSize taille, const Teintes_marbre& teintes, quint32 graine);

// Wood with its grain along x (horizontal) or along y.
QImage bois(QSize taille, quint32 graine, bool fil_horizontal, QColor clair = QColor(196, 138, 82),
            QColor sombre = QColor(112, 62, 30));

QColor melange(const QColor& a, const QColor& b, double t);
double lisse(double bord0, double bord1, double x);

// Fills the zone of the painter with a picture drawn at the origin.
void peint_texture(QPainter& peintre, const QPainterPath& zone, const QImage& texture);

// A raised edge: light on the top and left, dark on the bottom and right.
void relief(QPainter& peintre, const QRectF& cadre, int epaisseur, int clarte, bool creux = false);

// A soft drop shadow under a shape, drawn with a few widening strokes.
void ombre_portee(QPainter& peintre, const QPainterPath& forme, QPointF decalage, int opacite, int flou);

// Four boards of wood with mitred corners round an inner rectangle.
void cadre_bois(QPainter& peintre, const QRect& exterieur, int largeur, quint32 graine);

// A red-brown marble plate used by the clock and the calculator.
Teintes_marbre marbre_rouge();
Teintes_marbre marbre_rouge_brun();
