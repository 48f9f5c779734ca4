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

// The desk, its clock dials and its calculator faces.
Images dessine_bureau();
// The day page and the note page.
Images dessine_pages();
// Splash, menu, alarm message and About backgrounds.
Images dessine_fenetres();
// The About logo, its thirteen frames and the window icon.
Images dessine_logo();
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
