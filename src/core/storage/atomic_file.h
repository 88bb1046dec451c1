#pragma once

#include <QByteArray>
#include <QString>
#include <QFileDevice>

// Whole-file writes through QSaveFile: the old file or the new one survives a crash, never a torn one.
namespace AtomicFile {

// Unfinished copies older than this, left beside a file by a save that was cut short, are removed
// by the file's first save in a run.
inline constexpr int kStaleCopySeconds = 60;

// What the client keeps of the user (ids, digests of the session, reports, addresses, paths) is
// readable by its owner alone.
inline constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kPrivateFolder = kPrivateFile | QFileDevice::ExeOwner;

// Creates the parent folder when missing (private, as makePrivateFolder does), writes, flushes and
// renames into place. Throws FileSystemError on failure. The new file gets permissions (POSIX).
void write(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions = kPrivateFile);

// Creates the folder when missing and makes it, and with below every folder under it, private
// (POSIX; the folders above it are left as they are). Throws FileSystemError when it cannot be made.
enum class Below { nothing, everyFolder };
void makePrivateFolder(const QString &path, Below below = Below::nothing);
// Makes an existing file private; false when it could not.
bool makePrivate(const QString &path);

}
