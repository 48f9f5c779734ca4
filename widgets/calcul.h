#pragma once

#include "widgets/calculatrice.h"

#include <QFrame>
#include <QPixmap>
#include <array>

class QLabel;
class LabelCliquable;

// The pocket calculator of the desk, worked with the mouse alone.
class Tcalculette : public QFrame
{
    Q_OBJECT

public:
    explicit Tcalculette(QWidget* parent);

    QPixmap texture() const;
    void setTexture(const QPixmap& image);

    // Only construction reads them; the holder places the calculator afterwards.
    int position_x = 11;
    int position_y = 13;

    // One key press; floating-point errors (ErreurFlottante) go to the
    // application's error box and leave the display as it was.
    void appui_touche(char code);
    void affiche_saisie();

private:
    void cree_touches();

    QLabel* image_fond;
    std::array<LabelCliquable*, 17> touches{};
    QLabel* afficheur;
    Calculatrice calcul;
};
