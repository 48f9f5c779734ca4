#pragma once

#include "session/coffre_secret.h"

#include <QObject>
#include <QString>

class SynchroDuBureau;
class QWidget;

// Where the desk's sync password comes from: the desktop's secret store,
// else the user, once per start, then kept in memory only. Never a file.
// A password the server refuses is forgotten, and asked for again.
class MotDePasseSynchro : public QObject
{
    Q_OBJECT

public:
    MotDePasseSynchro(SynchroDuBureau& synchro, QWidget* fenetre);

    // Given in the set-up window: kept, stored, and a sync run at once.
    void choisi(const QString& mot_de_passe);
    // The sync disabled: out of the store too.
    void oublie();

private:
    void trouve(bool demande_de_l_utilisateur);
    void demande();
    void refuse();
    bool lit_le_compte();

    SynchroDuBureau& synchro_;
    QWidget* fenetre_;
    CoffreSecret coffre_;
    QString adresse_;
    QString utilisateur_;
    QString a_ranger_; // given by the user, stored once the server takes it
    bool coffre_lu_ = false;
    bool demande_ = false;
};
