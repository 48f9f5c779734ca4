#pragma once

#include "controles/dialogue.h"

class EditLimite;
class MemoLimite;
class QCheckBox;
class QComboBox;
class QFileDialog;
class BoutonGlyphe;
class QRadioButton;
class THORLOGE_DIGITAL;

// Edits the alarm record in memory (fiche_alarme); the caller reads and writes the file.
class Tsaisie_alarme : public DialogueTavelorn
{
    Q_OBJECT

public:
    explicit Tsaisie_alarme(QWidget* parent = nullptr);

    void donnee_champ();
    void champ_donnee();
    void etat_frequence();

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void active() override;
    void verifie_apres_le_clic();
    // Runs the checks of the fields left; false when one refused its field.
    bool verifie_champs_quittes();
    bool champ1Exit();
    bool champ7Exit();
    QFileDialog* dialogue_son();
    void champ8Click();
    void BitBtn2Click();
    void ok1Click();

    EditLimite* champ1;
    THORLOGE_DIGITAL* HORLOGE_DIGITAL1;
    MemoLimite* champ2;
    QCheckBox* champ3;
    QRadioButton* champ4;
    QComboBox* champ5;
    QRadioButton* champ6;
    EditLimite* champ7;
    BoutonGlyphe* champ8;
    BoutonGlyphe* BitBtn2;
    BoutonGlyphe* ok1;
    QFileDialog* bitmap = nullptr;
    // A field left whose check has not run yet.
    bool champ1_a_verifier = false;
    bool champ7_a_verifier = false;
};

extern Tsaisie_alarme* saisie_alarme;
