/*
 * Turns the desk's slots, memos and alarms into iCalendar text, and reads such text, from the desk
 * or another client, back into a place on the desk. The objet_* functions build a VCALENDAR with
 * one marked VEVENT; place_objet parses an item, works out its start and end in the machine's
 * zone, then picks alarm, memo, slot or memo line. To change an existing item,
 * reporte_modification takes its text and a freshly built one and carries over what the desk
 * edits, so the item's other properties survive. The libical trees are freed through their root,
 * so a component or property belongs to its parent once added and must be freed by hand once
 * removed.
 */
#include "sync/evenements.h"

#include "calendar/outils.h"
#include "storage/calendrier_ics.h"
#include "systeme/cp1252.h"

#include <QRegularExpression>
#include <QUuid>

#include <cstdlib>
#include <vector>

namespace {

constexpr int premiere_heure = 8; // slot 0 is "08h00", slot 12 "20h00"
// Written by objet_vide and fixe_place and read back by place_de. Times alone could not tell a
// memo from another client's whole-day event, nor a one-off alarm from a slot.
constexpr const char* propriete_place = "X-TAVELORN-PLACE";
constexpr const char* place_creneau = "creneau";
constexpr const char* place_memo = "memo";
constexpr const char* place_alarme = "alarme";

using Texte = std::unique_ptr<char, decltype(&std::free)>;

// ---- Texts -------------------------------------------------------------------

QString sans_controles(QString texte)
{
    // CR LF must go first: replacing lone CRs before it would turn one line break into two.
    texte.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Line feeds and tabs survive here; octets_d_une_ligne folds them into spaces later, while
    // octets_du_texte keeps them.
    texte.removeIf([](QChar c) {
        return (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t')) || c.unicode() == 0x7F;
    });
    return texte;
}

// Each character the code page lacks as its plain letters, or "?".
QString dans_le_code(const QString& texte)
{
    if (representable_cp1252(texte))
        return texte;
    QString resultat;
    // Walks by UTF-16 unit but joins a surrogate pair into one character, so an emoji becomes a
    // single "?" rather than two.
    for (qsizetype k = 0; k < texte.size(); ++k) {
        QString caractere(texte[k]);
        if (texte[k].isHighSurrogate() && k + 1 < texte.size())
            caractere += texte[++k];
        if (representable_cp1252(caractere)) {
            resultat += caractere;
            continue;
        }
        // The compatibility decomposition splits a letter from its accents, and the accents are
        // then dropped: "ő" becomes "o" plus a combining mark, then "o". A letter without a
        // decomposition, such as "ł", ends as "?", and so does a character of which nothing is
        // left.
        QString lettres = caractere.normalized(QString::NormalizationForm_KD);
        lettres.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
        resultat += !lettres.isEmpty() && representable_cp1252(lettres) ? lettres : QStringLiteral("?");
    }
    return resultat;
}

// At most `largeur` bytes, never ending inside a CR LF.
std::string coupe(std::string octets, std::size_t largeur)
{
    // The width counts bytes, not characters. "abcd" followed by CR LF, cut at 5, would end in a
    // lone CR, so that goes too and "abcd" remains.
    if (octets.size() > largeur) {
        octets.resize(largeur);
        if (octets.ends_with('\r'))
            octets.pop_back();
    }
    return octets;
}

// A calendar text as the desk stores it, lines separated by CR LF.
std::string octets_du_texte(const QString& texte, std::size_t largeur)
{
    // The cut comes last because the width applies to the stored bytes: encoding and the CR LF
    // line ends both change the length. Unknown characters are replaced before encoding, while the
    // text is still Unicode.
    return coupe(texte_stocke(dans_le_code(sans_controles(texte))), largeur);
}

// Same path as octets_du_texte, but simplified() folds line breaks, tabs and runs of spaces into
// single spaces, so a title spread over two lines fits a one-line field.
std::string octets_d_une_ligne(const QString& texte, std::size_t largeur)
{
    return coupe(vers_cp1252(dans_le_code(sans_controles(texte).simplified())), largeur);
}

// libical's getters return null for a property the item lacks; that becomes an empty string here.
QString utf8(const char* texte)
{
    return texte ? QString::fromUtf8(texte) : QString();
}

// 9:05 gives "09h05", the two-digit form that the pattern in objet_creneau recognises when the
// text is sent back.
QString heure_et_minutes(QTime heure)
{
    return QString::fromStdString(texte_zero(heure.hour(), 2) + "h" + texte_zero(heure.minute(), 2));
}

// ---- Times -------------------------------------------------------------------

// Times of `zone` are written with its name and its rules; a zone libical does
// not know is written in UTC.
struct Zone
{
    // Null means "write in UTC", which propriete_heure tests. Otherwise it points into libical's
    // own table of zones and must not be freed.
    icaltimezone* ical = nullptr;
    std::string tzid;
};

Zone zone_ical(const QTimeZone& zone)
{
    const std::string id = zone.id().toStdString();
    // UTC needs no rules: an empty Zone makes the times end in Z and leaves the VTIMEZONE out.
    if (id == "UTC" || id == "Etc/UTC")
        return {};
    icaltimezone* ical = icaltimezone_get_builtin_timezone(id.c_str());
    return ical ? Zone{ical, id} : Zone{};
}

// The zone's rules from the year before `depuis` on, named as the system names
// the zone rather than with libical's prefix.
icalcomponent* vtimezone(const Zone& zone, QDate depuis)
{
    // A clone, because the built-in component belongs to libical: renaming or truncating it in
    // place would change the zone for later users in the process. The caller owns the result until
    // it is added to a calendar.
    icalcomponent* composant = icalcomponent_new_clone(icaltimezone_get_component(zone.ical));
    icalproperty* tzid = icalcomponent_get_first_property(composant, ICAL_TZID_PROPERTY);
    // This name must equal the TZID parameter propriete_heure writes, or a reader could not match
    // the event's time to these rules.
    icalproperty_set_tzid(tzid, zone.tzid.c_str());
    // For an item on 10 June 2024 the rules start on 1 January 2023 at 00:00 UTC. The null end
    // time below leaves the later rules open-ended, as a repeating alarm needs.
    icaltimetype debut = date_ical(QDate(depuis.year() - 1, 1, 1));
    debut.is_date = 0;
    debut.zone = icaltimezone_get_utc_timezone();
    icaltimezone_truncate_vtimezone(composant, debut, icaltime_null_time(), 0);
    return composant;
}

// DTSTART/DTEND at a wall-clock time of the machine's zone.
icalproperty* propriete_heure(icalproperty* propriete, QDate jour, QTime heure, const Zone& zone,
                              const QTimeZone& zone_qt, void (*fixe)(icalproperty*, icaltimetype))
{
    // With a zone, the wall-clock time is written as it is and the TZID says where it holds, so a
    // weekly alarm stays at 07:30 across clock changes. Without one, Qt converts the time to a UTC
    // instant.
    if (zone.ical) {
        fixe(propriete, heure_ical(jour, heure));
        icalproperty_add_parameter(propriete, icalparameter_new_tzid(zone.tzid.c_str()));
    } else {
        fixe(propriete, instant_utc(QDateTime(jour, heure, zone_qt)));
    }
    return propriete;
}

// ---- Items -------------------------------------------------------------------

struct Objet
{
    Composant calendrier{icalcomponent_new_vcalendar(), &icalcomponent_free};
    // Owned by nobody until objet_vide adds it to `calendrier`, which then frees it. The pointer
    // stays valid when an Objet is moved, since the component itself does not move.
    icalcomponent* vevent = icalcomponent_new_vevent();
    Zone zone;
};

Objet objet_vide(const std::string& uid, const char* place, QDate jour, bool horaire, const ContexteIcs& contexte)
{
    Objet objet;
    icalcomponent* calendrier = objet.calendrier.get();
    icalcomponent_add_property(calendrier, icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendrier, icalproperty_new_prodid("-//TAVELORN//TAVELORN//FR"));
    // A memo covers a whole day and carries dates without a zone, so it gets no VTIMEZONE. For
    // timed items `objet.zone` must be set here, before ajoute_horaire reads it.
    if (horaire) {
        objet.zone = zone_ical(contexte.zone);
        if (objet.zone.ical)
            icalcomponent_add_component(calendrier, vtimezone(objet.zone, jour));
    }
    icalcomponent_add_property(objet.vevent, icalproperty_new_uid(uid.c_str()));
    icalcomponent_add_property(objet.vevent, icalproperty_new_dtstamp(instant_utc(contexte.horodatage)));
    // An X- property is created with its value alone; until the name is set on the next line it
    // has none, and place_de could not find it.
    icalproperty* marque = icalproperty_new_x(place);
    icalproperty_set_x_name(marque, propriete_place);
    icalcomponent_add_property(objet.vevent, marque);
    icalcomponent_add_component(calendrier, objet.vevent);
    return objet;
}

// Uses the zone objet_vide stored, so the TZID written here names the VTIMEZONE already in the
// calendar. `contexte.zone` serves for the UTC conversion when there is none.
void ajoute_horaire(Objet& objet, QDate jour, QTime heure, const ContexteIcs& contexte)
{
    icalcomponent_add_property(objet.vevent, propriete_heure(icalproperty_new(ICAL_DTSTART_PROPERTY), jour, heure,
                                                             objet.zone, contexte.zone, icalproperty_set_dtstart));
}

// An empty description is left out altogether, which lets remplace_si_different treat it as absent
// and remove an old one.
void ajoute_textes(Objet& objet, const QString& resume, const QString& description)
{
    icalcomponent_add_property(objet.vevent, icalproperty_new_summary(resume.toStdString().c_str()));
    if (!description.isEmpty())
        icalcomponent_add_property(objet.vevent, icalproperty_new_description(description.toStdString().c_str()));
}

// The _r form hands over memory from malloc, hence the std::free deleter. A null result gives an
// empty string.
std::string texte_de(icalcomponent* composant)
{
    Texte texte(icalcomponent_as_ical_string_r(composant), &std::free);
    return texte ? replie(texte.get()) : std::string();
}

} // namespace

// A random UUID needs no counter or register of the identifiers already given out.
std::string nouvel_uid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + "@tavelorn";
}

std::string calendrier_entier(const std::vector<std::string>& objets, const std::string& nom,
                              const std::string& description)
{
    // The name and description go into the header without escaping, so one that would need it
    // makes the whole call return an empty string: "Travail, perso" is refused for its comma.
    const auto a_echapper = [](const std::string& t) { return t.find_first_of(",;\\\r\n") != std::string::npos; };
    if (a_echapper(nom) || a_echapper(description))
        return {};
    // Whole lines only: a summary may say "END:VEVENT" too.
    const auto bloc = [](const std::string& objet, std::string_view debut, std::string_view fin) {
        // Searching with the CR LF before the keyword anchors the match at the start of a line.
        // The first BEGIN and the last END are taken, so whatever lies between them stays in the
        // block.
        const std::size_t i = objet.find("\r\n" + std::string(debut));
        const std::size_t j = objet.rfind("\r\n" + std::string(fin));
        // The block starts at i + 2, past the CR LF, and ends at j + 2 + fin.size(). With i = 10,
        // j = 50 and a 12-byte end line, it runs from 12 for 52 bytes, up to 64. A missing or
        // reversed pair gives an empty view.
        return i == std::string::npos || j == std::string::npos || j < i
                   ? std::string_view()
                   : std::string_view(objet).substr(i + 2, j + fin.size() - i);
    };
    // Each item's rules start the year before its own: those of the oldest
    // serve them all. Their starts are local times of one form.
    const auto premier_debut = [](std::string_view zone) {
        std::string_view premier;
        for (std::size_t i = zone.find("\r\nDTSTART:"); i != std::string_view::npos; i = zone.find("\r\nDTSTART:", i + 1)) {
            // 10 is the length of CR LF plus "DTSTART:". The values have the form 20221030T030000,
            // so comparing them as text orders them by date; the smallest is where the block's
            // rules begin.
            const std::string_view debut = zone.substr(i + 10, zone.find("\r\n", i + 10) - i - 10);
            if (premier.empty() || debut < premier)
                premier = debut;
        }
        return premier;
    };
    // A view into one of the strings of `objets`, not a copy: it holds because `objets` outlives
    // the call and is not changed.
    std::string_view regles;
    std::string evenements;
    for (const std::string& objet : objets) {
        const std::string_view zone = bloc(objet, "BEGIN:VTIMEZONE\r\n", "END:VTIMEZONE\r\n");
        // One VTIMEZONE is kept for the whole calendar, so the items must share one zone. Memos
        // bring no block and are passed over; between equal starts the first one found stays.
        if (!zone.empty() && (regles.empty() || premier_debut(zone) < premier_debut(regles)))
            regles = zone;
        evenements += bloc(objet, "BEGIN:VEVENT\r\n", "END:VEVENT\r\n");
    }
    std::string calendrier = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//TAVELORN//TAVELORN//FR\r\nX-WR-CALNAME:" + nom
                             + "\r\n";
    if (!description.empty())
        calendrier += "X-WR-CALDESC:" + description + "\r\n";
    // The header alone goes through replie: the blocks are copied byte for byte from their items.
    return replie(calendrier) + std::string(regles) + evenements + "END:VCALENDAR\r\n";
}

std::string objet_creneau(const std::string& uid, QDate jour, int creneau, const std::string& texte, bool cloche,
                          const ContexteIcs& contexte)
{
    // simplified() also trims the ends, so a bare "14h30" has no space after it, fails the pattern
    // below and stays the title of an event at 14:00.
    QString resume = texte_calendrier(texte).simplified();
    QTime debut(premiere_heure + creneau, 0);
    static const QRegularExpression minutes(QStringLiteral("^(\\d\\d)h([0-5]\\d) +(.*)$"));
    // The hour typed must be the slot's own. In slot 6 (14:00), "14h30 Dentiste" starts at 14:30
    // with the title "Dentiste", while "15h30 Dentiste" starts at 14:00 and keeps its whole text.
    // place_objet puts the minutes back in front when it reads the event.
    if (const QRegularExpressionMatch m = minutes.match(resume); m.hasMatch() && m.captured(1).toInt() == debut.hour()) {
        debut = QTime(debut.hour(), m.captured(2).toInt());
        resume = m.captured(3);
    }
    Objet objet = objet_vide(uid, place_creneau, jour, true, contexte);
    ajoute_horaire(objet, jour, debut, contexte);
    // A slot lasts one hour, 3600 seconds, from the start just worked out, minutes included: 14:30
    // ends at 15:30.
    icalcomponent_add_property(objet.vevent, icalproperty_new_duration(icaldurationtype_from_int(3600)));
    ajoute_textes(objet, resume, {});
    if (cloche)
        icalcomponent_add_component(objet.vevent, rappel_au_debut(resume));
    return texte_de(objet.calendrier.get());
}

std::string objet_memo(const std::string& uid, QDate jour, const std::string& texte, const ContexteIcs& contexte)
{
    const QString description = texte_calendrier(texte);
    Objet objet = objet_vide(uid, place_memo, jour, false, contexte);
    icalcomponent_add_property(objet.vevent, icalproperty_new_dtstart(date_ical(jour)));
    // DTEND is exclusive: a memo of 10 June ends on 11 June, and dernier_jour brings that back to
    // the 10th.
    icalcomponent_add_property(objet.vevent, icalproperty_new_dtend(date_ical(jour.addDays(1))));
    // The title repeats the first line for clients that show nothing else; place_objet restores
    // the memo from the description, which holds the full text.
    ajoute_textes(objet, premiere_ligne(description), description);
    return texte_de(objet.calendrier.get());
}

std::string objet_alarme(const std::string& uid, const TFicheAlarme& alarme, QDate aujourdhui,
                         const ContexteIcs& contexte)
{
    // An empty string is the answer for a record that cannot become an event: an unreadable hour,
    // an unreadable date on a one-off alarm, or a frequency outside 0 to 7 on a repeating one.
    const std::optional<QTime> heure = heure_alarme(alarme.heure);
    if (!heure)
        return {};
    QDate jour = aujourdhui;
    std::optional<icalrecurrencetype> regle;
    if (alarme.repete == 0) {
        const std::optional<QDate> date = date_alarme(alarme.date);
        if (!date)
            return {};
        jour = *date;
    } else if (alarme.frequence >= 0 && alarme.frequence <= 7) {
        regle.emplace();
        // Fills the rule's by_* arrays with libical's mark for an unused entry. Plain zeroes would
        // count as values, and frequence_de relies on the same mark when reading.
        icalrecurrencetype_clear(&*regle);
        regle->freq = alarme.frequence == 0 ? ICAL_DAILY_RECURRENCE : ICAL_WEEKLY_RECURRENCE;
        // On a Wednesday (Qt's 3), an alarm set for Mondays (2 in the record, 1 in Qt) gives (1 -
        // 3 + 7) % 7 = 5 days ahead, the next Monday. An alarm for today's weekday gives 0 and
        // starts today, as a daily one does.
        if (alarme.frequence != 0) {
            // The first occurrence, from today on, starts the series; libical
            // numbers the weekdays as the records do, 1 = Sunday.
            jour = aujourdhui.addDays((jour_qt(alarme.frequence) - aujourdhui.dayOfWeek() + 7) % 7);
            regle->by_day[0] = short(alarme.frequence);
        }
    } else {
        return {};
    }
    const QString description = texte_calendrier(alarme.texte);
    QString resume = premiere_ligne(description);
    // An alarm without text still gets a title, such as "Alarme de 07:30", which the reminder
    // below reuses.
    if (resume.isEmpty())
        resume = QStringLiteral("Alarme de ") + heure->toString(QStringLiteral("HH:mm"));
    Objet objet = objet_vide(uid, place_alarme, jour, true, contexte);
    ajoute_horaire(objet, jour, *heure, contexte);
    icalcomponent_add_property(objet.vevent, icalproperty_new_duration(icaldurationtype_from_int(60)));
    if (regle)
        icalcomponent_add_property(objet.vevent, icalproperty_new_rrule(*regle));
    ajoute_textes(objet, resume, description);
    icalcomponent* rappel = rappel_au_debut(description.isEmpty() ? resume : description);
    if (alarme.affiche_texte == 0) {
        // A sound alarm carries no text.
        icalproperty_set_action(icalcomponent_get_first_property(rappel, ICAL_ACTION_PROPERTY), ICAL_ACTION_AUDIO);
        icalproperty* texte_du_rappel = icalcomponent_get_first_property(rappel, ICAL_DESCRIPTION_PROPERTY);
        // Removing only detaches the property, so it must be freed too.
        icalcomponent_remove_property(rappel, texte_du_rappel);
        icalproperty_free(texte_du_rappel);
    }
    icalcomponent_add_component(objet.vevent, rappel);
    return texte_de(objet.calendrier.get());
}

namespace {

// ---- Reading items -----------------------------------------------------------

Composant lit_objet(const std::string& objet)
{
    // Without this, libical may be set to abort the process on an error, and items come from other
    // programs. A text it cannot parse then gives a null component, which evenement_de accepts.
    icalerror_set_errors_are_fatal(0);
    return Composant(icalparser_parse_string(objet.c_str()), &icalcomponent_free);
}

// The item's event: the series itself, not one of its changed occurrences.
icalcomponent* evenement_de(icalcomponent* calendrier)
{
    if (!calendrier)
        return nullptr;
    // The text may be a bare VEVENT with no VCALENDAR around it; the root is then the event
    // itself, a case reporte_debut checks for.
    if (icalcomponent_isa(calendrier) == ICAL_VEVENT_COMPONENT)
        return calendrier;
    for (icalcomponent* c = icalcomponent_get_first_component(calendrier, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(calendrier, ICAL_VEVENT_COMPONENT))
        if (!icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
            return c;
    return nullptr;
}

// Empty when the item carries no mark, as with an event made by another client.
std::string place_de(icalcomponent* vevent)
{
    for (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(vevent, ICAL_X_PROPERTY))
        if (const char* nom = icalproperty_get_x_name(p); nom && std::string(nom) == propriete_place)
            return icalproperty_get_x(p) ? icalproperty_get_x(p) : "";
    return {};
}

// A time property's value with its zone: the item's own VTIMEZONE, else the
// zone libical knows by that name; floating when neither.
icaltimetype heure_de(icalcomponent* vevent, icalproperty* propriete)
{
    icaltimetype t = icalvalue_get_datetime(icalproperty_get_value(propriete));
    icalparameter* tzid = icalproperty_get_first_parameter(propriete, ICAL_TZID_PARAMETER);
    // A whole day, a UTC time or a time without TZID already says all it can; the search below is
    // for local times that name a zone.
    if (!tzid || t.is_date || icaltime_is_utc(t))
        return t;
    const char* nom = icalparameter_get_tzid(tzid);
    icaltimezone* zone = nullptr;
    // A bare VEVENT has no parent and so no VTIMEZONE of its own; the lookups by name below still
    // apply.
    if (icalcomponent* parent = icalcomponent_get_parent(vevent))
        zone = icalcomponent_get_timezone(parent, nom);
    if (!zone)
        zone = icaltimezone_get_builtin_timezone(nom);
    if (!zone)
        zone = icaltimezone_get_builtin_timezone_from_tzid(nom);
    t.zone = zone;
    return t;
}

QDateTime heure_locale(const icaltimetype& t, const QTimeZone& zone)
{
    // A floating time is taken as wall-clock time in the machine's zone: 18:00 stays 18:00. A time
    // with a zone passes through its instant, so 18:00 UTC in July becomes 20:00 in Paris.
    if (!t.zone)
        return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), zone);
    const qint64 secondes = icaltime_as_timet_with_zone(t, t.zone);
    return QDateTime::fromSecsSinceEpoch(secondes, zone);
}

struct Moments
{
    bool journee = false;
    QDateTime debut; // for a whole day, its midnight
    QDateTime fin;
};

std::optional<Moments> moments_de(icalcomponent* vevent, const QTimeZone& zone)
{
    icalproperty* dtstart = icalcomponent_get_first_property(vevent, ICAL_DTSTART_PROPERTY);
    if (!dtstart)
        return std::nullopt;
    const icaltimetype debut = heure_de(vevent, dtstart);
    // Checked before any conversion: a date such as 31 February would otherwise yield invalid
    // QDateTimes further on.
    if (icaltime_is_null_time(debut) || !QDate(debut.year, debut.month, debut.day).isValid())
        return std::nullopt;
    Moments m;
    m.journee = debut.is_date;
    m.debut = m.journee ? QDateTime(QDate(debut.year, debut.month, debut.day), QTime(0, 0), zone)
                        : heure_locale(debut, zone);
    // The length when the event gives neither DTEND nor DURATION: one day for a whole day, none
    // for a time. A null DTEND falls back on it too.
    m.fin = m.journee ? m.debut.addDays(1) : m.debut;
    if (icalproperty* dtend = icalcomponent_get_first_property(vevent, ICAL_DTEND_PROPERTY)) {
        const icaltimetype fin = heure_de(vevent, dtend);
        if (!icaltime_is_null_time(fin))
            m.fin = fin.is_date ? QDateTime(QDate(fin.year, fin.month, fin.day), QTime(0, 0), zone)
                                : heure_locale(fin, zone);
    } else if (icalproperty* duree = icalcomponent_get_first_property(vevent, ICAL_DURATION_PROPERTY)) {
        const int secondes = icaldurationtype_as_int(icalproperty_get_duration(duree));
        // Whole days are added as days, not seconds, so the end stays at midnight across a clock
        // change: P2D is 172800 seconds, or 2 days.
        m.fin = m.journee ? m.debut.addDays(secondes / 86400) : m.debut.addSecs(secondes);
    }
    // An end before the start is pulled up to it, so later code can count on `fin` not preceding
    // `debut`.
    if (m.fin < m.debut)
        m.fin = m.debut;
    return m;
}

// The last day an event covers; an end at midnight ends the day before.
QDate dernier_jour(const Moments& m)
{
    // From 10 June 14:00 to 12 June 00:00 the last day is the 11th. The first test keeps an event
    // of no length at midnight on its own day instead of the day before.
    if (m.fin > m.debut && m.fin.time() == QTime(0, 0))
        return m.fin.date().addDays(-1);
    return m.fin.date();
}

// The weekday of the records (1 = Sunday) a rule repeats on: 0 for every
// day, none for a rule the desk cannot follow.
std::optional<int> frequence_de(const icalrecurrencetype& regle, QDate premier_jour)
{
    // A record has no place for "every two weeks", a number of times or an end date, so such a
    // rule is refused rather than shortened to a plain one.
    if (regle.interval > 1 || regle.count != 0 || !icaltime_is_null_time(regle.until))
        return std::nullopt;
    if (regle.freq == ICAL_DAILY_RECURRENCE && regle.by_day[0] == ICAL_RECURRENCE_ARRAY_MAX)
        return 0;
    if (regle.freq != ICAL_WEEKLY_RECURRENCE)
        return std::nullopt;
    // A weekly rule without BYDAY repeats on the weekday of its start. Qt's Monday 1 gives 1 % 7 +
    // 1 = 2, and Sunday 7 gives 1, as the records number them.
    if (regle.by_day[0] == ICAL_RECURRENCE_ARRAY_MAX)
        return premier_jour.dayOfWeek() % 7 + 1;
    // Refuses two or more weekdays, and a weekday with a position such as 1MO: the record holds
    // one plain weekday.
    if (regle.by_day[1] != ICAL_RECURRENCE_ARRAY_MAX || icalrecurrencetype_day_position(regle.by_day[0]) != 0)
        return std::nullopt;
    return int(icalrecurrencetype_day_day_of_week(regle.by_day[0]));
}

// Takes `placement` by value with its uid already set, and fills in the alarm. When the rule
// cannot be followed it returns early with `raison` set, before the kind and day are.
Placement en_alarme(icalcomponent* vevent, const Moments& m, const QString& resume, const QString& description,
                       Placement placement)
{
    TFicheAlarme& alarme = placement.alarme;
    alarme.heure = m.debut.time().toString(QStringLiteral("HH:mm")).toStdString();
    alarme.date = m.debut.date().toString(QStringLiteral("dd/MM/yyyy")).toStdString();
    alarme.repete = 0;
    alarme.frequence = 0;
    if (icalproperty* rrule = icalcomponent_get_first_property(vevent, ICAL_RRULE_PROPERTY)) {
        const std::optional<int> frequence = frequence_de(icalproperty_get_rrule(rrule), m.debut.date());
        if (!frequence) {
            placement.raison = "répétition que l'organiseur ne sait pas suivre";
            return placement;
        }
        alarme.repete = 1;
        alarme.frequence = std::int16_t(*frequence);
    }
    // objet_alarme puts the full text in the description, so that comes first; the title serves
    // for items that have none.
    alarme.texte = octets_du_texte(texte_vide(description) ? resume : description, longueur_texte_alarme);
    // One DISPLAY reminder among several is enough to show the text; sound-only reminders do not
    // set the flag.
    for (icalcomponent* c = icalcomponent_get_first_component(vevent, ICAL_VALARM_COMPONENT); c;
         c = icalcomponent_get_next_component(vevent, ICAL_VALARM_COMPONENT))
        if (icalproperty* action = icalcomponent_get_first_property(c, ICAL_ACTION_PROPERTY);
            action && icalproperty_get_action(action) == ICAL_ACTION_DISPLAY)
            alarme.affiche_texte = 1;
    placement.sorte = Placement::Sorte::alarme;
    placement.jour = m.debut.date();
    return placement;
}

} // namespace

Placement place_objet(const std::string& objet, const QTimeZone& zone)
{
    Placement placement;
    const Composant calendrier = lit_objet(objet);
    icalcomponent* vevent = evenement_de(calendrier.get());
    if (!vevent) {
        placement.raison = "aucun événement lisible";
        return placement;
    }
    // Set before the date and the rule are checked, so the caller can still tell which item was
    // turned down for either.
    placement.uid = icalcomponent_get_uid(vevent) ? icalcomponent_get_uid(vevent) : "";
    const std::optional<Moments> m = moments_de(vevent, zone);
    if (!m) {
        placement.raison = "événement sans date de début";
        return placement;
    }
    const QString description = utf8(icalcomponent_get_description(vevent));
    QString resume = utf8(icalcomponent_get_summary(vevent)).simplified();
    if (resume.isEmpty())
        resume = premiere_ligne(description);
    if (resume.isEmpty())
        resume = QStringLiteral("(sans titre)");
    const std::string place = place_de(vevent);
    // A repeating event of another client becomes an alarm as well, since neither slots nor memos
    // repeat. A whole-day one rings at 00:00, the midnight moments_de gives it.
    if (place == place_alarme || icalcomponent_get_first_property(vevent, ICAL_RRULE_PROPERTY))
        return en_alarme(vevent, *m, resume, description, placement);

    placement.jour = m->debut.date();
    const QDate fin = dernier_jour(*m);
    const QTime heure = m->debut.time();
    // The mark alone is not enough: a memo given a time or stretched over several days elsewhere
    // no longer fits, and falls through to the cases below.
    if (m->journee && place == place_memo && fin == placement.jour) {
        placement.sorte = Placement::Sorte::memo;
        placement.texte = octets_du_texte(texte_vide(description) ? resume : description, longueur_memo);
        return placement;
    }
    // The slot already tells the hour, so the text carries the time only when there are minutes:
    // 14:30 gives "14h30 Dentiste", 14:00 just "Dentiste".
    const QString minutes = heure.minute() == 0 ? QString() : heure_et_minutes(heure) + QLatin1Char(' ');
    // Starts from 08:00 to 20:59 fit, in slots 0 to 12, if the event ends the same day. Its length
    // is not shown: one from 14:00 to 17:00 takes slot 6 alone.
    if (!m->journee && fin == placement.jour && heure.hour() >= premiere_heure && heure.hour() <= premiere_heure + 12) {
        placement.sorte = Placement::Sorte::creneau;
        placement.creneau = heure.hour() - premiere_heure;
        placement.texte = octets_d_une_ligne(minutes + resume, longueur_creneau);
        placement.cloche = icalcomponent_get_first_component(vevent, ICAL_VALARM_COMPONENT) != nullptr;
        return placement;
    }
    // What fits nowhere else becomes one line with its time and, over several days, its last day:
    // a whole-day event from 10 June with DTEND 15 June 2024 reads "Vacances (jusqu'au
    // 14/06/2024)".
    QString ligne = m->journee ? resume : heure_et_minutes(heure) + QLatin1Char(' ') + resume;
    if (fin != placement.jour)
        ligne += QStringLiteral(" (jusqu'au ") + fin.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(')');
    placement.sorte = Placement::Sorte::ligne_de_memo;
    placement.texte = octets_d_une_ligne(ligne, longueur_memo);
    return placement;
}

namespace {

// ---- Changing an item --------------------------------------------------------

void retire_proprietes(icalcomponent* composant, icalproperty_kind sorte)
{
    // Asks for the first one again on each turn, because removing a property upsets libical's
    // iteration.
    while (icalproperty* p = icalcomponent_get_first_property(composant, sorte)) {
        icalcomponent_remove_property(composant, p);
        icalproperty_free(p);
    }
}

void retire_composants(icalcomponent* composant, icalcomponent_kind sorte)
{
    while (icalcomponent* c = icalcomponent_get_first_component(composant, sorte)) {
        icalcomponent_remove_component(composant, c);
        icalcomponent_free(c);
    }
}

void copie_proprietes(icalcomponent* vers, icalcomponent* depuis, icalproperty_kind sorte)
{
    // Clones, because a property has one parent that frees it; `depuis` keeps its own.
    for (icalproperty* p = icalcomponent_get_first_property(depuis, sorte); p;
         p = icalcomponent_get_next_property(depuis, sorte))
        icalcomponent_add_property(vers, icalproperty_new_clone(p));
}

// The whole property, parameters and all, as text.
std::string texte_propriete(icalcomponent* composant, icalproperty_kind sorte)
{
    icalproperty* p = icalcomponent_get_first_property(composant, sorte);
    // libical returns a temporary buffer of its own, copied at once into the string. An absent
    // property gives an empty text, so two absent ones compare equal.
    return p ? icalproperty_as_ical_string(p) : std::string();
}

// When the texts are equal, the item's property is not touched. When `depuis` has none, the one in
// `vers` goes and nothing replaces it: that is how a cleared description or a stopped repetition
// is carried over.
void remplace_si_different(icalcomponent* vers, icalcomponent* depuis, icalproperty_kind sorte)
{
    if (texte_propriete(vers, sorte) == texte_propriete(depuis, sorte))
        return;
    retire_proprietes(vers, sorte);
    copie_proprietes(vers, depuis, sorte);
}

std::vector<icalproperty_action> actions_des_rappels(icalcomponent* vevent)
{
    std::vector<icalproperty_action> actions;
    for (icalcomponent* c = icalcomponent_get_first_component(vevent, ICAL_VALARM_COMPONENT); c;
         c = icalcomponent_get_next_component(vevent, ICAL_VALARM_COMPONENT)) {
        icalproperty* action = icalcomponent_get_first_property(c, ICAL_ACTION_PROPERTY);
        // A reminder without ACTION still counts as an entry: reporte_rappels reads an empty list
        // as "no bell".
        actions.push_back(action ? icalproperty_get_action(action) : ICAL_ACTION_NONE);
    }
    return actions;
}

// The bell set or cleared leaves the item's own alarms alone; a clock alarm
// also owns whether its alarm shows the text.
void reporte_rappels(icalcomponent* vers, icalcomponent* depuis, bool alarme)
{
    const std::vector<icalproperty_action> avant = actions_des_rappels(vers);
    const std::vector<icalproperty_action> apres = actions_des_rappels(depuis);
    // For a slot only the presence of reminders counts: two reminders set on a phone stay while
    // the bell stays on. For a clock alarm the first action counts too, so going from sound to
    // text replaces them all.
    if (avant.empty() == apres.empty() && (!alarme || avant.empty() || avant.front() == apres.front()))
        return;
    retire_composants(vers, ICAL_VALARM_COMPONENT);
    for (icalcomponent* c = icalcomponent_get_first_component(depuis, ICAL_VALARM_COMPONENT); c;
         c = icalcomponent_get_next_component(depuis, ICAL_VALARM_COMPONENT))
        icalcomponent_add_component(vers, icalcomponent_new_clone(c));
}

qint64 instant_de(icalcomponent* vevent)
{
    icalproperty* dtstart = icalcomponent_get_first_property(vevent, ICAL_DTSTART_PROPERTY);
    if (!dtstart)
        return 0;
    const icaltimetype t = heure_de(vevent, dtstart);
    return t.is_date ? icaltime_as_timet(t) : icaltime_as_timet_with_zone(t, t.zone);
}

// A start that moved keeps the item's length where both are of one kind
// (times or whole days); the zone it is written in comes along.
void reporte_debut(icalcomponent* vers, icalcomponent* depuis, icalcomponent* calendrier_vers,
                   icalcomponent* calendrier_depuis)
{
    icalproperty* ancien = icalcomponent_get_first_property(vers, ICAL_DTSTART_PROPERTY);
    icalproperty* nouveau = icalcomponent_get_first_property(depuis, ICAL_DTSTART_PROPERTY);
    if (!nouveau)
        return;
    const bool meme_sorte = ancien && icalproperty_get_dtstart(ancien).is_date == icalproperty_get_dtstart(nouveau).is_date;
    // Compares instants, not spellings: 10:00 UTC and 12:00 in Paris in July are the same start,
    // and the item keeps its own way of writing it.
    if (meme_sorte && instant_de(vers) == instant_de(depuis))
        return;
    std::optional<icaldurationtype> duree;
    if (meme_sorte && icalcomponent_get_first_property(vers, ICAL_DTEND_PROPERTY)) {
        // The length must be measured before DTSTART is replaced below; afterwards the old start
        // is gone.
        const qint64 debut = instant_de(vers);
        icalproperty* fin = icalcomponent_get_first_property(vers, ICAL_DTEND_PROPERTY);
        const icaltimetype t = heure_de(vers, fin);
        const qint64 secondes = (t.is_date ? icaltime_as_timet(t) : icaltime_as_timet_with_zone(t, t.zone)) - debut;
        if (secondes >= 0)
            duree = icaldurationtype_from_int(int(secondes));
    }
    // A DURATION without DTEND is relative to the start, so it can stay as it is when the start
    // moves.
    const bool garde_duree = meme_sorte && !icalcomponent_get_first_property(vers, ICAL_DTEND_PROPERTY)
                             && icalcomponent_get_first_property(vers, ICAL_DURATION_PROPERTY);
    retire_proprietes(vers, ICAL_DTSTART_PROPERTY);
    copie_proprietes(vers, depuis, ICAL_DTSTART_PROPERTY);
    if (duree) {
        retire_proprietes(vers, ICAL_DTEND_PROPERTY);
        icalproperty* dtstart = icalcomponent_get_first_property(vers, ICAL_DTSTART_PROPERTY);
        // A 09:00 to 10:30 meeting moved to 14:00 keeps its 5400 seconds and ends at 15:30. The
        // sum is wall-clock time in the new start's zone, hence the same TZID on the new DTEND.
        icalproperty* dtend = icalproperty_new_dtend(icaltime_add(icalproperty_get_dtstart(dtstart), *duree));
        if (icalparameter* tzid = icalproperty_get_first_parameter(dtstart, ICAL_TZID_PARAMETER))
            icalproperty_add_parameter(dtend, icalparameter_new_clone(tzid));
        icalcomponent_add_property(vers, dtend);
    } else if (!garde_duree) {
        // Reached when a whole day became a time or the reverse, or when there was no usable
        // length: the end comes from the new item. Both properties are cleared first, as an event
        // may not hold DTEND and DURATION together.
        retire_proprietes(vers, ICAL_DTEND_PROPERTY);
        retire_proprietes(vers, ICAL_DURATION_PROPERTY);
        copie_proprietes(vers, depuis, ICAL_DTEND_PROPERTY);
        copie_proprietes(vers, depuis, ICAL_DURATION_PROPERTY);
    }
    // The new start's zone, unless the item already describes one of that name.
    icalproperty* dtstart = icalcomponent_get_first_property(vers, ICAL_DTSTART_PROPERTY);
    icalparameter* tzid = icalproperty_get_first_parameter(dtstart, ICAL_TZID_PARAMETER);
    // Nothing to add for a start in UTC or a plain date, nor for a bare VEVENT, which has no
    // calendar around it to hold a VTIMEZONE.
    if (!tzid || calendrier_vers == vers || icalcomponent_get_timezone(calendrier_vers, icalparameter_get_tzid(tzid)))
        return;
    for (icalcomponent* c = icalcomponent_get_first_component(calendrier_depuis, ICAL_VTIMEZONE_COMPONENT); c;
         c = icalcomponent_get_next_component(calendrier_depuis, ICAL_VTIMEZONE_COMPONENT))
        icalcomponent_add_component(calendrier_vers, icalcomponent_new_clone(c));
}

void fixe_place(icalcomponent* vevent, const std::string& place)
{
    for (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(vevent, ICAL_X_PROPERTY))
        if (const char* nom = icalproperty_get_x_name(p); nom && std::string(nom) == propriete_place) {
            // Stops right after the removal, since the loop's iteration cannot go on from a freed
            // property. The old mark has to go because place_de returns the first it meets.
            icalcomponent_remove_property(vevent, p);
            icalproperty_free(p);
            break;
        }
    icalproperty* marque = icalproperty_new_x(place.c_str());
    icalproperty_set_x_name(marque, propriete_place);
    icalcomponent_add_property(vevent, marque);
}

} // namespace

// Edits `original` in place and writes its whole tree back, so a location, attendees or changed
// occurrences come through. Returns an empty string when either text has no event to work on.
std::string reporte_modification(const std::string& original, const std::string& nouveau)
{
    const Composant calendrier = lit_objet(original);
    const Composant calendrier_nouveau = lit_objet(nouveau);
    icalcomponent* vers = evenement_de(calendrier.get());
    icalcomponent* depuis = evenement_de(calendrier_nouveau.get());
    if (!vers || !depuis)
        return {};
    // The new item's place decides which properties the desk has a say in; the rest keep the
    // values of `original`.
    const std::string place = place_de(depuis);
    remplace_si_different(vers, depuis, ICAL_SUMMARY_PROPERTY);
    // A slot shows no description: the item's stays.
    if (place != place_creneau)
        remplace_si_different(vers, depuis, ICAL_DESCRIPTION_PROPERTY);
    reporte_debut(vers, depuis, calendrier.get(), calendrier_nouveau.get());
    // A one-off alarm brings no RRULE, so an alarm that stopped repeating loses its rule here.
    if (place == place_alarme)
        remplace_si_different(vers, depuis, ICAL_RRULE_PROPERTY);
    // A memo has no bell, so its missing reminders say nothing about those of the item.
    if (place != place_memo)
        reporte_rappels(vers, depuis, place == place_alarme);
    fixe_place(vers, place);
    retire_proprietes(vers, ICAL_DTSTAMP_PROPERTY);
    copie_proprietes(vers, depuis, ICAL_DTSTAMP_PROPERTY);
    icalproperty* sequence = icalcomponent_get_first_property(vers, ICAL_SEQUENCE_PROPERTY);
    // Read before the next line frees the property. A SEQUENCE of 3 becomes 4, and an item without
    // one gets 1, so other clients can tell this revision is newer.
    const int suivante = sequence ? icalproperty_get_sequence(sequence) + 1 : 1;
    retire_proprietes(vers, ICAL_SEQUENCE_PROPERTY);
    icalcomponent_add_property(vers, icalproperty_new_sequence(suivante));
    return texte_de(calendrier.get());
}
