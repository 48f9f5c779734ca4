#pragma once

#include <string>

// The calculator's arithmetic, without a window: the total in extended
// precision, entries and results through the six-byte real.
struct Calculatrice
{
    static constexpr size_t longueur_saisie = 30;

    // Codes "0".."9", ".", "+", "-", "*", "/", "=", "c". Throws ErreurFlottante
    // on a zero divisor or an out-of-range result, leaving the state as it then is.
    void appui_touche(char code);

    // What the display shows: the entry, or "0" when it is empty.
    std::string texte_affiche() const;

    long double accumulateur = 0;
    char operateur = '=';
    std::string saisie;
    bool saisie_commencee = false;
    bool point_saisi = false;
    bool resultat_affiche = false;

private:
    void appui_operateur(char code);
    void applique_operateur();
    void ecrit_resultat();
    void appui_chiffre(char chiffre);
    void appui_point();
    void efface();
    void ajoute(char caractere);
};
