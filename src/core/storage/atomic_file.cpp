/*
 * Replaces whole files so that a reader finds either the old contents or the new. write runs
 * writeWhole, which prepares the private folder, clears stale copies, fills a temporary file,
 * syncs it and then renames it; failures travel up as WriteFailure values until fail turns them
 * into a FileSystemError. write reports each outcome to KeptFileNotices. setAside moves a file to
 * a free dated name instead. The state shared between calls is the set of paths already cleaned.
 */
#include "core/storage/atomic_file.h"

#include "core/storage/file_system_error.h"
#include "core/storage/kept_file_notices.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <mutex>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace AtomicFile {

namespace {

// A save cut short (the program killed while writing) leaves its unfinished copy beside the file:
// QSaveFile writes "<name>.XXXXXX" and renames it into place when done. The first save of a file in
// a run removes such copies once they are stale; a fresh one may be another running copy's save.
void removeStaleCopies(const QString &path)
{
    static std::mutex mutex;
    static QSet<QString> cleaned;
    {
        // The lock covers the set, not the folder scan. The path goes in before the scan, so a
        // second thread saving the same file goes straight on.
        const std::lock_guard lock(mutex);
        if (cleaned.contains(path))
            return;
        cleaned.insert(path);
    }
    const QFileInfo info(path);
    const QDir dir = info.absoluteDir();
    // The wildcard below lets any six characters through, so "config.json.ab-cd1" passes it; this
    // pattern rejects that name because of the hyphen.
    static const QRegularExpression suffix(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-kStaleCopySeconds);
    const QFileInfoList copies =
        dir.entryInfoList({info.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &copy : copies) {
        if (suffix.match(copy.fileName().mid(info.fileName().size())).hasMatch()
            && copy.lastModified().toUTC() < staleBefore)
            QFile::remove(copy.absoluteFilePath());
    }
}

} // namespace

void makePrivateFolder(const QString &path, Below below)
{
    if (!QDir().mkpath(path))
        throw FileSystemError(QStringLiteral("cannot create folder %1").arg(path));
    QFile::setPermissions(path, kPrivateFolder);
    if (below == Below::nothing)
        return;
    QDirIterator folders(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (folders.hasNext())
        QFile::setPermissions(folders.next(), kPrivateFolder);
}

bool makePrivate(const QString &path)
{
    return QFile::setPermissions(path, kPrivateFile);
}

namespace {

bool isNoSpaceErrno(int code)
{
#ifdef EDQUOT
    if (code == EDQUOT)
        return true;
#endif
    return code == ENOSPC;
}

// The failure of the file's last operation; errnoAfter is errno as the operation left it.
WriteFailure failureOf(const QFileDevice &file, int errnoAfter)
{
    // Qt names ENOSPC a resource error; a full quota it calls a write error.
    return WriteFailure{file.error() == QFileDevice::ResourceError || isNoSpaceErrno(errnoAfter), file.errorString()};
}

[[noreturn]] void fail(const QString &path, const WriteFailure &failure)
{
    throw FileSystemError(QStringLiteral("cannot write %1: %2").arg(path, failure.reason), failure.noSpace);
}

void writeWhole(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions,
                const std::function<void()> &beforeReplace)
{
    makePrivateFolder(QFileInfo(path).absolutePath());
    // Runs once the folder is known to exist and before QSaveFile makes its own copy there.
    removeStaleCopies(path);
    QSaveFile file(path);
    // Unbuffered: each write reaches the file at once and says whether it did.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(path, failureOf(file, errno));
    // Set before the bytes go in, so the contents are not first written under other permissions;
    // an empty set leaves QSaveFile's own choice.
    if (permissions)
        file.setPermissions(permissions);
    if (const auto failure = writeThrough(file, bytes)) {
        file.cancelWriting();
        fail(path, *failure);
    }
    // A throw here leaves before commit, and QSaveFile's destructor then discards the temporary
    // file.
    if (beforeReplace)
        beforeReplace();
    // Cleared because a successful call need not reset errno, and an old ENOSPC would be read as a
    // full disk.
    errno = 0;
    if (!file.commit())
        fail(path, failureOf(file, errno));
}

} // namespace

std::optional<WriteFailure> syncToDisk(QFileDevice &file)
{
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return failureOf(file, errno);
#ifdef Q_OS_WIN
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())))) {
        // Read at once, before another system call can replace it.
        const DWORD code = GetLastError();
        return WriteFailure{code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL,
                            QStringLiteral("flush failed (%1)").arg(code)};
    }
#else
    if (::fsync(file.handle()) != 0) {
        const int code = errno;
        return WriteFailure{isNoSpaceErrno(code), QString::fromLocal8Bit(std::strerror(code))};
    }
#endif
    return std::nullopt;
}

std::optional<WriteFailure> writeAll(QFileDevice &file, const char *data, qint64 size)
{
    qint64 done = 0;
    // A write may take only part: of 10 bytes, 6 accepted leaves done at 6 and the next call
    // offers 4. A size of 0 succeeds without a write.
    while (done < size) {
        errno = 0;
        const qint64 n = file.write(data + done, size - done);
        if (n <= 0 || file.error() != QFileDevice::NoError)
            return failureOf(file, errno);
        done += n;
    }
    return std::nullopt;
}

std::optional<WriteFailure> writeThrough(QFileDevice &file, const QByteArray &bytes)
{
    if (auto failure = writeAll(file, bytes.constData(), bytes.size()))
        return failure;
    return syncToDisk(file);
}

void write(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions,
           const std::function<void()> &beforeReplace)
{
    try {
        writeWhole(path, bytes, permissions, beforeReplace);
    } catch (const FileSystemError &e) {
        KeptFileNotices::saveFailed(path, e.noSpace());
        throw;
    } catch (...) {
        // Reached, for example, when beforeReplace throws another type; it counts as a failed
        // save, but not as a full disk.
        KeptFileNotices::saveFailed(path, false);
        throw;
    }
    KeptFileNotices::saveSucceeded(path);
}

QString setAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QStringLiteral(".bad-") + stamp;
    for (int n = 1; n <= 1000; ++n) {
        const QString target = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        // exists follows links and answers false for a dangling one, so the link itself is checked
        // too.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        // A failed rename ends the search: the next number is tried only when a name is taken.
        if (!QFile::rename(path, target))
            break;
        makePrivate(target);
        return target;
    }
    throw FileSystemError(QStringLiteral("cannot set %1 aside").arg(path));
}

} // namespace AtomicFile
