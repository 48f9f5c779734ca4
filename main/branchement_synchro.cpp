#include "main/branchement_synchro.h"

#include "alarms/alarme_horloge.h"
#include "config/configuration.h"
#include "main/form1.h"
#include "main/marque_synchro.h"
#include "session/synchro_du_bureau.h"

#include <exception>

void branche_la_synchro(SynchroDuBureau& synchro, TForm1& bureau, Talarme_horloge& alarmes,
                        Tconfiguration& configuration)
{
    QObject::connect(&bureau, &TForm1::page_enregistree, &synchro, &SynchroDuBureau::apres_un_changement);
    QObject::connect(&alarmes, &Talarme_horloge::alarmes_modifiees, &synchro, &SynchroDuBureau::apres_un_changement);
    QObject::connect(&synchro, &SynchroDuBureau::va_commencer, &bureau, [&bureau] {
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
    QObject::connect(&configuration, &Tconfiguration::synchronisation_reglee, marque,
                     [&synchro, marque](const QString& mot_de_passe) {
                         synchro.fixe_mot_de_passe(mot_de_passe);
                         marque->actualise();
                         synchro.synchronise_maintenant();
                     });
    QObject::connect(&configuration, &Tconfiguration::synchronisation_desactivee, marque, &MarqueSynchro::actualise);
}
