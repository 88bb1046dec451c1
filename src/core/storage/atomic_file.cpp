#include "core/storage/atomic_file.h"

#include "core/storage/file_system_error.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <mutex>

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
        const std::lock_guard lock(mutex);
        if (cleaned.contains(path))
            return;
        cleaned.insert(path);
    }
    const QFileInfo info(path);
    const QDir dir = info.absoluteDir();
    static const QRegularExpression suffix(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-kStaleCopySeconds);
    const QFileInfoList copies = dir.entryInfoList({info.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &copy : copies) {
        if (suffix.match(copy.fileName().mid(info.fileName().size())).hasMatch() && copy.lastModified().toUTC() < staleBefore)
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

void write(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    makePrivateFolder(QFileInfo(path).absolutePath());
    removeStaleCopies(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    if (permissions)
        file.setPermissions(permissions);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        throw FileSystemError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    if (!file.commit())
        throw FileSystemError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

}
