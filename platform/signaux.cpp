#include "platform/signaux.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <exception>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int tube[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe. The event loop
// does the rest.
void note_signal(int)
{
    const int ancien_errno = errno;
    const char octet = 1;
    [[maybe_unused]] const auto ecrit = ::write(tube[1], &octet, 1);
    errno = ancien_errno;
}

void detourne(int numero)
{
    struct sigaction action{};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(numero, &action, nullptr);
}

} // namespace

void ferme_sur_signal(QWidget* fenetre)
{
    if (tube[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, tube) != 0)
            return;
        ::fcntl(tube[1], F_SETFL, O_NONBLOCK);
        detourne(SIGTERM);
        detourne(SIGHUP);
        detourne(SIGINT);
    }
    auto avis = new QSocketNotifier(tube[0], QSocketNotifier::Read, fenetre);
    QPointer<QWidget> cible = fenetre;
    QObject::connect(avis, &QSocketNotifier::activated, fenetre, [cible] {
        char octets[16];
        [[maybe_unused]] const auto lus = ::read(tube[0], octets, sizeof octets);
        // The system asked the program to end: it ends even when the save
        // fails, since no one is there to read an error box. A modal dialog
        // may be open; quit() ends its loop too.
        try {
            if (cible)
                cible->close();
        } catch (const std::exception&) {
        }
        QCoreApplication::quit();
    });
}
