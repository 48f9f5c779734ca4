#pragma once

#include "storage/enregistrements.h"
#include "storage/fichiers.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <cstddef>
#include <string>

// The diary's places as calendar items and back. An item is what a CalDAV
// server stores: one VCALENDAR holding one VEVENT (and the VTIMEZONE its
// times name). Every text crossing here is Windows-1252 bytes on the desk's
// side and UTF-8 in the item. A character the code page has no byte for
// becomes its plain letter when it has one ("ő" → "o", "ﬁ" → "fi"), "?"
// otherwise: the desk's fields refuse such characters when typed, so they
// never hold the substitute byte either.

// The widths of the desk's fields, in stored bytes (a line break counts two).
inline constexpr std::size_t longueur_creneau = agenda::largeur_action - 1;
inline constexpr std::size_t longueur_memo = 5000;
inline constexpr std::size_t longueur_texte_alarme = alarme::texte.largeur - 1;

struct ContexteIcs
{
    // The machine's zone: times are written with its TZID and VTIMEZONE,
    // and events from elsewhere land at their hour in it.
    QTimeZone zone = QTimeZone::systemTimeZone();
    QDateTime horodatage; // the DTSTAMP, from the program's clock
};

// A new identifier for an item made here.
std::string nouvel_uid();

// Slot `creneau` (0 for "08h00" .. 12 for "20h00") as a timed event of one
// hour. A text starting with the slot's hour and minutes ("10h30 Dentiste")
// starts at those minutes and the rest is its summary. The bell is a display
// alarm at the start.
std::string objet_creneau(const std::string& uid, QDate jour, int creneau, const std::string& texte, bool cloche,
                          const ContexteIcs& contexte);
// The day memo as an all-day event: its first line as summary, the whole
// memo as description.
std::string objet_memo(const std::string& uid, QDate jour, const std::string& texte, const ContexteIcs& contexte);
// A clock alarm as an event of one minute (calendars stretch a timed event
// with no end over the whole day) repeated daily, weekly on its weekday from
// `aujourdhui` on, or on its date; its alarm shows the text (DISPLAY) or only
// rings (AUDIO). Empty when the desk would never fire it (a time or date
// that is none, an unknown repetition). Its sound is a path of this machine
// and stays here.
std::string objet_alarme(const std::string& uid, const TFicheAlarme& alarme, QDate aujourdhui,
                         const ContexteIcs& contexte);

// The items `objets` (made by the functions above) as one calendar named
// `nom`: their events, and the zone's rules once, from the earliest year any
// of them needs. Empty when a name would need escaping, which servers undo
// unevenly.
std::string calendrier_entier(const std::vector<std::string>& objets, const std::string& nom,
                              const std::string& description);

// Where an item goes on the desk.
struct Placement
{
    enum class Sorte {
        creneau,       // a timed event starting 08:00 to 20:59 and ending that day
        memo,          // the day memo the desk made, whole
        ligne_de_memo, // any other event: one line of its first day's memo
        alarme,        // made here as an alarm, or repeated daily or weekly on one day
        aucune,        // nothing the desk can show; `raison` says why
    };
    Sorte sorte = Sorte::aucune;
    std::string uid;
    QDate jour;
    int creneau = 0;
    // The slot text, the memo or the memo line, cut to its field. Minutes
    // other than :00 come first, as "10h30 Dentiste"; a memo line of an event
    // lasting several days ends with "(jusqu'au 14/03/2025)".
    std::string texte;
    bool cloche = false;          // the slot has an alarm
    TFicheAlarme alarme;          // with no sound: the caller keeps its own
    std::string raison;
};

// Times in any zone, in UTC or floating land at their hour in `zone`.
Placement place_objet(const std::string& objet, const QTimeZone& zone);

// The item `original` as the server holds it, changed by the desk into what
// `nouveau` (made by the functions above) says: only what the desk owns for
// that place changes (slots: summary, start, bell; memo: summary,
// description, day; alarm: summary, description, start, repetition, alarm),
// and only where it differs, so that an unchanged start keeps its zone and
// its length. The UID and every other property and component (place,
// attendees, categories, properties of other programs) stay; the sequence
// number goes up. Empty when either item cannot be read.
std::string reporte_modification(const std::string& original, const std::string& nouveau);
