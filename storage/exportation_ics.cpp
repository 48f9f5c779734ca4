/*
 * Writes the alarms, memos and appointments of a data folder into one iCalendar file. The command
 * checks its arguments, then the export lists the folder, makes sure the target lies outside it,
 * builds the whole calendar in memory and writes it at the end. Day files are found by their
 * names, which are turned into dates and grouped by day; each kind of data then becomes an
 * Evenement, and one function makes the libical component from it. A file or an alarm that cannot
 * be used adds a line to the omissions, handed down by reference, and the export goes on;
 * exceptions are for what prevents the whole of it.
 */
#include "storage/exportation_ics.h"

#include "storage/calendrier_ics.h"

#include "calendar/outils.h"
#include "systeme/cp1252.h"
#include "systeme/erreurs.h"
#include "systeme/temps.h"
#include "storage/enregistrements.h"
#include "systeme/fichier_atomique.h"
#include "storage/fichiers.h"

#include <libical/ical.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sys/stat.h>

namespace {

// As much as the desk itself agrees to read whole.
constexpr long memo_lisible_max = 4L << 20;

constexpr int premiere_heure_agenda = 8; // slot 1 is "08h00", slot 13 "20h00"

// A folder as this unit keeps it: "" or ending with "/", ready for a name.
const char* nom_de_dossier(const std::string& dossier)
{
    // opendir and stat refuse an empty path, though an empty prefix before a file's name does mean
    // the current folder.
    return dossier.empty() ? "." : dossier.c_str();
}

std::string guillemets(const std::string& nom)
{
    return "« " + nom + " »";
}

using Omissions = std::vector<std::string>;

void laisse_de_cote(Omissions& omissions, const std::string& fichier, const std::string& raison)
{
    omissions.push_back(guillemets(fichier) + " laissé de côté : " + raison);
}

// A data file's content; none when it is absent, or unreadable and said so.
std::optional<std::string> lit_ou_laisse_de_cote(const std::string& repertoire, const std::string& nom,
                                                 long taille_max, Omissions& omissions)
{
    try {
        // Callers get the same empty result for an absent file and an unreadable one and simply
        // stop there: any message has already been added.
        return lit_sans_verrou(repertoire + nom, taille_max);
    } catch (const ErreurTavelorn& erreur) {
        laisse_de_cote(omissions, nom, erreur.what());
        return std::nullopt;
    }
}

// ---- Calendar components ---------------------------------------------------------

// Times are floating: the desk rings at the wall clock's hour, wherever the
// machine is, and its files name no time zone; a calendar shows a floating
// time at that hour in the zone of whoever reads it.
struct Evenement
{
    // What a calendar knows the event by: exported again with the same one, it is updated and not
    // doubled.
    QString uid;
    // A date alone for a memo, a date and time for an alarm or an appointment.
    icaltimetype debut;
    // Excluded from the event. iCalendar allows an end or a duration, not both: memos and
    // appointments set this one, alarms the duration.
    std::optional<icaltimetype> fin;
    std::optional<icaldurationtype> duree;
    // Set for alarms that repeat, and for them only.
    std::optional<icalrecurrencetype> regle;
    QString resume;
    QString description;
    bool rappel = false; // a display alarm at the start, carrying the description
};

void ajoute(icalcomponent* calendrier, const Evenement& e, icaltimetype horodatage)
{
    // Owned by the calendar once added to it at the end, as the reminder is by the event: freeing
    // the calendar frees them all.
    icalcomponent* vevent = icalcomponent_new_vevent();
    // The temporary string lasts until the end of the statement, which is enough as libical keeps
    // its own copy.
    icalcomponent_add_property(vevent, icalproperty_new_uid(e.uid.toStdString().c_str()));
    icalcomponent_add_property(vevent, icalproperty_new_dtstamp(horodatage));
    icalcomponent_add_property(vevent, icalproperty_new_dtstart(e.debut));
    if (e.fin)
        icalcomponent_add_property(vevent, icalproperty_new_dtend(*e.fin));
    if (e.duree)
        icalcomponent_add_property(vevent, icalproperty_new_duration(*e.duree));
    if (e.regle)
        icalcomponent_add_property(vevent, icalproperty_new_rrule(*e.regle));
    icalcomponent_add_property(vevent, icalproperty_new_summary(e.resume.toStdString().c_str()));
    if (!e.description.isEmpty())
        icalcomponent_add_property(vevent, icalproperty_new_description(e.description.toStdString().c_str()));
    // Appointments set no description: their reminder shows the summary.
    if (e.rappel)
        icalcomponent_add_component(vevent, rappel_au_debut(e.description.isEmpty() ? e.resume : e.description));
    icalcomponent_add_component(calendrier, vevent);
}

// ---- Clock alarms ------------------------------------------------------------------

// Nothing when the desk would never fire it.
std::optional<Evenement> evenement_alarme(const TFicheAlarme& alarme, QDate aujourdhui, std::string& raison)
{
    // Checked first, as all three kinds of alarm need it.
    const std::optional<QTime> heure = heure_alarme(alarme.heure);
    if (!heure) {
        raison = "heure " + guillemets(texte_calendrier(alarme.heure).toStdString()) + " incorrecte";
        return std::nullopt;
    }
    Evenement e;
    // A single date: the frequency is not looked at, and a date already past is exported like
    // another.
    if (alarme.repete == 0) {
        const std::optional<QDate> jour = date_alarme(alarme.date);
        if (!jour) {
            raison = "date " + guillemets(texte_calendrier(alarme.date).toStdString()) + " incorrecte";
            return std::nullopt;
        }
        e.debut = heure_ical(*jour, *heure);
    } else if (alarme.frequence == 0) {
        // The series starts today even when the hour has gone by.
        e.debut = heure_ical(aujourdhui, *heure);
        icalrecurrencetype regle;
        // Needed before any member is set: it fills the lists of days, months and the like with
        // libical's end marker and leaves the rule with no end date and no count.
        icalrecurrencetype_clear(&regle);
        regle.freq = ICAL_DAILY_RECURRENCE;
        e.regle = regle;
    } else if (alarme.frequence >= 1 && alarme.frequence <= 7) {
        // The first occurrence, from today on, starts the series.
        const int ecart = (jour_qt(alarme.frequence) - aujourdhui.dayOfWeek() + 7) % 7;
        // Frequency 1, Sunday, is 7 for Qt: from a Wednesday, 3, (7 - 3 + 7) % 7 = 4 days on, and
        // from a Sunday 0, today itself. The 7 added keeps the remainder from being negative:
        // Monday from a Saturday is (1 - 6 + 7) % 7 = 2.
        e.debut = heure_ical(aujourdhui.addDays(ecart), *heure);
        icalrecurrencetype regle;
        // The end marker it leaves after `by_day[0]` makes the list stop at that one day.
        icalrecurrencetype_clear(&regle);
        regle.freq = ICAL_WEEKLY_RECURRENCE;
        // libical numbers the weekdays as the records do: 1 = Sunday .. 7 = Saturday.
        regle.by_day[0] = short(alarme.frequence);
        e.regle = regle;
    } else {
        raison = "fréquence " + std::to_string(alarme.frequence) + " inconnue";
        return std::nullopt;
    }
    e.description = texte_calendrier(alarme.texte);
    e.resume = premiere_ligne(e.description);
    // An alarm with a blank text still rings, so its event gets a title from its time, such as
    // "Alarme de 08:30".
    if (e.resume.isEmpty())
        e.resume = QStringLiteral("Alarme de ") + heure->toString(QStringLiteral("HH:mm"));
    e.rappel = true;
    // Calendars stretch a timed event with no end over the whole day; the
    // alarm takes the minute it rings.
    e.duree = icaldurationtype_from_int(60);
    // Alarms have no name but their place in the file, which a deletion
    // shifts: the identifier comes from what the alarm says, so that a new
    // export of the same alarm updates its event in a calendar.
    QCryptographicHash empreinte(QCryptographicHash::Sha1);
    // The sound and the display flag are left out: changing them keeps the identifier. A repeated
    // alarm counts by its frequency and a single one by its date, so the field that plays no part
    // cannot change it either.
    for (const std::string& champ : {alarme.heure.substr(0, 5), alarme.texte, std::string(1, char(alarme.repete != 0)),
                                     alarme.repete ? std::to_string(alarme.frequence) : alarme.date.substr(0, 10)}) {
        // The zero after each field marks where it ends: otherwise "ab" then "c" would give the
        // same bytes as "a" then "bc".
        empreinte.addData(QByteArray::fromStdString(champ));
        empreinte.addData(QByteArrayView("\0", 1));
    }
    // 16 hexadecimal digits, the first 8 bytes of the digest. The caller adds the rest, a number
    // for a repeated alarm and the part from the "@" on.
    e.uid = QStringLiteral("alarme-") + QString::fromLatin1(empreinte.result().toHex().left(16));
    return e;
}

void exporte_alarmes(icalcomponent* calendrier, const std::string& repertoire, QDate aujourdhui,
                     icaltimetype horodatage, Omissions& omissions)
{
    const std::string nom = "ALARME";
    // None: a desk that never ran its alarm watch has no alarm.
    std::optional<std::string> contenu = lit_ou_laisse_de_cote(repertoire, nom, fichier_lisible_max, omissions);
    if (!contenu)
        return;
    // A file of 600 bytes holds two alarms of 283 and 34 bytes over: the two are exported and the
    // 34 reported.
    const std::size_t entieres = contenu->size() / alarme::taille;
    if (contenu->size() % alarme::taille != 0)
        omissions.push_back(guillemets(nom) + " : les " + std::to_string(contenu->size() % alarme::taille)
                                   + " derniers octets ne forment pas une alarme entière, laissés de côté");
    // Times each identifier was met, under its bare form, before any number or "@tavelorn" is
    // added.
    std::map<QString, int> deja_vus;
    for (std::size_t k = 0; k < entieres; ++k) {
        OctetsAlarme octets;
        std::copy_n(contenu->begin() + std::ptrdiff_t(k * alarme::taille), alarme::taille, octets.begin());
        std::string raison;
        std::optional<Evenement> e = evenement_alarme(decode_alarme(octets), aujourdhui, raison);
        if (!e) {
            // The number shown is the alarm's place in the file, from 1, alarms left aside
            // included.
            omissions.push_back(guillemets(nom) + " : alarme n° " + std::to_string(k + 1)
                                       + " laissée de côté, que l'organiseur ne déclenche jamais : " + raison);
            continue;
        }
        // The same alarm twice in the file is two events.
        if (const int n = ++deja_vus[e->uid]; n > 1)
            e->uid += QLatin1Char('-') + QString::number(n);
        // Added last, so that the number comes before the "@": the second of two equal alarms ends
        // with "-2@tavelorn".
        e->uid += QStringLiteral("@tavelorn");
        ajoute(calendrier, *e, horodatage);
    }
}

// ---- Day files ------------------------------------------------------------------------

// "JJ_MM_AA.TAV" or "JJ_MM_AA.ENG", as the desk names them, with its case.
bool nom_de_jour(const std::string& nom, int& jour, int& mois, int& annee, bool& memo)
{
    // The length is tested first because `chiffres` does not check its range. "05_03_24.TAV" is 12
    // characters.
    if (nom.size() != 12 || !chiffres(nom, 0, 2) || nom[2] != '_' || !chiffres(nom, 3, 2) || nom[5] != '_'
        || !chiffres(nom, 6, 2))
        return false;
    const std::string extension = nom.substr(8);
    if (extension != ".TAV" && extension != ".ENG")
        return false;
    // The results are set only for a name of the right form. They are digits and no more:
    // "99_99_24.TAV" gets this far, and it is for the caller to see that it is no date.
    jour = nombre(nom, 0, 2);
    mois = nombre(nom, 3, 2);
    annee = nombre(nom, 6, 2);
    memo = extension == ".TAV";
    return true;
}

std::vector<std::string> noms_du_repertoire(const std::string& repertoire)
{
    // Closes the folder on every way out, exceptions included.
    std::unique_ptr<DIR, int (*)(DIR*)> dossier(::opendir(nom_de_dossier(repertoire)), ::closedir);
    if (!dossier && errno == ENOTDIR)
        throw ErreurES(code_erreur_systeme(ENOTDIR), "ce n'est pas un dossier");
    if (!dossier)
        throw erreur_systeme(errno);
    std::vector<std::string> noms;
    // readdir returns null at the end and on an error alike; only errno tells them apart, so it
    // must be zero before the loop.
    errno = 0;
    while (const dirent* entree = ::readdir(dossier.get()))
        noms.emplace_back(entree->d_name);
    if (errno != 0)
        throw erreur_systeme(errno);
    // readdir follows no set order; sorted, the names give their messages in the same order from
    // one run to the next.
    std::sort(noms.begin(), noms.end());
    return noms;
}

std::string date_uid(QDate jour)
{
    return jour.toString(QStringLiteral("yyyyMMdd")).toStdString();
}

void exporte_memo(icalcomponent* calendrier, const std::string& repertoire, const std::string& nom, QDate jour,
                  icaltimetype horodatage, Omissions& omissions)
{
    // None: gone since the listing, the desk purged it.
    std::optional<std::string> contenu = lit_ou_laisse_de_cote(repertoire, nom, memo_lisible_max, omissions);
    if (!contenu)
        return;
    std::erase(*contenu, '\0'); // the stored text ends with one; the desk skips every zero byte
    Evenement e;
    e.description = texte_calendrier(*contenu);
    // A blank memo makes no event and no message.
    if (texte_vide(e.description))
        return;
    // A day has one memo, so the date is enough, and a memo rewritten later updates the same
    // event.
    e.uid = QString::fromStdString("memo-" + date_uid(jour) + "@tavelorn");
    e.debut = date_ical(jour);
    // The end date is excluded: a memo of 5 March ends on the 6th and fills one day.
    e.fin = date_ical(jour.addDays(1));
    e.resume = premiere_ligne(e.description);
    ajoute(calendrier, e, horodatage);
}

void exporte_agenda(icalcomponent* calendrier, const std::string& repertoire, const std::string& nom, QDate jour,
                    icaltimetype horodatage, Omissions& omissions)
{
    std::optional<std::string> contenu = lit_ou_laisse_de_cote(repertoire, nom, fichier_lisible_max, omissions);
    if (!contenu)
        return;
    // The desk reads record 0 of a longer file and repairs a shorter one.
    if (contenu->size() < agenda::taille) {
        // Not even one whole record: decoding would need bytes the file does not have.
        laisse_de_cote(omissions, nom, message_erreur_es(code_fin_de_fichier));
        return;
    }
    OctetsAgenda octets;
    std::copy_n(contenu->begin(), agenda::taille, octets.begin());
    const TFicheAgenda fiche = decode_agenda(octets);
    // The text decides: an empty slot makes no event even if its bell is set.
    for (std::size_t k = 0; k < fiche.actions.size(); ++k) {
        const QString texte = texte_calendrier(fiche.actions[k]);
        if (texte_vide(texte))
            continue;
        // Slot 0 is 8 h and slot 12 is 20 h, ending at 21 h: an hour later is still a valid time
        // of the same day.
        const int heure = premiere_heure_agenda + int(k);
        Evenement e;
        // Made from the day and the hour, not the text, so that an appointment reworded in its
        // slot updates its event.
        e.uid = QString::fromStdString("agenda-" + date_uid(jour) + "-" + texte_zero(heure, 2) + "00@tavelorn");
        e.debut = heure_ical(jour, QTime(heure, 0));
        e.fin = heure_ical(jour, QTime(heure + 1, 0));
        // Line breaks and runs of blanks become single spaces, since the whole text serves as the
        // title.
        e.resume = texte.simplified();
        e.rappel = fiche.cloches[k] != 0;
        ajoute(calendrier, e, horodatage);
    }
}

std::map<QDate, FichiersDuJour> jours_des_noms(const std::vector<std::string>& noms, QDate aujourdhui,
                                              Omissions& omissions)
{
    // Brings together the memo and the agenda of a same day, and puts the days in date order.
    std::map<QDate, FichiersDuJour> jours;
    for (const std::string& nom : noms) {
        int j = 0, m = 0, aa = 0;
        bool memo = false;
        // Other names, ALARME or "." for instance, are no day files and are passed over without a
        // message.
        if (!nom_de_jour(nom, j, m, aa, memo))
            continue;
        const QDate jour = date_du_nom_de_jour(j, m, aa, aujourdhui);
        // exporte_jours forgets the listed name and makes it again from the date, so a name that
        // does not come out the same would lead to another file. The validity test comes first, as
        // an invalid date has no year to use.
        if (!jour.isValid() || nom_fichier_jour(j, m, jour.year()) != nom.substr(0, 8)) {
            laisse_de_cote(omissions, nom, "ce nom ne désigne aucune date");
            continue;
        }
        (memo ? jours[jour].memo : jours[jour].agenda) = true;
    }
    return jours;
}

// Takes the days in date order. Today is not past: its agenda goes in whole, hours already gone
// included.
void exporte_jours(icalcomponent* calendrier, const std::string& repertoire, const std::vector<std::string>& noms,
                   QDate aujourdhui, icaltimetype horodatage, Omissions& omissions)
{
    for (const auto& [jour, fichiers] : jours_des_noms(noms, aujourdhui, omissions)) {
        const std::string nom = nom_fichier_jour(jour.day(), jour.month(), jour.year());
        if (fichiers.memo)
            exporte_memo(calendrier, repertoire, nom + ".TAV", jour, horodatage, omissions);
        // Past hours are no longer appointments; the memo stays as a diary.
        if (fichiers.agenda && jour >= aujourdhui)
            exporte_agenda(calendrier, repertoire, nom + ".ENG", jour, horodatage, omissions);
    }
}

// ---- Writing the file -------------------------------------------------------------------

struct stat etat_du_dossier(const std::string& dossier)
{
    // stat follows links, so the device and inode are those of the real folder.
    struct stat etat;
    if (::stat(nom_de_dossier(dossier), &etat) != 0)
        throw erreur_systeme(errno);
    return etat;
}

std::string calendrier_ics(const std::string& repertoire, const std::vector<std::string>& noms,
                           const QDateTime& instant, Omissions& omissions)
{
    // Otherwise libical may stop the whole program on an error. This way it returns null and sets
    // icalerrno, which the end of the function relies on. The setting holds for the whole process.
    icalerror_set_errors_are_fatal(0);
    Composant calendrier(icalcomponent_new_vcalendar(), &icalcomponent_free);
    icalcomponent_add_property(calendrier.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendrier.get(), icalproperty_new_prodid("-//TAVELORN//TAVELORN " TAVELORN_VERSION "//FR"));
    icalcomponent_add_property(calendrier.get(), icalproperty_new_calscale("GREGORIAN"));
    // An X- property takes its value first and its name after. This one is outside the standard,
    // but many calendars read it as the name to display.
    icalproperty* nom = icalproperty_new_x("TAVELORN");
    icalproperty_set_x_name(nom, "X-WR-CALNAME");
    icalcomponent_add_property(calendrier.get(), nom);

    const icaltimetype horodatage = instant_utc(instant);
    // "Today" comes from the same instant for alarms and day files, so an export running past
    // midnight does not mix two days.
    exporte_alarmes(calendrier.get(), repertoire, instant.date(), horodatage, omissions);
    exporte_jours(calendrier.get(), repertoire, noms, instant.date(), horodatage, omissions);

    // The "_r" form gives a buffer that belongs to the caller, hence the call to free.
    std::unique_ptr<char, decltype(&std::free)> texte(icalcomponent_as_ical_string_r(calendrier.get()), &std::free);
    if (!texte)
        throw ErreurTavelorn(std::string("calendrier impossible à écrire : ") + icalerror_strerror(icalerrno));
    return replie(texte.get());
}

std::string usage()
{
    return std::string("usage : tavelorn ") + option_exporter_ics + " FICHIER.ics [dossier]";
}

} // namespace

// Works from the names alone, opening none of the files. A folder that cannot be listed is an
// exception, a name that gives no date an omission.
std::map<QDate, FichiersDuJour> jours_du_repertoire(const std::string& repertoire, QDate aujourdhui,
                                                  std::vector<std::string>& omissions)
{
    return jours_des_noms(noms_du_repertoire(repertoire), aujourdhui, omissions);
}

QDate date_du_nom_de_jour(int jour, int mois, int annee_sur_deux_chiffres, QDate aujourdhui)
{
    QDate plus_proche;
    const int siecle = aujourdhui.year() / 100;
    // In 2024, year 99 is tried as 1999, 2099 and 2199 and gives 1999, some 25 years away against
    // 75; year 30 gives 2030.
    for (int s = siecle - 1; s <= siecle + 1; ++s) {
        const QDate candidate(s * 100 + annee_sur_deux_chiffres, mois, jour);
        // 29 February of year 00 exists in 2000 but not in 1900 or 2100. A day such as 31 February
        // exists in no century, and the result stays invalid.
        if (!candidate.isValid())
            continue;
        // At equal distance, the later date: the one still to come.
        if (!plus_proche.isValid()
            || std::abs(aujourdhui.daysTo(candidate)) <= std::abs(aujourdhui.daysTo(plus_proche)))
            plus_proche = candidate;
    }
    return plus_proche;
}

void exporte_ics(const std::string& fichier, const std::string& repertoire_donne, std::vector<std::string>& omissions)
{
    // An empty folder must stay empty: with a "/" added it would become the root.
    const std::string repertoire =
        repertoire_donne.empty() || repertoire_donne.ends_with('/') ? repertoire_donne : repertoire_donne + "/";
    std::vector<std::string> noms;
    try {
        noms = noms_du_repertoire(repertoire);
    } catch (const ErreurTavelorn& erreur) {
        throw ErreurTavelorn("dossier des données " + guillemets(repertoire_donne.empty() ? "." : repertoire_donne)
                             + " illisible : " + erreur.what());
    }
    // The same path serves for the folder's check and for the writing, so the folder checked is
    // the one written to.
    const std::string cible = fichier_reel(fichier);
    try {
        // Checked before any work, so that a wrong folder is said at once.
        const struct stat sortie = etat_du_dossier(dossier_de(cible));
        const struct stat donnees = etat_du_dossier(repertoire);
        // Device and inode rather than paths: the same folder reached by a link or a relative path
        // is recognised.
        if (sortie.st_dev == donnees.st_dev && sortie.st_ino == donnees.st_ino)
            throw ErreurTavelorn(guillemets(fichier) + " serait écrit dans le dossier des données, "
                                 "que l'exportation ne modifie jamais : choisissez un autre dossier");
        // The calendar is complete before the writing starts, so an error while building it leaves
        // an earlier export as it was.
        ecrit_entier(cible, calendrier_ics(repertoire, noms, maintenant(), omissions));
    } catch (const ErreurES& erreur) {
        throw ErreurTavelorn("écriture de " + guillemets(fichier) + " impossible : " + erreur.what());
    }
}

// Returns 2 for wrong arguments, 1 when the export failed and 0 when the file is written, even
// with omissions.
int commande_exporter_ics(const std::vector<std::string>& arguments, std::ostream& erreurs)
{
    // The order protects the accesses: `arguments[0]` is read only if there is one, `arguments[1]`
    // only if there are exactly two.
    const char* faute = arguments.empty() || arguments[0].empty() ? "il manque le nom du fichier à écrire"
                        : arguments.size() > 2                        ? "trop d'arguments"
                        : arguments.size() == 2 && arguments[1].empty() ? "le nom du dossier des données est vide"
                                                                        : nullptr;
    if (faute) {
        erreurs << "tavelorn : " << faute << "\n" << usage() << "\n";
        return 2;
    }
    std::vector<std::string> omissions;
    try {
        // No folder given means the current one, whereas an empty name given on purpose was
        // refused above.
        exporte_ics(arguments[0], arguments.size() == 2 ? arguments[1] : std::string(), omissions);
    } catch (const ErreurTavelorn& erreur) {
        erreurs << "tavelorn : " << erreur.what() << " ; rien n'a été écrit\n";
        return 1;
    }
    // Said only once the file is written; after a failure the single error stands alone.
    for (const std::string& ligne : omissions)
        erreurs << "tavelorn : " << ligne << "\n";
    return 0;
}
