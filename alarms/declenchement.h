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
MinuteMurale minute_murale(const QDateTime& instant);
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
    // An agenda bell: its slot's text, the bell sound.
    bool cloche = false;
};

// The alarms of `alarmes` due within the span, each once at its last due
// minute, oldest first (file order within a minute).
std::vector<AlarmeEnRetard> alarmes_en_retard(const std::vector<TFicheAlarme>& alarmes, const Echeances& echeances);

// "En retard : alarme de 13h30", or "... du 16/12 à 13h30" when the alarm
// was due on another day than `aujourdhui`; "En retard : cloche de 14h00"
// for a bell (Windows-1252).
std::string mention_de_retard(const AlarmeEnRetard& retard, const QDate& aujourdhui);

// Positions, in file order, of the alarms due at the minute (its own date and
// weekday, so a minute checked late just after midnight keeps its day).
std::vector<int> alarmes_dues(const std::vector<TFicheAlarme>& alarmes, const QDateTime& minute);

// The minutes each alarm check has to look at, so that every minute is
// matched exactly once whatever the timer's drift.
class SuiviMinutes
{
public:
    struct Verification
    {
        // Whole minutes (seconds zeroed), oldest first.
        std::vector<QDateTime> minutes;
        // What it skips beyond those it catches up (the machine slept, the
        // clock moved forward), at most the day before its minute.
        PlageMinutes sautees;
        MinuteMurale courante = 0;
    };

    // The desk starts: its minute counts as checked, nothing rings for it.
    void demarre(const QDateTime& maintenant);
    // What a check now has to look at, nothing changed: the current minute
    // if none was checked yet, then every minute after the last one checked
    // up to the current one, at most the last `minutes_rattrapees`. Nothing
    // while the clock stands before the last minute checked, unless it went
    // back by more than `recul_tolere` minutes (a corrected clock, not a
    // change of hour): then checking starts again from the current minute.
    Verification a_verifier(const QDateTime& maintenant) const;
    // The alarms were read for those minutes: only now do they count as
    // checked, so that a failed read leaves them to the next check.
    void verifiees(const Verification& verification);
    // a_verifier and verifiees at once, for a check that cannot fail.
    std::vector<QDateTime> minutes_a_verifier(const QDateTime& maintenant);

    static constexpr int minutes_rattrapees = 5;
    static constexpr int recul_tolere = 60;
    static constexpr int retard_max = 24 * 60;

private:
    bool demarre_ = false;
    MinuteMurale derniere_minute_ = 0;
};
