/*
 * Decides which alarms are due at a given minute, which fell due in a stretch of skipped minutes,
 * and which minutes a check has to look at. SuiviMinutes turns the current time into minutes to
 * check and a skipped span; alarmes_dues matches alarms against one minute, while Echeances and
 * alarmes_en_retard deal with the span. a_verifier changes nothing, so verifiees must follow it
 * once the alarms were read, or the same minutes come back at the next check.
 */
#include "alarms/declenchement.h"

#include "calendar/calend.h"
#include "calendar/outils.h"

#include <algorithm>

namespace {

QDateTime instant_de_minute(MinuteMurale minute, const QDateTime& modele)
{
    // Starting from a copy keeps the time zone of modele; the new time has its seconds at zero.
    QDateTime instant = modele;
    instant.setDate(date_de_minute(minute));
    instant.setTime(heure_de_minute(minute));
    return instant;
}

// What matching reads of a decoded alarm, as of one still in the file.
ApercuAlarme apercu_de(const TFicheAlarme& alarme)
{
    return {alarme.heure, alarme.repete, alarme.frequence, alarme.date};
}

// Whether the alarm's day is this one, whatever its minute.
bool alarme_du_jour(const ApercuAlarme& alarme, std::string_view date_jjmmaaaa, int jour_semaine)
{
    if (alarme.repete != 0)
        return alarme.frequence == 0 || alarme.frequence == jour_semaine;
    return alarme.date.substr(0, 10) == date_jjmmaaaa;
}

} // namespace

bool alarme_due(const ApercuAlarme& alarme, std::string_view minute_hhmm, std::string_view date_jjmmaaaa,
                int jour_semaine)
{
    // The hour is compared as text, so one stored as "9:05" does not match "09:05".
    return alarme.heure.substr(0, 5) == minute_hhmm && alarme_du_jour(alarme, date_jjmmaaaa, jour_semaine);
}

bool alarme_due(const TFicheAlarme& alarme, const std::string& minute_hhmm,
                const std::string& date_jjmmaaaa, int jour_semaine)
{
    return alarme_due(apercu_de(alarme), minute_hhmm, date_jjmmaaaa, jour_semaine);
}

// Wall-clock time, not the UTC instant: when the clocks go back an hour in
// autumn, the repeated hour must not ring its alarms a second time.
MinuteMurale minute_murale(const QDateTime& instant)
{
    const QTime heure = instant.time();
    // 1 January 2000 is Julian day 2451545, so 13:30 on that day is 2451545 * 1440 + 810 =
    // 3530225610, too large for a 32-bit int.
    return instant.date().toJulianDay() * 1440 + heure.hour() * 60 + heure.minute();
}

int minute_du_jour(std::string_view heure)
{
    // A non-digit counts as -100, enough to make its pair negative whatever the other character:
    // "2x" gives 20 - 100 = -80 and is refused by the range test.
    const auto chiffre = [heure](std::size_t i) { return heure[i] >= '0' && heure[i] <= '9' ? heure[i] - '0' : -100; };
    if (heure.size() < 5 || heure[2] != ':')
        return -1;
    const int heures = chiffre(0) * 10 + chiffre(1);
    const int minutes = chiffre(3) * 10 + chiffre(4);
    if (heures < 0 || heures > 23 || minutes < 0 || minutes > 59)
        return -1;
    return heures * 60 + minutes;
}

QDate date_de_minute(MinuteMurale minute)
{
    return QDate::fromJulianDay(minute / 1440);
}

QTime heure_de_minute(MinuteMurale minute)
{
    // 1440 is a multiple of 60, so the minute can be taken straight from the whole count.
    return QTime(int(minute % 1440) / 60, int(minute % 60));
}

Echeances::Echeances(const PlageMinutes& plage)
    : plage_(plage)
{
    // The default span, 0 to -1, needs this test: -1 / 1440 is 0 in integer division, so the loop
    // would still add day 0.
    if (plage.vide())
        return;
    for (MinuteMurale jour = plage.derniere / 1440; jour >= plage.premiere / 1440; --jour) {
        const QDate date = QDate::fromJulianDay(jour);
        jours_.push_back({jour * 1440, date.toString(QStringLiteral("dd/MM/yyyy")).toStdString(),
                          jour_semaine_de(date)});
    }
}

MinuteMurale Echeances::derniere_echeance(const ApercuAlarme& alarme) const
{
    // The day is tested first: over thousands of alarms it rules out most.
    for (const Jour& jour : jours_) {
        if (!alarme_du_jour(alarme, jour.date_jjmmaaaa, jour.jour_semaine))
            continue;
        const int minute = minute_du_jour(alarme.heure);
        const MinuteMurale echeance = jour.debut + minute;
        // Days run from the latest back, so the first hit is the last due minute. For a span from
        // 22:00 on the 16th to 08:00 on the 17th, a daily 23:00 alarm falls past the end on the
        // 17th and is found on the 16th. The test on minute keeps an unreadable hour, -1, from
        // naming 23:59 of the day before.
        if (minute >= 0 && echeance >= plage_.premiere && echeance <= plage_.derniere)
            return echeance;
    }
    return -1;
}

std::vector<AlarmeEnRetard> alarmes_en_retard(const std::vector<TFicheAlarme>& alarmes, const Echeances& echeances)
{
    std::vector<AlarmeEnRetard> en_retard;
    for (const TFicheAlarme& alarme : alarmes) {
        const MinuteMurale echeance = echeances.derniere_echeance(apercu_de(alarme));
        if (echeance >= 0)
            en_retard.push_back({echeance, alarme});
    }
    std::stable_sort(en_retard.begin(), en_retard.end(),
                     [](const AlarmeEnRetard& a, const AlarmeEnRetard& b) { return a.echeance < b.echeance; });
    return en_retard;
}

std::string mention_de_retard(const AlarmeEnRetard& retard, const QDate& aujourdhui)
{
    const QDate date = date_de_minute(retard.echeance);
    const QTime heure = heure_de_minute(retard.echeance);
    const std::string a_l_heure = texte_zero(heure.hour(), 2) + "h" + texte_zero(heure.minute(), 2);
    const std::string quoi = retard.cloche ? "En retard : cloche " : "En retard : alarme ";
    if (date == aujourdhui)
        return quoi + "de " + a_l_heure;
    // The byte \xe0 is "à" in Windows-1252. The space after it ends the escape; a hexadecimal
    // digit there would be read as part of it.
    return quoi + "du " + texte_zero(date.day(), 2) + "/" + texte_zero(date.month(), 2) + " \xe0 " + a_l_heure;
}

std::vector<int> alarmes_dues(const std::vector<TFicheAlarme>& alarmes, const QDateTime& minute)
{
    const std::string minute_hhmm = minute.time().toString(QStringLiteral("HH:mm")).toStdString();
    const std::string date = minute.date().toString(QStringLiteral("dd/MM/yyyy")).toStdString();
    const int jour_semaine = jour_semaine_de(minute.date());
    std::vector<int> dues;
    for (size_t k = 0; k < alarmes.size(); ++k)
        if (alarme_due(alarmes[k], minute_hhmm, date, jour_semaine))
            dues.push_back(int(k));
    return dues;
}

void SuiviMinutes::demarre(const QDateTime& maintenant)
{
    demarre_ = true;
    derniere_minute_ = minute_murale(maintenant);
}

SuiviMinutes::Verification SuiviMinutes::a_verifier(const QDateTime& maintenant) const
{
    Verification verification;
    verification.courante = minute_murale(maintenant);
    const MinuteMurale courante = verification.courante;
    MinuteMurale premiere = courante;
    if (demarre_) {
        const MinuteMurale recul = derniere_minute_ - courante;
        if (recul >= 0 && recul <= recul_tolere)
            return verification;
        if (recul < 0) {
            // With 600 as the last minute checked, a check at 603 gets minutes 601 to 603 and an
            // empty span. At 720 it gets 716 to 720, with 601 to 715 as skipped. At 3600 the span
            // starts at 3600 - 1439 = 2161, and what lies before is dropped.
            premiere = std::max(derniere_minute_ + 1, courante - (minutes_rattrapees - 1));
            verification.sautees = {std::max(derniere_minute_ + 1, courante - (retard_max - 1)), premiere - 1};
        }
    }
    for (MinuteMurale m = premiere; m <= courante; ++m)
        verification.minutes.push_back(instant_de_minute(m, maintenant));
    return verification;
}

void SuiviMinutes::verifiees(const Verification& verification)
{
    // An empty result must leave the last minute alone: taking over an earlier courante would let
    // the repeated autumn hour ring again.
    if (verification.minutes.empty())
        return;
    demarre_ = true;
    derniere_minute_ = verification.courante;
}

std::vector<QDateTime> SuiviMinutes::minutes_a_verifier(const QDateTime& maintenant)
{
    Verification verification = a_verifier(maintenant);
    // Runs before the list is moved out, because verifiees does nothing when minutes is empty.
    verifiees(verification);
    return std::move(verification.minutes);
}
