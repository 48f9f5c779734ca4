/*
 * Joins the sync to the rest of the program through Qt signals, keeping no state of its own beyond
 * what the connections capture. One function ties saves, alarms and configuration to the sync and
 * brings its results back to the desk; the other answers demands arriving on a local socket, at
 * once when no run is possible, otherwise when the right run ends.
 */
#include "main/branchement_synchro.h"

#include "alarms/alarme_horloge.h"
#include "config/configuration.h"
#include "main/form1.h"
#include "main/marque_synchro.h"
#include "main/mot_de_passe_synchro.h"
#include "session/bureau_unique.h"
#include "session/synchro_du_bureau.h"

#include <QLocalSocket>

#include <exception>
#include <memory>

void branche_la_synchro(SynchroDuBureau& synchro, TForm1& bureau, Talarme_horloge& alarmes,
                        Tconfiguration& configuration)
{
    QObject::connect(&bureau, &TForm1::page_enregistree, &synchro, &SynchroDuBureau::apres_un_changement);
    QObject::connect(&alarmes, &Talarme_horloge::alarmes_modifiees, &synchro, &SynchroDuBureau::apres_un_changement);
    QObject::connect(&synchro, &SynchroDuBureau::va_commencer, &bureau, [&bureau] {
        // A failed save is stopped here, as it would otherwise unwind through the signal's
        // emission into the sync that is about to start.
        try {
            bureau.sauve_la_page_du_jour();
        } catch (const std::exception&) {
            // Said at the next page turn, which saves again; the run goes on
            // with the files as they are.
        }
    });
    QObject::connect(&synchro, &SynchroDuBureau::fichiers_changes, &bureau,
                     [&bureau] { bureau.prend_les_changements_du_disque(); });
    auto* marque = new MarqueSynchro(synchro, &bureau);
    auto* mot_de_passe = new MotDePasseSynchro(synchro, &bureau);
    // The connection lives as long as marque, yet the lambda also uses mot_de_passe, which must
    // therefore not be destroyed first.
    QObject::connect(&configuration, &Tconfiguration::synchronisation_reglee, marque,
                     [marque, mot_de_passe](const QString& secret) {
                         marque->actualise();
                         mot_de_passe->choisi(secret);
                     });
    QObject::connect(&configuration, &Tconfiguration::synchronisation_desactivee, marque, [marque, mot_de_passe] {
        // Forgotten first, so that the mark is refreshed from what remains afterwards.
        mot_de_passe->oublie();
        marque->actualise();
    });
}

void repond_aux_demandes_de_synchro(BureauUnique& bureau_unique, SynchroDuBureau& synchro)
{
    QObject::connect(&bureau_unique, &BureauUnique::synchronisation_demandee, &synchro, [&synchro](QLocalSocket* appel) {
        if (!synchro.reglee()) {
            BureauUnique::repond_a_la_synchro(appel, {1, {QStringLiteral("ce dossier n'est pas réglé pour la synchronisation")}});
            return;
        }
        if (!synchro.a_un_mot_de_passe()) {
            // Answered before the password is asked for, so the caller does not wait on someone
            // typing at the desk.
            BureauUnique::repond_a_la_synchro(
                appel, {1, {QStringLiteral("le bureau attend le mot de passe de la synchronisation")}});
            synchro.synchronise_maintenant(); // which asks for it
            return;
        }
        // A run under way began before the demand: the answer is the next one's.
        auto restantes = std::make_shared<int>(synchro.etat().en_cours ? 2 : 1);
        // The handle exists only once connect has returned, but the lambda needs it to disconnect
        // itself: both share this holder, filled just after.
        auto connexion = std::make_shared<QMetaObject::Connection>();
        *connexion = QObject::connect(&synchro, &SynchroDuBureau::terminee, appel,
                                      [appel, restantes, connexion](int code, const QStringList& raisons) {
                                          // With a run under way the count goes 2, 1 at its end,
                                          // and 0 at the next one's, which answers; from idle, 1
                                          // drops to 0 at the first end.
                                          if (--*restantes > 0)
                                              return;
                                          // One answer per demand: left connected, this would
                                          // write to the socket again after later runs.
                                          QObject::disconnect(*connexion);
                                          BureauUnique::repond_a_la_synchro(appel, {code, raisons});
                                      });
        // Comes after the connection, so that even a run ending at once is heard. The count of 2
        // relies on this call leading to another run when one is already under way.
        synchro.synchronise_maintenant();
    });
}
