#pragma once

#include <QWidget>

class SynchroDuBureau;

// The sync's state on the desk, for a folder set up to sync: a small round
// mark between the calculator and the clock, its colour the state, its hint
// the words. A click tells why a sync waits and offers "Synchroniser
// maintenant": no box comes for each failure. When the server lost most
// items, it asks what to do with them.
class MarqueSynchro : public QWidget
{
    Q_OBJECT

public:
    MarqueSynchro(SynchroDuBureau& synchro, QWidget* parent);

    // Shown while the folder is set up to sync.
    void actualise();
    QString texte_d_etat() const;

protected:
    void paintEvent(QPaintEvent* evenement) override;
    void mouseReleaseEvent(QMouseEvent* evenement) override;

private:
    void demande_pour_les_suppressions();

    SynchroDuBureau& synchro_;
    int suppressions_demandees_ = 0;
};
