#pragma once

#include "platform/label_cliquable.h"

#include <QColor>

// A label whose text is drawn twice: a shadow one pixel right and down, then
// the text in the label's colour (QPalette::WindowText) over it. Transparent
// unless the holder turns autoFillBackground on.
class TLabel3D : public LabelCliquable
{
    Q_OBJECT

public:
    explicit TLabel3D(QWidget* parent);

    QColor ShadowColor() const { return couleur_ombre; }
    void setShadowColor(const QColor& couleur);

protected:
    void paintEvent(QPaintEvent* evenement) override;

private:
    QColor couleur_ombre;
};
