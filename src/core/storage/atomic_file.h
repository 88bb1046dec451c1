#pragma once

#include <QByteArray>
#include <QString>
#include <QFileDevice>

// Whole-file writes through QSaveFile: the old file or the new one survives a crash, never a torn one.
namespace AtomicFile {

// Unfinished copies older than this, left beside a file by a save that was cut short, are removed
// by the file's first save in a run.
inline constexpr int kStaleCopySeconds = 60;

// Creates the parent folder when missing, writes, flushes and renames into place. Throws
// FileSystemError on failure. permissions, when given, are applied to the new file (POSIX).
void write(const QString &path, const QByteArray &bytes,
           QFileDevice::Permissions permissions = QFileDevice::Permissions());

}
