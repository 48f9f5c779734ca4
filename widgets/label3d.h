#pragma once

#include "controles/label_cliquable.h"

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

    // On (the default): "&x" shows x underlined and "&&" shows "&".
    // Off: the marks are drawn as written.
    bool ShowAccelChar() const { return marques_actives; }
    void setShowAccelChar(bool actives);

    // The system's grey text of the standard scheme, for a disabled label.
    static constexpr QRgb gris_texte = 0xFF808080;

protected:
    void paintEvent(QPaintEvent* evenement) override;

private:
    QColor couleur_ombre;
    bool marques_actives = true;
};
