#include "session/application.h"

#include "controles/dialogue.h"
#include "systeme/erreurs.h"

#include <QMouseEvent>
#include <QWidget>

namespace {

// Qt would have given the focus on the press a double click replaces.
void donne_le_focus_au_clic(QWidget* widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (widget->isEnabled() && (widget->focusPolicy() & Qt::ClickFocus)) {
            widget->setFocus(Qt::MouseFocusReason);
            return;
        }
        if (widget->isWindow() || widget->hasFocus())
            return;
    }
}

} // namespace

ApplicationTavelorn::ApplicationTavelorn(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool ApplicationTavelorn::notify(QObject* destinataire, QEvent* evenement)
{
    try {
        if (destinataire->isWidgetType()) {
            if (evenement->type() == QEvent::MouseButtonPress)
                dernier_presse_ = destinataire;
            else if (evenement->type() == QEvent::MouseButtonDblClick && destinataire != dernier_presse_)
                return transmet_comme_pression(static_cast<QWidget*>(destinataire),
                                               static_cast<QMouseEvent*>(evenement));
        }
        return QApplication::notify(destinataire, evenement);
    } catch (const std::exception& erreur) {
        montre_erreur(QString::fromUtf8(erreur.what()));
    }
    return true;
}

// Qt pairs two clicks by time, place and button only: the first may have gone
// to a window that closed on it, and the second is then a press of its own.
bool ApplicationTavelorn::transmet_comme_pression(QWidget* destinataire, QMouseEvent* double_clic)
{
    dernier_presse_ = destinataire;
    QMouseEvent pression(QEvent::MouseButtonPress, double_clic->position(), double_clic->scenePosition(),
                         double_clic->globalPosition(), double_clic->button(), double_clic->buttons(),
                         double_clic->modifiers(), double_clic->pointingDevice());
    pression.setTimestamp(double_clic->timestamp());
    if (double_clic->spontaneous())
        donne_le_focus_au_clic(destinataire);
    const bool traite = QApplication::notify(destinataire, &pression);
    double_clic->setAccepted(pression.isAccepted());
    return traite;
}

void ApplicationTavelorn::montre_erreur(const QString& message)
{
    montre_boite_erreur(nullptr, QString::fromUtf8(titre_application), message + QLatin1Char('.'),
                        QStringLiteral("boite_erreur"));
}
