#pragma once

class BureauUnique;
class SynchroDuBureau;
class Talarme_horloge;
class Tconfiguration;
class TForm1;

// A save starts a sync a few seconds later, a run takes the day page as
// typed so far, what a run wrote shows at once on a page not typed in, and
// the desk shows the sync's mark. A sync set up from the configuration
// starts at once with the password given there.
void branche_la_synchro(SynchroDuBureau& synchro, TForm1& bureau, Talarme_horloge& alarmes,
                        Tconfiguration& configuration);

// "tavelorn --synchroniser" while the desk is open: the desk runs the sync
// and sends back how the run it started after the demand ended.
void repond_aux_demandes_de_synchro(BureauUnique& bureau_unique, SynchroDuBureau& synchro);
