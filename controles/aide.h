#pragma once

#include <QObject>

class QTextBrowser;

// Shows the topic of the help file "DOC.HLP" (data directory) whose anchor is
// the context number, in the program's help window.
void ouvre_aide(int contexte);

// The help window, or nullptr before the first ouvre_aide.
QTextBrowser* fenetre_aide();

// Set true on a modal window the user only answers: the help window never
// goes with it, and waits, blocked, where it is.
inline constexpr const char* propriete_fenetre_passagere = "fenetre_passagere";

// The help key, installed on the application: F1 opens the first non-zero
// "contexte_aide" property found from the focused widget up to its window.
class FiltreAide : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;
};
