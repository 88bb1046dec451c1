#pragma once

#include "core/downloads/desktop_download_models.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

class DownloadTaskControls;

// The downloads screen's state, apart from its widgets: it follows the download engine's snapshots
// (it never polls), keeps the filter of the list and runs the operations of one task and of the
// download folder, telling their outcome as notices. Its changed() tells that the screen is to be
// drawn again (a snapshot, the end of the start-up, a filter).
class DownloadsDesktopScreenState final : public QObject
{
    Q_OBJECT
public:
    enum class Filter { all, downloading, done, stopped };

    // Over the engine's controls (not owned; they outlive the state).
    explicit DownloadsDesktopScreenState(DownloadTaskControls *controls, QObject *parent = nullptr);
    ~DownloadsDesktopScreenState() override;

    // Follows the snapshots and loads the download list (ensureInitialized, then ensureAutoResume).
    void start();
    // The list could not be loaded: asks again.
    void retry();

    // The chip label and the two lines of the empty state of a filter, and which tasks it shows.
    static QString chipLabel(Filter filter);
    static QString emptyHeading(Filter filter);
    static QString emptyText(Filter filter);
    static bool shows(Filter filter, DesktopDownloadStatus status);
    static QList<DesktopDownloadTask> filteredTasks(const QList<DesktopDownloadTask> &tasks, Filter filter);

    Filter filter() const { return m_filter; }
    // Another filter (the same one changes nothing).
    void setFilter(Filter filter);

    // The engine's snapshot of now (what the hero and the list show), and the last one received.
    const DesktopDownloadSnapshot &currentSnapshot() const;
    const DesktopDownloadSnapshot &snapshot() const { return m_snapshot; }
    // The tasks of the current snapshot that the filter shows, in order; none while loading.
    QList<DesktopDownloadTask> shownTasks() const;
    // True until the first snapshot or the end of the start-up.
    bool loading() const { return m_loading; }
    // The start-up failed and no snapshot came: the screen offers a retry.
    bool initFailed() const { return m_initFailed; }
    // The snapshots received so far.
    int appliedSnapshots() const { return m_applied; }

    // The operations of one task, by its id (the task as the current snapshot has it).
    QCoro::Task<> togglePauseResume(QString taskId);
    QCoro::Task<> openFile(QString taskId);
    QCoro::Task<> revealTask(QString taskId);
    QCoro::Task<> restartTask(QString taskId);
    // Asks first (through the delete confirmation, when one is set) for a task whose finished file
    // is on the disk; any other task is deleted at once.
    QCoro::Task<> deleteTask(QString taskId);
    // Whether deleting the task loses a finished file: it is completed and its file is there.
    static bool asksBeforeDelete(const DesktopDownloadTask &task);
    // The question before a finished file is deleted (the view's dialog): true deletes it.
    using DeleteConfirmation = std::function<QCoro::Task<bool>(DesktopDownloadTask task)>;
    void setDeleteConfirmation(DeleteConfirmation confirmation) { m_deleteConfirmation = std::move(confirmation); }

    // The download folder: shown in the file explorer, or changed through the system's folder
    // picker, else the typed-path dialog.
    QCoro::Task<> openDirectory();
    QCoro::Task<> changeDirectory();
    QCoro::Task<> saveDownloadDirectory(QString folder);
    // The typed-path dialog (the view's): the entered folder, or none.
    using FolderDialog = std::function<QCoro::Task<std::optional<QString>>(QString currentFolder)>;
    void setFolderDialog(FolderDialog dialog) { m_folderDialog = std::move(dialog); }

Q_SIGNALS:
    void changed();
    // A transient message bar at the bottom of the window (2 s).
    void noticeRequested(const QString &text);

private:
    QCoro::Task<> initialize();
    void onSnapshot(const DesktopDownloadSnapshot &snapshot);
    std::optional<DesktopDownloadTask> currentTask(const QString &taskId) const;

    DownloadTaskControls *m_controls;
    DesktopDownloadSnapshot m_snapshot;
    Filter m_filter = Filter::all;
    bool m_loading = true;
    bool m_initFailed = false;
    int m_applied = 0;
    FolderDialog m_folderDialog;
    DeleteConfirmation m_deleteConfirmation;
};
