#pragma once

#include <QByteArray>
#include <QString>
#include <QFileDevice>

// Whole-file writes through QSaveFile: the old file or the new one survives a crash, never a torn one.
namespace AtomicFile {

// Creates the parent folder when missing, writes, flushes and renames into place. Throws
// FileSystemError on failure. permissions, when given, are applied to the new file (POSIX).
void write(const QString &path, const QByteArray &bytes,
           QFileDevice::Permissions permissions = QFileDevice::Permissions());

}
