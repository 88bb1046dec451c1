#pragma once

#include <QString>
#include <QVariant>

#include <QCoroTask>

// One side of a named method channel: the host answers method calls that carry a method name and at
// most one argument with one value. An invalid QVariant is "no answer"; a failure is an exception.
class MethodChannelHandler
{
public:
    MethodChannelHandler() = default;
    MethodChannelHandler(const MethodChannelHandler &) = default;
    MethodChannelHandler &operator=(const MethodChannelHandler &) = default;
    virtual ~MethodChannelHandler() = default;
    virtual QCoro::Task<QVariant> handleMethodCall(QString method, QVariant argument) = 0;
};

// The registry of named channels. A host registers its handler for the life of its window and
// unregisters it when it goes; a call to a channel without a handler fails.
namespace MethodChannels {
void registerHandler(const QString &channel, MethodChannelHandler *handler);
// Removes the handler, only when it is the one registered for the channel.
void unregisterHandler(const QString &channel, MethodChannelHandler *handler);
MethodChannelHandler *handler(const QString &channel);
} // namespace MethodChannels

// The window shell of the desktop host, reached over the channel "tarvio/desktop_shell". Every
// operation never fails: a failure reads as false or nothing.
class DesktopShell
{
public:
    DesktopShell() = delete;

    static const QString kChannel;

    // Opens the address in the system browser. Blank addresses and anything that is not an http or
    // https address with a host answer false without a call.
    static QCoro::Task<bool> openExternalUrl(QString url);
    // The state now in force; the wanted state when the host answers nothing; false on failure.
    static QCoro::Task<bool> setWindowFullscreen(bool fullscreen);
    static QCoro::Task<bool> toggleMaximizeWindow();
    static QCoro::Task<bool> isWindowFullscreen();
    static QCoro::Task<bool> isWindowMaximized();
    static QCoro::Task<> closeWindow();
    static QCoro::Task<> minimizeWindow();
    static QCoro::Task<> startWindowDrag();

    // Whether an address may be handed to the browser: "http" or "https" with a host.
    static bool isOpenableWebAddress(const QString &url);
};
