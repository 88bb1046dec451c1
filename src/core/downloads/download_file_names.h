#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

// Naming rules of the download engine: task ids, file names built from titles and addresses, and
// the choice of a free path in the download folder.
namespace DownloadFileNames {

// "dl_", microseconds since the epoch, "_", six lower-case hexadecimal digits.
QString buildTaskId();
// The same from given parts (randomValue is taken below 16,777,215).
QString buildTaskId(qint64 microsSinceEpoch, quint32 randomValue);

// The longest file name the file systems take: 255 bytes of UTF-8.
inline constexpr qsizetype kMaxNameBytes = 255;

// The sanitised title (or "دانلود_" and the milliseconds of time) plus the address's extension or
// ".bin", the title cut on whole characters so that the whole name fits in kMaxNameBytes.
QString buildFileName(const QDateTime &time, const QString &title, const QString &url);
// Forbidden and control characters become spaces, bidirectional controls are removed, blanks are
// collapsed, at most 120 UTF-16 units; reserved device names get a "_" prefix; never ends in a dot
// or a space. Possibly empty.
QString sanitizeFileName(const QString &text);
// A file name read back from the download list, made a single name inside the folder by the same
// cleaning as a new one: only what follows its last "/" or backslash, the stem and the extension each
// through sanitizeFileName, the stem cut to fit kMaxNameBytes. Empty when nothing usable is left.
QString cleanKeptFileName(const QString &fileName);
// A lower-case extension of 2 to 5 letters or digits from the address's path, or the empty text.
QString extractExtensionFromUrl(const QString &url);

QString basename(const QString &path);
QString basenameWithoutExtension(const QString &path);
QString extensionOf(const QString &path);

// The first of fileName, "stem (1).ext", "stem (2).ext", … joined to directory for which taken
// answers false; the stem is cut on whole characters where the name would pass kMaxNameBytes.
QString resolveUniquePath(const QString &directory, const QString &fileName,
                          const std::function<bool(const QString &path)> &taken);

} // namespace DownloadFileNames
