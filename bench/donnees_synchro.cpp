// Fills the current directory with what the first sync's row sends: the day
// pages of the years around today given as argument (ten by default), each
// with a memo line and one slot, and 1,000 alarms.

#include "bench/donnees.h"

#include "storage/fichiers.h"

#include <string>

int main(int argc, char** argv)
{
    fixe_repertoire_donnees();
    const int annees = argc > 1 ? std::stoi(argv[1]) : 10;
    const QDate aujourdhui = QDate::currentDate();
    const QDate debut = aujourdhui.addDays(-365 * annees / 2);
    for (QDate date = debut; date < debut.addDays(365 * annees); date = date.addDays(1))
        ecrit_page_courte(date);
    ecrit_alarmes(1000);
    return 0;
}
