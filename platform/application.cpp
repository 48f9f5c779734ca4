#include "platform/application.h"

#include "platform/erreurs.h"

#include <QMessageBox>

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
    return true;
}

void ApplicationTavelorn::montre_erreur(const QString& message)
{
    QMessageBox boite(QMessageBox::Critical, QString::fromUtf8(titre_application),
                      message + QLatin1Char('.'), QMessageBox::Ok);
    boite.setObjectName(QStringLiteral("boite_erreur"));
    boite.exec();
}
