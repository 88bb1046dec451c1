#include "core/downloads/desktop_download_manager.h"

#include "core/async/guarded.h"
#include "core/async/detached.h"
#include "core/json/json_text.h"
#include "core/storage/atomic_file.h"
#include "core/storage/file_system_error.h"
#include "core/storage/kept_file_notices.h"
#include "core/time/scheduler.h"
#include "core/downloads/download_errors.h"
#include "core/downloads/download_file_names.h"
#include "core/downloads/download_stream.h"
#include "core/downloads/download_threads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <cerrno>

namespace {

const QString kDefaultTitle = QStringLiteral("دانلود");
const QString kInvalidFolder = QStringLiteral("مسیر انتخاب\u200cشده معتبر نیست.");

// Runs off the event loop: replaces the file whole; with moveAside an unreadable list still there is
// first set aside under a dated name, once the new list is on the disk. False when the list was not
// written (the old file then stays as it was).
bool writeListFile(const QString &path, const QByteArray &bytes, bool moveAside)
{
    try {
        AtomicFile::write(path, bytes, AtomicFile::kPrivateFile, [&] {
            if (moveAside && QFileInfo::exists(path))
                AtomicFile::setAside(path);
        });
        return true;
    } catch (...) {
        return false;
    }
}

// "~" and "~/…" (or "~\…") with the home folder in place of the "~"; any other text as it is.
QString withHomeFolder(const QString &path)
{
    if (path == u"~")
        return DesktopDownloadFiles::homeDirectory();
    if (path.size() > 1 && path.startsWith(u'~') && (path.at(1) == u'/' || path.at(1) == u'\\'))
        return DesktopDownloadFiles::joinPath(DesktopDownloadFiles::homeDirectory(), path.mid(2));
    return path;
}

// Awaits until the manager's queue of writes is empty.
struct PersistIdle
{
    bool idle;
    std::vector<std::coroutine_handle<>> *waiters;
    bool await_ready() const noexcept { return idle; }
    void await_suspend(std::coroutine_handle<> h) { waiters->push_back(h); }
    void await_resume() const noexcept { }
};

} // namespace

DesktopDownloadManager &DesktopDownloadManager::instance()
{
    static DesktopDownloadManager *manager = new DesktopDownloadManager(Options());
    return *manager;
}

DesktopDownloadManager::DesktopDownloadManager(Options options, QObject *parent)
    : QObject(parent), m_options(options),
      m_threads(std::make_unique<DownloadThreads>(DownloadThreads::defaultThreadCount())),
      m_snapshot(DesktopDownloadSnapshot::defaultSnapshot(DesktopDownloadFiles::nowLocal()))
{
    qRegisterMetaType<DesktopDownloadSnapshot>();
    // Quitting ends the download threads before the application's objects go.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DesktopDownloadManager::shutdown);
}

DesktopDownloadManager::~DesktopDownloadManager()
{
    shutdown();
}

void DesktopDownloadManager::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // Every run ends now, without touching the list: its task stays "downloading".
    const QList<Control> controls = m_controls.values();
    m_controls.clear();
    for (const Control &c : controls)
        c->orphaned = true;
    for (const Control &c : controls)
        if (c->stream)
            c->stream->abandon();
    // Runs that had not started yet end as they are.
    for (WorkerStart &start : std::exchange(m_workerStarts, {}))
        start.control->markEnded();
    m_threads->shutdown();
    // The write on its way finishes, then the list as it is now replaces it when it is newer.
    if (m_persistRunning) {
        m_writeInFlight.waitForFinished();
        if (m_writeInFlight.isValid() && m_writeInFlight.resultCount() > 0)
            noteWritten(m_writeInFlight.result(), m_inFlightMovesAside);
    }
    if (m_persistQueued || m_lastWriteFailed) {
        m_persistQueued = false;
        writeList();
    }
    m_persistRunning = false;
    m_storedChanges = m_changes;
    resumeStoredWaiters();
    for (auto h : std::exchange(m_persistWaiters, {}))
        h.resume();
}

void DesktopDownloadManager::resumeStoredWaiters()
{
    std::vector<std::coroutine_handle<>> ready;
    std::erase_if(m_storedWaiters, [&](const auto &w) {
        if (w.first > m_storedChanges)
            return false;
        ready.push_back(w.second);
        return true;
    });
    for (auto h : ready)
        h.resume();
}

void DesktopDownloadManager::TaskControl::interrupt()
{
    if (stream)
        stream->interrupt();
}

void DesktopDownloadManager::TaskControl::markEnded()
{
    ended = true;
    for (auto h : std::exchange(endWaiters, {}))
        h.resume();
}

// --- the snapshot ---

const DesktopDownloadTask *DesktopDownloadManager::findTask(const QString &taskId) const
{
    for (const auto &t : m_snapshot.tasks)
        if (t.taskId == taskId)
            return &t;
    return nullptr;
}

void DesktopDownloadManager::replaceTask(DesktopDownloadTask task)
{
    // The list is changed where it stands: it is copied only when the snapshot last published
    // still shares it, once a turn however many tasks change in it.
    // The list changed when its task did (the time of a progress report is that of its piece):
    // the local time is not asked for again, which reads the system's zone each time.
    const QDateTime at = task.updatedAt.isValid() ? task.updatedAt : DesktopDownloadFiles::nowLocal();
    bool replaced = false;
    for (auto &t : m_snapshot.tasks) {
        if (t.taskId == task.taskId) {
            t = std::move(task);
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_snapshot.tasks.prepend(std::move(task));
    m_snapshot.lastUpdatedAt = at;
    emitAndPersist();
}

void DesktopDownloadManager::removeTasks(const QString &taskId)
{
    m_snapshot.tasks.removeIf([&](const DesktopDownloadTask &t) { return t.taskId == taskId; });
    m_snapshot.lastUpdatedAt = DesktopDownloadFiles::nowLocal();
    emitAndPersist();
}

void DesktopDownloadManager::emitSnapshot()
{
    // One publication a turn: the changes of one event (a season of 200 files handed over in one
    // go) reach the views as one snapshot, the list as it stands when the event loop gets to it.
    if (m_publicationQueued)
        return;
    m_publicationQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_publicationQueued = false;
            // A copy: a listener that changes the list meanwhile leaves this snapshot as it was.
            const DesktopDownloadSnapshot current = m_snapshot;
            Q_EMIT snapshots(current);
        },
        Qt::QueuedConnection);
}

void DesktopDownloadManager::emitAndPersist()
{
    emitSnapshot();
    queuePersist();
}

void DesktopDownloadManager::queuePersist()
{
    // Writes run one at a time; each writes the snapshot current when it starts, so changes that
    // come while one runs are covered by the next.
    ++m_changes;
    if (m_shutDown) {
        writeList();
        m_storedChanges = m_changes;
        return;
    }
    m_persistQueued = true;
    if (m_persistRunning)
        return;
    m_persistRunning = true;
    Detached::run(this, persistLoop());
}

QCoro::Task<> DesktopDownloadManager::persistLoop()
{
    const Guarded self(this);
    while (m_persistQueued) {
        m_persistQueued = false;
        const quint64 covered = m_changes;
        const QByteArray bytes = m_snapshot.encodeFile();
        const QString path = DesktopDownloadFiles::stateFile();
        const bool moveAside = std::exchange(m_moveAsideBeforeWrite, false);
        m_inFlightMovesAside = moveAside;
        m_writeInFlight = QtConcurrent::run(writeListFile, path, bytes, moveAside);
        const QFuture<bool> write = m_writeInFlight;
        co_await write;
        // After a shutdown the list has been written and the waiters let go.
        if (!self || m_shutDown)
            co_return;
        noteWritten(write.result(), moveAside);
        m_storedChanges = std::max(m_storedChanges, covered);
        resumeStoredWaiters();
        if (!self || m_shutDown)
            co_return;
    }
    m_persistRunning = false;
    for (auto h : std::exchange(m_persistWaiters, {}))
        h.resume();
}

void DesktopDownloadManager::writeList()
{
    const bool moveAside = std::exchange(m_moveAsideBeforeWrite, false);
    noteWritten(writeListFile(DesktopDownloadFiles::stateFile(), m_snapshot.encodeFile(), moveAside), moveAside);
}

void DesktopDownloadManager::noteWritten(bool written, bool movedAside)
{
    // A failed write left the old file: an unreadable one is still to be set aside, and the list is
    // written again by the next change or at quitting.
    m_lastWriteFailed = !written;
    if (!written && movedAside)
        m_moveAsideBeforeWrite = true;
    if (written && movedAside)
        KeptFileNotices::setAside(KeptFileNotices::kDownloadListSetAsideText);
}

QCoro::Task<> DesktopDownloadManager::waitForPendingWrites()
{
    co_await PersistIdle{!m_persistRunning, &m_persistWaiters};
}

// --- loading ---

void DesktopDownloadManager::loadFromDisk()
{
    const QString path = DesktopDownloadFiles::stateFile();
    if (QFileInfo::exists(path)) {
        QFile file(path);
        QByteArray bytes;
        try {
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("unreadable");
            bytes = file.readAll();
            if (file.error() != QFileDevice::NoError)
                throw std::runtime_error("unreadable");
            // A byte order mark at the start is no part of the JSON (config.json is read so too).
            const std::string_view text = bytes.startsWith("\xEF\xBB\xBF")
                ? std::string_view(bytes.constData() + 3, size_t(bytes.size() - 3))
                : std::string_view(bytes.constData(), size_t(bytes.size()));
            m_snapshot = DesktopDownloadSnapshot::fromJson(JsonText::parse(text));
        } catch (...) {
            m_snapshot = DesktopDownloadSnapshot::defaultSnapshot(DesktopDownloadFiles::nowLocal());
            // Kept aside at once (a dated copy each time) unless it holds nothing but blanks, and the
            // user told; one that cannot be moved now is set aside by the first write that succeeds.
            if (file.error() != QFileDevice::NoError || !bytes.trimmed().isEmpty()) {
                file.close();
                try {
                    AtomicFile::setAside(path);
                    KeptFileNotices::setAside(KeptFileNotices::kDownloadListSetAsideText);
                } catch (const FileSystemError &) {
                    m_moveAsideBeforeWrite = true;
                }
            }
        }
    }
    // A folder that cannot be made fails the runs that need it, not the load: the user can still
    // choose another one.
    QDir().mkpath(m_snapshot.config.downloadDirectory);
    m_loaded = true;
    emitSnapshot();
}

QCoro::Task<> DesktopDownloadManager::ensureInitialized()
{
    if (!m_loaded) {
        loadFromDisk();
        takeSizesOnDisk();
    }
    co_return;
}

void DesktopDownloadManager::takeSizesOnDisk()
{
    // Read at load only; the list file takes the sizes with the next change.
    QList<DesktopDownloadTask> tasks = m_snapshot.tasks;
    bool changed = false;
    for (DesktopDownloadTask &t : tasks) {
        if (t.status != DesktopDownloadStatus::paused && t.status != DesktopDownloadStatus::failed)
            continue;
        const std::optional<qint64> onDisk = desktopDownloadBytesOnDisk(t.localPath);
        if (onDisk && *onDisk != t.downloadedBytes) {
            t.downloadedBytes = *onDisk;
            changed = true;
        }
    }
    if (!changed)
        return;
    m_snapshot.tasks = std::move(tasks);
    emitSnapshot();
}

QCoro::Task<> DesktopDownloadManager::ensureAutoResume()
{
    co_await ensureInitialized();
    const QList<DesktopDownloadTask> tasks = m_snapshot.tasks;
    for (const auto &t : tasks)
        if (t.status == DesktopDownloadStatus::downloading && !m_controls.contains(t.taskId))
            Detached::run(this, startResume(t.taskId));
}

// --- operations ---

QString DesktopDownloadManager::resolveUniqueTaskPath(const QString &directory, const QString &fileName,
                                                      const std::optional<QString> &excludedTaskId) const
{
    const auto taken = [&](const QString &candidate) {
        for (const auto &t : m_snapshot.tasks) {
            if (excludedTaskId && t.taskId == *excludedTaskId)
                continue;
            if (t.localPath && t.localPath->trimmed() == candidate)
                return true;
        }
        // Never a file that some other program or an earlier task left there, nor a link (one
        // pointing nowhere included).
        const QFileInfo info(candidate);
        return info.exists() || info.isSymLink();
    };
    return DownloadFileNames::resolveUniquePath(directory, fileName, taken);
}

QCoro::Task<std::optional<DesktopDownloadTask>> DesktopDownloadManager::enqueue(std::optional<QString> posterUrl,
                                                                                QString title, QString url)
{
    co_await ensureInitialized();
    const QString address = url.trimmed();
    QString name = title.trimmed();
    if (name.isEmpty())
        name = kDefaultTitle;
    if (address.isEmpty())
        co_return std::nullopt;

    const DesktopDownloadTask *existing = nullptr;
    for (const auto &t : m_snapshot.tasks) {
        if (t.url == address && t.status != DesktopDownloadStatus::completed) {
            existing = &t;
            break;
        }
    }

    DesktopDownloadTask result;
    if (!existing) {
        const QDateTime now = DesktopDownloadFiles::nowLocal();
        const QString fileName = DownloadFileNames::buildFileName(now, name, address);
        const QString path = resolveUniqueTaskPath(m_snapshot.config.downloadDirectory, fileName, std::nullopt);
        QString id = DownloadFileNames::buildTaskId();
        while (findTask(id))
            id = DownloadFileNames::buildTaskId();
        result.taskId = id;
        result.url = address;
        result.title = name;
        result.posterUrl = DesktopDownloadFiles::normalizeOptional(posterUrl);
        result.status = DesktopDownloadStatus::paused;
        result.localPath = path;
        result.fileName = DownloadFileNames::basename(path);
        result.updatedAt = now;
        m_snapshot.tasks.prepend(result);
        m_snapshot.lastUpdatedAt = now;
        emitAndPersist();
    } else {
        DesktopDownloadTask::Changes changes;
        changes.title = name;
        changes.posterUrl = posterUrl ? posterUrl : existing->posterUrl;
        changes.errorMessage = DesktopDownloadTask::noError();
        result = existing->copyWith(DesktopDownloadFiles::nowLocal(), changes);
        replaceTask(result);
    }
    Detached::run(this, startResume(result.taskId));
    co_return result;
}

QCoro::Task<> DesktopDownloadManager::startResume(QString taskId)
{
    co_await resumeTask(taskId);
}

QCoro::Task<bool> DesktopDownloadManager::resumeTask(QString taskId)
{
    co_await ensureInitialized();
    if (m_controls.contains(taskId))
        co_return true;
    const DesktopDownloadTask *task = findTask(taskId);
    if (!task)
        co_return false;
    // A finished file is not asked for again (the server could only refuse the range): no worker runs.
    // Nothing starts once the download threads have ended.
    if (task->status == DesktopDownloadStatus::completed || m_shutDown)
        co_return false;
    auto control = std::make_shared<TaskControl>();
    m_controls.insert(taskId, control);
    DesktopDownloadTask::Changes changes;
    changes.status = DesktopDownloadStatus::downloading;
    changes.manualPaused = false;
    changes.speedBytesPerSec = 0;
    changes.etaSeconds = -1;
    changes.errorMessage = DesktopDownloadTask::noError();
    const DesktopDownloadTask running = task->copyWith(DesktopDownloadFiles::nowLocal(), changes);
    replaceTask(running);
    queueWorker(running, control);
    co_return true;
}

void DesktopDownloadManager::queueWorker(DesktopDownloadTask task, Control control)
{
    // Each run starts in an event of its own (its folder, its file's lock, the bytes on disk): a
    // season handed over in one go does not hold the window for all of its files' starts.
    m_workerStarts.push_back(WorkerStart{std::move(task), std::move(control)});
    QMetaObject::invokeMethod(
        this, [this] { startNextWorker(); }, Qt::QueuedConnection);
}

void DesktopDownloadManager::startNextWorker()
{
    if (m_workerStarts.empty())
        return;
    WorkerStart start = std::move(m_workerStarts.front());
    m_workerStarts.pop_front();
    Detached::run(this, runWorker(std::move(start.task), std::move(start.control)));
}

QCoro::Task<> DesktopDownloadManager::pauseTask(QString taskId)
{
    co_await ensureInitialized();
    if (auto it = m_controls.find(taskId); it != m_controls.end()) {
        // The run stops now, whatever it waits for, and keeps the bytes on disk.
        const Control control = *it;
        control->pauseRequested = true;
        control->interrupt();
        co_await RunEnd{control};
        co_return;
    }
    if (const DesktopDownloadTask *task = findTask(taskId)) {
        DesktopDownloadTask::Changes changes;
        changes.status = DesktopDownloadStatus::paused;
        changes.manualPaused = true;
        // A completed task keeps its count; a stopped one shows what its file holds.
        if (task->status != DesktopDownloadStatus::completed)
            changes.downloadedBytes = desktopDownloadBytesOnDisk(task->localPath);
        changes.speedBytesPerSec = 0;
        changes.etaSeconds = -1;
        changes.errorMessage = DesktopDownloadTask::noError();
        replaceTask(task->copyWith(DesktopDownloadFiles::nowLocal(), changes));
    }
}

QCoro::Task<> DesktopDownloadManager::restartTask(QString taskId)
{
    co_await ensureInitialized();
    const DesktopDownloadTask *task = findTask(taskId);
    if (!task)
        co_return;
    auto it = m_controls.find(taskId);
    if (it == m_controls.end()) {
        const DesktopDownloadTask copy = *task;
        co_await resetTaskForRestart(copy);
        Detached::run(this, startResume(taskId));
        co_return;
    }
    const Control control = *it;
    if (control->restartRequested)
        co_return;
    control->pauseRequested = true;
    control->restartRequested = true;
    control->interrupt();
    Detached::run(this, restartActiveTaskWhenReady(taskId, control));
}

QCoro::Task<> DesktopDownloadManager::restartActiveTaskWhenReady(QString taskId, Control control)
{
    const Guarded self(this);
    for (int i = 0; i < m_options.restartPollLimit; ++i) {
        co_await Scheduler::current().sleep(m_options.restartPollInterval);
        if (!self || control->orphaned)
            co_return;
        if (!m_controls.contains(taskId)) {
            co_await restartAfterRun(taskId);
            co_return;
        }
    }
    // The run is still waiting for its server: its end starts the restart.
    control->restartWatcherGaveUp = true;
}

QCoro::Task<> DesktopDownloadManager::restartAfterRun(QString taskId)
{
    const DesktopDownloadTask *task = findTask(taskId);
    if (!task)
        co_return;
    const DesktopDownloadTask copy = *task;
    co_await resetTaskForRestart(copy);
    co_await resumeTask(taskId);
}

QCoro::Task<> DesktopDownloadManager::resetTaskForRestart(DesktopDownloadTask task)
{
    if (task.localPath && !task.localPath->trimmed().isEmpty()) {
        const QString path = task.localPath->trimmed();
        if (QFileInfo::exists(path) && !QFile::remove(path) && QFileInfo::exists(path)) {
            QFile file(path);
            if (file.open(QIODevice::ReadWrite))
                file.resize(0);
        }
    }
    DesktopDownloadTask::Changes changes;
    changes.status = DesktopDownloadStatus::paused;
    changes.downloadedBytes = 0;
    changes.totalBytes = -1;
    changes.speedBytesPerSec = 0;
    changes.etaSeconds = -1;
    changes.manualPaused = false;
    changes.errorMessage = DesktopDownloadTask::noError();
    changes.validator = std::optional<QString>();
    changes.weakEtag = std::optional<QString>();
    const DesktopDownloadTask *current = findTask(task.taskId);
    replaceTask((current ? *current : task).copyWith(DesktopDownloadFiles::nowLocal(), changes));
    co_return;
}

QCoro::Task<> DesktopDownloadManager::deleteTask(QString taskId)
{
    co_await ensureInitialized();
    if (auto it = m_controls.find(taskId); it != m_controls.end()) {
        // The run stops now, whatever it waits for, and removes the task and its file.
        const Control control = *it;
        control->cancelRequested = true;
        control->deleteFile = true;
        control->interrupt();
        co_await RunEnd{control};
        co_return;
    }
    const DesktopDownloadTask *task = findTask(taskId);
    if (!task)
        co_return;
    deleteLocalDownloadFile(task->localPath);
    removeTasks(taskId);
}

QCoro::Task<> DesktopDownloadManager::setDownloadDirectory(QString path)
{
    co_await ensureInitialized();
    const QString typed = path.trimmed();
    if (typed.isEmpty())
        co_return;
    // A typed "~" or "~/…" is the home folder; any other path must be whole: a relative one would
    // lie in whatever folder the client happened to be started from.
    const QString folder = withHomeFolder(typed);
    if (!QDir::isAbsolutePath(folder))
        throw DownloadFileSystemError(kInvalidFolder, typed, QString());
    const QFileInfo info(folder);
    if (!info.isDir()) {
        errno = 0;
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
            const int code = errno;
            throw DownloadFileSystemError(kInvalidFolder, folder, code ? qt_error_string(code) : QString());
        }
    }
    m_snapshot = m_snapshot.copyWith(DesktopDownloadFiles::nowLocal(), m_snapshot.config.copyWith(folder));
    emitAndPersist();
}

void deleteLocalDownloadFile(const std::optional<QString> &path)
{
    const QString p = path.value_or(QString()).trimmed();
    if (p.isEmpty())
        return;
    if (QFileInfo(p).isFile() || QFileInfo(p).isSymLink())
        QFile::remove(p);
}
