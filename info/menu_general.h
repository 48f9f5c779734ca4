#pragma once

#include "controles/dialogue.h"

class QLabel;

// The way from the desk to every dialog; it stays open until "Annuler".
class Tmenu_general : public DialogueTavelorn
{
    Q_OBJECT

public:
    explicit Tmenu_general(QWidget* parent = nullptr);

private:
    void active() override;
    void m1Click();
    void m2Click();
    void m3Click();
    void m4Click();
    void m5Click();

    QLabel* fond1;
    QLabel* fond2;
};

extern Tmenu_general* menu_general;
