#include "sync/synchronisation.h"

#include "storage/exportation_ics.h"
#include "storage/fichiers.h"
#include "sync/carte_synchro.h"
#include "systeme/erreurs.h"
#include "systeme/fichier_atomique.h"
#include "systeme/temps.h"

#include <QCryptographicHash>
#include <QUuid>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace {

constexpr const char* fin_de_ligne = "\r\n";
// New items from which a first sync tries to send them in one request.
constexpr std::size_t seuil_d_envoi_d_un_coup = 100;
// Items asked for in one multiget: a first sync may fetch tens of thousands.
constexpr std::size_t lot_de_recuperation = 400;
// The desk clears the day files from five days back: their absence here is
// no deletion.
constexpr int jours_gardes_par_le_bureau = 5;

using Sorte = PlaceSynchro::Sorte;
using Cle = std::tuple<int, qint64, int>;

Cle cle(const PlaceSynchro& place)
{
    return {int(place.sorte), place.jour.isValid() ? place.jour.toJulianDay() : 0,
            place.sorte == Sorte::alarme ? place.alarme : place.creneau};
}

std::vector<std::string> lignes_de(const std::string& memo)
{
    std::vector<std::string> lignes;
    std::size_t debut = 0;
    while (true) {
        const std::size_t fin = memo.find(fin_de_ligne, debut);
        lignes.push_back(memo.substr(debut, fin - debut));
        if (fin == std::string::npos)
            return lignes;
        debut = fin + 2;
    }
}

std::string joint(const std::vector<std::string>& lignes)
{
    std::string texte;
    for (std::size_t k = 0; k < lignes.size(); ++k)
        texte += (k ? fin_de_ligne : "") + lignes[k];
    return texte;
}

std::string ajoute_ligne(const std::string& memo, const std::string& ligne)
{
    return memo.empty() ? ligne : memo + fin_de_ligne + ligne;
}

std::string contenu_creneau(const std::string& texte, bool cloche)
{
    return texte + '\0' + (cloche ? '1' : '0');
}

// What of an alarm travels: not its sound, a path of this machine, nor the
// date of a repeated one, which only says when it was set.
std::string contenu_alarme(const TFicheAlarme& a)
{
    return a.heure.substr(0, 5) + '\0' + a.texte + '\0' + char('0' + (a.affiche_texte != 0)) + char('0' + (a.repete != 0))
        + '\0' + (a.repete ? std::to_string(a.frequence) : a.date.substr(0, 10));
}

// Where an item goes, as the map names it: an alarm's record is found later.
PlaceSynchro place_de(const Placement& p)
{
    if (p.sorte == Placement::Sorte::alarme)
        return {PlaceSynchro::Sorte::alarme, {}, 0, 0};
    return {PlaceSynchro::Sorte(int(p.sorte)), p.jour, p.sorte == Placement::Sorte::creneau ? p.creneau : 0, 0};
}

std::string contenu_place(const Placement& p)
{
    switch (p.sorte) {
    case Placement::Sorte::creneau: return contenu_creneau(p.texte, p.cloche);
    case Placement::Sorte::alarme: return contenu_alarme(p.alarme);
    default: return p.texte;
    }
}

QString qtexte(const std::string& texte)
{
    return QString::fromStdString(texte);
}

bool echec_de_protocole(const ErreurCalDAV& erreur)
{
    switch (erreur.cause()) {
    case CauseCalDAV::injoignable:
    case CauseCalDAV::delai_depasse:
    case CauseCalDAV::refuse:
    case CauseCalDAV::certificat_refuse:
    case CauseCalDAV::renvoi_refuse:
        return false;
    default:
        return true;
    }
}

// The server's side as the listing gave it.
struct VueServeur
{
    std::map<std::string, QByteArray> etags; // listed items
    std::set<std::string> supprimes;          // reported gone
    bool complete = false;                    // every item is listed
    std::string jeton;
};

enum class EtatDistant { inchange, modifie, supprime };

struct JourLocal
{
    std::string memo;
    TFicheAgenda agenda;
    bool memo_change = false;
    bool agenda_change = false;
};

struct AlarmeLocale
{
    TFicheAlarme fiche;
    std::string uid; // of the item it stands for, "" when none yet
};

class Synchronisation
{
public:
    Synchronisation(ClientCalDAV& client, const std::string& agenda, Suppressions suppressions,
                    const ContexteIcs& contexte)
        : client_(client), agenda_(agenda), suppressions_(suppressions), contexte_(contexte),
          aujourdhui_(maintenant().date())
    {
    }

    BilanSynchro execute();

private:
    struct Etat
    {
        std::string uid;
        EtatDistant distant;
        std::optional<std::string> local;
        bool change_ici;
    };

    // Reading both sides.
    bool rien_a_faire(const CarteSynchro& en_tete, const std::string& etat, std::optional<VueServeur>& vue);
    void lit_le_dossier(const std::map<QDate, FichiersDuJour>& jours);
    VueServeur lit_le_serveur();
    void recupere(const std::vector<std::string>& hrefs);

    // The map in memory.
    void lie(const ElementSynchro& e);
    void delie(const ElementSynchro& e);
    void ajoute_element(ElementSynchro e);
    void retire_element(const std::string& uid);
    void lie_les_alarmes();

    // The local side.
    const JourLocal* jour_lu(QDate date) const;
    std::pair<std::vector<std::string>, std::vector<std::string>> partage_memo(QDate date) const;
    std::string memo_propre(QDate date) const;
    int alarme_de(const std::string& uid) const;
    std::optional<std::string> contenu_local(const ElementSynchro& e) const;
    void ecrit(const ElementSynchro& e, const Placement& p);
    void efface(const ElementSynchro& e);
    void change_memo(QDate date, const std::string& memo);
    void ajoute_modifie_ailleurs(QDate date, const std::string& texte);
    void ecrit_le_dossier();

    // Deciding.
    std::vector<Etat> etats(const VueServeur& vue) const;
    std::size_t retient_les_suppressions(const std::vector<Etat>& etats);
    void decide(const Etat& etat, bool suppressions_retenues);
    void recoit(ElementSynchro& e, const Placement& p, const QByteArray& etag);
    void place_les_nouveaux(const VueServeur& vue);
    void place_nouveau(const ElementCalDAV& element, Placement p);
    bool adopte(const ElementCalDAV& element, const Placement& p);

    // Sending.
    std::string objet_local(const ElementSynchro& e) const;
    void envoie_les_changements();
    std::vector<std::string> prend_les_nouveautes();
    void oublie_nouveau(const std::string& uid);
    void envoie_les_nouveautes(const VueServeur& vue, std::string& jeton);
    bool remplissage_d_un_coup(const VueServeur& vue, std::size_t nouveaux) const;
    void envoie_d_un_coup(const std::vector<std::string>& uids, std::string& jeton);
    bool prend_l_adresse(const std::string& uid, const std::string& href, const QByteArray& etag);
    void envoie(ElementSynchro& e);
    std::string jeton_apres_envoi(const std::string& jeton);
    std::string nouvel_href(const std::string& uid) const;
    bool ancien(QDate date) const { return date.daysTo(aujourdhui_) >= jours_gardes_par_le_bureau; }

    ClientCalDAV& client_;
    std::string agenda_;
    Suppressions suppressions_;
    ContexteIcs contexte_;
    QDate aujourdhui_;
    BilanSynchro bilan_;

    std::string jeton_;
    bool carte_endommagee_ = false;
    std::map<std::string, ElementSynchro> elements_; // by UID
    std::map<std::string, std::string> par_href_;    // href to UID
    std::map<Cle, std::string> places_;              // slots and memos taken, to their UID
    std::multimap<qint64, std::string> lignes_;      // memo lines taken, by day

    std::map<QDate, JourLocal> jours_;
    std::vector<AlarmeLocale> alarmes_;
    bool alarmes_changees_ = false;
    bool dossier_ecrit_ = false;
    // Each alarm's record by its item's UID, made again after any change.
    mutable std::unordered_map<std::string, int> index_alarmes_;
    mutable bool index_alarmes_perime_ = true;
    std::map<std::string, ElementCalDAV> originaux_; // by href, as fetched in this run
};

// ---- Reading both sides --------------------------------------------------------

std::string lit_donnee(const std::string& nom, long taille_max)
{
    return lit_sans_verrou(chemin_donnee(nom), taille_max).value_or("");
}

// Within two seconds: a coarse clock, or a file system that keeps even
// seconds only, stamps a later change alike.
bool recent(const timespec& temps, const timespec& instant)
{
    return std::pair(temps.tv_sec + 2, temps.tv_nsec) > std::pair(instant.tv_sec, instant.tv_nsec);
}

// The data files a run reads, as the file system describes them: the same
// state, the same contents. "" when one changed too lately to tell, as a
// change within the same clock tick could leave every figure as it was.
std::string etat_des_fichiers(const std::map<QDate, FichiersDuJour>& jours, QDate aujourdhui)
{
    timespec instant{};
    ::clock_gettime(CLOCK_REALTIME, &instant);
    // Each name looked up in the folder alone, not along the whole path:
    // ten years are some seven thousand files.
    const Descripteur dossier(::open(chemin_donnee("").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dossier.ouvert())
        return {};
    QCryptographicHash empreinte(QCryptographicHash::Sha1);
    // The names stand for other dates on another day.
    empreinte.addData(QByteArray::number(aujourdhui.toJulianDay()));
    const auto ajoute = [&](const std::string& nom) {
        struct stat etat{};
        empreinte.addData(QByteArrayView(nom.c_str(), qsizetype(nom.size() + 1)));
        if (::fstatat(dossier.get(), nom.c_str(), &etat, 0) != 0)
            return errno == ENOENT;
        if (recent(etat.st_mtim, instant) || recent(etat.st_ctim, instant))
            return false;
        for (const auto champ : {qint64(etat.st_dev), qint64(etat.st_ino), qint64(etat.st_size),
                                 qint64(etat.st_mtim.tv_sec), qint64(etat.st_mtim.tv_nsec),
                                 qint64(etat.st_ctim.tv_sec), qint64(etat.st_ctim.tv_nsec)})
            empreinte.addData(QByteArrayView(reinterpret_cast<const char*>(&champ), sizeof champ));
        return true;
    };
    for (const auto& [date, fichiers] : jours) {
        const std::string nom = nom_fichier_jour(date.day(), date.month(), date.year());
        if ((fichiers.memo && !ajoute(nom + ".TAV")) || (fichiers.agenda && !ajoute(nom + ".ENG")))
            return {};
    }
    if (!ajoute("ALARME"))
        return {};
    return empreinte.result().toHex().toStdString();
}

void Synchronisation::lit_le_dossier(const std::map<QDate, FichiersDuJour>& jours)
{
    for (const auto& [date, fichiers] : jours) {
        const std::string nom = nom_fichier_jour(date.day(), date.month(), date.year());
        JourLocal& j = jours_[date];
        if (fichiers.memo) {
            j.memo = lit_donnee(nom + ".TAV", 4L << 20);
            std::erase(j.memo, '\0');
        }
        if (fichiers.agenda) {
            const std::string octets = lit_donnee(nom + ".ENG", 64 * 1024);
            if (octets.size() >= agenda::taille) {
                OctetsAgenda brut{};
                std::copy_n(octets.begin(), agenda::taille, brut.begin());
                j.agenda = decode_agenda(brut);
            }
        }
    }
    const std::string octets = lit_donnee("ALARME", 64L << 20);
    for (std::size_t debut = 0; debut + alarme::taille <= octets.size(); debut += alarme::taille) {
        OctetsAlarme brut{};
        std::copy_n(octets.begin() + long(debut), alarme::taille, brut.begin());
        alarmes_.push_back({decode_alarme(brut), {}});
    }
}

// Neither side changed since a run that left them level: the files as it
// saw them, and the server's token with no change after it. The server's
// answer is kept for the full run otherwise.
bool Synchronisation::rien_a_faire(const CarteSynchro& en_tete, const std::string& etat,
                                   std::optional<VueServeur>& vue)
{
    if (etat.empty() || en_tete.etat_dossier != etat || en_tete.jeton.empty())
        return false;
    jeton_ = en_tete.jeton;
    vue = lit_le_serveur();
    return !vue->complete && vue->etags.empty() && vue->supprimes.empty() && vue->jeton == jeton_;
}

VueServeur Synchronisation::lit_le_serveur()
{
    VueServeur vue;
    if (!jeton_.empty() && !carte_endommagee_) {
        try {
            const ChangementsCalDAV c = client_.changements(qtexte(agenda_), qtexte(jeton_));
            for (const ReferenceCalDAV& r : c.modifies)
                vue.etags[r.href.toStdString()] = r.etag;
            for (const QString& href : c.supprimes)
                vue.supprimes.insert(href.toStdString());
            vue.jeton = c.jeton.toStdString();
            return vue;
        } catch (const ErreurCalDAV& erreur) {
            // A token the server forgot, or refuses in its own way: list all.
            if (!echec_de_protocole(erreur))
                throw;
        }
    }
    vue.complete = true;
    try {
        const ChangementsCalDAV c = client_.changements(qtexte(agenda_), {});
        for (const ReferenceCalDAV& r : c.modifies)
            vue.etags[r.href.toStdString()] = r.etag;
        vue.jeton = c.jeton.toStdString();
    } catch (const ErreurCalDAV& erreur) {
        if (!echec_de_protocole(erreur))
            throw;
        vue.etags.clear();
        for (const ReferenceCalDAV& r : client_.liste(qtexte(agenda_)))
            vue.etags[r.href.toStdString()] = r.etag;
    }
    return vue;
}

void Synchronisation::recupere(const std::vector<std::string>& hrefs)
{
    for (std::size_t debut = 0; debut < hrefs.size(); debut += lot_de_recuperation) {
        std::vector<QString> lot;
        for (std::size_t k = debut; k < std::min(hrefs.size(), debut + lot_de_recuperation); ++k)
            lot.push_back(qtexte(hrefs[k]));
        for (ElementCalDAV& element : client_.recupere(qtexte(agenda_), lot))
            originaux_[element.href.toStdString()] = std::move(element);
    }
}

// ---- The map in memory ---------------------------------------------------------

void Synchronisation::lie(const ElementSynchro& e)
{
    par_href_[e.href] = e.uid;
    if (e.place.sorte == Sorte::ligne_de_memo)
        lignes_.emplace(e.place.jour.toJulianDay(), e.uid);
    else if (e.place.sorte != Sorte::alarme)
        places_[cle(e.place)] = e.uid;
}

void Synchronisation::delie(const ElementSynchro& e)
{
    par_href_.erase(e.href);
    if (e.place.sorte == Sorte::ligne_de_memo) {
        auto [debut, fin] = lignes_.equal_range(e.place.jour.toJulianDay());
        for (auto it = debut; it != fin; ++it)
            if (it->second == e.uid) {
                lignes_.erase(it);
                break;
            }
    } else if (e.place.sorte != Sorte::alarme) {
        places_.erase(cle(e.place));
    }
}

void Synchronisation::ajoute_element(ElementSynchro e)
{
    lie(e);
    elements_[e.uid] = std::move(e);
}

void Synchronisation::retire_element(const std::string& uid)
{
    delie(elements_.at(uid));
    elements_.erase(uid);
}

// Alarms move when an earlier one is deleted: each item finds its alarm by
// content first, then at its old place, where an edited one stays.
void Synchronisation::lie_les_alarmes()
{
    std::multimap<std::string, std::size_t> par_contenu;
    for (std::size_t k = 0; k < alarmes_.size(); ++k)
        par_contenu.emplace(empreinte_de(contenu_alarme(alarmes_[k].fiche)), k);
    std::vector<ElementSynchro*> restants;
    for (auto& [uid, e] : elements_) {
        if (e.place.sorte != Sorte::alarme)
            continue;
        const auto it = par_contenu.find(e.empreinte);
        if (it == par_contenu.end()) {
            restants.push_back(&e);
            continue;
        }
        alarmes_[it->second].uid = uid;
        par_contenu.erase(it);
    }
    for (ElementSynchro* e : restants)
        if (std::size_t(e->place.alarme) < alarmes_.size() && alarmes_[std::size_t(e->place.alarme)].uid.empty())
            alarmes_[std::size_t(e->place.alarme)].uid = e->uid;
    index_alarmes_perime_ = true;
}

// ---- The local side ---------------------------------------------------------------

const JourLocal* Synchronisation::jour_lu(QDate date) const
{
    const auto it = jours_.find(date);
    return it == jours_.end() ? nullptr : &it->second;
}

// The memo's lines: its own, and those standing for items of their own.
std::pair<std::vector<std::string>, std::vector<std::string>> Synchronisation::partage_memo(QDate date) const
{
    const JourLocal* j = jour_lu(date);
    if (!j)
        return {};
    std::vector<std::string> liees;
    auto [debut, fin] = lignes_.equal_range(date.toJulianDay());
    for (auto it = debut; it != fin; ++it)
        liees.push_back(elements_.at(it->second).empreinte);
    std::pair<std::vector<std::string>, std::vector<std::string>> partage;
    for (const std::string& ligne : lignes_de(j->memo)) {
        const auto it = std::find(liees.begin(), liees.end(), empreinte_de(ligne));
        if (it == liees.end()) {
            partage.first.push_back(ligne);
        } else {
            partage.second.push_back(ligne);
            liees.erase(it);
        }
    }
    return partage;
}

std::string Synchronisation::memo_propre(QDate date) const
{
    if (!lignes_.contains(date.toJulianDay())) {
        const JourLocal* j = jour_lu(date);
        return j ? j->memo : std::string();
    }
    return joint(partage_memo(date).first);
}

int Synchronisation::alarme_de(const std::string& uid) const
{
    if (index_alarmes_perime_) {
        index_alarmes_.clear();
        for (std::size_t k = 0; k < alarmes_.size(); ++k)
            if (!alarmes_[k].uid.empty())
                index_alarmes_[alarmes_[k].uid] = int(k);
        index_alarmes_perime_ = false;
    }
    const auto it = index_alarmes_.find(uid);
    return it == index_alarmes_.end() ? -1 : it->second;
}

std::optional<std::string> Synchronisation::contenu_local(const ElementSynchro& e) const
{
    if (e.place.sorte == Sorte::alarme) {
        const int k = alarme_de(e.uid);
        return k < 0 ? std::nullopt : std::optional(contenu_alarme(alarmes_[std::size_t(k)].fiche));
    }
    const JourLocal* j = jour_lu(e.place.jour);
    if (!j)
        return std::nullopt;
    switch (e.place.sorte) {
    case Sorte::creneau: {
        const std::size_t k = std::size_t(e.place.creneau);
        if (j->agenda.actions[k].empty())
            return std::nullopt;
        return contenu_creneau(j->agenda.actions[k], j->agenda.cloches[k] != 0);
    }
    case Sorte::memo: {
        std::string memo = memo_propre(e.place.jour);
        return memo.empty() ? std::nullopt : std::optional(memo);
    }
    default:
        for (const std::string& ligne : lignes_de(j->memo))
            if (empreinte_de(ligne) == e.empreinte)
                return ligne;
        return std::nullopt;
    }
}

void Synchronisation::change_memo(QDate date, const std::string& memo)
{
    JourLocal& j = jours_[date];
    if (j.memo == memo)
        return;
    j.memo = memo;
    j.memo_change = true;
}

// The item `e` (its place already set) written as `p` says.
void Synchronisation::ecrit(const ElementSynchro& e, const Placement& p)
{
    switch (e.place.sorte) {
    case Sorte::creneau: {
        JourLocal& j = jours_[e.place.jour];
        const std::size_t k = std::size_t(e.place.creneau);
        const std::uint8_t cloche = p.cloche ? 1 : 0;
        if (j.agenda.actions[k] != p.texte || j.agenda.cloches[k] != cloche) {
            j.agenda.actions[k] = p.texte;
            j.agenda.cloches[k] = cloche;
            j.agenda_change = true;
        }
        return;
    }
    case Sorte::memo: {
        // The memo's own text first, then the lines that stand for other items.
        std::string memo = p.texte;
        for (const std::string& ligne : partage_memo(e.place.jour).second)
            memo = ajoute_ligne(memo, ligne);
        change_memo(e.place.jour, memo);
        return;
    }
    case Sorte::ligne_de_memo: {
        const JourLocal* j = jour_lu(e.place.jour);
        change_memo(e.place.jour, ajoute_ligne(j ? j->memo : std::string(), p.texte));
        return;
    }
    case Sorte::alarme: {
        const int k = alarme_de(e.uid);
        TFicheAlarme fiche = p.alarme;
        fiche.son = k < 0 ? son_par_defaut() : alarmes_[std::size_t(k)].fiche.son;
        if (k < 0) {
            alarmes_.push_back({fiche, e.uid});
            index_alarmes_perime_ = true;
        } else if (contenu_alarme(alarmes_[std::size_t(k)].fiche) != contenu_alarme(fiche)) {
            alarmes_[std::size_t(k)].fiche = fiche;
        } else {
            return;
        }
        alarmes_changees_ = true;
        return;
    }
    }
}

void Synchronisation::efface(const ElementSynchro& e)
{
    switch (e.place.sorte) {
    case Sorte::creneau:
        ecrit(e, Placement{});
        return;
    case Sorte::memo:
        if (jour_lu(e.place.jour))
            change_memo(e.place.jour, joint(partage_memo(e.place.jour).second));
        return;
    case Sorte::ligne_de_memo: {
        const JourLocal* j = jour_lu(e.place.jour);
        if (!j)
            return;
        std::vector<std::string> lignes = lignes_de(j->memo);
        const auto it = std::find_if(lignes.begin(), lignes.end(),
                                     [&](const std::string& l) { return empreinte_de(l) == e.empreinte; });
        if (it != lignes.end())
            lignes.erase(it);
        change_memo(e.place.jour, joint(lignes));
        return;
    }
    case Sorte::alarme: {
        const int k = alarme_de(e.uid);
        if (k >= 0) {
            alarmes_.erase(alarmes_.begin() + k);
            index_alarmes_perime_ = true;
            alarmes_changees_ = true;
        }
        return;
    }
    }
}

// Said once, however often the same text comes back.
void Synchronisation::ajoute_modifie_ailleurs(QDate date, const std::string& texte)
{
    const JourLocal* j = jour_lu(date);
    const std::string memo = j ? j->memo : std::string();
    const std::string bloc = std::string(titre_modifie_ailleurs) + fin_de_ligne + texte;
    if (memo.find(bloc) == std::string::npos)
        change_memo(date, ajoute_ligne(memo, bloc));
}

void Synchronisation::ecrit_le_dossier()
{
    dossier_ecrit_ = dossier_ecrit_ || alarmes_changees_
                     || std::any_of(jours_.begin(), jours_.end(), [](const auto& jour) {
                            return jour.second.agenda_change || jour.second.memo_change;
                        });
    for (auto& [date, j] : jours_) {
        if (j.agenda_change)
            ecrit_agenda_du_jour(date.day(), date.month(), date.year(), j.agenda);
        if (j.memo_change)
            ecrit_memo_du_jour(date.day(), date.month(), date.year(), j.memo);
        j.agenda_change = j.memo_change = false;
    }
    if (alarmes_changees_) {
        std::vector<TFicheAlarme> fiches;
        for (const AlarmeLocale& a : alarmes_)
            fiches.push_back(a.fiche);
        ecrit_toutes_les_alarmes(fiches);
        alarmes_changees_ = false;
    }
}

// ---- Deciding --------------------------------------------------------------------

EtatDistant etat_distant(const ElementSynchro& e, const VueServeur& vue)
{
    const auto it = vue.etags.find(e.href);
    if (it != vue.etags.end())
        return it->second.toStdString() == e.etag ? EtatDistant::inchange : EtatDistant::modifie;
    if (vue.supprimes.contains(e.href) || vue.complete)
        return EtatDistant::supprime;
    return EtatDistant::inchange;
}

std::vector<Synchronisation::Etat> Synchronisation::etats(const VueServeur& vue) const
{
    std::vector<Etat> etats;
    for (const auto& [uid, e] : elements_) {
        Etat etat{uid, etat_distant(e, vue), contenu_local(e), false};
        etat.change_ici = !etat.local || empreinte_de(*etat.local) != e.empreinte;
        // Gone with the old day files the desk clears: no deletion.
        if (!etat.local && e.place.sorte != Sorte::alarme && ancien(e.place.jour))
            etat.change_ici = false;
        etats.push_back(std::move(etat));
    }
    return etats;
}

// How many local places the server's deletions would clear, when they are
// held back; 0 when they may go.
std::size_t Synchronisation::retient_les_suppressions(const std::vector<Etat>& etats)
{
    std::size_t suppressions = 0;
    for (const Etat& etat : etats)
        suppressions += etat.distant == EtatDistant::supprime && etat.local && !etat.change_ici;
    if (suppressions == 0 || suppressions_ != Suppressions::retenues)
        return 0;
    if (!carte_endommagee_ && suppressions * 2 <= elements_.size())
        return 0;
    return suppressions;
}

void Synchronisation::recoit(ElementSynchro& e, const Placement& p, const QByteArray& etag)
{
    PlaceSynchro nouvelle = place_de(p);
    nouvelle.alarme = e.place.alarme;
    if (!(nouvelle == e.place) || e.place.sorte == Sorte::ligne_de_memo) {
        efface(e);
        delie(e);
        e.place = nouvelle;
        if (e.place.sorte == Sorte::ligne_de_memo)
            e.empreinte = empreinte_de(p.texte);
        lie(e);
    }
    ecrit(e, p);
    if (e.place.sorte != Sorte::ligne_de_memo)
        e.empreinte = empreinte_de(contenu_local(e).value_or(""));
    e.etag = etag.toStdString();
    ++bilan_.recus;
}

void Synchronisation::decide(const Etat& etat, bool suppressions_retenues)
{
    ElementSynchro& e = elements_.at(etat.uid);
    switch (etat.distant) {
    case EtatDistant::inchange:
        return; // what changed here is sent later
    case EtatDistant::supprime:
        if (etat.local && (etat.change_ici || suppressions_ == Suppressions::renvoyees)) {
            // Changed here: it stays, and goes back to the server.
            if (e.place.sorte == Sorte::ligne_de_memo) {
                retire_element(etat.uid); // the line becomes part of its memo
                return;
            }
            e.etag.clear();
            return;
        }
        if (etat.local && (suppressions_retenues || (e.place.sorte != Sorte::alarme && ancien(e.place.jour))))
            return;
        if (etat.local) {
            efface(e);
            ++bilan_.supprimes_ici;
        }
        retire_element(etat.uid);
        return;
    case EtatDistant::modifie:
        break;
    }
    const auto original = originaux_.find(e.href);
    if (original == originaux_.end())
        return; // gone meanwhile: the next run sees it
    const Placement p = place_objet(original->second.texte.toStdString(), contexte_.zone);
    if (p.sorte == Placement::Sorte::aucune)
        return;
    if (!etat.local || !etat.change_ici) {
        recoit(e, p, original->second.etag);
        return;
    }
    PlaceSynchro place = place_de(p);
    place.alarme = e.place.alarme;
    if (place == e.place && contenu_place(p) == *etat.local) {
        e.etag = original->second.etag.toStdString();
        e.empreinte = empreinte_de(*etat.local);
        return;
    }
    // Both changed: the local text stays, the server's goes to the day's memo,
    // and the merged day is sent over the server's.
    const std::string texte = p.sorte == Placement::Sorte::alarme ? p.alarme.heure + " " + p.alarme.texte : p.texte;
    ajoute_modifie_ailleurs(e.place.sorte == Sorte::alarme ? aujourdhui_ : e.place.jour, texte);
    e.etag = original->second.etag.toStdString();
    ++bilan_.conflits;
}

// Local content the map does not know yet is taken for this item when it
// says the same: a first sync of a folder whose items are already on the
// server, or a sync cut before its map was written, duplicates nothing.
bool Synchronisation::adopte(const ElementCalDAV& element, const Placement& p)
{
    ElementSynchro e{p.uid, element.href.toStdString(), element.etag.toStdString(), place_de(p),
                     empreinte_de(contenu_place(p))};
    switch (p.sorte) {
    case Placement::Sorte::creneau: {
        const JourLocal* j = jour_lu(p.jour);
        if (places_.contains(cle(e.place)) || !j || j->agenda.actions[std::size_t(p.creneau)] != p.texte)
            return false;
        break;
    }
    case Placement::Sorte::memo:
        if (places_.contains(cle(e.place)) || memo_propre(p.jour) != p.texte)
            return false;
        break;
    case Placement::Sorte::ligne_de_memo: {
        const std::vector<std::string> propres = partage_memo(p.jour).first;
        if (std::find(propres.begin(), propres.end(), p.texte) == propres.end())
            return false;
        break;
    }
    case Placement::Sorte::alarme: {
        const auto it = std::find_if(alarmes_.begin(), alarmes_.end(), [&](const AlarmeLocale& a) {
            return a.uid.empty() && contenu_alarme(a.fiche) == contenu_place(p);
        });
        if (it == alarmes_.end())
            return false;
        it->uid = e.uid;
        index_alarmes_perime_ = true;
        break;
    }
    case Placement::Sorte::aucune:
        return false;
    }
    ajoute_element(std::move(e));
    return true;
}

std::string etiquette_de_creneau(int creneau)
{
    const int heure = 8 + creneau;
    return (heure < 10 ? "0" : "") + std::to_string(heure) + "h00";
}

// In the order of their days and hours, so that every device lists the
// alarms it receives in one run alike.
void Synchronisation::place_les_nouveaux(const VueServeur& vue)
{
    std::vector<std::pair<const ElementCalDAV*, Placement>> nouveaux;
    for (const auto& [href, etag] : vue.etags)
        if (!par_href_.contains(href))
            if (const auto element = originaux_.find(href); element != originaux_.end())
                nouveaux.emplace_back(&element->second, place_objet(element->second.texte.toStdString(), contexte_.zone));
    const auto ordre = [](const Placement& p) {
        return std::tuple(p.jour, p.creneau, p.alarme.heure, p.texte, p.alarme.texte, p.uid);
    };
    std::sort(nouveaux.begin(), nouveaux.end(),
              [&](const auto& a, const auto& b) { return ordre(a.second) < ordre(b.second); });
    for (auto& [element, p] : nouveaux)
        place_nouveau(*element, std::move(p));
}

void Synchronisation::place_nouveau(const ElementCalDAV& element, Placement p)
{
    if (p.sorte == Placement::Sorte::aucune || p.uid.empty() || elements_.contains(p.uid) || adopte(element, p))
        return;
    PlaceSynchro place = place_de(p);
    if (p.sorte == Placement::Sorte::creneau && !places_.contains(cle(place))) {
        const JourLocal* j = jour_lu(p.jour);
        if (j && !j->agenda.actions[std::size_t(p.creneau)].empty()) {
            // The hour filled on both sides since the last sync: one item,
            // as for an item both changed.
            ajoute_modifie_ailleurs(p.jour, p.texte);
            ++bilan_.conflits;
            ajoute_element({p.uid, element.href.toStdString(), element.etag.toStdString(), place, {}});
            return;
        }
    }
    if (p.sorte == Placement::Sorte::creneau) {
        if (places_.contains(cle(place))) {
            // Another event has the hour: this one becomes a line of the memo.
            if (p.texte.size() < 5 || p.texte[2] != 'h')
                p.texte = etiquette_de_creneau(p.creneau) + " " + p.texte;
            p.sorte = Placement::Sorte::ligne_de_memo;
            place = {Sorte::ligne_de_memo, p.jour, 0, 0};
        }
    }
    if (p.sorte == Placement::Sorte::memo && (places_.contains(cle(place)) || !memo_propre(p.jour).empty())) {
        ajoute_modifie_ailleurs(p.jour, p.texte);
        ++bilan_.conflits;
        if (places_.contains(cle(place)))
            return;
        // The merged memo goes back over this item.
        ajoute_element({p.uid, element.href.toStdString(), element.etag.toStdString(), place, {}});
        return;
    }
    ajoute_element({p.uid, element.href.toStdString(), {}, place, {}});
    recoit(elements_.at(p.uid), p, element.etag);
}

// ---- Sending ------------------------------------------------------------------------

// The UID's own part, kept to characters no server or file system minds.
std::string Synchronisation::nouvel_href(const std::string& uid) const
{
    std::string nom;
    for (char c : uid.substr(0, uid.find('@')))
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-')
            nom += c;
    return agenda_ + nom + ".ics";
}

std::string Synchronisation::objet_local(const ElementSynchro& e) const
{
    switch (e.place.sorte) {
    case Sorte::creneau: {
        const TFicheAgenda& agenda = jour_lu(e.place.jour)->agenda;
        const std::size_t k = std::size_t(e.place.creneau);
        return objet_creneau(e.uid, e.place.jour, e.place.creneau, agenda.actions[k], agenda.cloches[k] != 0, contexte_);
    }
    case Sorte::memo:
        return objet_memo(e.uid, e.place.jour, memo_propre(e.place.jour), contexte_);
    case Sorte::alarme:
        return objet_alarme(e.uid, alarmes_[std::size_t(alarme_de(e.uid))].fiche, aujourdhui_, contexte_);
    case Sorte::ligne_de_memo:
        break;
    }
    return {};
}

// Sends the item as it stands here over the server's, which keeps whatever
// the desk does not show.
void Synchronisation::envoie(ElementSynchro& e)
{
    const std::string nouveau = objet_local(e);
    if (nouveau.empty())
        return;
    EcritureCalDAV ecriture;
    if (e.etag.empty()) {
        ecriture = client_.cree(qtexte(e.href), QByteArray::fromStdString(nouveau));
    } else {
        const auto original = originaux_.find(e.href);
        std::string texte = original == originaux_.end()
                                ? std::string()
                                : reporte_modification(original->second.texte.toStdString(), nouveau);
        ecriture = client_.modifie(qtexte(e.href), QByteArray::fromStdString(texte.empty() ? nouveau : texte),
                                   QByteArray::fromStdString(e.etag));
    }
    if (ecriture.etat == EtatEcriture::modifie_ailleurs) {
        bilan_.raisons.push_back("un élément a changé sur le serveur pendant la synchronisation : "
                                 "une prochaine synchronisation le reprendra");
        return;
    }
    e.etag = ecriture.etag.toStdString();
    e.empreinte = empreinte_de(contenu_local(e).value_or(""));
    ++bilan_.envoyes;
}

void Synchronisation::envoie_les_changements()
{
    std::vector<std::string> a_envoyer;
    std::vector<std::string> a_supprimer;
    std::vector<std::string> sans_original;
    for (const auto& [uid, e] : elements_) {
        const std::optional<std::string> local = contenu_local(e);
        if (!local) {
            if (e.place.sorte == Sorte::alarme || !ancien(e.place.jour))
                a_supprimer.push_back(uid);
        } else if (empreinte_de(*local) != e.empreinte || e.etag.empty()) {
            a_envoyer.push_back(uid);
            if (!e.etag.empty() && !originaux_.contains(e.href))
                sans_original.push_back(e.href);
        }
    }
    recupere(sans_original);
    for (const std::string& uid : a_envoyer)
        envoie(elements_.at(uid));
    if (carte_endommagee_)
        return; // an item it no longer names is not known to be gone
    for (const std::string& uid : a_supprimer) {
        ElementSynchro& e = elements_.at(uid);
        if (client_.supprime(qtexte(e.href), QByteArray::fromStdString(e.etag)) == EtatEcriture::modifie_ailleurs) {
            bilan_.raisons.push_back("un élément supprimé ici a changé sur le serveur pendant la synchronisation : "
                                     "une prochaine synchronisation le reprendra");
            continue;
        }
        retire_element(uid);
        ++bilan_.supprimes_serveur;
    }
}

// Every place with text and no item yet gets one, still to be sent.
std::vector<std::string> Synchronisation::prend_les_nouveautes()
{
    std::vector<std::string> uids;
    const auto prend = [&](const PlaceSynchro& place) {
        uids.push_back(nouvel_uid());
        ajoute_element({uids.back(), nouvel_href(uids.back()), {}, place, {}});
    };
    for (const auto& [date, j] : jours_) {
        for (int k = 0; k < 13; ++k)
            if (!j.agenda.actions[std::size_t(k)].empty() && !places_.contains(cle({Sorte::creneau, date, k, 0})))
                prend({Sorte::creneau, date, k, 0});
        if (!places_.contains(cle({Sorte::memo, date, 0, 0})) && !memo_propre(date).empty())
            prend({Sorte::memo, date, 0, 0});
    }
    for (AlarmeLocale& a : alarmes_)
        if (a.uid.empty()) {
            prend({Sorte::alarme, {}, 0, 0});
            a.uid = uids.back();
            index_alarmes_perime_ = true;
        }
    return uids;
}

// A new item the server did not take is made again at the next run.
void Synchronisation::oublie_nouveau(const std::string& uid)
{
    if (const int k = alarme_de(uid); k >= 0) {
        alarmes_[std::size_t(k)].uid.clear();
        index_alarmes_perime_ = true;
    }
    retire_element(uid);
}

void Synchronisation::envoie_les_nouveautes(const VueServeur& vue, std::string& jeton)
{
    const std::vector<std::string> uids = prend_les_nouveautes();
    auto reste = uids.begin();
    try {
        if (remplissage_d_un_coup(vue, uids.size()))
            envoie_d_un_coup(uids, jeton);
        for (; reste != uids.end(); ++reste) {
            ElementSynchro& e = elements_.at(*reste);
            if (!e.etag.empty())
                continue;
            envoie(e);
            if (e.empreinte.empty())
                oublie_nouveau(*reste);
        }
    } catch (const ErreurCalDAV&) {
        for (; reste != uids.end(); ++reste)
            if (elements_.at(*reste).etag.empty())
                oublie_nouveau(*reste);
        throw;
    }
}

// Radicale checks each new item against every item before it: thousands
// sent one by one take the square of their number. A first sync into an
// empty calendar sends them in one request where the server takes that,
// and leaves nothing behind on the server it cannot say.
bool Synchronisation::remplissage_d_un_coup(const VueServeur& vue, std::size_t nouveaux) const
{
    return nouveaux >= seuil_d_envoi_d_un_coup && elements_.size() == nouveaux && vue.complete && vue.etags.empty()
           && !carte_endommagee_;
}

void Synchronisation::envoie_d_un_coup(const std::vector<std::string>& uids, std::string& jeton)
{
    CollectionCalDAV collection;
    try {
        collection = client_.collection(qtexte(agenda_));
    } catch (const ErreurCalDAV& erreur) {
        if (!echec_de_protocole(erreur))
            throw;
        return; // a server that will not say: item by item
    }
    if (collection.etag.isEmpty() || collection.reglages_perdus)
        return;
    std::vector<std::string> objets;
    objets.reserve(uids.size());
    for (const std::string& uid : uids)
        objets.push_back(objet_local(elements_.at(uid)));
    const std::string calendrier =
        calendrier_entier(objets, collection.nom.toStdString(), collection.description.toStdString());
    if (calendrier.empty())
        return;
    const std::optional<ChangementsCalDAV> liste =
        client_.remplace_agenda(qtexte(agenda_), QByteArray::fromStdString(calendrier), collection.etag, uids.size());
    if (!liste)
        return;
    // The server named the items itself, and started a new history.
    jeton = liste->jeton.toStdString();
    std::vector<std::string> inconnus;
    std::map<std::string, QByteArray> etags;
    for (const ReferenceCalDAV& r : liste->modifies) {
        const std::string href = r.href.toStdString();
        etags[href] = r.etag;
        const QString nom = QUrl::fromPercentEncoding(r.href.section('/', -1).toUtf8());
        if (!prend_l_adresse(nom.chopped(nom.endsWith(QLatin1String(".ics")) ? 4 : 0).toStdString(), href, r.etag))
            inconnus.push_back(href);
    }
    recupere(inconnus);
    for (const std::string& href : inconnus) {
        const auto element = originaux_.find(href);
        if (element == originaux_.end()
            || !prend_l_adresse(place_objet(element->second.texte.toStdString(), contexte_.zone).uid, href, etags[href]))
            jeton.clear(); // someone else's item: the next run lists them all
    }
}

// The new item `uid`, found on the server at `href`.
bool Synchronisation::prend_l_adresse(const std::string& uid, const std::string& href, const QByteArray& etag)
{
    const auto it = elements_.find(uid);
    if (it == elements_.end() || !it->second.etag.empty())
        return false;
    ElementSynchro& e = it->second;
    delie(e);
    e.href = href;
    e.etag = etag.toStdString();
    e.empreinte = empreinte_de(contenu_local(e).value_or(""));
    lie(e);
    ++bilan_.envoyes;
    return true;
}

// The token past this run's own writes, so that the next run is told only of
// others' changes; "" (a full listing next time) when someone else wrote
// meanwhile, or the server would not say.
std::string Synchronisation::jeton_apres_envoi(const std::string& jeton)
{
    try {
        const ChangementsCalDAV c = client_.changements(qtexte(agenda_), qtexte(jeton));
        for (const ReferenceCalDAV& r : c.modifies) {
            const auto uid = par_href_.find(r.href.toStdString());
            if (uid == par_href_.end())
                return {};
            ElementSynchro& e = elements_.at(uid->second);
            if (e.etag.empty())
                e.etag = r.etag.toStdString();
            else if (e.etag != r.etag.toStdString())
                return {};
        }
        for (const QString& href : c.supprimes)
            if (par_href_.contains(href.toStdString()))
                return {};
        return c.jeton.toStdString();
    } catch (const ErreurCalDAV&) {
        return {};
    }
}

BilanSynchro Synchronisation::execute()
{
    const std::string chemin_carte = chemin_donnee(nom_carte_synchro);
    const std::string texte_de_la_carte = lit_fichier_carte(chemin_carte);
    std::vector<std::string> omissions;
    const std::map<QDate, FichiersDuJour> jours = jours_du_repertoire(chemin_donnee(""), aujourdhui_, omissions);
    // Before any file is read: a change after this shows at the next run.
    const std::string etat = etat_des_fichiers(jours, aujourdhui_);
    std::optional<VueServeur> vue_du_jeton;
    if (rien_a_faire(lit_en_tete_carte(texte_de_la_carte), etat, vue_du_jeton))
        return bilan_;

    const LectureCarte lecture = lit_texte_carte(texte_de_la_carte);
    carte_endommagee_ = lecture.endommagee;
    jeton_ = lecture.carte.jeton;
    for (const ElementSynchro& e : lecture.carte.elements)
        if (!elements_.contains(e.uid))
            ajoute_element(e);
    lit_le_dossier(jours);
    lie_les_alarmes();

    const VueServeur vue = vue_du_jeton && !carte_endommagee_ ? *vue_du_jeton : lit_le_serveur();
    const std::vector<Etat> les_etats = etats(vue);
    std::vector<std::string> a_recuperer;
    for (const Etat& etat : les_etats) {
        const ElementSynchro& e = elements_.at(etat.uid);
        if (etat.distant == EtatDistant::modifie || (etat.local && etat.change_ici && !e.etag.empty()))
            a_recuperer.push_back(e.href);
    }
    for (const auto& [href, etag] : vue.etags)
        if (!par_href_.contains(href))
            a_recuperer.push_back(href);
    recupere(a_recuperer);

    const std::size_t retenues = retient_les_suppressions(les_etats);
    bilan_.suppressions_retenues = int(retenues);
    if (retenues > 0)
        bilan_.raisons.push_back(
            carte_endommagee_
                ? "la carte de synchronisation était endommagée : rien n'a été supprimé ici, relancez la synchronisation"
                : std::to_string(retenues) + " des " + std::to_string(elements_.size())
                      + " éléments synchronisés ont disparu du serveur : rien n'a été supprimé ici ; "
                        "« tavelorn --synchroniser --accepter-suppressions » les supprime, "
                        "« tavelorn --synchroniser --renvoyer » les renvoie au serveur");
    for (const Etat& etat : les_etats)
        decide(etat, retenues > 0);
    place_les_nouveaux(vue);

    ecrit_le_dossier();
    // Where this run's own writes start from.
    std::string jeton = vue.jeton;
    try {
        envoie_les_changements();
        envoie_les_nouveautes(vue, jeton);
    } catch (const ErreurCalDAV& erreur) {
        bilan_.raisons.push_back(erreur.what());
    }

    CarteSynchro carte;
    // Held-back deletions are asked about again at the next run.
    carte.jeton = retenues > 0 ? jeton_ : jeton;
    if (retenues == 0 && !jeton.empty() && bilan_.envoyes + bilan_.supprimes_serveur > 0)
        carte.jeton = jeton_apres_envoi(jeton);
    if (!dossier_ecrit_ && retenues == 0 && !carte_endommagee_ && bilan_.raisons.empty())
        carte.etat_dossier = etat;
    for (const auto& [uid, e] : elements_) {
        ElementSynchro copie = e;
        if (copie.place.sorte == Sorte::alarme)
            copie.place.alarme = std::max(0, alarme_de(uid));
        carte.elements.push_back(std::move(copie));
    }
    // The folder's state alone is no reason to write: a sync with nothing
    // changed leaves every local byte as it was.
    CarteSynchro ancienne = lecture.carte;
    ancienne.etat_dossier = carte.etat_dossier;
    if (carte_endommagee_ || !(carte == ancienne))
        ecrit_carte(chemin_carte, carte);
    return bilan_;
}

} // namespace

BilanSynchro synchronise(ClientCalDAV& client, const std::string& agenda, Suppressions suppressions,
                         const ContexteIcs& contexte)
{
    return Synchronisation(client, agenda, suppressions, contexte).execute();
}
