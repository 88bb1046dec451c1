/*
 * Keeps the display awake through one process-wide layer, with a system implementation chosen at
 * build time. A DisplayAwakeHold turns its on and off state into one inhibit and one uninhibit,
 * carrying the token between them. On Windows the holds are counted; elsewhere each token is
 * matched to a D-Bus cookie that arrives later.
 */
#include "core/platform/display_keep_awake.h"

#include <QCoreApplication>
#include <QHash>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSet>
#endif

namespace {

#ifdef Q_OS_WIN
// The execution state is per thread: every hold is made on the UI thread, so a count suffices.
class SystemKeepAwake final : public DisplayKeepAwake
{
public:
    quint64 inhibit(const QString &) override
    {
        // Only the first hold sets the state and only the last release clears it: with two holds,
        // the count goes 1, 2, 1, 0 and the system is called at the first 1 and at 0.
        // ES_CONTINUOUS makes the state last until the next such call.
        if (m_held++ == 0)
            SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
        return ++m_next;
    }
    void uninhibit(quint64) override
    {
        if (m_held > 0 && --m_held == 0)
            SetThreadExecutionState(ES_CONTINUOUS);
    }

private:
    int m_held = 0;
    quint64 m_next = 0;
};
#else
// org.freedesktop.ScreenSaver: Inhibit answers a cookie that UnInhibit takes back. The calls are
// asynchronous; a release that comes before the cookie is sent when the cookie arrives.
class SystemKeepAwake final : public DisplayKeepAwake
{
public:
    quint64 inhibit(const QString &reason) override
    {
        const quint64 token = ++m_next;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
        call << QCoreApplication::applicationName() << reason;
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a bus the token is recorded nowhere, so releasing it later does nothing.
        if (!bus.isConnected())
            return token;
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
        m_waiting.insert(token);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, QCoreApplication::instance(),
                         [this, token, watcher] {
                             watcher->deleteLater();
                             // False when uninhibit took the token out while the call was under
                             // way; the new cookie is then given straight back, or the display
                             // would stay awake with no holder.
                             const bool stillWanted = m_waiting.remove(token);
                             const QDBusPendingReply<uint> reply = *watcher;
                             // The token has already left m_waiting, so a later release finds
                             // nothing to send.
                             if (reply.isError())
                                 return;
                             if (stillWanted)
                                 m_cookies.insert(token, reply.value());
                             else
                                 sendUninhibit(reply.value());
                         });
        return token;
    }

    void uninhibit(quint64 token) override
    {
        if (m_waiting.remove(token))
            return; // the cookie is taken back when it arrives
        const auto it = m_cookies.find(token);
        if (it == m_cookies.end())
            return;
        sendUninhibit(it.value());
        m_cookies.erase(it);
    }

private:
    // The cookie stays a uint because the D-Bus method expects an unsigned 32-bit value. No reply
    // is awaited.
    static void sendUninhibit(uint cookie)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
        call << cookie;
        QDBusConnection::sessionBus().asyncCall(call);
    }

    quint64 m_next = 0;
    // A token is in m_waiting until its reply arrives and in m_cookies from then until its
    // release, never in both.
    QSet<quint64> m_waiting;
    QHash<quint64, uint> m_cookies;
};
#endif

DisplayKeepAwake *&installed()
{
    static DisplayKeepAwake *layer = nullptr;
    return layer;
}

} // namespace

DisplayKeepAwake &DisplayKeepAwake::current()
{
    if (installed())
        return *installed();
    static SystemKeepAwake system;
    return system;
}

void DisplayKeepAwake::install(DisplayKeepAwake *layer)
{
    installed() = layer;
}

void DisplayAwakeHold::setHeld(bool held)
{
    // Repeating the current state does nothing, so a hold has at most one token and the destructor
    // may call this freely.
    if (held == m_token.has_value())
        return;
    if (held) {
        m_token = DisplayKeepAwake::current().inhibit(m_reason);
    } else {
        // The release goes to the layer in force now, so the layer must not be swapped while a
        // hold is set: a token means something only to the layer that issued it.
        DisplayKeepAwake::current().uninhibit(*m_token);
        m_token.reset();
    }
}
