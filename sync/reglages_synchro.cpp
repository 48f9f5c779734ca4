/*
 * Converts the sync settings between a struct and tab-separated text, picks a calendar out of
 * those the server listed, and records the choice. Reading is strict where the sync depends on a
 * value: a missing or empty address, user or calendar refuses the whole text. Recording compares
 * the new settings with the stored ones first, because the map of synced items is valid for one
 * calendar on one host.
 */
#include "sync/reglages_synchro.h"

#include "storage/fichiers.h"
#include "sync/carte_synchro.h"
#include "systeme/erreurs.h"
#include "systeme/fichier_atomique.h"

#include <map>
#include <sstream>

namespace {

const std::string en_tete = "TAVELORN SYNCHRONISATION 1";

// A value never holds a line break nor a tab: addresses and names do not.
bool valeur_sure(const std::string& valeur)
{
    return !valeur.empty() && valeur.find_first_of("\t\r\n") == std::string::npos;
}

bool meme_chemin(QString a, QString b)
{
    if (!a.endsWith(QLatin1Char('/')))
        a += QLatin1Char('/');
    if (!b.endsWith(QLatin1Char('/')))
        b += QLatin1Char('/');
    // Both paths now end in a slash and are decoded before comparing, so "/ana/mon%20agenda"
    // equals "/ana/mon agenda/". Case still counts.
    return QUrl::fromPercentEncoding(a.toUtf8()) == QUrl::fromPercentEncoding(b.toUtf8());
}

} // namespace

std::string texte_reglages(const ReglagesSynchro& reglages)
{
    return en_tete + "\nadresse\t" + reglages.adresse + "\nutilisateur\t" + reglages.utilisateur + "\nagenda\t"
        + reglages.agenda + "\n" + (reglages.basic_d_emblee ? "authentification\tbasic\n" : "");
}

std::optional<ReglagesSynchro> lit_texte_reglages(const std::string& texte)
{
    std::istringstream lignes(texte);
    std::string ligne;
    if (!std::getline(lignes, ligne) || ligne != en_tete)
        return std::nullopt;
    std::map<std::string, std::string> valeurs;
    while (std::getline(lignes, ligne)) {
        const std::size_t tab = ligne.find('\t');
        // A line with no tab is skipped, an unknown key has no effect, and a repeated key keeps
        // its last value.
        if (tab != std::string::npos)
            valeurs[ligne.substr(0, tab)] = ligne.substr(tab + 1);
    }
    // A key absent from the map reads as an empty string: the three required values then fail the
    // check below, while a missing "authentification" just means false.
    ReglagesSynchro reglages{valeurs["adresse"], valeurs["utilisateur"], valeurs["agenda"],
                             valeurs["authentification"] == "basic"};
    if (!valeur_sure(reglages.adresse) || !valeur_sure(reglages.utilisateur) || !valeur_sure(reglages.agenda))
        return std::nullopt;
    return reglages;
}

void ecrit_reglages(const std::string& chemin, const ReglagesSynchro& reglages)
{
    ecrit_entier(chemin, texte_reglages(reglages));
}

std::optional<ReglagesSynchro> lit_reglages(const std::string& chemin)
{
    Fichier fichier;
    fichier.chemin = chemin;
    if (!ouvre_existant(fichier))
        return std::nullopt;
    const std::string texte = lit_tout(fichier, 64 * 1024);
    ferme(fichier);
    std::optional<ReglagesSynchro> reglages = lit_texte_reglages(texte);
    if (!reglages)
        throw ErreurTavelorn("« " + chemin + " » est endommagé : refaites le réglage avec tavelorn --synchronisation");
    return reglages;
}

bool adresse_acceptee(const QUrl& adresse)
{
    return adresse.isValid() && !adresse.host().isEmpty()
        && (adresse.scheme() == QLatin1String("http") || adresse.scheme() == QLatin1String("https"));
}

std::optional<AgendaCalDAV> agenda_par_defaut(const std::vector<AgendaCalDAV>& agendas, const QUrl& adresse)
{
    for (const AgendaCalDAV& agenda : agendas)
        if (meme_chemin(agenda.href, adresse.path()))
            return agenda;
    // A second pass, so that a path match anywhere in the list wins over an earlier name match.
    // Requiring VEVENT passes over a task list of the same name.
    for (const AgendaCalDAV& agenda : agendas)
        if (agenda.nom == QLatin1String(nom_agenda_par_defaut) && agenda.composants.contains(QStringLiteral("VEVENT")))
            return agenda;
    return std::nullopt;
}

void enregistre_reglages(const ReglagesSynchro& reglages)
{
    const std::optional<ReglagesSynchro> avant = lit_reglages(chemin_donnee(nom_reglages_synchro));
    const auto hote = [](const std::string& adresse) { return QUrl(QString::fromStdString(adresse)).host(); };
    // Another calendar: its items are none of the old map's, and the
    // first sync matches them by content.
    if (avant && (avant->agenda != reglages.agenda || hote(avant->adresse) != hote(reglages.adresse)))
        efface(chemin_donnee(nom_carte_synchro));
    // Written after the map is erased: a stop in between leaves old settings without a map, which
    // a sync rebuilds by content. New settings beside the old map would make its items look
    // deleted on the server.
    ecrit_reglages(chemin_donnee(nom_reglages_synchro), reglages);
}
