#pragma once

#include "storage/fichiers.h"

#include <QDateTime>
#include <string>
#include <vector>

// Whether the alarm fires at the minute "HH:MM" of the date "JJ/MM/AAAA",
// whose weekday is 1 = Sunday .. 7 = Saturday.
bool alarme_due(const TFicheAlarme& alarme, const std::string& minute_hhmm,
                const std::string& date_jjmmaaaa, int jour_semaine);

// Positions, in file order, of the alarms due at the minute (its own date and
// weekday, so a minute checked late just after midnight keeps its day).
std::vector<int> alarmes_dues(const std::vector<TFicheAlarme>& alarmes, const QDateTime& minute);

// The minutes each alarm check has to look at, so that every minute is
// matched exactly once whatever the timer's drift.
class SuiviMinutes
{
public:
    // Whole minutes (seconds zeroed), oldest first: the current one at the
    // first call, then every minute after the last one checked up to the
    // current one, at most the last `minutes_rattrapees`. Nothing while the
    // clock stands before the last minute checked, unless it went back by
    // more than `recul_tolere` minutes (a corrected clock, not a change of
    // hour): then checking starts again from the current minute.
    std::vector<QDateTime> minutes_a_verifier(const QDateTime& maintenant);

    static constexpr int minutes_rattrapees = 5;
    static constexpr int recul_tolere = 60;

private:
    bool demarre_ = false;
    long long derniere_minute_ = 0; // minutes of wall-clock time since the Julian epoch
};
