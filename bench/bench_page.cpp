// Cost of saving and loading one day page (a 5000-character memo and the
// agenda) through the data file routines, against the bare system cost of
// writing, flushing and renaming two files of the same sizes in the same
// directory. Usage: bench_page [iterations] (run in the directory to measure).

#include "storage/fichiers.h"

#include <QDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Horloge = std::chrono::steady_clock;

// Sorts only as far as needed to place the middle duration: with 100 rounds it returns index 50,
// the 51st shortest. A few slow rounds hardly move it, unlike a mean. The count must be at least
// 1, which main ensures.
double mediane_ms(int tours, const std::function<void()>& action)
{
    std::vector<double> durees;
    for (int i = 0; i < tours; ++i) {
        const auto debut = Horloge::now();
        action();
        durees.push_back(std::chrono::duration<double, std::milli>(Horloge::now() - debut).count());
    }
    std::nth_element(durees.begin(), durees.begin() + tours / 2, durees.end());
    return durees[tours / 2];
}

// The page passes through the shared fiche_agenda, which ecrit_agenda saves for the day opened
// here. The date is fixed, so repeated saves rewrite the same page.
void sauve_page(const std::string& memo)
{
    ouvre_jour(14, 12, 1996);
    remplace_memo_jour(memo);
    for (std::string& action : fiche_agenda.actions)
        action = std::string(60, 'a');
    ecrit_agenda();
    ferme_jour();
}

void charge_page()
{
    ouvre_jour(14, 12, 1996);
    // Stops the run if the full memo does not come back, since the timing would then cover less
    // work than announced.
    if (lit_memo_jour().size() != 5000)
        std::abort();
    lit_agenda();
    ferme_jour();
}

void synchronise_repertoire()
{
    // Syncing the directory makes the rename itself durable; the file's own fsync covers only its
    // contents.
    const int repertoire = ::open(".", O_RDONLY | O_DIRECTORY);
    if (repertoire < 0 || ::fsync(repertoire) != 0)
        std::abort();
    ::close(repertoire);
}

void ecrit_et_renomme(const char* nom, std::size_t taille)
{
    const std::string contenu(taille, 'x');
    const std::string temporaire = std::string(nom) + ".tmp";
    const int fd = ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Data is flushed before the rename, so after a crash the final name does not point to
    // half-written contents.
    if (fd < 0 || ::write(fd, contenu.data(), taille) != ssize_t(taille) || ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
    if (::rename(temporaire.c_str(), nom) != 0)
        std::abort();
}

void ecrit_deux_fichiers(bool avec_repertoire)
{
    // The directory, when asked for, is synced after each rename, so twice per round.
    ecrit_et_renomme("nu.TAV", 5001);
    if (avec_repertoire)
        synchronise_repertoire();
    ecrit_et_renomme("nu.ENG", 806);
    if (avec_repertoire)
        synchronise_repertoire();
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number gives 0 from atoi and is raised to 1 round.
    const int tours = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    char modele[] = "bench-page-XXXXXX";
    if (!::mkdtemp(modele) || ::chdir(modele) != 0)
        return 1;
    fixe_repertoire_donnees();

    const std::string memo(5000, 'm');
    // This untimed save creates the page, so the timed saves replace existing files and
    // charge_page has something to read.
    sauve_page(memo);
    const double sauvegarde = mediane_ms(tours, [&] { sauve_page(memo); });
    const double chargement = mediane_ms(tours, charge_page);
    const double nu = mediane_ms(tours, [] { ecrit_deux_fichiers(false); });
    const double nu_repertoire = mediane_ms(tours, [] { ecrit_deux_fichiers(true); });

    std::printf("%d tours, médianes, dans %s\n", tours, QDir::currentPath().toLocal8Bit().constData());
    // The total is the sum of two medians, not the median of whole save-and-load rounds.
    std::printf("page sauvée + relue (mémo 5000 + agenda): %8.3f ms (sauvegarde %.3f, chargement %.3f)\n",
                sauvegarde + chargement, sauvegarde, chargement);
    std::printf("2 fichiers écrits, fsync, renommés (nu):  %8.3f ms\n", nu);
    std::printf("idem avec fsync du répertoire:           %8.3f ms\n", nu_repertoire);

    (void)!::chdir("..");
    QDir(modele).removeRecursively();
    return 0;
}
