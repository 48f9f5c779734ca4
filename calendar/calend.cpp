/*
 * Does the calendar arithmetic on dates held as text "JJ/MM/AAAA" and names the days and months.
 * extrait_champ cuts a date by position, lit_date turns the pieces into numbers, ajoute_jours and
 * retire_jours step them, and date_texte writes them back at fixed width. date_du_jour reads the
 * clock and refreshes the four shared system date variables; jours_du_mois depends on the year it
 * leaves there, so a date must have been read first. numero_semaine refreshes them too, as a side
 * effect.
 */
#include "calendar/calend.h"

#include "calendar/outils.h"
#include "systeme/temps.h"

#include <QDate>
#include <cmath>

// All four stay 0 until date_du_jour first runs. Until then jours_du_mois(2) works with year 0,
// which bissextile counts as a leap year, and gives 29.
int jour_systeme = 0;
int mois_systeme = 0;
int annee_systeme = 0;
int jour_semaine_systeme = 0;

namespace {

// Text without a number gives 0, not an error, and a fraction is cut: "07" gives 7, "" gives 0.
int lit_entier(const std::string& texte)
{
    return int(std::trunc(texte_en_reel(texte)));
}

struct Date
{
    int jour;
    int mois;
    int annee;
};

Date lit_date(const std::string& date)
{
    return {lit_entier(extrait_champ(date, 1)), lit_entier(extrait_champ(date, 2)),
            lit_entier(extrait_champ(date, 3))};
}

// The zero padding keeps each field where extrait_champ looks for it: 5, 3, 1999 gives
// "05/03/1999".
std::string date_texte(int jour, int mois, int annee)
{
    return texte_zero(jour, 2) + "/" + texte_zero(mois, 2) + "/" + texte_zero(annee, 4);
}

// A year has 53 weeks when it has 53 Thursdays: it starts on a Thursday, or
// on a Wednesday in a leap year. (The years of 53 weeks were once listed by
// hand, up to 2004 only: from the end of 2009 on, every week shown was wrong.)
int limite_annee(int annee)
{
    // 2009 began on a Thursday and 2020, a leap year, on a Wednesday: both get 53.
    const int premier_janvier = QDate(annee, 1, 1).dayOfWeek();
    const bool cinquante_trois = premier_janvier == Qt::Thursday
                                 || (premier_janvier == Qt::Wednesday && QDate::isLeapYear(annee));
    return cinquante_trois ? 53 : 52;
}

} // namespace

std::string nom_jour(int jour_semaine)
{
    static const char* const noms[7] = {"Dimanche ", "Lundi ", "Mardi ", "Mercredi ",
                                        "Jeudi ", "Vendredi ", "Samedi "};
    if (jour_semaine < 1 || jour_semaine > 7)
        return {};
    return noms[jour_semaine - 1];
}

std::string nom_mois(int mois)
{
    // Bytes of a single-byte encoding, not UTF-8. The octal \351 is the same byte as \xE9; in
    // hexadecimal the escape would also swallow the "ce" that follows it.
    static const char* const noms[12] = {"Janvier ", "F\xE9vrier ", "Mars ", "Avril ", "Mai ", "Juin ",
                                         "Juillet ", "Aout ", "Septembre ", "Octobre ", "Novembre ",
                                         "D\351cembre "};
    if (mois < 1 || mois > 12)
        return {};
    return noms[mois - 1];
}

// No century rule: it agrees with the Gregorian calendar from 1901 to 2099.
bool bissextile(int annee)
{
    return annee % 4 == 0;
}

int longueur_mois(int mois, int annee)
{
    // The month is not checked here: outside 1..12 it would read past the table, so callers test
    // it first.
    static constexpr int longueurs[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mois == 2 && bissextile(annee))
        return 29;
    return longueurs[mois - 1];
}

// QDate counts Monday as 1 and Sunday as 7; the program counts Sunday as 1.
int jour_semaine_de(const QDate& date)
{
    // Sunday: 7 % 7 + 1 = 1; Monday: 1 % 7 + 1 = 2; Saturday: 6 % 7 + 1 = 7.
    return date.dayOfWeek() % 7 + 1;
}

std::string extrait_champ(const std::string& date, int genre)
{
    const size_t debut = genre == 1 ? 0 : genre == 2 ? 3 : 6;
    const size_t longueur = genre == 3 ? 4 : 2;
    // substr throws when its start lies past the end, so a text too short for the field gives ""
    // instead.
    if (genre < 1 || genre > 3 || debut >= date.size())
        return {};
    return date.substr(debut, longueur);
}

std::string ajoute_jours(const std::string& date, int n)
{
    auto [jour, mois, annee] = lit_date(date);
    // longueur_mois needs a month in 1..12; an empty or unreadable date has month 0 and is handed
    // back unchanged.
    if (mois < 1 || mois > 12)
        return date;
    // Stepping day by day lets month ends and leap years settle themselves: 28/02/2024 plus 2
    // passes 29/02 and gives 01/03/2024. With n of 0 or less no step is taken.
    for (int pas = 0; pas < n; ++pas) {
        if (++jour > longueur_mois(mois, annee)) {
            jour = 1;
            if (++mois == 13) {
                mois = 1;
                ++annee;
            }
        }
    }
    return date_texte(jour, mois, annee);
}

std::string retire_jours(const std::string& date, int n)
{
    auto [jour, mois, annee] = lit_date(date);
    if (mois < 1 || mois > 12)
        return date;
    for (int pas = 0; pas < n; ++pas) {
        if (--jour < 1) {
            // The month goes back before its length is looked up, since the new day is the last of
            // that earlier month: 01/03/2023 less 1 gives 28/02/2023.
            if (--mois == 0) {
                mois = 12;
                --annee;
            }
            jour = longueur_mois(mois, annee);
        }
    }
    return date_texte(jour, mois, annee);
}

std::string date_du_jour(int genre)
{
    // A single reading of the clock fills all four variables, so they agree even around midnight.
    // They are refreshed whatever the kind, even one that returns "".
    const QDate aujourdhui = maintenant().date();
    annee_systeme = aujourdhui.year();
    mois_systeme = aujourdhui.month();
    jour_systeme = aujourdhui.day();
    jour_semaine_systeme = jour_semaine_de(aujourdhui);

    const std::string jour_et_mois = std::to_string(jour_systeme) + " " + nom_mois(mois_systeme)
                                     + texte_zero(annee_systeme, 4);
    switch (genre) {
    case 1: return nom_jour(jour_semaine_systeme) + jour_et_mois;
    case 2: return jour_et_mois;
    case 3: return date_texte(jour_systeme, mois_systeme, annee_systeme);
    default: return {};
    }
}

std::string lit_date_systeme(int genre)
{
    std::string texte;
    if (genre >= 1) {
        texte = date_du_jour(genre);
    } else if (genre >= -3) {
        // Kinds -1, -2 and -3 give day, month and year as extrait_champ numbers them; 0 refreshes
        // the date but gives "". Below -4 the clock is not read at all.
        texte = extrait_champ(date_du_jour(3), -genre);
    } else if (genre == -4) {
        date_du_jour(3);
        texte = reel_en_texte(1, 0, jour_semaine_systeme);
    }
    return texte.substr(0, 35);
}

int jours_du_mois(int mois)
{
    if (mois < 1 || mois > 12)
        return 0;
    return longueur_mois(mois, annee_systeme);
}

namespace {

// Counts the weeks from the first Sunday to the given one, starting again at 1
// past the limit of the year of each week's Saturday. Julian day numbers, as
// a page turn counts some two thousand weeks.
int compte_semaines(const QDate& premier_dimanche, const QDate& dimanche)
{
    int annee_samedi = premier_dimanche.addDays(6).year();
    qint64 premier_janvier_suivant = QDate(annee_samedi + 1, 1, 1).toJulianDay();
    int compteur = 1;
    for (qint64 d = premier_dimanche.toJulianDay() + 7; d <= dimanche.toJulianDay(); d += 7) {
        // d - 1 is the Saturday ending the week before Sunday d. At 3 January 1982 that is 2
        // January, so the year moves on to 1982, whose limit is 52, and the count of 53 turns back
        // to 1.
        if (d - 1 >= premier_janvier_suivant) {
            ++annee_samedi;
            premier_janvier_suivant = QDate(annee_samedi + 1, 1, 1).toJulianDay();
        }
        if (++compteur > limite_annee(annee_samedi))
            compteur = 1;
    }
    return compteur;
}

} // namespace

int numero_semaine(int jour, int mois, int annee)
{
    static const QDate premier_dimanche(1981, 1, 4);
    static const QDate dernier_dimanche(2098, 12, 28);

    const QDate date(annee, mois, jour);
    // The answer kept for an invalid date or one outside the two Sundays above.
    int resultat = 17;
    if (date.isValid()) {
        // Goes back 0 to 6 days to the Sunday that opens the week: Saturday 10 January 1981 goes
        // back to the 4th, which is week 1.
        const QDate dimanche = date.addDays(-(jour_semaine_de(date) - 1));
        if (dimanche >= premier_dimanche && dimanche <= dernier_dimanche)
            resultat = compte_semaines(premier_dimanche, dimanche);
    }
    date_du_jour(3);
    return resultat;
}
