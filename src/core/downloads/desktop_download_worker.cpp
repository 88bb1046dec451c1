// The background run of one download: resume from the bytes on disk, have a download thread
// stream the body into the file, publish its progress, stop at once on the task's pause and delete
// requests, and end the task completed, paused, removed or failed.

#include "core/downloads/desktop_download_manager.h"

#include "core/async/detached.h"
#include "core/network/http_client.h"
#include "core/time/scheduler.h"
#include "core/downloads/download_errors.h"
#include "core/downloads/download_file_names.h"
#include "core/downloads/download_stream.h"
#include "core/downloads/download_threads.h"
#include "core/platform/kernel_file_lock.h"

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

// Whether the answer to a range request is of another file than the one whose first part is on
// disk: its whole length (Content-Range, or the bytes on disk plus Content-Length) differs from
// the length the task knows, or it names another version than the one kept with the task (its
// validator, or its weak ETag, which is never sent and so is the only check of a server that has
// nothing else). A part of the file that does not name the version kept with the task (its
// validator or its weak ETag) is not taken either: a server that ignores If-Range and sends no
// validator with its parts would otherwise have the rest of another file of the same length
// appended.
bool answerIsOfAnotherFile(const DownloadStream &stream, const std::optional<DownloadStream::ContentRange> &range,
                           qint64 start, qint64 knownTotal, const std::optional<QString> &validator,
                           const std::optional<QString> &weakEtag)
{
    if (knownTotal > 0) {
        if (range && range->total >= 0 && range->total != knownTotal)
            return true;
        const qint64 length = stream.contentLength();
        if (stream.status() == 206 && length >= 0 && length <= std::numeric_limits<qint64>::max() - start
            && length + start != knownTotal)
            return true;
    }
    if (validator && DownloadStream::namesOtherVersion(*validator, stream.etag(), stream.lastModified()))
        return true;
    if (validator && stream.status() == 206
        && !DownloadStream::namesSomeVersion(*validator, stream.etag(), stream.lastModified()))
        return true;
    if (weakEtag && stream.status() == 206 && !DownloadStream::namesSomeVersion(*weakEtag, stream.etag(), std::nullopt))
        return true;
    return weakEtag && DownloadStream::namesOtherVersion(*weakEtag, stream.etag(), std::nullopt);
}

} // namespace

std::optional<qint64> desktopDownloadBytesOnDisk(const std::optional<QString> &path)
{
    const QString p = path.value_or(QString()).trimmed();
    if (p.isEmpty())
        return std::nullopt;
    // A link in the file's place holds none of the task's bytes (a run never writes through one).
    const QFileInfo info(p);
    return info.isFile() && !info.isSymLink() ? info.size() : 0;
}

struct DesktopDownloadManager::RunState
{
    QString taskId;
    Control control;
    DesktopDownloadTask record; // the task as this run last put it in place
    QString path;
    // The transfer on its download thread, which holds the open file.
    std::unique_ptr<DownloadStream> stream;
    qint64 start = 0;
    qint64 total = -1;
    qint64 received = 0;
    qint64 lastTick = 0;
    qint64 lastBytes = 0;
    // Set once an answer has been taken: the version of the file its body goes into.
    std::optional<std::optional<QString>> validator;
    std::optional<std::optional<QString>> weakEtag;
    // Held from before the bytes on disk are measured until the run has ended: no other run, of
    // this process or another, writes the file meanwhile.
    std::unique_ptr<KernelFileLock> lock;

    void releaseLock()
    {
        if (lock)
            lock->unlockAndRemoveOwnFile();
        lock.reset();
    }

    void closeStream()
    {
        if (stream)
            stream->close();
    }
};

// The lock of a download's file: the system's lock on a file of the program's own beside it, hidden,
// "." + the file's name + ".tarvio-lock" (the download's own file cannot carry it: a download from
// the start replaces that file). The system drops it with the run's process however that ends,
// so only a live run holds it; a run removes the lock file it made as it ends and leaves one that
// was there before. A user's own file beside the download, such as "<name>.lock", is never
// touched.
QString DesktopDownloadManager::lockFilePath(const QString &path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tarvio-lock");
}

void DesktopDownloadManager::lockFile(RunState &run)
{
    // The lock beside the file: its folder is made first (a new task's folder may not exist yet).
    makeFolder(QFileInfo(run.path).absolutePath());
    auto lock = std::make_unique<KernelFileLock>(lockFilePath(run.path));
    switch (lock->tryLock()) {
    case KernelFileLock::Result::taken:
        run.lock = std::move(lock);
        return;
    case KernelFileLock::Result::heldElsewhere:
        throw DownloadFileBusyError(run.path);
    case KernelFileLock::Result::cannotOpen:
        throw DownloadFileSystemError(QStringLiteral("Cannot lock file"), run.path, lock->errorString());
    }
}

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
    // The kept name is cleaned as a new one is (a list file may hold anything): a single name in
    // the download folder, or one made afresh from the title and address when nothing is left.
    QString fileName = DownloadFileNames::cleanKeptFileName(task.fileName);
    if (fileName.isEmpty())
        fileName = DownloadFileNames::buildFileName(DesktopDownloadFiles::nowLocal(), task.title, task.url);
    const QString path = resolveUniqueTaskPath(m_snapshot.config.downloadDirectory, fileName, task.taskId);
    DesktopDownloadTask::Changes changes;
    changes.localPath = path;
    replaceTask(task.copyWith(DesktopDownloadFiles::nowLocal(), changes));
    return path;
}

void DesktopDownloadManager::failTask(const RunState &run, const QString &message)
{
    const DesktopDownloadTask *task = findTask(run.taskId);
    if (!task)
        return;
    DesktopDownloadTask::Changes changes;
    // What the file holds now, not what the last progress report said, and the file it is of
    // when an answer had been taken (the run may have ended before it published anything).
    changes.downloadedBytes =
        desktopDownloadBytesOnDisk(run.path.isEmpty() ? task->localPath : std::optional<QString>(run.path));
    if (run.validator) {
        changes.totalBytes = run.total;
        changes.validator = *run.validator;
        changes.weakEtag = *run.weakEtag;
    }
    changes.status = DesktopDownloadStatus::failed;
    changes.speedBytesPerSec = 0;
    changes.etaSeconds = -1;
    changes.errorMessage = std::optional<QString>(message);
    replaceTask(task->copyWith(DesktopDownloadFiles::nowLocal(), changes));
}

void DesktopDownloadManager::endPaused(RunState &run)
{
    run.closeStream();
    DesktopDownloadTask::Changes changes;
    changes.status = DesktopDownloadStatus::paused;
    changes.manualPaused = true;
    changes.downloadedBytes = desktopDownloadBytesOnDisk(run.path).value_or(run.received);
    changes.totalBytes = run.total;
    changes.validator = run.validator;
    changes.weakEtag = run.weakEtag;
    changes.speedBytesPerSec = 0;
    changes.etaSeconds = -1;
    changes.errorMessage = DesktopDownloadTask::noError();
    replaceTask(currentRecord(run).copyWith(DesktopDownloadFiles::nowLocal(), changes));
}

void DesktopDownloadManager::endRemoved(RunState &run)
{
    run.closeStream();
    if (run.control->deleteFile)
        deleteLocalDownloadFile(run.path.isEmpty() ? currentRecord(run).localPath : std::optional<QString>(run.path));
    removeTasks(run.taskId);
}

void DesktopDownloadManager::endCompleted(RunState &run)
{
    run.closeStream();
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

void DesktopDownloadManager::publishProgress(RunState &run, qint64 nowMs, const QDateTime &nowUtc)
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
    t.validator = base.validator;
    t.weakEtag = base.weakEtag;
    t.updatedAt = nowUtc.toLocalTime();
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
    control->stream = nullptr;
    // What the download thread wrote before it let go of the file.
    if (run.stream && run.stream->bodyStarted())
        run.received = run.stream->received();
    run.closeStream();
    run.releaseLock();
    // The manager has shut down: touch nothing of it.
    if (control->orphaned) {
        control->markEnded();
        co_return;
    }
    std::exception_ptr failure;
    if (error) {
        try {
            // A request that came while the run waited for its server takes effect now.
            if (control->cancelRequested)
                endRemoved(run);
            else if (control->pauseRequested)
                endPaused(run);
            else
                failTask(run, DownloadErrorTexts::mapDownloadError(error));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (m_controls.value(run.taskId) == control)
        m_controls.remove(run.taskId);
    if (!failure && control->restartRequested && control->restartWatcherGaveUp)
        Detached::run(this, restartAfterRun(run.taskId));
    control->markEnded();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> DesktopDownloadManager::download(RunState &run)
{
    using Kind = DownloadTransportError::Kind;
    if (const DesktopDownloadTask *current = findTask(run.taskId))
        run.record = *current;
    run.path = ensureTaskPath(run.record);
    run.record = currentRecord(run);
    lockFile(run);

    const QFileInfo info(run.path);
    run.start = info.exists() ? info.size() : 0;

    const QUrl url(run.record.url, QUrl::StrictMode);
    if (!HttpClient::isWebAddress(url))
        throw DownloadTransportError(Kind::Format, QStringLiteral("invalid download address"));
    // What the task knows of the file from the answer that began it: the bytes on disk are only
    // continued with the rest of that same file.
    const qint64 knownTotal = run.record.totalBytes > 0 ? run.record.totalBytes : -1;
    const std::optional<QString> keptValidator = run.record.validator;
    const std::optional<QString> keptWeakEtag = run.record.weakEtag;
    // More bytes than the whole file holds are not of this file (another program wrote into it):
    // the download starts again from zero instead of asking for a range past its end.
    if (knownTotal > 0 && run.start > knownTotal)
        run.start = 0;
    run.received = run.start;

    // The request goes out once the list file says the task is downloading, so that the process
    // killed from then on leaves it to be resumed at the next start.
    co_await ListStored{this, m_changes};
    if (run.control->orphaned || run.control->cancelRequested || run.control->pauseRequested)
        throw DownloadInterrupted();

    // A second request, for the whole file, follows when the answer to the range request is of a
    // file that has changed on the server since the first part was written.
    bool resume = false;
    std::optional<QString> validator;
    std::optional<QString> weakEtag;
    while (true) {
        QNetworkRequest request(url);
        if (run.start > 0) {
            request.setRawHeader("Range", "bytes=" + QByteArray::number(run.start) + '-');
            // A server that honours it answers a changed file with the whole of it (200).
            if (const std::optional<QByteArray> ifRange = DownloadStream::ifRangeValue(keptValidator))
                request.setRawHeader("If-Range", *ifRange);
        }
        // Offsets and lengths must count the stored bytes, not a compressed form of them.
        request.setRawHeader("Accept-Encoding", "identity");
        run.stream =
            std::make_unique<DownloadStream>(*m_threads, request,
                                             DownloadStream::Limits{m_options.connectTimeout, m_options.headTimeout,
                                                                    m_options.idleTimeout, m_options.readBufferBytes});
        DownloadStream &stream = *run.stream;
        run.control->stream = &stream;
        co_await stream.waitForHead();

        const int status = stream.status();
        const auto range = stream.contentRange();
        const bool otherFile =
            run.start > 0 && answerIsOfAnotherFile(stream, range, run.start, knownTotal, keptValidator, keptWeakEtag);
        if (status == 416 && run.start > 0 && range && range->first < 0 && range->total == run.start && !otherFile) {
            // The server has nothing past the end: the file is already whole.
            run.total = run.start;
            stream.close();
            if (run.control->cancelRequested)
                endRemoved(run);
            else
                endCompleted(run);
            co_return;
        }
        if (otherFile && (status == 206 || status == 416)) {
            // The bytes on disk belong to the file as it was: the download starts again from zero.
            run.control->stream = nullptr;
            run.stream.reset();
            if (run.control->cancelRequested || run.control->pauseRequested)
                throw DownloadInterrupted();
            run.start = 0;
            continue;
        }
        if (status < 200 || status > 299)
            throw DownloadHttpError(DownloadErrorTexts::httpErrorMessage(status));

        const qint64 length = stream.contentLength();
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
        // The version of the file that the bytes on disk are of; a task of an earlier version
        // that kept none takes the one of its resumed answer.
        const std::optional<QString> named = DownloadStream::validatorOf(stream.etag(), stream.lastModified());
        validator = resume && keptValidator ? keptValidator : named;
        run.validator = validator;
        const std::optional<QString> namedWeak = DownloadStream::weakEtagOf(stream.etag());
        weakEtag = resume && keptWeakEtag ? keptWeakEtag : namedWeak;
        run.weakEtag = weakEtag;
        break;
    }
    DownloadStream &stream = *run.stream;

    if (!resume)
        makeFolder(QFileInfo(run.path).absolutePath());
    run.received = run.start;
    run.lastBytes = run.received;
    run.lastTick = Scheduler::current().monotonicMs();
    DownloadBodyPlan plan;
    plan.path = run.path;
    plan.append = resume;
    plan.received = run.start;
    plan.lastTickMs = run.lastTick;
    plan.progressIntervalMs = m_options.progressInterval.count();
    co_await stream.startBody(plan);

    DesktopDownloadTask::Changes changes;
    changes.localPath = run.path;
    changes.downloadedBytes = run.start;
    changes.totalBytes = run.total;
    changes.status = DesktopDownloadStatus::downloading;
    changes.errorMessage = DesktopDownloadTask::noError();
    changes.validator = validator;
    changes.weakEtag = weakEtag;
    run.record = currentRecord(run).copyWith(DesktopDownloadFiles::nowLocal(), changes);
    replaceTask(run.record);

    // The download thread writes the body and reports progress at most once per interval.
    while (true) {
        const std::optional<DownloadStream::Progress> progress = co_await stream.nextProgress();
        if (!progress)
            break;
        run.received = progress->received;
        publishProgress(run, progress->atMs, progress->atUtc);
    }
    run.received = stream.received();
    run.closeStream();
    if (run.control->cancelRequested) {
        endRemoved(run);
        co_return;
    }
    if (run.total > 0 && run.received < run.total)
        throw DownloadTransportError(Kind::Protocol, QStringLiteral("the body ended before its length"));
    // The file must still be where the task says, holding what was written: its folder may have
    // been removed while the body went into the open file.
    const QFileInfo written(run.path);
    if (!written.isFile())
        throw DownloadFileMissingError(run.path);
    // Another program wrote into the file meanwhile.
    if (written.size() != run.received)
        throw DownloadFileChangedError(run.path);
    endCompleted(run);
}
