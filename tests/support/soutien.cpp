/*
 * A repeating timer polls for the active modal widget every 20 ms, since the caller is blocked
 * inside the modal call, and gives up after the delay; texte_boite then reads the box handed to
 * the action.
 */
#include "tests/support/soutien.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

std::shared_ptr<bool> agit_sur_modal(const char* classe, std::function<void(QWidget*)> action, int delai_ms)
{
    auto fait = std::make_shared<bool>(false);
    auto chrono = std::make_shared<QElapsedTimer>();
    chrono->start();
    auto minuterie = new QTimer(qApp);
    minuterie->setInterval(20);
    QObject::connect(minuterie, &QTimer::timeout, minuterie, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->inherits(classe)) {
            // Stopped before the action, which may run an event loop where another tick would act
            // twice.
            minuterie->stop();
            minuterie->deleteLater();
            *fait = true;
            action(modal);
        } else if (chrono->elapsed() > delai_ms) {
            minuterie->stop();
            minuterie->deleteLater();
        }
    });
    minuterie->start();
    return fait;
}

QString texte_boite(QWidget* boite)
{
    auto message = qobject_cast<QMessageBox*>(boite);
    return message ? message->text() : QString();
}
