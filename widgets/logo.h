#pragma once

#include "controles/label_cliquable.h"

class QTimer;

// A 100 by 100 picture that plays the thirteen frames "l1".."l13", one every
// 100 ms while started. Stopping keeps the frame on show; starting again goes
// on from there.
class TLOGO : public LabelCliquable
{
    Q_OBJECT

public:
    explicit TLOGO(QWidget* parent);

    void demarre_animation();
    void arrete_animation();
    void image_suivante();

    // The frame last shown by a tick; 0 to 12 between ticks.
    int numero_image = 0;

private:
    QTimer* minuterie;
};
