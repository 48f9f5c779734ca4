#pragma once

#include "widgets/aiguilles.h"

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <optional>

class QTimer;

// The analog clock of the desk: a face picture and, once a second, three hands
// drawn over it. The six published values are plain fields, read at each tick.
class THORLOGE : public QFrame
{
    Q_OBJECT

public:
    explicit THORLOGE(QWidget* parent);

    QPixmap texture() const;
    void setTexture(const QPixmap& image);

    QColor couleur_aiguille = Qt::black;
    int taille_heure = 40;
    int taille_minute = 50;
    int taille_seconde = 60;
    int position_x = 77;
    int position_y = 77;

    // The timer's tick.
    void dessine_aiguilles();

protected:
    void paintEvent(QPaintEvent* evenement) override;

private:
    QTimer* minuterie;
    QPixmap image_fond;
    // The hands of the last tick, in the colour read at that tick.
    std::optional<Aiguilles> aiguilles;
    QColor couleur_tracee;
};
