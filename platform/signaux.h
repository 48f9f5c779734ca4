#pragma once

class QWidget;

// SIGTERM, SIGHUP and SIGINT close `fenetre` from the event loop, by the same
// path as its close box, so its close handler saves before the program ends.
void ferme_sur_signal(QWidget* fenetre);
