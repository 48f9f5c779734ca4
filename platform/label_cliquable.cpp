/*
 * Turns left-button mouse events on a label into signals, then hands each event on to QLabel.
 */
#include "platform/label_cliquable.h"

#include <QMouseEvent>

LabelCliquable::LabelCliquable(QWidget* parent)
    : QLabel(parent)
{
}

void LabelCliquable::mouseReleaseEvent(QMouseEvent* evenement)
{
    // A press may be dragged off the label before its release; the rectangle test makes that no
    // click.
    if (evenement->button() == Qt::LeftButton && rect().contains(evenement->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(evenement);
}

void LabelCliquable::mouseDoubleClickEvent(QMouseEvent* evenement)
{
    if (evenement->button() == Qt::LeftButton)
        emit doubleClicked();
    QLabel::mouseDoubleClickEvent(evenement);
}
