#include "storage/fichiers.h"

#include "calendar/calend.h"
#include "calendar/outils.h"
#include "systeme/cp1252.h"
#include "systeme/erreurs.h"
#include "systeme/temps.h"
#include "storage/enregistrements.h"
#include "systeme/fichier_atomique.h"
#include "systeme/lecture_seule.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>
#include <string_view>
#include <sys/stat.h>
#include <vector>

std::string repertoire_donnees;

TFicheAgenda fiche_agenda;
TFicheSaint fiche_saint;
TFicheAlarme fiche_alarme;
TFicheConfig fiche_config;

std::string son_par_defaut()
{
    return (repertoire_donnees + "coucou.wav").substr(0, 60);
}

namespace {

// A text is read whole: far above the 5000 characters the program writes.
constexpr long texte_lisible_max = 4L << 20;

// The data directory as the file system names it, with its "/".
std::string repertoire_natif;

[[noreturn]] void echec_systeme()
{
    throw erreur_systeme(errno);
}

// Data file names are plain ASCII; the directory keeps its own bytes.
std::string chemin_natif(const std::string& nom)
{
    return repertoire_natif + nom;
}

// The one file variable of a kind.
Fichier fichier_note;
Fichier fichier_memo;
Fichier fichier_agenda;
Fichier fichier_saints;
Fichier fichier_alarmes;
Fichier fichier_config;

std::string sans_zeros(std::string octets)
{
    std::erase(octets, '\0');
    return octets;
}

// The record of N bytes that starts at debut in bytes read from a file.
template<std::size_t N>
std::array<std::uint8_t, N> enregistrement_a(std::string_view octets, std::size_t debut)
{
    std::array<std::uint8_t, N> enregistrement;
    std::copy_n(octets.begin() + std::ptrdiff_t(debut), N, enregistrement.begin());
    return enregistrement;
}

template<std::size_t N>
std::array<std::uint8_t, N> lit_enregistrement(const Fichier& fichier, long k)
{
    return enregistrement_a<N>(lit_octets(fichier, k * long(N), N), 0);
}

// Record k takes its place in a copy of the whole file, which then replaces
// the file; k = number of records appends.
template<std::size_t N>
void ecrit_enregistrement(Fichier& fichier, long k, const std::array<std::uint8_t, N>& enregistrement)
{
    std::string contenu = lit_tout(fichier);
    if (k < 0 || std::size_t(k) > contenu.size() / N)
        throw ErreurES(code_fin_de_fichier);
    const std::size_t debut = std::size_t(k) * N;
    if (contenu.size() < debut + N)
        contenu.resize(debut + N);
    std::copy(enregistrement.begin(), enregistrement.end(), contenu.begin() + debut);
    remplace_contenu(fichier, contenu, N);
}

template<std::size_t N>
std::string octets(const std::array<std::uint8_t, N>& enregistrement)
{
    return std::string(enregistrement.begin(), enregistrement.end());
}

TFichePolice police_par_defaut(std::int16_t taille)
{
    return {0, 1, taille, "Times New Roman"};
}

TFicheConfig valeurs_par_defaut()
{
    TFicheConfig defaut;
    defaut.police_calendrier = police_par_defaut(8);
    defaut.police_note = police_par_defaut(12);
    defaut.couleur_mois_annee = 0x000000;
    defaut.couleur_jour = 0x800000;
    defaut.couleur_saint = 0x808000;
    defaut.couleur_semaine = 0x000000;
    defaut.couleur_horaires = 0x000000;
    defaut.couleur_actions = 0x000000;
    defaut.couleur_action_courante = 0x0000FF;
    defaut.couleur_fond_date = 0x0000FF;
    defaut.couleur_aiguilles = 0x000000;
    defaut.son_page = 1;
    defaut.son_alarme_agenda = son_par_defaut();
    defaut.mode_video = 1;
    return defaut;
}

constexpr const char* nom_produit = "TAVELORN";

std::vector<TFicheSaint> saints_d_un_nouveau_mois(int mois)
{
    std::vector<TFicheSaint> saints;
    for (int k = 0; k < jours_du_mois(mois); ++k)
        saints.push_back({texte_zero(k + 1, 2) + "/" + texte_zero(mois, 2), ""});
    return saints;
}

std::string contenu_saints(const std::vector<TFicheSaint>& saints)
{
    std::string contenu;
    for (const TFicheSaint& saint : saints)
        contenu += octets(encode_saint(saint));
    return contenu;
}

std::string contenu_config_par_defaut()
{
    TFicheConfig defaut = valeurs_par_defaut();
    defaut.nom_produit = nom_produit;
    return octets(encode_config(defaut));
}

std::string nom_de_copie(const std::string& nom, int n)
{
    return nom + ".endommage" + (n == 1 ? "" : "-" + std::to_string(n));
}

// A copy left by an earlier visit whose repair then failed: it holds these
// very bytes.
bool tient_deja(const std::string& chemin, const struct stat& etat, const std::string& contenu)
{
    return S_ISREG(etat.st_mode) && std::size_t(etat.st_size) == contenu.size()
           && lit_sans_verrou(chemin) == contenu;
}

// A copy of the file as it is, byte for byte, under a name that says why it
// was put aside: the first name not taken, however many earlier repairs left
// theirs, unless a copy already holds these bytes. A name taken is never
// replaced.
std::string garde_une_copie(const Fichier& fichier, const std::string& nom)
{
    const std::string contenu = lit_tout(fichier);
    for (int n = 1;; ++n) {
        const std::string nom_copie = nom_de_copie(nom, n);
        Fichier copie;
        copie.chemin = chemin_natif(nom_copie);
        struct stat etat;
        if (::lstat(copie.chemin.c_str(), &etat) == 0) {
            if (tient_deja(copie.chemin, etat, contenu))
                return nom_copie;
        } else if (errno != ENOENT) {
            echec_systeme();
        } else if (cree(copie, contenu)) {
            copie.fd.ferme();
            return nom_copie;
        }
    }
}

// A file of `taille` records, or of one at least when `un_seul`, is whole;
// otherwise a copy goes aside and the file keeps its whole records, or
// `vide` when it holds none. A file that can only be read stays as it is:
// its whole records are read, nothing is put aside.
std::string repare(Fichier& fichier, const std::string& nom, std::size_t taille, bool un_seul,
                   const std::string& vide)
{
    fichier.fd = Descripteur();
    fichier.chemin = chemin_natif(nom);
    if (!ouvre_existant(fichier))
        return "";
    if (fichier.ouvert_en_lecture_seule) {
        ferme(fichier);
        return "";
    }
    const std::size_t octets_presents = std::size_t(taille_fichier(fichier));
    const std::size_t entiers = octets_presents / taille;
    if (un_seul ? entiers > 0 : octets_presents % taille == 0) {
        ferme(fichier);
        return "";
    }
    const std::string nom_copie = garde_une_copie(fichier, nom);
    remplace_contenu(fichier, entiers == 0 ? vide : lit_tout(fichier).substr(0, entiers * taille), taille);
    ferme(fichier);
    return nom_copie;
}

} // namespace

// ---- Data directory ------------------------------------------------------

void fixe_repertoire_donnees()
{
    std::string natif(PATH_MAX, '\0');
    if (!::getcwd(natif.data(), natif.size()))
        echec_systeme();
    natif.resize(std::strlen(natif.c_str()));
    fixe_repertoire_donnees(natif);
}

void fixe_repertoire_donnees(const std::string& natif)
{
    repertoire_natif = natif.ends_with('/') ? natif : natif + "/";
    const QString texte = QFile::decodeName(QByteArray::fromStdString(repertoire_natif));
    const bool fidele = QFile::encodeName(texte).toStdString() == repertoire_natif && representable_cp1252(texte);
    repertoire_donnees = fidele ? vers_cp1252(texte) : std::string();
}

std::string chemin_donnee(const std::string& nom)
{
    return chemin_natif(nom);
}

std::optional<std::string> raison_de_lecture_seule_donnee(const std::string& nom)
{
    return raison_de_lecture_seule(chemin_natif(nom));
}

void refuse_si_lecture_seule(const std::string& nom)
{
    if (raison_de_lecture_seule_donnee(nom))
        refuse_la_modification(chemin_natif(nom));
}

bool jour_en_lecture_seule()
{
    return fichier_memo.ouvert_en_lecture_seule || fichier_agenda.ouvert_en_lecture_seule;
}

bool bloc_note_en_lecture_seule()
{
    return fichier_note.ouvert_en_lecture_seule;
}

// Best effort: a leftover that cannot be removed harms nobody, and start-up
// must go on.
void nettoie_temporaires()
{
    nettoie_temporaires_de(chemin_natif(""));
}

// ---- Note page "TAV" -------------------------------------------------------

void ouvre_bloc_note()
{
    ouvre(fichier_note, chemin_natif("TAV"), "");
}

void ferme_bloc_note()
{
    ferme(fichier_note);
}

std::uint8_t lit_octet_note(long position)
{
    return lit_octet(fichier_note, position);
}

void ecrit_octet_note(long position, std::uint8_t octet)
{
    ecrit_octet(fichier_note, position, octet);
}

long taille_bloc_note()
{
    return taille_fichier(fichier_note);
}

std::string lit_texte_note()
{
    if (taille_bloc_note() < 2)
        return "";
    return sans_zeros(lit_tout(fichier_note, texte_lisible_max));
}

void remplace_texte_note(const std::string& texte)
{
    remplace_contenu(fichier_note, texte + '\0');
}

// ---- Day files -------------------------------------------------------------

std::string nom_fichier_jour(int jour, int mois, int annee)
{
    return texte_zero(jour, 2) + "_" + texte_zero(mois, 2) + "_" + texte_zero(annee, 4).substr(2, 2);
}

void ouvre_jour(int jour, int mois, int annee)
{
    ouvre(fichier_memo, chemin_natif(nom_fichier_jour(jour, mois, annee) + ".TAV"), "");
    ouvre_agenda(jour, mois, annee);
}

void ferme_jour()
{
    ferme(fichier_memo);
    ferme_agenda();
}

std::uint8_t lit_octet_jour(long position)
{
    return lit_octet(fichier_memo, position);
}

void ecrit_octet_jour(long position, std::uint8_t octet)
{
    ecrit_octet(fichier_memo, position, octet);
}

long taille_memo_jour()
{
    return taille_fichier(fichier_memo);
}

std::string lit_memo_jour()
{
    return sans_zeros(lit_tout(fichier_memo, texte_lisible_max));
}

void remplace_memo_jour(const std::string& texte)
{
    remplace_contenu(fichier_memo, texte + '\0');
}

void efface_memo_jour(int jour, int mois, int annee)
{
    efface(chemin_natif(nom_fichier_jour(jour, mois, annee) + ".TAV"));
}

// A missing file is created holding an empty record; the record in memory is
// left alone, so that a save or a bell change that finds the file gone still
// writes the user's texts and bells. A load reads the empty record anyway.
void ouvre_agenda(int jour, int mois, int annee)
{
    ouvre(fichier_agenda, chemin_natif(nom_fichier_jour(jour, mois, annee) + ".ENG"), octets(encode_agenda({})));
}

void ferme_agenda()
{
    ferme(fichier_agenda);
}

void lit_agenda()
{
    fiche_agenda = decode_agenda(lit_enregistrement<agenda::taille>(fichier_agenda, 0));
}

void ecrit_agenda()
{
    ecrit_enregistrement(fichier_agenda, 0, encode_agenda(fiche_agenda));
}

std::string repare_agenda(int jour, int mois, int annee)
{
    return repare(fichier_agenda, nom_fichier_jour(jour, mois, annee) + ".ENG", agenda::taille, true,
                  octets(encode_agenda({})));
}

void vide_agenda()
{
    fiche_agenda = TFicheAgenda{};
}

void efface_agenda(int jour, int mois, int annee)
{
    efface(chemin_natif(nom_fichier_jour(jour, mois, annee) + ".ENG"));
}

// ---- Saints files ------------------------------------------------------------

std::string nom_fichier_saints(int mois)
{
    return "SAINT" + texte_zero(mois, 2);
}

void ouvre_saints(int mois)
{
    const std::vector<TFicheSaint> saints = saints_d_un_nouveau_mois(mois);
    if (ouvre(fichier_saints, chemin_natif(nom_fichier_saints(mois)), contenu_saints(saints)) && !saints.empty())
        fiche_saint = saints.back();
}

bool cree_saints(int mois, const std::vector<TFicheSaint>& saints)
{
    Fichier fichier;
    fichier.chemin = chemin_natif(nom_fichier_saints(mois));
    // A month already there is the common case: no temporary file then
    // comes and goes in the folder, which may be one to leave untouched.
    struct stat present;
    if (::lstat(fichier.chemin.c_str(), &present) == 0)
        return false;
    return cree(fichier, contenu_saints(saints));
}

void ferme_saints()
{
    ferme(fichier_saints);
}

void lit_saint(int k)
{
    fiche_saint = decode_saint(lit_enregistrement<saint::taille>(fichier_saints, k));
}

std::vector<TFicheSaint> lit_saints()
{
    const std::string contenu = lit_tout(fichier_saints);
    std::vector<TFicheSaint> saints;
    for (std::size_t debut = 0; debut + saint::taille <= contenu.size(); debut += saint::taille) {
        saints.push_back(decode_saint(enregistrement_a<saint::taille>(contenu, debut)));
    }
    return saints;
}

void ecrit_saint(int k)
{
    ecrit_enregistrement(fichier_saints, k, encode_saint(fiche_saint));
}

std::string repare_saints(int mois)
{
    return repare(fichier_saints, nom_fichier_saints(mois), saint::taille, false,
                  contenu_saints(saints_d_un_nouveau_mois(mois)));
}

void vide_saint()
{
    fiche_saint = TFicheSaint{};
}

int nombre_saints()
{
    return int(taille_fichier(fichier_saints) / long(saint::taille));
}

// ---- Alarm file ------------------------------------------------------------------

void ouvre_alarmes()
{
    ouvre(fichier_alarmes, chemin_natif("ALARME"), "");
}

void ferme_alarmes()
{
    ferme(fichier_alarmes);
}

void lit_alarme(int k)
{
    fiche_alarme = lit_alarme_dans(k);
}

TFicheAlarme lit_alarme_dans(int k)
{
    return decode_alarme(lit_enregistrement<alarme::taille>(fichier_alarmes, k));
}

// By blocks of records: a buffer of the whole file, megabytes for thousands of
// alarms, would stay in the process's memory after every check.
std::vector<TFicheAlarme> lit_alarmes_retenues(const std::function<bool(const ApercuAlarme&)>& retenue)
{
    // About 280 KiB: at a quarter of that the check took nearly twice as long,
    // in system calls and in memory handed back and taken again between blocks.
    constexpr long par_bloc = 1024;
    const long nombre = nombre_alarmes();
    std::vector<TFicheAlarme> alarmes;
    for (long premier = 0; premier < nombre; premier += par_bloc) {
        const std::size_t taille = std::size_t(std::min(par_bloc, nombre - premier)) * alarme::taille;
        const std::string bloc = lit_octets(fichier_alarmes, premier * long(alarme::taille), taille);
        for (std::size_t debut = 0; debut < taille; debut += alarme::taille) {
            if (retenue(apercu_alarme(std::string_view(bloc).substr(debut, alarme::taille))))
                alarmes.push_back(decode_alarme(enregistrement_a<alarme::taille>(bloc, debut)));
        }
    }
    return alarmes;
}

void ecrit_alarme(int k)
{
    ecrit_enregistrement(fichier_alarmes, k, encode_alarme(fiche_alarme));
}

void alarme_par_defaut()
{
    fiche_alarme.heure = heure_courante_texte().substr(0, 5);
    fiche_alarme.texte = "Rappel";
    fiche_alarme.affiche_texte = 0;
    fiche_alarme.repete = 1;
    fiche_alarme.date = date_courante_texte();
    fiche_alarme.frequence = 0;
    fiche_alarme.son = son_par_defaut();
}

int nombre_alarmes()
{
    const long taille = taille_fichier(fichier_alarmes);
    if (taille > fichier_lisible_max)
        trop_volumineux();
    return int(taille / long(alarme::taille));
}

std::string repare_alarmes()
{
    return repare(fichier_alarmes, "ALARME", alarme::taille, false, "");
}

void supprime_alarme(int k)
{
    std::string contenu = lit_tout(fichier_alarmes);
    if (k < 0 || k >= nombre_alarmes())
        throw ErreurES(code_fin_de_fichier);
    contenu.erase(std::size_t(k) * alarme::taille, alarme::taille);
    remplace_contenu(fichier_alarmes, contenu, alarme::taille);
}

void remplace_alarmes(const std::vector<TFicheAlarme>& alarmes)
{
    std::string contenu;
    contenu.reserve(alarmes.size() * alarme::taille);
    for (const TFicheAlarme& fiche : alarmes) {
        const auto octets = encode_alarme(fiche);
        contenu.append(reinterpret_cast<const char*>(octets.data()), octets.size());
    }
    remplace_contenu(fichier_alarmes, contenu, alarme::taille);
}

// ---- Configuration TAV.CFG ---------------------------------------------------------

// A missing file is created holding the defaults; the record in memory is left
// alone, so that a save from the configuration dialog that finds the file gone
// writes the user's settings. Start-up reads the defaults with lit_config.
void ouvre_config()
{
    ouvre(fichier_config, chemin_natif("TAV.CFG"), contenu_config_par_defaut());
}

void ferme_config()
{
    ferme(fichier_config);
}

void lit_config()
{
    fiche_config = decode_config(lit_enregistrement<config::taille>(fichier_config, 0));
}

void ecrit_config()
{
    fiche_config.nom_produit = nom_produit;
    ecrit_enregistrement(fichier_config, 0, encode_config(fiche_config));
}

std::string repare_config()
{
    return repare(fichier_config, "TAV.CFG", config::taille, true, contenu_config_par_defaut());
}

void config_par_defaut()
{
    const std::string nom = fiche_config.nom_produit;
    fiche_config = valeurs_par_defaut();
    fiche_config.nom_produit = nom;
}
