// The first inputs of the sync's fuzz targets, so that they start from the
// formats rather than from nothing: items as the desk writes them and as a
// phone might, a map, and multistatus answers as servers send them.
//   graines_synchro CORPUS    fills CORPUS/evenements, CORPUS/carte and
//                             CORPUS/multistatus
#include "sync/carte_synchro.h"
#include "sync/evenements.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Names the files graine0, graine1 and so on by position. A second run overwrites them, but files
// of a longer earlier list stay.
void ecrit(const std::filesystem::path& dossier, const std::vector<std::string>& graines)
{
    std::filesystem::create_directories(dossier);
    // Binary mode keeps the CRLF line ends as they are, and each stream is closed at the end of
    // its own statement.
    for (std::size_t k = 0; k < graines.size(); ++k)
        std::ofstream(dossier / ("graine" + std::to_string(k)), std::ios::binary) << graines[k];
}

std::vector<std::string> evenements()
{
    const QTimeZone paris("Europe/Paris");
    // A fixed stamp instead of the current time, so that the same seeds come out at each run.
    const ContexteIcs contexte{paris, QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC)};
    // Same stamp, other zone: the second slot is written from UTC where the first is written from
    // Paris.
    const ContexteIcs en_utc{QTimeZone::utc(), contexte.horodatage};
    TFicheAlarme alarme;
    alarme.heure = "07:30";
    alarme.date = "14/03/2025";
    alarme.texte = "Rendez-vous\r\nau garage";
    // The last item is the phone's, with forms the calls above it may not produce: an all-day span
    // whose end is exclusive, so 14 to 16 March, a weekly rule, an escaped comma, and a second
    // VEVENT under the same UID that replaces the occurrence of Friday 21 March.
    return {objet_creneau("c@tavelorn", QDate(2025, 3, 14), 2, "10h30 Dentiste", true, contexte),
            objet_creneau("u@tavelorn", QDate(2025, 3, 14), 12, "Cinema", false, en_utc),
            objet_memo("m@tavelorn", QDate(2025, 3, 14), "Courses\r\npain", contexte),
            objet_alarme("a@tavelorn", alarme, QDate(2025, 3, 1), contexte),
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telephone//FR\r\nBEGIN:VEVENT\r\nUID:tel-1\r\n"
            "DTSTAMP:20250301T120000Z\r\nDTSTART;VALUE=DATE:20250314\r\nDTEND;VALUE=DATE:20250317\r\n"
            "RRULE:FREQ=WEEKLY;BYDAY=FR\r\nSUMMARY:Congres\r\nDESCRIPTION:Salle 2\\, etage\r\n"
            "LOCATION:Lyon\r\nSEQUENCE:4\r\nBEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
            "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:tel-1\r\nRECURRENCE-ID:20250321\r\nDTSTART:20250321T090000Z\r\n"
            "DURATION:PT1H\r\nSUMMARY:Congres\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"};
}

std::vector<std::string> cartes()
{
    CarteSynchro carte;
    carte.jeton = "http://radicale.org/ns/sync/4f2a";
    // One element for each sort of place. The third has a tab and a percent sign in its uid, and
    // an empty etag and print, since the tab also separates the fields of a line; the alarm has no
    // date and is found by its index 3.
    carte.elements = {
        {"c@tavelorn", "/alice/t/c.ics", "\"e1\"", {PlaceSynchro::Sorte::creneau, QDate(2025, 3, 14), 2, 0},
         empreinte_de("10h30 Dentiste")},
        {"m@tavelorn", "/alice/t/m.ics", "\"e2\"", {PlaceSynchro::Sorte::memo, QDate(2025, 3, 14), 0, 0}, "0123"},
        {"l\t%", "/alice/t/l.ics", "", {PlaceSynchro::Sorte::ligne_de_memo, QDate(2025, 3, 15), 0, 0}, ""},
        {"a@tavelorn", "/alice/t/a.ics", "\"e4\"", {PlaceSynchro::Sorte::alarme, QDate(), 0, 3}, "89ab"}};
    const std::string texte = texte_carte(carte);
    // The same lines without their checks: the target adds them.
    std::string sans_controles;
    // Skips the first line, which the target also puts back, then cuts each line at its last tab:
    // "a, tab, b, tab, check" becomes "a, tab, b". Every line must end with a newline, for without
    // one fin + 1 would wrap round to 0 and the loop would start over.
    for (std::size_t debut = texte.find('\n') + 1; debut < texte.size();) {
        const std::size_t fin = texte.find('\n', debut);
        sans_controles += texte.substr(debut, texte.rfind('\t', fin) - debut) + "\n";
        debut = fin + 1;
    }
    // The whole text feeds the target's direct reading, and the stripped one becomes valid once
    // lignes_controlees has added the checks.
    return {texte, sans_controles};
}

std::vector<std::string> multistatus()
{
    // Four answers: the user's principal and calendar home, with a property refused by a 404; a
    // calendar's description under other namespace prefixes; a list of changes with a deleted item
    // and a sync token; an item's own text. That text uses ordinary literals because a raw string
    // would keep \r\n as four characters, and its &amp; has to be read back as &.
    return {R"(<?xml version="1.0" encoding="utf-8"?>
<multistatus xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav"><response><href>/alice/</href><propstat><prop>)"
            R"(<resourcetype><collection/></resourcetype><current-user-principal><href>/alice/</href>)"
            R"(</current-user-principal><C:calendar-home-set><href>/alice/</href></C:calendar-home-set>)"
            R"(</prop><status>HTTP/1.1 200 OK</status></propstat><propstat><prop><displayname/></prop>)"
            R"(<status>HTTP/1.1 404 Not Found</status></propstat></response></multistatus>)",
            R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav">)"
            R"(<d:response><d:href>/alice/t/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>)"
            R"(<c:calendar/></d:resourcetype><d:displayname>TAVELORN</d:displayname>)"
            R"(<c:supported-calendar-component-set><c:comp name="VEVENT"/></c:supported-calendar-component-set>)"
            R"(<d:supported-report-set><d:supported-report><d:report><d:sync-collection/></d:report>)"
            R"(</d:supported-report></d:supported-report-set></d:prop><d:status>HTTP/1.1 200 OK</d:status>)"
            R"(</d:propstat></d:response></d:multistatus>)",
            R"(<multistatus xmlns="DAV:"><response><href>/alice/t/c.ics</href><propstat><prop>)"
            R"(<getetag>"e1"</getetag></prop><status>HTTP/1.1 200 OK</status></propstat></response>)"
            R"(<response><href>/alice/t/gone.ics</href><status>HTTP/1.1 404 Not Found</status></response>)"
            R"(<sync-token>http://radicale.org/ns/sync/4f2a</sync-token></multistatus>)",
            R"(<multistatus xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav"><response>)"
            R"(<href>/alice/t/c.ics</href><propstat><prop><getetag>"e1"</getetag><C:calendar-data>)"
            "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:c\r\nDTSTART:20250314T090000Z\r\nSUMMARY:A &amp; B\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n"
            R"(</C:calendar-data></prop><status>HTTP/1.1 200 OK</status></propstat></response></multistatus>)"};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage : graines_synchro CORPUS\n";
        return 2;
    }
    // Each subfolder holds the seeds of one target, since a map would teach nothing to the reader
    // of multistatus answers.
    const std::filesystem::path corpus = argv[1];
    ecrit(corpus / "evenements", evenements());
    ecrit(corpus / "carte", cartes());
    ecrit(corpus / "multistatus", multistatus());
    return 0;
}
