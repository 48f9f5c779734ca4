/*
 * Turns Qt's mouse events into clicks and double clicks, with one flag that lets the release
 * ending a double click pass without a second click.
 */
#include "controles/label_cliquable.h"

#include "controles/accessibilite.h"

#include <QMetaMethod>
#include <QMouseEvent>
#include <utility>

LabelCliquable::LabelCliquable(QWidget* parent)
    : QLabel(parent)
{
    installe_accessibilite();
}

void LabelCliquable::actionne()
{
    // A label with a listener on clicked() never gives doubleClicked() here.
    if (isSignalConnected(QMetaMethod::fromSignal(&LabelCliquable::clicked)))
        emit clicked();
    else
        emit doubleClicked();
}

void LabelCliquable::mousePressEvent(QMouseEvent* evenement)
{
    // Clears a flag left over when a double click's release never arrived.
    fin_de_double_clic_ = false;
    QLabel::mousePressEvent(evenement);
}

void LabelCliquable::mouseReleaseEvent(QMouseEvent* evenement)
{
    const bool second_relachement = std::exchange(fin_de_double_clic_, false);
    if (!second_relachement && evenement->button() == Qt::LeftButton
        && rect().contains(evenement->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(evenement);
}

void LabelCliquable::mouseDoubleClickEvent(QMouseEvent* evenement)
{
    // Qt's default handling passes the double click on as a press.
    QLabel::mouseDoubleClickEvent(evenement);
    if (evenement->button() == Qt::LeftButton) {
        // Set after the base call, which comes back through mousePressEvent and would clear it.
        fin_de_double_clic_ = true;
        emit doubleClicked();
    }
}
