#pragma once

#include "storage/enregistrements.h"

#include "controles/dialogue.h"
#include <vector>

class QListWidget;
class BoutonGlyphe;

// The list of the clock alarms, one row per record of the alarm file.
class Talarme_horloge : public DialogueTavelorn
{
    Q_OBJECT

public:
    explicit Talarme_horloge(QWidget* parent = nullptr);

    void affecte_liste();
    void etat_bouton();

signals:
    // An alarm was made, changed or deleted in the file.
    void alarmes_modifiees();

private:
    void active() override;
    void selectionne(int ligne);
    void creer1Click();
    void modifier1Click();
    void supprimer1Click();
    int place_dans_le_fichier(int ligne) const;

    QListWidget* liste;
    BoutonGlyphe* creer1;
    BoutonGlyphe* modifier1;
    BoutonGlyphe* supprimer1;
    BoutonGlyphe* ok1;
    // The records the rows were made from, to find them again in a file
    // another copy of the program may have changed since.
    std::vector<OctetsAlarme> alarmes_listees;
};

extern Talarme_horloge* alarme_horloge;
