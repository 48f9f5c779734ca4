// Fills the current directory as a year of use leaves it: the day pages of
// the 365 days around today, twelve saints files, 1,000 alarms and the
// configuration.

#include "bench/donnees.h"

#include "storage/fichiers.h"

int main()
{
    fixe_repertoire_donnees();
    const QDate aujourdhui = QDate::currentDate();
    for (int jours = -182; jours <= 182; ++jours)
        ecrit_page_pleine(aujourdhui.addDays(jours));
    ecrit_saints();
    ecrit_alarmes(1000);
    ouvre_config();
    ferme_config();
    return 0;
}
