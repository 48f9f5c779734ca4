#include "alarms/declenchement.h"

#include <algorithm>

namespace {

// Qt counts Monday = 1 .. Sunday = 7; the alarm file counts Sunday = 1 .. Saturday = 7.
int jour_semaine_alarme(const QDate& date)
{
    return date.dayOfWeek() % 7 + 1;
}

// Wall-clock time, not the UTC instant: when the clocks go back an hour in
// autumn, the repeated hour must not ring its alarms a second time.
long long minute_murale(const QDateTime& instant)
{
    const QTime heure = instant.time();
    return instant.date().toJulianDay() * 1440 + heure.hour() * 60 + heure.minute();
}

QDateTime instant_de_minute(long long minute, const QDateTime& modele)
{
    const QDate date = QDate::fromJulianDay(minute / 1440);
    const QTime heure(int(minute % 1440) / 60, int(minute % 60));
    QDateTime instant = modele;
    instant.setDate(date);
    instant.setTime(heure);
    return instant;
}

} // namespace

bool alarme_due(const TFicheAlarme& alarme, const std::string& minute_hhmm,
                const std::string& date_jjmmaaaa, int jour_semaine)
{
    if (alarme.heure.substr(0, 5) != minute_hhmm)
        return false;
    if (alarme.repete != 0)
        return alarme.frequence == 0 || alarme.frequence == jour_semaine;
    return alarme.date.substr(0, 10) == date_jjmmaaaa;
}

std::vector<int> alarmes_dues(const std::vector<TFicheAlarme>& alarmes, const QDateTime& minute)
{
    const std::string minute_hhmm = minute.time().toString(QStringLiteral("HH:mm")).toStdString();
    const std::string date = minute.date().toString(QStringLiteral("dd/MM/yyyy")).toStdString();
    const int jour_semaine = jour_semaine_alarme(minute.date());
    std::vector<int> dues;
    for (size_t k = 0; k < alarmes.size(); ++k)
        if (alarme_due(alarmes[k], minute_hhmm, date, jour_semaine))
            dues.push_back(int(k));
    return dues;
}

std::vector<QDateTime> SuiviMinutes::minutes_a_verifier(const QDateTime& maintenant)
{
    const long long courante = minute_murale(maintenant);
    long long premiere = courante;
    if (demarre_) {
        const long long recul = derniere_minute_ - courante;
        if (recul >= 0 && recul <= recul_tolere)
            return {};
        if (recul < 0)
            premiere = std::max(derniere_minute_ + 1, courante - (minutes_rattrapees - 1));
    }
    demarre_ = true;
    derniere_minute_ = courante;
    std::vector<QDateTime> minutes;
    for (long long m = premiere; m <= courante; ++m)
        minutes.push_back(instant_de_minute(m, maintenant));
    return minutes;
}
