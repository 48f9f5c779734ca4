// Performs one save of a given kind in the current directory, as the windows
// do it, so that strace can kill it or make its system calls fail one by one.
//
//   pilote_fiabilite prepare <genre>        files of the kind at version 1; a kind
//                                           ending in "_lien" keeps its files in
//                                           "ailleurs/" behind links of the same names;
//                                           one ending in "_protege" too, and then
//                                           "ailleurs/" is closed to all but root while
//                                           its files are open to all
//   pilote_fiabilite sauve <genre> <v>      one save of version v, between two markers
//   pilote_fiabilite reprise <genre> <v>    the same save twice in one process; the
//                                           files after the first go to $TAV_INSTANTANE
//   pilote_fiabilite boucle <n>             every kind in turn, versions 2..n, forever
//   pilote_fiabilite demarre                what a start does to an interrupted save
//
// A failed save prints "erreur <code> <message>" and the exit status is 3.

#include "systeme/erreurs.h"
#include "storage/fichiers.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void marque(const char* texte)
{
    (void)!::write(1, texte, std::strlen(texte));
}

std::string version_texte(const char* nom, int v, std::size_t longueur)
{
    std::string texte;
    while (texte.size() < longueur)
        texte += std::string(nom) + " version " + std::to_string(v) + "\r\n";
    texte.resize(longueur);
    return texte;
}

// Lengths change with the version, so that a torn file cannot pass for a whole one.
std::size_t longueur_texte(int v)
{
    return 3000 + 700 * std::size_t(v % 5);
}

TFicheAlarme alarme_version(int v)
{
    TFicheAlarme alarme;
    alarme.heure = "07:" + std::string(v < 10 ? "0" : "") + std::to_string(v % 60);
    alarme.texte = "Alarme version " + std::to_string(v);
    alarme.affiche_texte = 1;
    alarme.repete = std::uint8_t(v % 2);
    alarme.date = "14/12/1996";
    alarme.frequence = std::int16_t(v % 8);
    alarme.son = "coucou.wav";
    return alarme;
}

void sauve_memo(int v)
{
    ouvre_jour(14, 12, 1996);
    remplace_memo_jour(version_texte("Memo", v, longueur_texte(v)));
    fiche_agenda = TFicheAgenda{};
    fiche_agenda.actions[0] = "Rendez-vous " + std::to_string(v);
    ecrit_agenda();
    ferme_jour();
}

void sauve_note(int v)
{
    ouvre_bloc_note();
    remplace_texte_note(version_texte("Note", v, longueur_texte(v + 2)));
    ferme_bloc_note();
}

// A bell changed on another day than the memo's.
void sauve_agenda(int v)
{
    ouvre_agenda(15, 12, 1996);
    fiche_agenda = TFicheAgenda{};
    fiche_agenda.actions[2] = "Cloche " + std::to_string(v);
    for (int k = 0; k < 13; ++k)
        fiche_agenda.cloches[k] = std::uint8_t((v >> (k % 4)) & 1);
    ecrit_agenda();
    ferme_agenda();
}

void sauve_alarme(int v)
{
    ouvre_alarmes();
    fiche_alarme = alarme_version(v);
    ecrit_alarme(0);
    ferme_alarmes();
}

void ajoute_alarme(int v)
{
    ouvre_alarmes();
    fiche_alarme = alarme_version(v);
    ecrit_alarme(nombre_alarmes());
    ferme_alarmes();
}

void supprime_premiere_alarme(int)
{
    ouvre_alarmes();
    supprime_alarme(0);
    ferme_alarmes();
}

// Of 40 alarms, the middle one: the 19 after it move down one place.
constexpr int alarmes_du_milieu = 40;

void supprime_alarme_du_milieu(int)
{
    ouvre_alarmes();
    supprime_alarme(alarmes_du_milieu / 2);
    ferme_alarmes();
}

void sauve_config(int v)
{
    ouvre_config();
    lit_config();
    fiche_config.couleur_jour = v;
    fiche_config.son_alarme_agenda = "son" + std::to_string(v) + ".wav";
    ecrit_config();
    ferme_config();
}

void sauve_saint(int v)
{
    ouvre_saints(4);
    fiche_saint = {"04/04", "Isidore " + std::to_string(v)};
    ecrit_saint(3);
    ferme_saints();
}

// A date never seen: both day files are created.
void cree_jour(int)
{
    ouvre_jour(1, 1, 2030);
    ferme_jour();
}

const std::map<std::string, std::function<void(int)>> sauvegardes = {
    {"memo", sauve_memo},
    {"note", sauve_note},
    {"agenda", sauve_agenda},
    {"alarme", sauve_alarme},
    {"alarme_ajout", ajoute_alarme},
    {"alarme_suppression", supprime_premiere_alarme},
    {"alarme_milieu", supprime_alarme_du_milieu},
    {"config", sauve_config},
    {"saint", sauve_saint},
    {"creation", cree_jour},
};

// The kinds whose content depends on the version only, saved in turn by the loop.
const char* const genres_de_la_boucle[] = {"memo", "note", "agenda", "alarme", "config", "saint"};

const std::string suffixe_lien = "_lien";
const std::string suffixe_protege = "_protege";

std::string genre_de_base(const std::string& genre)
{
    for (const std::string& suffixe : {suffixe_lien, suffixe_protege}) {
        if (genre.ends_with(suffixe))
            return genre.substr(0, genre.size() - suffixe.size());
    }
    return genre;
}

// Every data file moves to "ailleurs/" and a link of its name points to it.
void met_derriere_des_liens()
{
    QDir().mkdir("ailleurs");
    for (const QString& nom : QDir::current().entryList(QDir::Files)) {
        QFile::rename(nom, "ailleurs/" + nom);
        QFile::link("ailleurs/" + nom, nom);
    }
}

// Files shared with everyone in a folder where only root may add one: a
// user saves them without being able to replace them.
void ferme_le_dossier_des_liens()
{
    const auto tous = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
                      | QFile::ReadOther | QFile::WriteOther;
    for (const QString& nom : QDir("ailleurs").entryList(QDir::Files))
        QFile::setPermissions("ailleurs/" + nom, tous);
    ::chmod("ailleurs", 0555);
    ::chmod(".", 0755);
}

void prepare(const std::string& genre)
{
    if (genre != genre_de_base(genre)) {
        prepare(genre_de_base(genre));
        met_derriere_des_liens();
        if (genre.ends_with(suffixe_protege))
            ferme_le_dossier_des_liens();
        return;
    }
    if (genre == "creation")
        return;
    if (genre.starts_with("alarme")) {
        for (int v = 1; v <= (genre == "alarme_milieu" ? alarmes_du_milieu : 3); ++v)
            ajoute_alarme(v);
        return;
    }
    sauvegardes.at(genre)(1);
}

void copie_les_fichiers(const QString& vers)
{
    QDir().mkpath(vers);
    const QDir ici = QDir::current();
    for (const QString& nom : ici.entryList(QDir::Files | QDir::Hidden)) {
        QFile::remove(vers + "/" + nom);
        QFile::copy(nom, vers + "/" + nom);
    }
}

int sauve(const std::string& genre, int v)
{
    try {
        sauvegardes.at(genre_de_base(genre))(v);
    } catch (const ErreurES& erreur) {
        std::printf("erreur %d %s\n", erreur.code(), erreur.what());
        std::fflush(stdout);
        return 3;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string genre = argc > 2 ? argv[2] : "";
    const int v = argc > 3 ? std::atoi(argv[3]) : 2;
    fixe_repertoire_donnees();
    if (mode == "prepare") {
        prepare(genre);
        return 0;
    }
    if (mode == "sauve") {
        marque("debut\n");
        const int statut = sauve(genre, v);
        marque("fin\n");
        return statut;
    }
    if (mode == "reprise") {
        marque("debut\n");
        const int premier = sauve(genre, v);
        marque("fin\n");
        copie_les_fichiers(QString::fromLocal8Bit(qgetenv("TAV_INSTANTANE")));
        if (premier == 0)
            return 0;
        return sauve(genre, v) == 0 ? 4 : 5;
    }
    if (mode == "boucle") {
        const int n = std::atoi(genre.c_str());
        for (int i = 0;; ++i) {
            for (const char* g : genres_de_la_boucle)
                sauve(g, 2 + i % (n - 1));
        }
    }
    if (mode == "demarre") {
        nettoie_temporaires();
        return 0;
    }
    std::fprintf(stderr, "mode inconnu\n");
    return 2;
}
