/*
 * Turns a time into the end points of three clock hands: each hand's dial angle becomes two
 * opposite screen directions, and each direction a rounded pixel offset from the centre.
 */
#include "widgets/aiguilles.h"

#include <cmath>
#include <numbers>

namespace {

const int longueur_queue = 10;

// Rounding of the drawing: to the nearest whole pixel, halves to even.
int arrondi_pixel(long double valeur)
{
    return int(std::nearbyint(valeur));
}

QPoint extremite(QPoint centre, int degres, int longueur)
{
    const long double angle = radians(degres);
    return {centre.x() + arrondi_pixel(longueur * std::cos(angle)),
            centre.y() + arrondi_pixel(longueur * std::sin(angle))};
}

} // namespace

double radians(double degres)
{
    // The remainder keeps its sign and the absolute value drops it, so -90 becomes 90 and not 270.
    const long long entier = std::llrint(degres);
    return double(std::llabs(entier % 360)) * std::numbers::pi / 180;
}

Aiguille trace_aiguille(int angle, int longueur, int largeur, QPoint centre)
{
    // Screen angles start at three o'clock; the dial's start at twelve.
    const int vers_pointe = angle + 270;
    // Adding 270 rather than subtracting 90 keeps both angles positive for a dial angle of 0 or
    // more; radians would mirror a negative one.
    const int vers_queue = vers_pointe - 180;
    return {extremite(centre, vers_pointe, longueur), extremite(centre, vers_queue, longueur_queue), largeur};
}

Aiguilles position_aiguilles(int heures, int minutes, int secondes, QPoint centre,
                             const TaillesAiguilles& tailles)
{
    return {centre,
            trace_aiguille(6 * secondes, tailles.seconde, 1, centre),
            trace_aiguille(6 * minutes, tailles.minute, 1, centre),
            trace_aiguille(30 * heures + 6 * minutes / 12, tailles.heure, 2, centre)};
}
