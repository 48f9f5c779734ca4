#pragma once

#include "controles/dialogue.h"

#include <stop_token>

class QComboBox;
class QFutureWatcherBase;
class QLabel;
class QLineEdit;
class QPushButton;

// Sets up the sharing of the diary with a CalDAV server from the desk: tests
// the address and the password, lists the user's calendars, records the
// settings beside the data files (never the password) or removes them. The
// network work runs on a worker thread: the desk never waits for a server.
class Tsynchronisation : public DialogueTavelorn
{
    Q_OBJECT

public:
    explicit Tsynchronisation(QWidget* parent = nullptr);
    // Ends the requests under way: the program's exit waits for its workers.
    ~Tsynchronisation() override;

signals:
    // The settings are recorded; the password is for whoever runs the sync
    // to keep, and is kept nowhere else.
    void reglee(const QString& mot_de_passe);
    // The settings are removed: the folder syncs no more.
    void desactivee();

protected:
    void hideEvent(QHideEvent* evenement) override;

private:
    struct Essai;
    struct Enregistrement;

    void active() override;
    void teste();
    void enregistre();
    void desactive();
    void oublie_l_essai();
    void montre_agendas(const Essai& essai);
    void montre_enregistrement(const Enregistrement& fait, const QString& mot_de_passe);
    void dit(const QString& texte);
    void met_a_jour_les_boutons();

    QLineEdit* adresse_;
    QLineEdit* utilisateur_;
    QLineEdit* mot_de_passe_;
    QComboBox* agenda_;
    QPushButton* tester_;
    QPushButton* enregistrer_;
    QPushButton* desactiver_;
    QPushButton* fermer_;
    QLabel* etat_;
    // The test under way, whose answer is dropped when it goes.
    QFutureWatcherBase* essai_ = nullptr;
    bool enregistrement_en_cours_ = false;
    bool basic_ = false;
    std::stop_source arret_;
};
