#pragma once

#include <QDialog>

// The title of the program's own boxes and of its help.
inline constexpr const char* titre_application = "TAVELORN V2.32";

// A window of the program over the desk. No key closes it: only its own
// "OK" (or its close box) does. Each showing (not the window system's own,
// as when the desk is restored) places it, then runs its activation.
class DialogueTavelorn : public QDialog
{
    Q_OBJECT

public:
    enum class Placement {
        centre_sur_le_bureau,
        sous_le_haut_du_bureau, // centred across the desk, 220 pixels below its top
        par_l_appelant,
    };

    DialogueTavelorn(QWidget* parent, Qt::WindowFlags drapeaux, Placement placement);

protected:
    // The work of each showing; nothing by default.
    virtual void active() {}

    void showEvent(QShowEvent* evenement) override;
    void keyPressEvent(QKeyEvent* evenement) override;

private:
    Placement placement_;
};

// A box with the error icon, the title, the text and one "OK" button, shown
// modally over `parent`; `nom` is its object name.
void montre_boite_erreur(QWidget* parent, const QString& titre, const QString& texte, const QString& nom = {});
// The same with the information icon: what the user should know, not a fault.
void montre_boite_information(QWidget* parent, const QString& titre, const QString& texte, const QString& nom = {});
