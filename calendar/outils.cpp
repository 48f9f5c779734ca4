/*
 * Converts between text and numbers, checks typed dates and hours, maps font styles to stored
 * codes and passes sounds to the installed player. lecture_entier serves the date and hour checks,
 * while texte_en_reel reads real numbers. Both texte_en_reel and reel_en_texte go through
 * arrondi_reel6, so values read and values shown share one precision and one overflow error.
 * reel_en_texte rounds on the decimal digits as text, with arrondi_chiffres, and pads the result
 * last.
 */
#include "calendar/outils.h"

#include "systeme/erreurs.h"
#include "systeme/son.h"

#include <charconv>
#include <cmath>

namespace {

// The value and the success flag are separate because a failed reading can still carry a value:
// date_valide uses the value alone, heure_valide needs both.
struct LectureEntier
{
    long long valeur = 0;
    bool reussie = false;
};

int valeur_chiffre(char c, bool hexa)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hexa && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hexa && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The platform's integer reading: blanks, a sign, then "$" and hexadecimal
// digits or decimal digits. On a stray character the value is the digits read
// before it, without the sign.
LectureEntier lecture_entier(const std::string& texte)
{
    size_t i = 0;
    while (i < texte.size() && texte[i] == ' ')
        ++i;
    bool negatif = false;
    if (i < texte.size() && (texte[i] == '+' || texte[i] == '-'))
        negatif = texte[i++] == '-';
    // "$1F" reads as 31; without the "$" the letter F is a stray character.
    const bool hexa = i < texte.size() && texte[i] == '$';
    if (hexa)
        ++i;
    LectureEntier lecture;
    const size_t debut_chiffres = i;
    for (; i < texte.size(); ++i) {
        const int chiffre = valeur_chiffre(texte[i], hexa);
        if (chiffre < 0)
            return lecture;
        // From 10^12 on, further digits are still checked but no longer added, so a long run of
        // digits cannot overflow valeur, while the result stays far outside any range tested here.
        if (lecture.valeur < 1'000'000'000'000LL)
            lecture.valeur = lecture.valeur * (hexa ? 16 : 10) + chiffre;
    }
    // An empty text, blanks alone, or a sign or "$" with no digit after it is a failed reading of
    // 0.
    if (i == debut_chiffres)
        return {};
    lecture.reussie = true;
    if (negatif)
        lecture.valeur = -lecture.valeur;
    return lecture;
}

std::string partie(const std::string& texte, size_t debut, size_t longueur)
{
    // substr throws when its start lies past the end; a short text gives an empty part, which then
    // reads as 0.
    return debut < texte.size() ? texte.substr(debut, longueur) : std::string();
}

// Rounds a string of decimal digits (magnitude) to `gardes` digits, halves up.
// Returns the kept digits, one longer when the carry runs out of the front.
std::string arrondi_chiffres(const std::string& chiffres, long gardes)
{
    // Fewer than 0 digits means the number lies more than one place below the last decimal wanted,
    // so nothing of it can round up. With exactly 0 kept, a first digit of 5 or more still gives
    // "1".
    if (gardes < 0)
        return {};
    if (size_t(gardes) >= chiffres.size())
        return chiffres + std::string(size_t(gardes) - chiffres.size(), '0');
    std::string garde = chiffres.substr(0, size_t(gardes));
    if (chiffres[size_t(gardes)] >= '5') {
        // The carry turns each trailing 9 into 0 and stops at the first other digit: "1996" kept
        // to 3 gives "200", and "9996" gives "1000", one digit longer.
        long i = gardes - 1;
        while (i >= 0 && garde[size_t(i)] == '9')
            garde[size_t(i--)] = '0';
        if (i >= 0)
            ++garde[size_t(i)];
        else
            garde.insert(garde.begin(), '1');
    }
    return garde;
}

std::string aligne_a_droite(const std::string& texte, int largeur)
{
    // A text already too wide is returned whole, never cut.
    if (int(texte.size()) >= largeur)
        return texte;
    return std::string(size_t(largeur) - texte.size(), ' ') + texte;
}

} // namespace

bool date_valide(const std::string& texte)
{
    // Fields are taken by position and the separators are not looked at. A part that is missing
    // reads as 0, which every range below refuses.
    const long long jour = lecture_entier(partie(texte, 0, 2)).valeur;
    const long long mois = lecture_entier(partie(texte, 3, 2)).valeur;
    const long long annee = lecture_entier(partie(texte, 6, 4)).valeur;
    return jour >= 1 && jour <= 31 && mois >= 1 && mois <= 12 && annee >= 1982 && annee <= 2098;
}

bool heure_valide(const std::string& texte)
{
    // Success is tested as well as range, since an empty part reads as 0, which would pass for a
    // real hour or minute. The character between them is free: "10h30" and "10:30" both pass.
    const LectureEntier heure = lecture_entier(partie(texte, 0, 2));
    const LectureEntier minute = lecture_entier(partie(texte, 3, 2));
    return heure.reussie && minute.reussie && heure.valeur >= 0 && heure.valeur <= 24
           && minute.valeur >= 0 && minute.valeur <= 59;
}

std::string texte_zero(long long n, int largeur)
{
    std::string texte = std::to_string(n < 0 ? -n : n);
    long long puissance = 10;
    // Adds one zero for each power of ten that n falls short of, within the width: 5 at width 4 is
    // below 10, 100 and 1000 and gives "0005". Seven zeros at most; a longer number is not cut.
    for (int k = 1; k <= 7; ++k, puissance *= 10) {
        if (n < puissance && largeur > k)
            texte.insert(texte.begin(), '0');
    }
    return texte;
}

long double arrondi_reel6(long double x)
{
    if (x == 0 || std::isnan(x))
        return 0;
    int exposant = 0;
    const long double mantisse = std::frexp(x, &exposant); // 0.5 <= |mantisse| < 1
    // Scaled by 2^40, the mantissa becomes a number whose whole part holds the 40 bits to keep;
    // round drops the rest and ldexp restores the scale.
    const long double arrondi = std::ldexp(std::round(std::ldexp(mantisse, 40)), exposant - 40);
    // Tested after rounding, because rounding up can itself carry a value just below 2^127 to the
    // limit.
    if (std::fabs(arrondi) >= std::ldexp(1.0L, 127))
        throw ErreurFlottante(debordement_flottant);
    if (std::fabs(arrondi) < std::ldexp(1.0L, -128))
        return 0;
    return arrondi;
}

std::string reel_en_texte(int largeur_entiere, int decimales, long double x)
{
    // Rounding comes first, so too large a value throws before any text is built and a tiny one
    // becomes a plain 0 without a sign.
    x = arrondi_reel6(x);
    // The total width counts the point when there are decimals: 3 and 2 make 6 characters, so 1.5
    // gives "  1.50".
    const int largeur = decimales > 0 ? largeur_entiere + decimales + 1 : largeur_entiere;
    if (decimales < 0)
        decimales = 0;

    char tampon[64];
    if (std::fabs(x) >= 1e36L) {
        const auto fin = std::to_chars(tampon, tampon + sizeof tampon, x, std::chars_format::scientific, 17).ptr;
        return aligne_a_droite(std::string(tampon, fin), largeur);
    }

    std::string texte = x < 0 ? "-" : "";
    if (x != 0) {
        // 18 significant digits, then rounded at the last decimal wanted.
        const auto fin = std::to_chars(tampon, tampon + sizeof tampon, std::fabs(x),
                                       std::chars_format::scientific, 17).ptr;
        const std::string ecrit(tampon, fin);              // d.ddddddddddddddddde±xx
        const size_t e = ecrit.find('e');
        // Drops the point to leave bare digits. For 12.375 they start 12375 with exponent 1, hence
        // two whole digits; with 2 decimals four digits are kept, rounded to 1238, and the text is
        // "12.38".
        const std::string chiffres = ecrit.substr(0, 1) + ecrit.substr(2, e - 2);
        const long exposant = std::stol(ecrit.substr(e + 1));
        long chiffres_entiers = exposant + 1;
        std::string garde = arrondi_chiffres(chiffres, chiffres_entiers + decimales);
        if (long(garde.size()) > chiffres_entiers + decimales)
            ++chiffres_entiers; // the carry added a digit in front
        // Below 1 the kept digits are filled with zeros on the left up to the number of decimals:
        // 0.07 with 2 decimals keeps "7", which becomes "07" and then "0.07".
        if (chiffres_entiers <= 0) {
            garde = std::string(size_t(decimales) - garde.size(), '0') + garde;
            chiffres_entiers = 0;
        }
        const std::string entiere = chiffres_entiers > 0 ? garde.substr(0, size_t(chiffres_entiers)) : "0";
        texte += entiere;
        if (decimales > 0)
            texte += "." + garde.substr(size_t(chiffres_entiers));
    } else {
        texte += "0";
        if (decimales > 0)
            texte += "." + std::string(size_t(decimales), '0');
    }
    return aligne_a_droite(texte, largeur);
}

long double texte_en_reel(const std::string& texte)
{
    size_t i = 0;
    while (i < texte.size() && texte[i] == ' ')
        ++i;
    // The number is copied in the form std::from_chars accepts, which allows a leading "-" but no
    // "+".
    std::string normalise;
    if (i < texte.size() && (texte[i] == '+' || texte[i] == '-')) {
        if (texte[i] == '-')
            normalise += '-';
        ++i;
    }
    bool chiffre_lu = false;
    auto lit_chiffres = [&] {
        while (i < texte.size() && texte[i] >= '0' && texte[i] <= '9') {
            normalise += texte[i++];
            chiffre_lu = true;
        }
    };
    lit_chiffres();
    if (i < texte.size() && texte[i] == '.') {
        ++i;
        normalise += '.';
        lit_chiffres();
    }
    // A lone sign or point holds no number and gives 0. Whatever follows a number is ignored: "12
    // h" gives 12.
    if (!chiffre_lu)
        return 0;
    if (i < texte.size() && (texte[i] == 'E' || texte[i] == 'e')) {
        // The exponent is built apart and joined only if it has a digit, so "3E" reads as 3.
        std::string exposant = "e";
        size_t j = i + 1;
        if (j < texte.size() && (texte[j] == '+' || texte[j] == '-'))
            exposant += texte[j++];
        const size_t debut = j;
        while (j < texte.size() && texte[j] >= '0' && texte[j] <= '9')
            exposant += texte[j++];
        if (j > debut)
            normalise += exposant;
    }
    long double valeur = 0;
    const auto resultat = std::from_chars(normalise.data(), normalise.data() + normalise.size(), valeur);
    if (resultat.ec == std::errc::result_out_of_range)
        throw ErreurFlottante(debordement_flottant);
    return arrondi_reel6(valeur);
}

// Only regular, bold, italic and bold italic have a code of their own. Underline or strike-out
// wins over the rest and gives 1, so bold underlined comes back from code_en_style as regular.
int style_en_code(const StyleFonte& style)
{
    if (style.souligne || style.barre)
        return 1;
    if (style.gras && style.italique)
        return 4;
    if (style.gras)
        return 2;
    if (style.italique)
        return 3;
    return 1;
}

StyleFonte code_en_style(double code)
{
    // The fraction is cut, so 2.9 is still bold; codes other than 2, 3 and 4 give the regular
    // style.
    switch (int(std::trunc(code))) {
    case 2: return {.gras = true};
    case 3: return {.italique = true};
    case 4: return {.gras = true, .italique = true};
    default: return {};
    }
}

void joue_son(const std::string& nom, int /*mode: every caller plays asynchronously*/)
{
    // With no player installed the call does nothing.
    if (LecteurSon* lecteur = lecteur_son_installe())
        lecteur->joue(nom);
}
