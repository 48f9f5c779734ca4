#include "storage/calendrier_ics.h"

#include "systeme/cp1252.h"

#include <algorithm>

QString texte_calendrier(const std::string& octets)
{
    QString texte = texte_affiche(octets);
    texte.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    texte.removeIf([](QChar c) {
        return (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t')) || c.unicode() == 0x7F;
    });
    return texte;
}

bool texte_vide(const QString& texte)
{
    return texte.trimmed().isEmpty();
}

QString premiere_ligne(const QString& texte)
{
    for (const QString& ligne : texte.split(QLatin1Char('\n'))) {
        if (!texte_vide(ligne))
            return ligne.trimmed();
    }
    return {};
}

bool chiffres(const std::string& texte, std::size_t debut, std::size_t nombre)
{
    return std::all_of(texte.begin() + std::ptrdiff_t(debut), texte.begin() + std::ptrdiff_t(debut + nombre),
                       [](char c) { return c >= '0' && c <= '9'; });
}

int nombre(const std::string& texte, std::size_t debut, std::size_t largeur)
{
    return std::stoi(texte.substr(debut, largeur));
}

std::optional<QTime> heure_alarme(const std::string& heure)
{
    if (heure.size() < 5 || !chiffres(heure, 0, 2) || heure[2] != ':' || !chiffres(heure, 3, 2))
        return std::nullopt;
    const QTime instant(nombre(heure, 0, 2), nombre(heure, 3, 2));
    return instant.isValid() ? std::optional(instant) : std::nullopt;
}

std::optional<QDate> date_alarme(const std::string& date)
{
    if (date.size() < 10 || !chiffres(date, 0, 2) || date[2] != '/' || !chiffres(date, 3, 2) || date[5] != '/'
        || !chiffres(date, 6, 4))
        return std::nullopt;
    const QDate jour(nombre(date, 6, 4), nombre(date, 3, 2), nombre(date, 0, 2));
    return jour.isValid() ? std::optional(jour) : std::nullopt;
}

int jour_qt(int jour_semaine)
{
    return jour_semaine == 1 ? 7 : jour_semaine - 1;
}

icaltimetype date_ical(QDate jour)
{
    icaltimetype t = icaltime_null_date();
    t.year = jour.year();
    t.month = jour.month();
    t.day = jour.day();
    return t;
}

icaltimetype heure_ical(QDate jour, QTime heure)
{
    icaltimetype t = icaltime_null_time();
    t.year = jour.year();
    t.month = jour.month();
    t.day = jour.day();
    t.hour = heure.hour();
    t.minute = heure.minute();
    return t;
}

icaltimetype instant_utc(const QDateTime& instant)
{
    const QDateTime utc = instant.toUTC();
    icaltimetype t = heure_ical(utc.date(), utc.time());
    t.second = utc.time().second();
    t.zone = icaltimezone_get_utc_timezone();
    return t;
}

icalcomponent* rappel_au_debut(const QString& texte)
{
    icalcomponent* valarm = icalcomponent_new_valarm();
    icalcomponent_add_property(valarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icaltriggertype au_debut;
    au_debut.time = icaltime_null_time();
    au_debut.duration = icaldurationtype_null_duration();
    icalcomponent_add_property(valarm, icalproperty_new_trigger(au_debut));
    icalcomponent_add_property(valarm, icalproperty_new_description(texte.toStdString().c_str()));
    return valarm;
}

// libical folds at 75 octets counting the line end, so it can cut between
// the CR and the LF that end a line: valid once unfolded, but a reader going
// line by line meets a stray CR. Its folds are undone and the lines folded
// again at 75 octets, the leading space of a continuation included.
std::string replie(const std::string& texte)
{
    // The texts' own line breaks are written "\n": every CR LF followed by a
    // space is a fold.
    std::string deplie;
    deplie.reserve(texte.size());
    for (std::size_t i = 0; i < texte.size(); ++i) {
        if (texte.compare(i, 3, "\r\n ") == 0)
            i += 2;
        else
            deplie += texte[i];
    }
    constexpr std::size_t octets_par_ligne = 75;
    std::string plie;
    plie.reserve(deplie.size() + deplie.size() / 24);
    for (std::size_t debut = 0; debut < deplie.size();) {
        const std::size_t fin = std::min(deplie.find("\r\n", debut), deplie.size());
        std::size_t place = octets_par_ligne;
        while (fin - debut > place) {
            // Never inside a character; a run of bytes that are no
            // character (an item from elsewhere, not UTF-8) is cut anywhere.
            std::size_t coupe = debut + place;
            while (coupe > debut && (static_cast<unsigned char>(deplie[coupe]) & 0xC0) == 0x80)
                --coupe;
            if (coupe == debut)
                coupe = debut + place;
            plie.append(deplie, debut, coupe - debut).append("\r\n ");
            debut = coupe;
            place = octets_par_ligne - 1;
        }
        plie.append(deplie, debut, fin - debut).append("\r\n");
        debut = fin + 2;
    }
    return plie;
}
