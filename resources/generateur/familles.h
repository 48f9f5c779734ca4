#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>
#include <vector>

// One picture as the program loads it by name. Cursors carry their hot spot.
struct Image_nommee
{
    QString nom;
    QImage image;
    QPoint point_chaud{-1, -1};
};

using Images = std::vector<Image_nommee>;

// Pixels per picture pixel of the set being drawn: 1, or 2 for the set that
// high-density screens show. Drawing code works in picture pixels throughout.
extern int echelle;
// A picture of the given size in picture pixels, echelle times denser.
QImage image_vierge(QSize taille, QImage::Format format);
// The part of a picture in that rectangle of picture pixels.
QImage decoupe(const QImage& image, const QRect& zone);

// The desk, its clock dials and its calculator faces.
Images dessine_bureau();
// The day page and the note page.
Images dessine_pages();
// Splash, menu, alarm message and About backgrounds.
Images dessine_fenetres();
// The About logo, its thirteen frames and the window icon.
Images dessine_logo();
// The menu icon of the desktop, drawn at that size in pixels.
QImage icone_bureau(int taille);
// Button glyphs, loudspeaker and bell.
Images dessine_glyphes();
// The three hands.
Images dessine_curseurs();

// A sphere ringed by turning stars, shared by the logo and the splash.
class QPainter;
void dessine_sphere_etoilee(QPainter& peintre, QPointF centre, double rayon, double angle);

QByteArray son_coucou();
QByteArray son_papier();

// Every picture side by side with its name under it.
QImage planche_contact(const Images& images);
