/*
 * A dialog base that places itself over the desk at each showing the program asks for, and that
 * Escape does not close.
 */
#include "platform/dialogue.h"

#include "platform/geometrie.h"
#include "platform/placement.h"

#include <QKeyEvent>
#include <QShowEvent>

DialogueTavelorn::DialogueTavelorn(QWidget* parent, Qt::WindowFlags drapeaux, Placement placement)
    : QDialog(parent, drapeaux), placement_(placement)
{
}

void DialogueTavelorn::showEvent(QShowEvent* evenement)
{
    // A spontaneous show comes from the window system, as after minimizing: placing the dialog
    // again would undo a move by the user.
    if (!evenement->spontaneous()) {
        const QPoint centre = centre_sur_main(size());
        if (placement_ == Placement::centre_sur_le_bureau)
            place_fenetre(this, centre);
        else if (placement_ == Placement::sous_le_haut_du_bureau)
            place_fenetre(this, QPoint(centre.x(), geometrie_main.top + 220));
        active();
    }
    QDialog::showEvent(evenement);
}

void DialogueTavelorn::keyPressEvent(QKeyEvent* evenement)
{
    // QDialog would reject the dialog on Escape, so the key stops here.
    if (evenement->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(evenement);
}
