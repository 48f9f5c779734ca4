#pragma once

#include "controles/dialogue.h"

#include <QDate>
#include <optional>
#include <string>
#include <unordered_set>

class GrilleMois;

// The month calendar of the day page: a date chosen in two clicks, and the
// days whose files hold something in bold. The data directory is only read,
// without the locks a save of the desk takes.
class Tcalendrier_mois : public DialogueTavelorn
{
    Q_OBJECT

public:
    explicit Tcalendrier_mois(QWidget* parent);

    // Shown modally under `carre`, whole on its screen, on the page's date;
    // the date chosen, or none when closed without a choice.
    std::optional<QDate> choisit(QDate date_page, QWidget* carre);
    // The showing's reading of the folder and the page's date, without the
    // showing itself (the measures use it).
    void prepare(QDate date_page);

protected:
    void keyPressEvent(QKeyEvent* evenement) override;

private:
    void place_sous(QWidget* carre);
    void marque_jours_remplis();
    void nomme_jour_choisi();
    void choisit_date(QDate date);

    GrilleMois* grille;
    // The data directory's names, listed once per showing.
    std::unordered_set<std::string> noms_du_dossier;
    std::optional<QDate> date_choisie;
};
