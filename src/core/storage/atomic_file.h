#pragma once

#include <QByteArray>
#include <QString>
#include <QFileDevice>

#include <functional>
#include <optional>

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
// renames into place. Every write, the flush and the sync to the disk are checked before the rename
// (Qt 6.4's QSaveFile::commit reports success when its last flush fails, as on a full disk, and
// leaves an empty file): when any step fails the old file stays as it was. Throws FileSystemError on
// failure. The new file gets permissions (POSIX). beforeReplace, when given, runs once the new
// contents are on the disk, just before they replace the old file (a throw from it cancels the
// save). Each save is reported to KeptFileNotices: a failure, or the file's success.
void write(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions = kPrivateFile,
           const std::function<void()> &beforeReplace = {});

// How a write of a kept file failed: whether the disk (or the user's share of it) was full, and the
// system's text.
struct WriteFailure
{
    bool noSpace = false;
    QString reason;
};
// Writes all of size bytes at the open file's position; the failure when they cannot all be
// written. A write that the system cuts short (a disk that fills up part-way) says nothing of why:
// the rest is written again until the system names the cause.
std::optional<WriteFailure> writeAll(QFileDevice &file, const char *data, qint64 size);
// writeAll of bytes, then flushes the file and syncs it to the disk, checking every step; the
// failure when one fails.
std::optional<WriteFailure> writeThrough(QFileDevice &file, const QByteArray &bytes);
// Flushes what the file buffers and syncs it to the disk; the failure when either fails.
std::optional<WriteFailure> syncToDisk(QFileDevice &file);

// Moves a kept file that cannot be read out of the way, beside it under a dated name
// ("downloads.json.bad-20261216-101500", then "-2", "-3", … when the name is taken), owner-only,
// so that an earlier set-aside copy is never replaced. Returns the new path; throws
// FileSystemError when the file cannot be moved.
QString setAside(const QString &path);

// Creates the folder when missing and makes it, and with below every folder under it, private
// (POSIX; the folders above it are left as they are). Throws FileSystemError when it cannot be made.
enum class Below { nothing, everyFolder };
void makePrivateFolder(const QString &path, Below below = Below::nothing);
// Makes an existing file private; false when it could not.
bool makePrivate(const QString &path);

} // namespace AtomicFile
