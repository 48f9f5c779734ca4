#pragma once

#include "storage/fichiers.h"

#include <QDateTime>
#include <string>
#include <string_view>
#include <vector>

// Whether the alarm fires at the minute "HH:MM" of the date "JJ/MM/AAAA",
// whose weekday is 1 = Sunday .. 7 = Saturday.
bool alarme_due(const ApercuAlarme& alarme, std::string_view minute_hhmm, std::string_view date_jjmmaaaa,
                int jour_semaine);
bool alarme_due(const TFicheAlarme& alarme, const std::string& minute_hhmm,
                const std::string& date_jjmmaaaa, int jour_semaine);

// The minute of the day an alarm's "HH:MM" names (its first five bytes), or
// -1 for any other text.
int minute_du_jour(std::string_view heure);

// A wall-clock minute, counted from the Julian epoch: no time zone, so a
// minute the spring change of hour skipped still has its name.
using MinuteMurale = long long;
QDate date_de_minute(MinuteMurale minute);
QTime heure_de_minute(MinuteMurale minute);

// Wall-clock minutes from `premiere` to `derniere`, both included.
struct PlageMinutes
{
    MinuteMurale premiere = 0;
    MinuteMurale derniere = -1;
    bool vide() const { return derniere < premiere; }
};

// The alarms due within a span of skipped minutes (at most a day and a bit).
class Echeances
{
public:
    explicit Echeances(const PlageMinutes& plage);
    // The last minute of the span at which the alarm fell due, or -1.
    MinuteMurale derniere_echeance(const ApercuAlarme& alarme) const;

private:
    struct Jour
    {
        MinuteMurale debut;
        std::string date_jjmmaaaa;
        int jour_semaine;
    };
    PlageMinutes plage_;
    std::vector<Jour> jours_; // latest first
};

struct AlarmeEnRetard
{
    MinuteMurale echeance;
    TFicheAlarme alarme;
};

// The alarms of `alarmes` due within the span, each once at its last due
// minute, oldest first (file order within a minute).
std::vector<AlarmeEnRetard> alarmes_en_retard(const std::vector<TFicheAlarme>& alarmes, const Echeances& echeances);

// "En retard : alarme de 13h30", or "... du 16/12 à 13h30" when the alarm
// was due on another day than `aujourdhui` (UTF-8).
std::string mention_de_retard(MinuteMurale echeance, const QDate& aujourdhui);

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
    // What the last call skipped beyond those it caught up (the machine
    // slept, the clock moved forward), at most the day before its minute.
    PlageMinutes minutes_sautees() const { return sautees_; }

    static constexpr int minutes_rattrapees = 5;
    static constexpr int recul_tolere = 60;
    static constexpr int retard_max = 24 * 60;

private:
    bool demarre_ = false;
    MinuteMurale derniere_minute_ = 0;
    PlageMinutes sautees_;
};
