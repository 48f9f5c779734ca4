#pragma once

class QString;
class QWidget;

// SIGTERM, SIGHUP and SIGINT are noted from here on, so that one sent during
// start-up is not lost: it closes the window that ferme_sur_signal names.
void intercepte_signaux();

// SIGTERM, SIGHUP and SIGINT close `fenetre` from the event loop, by the same
// path as its close box, so its close handler saves before the program ends.
// The program ends within a few seconds of the signal whatever happens.
void ferme_sur_signal(QWidget* fenetre);

// True once a signal has asked the program to end: nobody is left to answer
// a message box.
bool fin_demandee_par_signal();

// What could not be done before a signalled end goes to standard error, and
// the program ends with status 1.
void rapporte_echec_de_fin(const QString& texte);
