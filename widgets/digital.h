#pragma once

#include <QLabel>

class QTimer;

// A panel whose caption is the current time "HH:MM:SS", renewed every second.
// The font, the colours and the alignment are the holder's; until the first
// tick the caption is the holder's too.
class THORLOGE_DIGITAL : public QLabel
{
    Q_OBJECT

public:
    explicit THORLOGE_DIGITAL(QWidget* parent);

    void affiche_heure();

private:
    QTimer* minuterie;
};
