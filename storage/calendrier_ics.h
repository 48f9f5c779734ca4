#pragma once

#include <libical/ical.h>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <memory>
#include <optional>
#include <string>

// What the export and the sync both write in iCalendar (RFC 5545) with
// libical: texts, dates, the display alarm and the folding of lines.

using Composant = std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)>;

// The stored Windows-1252 text as a calendar holds it: UTF-8, lines separated
// by a bare line feed (written "\n" in the file). Other control characters
// have no place in an iCalendar text; a damaged file may hold some.
QString texte_calendrier(const std::string& octets);

// Nothing but blanks.
bool texte_vide(const QString& texte);
// The first line that is not blank, trimmed.
QString premiere_ligne(const QString& texte);

// Whether the `nombre` characters from `debut` are all digits, and their value.
bool chiffres(const std::string& texte, std::size_t debut, std::size_t nombre);
int nombre(const std::string& texte, std::size_t debut, std::size_t largeur);

// The desk fires an alarm when the first five characters of its time are the
// current minute, "HH:MM": any other time never fires.
std::optional<QTime> heure_alarme(const std::string& heure);
// Likewise its date: the first ten characters equal to today's "JJ/MM/AAAA".
std::optional<QDate> date_alarme(const std::string& date);
// The weekdays of the records count from 1 = Sunday; Qt's from 1 = Monday.
int jour_qt(int jour_semaine);

icaltimetype date_ical(QDate jour);
// A wall-clock time, with no zone: floating, or placed in one by the caller.
icaltimetype heure_ical(QDate jour, QTime heure);
icaltimetype instant_utc(const QDateTime& instant);

// A display alarm ringing at the start of its event, showing `texte`.
icalcomponent* rappel_au_debut(const QString& texte);

// libical's lines folded again at 75 octets, never inside a UTF-8 sequence
// nor between the CR and LF that end a line.
std::string replie(const std::string& texte);
