#include "main/form1.h"

#include "alarms/message_alarme.h"
#include "calendar/calend.h"
#include "calendar/outils.h"
#include "systeme/cp1252.h"
#include "controles/edit_limite.h"
#include "controles/geometrie.h"
#include "controles/label_cliquable.h"
#include "systeme/temps.h"
#include "resources/ressources.h"
#include "systeme/fichier_atomique.h"
#include "storage/fichiers.h"
#include "widgets/apparence.h"

#include <QLabel>
#include <algorithm>
#include <bitset>
#include <exception>

void TForm1::Timer1Timer()
{
    sonne_cloche();
    affiche_alarme();
}

// The watch starts with the desk: neither the hour nor the minute of the
// start rings, and a sleep from the first minute on is known.
void TForm1::demarre_surveillance()
{
    const QDateTime depart = maintenant();
    suivi_minutes.demarre(depart);
    prend_cloche(depart.date(), depart.time().hour());
}

// Whether today's bell of `heure` is still to be dealt with; from now on it
// is. Each rings or shows once, whatever page is on display.
bool TForm1::prend_cloche(const QDate& aujourdhui, int heure)
{
    if (aujourdhui != jour_des_cloches) {
        jour_des_cloches = aujourdhui;
        cloches_traitees.reset();
    }
    if (heure < 8 || heure > 20 || cloches_traitees.test(std::size_t(heure - 8)))
        return false;
    cloches_traitees.set(std::size_t(heure - 8));
    return true;
}

// A bell is an appointment of its day: today's agenda rings, not the page
// on display. An hour that began while the machine slept is left to the
// alarm check, which shows it late with the alarms of the sleep.
void TForm1::sonne_cloche()
{
    const QDateTime instant = maintenant();
    const int heure = instant.time().hour();
    const MinuteMurale debut_heure = minute_murale(instant) - instant.time().minute();
    const PlageMinutes sautees = suivi_minutes.a_verifier(instant).sautees;
    if (!sautees.vide() && debut_heure >= sautees.premiere && debut_heure <= sautees.derniere)
        return;
    if (prend_cloche(instant.date(), heure) && agenda_du_jour().cloches[std::size_t(heure - 8)] != 0)
        joue_son(fiche_config.son_alarme_agenda, 1);
}

// Today's agenda: the page itself when it shows today (its bells reach the
// file as they change, its slots as typed), else today's file, read without
// holding it; empty when there is none.
TFicheAgenda TForm1::agenda_du_jour() const
{
    const QDate aujourdhui = maintenant().date();
    if (etat_calendrier != EtatPage::illisible && jour_page == aujourdhui.day() && mois_page == aujourdhui.month()
        && annee_page == aujourdhui.year()) {
        TFicheAgenda agenda = fiche_agenda;
        for (int k = 0; k < nombre_creneaux; ++k)
            agenda.actions[std::size_t(k)] = vers_cp1252(champ[k]->text());
        return agenda;
    }
    const std::string nom = nom_fichier_jour(aujourdhui.day(), aujourdhui.month(), aujourdhui.year()) + ".ENG";
    const std::optional<std::string> octets = lit_sans_verrou(chemin_donnee(nom));
    if (!octets || octets->size() < agenda::taille)
        return {};
    OctetsAgenda enregistrement;
    std::copy_n(octets->begin(), agenda::taille, enregistrement.begin());
    return decode_agenda(enregistrement);
}

void TForm1::affiche_alarme()
{
    lit_date_systeme(1);
    const int heure = heure_courante();
    for (int k = 0; k < nombre_creneaux; ++k) {
        colore_texte(h[k], couleur_qt(fiche_config.couleur_horaires));
        colore_texte(champ[k], couleur_qt(fiche_config.couleur_actions));
    }
    if (jour_page == jour_systeme && mois_page == mois_systeme && annee_page == annee_systeme) {
        const int courant = heure <= 8 ? 0 : heure >= 20 ? nombre_creneaux - 1 : heure - 8;
        colore_texte(h[courant], couleur_qt(fiche_config.couleur_action_courante));
        colore_texte(champ[courant], couleur_qt(fiche_config.couleur_action_courante));
    }
}

void TForm1::affiche_cloche()
{
    for (int k = 0; k < nombre_creneaux; ++k) {
        if (fiche_agenda.cloches[k] != 0)
            a[k]->setPixmap(bitmap_ressource(QStringLiteral("cloche")));
        else
            a[k]->clear();
    }
}

void TForm1::modifier_cloche(int k)
{
    if (etat_calendrier == EtatPage::illisible)
        return;
    refuse_si_lecture_seule(nom_fichier_jour(jour_page, mois_page, annee_page) + ".ENG");
    std::uint8_t& cloche = fiche_agenda.cloches[k - 1];
    cloche = cloche != 0 ? 0 : 1;
    try {
        ouvre_agenda(jour_page, mois_page, annee_page);
        ecrit_agenda();
        ferme_agenda();
        agenda_lu = encode_agenda(fiche_agenda);
        emit page_enregistree();
    } catch (...) {
        // The bell shown, the bell in memory and the bell in the file stay alike.
        cloche = cloche != 0 ? 0 : 1;
        throw;
    }
    affiche_cloche();
}

void TForm1::Timer2Timer()
{
    position_main();
    const SuiviMinutes::Verification verification = suivi_minutes.a_verifier(maintenant());
    if (verification.minutes.empty())
        return;
    const Echeances echeances(verification.sautees);
    const std::vector<TFicheAlarme> alarmes = lit_alarmes_a_verifier(verification.minutes, echeances);
    // Only now are the minutes checked: a read that failed (a network home
    // just after waking) left them, and their late alarms, to the next check.
    suivi_minutes.verifiees(verification);

    std::vector<AlarmeEnRetard> en_retard = alarmes_en_retard(alarmes, echeances);
    // Today's file unreadable must not hold back the alarms: they show, then
    // the error says why the bells could not.
    std::exception_ptr cloches_illisibles;
    try {
        ajoute_cloches_en_retard(en_retard, verification.sautees);
    } catch (...) {
        cloches_illisibles = std::current_exception();
    }
    montre_alarmes_en_retard(en_retard);
    sonne_alarmes_des_minutes(alarmes, verification.minutes);
    if (cloches_illisibles)
        std::rethrow_exception(cloches_illisibles);
}

// The alarms due at one of the minutes or within the skipped span: one read
// of the file, however long the machine slept.
std::vector<TFicheAlarme> TForm1::lit_alarmes_a_verifier(const std::vector<QDateTime>& minutes,
                                                         const Echeances& echeances)
{
    std::bitset<24 * 60> minutes_du_jour;
    for (const QDateTime& minute : minutes)
        minutes_du_jour.set(std::size_t(minute.time().hour() * 60 + minute.time().minute()));
    ouvre_alarmes();
    std::vector<TFicheAlarme> alarmes;
    try {
        alarmes = lit_alarmes_retenues([&](const ApercuAlarme& alarme) {
            const int minute = minute_du_jour(alarme.heure);
            return (minute >= 0 && minutes_du_jour.test(std::size_t(minute)))
                   || echeances.derniere_echeance(alarme) >= 0;
        });
    } catch (...) {
        ferme_alarmes();
        throw;
    }
    ferme_alarmes();
    return alarmes;
}

// Each minute's alarms ring in file order; the last of them with a text to
// show is shown, once every sound is started.
void TForm1::sonne_alarmes_des_minutes(const std::vector<TFicheAlarme>& alarmes,
                                       const std::vector<QDateTime>& minutes)
{
    std::vector<std::string> textes;
    for (const QDateTime& minute : minutes) {
        const TFicheAlarme* choisie = nullptr;
        for (int k : alarmes_dues(alarmes, minute)) {
            joue_son(alarmes[k].son, 1);
            if (alarmes[k].affiche_texte != 0)
                choisie = &alarmes[k];
        }
        if (choisie)
            textes.push_back(choisie->texte);
    }
    for (const std::string& texte : textes)
        message_alarme->montre_texte(texte);
}

// Today's bells whose hour began within the skipped minutes join the late
// alarms, each with its hour and its slot's text.
void TForm1::ajoute_cloches_en_retard(std::vector<AlarmeEnRetard>& en_retard, const PlageMinutes& sautees)
{
    const QDate aujourdhui = maintenant().date();
    const MinuteMurale minuit = aujourdhui.toJulianDay() * 1440;
    std::vector<int> heures;
    for (int heure = 8; heure <= 20; ++heure) {
        const MinuteMurale debut = minuit + heure * 60;
        if (debut >= sautees.premiere && debut <= sautees.derniere && prend_cloche(aujourdhui, heure))
            heures.push_back(heure);
    }
    if (heures.empty())
        return;
    const TFicheAgenda agenda = agenda_du_jour();
    for (int heure : heures) {
        if (agenda.cloches[std::size_t(heure - 8)] == 0)
            continue;
        AlarmeEnRetard cloche{minuit + heure * 60, {}, true};
        cloche.alarme.texte = agenda.actions[std::size_t(heure - 8)];
        cloche.alarme.son = fiche_config.son_alarme_agenda;
        cloche.alarme.affiche_texte = 1;
        en_retard.push_back(cloche);
    }
    std::stable_sort(en_retard.begin(), en_retard.end(),
                     [](const AlarmeEnRetard& a, const AlarmeEnRetard& b) { return a.echeance < b.echeance; });
}

// Alarms the machine slept through are not lost: each shows once, saying it
// is late, with one sound for them all rather than a burst of them.
void TForm1::montre_alarmes_en_retard(const std::vector<AlarmeEnRetard>& en_retard)
{
    if (en_retard.empty())
        return;
    joue_son(en_retard.back().alarme.son, 1);
    const QDate aujourdhui = maintenant().date();
    for (const AlarmeEnRetard& retard : en_retard) {
        if (retard.alarme.affiche_texte != 0)
            message_alarme->montre_texte(retard.alarme.texte, mention_de_retard(retard, aujourdhui));
    }
}
