#include "controles/dialogue.h"

#include "controles/geometrie.h"
#include "controles/placement.h"
#include "systeme/session_graphique.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QWindow>

DialogueTavelorn::DialogueTavelorn(QWidget* parent, Qt::WindowFlags drapeaux, Placement placement)
    : QDialog(parent, drapeaux), placement_(placement)
{
}

void DialogueTavelorn::showEvent(QShowEvent* evenement)
{
    if (!evenement->spontaneous()) {
        // A Wayland compositor acting as XWayland's window manager places a
        // window transient for another one itself, whatever place it asks for.
        // Transient for the whole program instead (Qt's default for a window
        // without a parent), it keeps its place and still stays above the desk.
        if (sous_xwayland(QGuiApplication::platformName().toStdString()))
            windowHandle()->setTransientParent(nullptr);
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
    if (evenement->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(evenement);
}

namespace {

void montre_boite(QMessageBox::Icon icone, QWidget* parent, const QString& titre, const QString& texte, const QString& nom)
{
    QMessageBox boite(icone, titre, texte, QMessageBox::Ok, parent);
    boite.setObjectName(nom);
    // "OK" as written, whatever Qt's translation or the desktop's theme would put.
    boite.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    boite.exec();
}

} // namespace

void montre_boite_erreur(QWidget* parent, const QString& titre, const QString& texte, const QString& nom)
{
    montre_boite(QMessageBox::Critical, parent, titre, texte, nom);
}

void montre_boite_information(QWidget* parent, const QString& titre, const QString& texte, const QString& nom)
{
    montre_boite(QMessageBox::Information, parent, titre, texte, nom);
}
