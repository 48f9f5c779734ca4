/*
 * Catches the standard exceptions that escape event handlers and shows them in a box, so the event
 * loop goes on.
 */
#include "platform/application.h"

#include "platform/dialogue.h"
#include "platform/erreurs.h"

ApplicationTavelorn::ApplicationTavelorn(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool ApplicationTavelorn::notify(QObject* destinataire, QEvent* evenement)
{
    try {
        return QApplication::notify(destinataire, evenement);
    } catch (const std::exception& erreur) {
        montre_erreur(QString::fromUtf8(erreur.what()));
    }
    // The event counts as handled, although its handler stopped partway.
    return true;
}

void ApplicationTavelorn::montre_erreur(const QString& message)
{
    // The full stop is added here, so messages should come without one.
    montre_boite_erreur(nullptr, QString::fromUtf8(titre_application), message + QLatin1Char('.'),
                        QStringLiteral("boite_erreur"));
}
