#pragma once

#include "controles/dialogue.h"

class EditLimite;
class QLabel;
class QListWidget;
class BoutonGlyphe;

// The saint of every day of the year, one month at a time; each name goes to
// its month file as soon as the user moves to another day or leaves with "OK".
class Tsaints : public DialogueTavelorn
{
    Q_OBJECT

public:
    explicit Tsaints(QWidget* parent = nullptr);

    void affecte_liste();
    void affecte_champ(int k);
    void deplacement();

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void active() override;
    void change_mois(int mois);
    void selectionne(int ligne);
    void listeRangChange();
    void moins1Click();
    void plus1Click();
    void ok1Click();

    int mois_courant = 1;
    int saint_courant = 0;
    bool actif = true;
    // Rows selected by the program itself are no clicks; nor is the change
    // made by a mouse press, whose release counts as the click.
    bool selection_programme = false;
    bool bouton_enfonce = false;

    QLabel* affiche_mois;
    EditLimite* champ;
    QListWidget* liste;
    BoutonGlyphe* moins1;
    BoutonGlyphe* plus1;
    BoutonGlyphe* ok1;
};

extern Tsaints* saints;
