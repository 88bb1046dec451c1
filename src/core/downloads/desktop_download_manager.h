#pragma once

#include "core/downloads/desktop_download_models.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include <QCoroTask>

class DownloadStream;
class DownloadThreads;

// The download engine: one list of tasks and the download folder, loaded from "downloads.json",
// stored again after every change and published as a whole on snapshots(); one background worker
// per downloading task, fetching with plain HTTP GET and resuming with range requests.
// The list, its file and every signal belong to the thread that made the manager; each running
// download's connection, its file writes and its reading of the body run on a download thread.
class DesktopDownloadManager : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        std::chrono::milliseconds connectTimeout{25'000};
        std::chrono::milliseconds headTimeout{45'000}; // until the answer's status and headers
        std::chrono::milliseconds idleTimeout{45'000}; // between chunks of the body
        std::chrono::milliseconds progressInterval{700};
        std::chrono::milliseconds restartPollInterval{100};
        int restartPollLimit = 120;
        qint64 readBufferBytes = 4 * 1024 * 1024; // what the network layer holds for one run
    };

    // The process's manager, made on first use and kept for the life of the process.
    static DesktopDownloadManager &instance();

    // Tests make their own managers; the application uses instance().
    explicit DesktopDownloadManager(Options options, QObject *parent = nullptr);
    explicit DesktopDownloadManager(QObject *parent = nullptr) : DesktopDownloadManager(Options(), parent) { }
    ~DesktopDownloadManager() override;

    // The current state (the default snapshot until the list has been loaded).
    const DesktopDownloadSnapshot &snapshot() const { return m_snapshot; }
    const Options &options() const { return m_options; }

    QCoro::Task<> ensureInitialized();
    QCoro::Task<> ensureAutoResume();
    // None when the trimmed address is empty; otherwise the new or reused task (before its worker starts).
    QCoro::Task<std::optional<DesktopDownloadTask>> enqueue(std::optional<QString> posterUrl, QString title,
                                                            QString url);
    // False for an unknown id. A completed task is left as it is.
    QCoro::Task<bool> resumeTask(QString taskId);
    QCoro::Task<> pauseTask(QString taskId);
    QCoro::Task<> restartTask(QString taskId);
    QCoro::Task<> deleteTask(QString taskId);
    // A leading "~" is the home folder. Throws DownloadFileSystemError("مسیر انتخاب‌شده معتبر نیست.")
    // when the path is not a whole one or the folder cannot be made; the folder then stays as it was.
    QCoro::Task<> setDownloadDirectory(QString path);

    // Completes once every queued write of the list file has run.
    QCoro::Task<> waitForPendingWrites();
    // Whether a worker runs for the task.
    bool isRunning(const QString &taskId) const { return m_controls.contains(taskId); }

    // Ends every running download and the download threads, and leaves the list file holding the
    // current list, written whole; running tasks stay "downloading" and resume at the next start.
    // Runs when the application quits and when the manager is destroyed; nothing starts afterwards.
    void shutdown();

    // The path a task without one gets: the first numbered name that no other task uses and that
    // names no file on disk.
    QString resolveUniqueTaskPath(const QString &directory, const QString &fileName,
                                  const std::optional<QString> &excludedTaskId) const;

Q_SIGNALS:
    // One event when the list has been loaded and one after the changes of an event, delivered
    // through the event loop: the list as it stands then.
    void snapshots(const DesktopDownloadSnapshot &snapshot);

private:
    struct TaskControl
    {
        bool pauseRequested = false;
        bool cancelRequested = false;
        bool deleteFile = false;
        bool restartRequested = false;
        // The restart watcher stopped looking; the run's end starts the restart itself.
        bool restartWatcherGaveUp = false;
        // The manager is gone: the run ends without touching it.
        bool orphaned = false;
        // The run's transfer while it has one; a pause or delete stops it at once.
        DownloadStream *stream = nullptr;
        bool ended = false;
        std::vector<std::coroutine_handle<>> endWaiters;

        void interrupt();
        void markEnded();
    };
    using Control = std::shared_ptr<TaskControl>;
    // Awaits the end of a run.
    struct RunEnd
    {
        Control control;
        bool await_ready() const noexcept { return control->ended; }
        void await_suspend(std::coroutine_handle<> h) { control->endWaiters.push_back(h); }
        void await_resume() const noexcept { }
    };
    // Awaits a list file that holds the given change (written, or its write failed).
    struct ListStored
    {
        DesktopDownloadManager *manager;
        quint64 change;
        bool await_ready() const noexcept { return manager->m_storedChanges >= change; }
        void await_suspend(std::coroutine_handle<> h) { manager->m_storedWaiters.emplace_back(change, h); }
        void await_resume() const noexcept { }
    };
    void resumeStoredWaiters();
    struct RunState;

    // Snapshot changes.
    const DesktopDownloadTask *findTask(const QString &taskId) const;
    void replaceTask(DesktopDownloadTask task);
    void removeTasks(const QString &taskId);
    void emitSnapshot();
    void emitAndPersist();
    void queuePersist();
    QCoro::Task<> persistLoop();
    // Writes the list now, on this thread.
    void writeList();
    void noteWritten(bool written, bool movedAside);
    void loadFromDisk();

    // Restarts.
    QCoro::Task<> resetTaskForRestart(DesktopDownloadTask task);
    QCoro::Task<> restartActiveTaskWhenReady(QString taskId, Control control);
    QCoro::Task<> restartAfterRun(QString taskId);
    QCoro::Task<> startResume(QString taskId);

    // The worker.
    struct WorkerStart
    {
        DesktopDownloadTask task;
        Control control;
    };
    void queueWorker(DesktopDownloadTask task, Control control);
    void startNextWorker();
    QCoro::Task<> runWorker(DesktopDownloadTask task, Control control);
    QCoro::Task<> download(RunState &run);
    QString ensureTaskPath(const DesktopDownloadTask &task);
    // Takes the lock of the run's file, or throws (DownloadFileBusyError while another run holds it).
    // The file beside a download whose system lock a run holds while it writes the download.
    static QString lockFilePath(const QString &path);
    void lockFile(RunState &run);
    // The bytes of the run's file become downloadedBytes.
    void failTask(const RunState &run, const QString &message);
    // Paused and failed tasks show the bytes their files hold (the list may say otherwise).
    void takeSizesOnDisk();
    void endPaused(RunState &run);
    void endRemoved(RunState &run);
    void endCompleted(RunState &run);
    void publishProgress(RunState &run, qint64 nowMs, const QDateTime &nowUtc);
    DesktopDownloadTask currentRecord(const RunState &run) const;

    Options m_options;
    QHash<QString, Control> m_controls;
    // Runs to start, each in a turn of the event loop of its own, in the order asked for.
    std::deque<WorkerStart> m_workerStarts;
    std::unique_ptr<DownloadThreads> m_threads;
    DesktopDownloadSnapshot m_snapshot;
    bool m_loaded = false;
    // The list file could not be read at load, nor moved aside then: the first write that succeeds
    // sets it aside.
    bool m_moveAsideBeforeWrite = false;
    // The last write of the list failed (a full disk): quitting writes it again.
    bool m_lastWriteFailed = false;
    bool m_persistQueued = false;
    bool m_publicationQueued = false;
    bool m_persistRunning = false;
    bool m_shutDown = false;
    QFuture<bool> m_writeInFlight;
    bool m_inFlightMovesAside = false;
    std::vector<std::coroutine_handle<>> m_persistWaiters;
    // Changes queued for the list file, and how many of them the file holds.
    quint64 m_changes = 0;
    quint64 m_storedChanges = 0;
    std::vector<std::pair<quint64, std::coroutine_handle<>>> m_storedWaiters;
};

// Deletes the file at the trimmed path when there is one; every failure is ignored.
void deleteLocalDownloadFile(const std::optional<QString> &path);
// The size of the file at the trimmed path, 0 when no file (or a link) is there; none for a blank path.
std::optional<qint64> desktopDownloadBytesOnDisk(const std::optional<QString> &path);
