#pragma once

#include <QDialog>

class QLabel;

// The way from the desk to every dialog; it stays open until "Annuler".
class Tmenu_general : public QDialog
{
    Q_OBJECT

public:
    explicit Tmenu_general(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* evenement) override;
    void keyPressEvent(QKeyEvent* evenement) override;

private:
    void m1Click();
    void m2Click();
    void m3Click();
    void m4Click();
    void m5Click();

    QLabel* fond1;
    QLabel* fond2;
};

extern Tmenu_general* menu_general;
