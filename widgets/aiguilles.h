#pragma once

#include <QPoint>

// Where the clock's hands lie: a pure function of the time, the centre and the
// lengths, so that the drawing can be checked pixel for pixel.

struct Aiguille
{
    QPoint pointe;
    QPoint queue; // end of the 10-pixel tail, opposite the tip
    int largeur = 1;

    bool operator==(const Aiguille&) const = default;
};

// Drawn in this order: the hour hand last, on top.
struct Aiguilles
{
    QPoint centre;
    Aiguille seconde;
    Aiguille minute;
    Aiguille heure;
};

struct TaillesAiguilles
{
    int heure = 40;
    int minute = 50;
    int seconde = 60;
};

// Degrees to radians after taking the nearest whole degree modulo 360.
double radians(double degres);

// Angle in degrees clockwise from twelve o'clock, length and pen width.
Aiguille trace_aiguille(int angle, int longueur, int largeur, QPoint centre);

Aiguilles position_aiguilles(int heures, int minutes, int secondes, QPoint centre,
                             const TaillesAiguilles& tailles);
