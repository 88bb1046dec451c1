/*
 * Turns the quit signals into a Qt signal through a non-blocking socket pair: the handler writes
 * to one end, a notifier on the other wakes the event loop, and readSignals empties it and emits
 * quitRequested. The pair is a file-level variable because a signal handler is given no object.
 * Pair and notifier exist before the handlers go in, and the handlers come out before the
 * descriptors close.
 */
#include "core/platform/quit_signals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {
Q_LOGGING_CATEGORY(lcQuitSignals, "tarvio.signals")

#ifdef Q_OS_UNIX
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// [0] read on the event loop, [1] written by the handler.
int s_pair[2] = {-1, -1};

extern "C" void onQuitSignal(int signal)
{
    // write may change errno, and the interrupted code may be about to read it.
    const int saved = errno;
    const char byte = char(signal);
    // Non-blocking: a pair already full has a quit on its way.
    [[maybe_unused]] const ssize_t written = ::write(s_pair[1], &byte, 1);
    errno = saved;
}
#endif

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
#ifdef Q_OS_UNIX
    // Another object has the pair in use: this one stays without a notifier, so its destructor
    // touches neither handlers nor descriptors.
    if (s_pair[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_pair) != 0) {
        qCWarning(lcQuitSignals) << "no socket pair for the quit signals:" << qt_error_string(errno);
        s_pair[0] = s_pair[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(s_pair[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignals);
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls, and the default back in place once a signal came: a second one ends the
    // process at once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
#endif
}

QuitSignals::~QuitSignals()
{
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(s_pair[0]);
    ::close(s_pair[1]);
    s_pair[0] = s_pair[1] = -1;
#endif
}

void QuitSignals::readSignals()
{
#ifdef Q_OS_UNIX
    char bytes[16];
    bool any = false;
    // SIGINT and SIGTERM that came together give one quitRequested; the read that finds nothing
    // returns -1 and ends the loop.
    while (::read(s_pair[0], bytes, sizeof bytes) > 0)
        any = true;
    if (!any)
        return;
    qCInfo(lcQuitSignals) << "asked by the system to quit";
    Q_EMIT quitRequested();
#endif
}
