#include "widgets/label3d.h"

#include <QPainter>

namespace {

// Captions longer than this are cut, as the label's text buffer was.
const int longueur_maximum = 255;

} // namespace

TLabel3D::TLabel3D(QWidget* parent)
    : LabelCliquable(parent)
    , couleur_ombre(Qt::white) // the button-highlight colour
{
    // One pixel more each way than a plain label, for the shadow.
    resize(66, 18);
}

void TLabel3D::setShadowColor(const QColor& couleur)
{
    if (couleur == couleur_ombre)
        return;
    couleur_ombre = couleur;
    update();
}

void TLabel3D::setShowAccelChar(bool actives)
{
    if (actives == marques_actives)
        return;
    marques_actives = actives;
    update();
}

void TLabel3D::paintEvent(QPaintEvent*)
{
    QPainter peintre(this);
    peintre.setFont(font());
    // Lines break at word ends whether or not word wrap is on.
    const int drapeaux = int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextWordWrap
                         | Qt::TextExpandTabs | (marques_actives ? Qt::TextShowMnemonic : 0);
    const QString texte = text().left(longueur_maximum);

    peintre.setPen(couleur_ombre);
    peintre.drawText(rect().translated(1, 1), drapeaux, texte);

    peintre.setPen(isEnabled() ? palette().color(QPalette::Active, QPalette::WindowText) : QColor(gris_texte));
    peintre.drawText(rect(), drapeaux, texte);
}
