/*
 * Turns SIGTERM and SIGHUP into an ordinary end of the Qt event loop. The handler writes the
 * signal's number into a pipe, and a notifier reads it on the loop, where beforeEnd may run normal
 * code before the exit.
 */
#include "studio_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace studio {

namespace {

int pipeEnds[2] = {-1, -1};
volatile std::sig_atomic_t ended = 0;

void onSignal(int signal) {
    // Only what a signal handler may do: one byte into the pipe.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // The pipe does not block: when it is full the byte is lost, but earlier ones already wait.
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

void endOnSignals(std::function<void()> beforeEnd) {
    // A later call stops here and its beforeEnd is dropped.
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, beforeEnd = std::move(beforeEnd)] {
        unsigned char byte = 0;
        if (::read(pipeEnds[0], &byte, 1) != 1 || ended)
            return;
        ended = byte;
        notifier->setEnabled(false);
        if (beforeEnd)
            beforeEnd();
        QCoreApplication::exit(0);
    });
    // Installed last, once the pipe exists.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGHUP})
        ::sigaction(s, &action, nullptr);
}

int endingSignal() {
    return ended;
}

} // namespace studio
