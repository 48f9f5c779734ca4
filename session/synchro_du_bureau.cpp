/*
 * Keeps the desk's folder in step with its calendar by running the sync as a child process, so
 * that the desk goes on working meanwhile. Timers, changes, a wake from sleep and the user's own
 * request all lead to lance, which runs one child at a time; fin_du_processus then reads what the
 * child printed, updates etat_ and emits the signals. A non-null processus_ means that a run is
 * under way. The password stays in memory and goes to the child through its standard input.
 */
#include "session/synchro_du_bureau.h"

#include "session/commande_synchro.h"
#include "storage/fichiers.h"
#include "sync/reglages_synchro.h"
#include "systeme/temps.h"

#include <QFileInfo>
#include <QProcess>

#include <time.h>

namespace {

// Sleep is compared every 30 seconds, and a gain of 10 seconds or less between two checks is not
// taken for a wake.
constexpr std::chrono::seconds verification_du_reveil{30};
constexpr std::chrono::seconds sommeil_remarque{10};
// A killed run loses nothing, a hung one must not hold the desk back.
constexpr int attente_a_l_arret_ms = 1000;

// Time the machine spent asleep since it started: the boot clock counts it,
// the monotonic one does not.
std::chrono::nanoseconds temps_de_sommeil()
{
    const auto lit = [](clockid_t horloge) {
        timespec t{};
        ::clock_gettime(horloge, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    return lit(CLOCK_BOOTTIME) - lit(CLOCK_MONOTONIC);
}

QStringList raisons_de(const QByteArray& erreurs)
{
    QStringList raisons;
    for (QString ligne : QString::fromUtf8(erreurs).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The prefix is 11 characters long, its last space included.
        if (ligne.startsWith(QLatin1String("tavelorn : ")))
            ligne.remove(0, 11);
        // The desk says in its own words that the changes wait.
        ligne.remove(QStringLiteral(" ; les changements attendent la prochaine synchronisation"));
        raisons << ligne;
    }
    return raisons;
}

// The child's first line: "bilan", then its figures; none when it died first.
QList<QByteArray> bilan_de(const QByteArray& sortie)
{
    // "bilan", 2, 0, 3, 1, 0, 4 makes seven fields; without the first, index 2 is written here
    // (3), 3 cleared here (1), 4 conflicts (0) and 5 deletions held back (4).
    QList<QByteArray> champs = sortie.left(sortie.indexOf('\n')).split('\t');
    if (champs.size() != 7 || champs[0] != "bilan")
        return {};
    champs.removeFirst();
    return champs;
}

// Places written, cleared or merged here.
bool a_ecrit_ici(const QList<QByteArray>& bilan)
{
    return !bilan.isEmpty() && bilan[2].toInt() + bilan[3].toInt() + bilan[4].toInt() > 0;
}

} // namespace

SynchroDuBureau::SynchroDuBureau(const QString& programme, const QString& dossier, Delais delais, QObject* parent)
    : QObject(parent), programme_(programme), dossier_(dossier), delais_(delais)
{
    // The timers are only set up here; they start in demarre, or at the first change for
    // apres_changement_.
    periodique_.setInterval(delais_.periode);
    connect(&periodique_, &QTimer::timeout, this, &SynchroDuBureau::lance);
    apres_changement_.setSingleShot(true);
    apres_changement_.setInterval(delais_.apres_un_changement);
    connect(&apres_changement_, &QTimer::timeout, this, &SynchroDuBureau::lance);
    reveil_.setInterval(verification_du_reveil);
    connect(&reveil_, &QTimer::timeout, this, &SynchroDuBureau::verifie_le_reveil);
}

SynchroDuBureau::~SynchroDuBureau()
{
    arrete();
}

bool SynchroDuBureau::reglee() const
{
    // Looked up on disk at each call, so settings recorded while the desk is open count without a
    // restart.
    return QFileInfo::exists(dossier_ + QLatin1Char('/') + QLatin1String(nom_reglages_synchro));
}

void SynchroDuBureau::fixe_mot_de_passe(const QString& mot_de_passe)
{
    // Starts no run: after mot_de_passe_requis, the sync has to be asked for again or waits for
    // the next timer.
    mot_de_passe_ = mot_de_passe;
}

void SynchroDuBureau::demarre()
{
    // Both clocks count from boot, so sleep from before this point is noted first and not mistaken
    // for a fresh wake.
    sommeil_vu_ = temps_de_sommeil();
    reveil_.start();
    periodique_.start();
    QTimer::singleShot(delais_.apres_le_demarrage, this, &SynchroDuBureau::lance);
}

void SynchroDuBureau::synchronise_maintenant(Suppressions suppressions)
{
    // A plain request leaves an earlier choice about deletions standing, if that choice is still
    // waiting for a run.
    if (suppressions != Suppressions::retenues)
        suppressions_ = suppressions;
    // The flag holds just for this direct call, and lets mot_de_passe_requis tell the user's
    // request from a timer's.
    demande_de_l_utilisateur_ = true;
    lance();
    demande_de_l_utilisateur_ = false;
}

void SynchroDuBureau::apres_un_changement()
{
    ++changements_;
    if (!etat_.changements_en_attente && reglee()) {
        etat_.changements_en_attente = true;
        emit etat_change();
    }
    // Starting a running timer sets it back to zero: a burst of changes gives one run, counted
    // from the last of them.
    apres_changement_.start();
}

void SynchroDuBureau::arrete()
{
    periodique_.stop();
    apres_changement_.stop();
    reveil_.stop();
    if (!processus_)
        return;
    // waitForFinished can emit finished itself; still connected, fin_du_processus would set
    // processus_ to null under the lines below.
    processus_->disconnect(this);
    processus_->terminate();
    if (!processus_->waitForFinished(attente_a_l_arret_ms))
        processus_->kill();
    processus_->waitForFinished(attente_a_l_arret_ms);
    delete processus_;
    processus_ = nullptr;
}

void SynchroDuBureau::verifie_le_reveil()
{
    const std::chrono::nanoseconds sommeil = temps_de_sommeil();
    const bool reveille = sommeil - sommeil_vu_ > sommeil_remarque;
    // Noted at every check, so that one sleep counts once: from 0 to 600 seconds starts a run,
    // from 600 to 600 does not.
    sommeil_vu_ = sommeil;
    // The network comes back a little after the machine.
    if (reveille)
        QTimer::singleShot(delais_.apres_le_demarrage, this, &SynchroDuBureau::lance);
}

void SynchroDuBureau::lance()
{
    if (processus_) {
        // A flag and not a count: several requests during a run end in a single further run.
        encore_une_fois_ = true;
        return;
    }
    if (!reglee())
        return;
    if (mot_de_passe_.isEmpty()) {
        emit mot_de_passe_requis(demande_de_l_utilisateur_);
        return;
    }
    // Emitted before the timer stops and the counter is read, so a change noted by a directly
    // connected slot belongs to this run.
    emit va_commencer();
    apres_changement_.stop();
    changements_au_lancement_ = changements_;
    processus_ = new QProcess(this);
    processus_->setProgram(programme_);
    QStringList arguments{QString::fromLatin1(option_synchroniser_pour_le_bureau)};
    if (suppressions_ == Suppressions::acceptees)
        arguments << QStringLiteral("--accepter-suppressions");
    else if (suppressions_ == Suppressions::renvoyees)
        arguments << QStringLiteral("--renvoyer");
    // The choice serves one run; a later automatic one holds deletions back again.
    suppressions_ = Suppressions::retenues;
    processus_->setArguments(arguments << dossier_);
    connect(processus_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus sortie) {
        fin_du_processus(sortie == QProcess::NormalExit ? code : 1);
    });
    // A child that fails to start emits no finished, so it is ended here. Other errors are left to
    // finished, or a crash would be handled twice.
    connect(processus_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError erreur) {
        if (erreur == QProcess::FailedToStart)
            fin_du_processus(1);
    });
    processus_->start();
    processus_->write(mot_de_passe_.toUtf8() + '\n');
    // Closing the channel gives the child an end of input after the password's line.
    processus_->closeWriteChannel();
    etat_.en_cours = true;
    emit etat_change();
}

void SynchroDuBureau::fin_du_processus(int code)
{
    QProcess* processus = processus_;
    // Cleared before the signals go out, so that a slot may ask for a new run. Deletion is put off
    // because this runs inside the process's own signal, and its output is still to be read.
    processus_ = nullptr;
    processus->deleteLater();
    QStringList raisons = raisons_de(processus->readAllStandardError());
    // A failed run gives at least one reason, even when the child said nothing.
    if (code != 0 && raisons.isEmpty())
        raisons << (processus->error() == QProcess::FailedToStart
                        ? QStringLiteral("la synchronisation n'a pas pu être lancée")
                        : QStringLiteral("la synchronisation s'est arrêtée en cours de route"));
    etat_.en_cours = false;
    etat_.raisons = raisons;
    if (code == 0) {
        etat_.derniere_reussie = maintenant();
        // With 5 changes at launch and 6 now, one came during the run and still waits. After a
        // failure the earlier value stands.
        etat_.changements_en_attente = changements_ != changements_au_lancement_;
    }
    const QByteArray sortie = processus->readAllStandardOutput();
    etat_.mot_de_passe_refuse = sortie.startsWith("refuse\n");
    // Without a password the next lance asks for one instead of sending the refused one again.
    if (etat_.mot_de_passe_refuse)
        mot_de_passe_.clear();
    const QList<QByteArray> bilan = bilan_de(sortie);
    // With no figures from the child, the last known number of held deletions is kept.
    if (!bilan.isEmpty())
        etat_.suppressions_retenues = bilan[5].toInt();
    if (a_ecrit_ici(bilan))
        emit fichiers_changes();
    emit etat_change();
    emit terminee(code, raisons);
    if (encore_une_fois_) {
        // Lowered before the call, since lance may raise it again if a slot has already started a
        // run.
        encore_une_fois_ = false;
        lance();
    }
}
