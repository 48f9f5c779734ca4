#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "sync/synchronisation.h"

#include <chrono>

class QProcess;

// The desk's sync. Each run is a child process of the program itself: a
// server that does not answer costs the desk nothing, and quitting never
// waits for it beyond a second, since a sync killed at any point leaves the
// files whole and the next run ends level. Runs come at start, a few
// seconds after a save, every few minutes, on waking from sleep and on
// demand; one at a time, a demand during a run giving one more after it.
class SynchroDuBureau : public QObject
{
    Q_OBJECT

public:
    struct Delais
    {
        std::chrono::milliseconds apres_le_demarrage{3000};
        std::chrono::milliseconds apres_un_changement{5000};
        std::chrono::milliseconds periode{5 * 60 * 1000};
    };

    struct Etat
    {
        QDateTime derniere_reussie;   // invalid before the first
        bool en_cours = false;
        bool changements_en_attente = false; // saved here, not yet on the server
        QStringList raisons;          // why the last run did not end level
        int suppressions_retenues = 0; // the server lost these in numbers: the user decides
        bool mot_de_passe_refuse = false; // by the last run; the password is forgotten
    };

    // `programme`: this program's executable; `dossier`: the data folder.
    SynchroDuBureau(const QString& programme, const QString& dossier, Delais delais, QObject* parent = nullptr);
    ~SynchroDuBureau() override;

    // The folder is set up for sync (its settings file is there).
    bool reglee() const;
    // Kept in memory only, for the runs of this desk.
    void fixe_mot_de_passe(const QString& mot_de_passe);
    bool a_un_mot_de_passe() const { return !mot_de_passe_.isEmpty(); }

    void demarre();
    // With the user's answer about deletions held back, for that run only.
    void synchronise_maintenant(Suppressions suppressions = Suppressions::retenues);
    void apres_un_changement();
    void arrete();

    const Etat& etat() const { return etat_; }

signals:
    void etat_change();
    // A run is about to start: what the desk has typed goes to the files now.
    void va_commencer();
    // A run wrote data files: the page on display may be behind them.
    void fichiers_changes();
    // A run is due and no password is known; asked for by the user, or not.
    void mot_de_passe_requis(bool demande_de_l_utilisateur);
    // Each run's end: 0 level, 1 not (the reasons said), as the command line.
    void terminee(int code, const QStringList& raisons);

private:
    void lance();
    void fin_du_processus(int code);
    void verifie_le_reveil();

    QString programme_;
    QString dossier_;
    Delais delais_;
    QString mot_de_passe_;
    Etat etat_;
    QProcess* processus_ = nullptr;
    bool encore_une_fois_ = false;
    Suppressions suppressions_ = Suppressions::retenues;
    bool demande_de_l_utilisateur_ = false;
    int changements_ = 0;             // saves seen, to tell the ones a run took
    int changements_au_lancement_ = 0;
    QTimer periodique_;
    QTimer apres_changement_;
    QTimer reveil_;
    std::chrono::nanoseconds sommeil_vu_{};
};
