#include "main/form1.h"

#include "alarms/message_alarme.h"
#include "calendar/calend.h"
#include "calendar/outils.h"
#include "platform/edit_limite.h"
#include "platform/geometrie.h"
#include "platform/label_cliquable.h"
#include "platform/temps.h"
#include "resources/ressources.h"
#include "storage/fichiers.h"
#include "widgets/apparence.h"

#include <QLabel>
#include <bitset>

void TForm1::Timer1Timer()
{
    affiche_alarme();
}

void TForm1::affiche_alarme()
{
    lit_date_systeme(1);
    const int heure = heure_courante();
    if (heure >= 8 && heure <= 20 && heure != derniere_heure) {
        derniere_heure = heure;
        if (fiche_agenda.cloches[heure - 8] != 0)
            joue_son(fiche_config.son_alarme_agenda, 1);
    }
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
    const std::vector<QDateTime> minutes = suivi_minutes.minutes_a_verifier(maintenant());
    if (minutes.empty())
        return;
    std::bitset<24 * 60> minutes_du_jour;
    for (const QDateTime& minute : minutes)
        minutes_du_jour.set(std::size_t(minute.time().hour() * 60 + minute.time().minute()));
    // One read of the file, however long the machine slept.
    const Echeances echeances(suivi_minutes.minutes_sautees());
    ouvre_alarmes();
    const std::vector<TFicheAlarme> alarmes = lit_alarmes_retenues([&](const ApercuAlarme& alarme) {
        const int minute = minute_du_jour(alarme.heure);
        return (minute >= 0 && minutes_du_jour.test(std::size_t(minute))) || echeances.derniere_echeance(alarme) >= 0;
    });
    ferme_alarmes();
    montre_alarmes_en_retard(alarmes_en_retard(alarmes, echeances));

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
            message_alarme->montre_texte(retard.alarme.texte, mention_de_retard(retard.echeance, aujourdhui));
    }
}
