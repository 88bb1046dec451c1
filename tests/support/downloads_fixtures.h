#pragma once

#include "core/downloads/desktop_download_models.h"
#include "core/platform/desktop_system_shell.h"
#include "core/storage/file_system_error.h"
#include "features/downloads/download_task_controls.h"
#include "features/downloads/downloads_desktop_screen_state.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <optional>
#include <stdexcept>

#include <QCoroTask>

// What the downloads screen's tests share: tasks and snapshots of the engine, controls that record
// each operation asked of it, and a folder picker that answers as the test says.
namespace DownloadsFixtures {

// A task half downloaded (a failed one with the engine's reason).
inline DesktopDownloadTask task(const QString &id, DesktopDownloadStatus status,
                                std::optional<QString> localPath = std::nullopt)
{
    DesktopDownloadTask t;
    t.taskId = id;
    t.url = QStringLiteral("http://127.0.0.1:1/") + id;
    t.title = QStringLiteral("عنوان ") + id;
    t.status = status;
    t.downloadedBytes = 512 * 1024;
    t.totalBytes = 2 * 1024 * 1024;
    t.localPath = std::move(localPath);
    t.fileName = id + QStringLiteral(".mp4");
    if (status == DesktopDownloadStatus::failed)
        t.errorMessage = QStringLiteral("خطا در اتصال");
    return t;
}

inline DesktopDownloadSnapshot snapshotOf(QList<DesktopDownloadTask> tasks,
                                          const QString &folder = QStringLiteral("/tmp/dl"))
{
    DesktopDownloadSnapshot s;
    s.config.downloadDirectory = folder;
    s.tasks = std::move(tasks);
    return s;
}

// Controls that record each call and answer as the test says.
class RecordingControls final : public DownloadTaskControls
{
public:
    explicit RecordingControls(DesktopDownloadSnapshot initial = snapshotOf({})) : m_snapshot(std::move(initial)) { }

    const DesktopDownloadSnapshot &snapshot() const override { return m_snapshot; }
    QCoro::Task<> ensureInitialized() override
    {
        calls << QStringLiteral("init");
        if (initFailures > 0) {
            --initFailures;
            throw std::runtime_error("no home folder");
        }
        co_return;
    }
    QCoro::Task<> ensureAutoResume() override
    {
        calls << QStringLiteral("autoResume");
        co_return;
    }
    QCoro::Task<bool> resumeTask(QString taskId) override
    {
        calls << QStringLiteral("resume:") + taskId;
        co_return resumeAnswer;
    }
    QCoro::Task<> pauseTask(QString taskId) override
    {
        calls << QStringLiteral("pause:") + taskId;
        co_return;
    }
    QCoro::Task<> restartTask(QString taskId) override
    {
        calls << QStringLiteral("restart:") + taskId;
        co_return;
    }
    QCoro::Task<> deleteTask(QString taskId) override
    {
        calls << QStringLiteral("delete:") + taskId;
        co_return;
    }
    QCoro::Task<> setDownloadDirectory(QString path) override
    {
        calls << QStringLiteral("folder:") + path;
        if (folderRefusal)
            throw FileSystemError(*folderRefusal);
        if (folderThrowsOther)
            throw std::runtime_error("disk");
        co_return;
    }

    // A new snapshot, published as the manager does.
    void publish(DesktopDownloadSnapshot s)
    {
        m_snapshot = std::move(s);
        Q_EMIT snapshots(m_snapshot);
    }

    QStringList calls;
    int initFailures = 0;
    bool resumeAnswer = true;
    std::optional<QString> folderRefusal;
    bool folderThrowsOther = false;

private:
    DesktopDownloadSnapshot m_snapshot;
};

// A folder picker that gives its answer (none: cancelled) and records where it was asked to start.
// Installs itself for its lifetime.
class ScriptedPicker final : public FolderPicker
{
public:
    ScriptedPicker() { DesktopSystemShell::setFolderPicker(this); }
    ~ScriptedPicker() override { DesktopSystemShell::setFolderPicker(nullptr); }
    QCoro::Task<std::optional<QString>> pickFolder(QString, QString startFolder) override
    {
        ++asked;
        startFolders.append(startFolder);
        co_return answer;
    }
    std::optional<QString> answer;
    int asked = 0;
    QStringList startFolders;
};

// Columns filter and shown: a filter chip and the tasks it shows, newest first, of d (downloading),
// c (done), p (paused) and f (failed); allName names the row of the chip that shows them all.
inline void addFilterRows(const char *allName)
{
    using Filter = DownloadsDesktopScreenState::Filter;
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow(allName) << int(Filter::all) << QStringList{"d", "c", "p", "f"};
    QTest::newRow("downloading") << int(Filter::downloading) << QStringList{"d"};
    QTest::newRow("done") << int(Filter::done) << QStringList{"c"};
    QTest::newRow("stopped: paused and failed") << int(Filter::stopped) << QStringList{"p", "f"};
}

} // namespace DownloadsFixtures
