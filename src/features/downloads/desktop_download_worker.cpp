// The background run of one download: resume from the bytes on disk, stream the body into the
// file chunk by chunk, publish progress, obey the task's pause and delete requests, and end the
// task completed, paused, removed or failed.

#include "features/downloads/desktop_download_manager.h"

#include "core/async/detached.h"
#include "core/network/http_client.h"
#include "core/time/scheduler.h"
#include "features/downloads/download_errors.h"
#include "features/downloads/download_stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr qint64 kMaxSpeed = 1'073'741'824;
// The largest single write to a download's file. Writes of a few hundred KiB keep the kernel's
// page-cache work cheap; single writes of 1-2 MiB were measured up to several times slower.
constexpr qint64 kWriteBlock = 256 * 1024;

QString osErrorText()
{
    const int code = errno;
    return code ? qt_error_string(code) : QString();
}

void makeFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return;
    errno = 0;
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw DownloadFileSystemError(QStringLiteral("Cannot create directory"), folder, osErrorText());
}

} // namespace

struct DesktopDownloadManager::RunState
{
    QString taskId;
    Control control;
    DesktopDownloadTask record; // the task as this run last put it in place
    QString path;
    std::unique_ptr<QFile> file;
    qint64 start = 0;
    qint64 total = -1;
    qint64 received = 0;
    qint64 lastTick = 0;
    qint64 lastBytes = 0;

    void closeFile()
    {
        if (file && file->isOpen())
            file->close();
    }
};

DesktopDownloadTask DesktopDownloadManager::currentRecord(const RunState &run) const
{
    const DesktopDownloadTask *t = findTask(run.taskId);
    return t ? *t : run.record;
}

QString DesktopDownloadManager::ensureTaskPath(const DesktopDownloadTask &task)
{
    const QString stored = task.localPath.value_or(QString()).trimmed();
    if (!stored.isEmpty()) {
        makeFolder(QFileInfo(stored).absolutePath());
        return stored;
    }
    const QString path = resolveUniqueTaskPath(m_snapshot.config.downloadDirectory, task.fileName, task.taskId);
    DesktopDownloadTask::Changes changes;
    changes.localPath = path;
    replaceTask(task.copyWith(DesktopDownloadFiles::nowLocal(), changes));
    return path;
}

void DesktopDownloadManager::failTask(const QString &taskId, const QString &message)
{
    const DesktopDownloadTask *task = findTask(taskId);
    if (!task)
        return;
    DesktopDownloadTask::Changes changes;
    changes.status = DesktopDownloadStatus::failed;
    changes.speedBytesPerSec = 0;
    changes.etaSeconds = -1;
    changes.errorMessage = std::optional<QString>(message);
    replaceTask(task->copyWith(DesktopDownloadFiles::nowLocal(), changes));
}

void DesktopDownloadManager::endPaused(RunState &run)
{
    run.closeFile();
    DesktopDownloadTask::Changes changes;
    changes.status = DesktopDownloadStatus::paused;
    changes.manualPaused = true;
    changes.downloadedBytes = run.received;
    changes.totalBytes = run.total;
    changes.speedBytesPerSec = 0;
    changes.etaSeconds = -1;
    changes.errorMessage = DesktopDownloadTask::noError();
    replaceTask(currentRecord(run).copyWith(DesktopDownloadFiles::nowLocal(), changes));
}

void DesktopDownloadManager::endRemoved(RunState &run)
{
    run.closeFile();
    if (run.control->deleteFile)
        deleteLocalDownloadFile(run.path.isEmpty() ? currentRecord(run).localPath : std::optional<QString>(run.path));
    removeTasks(run.taskId);
}

void DesktopDownloadManager::endCompleted(RunState &run)
{
    run.closeFile();
    DesktopDownloadTask::Changes changes;
    changes.downloadedBytes = run.received;
    changes.totalBytes = run.total > 0 ? run.total : run.received;
    changes.speedBytesPerSec = 0;
    changes.etaSeconds = 0;
    changes.status = DesktopDownloadStatus::completed;
    changes.manualPaused = false;
    changes.errorMessage = DesktopDownloadTask::noError();
    changes.localPath = run.path;
    replaceTask(currentRecord(run).copyWith(DesktopDownloadFiles::nowLocal(), changes));
}

void DesktopDownloadManager::publishProgress(RunState &run, qint64 nowMs)
{
    const qint64 elapsed = nowMs - run.lastTick;
    qint64 speed = std::llround(double(run.received - run.lastBytes) * 1000.0 / double(elapsed));
    speed = std::clamp<qint64>(speed, 0, kMaxSpeed);
    qint64 eta = -1;
    if (run.total > 0 && speed > 0)
        eta = std::llround(double(std::clamp<qint64>(run.total - run.received, 0, run.total)) / double(speed));

    const DesktopDownloadTask base = currentRecord(run);
    DesktopDownloadTask t;
    t.taskId = base.taskId;
    t.url = base.url;
    t.title = base.title;
    t.posterUrl = base.posterUrl;
    t.localPath = base.localPath;
    t.fileName = base.fileName;
    t.status = DesktopDownloadStatus::downloading;
    t.downloadedBytes = run.received;
    t.totalBytes = run.total;
    t.speedBytesPerSec = speed;
    t.etaSeconds = eta;
    t.manualPaused = false;
    t.updatedAt = DesktopDownloadFiles::nowLocal();
    replaceTask(t);
    run.lastTick = nowMs;
    run.lastBytes = run.received;
}

QCoro::Task<> DesktopDownloadManager::runWorker(DesktopDownloadTask task, Control control)
{
    RunState run;
    run.taskId = task.taskId;
    run.control = control;
    run.record = task;
    run.total = task.totalBytes;
    std::exception_ptr error;
    try {
        co_await download(run);
    } catch (...) {
        error = std::current_exception();
    }
    // The manager is gone (tests only): touch nothing of it.
    if (control->orphaned)
        co_return;
    run.closeFile();
    std::exception_ptr failure;
    if (error) {
        try {
            // A request that came while the run waited for its server takes effect now.
            if (control->cancelRequested)
                endRemoved(run);
            else if (control->pauseRequested)
                endPaused(run);
            else
                failTask(run.taskId, DownloadErrorTexts::mapDownloadError(error));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (m_controls.value(run.taskId) == control)
        m_controls.remove(run.taskId);
    if (failure)
        std::rethrow_exception(failure);
    if (control->restartRequested && control->restartWatcherGaveUp)
        Detached::run(this, restartAfterRun(run.taskId));
}

QCoro::Task<> DesktopDownloadManager::download(RunState &run)
{
    using Kind = DownloadTransportError::Kind;
    if (const DesktopDownloadTask *current = findTask(run.taskId))
        run.record = *current;
    run.path = ensureTaskPath(run.record);
    run.record = currentRecord(run);

    const QFileInfo info(run.path);
    run.start = info.exists() ? info.size() : 0;
    run.received = run.start;

    const QUrl url(run.record.url, QUrl::StrictMode);
    if (!HttpClient::isWebAddress(url))
        throw DownloadTransportError(Kind::Format, QStringLiteral("invalid download address"));
    QNetworkRequest request(url);
    if (run.start > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(run.start) + '-');
    // Offsets and lengths must count the stored bytes, not a compressed form of them.
    request.setRawHeader("Accept-Encoding", "identity");

    DownloadStream stream(*m_httpClient,
                          request,
                          DownloadStream::Limits{m_options.connectTimeout, m_options.headTimeout, m_options.idleTimeout,
                                                 m_options.readBufferBytes});
    co_await stream.waitForHead();
    if (run.control->orphaned)
        co_return;

    const int status = stream.status();
    const auto range = stream.contentRange();
    if (status == 416 && run.start > 0 && range && range->first < 0 && range->total == run.start) {
        // The server has nothing past the end: the file is already whole.
        run.total = run.start;
        stream.close();
        if (run.control->cancelRequested)
            endRemoved(run);
        else
            endCompleted(run);
        co_return;
    }
    if (status < 200 || status > 299)
        throw DownloadHttpError(DownloadErrorTexts::httpErrorMessage(status));

    const qint64 length = stream.contentLength();
    bool resume = false;
    if (status == 206 && range) {
        if (run.start > 0 && range->first == run.start)
            resume = true;
        else if (range->first != 0)
            throw DownloadTransportError(Kind::Protocol, QStringLiteral("range answer at another offset"));
    } else if (status == 206 && run.start > 0) {
        // The answer to our range request; its range is not examined.
        resume = true;
    }
    if (resume) {
        // A length whose end no file could reach counts as unknown.
        const bool lengthFits = length > 0 && length <= std::numeric_limits<qint64>::max() - run.start;
        run.total = lengthFits ? length + run.start : (range && range->total > 0 ? range->total : -1);
    } else {
        run.start = 0;
        run.total = status == 206 && range && range->total > 0 ? range->total : length;
    }

    run.file = std::make_unique<QFile>(run.path);
    if (!resume)
        makeFolder(QFileInfo(run.path).absolutePath());
    // A new file is made afresh and exclusively (a download from the start replaces its own file),
    // and never through a link that someone put in its place.
    if (!resume)
        QFile::remove(run.path);
    const QIODevice::OpenMode mode = resume ? QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered
                                            : QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered;
    if (QFileInfo(run.path).isSymLink() || !run.file->open(mode))
        throw DownloadFileSystemError(QStringLiteral("Cannot open file"), run.path, run.file->errorString());
    run.received = run.start;

    DesktopDownloadTask::Changes changes;
    changes.localPath = run.path;
    changes.downloadedBytes = run.start;
    changes.totalBytes = run.total;
    changes.status = DesktopDownloadStatus::downloading;
    changes.errorMessage = DesktopDownloadTask::noError();
    run.record = currentRecord(run).copyWith(DesktopDownloadFiles::nowLocal(), changes);
    replaceTask(run.record);

    run.lastBytes = run.received;
    run.lastTick = Scheduler::current().monotonicMs();
    const qint64 interval = m_options.progressInterval.count();
    // One block reused for the whole body.
    const std::unique_ptr<char[]> block(new char[kWriteBlock]);
    while (co_await stream.waitForData()) {
        if (run.control->orphaned)
            co_return;
        if (run.control->cancelRequested) {
            stream.close();
            endRemoved(run);
            co_return;
        }
        if (run.control->pauseRequested) {
            stream.close();
            endPaused(run);
            co_return;
        }
        // Everything that has arrived goes to the file now, in writes that end on block boundaries
        // of the file: a large backlog is written block by block, not in one large write.
        while (true) {
            const qint64 n = stream.read(block.get(), kWriteBlock - run.received % kWriteBlock);
            if (n <= 0)
                break;
            if (run.file->write(block.get(), n) != n)
                throw DownloadFileSystemError(QStringLiteral("Cannot write file"), run.path, run.file->errorString());
            run.received += n;
        }
        const qint64 now = Scheduler::current().monotonicMs();
        if (now - run.lastTick >= interval)
            publishProgress(run, now);
    }
    if (run.control->orphaned)
        co_return;
    run.closeFile();
    if (run.control->cancelRequested) {
        endRemoved(run);
        co_return;
    }
    if (run.total > 0 && run.received < run.total)
        throw DownloadTransportError(Kind::Protocol, QStringLiteral("the body ended before its length"));
    endCompleted(run);
}
