/*
 * Relays window commands and links to the handler registered under one channel name and reduces
 * its answers to plain booleans. Each DesktopShell call goes through invoke, which looks the
 * handler up and turns a missing handler or an exception into a failed outcome; boolAnswer then
 * reads that outcome. A handler has to be registered before a call for it to have any effect.
 */
#include "core/platform/desktop_shell.h"

#include <QHash>
#include <QUrl>
#include <stdexcept>

namespace MethodChannels {

namespace {
QHash<QString, MethodChannelHandler *> &handlers()
{
    // Created on first use, so registration works even while other static objects are still being
    // initialised.
    static QHash<QString, MethodChannelHandler *> h;
    return h;
}
} // namespace

// A second handler for the same channel replaces the first. Only the pointer is kept, so the
// handler must be unregistered before it is destroyed.
void registerHandler(const QString &channel, MethodChannelHandler *handler)
{
    handlers().insert(channel, handler);
}

void unregisterHandler(const QString &channel, MethodChannelHandler *handler)
{
    // Removes the entry only if it still points to this handler, so one that has been replaced
    // cannot remove its successor.
    const auto it = handlers().constFind(channel);
    if (it != handlers().cend() && it.value() == handler)
        handlers().remove(channel);
}

MethodChannelHandler *handler(const QString &channel)
{
    return handlers().value(channel, nullptr);
}

} // namespace MethodChannels

const QString DesktopShell::kChannel = QStringLiteral("tarvio/desktop_shell");

namespace {

struct CallOutcome
{
    // False when no handler was found or it threw. True with an invalid answer means that the host
    // ran the call but returned nothing.
    bool ok = false;
    QVariant answer;
};

QCoro::Task<CallOutcome> invoke(QString method, QVariant argument = QVariant())
{
    MethodChannelHandler *host = MethodChannels::handler(DesktopShell::kChannel);
    if (!host)
        co_return CallOutcome{};
    try {
        QVariant answer = co_await host->handleMethodCall(method, argument);
        co_return CallOutcome{true, answer};
    } catch (...) {
        co_return CallOutcome{};
    }
}

// A boolean answer; `whenNone` when the host answered nothing; false for a failed call.
bool boolAnswer(const CallOutcome &outcome, bool whenNone)
{
    if (!outcome.ok)
        return false;
    if (!outcome.answer.isValid() || outcome.answer.isNull())
        return whenNone;
    // No conversion is made: an integer 1 or the text "true" counts as false.
    if (outcome.answer.typeId() != QMetaType::Bool)
        return false;
    return outcome.answer.toBool();
}

} // namespace

bool DesktopShell::isOpenableWebAddress(const QString &url)
{
    const QUrl parsed(url.trimmed());
    const QString scheme = parsed.scheme();
    return parsed.isValid() && (scheme == u"http" || scheme == u"https") && !parsed.host().isEmpty();
}

QCoro::Task<bool> DesktopShell::openExternalUrl(QString url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty() || !isOpenableWebAddress(trimmed))
        co_return false;
    const CallOutcome outcome = co_await invoke(QStringLiteral("launchExternalUrl"), QVariant(trimmed));
    co_return boolAnswer(outcome, false);
}

QCoro::Task<bool> DesktopShell::setWindowFullscreen(bool fullscreen)
{
    const CallOutcome outcome = co_await invoke(QStringLiteral("setFullscreen"), QVariant(fullscreen));
    // A host that answers nothing is taken to have done as asked, so the requested state is
    // returned. A failed call gives false, even when fullscreen was requested.
    co_return boolAnswer(outcome, fullscreen);
}

QCoro::Task<bool> DesktopShell::toggleMaximizeWindow()
{
    const CallOutcome outcome = co_await invoke(QStringLiteral("toggleMaximize"));
    co_return boolAnswer(outcome, false);
}

QCoro::Task<bool> DesktopShell::isWindowFullscreen()
{
    const CallOutcome outcome = co_await invoke(QStringLiteral("isFullscreen"));
    co_return boolAnswer(outcome, false);
}

QCoro::Task<bool> DesktopShell::isWindowMaximized()
{
    const CallOutcome outcome = co_await invoke(QStringLiteral("isMaximized"));
    co_return boolAnswer(outcome, false);
}

QCoro::Task<> DesktopShell::closeWindow()
{
    // The outcome is dropped here and in the two methods below, so the caller is not told when the
    // call fails.
    co_await invoke(QStringLiteral("close"));
}

QCoro::Task<> DesktopShell::minimizeWindow()
{
    co_await invoke(QStringLiteral("minimize"));
}

QCoro::Task<> DesktopShell::startWindowDrag()
{
    co_await invoke(QStringLiteral("startDrag"));
}
