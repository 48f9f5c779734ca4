#pragma once

#include "controles/dialogue.h"

#include <QApplication>
#include <QPointer>

class QMouseEvent;

// Every exception that escapes an event handler or a timer tick ends that
// action only: its message is shown in the application's error box and the
// program goes on with the next event.
class ApplicationTavelorn : public QApplication
{
public:
    ApplicationTavelorn(int& argc, char** argv);
    bool notify(QObject* destinataire, QEvent* evenement) override;

    // The error box: the message and a full stop, the application title,
    // a stop icon and "OK".
    static void montre_erreur(const QString& message);

private:
    bool transmet_comme_pression(QWidget* destinataire, QMouseEvent* double_clic);

    // A double click acts only on the widget its first press went to.
    QPointer<QObject> dernier_presse_;
};
