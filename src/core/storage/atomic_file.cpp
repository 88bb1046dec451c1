#include "core/storage/atomic_file.h"

#include "core/storage/file_system_error.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace AtomicFile {

void write(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw FileSystemError(QStringLiteral("cannot create folder %1").arg(dir));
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
