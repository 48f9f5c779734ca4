/*
 * A calculator that works from left to right, fed one key at a time. Digits build the text entry;
 * an operator applies the previously chosen one to the running total, then waits for the next
 * number. The operator '=' stands for "nothing pending", so the first number simply becomes the
 * total. The display text is the entry itself, or 0 when it is empty.
 */
#include "widgets/calculatrice.h"

#include "calendar/outils.h"
#include "systeme/erreurs.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Compared with the value before a digit is added: 123456789 still accepts a tenth digit,
// 999999999 does not.
const long double limite_chiffres = 999'999'999;
const int decimales_maximum = 6;

bool est_operateur(char code)
{
    return code == '+' || code == '-' || code == '*' || code == '/' || code == '=';
}

// Position (1 to 10) of the last non-zero decimal of the fraction, 0 if none.
int derniere_decimale(long double fraction)
{
    const std::string texte = reel_en_texte(1, 10, fraction);
    const size_t point = texte.find('.');
    int position = 0;
    // Keeps the last non-zero place: a fraction of 0.25 gives 2, and 0.5 gives 1.
    for (size_t i = point + 1; i < texte.size(); ++i) {
        if (texte[i] != '0')
            position = int(i - point);
    }
    return position;
}

std::string sans_blancs_devant(const std::string& texte)
{
    return texte.substr(std::min(texte.find_first_not_of(' '), texte.size()));
}

// Totals whose fixed text would not fit the entry are shown in exponent form,
// to the six-byte real's twelve digits, rather than cut to their first digits.
std::string ecrit_total(long double total, int decimales)
{
    const std::string texte = reel_en_texte(20, decimales, total);
    const bool tient = sans_blancs_devant(texte).size() <= Calculatrice::longueur_saisie
                       && texte.find('e') == std::string::npos;
    if (tient)
        return texte;
    char tampon[64];
    // One digit before the point and eleven after it make twelve. to_chars writes no final zero,
    // so the string is built from the two ends.
    const auto fin = std::to_chars(tampon, tampon + sizeof tampon, arrondi_reel6(total),
                                   std::chars_format::scientific, 11).ptr;
    return std::string(tampon, fin);
}

} // namespace

void Calculatrice::appui_touche(char code)
{
    // A result is for display only: the next key clears it, and a digit starts a new number.
    if (resultat_affiche) {
        saisie.clear();
        resultat_affiche = false;
    }
    if (est_operateur(code))
        appui_operateur(code);
    else if (code >= '0' && code <= '9')
        appui_chiffre(code);
    else if (code == 'c')
        efface();
    else if (code == '.')
        appui_point();
}

std::string Calculatrice::texte_affiche() const
{
    return saisie.empty() ? "0" : saisie;
}

void Calculatrice::appui_operateur(char code)
{
    // With no number begun, a minus is a sign: "2+-3=" gives -1.
    if (!saisie_commencee && code == '-' && saisie.empty()) {
        ajoute('-');
        saisie_commencee = true;
        return;
    }
    // Any other operator without a number is ignored, so "2+*3=" still adds and gives 5.
    if (!saisie_commencee)
        return;
    resultat_affiche = false;
    saisie_commencee = false;
    if (operateur == '=') {
        accumulateur = texte_en_reel(saisie);
        saisie.clear();
    } else {
        applique_operateur();
        if (code == '=')
            ecrit_resultat();
        else
            saisie.clear();
    }
    operateur = code;
    point_saisi = false;
}

void Calculatrice::applique_operateur()
{
    const long double valeur = texte_en_reel(saisie);
    switch (operateur) {
    case '+': accumulateur = valeur + accumulateur; break;
    case '-': accumulateur = accumulateur - valeur; break;
    case '*': accumulateur = valeur * accumulateur; break;
    case '/':
        // Checked before the total is touched; 0/0 and 5/0 raise different errors.
        if (valeur == 0)
            throw ErreurFlottante(accumulateur == 0 ? operation_incorrecte : division_par_zero);
        accumulateur = accumulateur / valeur;
        break;
    }
}

void Calculatrice::ecrit_resultat()
{
    const long double fraction = accumulateur - std::trunc(accumulateur);
    // 2.5 is written with one decimal, and 1/3 stops at six.
    const int decimales = std::min(derniere_decimale(fraction), decimales_maximum);
    saisie = ecrit_total(accumulateur, decimales);
    accumulateur = 0;
    saisie_commencee = false;
    point_saisi = false;
    resultat_affiche = true;
}

void Calculatrice::appui_chiffre(char chiffre)
{
    if (texte_en_reel(saisie) >= limite_chiffres)
        return;
    ajoute(chiffre);
    saisie_commencee = true;
}

void Calculatrice::appui_point()
{
    // A point needs a digit before it, and a number takes one point.
    if (saisie.empty() || saisie == "-" || point_saisi)
        return;
    ajoute('.');
    point_saisi = true;
}

void Calculatrice::efface()
{
    saisie.clear();
    accumulateur = 0;
    operateur = '=';
    saisie_commencee = false;
    point_saisi = false;
    resultat_affiche = false;
}

void Calculatrice::ajoute(char caractere)
{
    // Characters beyond the maximum length are dropped silently.
    if (saisie.size() < longueur_saisie)
        saisie += caractere;
}
