/*
 * Turns calendar text into one name per day, then into monthly saints files. Each dated line
 * passes through prenom_de_la_phrase, and the name kept is converted to Windows-1252;
 * remplit_saints_manquants later hands each month's row to cree_saints as records.
 */
#include "saints/fetes.h"

#include "calendar/calend.h"
#include "calendar/outils.h"
#include "systeme/cp1252.h"
#include "storage/fichiers.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// The calendar's ways of naming the day's saints.
const QRegularExpression phrase_de_fete(
    QStringLiteral("^(?:Bonne fête aux |Aujourd'hui, c'est la St\\(e\\) |N'oubliez pas les |C'est la St )"
                   "(.+?)\\s*[.!]?$"));

const QRegularExpression ligne_datee(QStringLiteral("^(\\d\\d)/(\\d\\d)\\t(.*)$"));

// "Bernadette et aux Nadine" and "Sernin (Cernin)" both give their first name.
QString premier_prenom(QString noms)
{
    for (const QString& separateur : {QStringLiteral(" et aux "), QStringLiteral(" (")}) {
        const qsizetype coupure = noms.indexOf(separateur);
        // A separator at the very start is not cut, as that would leave no name.
        if (coupure > 0)
            noms.truncate(coupure);
    }
    return noms.trimmed().left(longueur_nom_fete);
}

std::vector<TFicheSaint> saints_du_mois(int mois, const std::array<std::string, 31>& noms)
{
    // February has 29 records whatever the year, so that a leap day has its place.
    const int jours = mois == 2 ? 29 : jours_du_mois(mois);
    std::vector<TFicheSaint> saints;
    // Records put the day first, unlike the calendar's lines: 3 February is "03/02".
    for (int k = 0; k < jours; ++k)
        saints.push_back({texte_zero(k + 1, 2) + "/" + texte_zero(mois, 2), noms[k]});
    return saints;
}

} // namespace

QString prenom_de_la_phrase(const QString& phrase)
{
    const QRegularExpressionMatch trouve = phrase_de_fete.match(phrase.trimmed());
    return trouve.hasMatch() ? premier_prenom(trouve.captured(1)) : QString();
}

SaintsDeLAnnee saints_du_calendrier(const QString& texte)
{
    SaintsDeLAnnee noms;
    for (const QString& ligne : texte.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch trouve = ligne_datee.match(ligne);
        if (!trouve.hasMatch())
            continue;
        const int mois = trouve.captured(1).toInt();
        const int jour = trouve.captured(2).toInt();
        // The ranges are tested before the array is indexed. A day already named is skipped, so
        // the first usable name wins.
        if (mois < 1 || mois > 12 || jour < 1 || jour > 31 || !noms[mois - 1][jour - 1].empty())
            continue;
        const QString prenom = prenom_de_la_phrase(trouve.captured(3));
        // A name that Windows-1252 cannot hold leaves the day empty, and a later line for the same
        // day may still fill it.
        if (!prenom.isEmpty() && representable_cp1252(prenom))
            noms[mois - 1][jour - 1] = vers_cp1252(prenom);
    }
    return noms;
}

int remplit_saints_manquants(const SaintsDeLAnnee& noms)
{
    int crees = 0;
    // Only months for which cree_saints reports a creation are counted.
    for (int mois = 1; mois <= 12; ++mois)
        crees += cree_saints(mois, saints_du_mois(mois, noms[mois - 1])) ? 1 : 0;
    return crees;
}
