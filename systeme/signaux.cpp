#include "systeme/signaux.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Time left to a signalled end before the program is ended without its save:
// a desktop that is logging out does not wait for ever.
constexpr unsigned delai_de_grace_s = 5;

int tube[2] = {-1, -1};
volatile std::sig_atomic_t signal_recu = 0;
bool fin_en_echec = false;

void fin_forcee(int)
{
    static const char message[] = "TAVELORN : arrêt forcé, la page en vue n'a pu être enregistrée à temps.\n";
    [[maybe_unused]] const auto ecrit = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(1);
}

// Only async-signal-safe work here: one byte into the pipe, and the alarm
// that ends the program even when the event loop never reads it.
void note_signal(int)
{
    const int ancien_errno = errno;
    if (!signal_recu) {
        signal_recu = 1;
        ::alarm(delai_de_grace_s);
    }
    const char octet = 1;
    [[maybe_unused]] const auto ecrit = ::write(tube[1], &octet, 1);
    errno = ancien_errno;
}

void detourne(int numero, void (*gestionnaire)(int))
{
    struct sigaction action{};
    action.sa_handler = gestionnaire;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(numero, &action, nullptr);
}

} // namespace

void intercepte_signaux()
{
    if (tube[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, tube) != 0)
        return;
    ::fcntl(tube[1], F_SETFL, O_NONBLOCK);
    detourne(SIGTERM, note_signal);
    detourne(SIGHUP, note_signal);
    detourne(SIGINT, note_signal);
    detourne(SIGALRM, fin_forcee);
}

void ferme_sur_signal(QWidget* fenetre)
{
    intercepte_signaux();
    if (tube[0] < 0)
        return;
    auto avis = new QSocketNotifier(tube[0], QSocketNotifier::Read, fenetre);
    QPointer<QWidget> cible = fenetre;
    QObject::connect(avis, &QSocketNotifier::activated, fenetre, [cible] {
        char octets[16];
        [[maybe_unused]] const auto lus = ::read(tube[0], octets, sizeof octets);
        // The close handler sees fin_demandee_par_signal() and reports a
        // failed save on standard error instead of in a box. A modal dialog
        // may be open; exit() ends its loop too.
        try {
            if (cible)
                cible->close();
        } catch (const std::exception&) {
        }
        QCoreApplication::exit(fin_en_echec ? 1 : 0);
    });
}

bool fin_demandee_par_signal()
{
    return signal_recu != 0;
}

void rapporte_echec_de_fin(const QString& texte)
{
    fin_en_echec = true;
    std::fputs(texte.toLocal8Bit().append('\n').constData(), stderr);
    std::fflush(stderr);
}
