#pragma once

#include "core/platform/desktop_shell.h"
#include "core/platform/desktop_system_shell.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

// The host side of the channel "tarvio/desktop_shell" for the main window: it moves, maximises,
// minimises, closes and puts the window into full screen, and opens web addresses in the system
// browser (on a freedesktop system through the launcher's desktop opener, whose verdict it
// answers). It is also the folder picker of the system shell. Registers itself for its lifetime.
class DesktopShellHost final : public QObject, public MethodChannelHandler, public FolderPicker
{
    Q_OBJECT
public:
    explicit DesktopShellHost(QWidget *window);
    ~DesktopShellHost() override;

    QCoro::Task<QVariant> handleMethodCall(QString method, QVariant argument) override;
    // A folder dialog that opens in startFolder.
    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString startFolder) override;

private:
    QVariant call(const QString &method, const QVariant &argument);

    QPointer<QWidget> m_window;
};
