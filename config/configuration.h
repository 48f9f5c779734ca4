#pragma once

#include "controles/dialogue.h"
#include <cstdint>

struct TFichePolice;
class QCheckBox;
class QColorDialog;
class QFileDialog;
class QFontDialog;
class QPushButton;
class QRadioButton;
class Tsynchronisation;

// Edits the configuration record shared by the whole program and writes it to
// its file at every change; the main window applies it when the menu closes.
class Tconfiguration : public DialogueTavelorn
{
    Q_OBJECT

public:
    explicit Tconfiguration(QWidget* parent = nullptr);

    void sauve();

signals:
    // Those of the sync's set-up, opened from here.
    void synchronisation_reglee(const QString& mot_de_passe);
    void synchronisation_desactivee();

private:
    void active() override;
    void refuse_si_lecture_seule_en_remettant_les_cases();
    QFontDialog* dialogue_police();
    QColorDialog* dialogue_couleur();
    QFileDialog* dialogue_son();
    void choisit_police(TFichePolice& police);
    void choisit_couleur(std::int32_t& couleur);
    void b11Click();
    void c1Click();
    void cvClick();
    void ouvre_synchronisation();

    QPushButton* b1;
    QPushButton* b2;
    QPushButton* b3;
    QPushButton* b4;
    QPushButton* b5;
    QPushButton* b6;
    QPushButton* b7;
    QPushButton* b8;
    QPushButton* b9;
    QPushButton* b10;
    QPushButton* b11;
    QPushButton* b12;
    QCheckBox* c1;
    QRadioButton* cv1;
    QRadioButton* cv2;
    QPushButton* ok1;
    QPushButton* synchro;
    QFontDialog* Font = nullptr;
    QColorDialog* Color = nullptr;
    QFileDialog* bitmap = nullptr;
    Tsynchronisation* synchronisation = nullptr;
};

extern Tconfiguration* configuration;
