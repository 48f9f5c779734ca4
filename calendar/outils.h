#pragma once

#include <string>

bool date_valide(const std::string& texte);
bool heure_valide(const std::string& texte);

std::string texte_zero(long long n, int largeur);

// Fixed-point text of x rounded to the six-byte real; throws ErreurFlottante
// ("Débordement flottant") for magnitudes of 2^127 and more.
std::string reel_en_texte(int largeur_entiere, int decimales, long double x);

// The number the text shows, rounded to the six-byte real (same error).
long double texte_en_reel(const std::string& texte);

// x rounded to a 40-bit significand, halves away from zero; 0 below 2^-128.
long double arrondi_reel6(long double x);

struct StyleFonte
{
    bool gras = false;
    bool italique = false;
    bool souligne = false;
    bool barre = false;

    bool operator==(const StyleFonte&) const = default;
};

int style_en_code(const StyleFonte& style);
StyleFonte code_en_style(double code);

// Mode 1: asynchronous; a new sound cuts the one still playing.
void joue_son(const std::string& nom, int mode);
