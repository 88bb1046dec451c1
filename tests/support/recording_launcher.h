#pragma once

#include "core/platform/desktop_system_shell.h"

#include <QList>
#include <QStringList>

// A process launcher that records what it was asked to start, open or show, and starts nothing.
// Installs itself for its lifetime.
class RecordingLauncher final : public ProcessLauncher
{
public:
    struct Started
    {
        QString program;
        QStringList arguments;
    };
    RecordingLauncher() { DesktopSystemShell::setLauncher(this); }
    ~RecordingLauncher() override { DesktopSystemShell::setLauncher(nullptr); }

    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        started.append(Started{program, arguments});
        return canStart;
    }
    QCoro::Task<std::optional<Output>> run(QString program, QStringList arguments) override
    {
        started.append(Started{program, arguments});
        co_return runOutput;
    }
    bool openLocalPath(const QString &path) override
    {
        opened.append(path);
        return canStart;
    }
    // The desktop opener's verdict is canStart.
    QCoro::Task<bool> openWithDesktopOpener(QString target) override
    {
        opened.append(target);
        co_return canStart;
    }
    QCoro::Task<bool> showItemInFileManager(QString path) override
    {
        shown.append(path);
        co_return hasFileManager;
    }

    bool canStart = true;
    bool hasFileManager = true;
    std::optional<Output> runOutput;
    QList<Started> started;
    QStringList opened;
    QStringList shown;
};
