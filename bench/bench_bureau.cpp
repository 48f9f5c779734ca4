// The desk's own work, in process and offscreen, each figure beside its floor:
// the bare system calls the work cannot do without, measured in the same run.
//   bench_bureau [Google Benchmark options]   page turn, alarm check, purge
//   bench_bureau --memoire N                  private resident KiB (RssAnon) after 100
//                                             page turns, then after N more
// Runs in a new directory under the current one, removed at the end.

#include "bench/donnees.h"

#include "main/calendrier_mois.h"
#include "main/form1.h"
#include "session/synchro_du_bureau.h"
#include "sync/reglages_synchro.h"
#include "systeme/cp1252.h"
#include "controles/label_cliquable.h"
#include "systeme/temps.h"
#include "storage/fichiers.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The program's clock stands on this day throughout.
const QDate aujourdhui(2026, 12, 15);
constexpr int nombre_alarmes_mesurees = 10000;

LabelCliquable* corne_droite = nullptr;
LabelCliquable* corne_gauche = nullptr;

void verifie(bool succes, const char* quoi)
{
    if (!succes) {
        std::perror(quoi);
        std::abort();
    }
}

// The floors use the paths the program uses: its data directory, then the name.
std::string chemin(const std::string& nom)
{
    return repertoire_donnees + nom;
}

// ---- Page turn ---------------------------------------------------------------

// Both pages must still be full, or the figure measures less than it says.
void verifie_pages_pleines()
{
    for (const QDate& date : {aujourdhui, aujourdhui.addDays(1)}) {
        const QString nom = QString::fromStdString(nom_fichier_jour(date.day(), date.month(), date.year()));
        verifie(QFileInfo(nom + ".TAV").size() == 5001 && QFileInfo(nom + ".ENG").size() == 806, "pages pleines");
    }
}

// The page turned forward, timed; turned back, not.
void tourne_et_revient(benchmark::State& etat)
{
    emit corne_droite->clicked();
    etat.PauseTiming();
    emit corne_gauche->clicked();
    QCoreApplication::processEvents();
    etat.ResumeTiming();
}

void BM_tour_de_page(benchmark::State& etat)
{
    for (auto _ : etat)
        tourne_et_revient(etat);
    verifie_pages_pleines();
}

// A memo character and a slot changed, as typed, then the page turned: both
// files saved, locked and synced. The pages stay full.
void tape_et_tourne(benchmark::State& etat)
{
    auto* memo = Form1->findChild<QPlainTextEdit*>(QStringLiteral("edit_bloc_calendrier"));
    auto* creneau = Form1->findChild<QLineEdit*>(QStringLiteral("champ3"));
    verifie(memo && creneau, "page du jour");
    bool alterne = false;
    for (auto _ : etat) {
        etat.PauseTiming();
        alterne = !alterne;
        QString texte = memo->toPlainText();
        texte[0] = alterne ? QLatin1Char('a') : QLatin1Char('b');
        memo->setPlainText(texte);
        creneau->setText(alterne ? QStringLiteral("Dentiste") : QStringLiteral("Coiffeur"));
        etat.ResumeTiming();
        tourne_et_revient(etat);
    }
    verifie_pages_pleines();
}

void BM_tour_de_page_apres_saisie(benchmark::State& etat)
{
    tape_et_tourne(etat);
}

// The same with the sync on and its server down: every save starts a run
// soon after, each a child process refused at once.
void BM_tour_de_page_apres_saisie_synchro(benchmark::State& etat)
{
    ecrit_reglages(chemin(nom_reglages_synchro), {"http://127.0.0.1:9/", "alice", "/alice/agenda/", false});
    {
        using namespace std::chrono_literals;
        SynchroDuBureau synchro(QStringLiteral(TAVELORN_EXECUTABLE), QDir::currentPath(), {0ms, 100ms, 60s});
        synchro.fixe_mot_de_passe(QStringLiteral("mot de passe"));
        QObject::connect(Form1, &TForm1::page_enregistree, &synchro, &SynchroDuBureau::apres_un_changement);
        QObject::connect(&synchro, &SynchroDuBureau::va_commencer, Form1, [] { Form1->sauve_la_page_du_jour(); });
        synchro.demarre();
        tape_et_tourne(etat);
    }
    verifie(::unlink(chemin(nom_reglages_synchro).c_str()) == 0, "réglages");
}

void ecrit_synchronise_renomme(const std::string& nom, const std::string& contenu)
{
    const std::string temporaire = nom + ".tmp";
    const int fd = ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    verifie(fd >= 0 && ::write(fd, contenu.data(), contenu.size()) == ssize_t(contenu.size()), "écriture");
    verifie(::fsync(fd) == 0 && ::close(fd) == 0, "fsync");
    verifie(::rename(temporaire.c_str(), nom.c_str()) == 0, "rename");
}

std::string lit(const std::string& nom, std::size_t taille)
{
    std::string contenu(taille, '\0');
    const int fd = ::open(nom.c_str(), O_RDONLY | O_CLOEXEC);
    verifie(fd >= 0 && ::read(fd, contenu.data(), taille) == ssize_t(taille) && ::close(fd) == 0, "lecture");
    return contenu;
}

// The page's two files written the safe way and read back, nothing else.
void BM_tour_de_page_plancher(benchmark::State& etat)
{
    const std::string memo(5001, 'm');
    const std::string agenda(806, 'a');
    const std::string nom_memo = chemin("plancher.TAV");
    const std::string nom_agenda = chemin("plancher.ENG");
    for (auto _ : etat) {
        ecrit_synchronise_renomme(nom_memo, memo);
        ecrit_synchronise_renomme(nom_agenda, agenda);
        benchmark::DoNotOptimize(lit(nom_memo, memo.size()));
        benchmark::DoNotOptimize(lit(nom_agenda, agenda.size()));
    }
}

int ouvre_verrouille(const std::string& nom)
{
    const int fd = ::open(nom.c_str(), O_RDWR | O_CLOEXEC);
    verifie(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0, "verrou");
    return fd;
}

std::string lit_verrouille(const std::string& nom, std::size_t taille)
{
    std::string contenu(taille, '\0');
    const int fd = ouvre_verrouille(nom);
    verifie(::read(fd, contenu.data(), taille) == ssize_t(taille) && ::close(fd) == 0, "lecture");
    return contenu;
}

void synchronise_dossier()
{
    const int fd = ::open(chemin("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    verifie(fd >= 0 && ::fsync(fd) == 0 && ::close(fd) == 0, "fsync du dossier");
}

// What a safe save cannot skip besides: the page's files held under the lock
// that keeps another copy of the program out while they are replaced, and one
// sync of the directory, without which the renames may not survive a crash.
void BM_tour_de_page_plancher_verrouille(benchmark::State& etat)
{
    const std::string memo(5001, 'm');
    const std::string agenda(806, 'a');
    const std::string nom_memo = chemin("plancher.TAV");
    const std::string nom_agenda = chemin("plancher.ENG");
    ecrit_synchronise_renomme(nom_memo, memo);
    ecrit_synchronise_renomme(nom_agenda, agenda);
    for (auto _ : etat) {
        const int memo_tenu = ouvre_verrouille(nom_memo);
        const int agenda_tenu = ouvre_verrouille(nom_agenda);
        ecrit_synchronise_renomme(nom_memo, memo);
        ecrit_synchronise_renomme(nom_agenda, agenda);
        verifie(::close(memo_tenu) == 0 && ::close(agenda_tenu) == 0, "fermeture");
        synchronise_dossier();
        benchmark::DoNotOptimize(lit_verrouille(nom_memo, memo.size()));
        benchmark::DoNotOptimize(lit_verrouille(nom_agenda, agenda.size()));
    }
}

// What Qt itself spends showing a page, nothing read or written: the same
// memo and slots given to bare widgets with the page's places and fonts, in a
// shown window, painted between turns as the desk's page is.
void BM_affichage_page_plancher(benchmark::State& etat)
{
    const auto* memo_bureau = Form1->findChild<QPlainTextEdit*>(QStringLiteral("edit_bloc_calendrier"));
    QWidget page;
    page.resize(memo_bureau->parentWidget()->size());
    QPlainTextEdit memo(&page);
    memo.setGeometry(memo_bureau->geometry());
    memo.setFrameShape(memo_bureau->frameShape());
    memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo.setFont(memo_bureau->font());
    std::vector<std::unique_ptr<QLineEdit>> champs;
    QStringList actions;
    for (std::size_t k = 0; k < fiche_agenda.actions.size(); ++k) {
        const auto* champ_bureau = Form1->findChild<QLineEdit*>(QStringLiteral("champ%1").arg(k + 1));
        auto& champ = champs.emplace_back(std::make_unique<QLineEdit>(&page));
        champ->setGeometry(champ_bureau->geometry());
        champ->setFrame(false);
        champ->setFont(champ_bureau->font());
        actions.append(texte_affiche(action_pleine(k)));
    }
    page.show();
    const QString texte = texte_affiche(memo_plein());
    for (auto _ : etat) {
        memo.setPlainText(texte);
        for (std::size_t k = 0; k < champs.size(); ++k)
            champs[k]->setText(actions[qsizetype(k)]);
        etat.PauseTiming();
        QCoreApplication::processEvents();
        etat.ResumeTiming();
    }
}

// ---- Alarm check ---------------------------------------------------------------

// Each check looks at one new minute, as the timer's do, between 10:00 and
// 12:00 of the same day: going back two hours starts the watch afresh.
void BM_verification_alarmes(benchmark::State& etat)
{
    static QDateTime instant(aujourdhui, QTime(10, 0));
    for (auto _ : etat) {
        instant = instant.time() < QTime(12, 0) ? instant.addSecs(60) : QDateTime(aujourdhui, QTime(10, 0));
        fixe_maintenant(instant);
        Form1->Timer2Timer();
    }
}

// Each check comes 24 hours after the one before, as after a day of sleep:
// every minute of the file's alarms lies in the gap the watch looks back on.
// Their date, 14/12/1996, is one the moving clock never reaches, and at
// 07:00 the day's bells are all ahead, so nothing fires and no message
// window piles up to be measured in its stead.
void BM_verification_alarmes_apres_un_jour(benchmark::State& etat)
{
    // The check before the first one measured, a day earlier, untimed.
    QDateTime instant(aujourdhui, QTime(7, 0));
    fixe_maintenant(instant);
    Form1->Timer2Timer();
    for (auto _ : etat) {
        instant = instant.addDays(1);
        fixe_maintenant(instant);
        Form1->Timer2Timer();
    }
    // The purge and the page turns count their dates from today.
    fixe_maintenant(QDateTime(aujourdhui, QTime(10, 0)));
}

void BM_verification_alarmes_plancher(benchmark::State& etat)
{
    const std::string alarmes = chemin("ALARME");
    for (auto _ : etat)
        benchmark::DoNotOptimize(lit(alarmes, std::size_t(nombre_alarmes_mesurees) * 283));
}

// ---- Purge at start-up ------------------------------------------------------------

// The 350 paths the purge looks for: the day files of 179 to 5 days back.
std::vector<std::string> fichiers_purges()
{
    std::vector<std::string> noms;
    for (int jours = 179; jours >= 5; --jours) {
        const QDate date = aujourdhui.addDays(-jours);
        const std::string nom = nom_fichier_jour(date.day(), date.month(), date.year());
        noms.push_back(chemin(nom + ".TAV"));
        noms.push_back(chemin(nom + ".ENG"));
    }
    return noms;
}

void cree_vides(const std::vector<std::string>& noms)
{
    for (const std::string& nom : noms) {
        const int fd = ::open(nom.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        verifie(fd >= 0 && ::close(fd) == 0, "création");
    }
}

// Each run purges the 350 paths, recreated beforehand (untimed) when the
// benchmark's argument says the files are present.
template <typename Purge>
void mesure_purge(benchmark::State& etat, Purge purge)
{
    const bool fichiers_presents = etat.range(0) != 0;
    const std::vector<std::string> noms = fichiers_purges();
    for (auto _ : etat) {
        if (fichiers_presents) {
            etat.PauseTiming();
            cree_vides(noms);
            etat.ResumeTiming();
        }
        purge(noms);
    }
}

// What a safe purge cannot skip: open without following a FIFO's wait, take
// the lock that a running desk holds, check that the name still names that
// regular file, unlink, close.
void efface_sous_verrou(const std::string& nom)
{
    const int fd = ::open(nom.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat ouvert, en_place;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &ouvert) == 0 && S_ISREG(ouvert.st_mode)
        && ::stat(nom.c_str(), &en_place) == 0 && ouvert.st_ino == en_place.st_ino && ouvert.st_dev == en_place.st_dev)
        benchmark::DoNotOptimize(::unlink(nom.c_str()));
    ::close(fd);
}

void BM_purge(benchmark::State& etat)
{
    mesure_purge(etat, [](const std::vector<std::string>&) { Form1->rafraichi_fichier(); });
}

void BM_purge_plancher(benchmark::State& etat)
{
    mesure_purge(etat, [](const std::vector<std::string>& noms) {
        for (const std::string& nom : noms)
            benchmark::DoNotOptimize(::unlink(nom.c_str()));
    });
}

void BM_purge_plancher_verrouille(benchmark::State& etat)
{
    mesure_purge(etat, [](const std::vector<std::string>& noms) {
        for (const std::string& nom : noms)
            efface_sous_verrou(nom);
    });
}

BENCHMARK(BM_tour_de_page)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_tour_de_page_plancher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_tour_de_page_apres_saisie)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_tour_de_page_apres_saisie_synchro)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_tour_de_page_plancher_verrouille)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_affichage_page_plancher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_verification_alarmes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_verification_alarmes_apres_un_jour)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_verification_alarmes_plancher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_purge)->ArgName("presents")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_purge_plancher)->ArgName("presents")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_purge_plancher_verrouille)
    ->ArgName("presents")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- Month calendar --------------------------------------------------------------

void ecrit_tel_quel(const std::string& nom, const std::string& contenu)
{
    const int fd = ::open(nom.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    verifie(fd >= 0 && ::write(fd, contenu.data(), contenu.size()) == ssize_t(contenu.size()) && ::close(fd) == 0,
            "écriture");
}

// Ten years of pages around today, each with a memo and a slot, in a folder
// of their own; the floor is an empty folder.
std::string dossier_du_calendrier(bool dix_ans)
{
    const std::string dossier = QDir::currentPath().toStdString() + (dix_ans ? "/dix_ans/" : "/vide/");
    if (::mkdir(dossier.c_str(), 0755) == 0 && dix_ans) {
        std::string agenda(806, '\0');
        agenda.replace(0, 8, "Dentiste");
        for (QDate date = aujourdhui.addYears(-5); date < aujourdhui.addYears(5); date = date.addDays(1)) {
            const std::string nom = dossier + nom_fichier_jour(date.day(), date.month(), date.year());
            ecrit_tel_quel(nom + ".TAV", std::string("Rendez-vous", 12));
            ecrit_tel_quel(nom + ".ENG", agenda);
        }
    }
    return dossier;
}

// The calendar over the folder of the benchmark's argument, shown on today.
template <typename Mesure>
void mesure_calendrier(benchmark::State& etat, Mesure mesure)
{
    fixe_repertoire_donnees(dossier_du_calendrier(etat.range(0) != 0));
    Tcalendrier_mois calendrier(Form1);
    mesure(calendrier);
    fixe_repertoire_donnees();
}

// Opening: the folder listed, the month's pages read, the window painted.
void BM_calendrier_ouverture(benchmark::State& etat)
{
    mesure_calendrier(etat, [&etat](Tcalendrier_mois& calendrier) {
        for (auto _ : etat) {
            calendrier.prepare(aujourdhui);
            calendrier.show();
            QCoreApplication::processEvents();
            etat.PauseTiming();
            calendrier.hide();
            QCoreApplication::processEvents();
            etat.ResumeTiming();
        }
    });
}

// A month turned by the key, forward then back, and painted.
void BM_calendrier_mois_suivant(benchmark::State& etat)
{
    mesure_calendrier(etat, [&etat](Tcalendrier_mois& calendrier) {
        calendrier.prepare(aujourdhui);
        calendrier.show();
        QCoreApplication::processEvents();
        QTableView* jours = calendrier.findChild<QTableView*>();
        bool avant = true;
        for (auto _ : etat) {
            QKeyEvent touche(QEvent::KeyPress, avant ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::NoModifier);
            QCoreApplication::sendEvent(jours, &touche);
            QCoreApplication::processEvents();
            avant = !avant;
        }
        calendrier.hide();
    });
}

BENCHMARK(BM_calendrier_ouverture)->ArgName("dix_ans")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_calendrier_mois_suivant)->ArgName("dix_ans")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Memory over many page turns ------------------------------------------------

// Private memory only: a leak shows there, while the pages of the shared
// libraries come and go with the machine's other work.
long rss_anonyme_kio()
{
    long valeur = -1;
    if (FILE* statut = std::fopen("/proc/self/status", "r")) {
        char ligne[256];
        while (std::fgets(ligne, sizeof ligne, statut))
            if (std::strncmp(ligne, "RssAnon:", 8) == 0)
                valeur = std::atol(ligne + 8);
        std::fclose(statut);
    }
    return valeur;
}

void tourne_pages(int tours)
{
    for (int k = 0; k < tours; ++k) {
        emit (k % 2 == 0 ? corne_droite : corne_gauche)->clicked();
        QCoreApplication::processEvents();
    }
}

void mesure_memoire(int tours)
{
    tourne_pages(100);
    const long avant = rss_anonyme_kio();
    tourne_pages(tours);
    verifie_pages_pleines();
    std::printf("%ld %ld\n", avant, rss_anonyme_kio());
}

// Today's page and tomorrow's, both full; the desk shows today's.
void prepare_bureau()
{
    fixe_maintenant(QDateTime(aujourdhui, QTime(10, 0)));
    fixe_repertoire_donnees();
    ecrit_page_pleine(aujourdhui);
    ecrit_page_pleine(aujourdhui.addDays(1));
    ecrit_alarmes(nombre_alarmes_mesurees);
    Form1 = new TForm1;
    Form1->show();
    QCoreApplication::processEvents();
    corne_droite = Form1->findChild<LabelCliquable*>(QStringLiteral("corne_droite"));
    corne_gauche = Form1->findChild<LabelCliquable*>(QStringLiteral("corne_gauche"));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    char modele[] = "bench-bureau-XXXXXX";
    verifie(::mkdtemp(modele) && ::chdir(modele) == 0, "dossier de mesure");
    prepare_bureau();

    if (argc == 3 && std::strcmp(argv[1], "--memoire") == 0) {
        mesure_memoire(std::atoi(argv[2]));
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    delete Form1;
    verifie(::chdir("..") == 0, "retour");
    QDir(QString::fromLocal8Bit(modele)).removeRecursively();
    return 0;
}
