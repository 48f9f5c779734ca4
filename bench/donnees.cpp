/*
 * Builds the data that benchmarks run on: full or short day pages, an alarm file and renamed
 * saints. Pages and saints go through the storage routines, which work on shared records between
 * an open and a close call. Alarms are instead encoded in memory and written straight to disk.
 */
#include "bench/donnees.h"

#include "storage/enregistrements.h"
#include "storage/fichiers.h"

#include <QFile>

#include <string>

std::string memo_plein()
{
    const std::string ligne = "Rendez-vous chez le dentiste puis courses au march\xe9";
    std::string memo;
    // Each line takes 51 bytes plus 2 for its ending, so 94 fit (4982 bytes) and 18 dots fill the
    // rest.
    while (memo.size() + ligne.size() + 2 <= 5000)
        memo += ligne + "\r\n";
    memo.resize(5000, '.');
    return memo;
}

std::string action_pleine(std::size_t k)
{
    return std::string(60, char('a' + k));
}

void ecrit_page_pleine(const QDate& date)
{
    ouvre_jour(date.day(), date.month(), date.year());
    remplace_memo_jour(memo_plein());
    for (std::size_t k = 0; k < fiche_agenda.actions.size(); ++k) {
        fiche_agenda.actions[k] = action_pleine(k);
        // Slots 0, 3, 6 and so on get a bell.
        fiche_agenda.cloches[k] = k % 3 == 0;
    }
    ecrit_agenda();
    ferme_jour();
}

void ecrit_page_courte(const QDate& date)
{
    ouvre_jour(date.day(), date.month(), date.year());
    remplace_memo_jour("Rendez-vous");
    // Clears the shared record, so slots and bells from a page written earlier do not carry over.
    fiche_agenda = TFicheAgenda{};
    fiche_agenda.actions[2] = "Dentiste";
    ecrit_agenda();
    ferme_jour();
}

// Written in one go: appending record by record rewrites the whole file each time.
void ecrit_alarmes(int nombre)
{
    std::string contenu;
    for (int k = 0; k < nombre; ++k) {
        TFicheAlarme alarme;
        // Times advance a minute per alarm and wrap after a day: alarm 1500 gives minute 60,
        // 01:00.
        alarme.heure = QTime(0, 0).addSecs(60 * (k % 1440)).toString(QStringLiteral("HH:mm")).toStdString();
        alarme.texte = "Rappel " + std::to_string(k) + " : " + std::string(100, 'r');
        alarme.affiche_texte = 1;
        alarme.repete = 0;
        alarme.date = "14/12/1996";
        // At most 50 bytes of the directory are kept, which bounds the path at 60.
        alarme.son = repertoire_donnees.substr(0, 50) + "coucou.wav";
        const OctetsAlarme octets = encode_alarme(alarme);
        contenu.append(octets.begin(), octets.end());
    }
    QFile fichier(QStringLiteral("ALARME"));
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || fichier.write(contenu.data(), qint64(contenu.size())) != qint64(contenu.size()))
        qFatal("ALARME non écrit");
}

void ecrit_saints()
{
    for (int mois = 1; mois <= 12; ++mois) {
        ouvre_saints(mois);
        for (int k = 0; k < nombre_saints(); ++k) {
            // Loads the record first, so its other fields are written back unchanged.
            lit_saint(k);
            // The literal is split because b and a are hex digits and would otherwise extend the
            // \xe9 escape.
            fiche_saint.nom_saint = "St S\xe9" "bastien " + std::to_string(k + 1);
            ecrit_saint(k);
        }
        ferme_saints();
    }
}
