#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>

// The records of the download engine: its task list and download folder, published to the views as
// one immutable snapshot and stored in "downloads.json".

enum class DesktopDownloadStatus { downloading, completed, paused, failed };

// "downloading", "completed", "paused", "failed".
QString desktopDownloadStatusName(DesktopDownloadStatus status);
// "DesktopDownloadStatus." followed by the name.
QString desktopDownloadStatusText(DesktopDownloadStatus status);

struct DesktopDownloadTask
{
    QString taskId;
    QString url;
    QString title;
    std::optional<QString> posterUrl;
    DesktopDownloadStatus status = DesktopDownloadStatus::paused;
    qint64 downloadedBytes = 0;
    qint64 totalBytes = -1;
    qint64 speedBytesPerSec = 0;
    qint64 etaSeconds = -1;
    bool manualPaused = false;
    std::optional<QString> localPath;
    QString fileName;
    std::optional<QString> errorMessage;
    QDateTime updatedAt;
    // What the first answer said of the file's version: its strong ETag as sent (in quotes), else
    // its Last-Modified date; none when it gave neither. A resume sends it as If-Range. Lists of
    // earlier versions have none.
    std::optional<QString> validator;
    // The first answer's ETag when it was a weak one (W/"…"), as sent. It never goes out as
    // If-Range (a weak tag cannot match there); a resumed answer naming another tag is of another
    // file. Lists of earlier versions have none.
    std::optional<QString> weakEtag;

    // Fields to change in copyWith; what is not given is kept. errorMessage tells "not given"
    // (outer none) from "cleared" (an inner none, see noError).
    struct Changes
    {
        std::optional<QString> title;
        std::optional<QString> posterUrl;
        std::optional<DesktopDownloadStatus> status;
        std::optional<qint64> downloadedBytes;
        std::optional<qint64> totalBytes;
        std::optional<qint64> speedBytesPerSec;
        std::optional<qint64> etaSeconds;
        std::optional<bool> manualPaused;
        std::optional<QString> localPath;
        std::optional<std::optional<QString>> errorMessage;
        // An inner none clears them.
        std::optional<std::optional<QString>> validator;
        std::optional<std::optional<QString>> weakEtag;
    };
    // The value that clears errorMessage in Changes.
    static std::optional<QString> noError() { return std::nullopt; }

    // taskId, url and fileName are always kept.
    DesktopDownloadTask copyWith(const QDateTime &newUpdatedAt, const Changes &changes = {}) const;

    // downloadedBytes / totalBytes within 0..1; none when the total is not positive.
    std::optional<double> progress() const;
    // Progress in tenths of a percent, 0..1000.
    int progressTenths() const;

    boost::json::object toJson() const;
    // None when the value is not an object or one of the four required texts is blank.
    static std::optional<DesktopDownloadTask> fromJson(const boost::json::value &value);

    bool operator==(const DesktopDownloadTask &) const = default;
};

struct DesktopDownloadConfig
{
    QString downloadDirectory;

    DesktopDownloadConfig copyWith(const QString &newDownloadDirectory) const { return {newDownloadDirectory}; }
    boost::json::object toJson() const;
    static DesktopDownloadConfig fromJson(const boost::json::value &value);

    bool operator==(const DesktopDownloadConfig &) const = default;
};

struct DesktopDownloadSnapshot
{
    DesktopDownloadConfig config;
    QList<DesktopDownloadTask> tasks; // newest first
    QDateTime lastUpdatedAt;

    DesktopDownloadSnapshot copyWith(const QDateTime &newLastUpdatedAt,
                                     std::optional<DesktopDownloadConfig> newConfig = std::nullopt,
                                     std::optional<QList<DesktopDownloadTask>> newTasks = std::nullopt) const;

    int totalCount() const { return int(tasks.size()); }
    int activeCount() const;
    int doneCount() const;
    int stoppedCount() const;

    // The default folder, no tasks, the given time.
    static DesktopDownloadSnapshot defaultSnapshot(const QDateTime &now);

    boost::json::object toJson() const;
    static DesktopDownloadSnapshot fromJson(const boost::json::value &value);
    // The bytes of "downloads.json" for this snapshot (UTF-8, two-space indent).
    QByteArray encodeFile() const;

    bool operator==(const DesktopDownloadSnapshot &) const = default;
};

Q_DECLARE_METATYPE(DesktopDownloadSnapshot)

// Where the list file and the default download folder lie, and the small readers of the file.
namespace DesktopDownloadFiles {

// The current local time of the process's scheduler.
QDateTime nowLocal();

// Parts that are blank are dropped; trailing separators are removed from each; joined with the
// platform's separator ("\" on Windows, "/" elsewhere). A leading root separator is kept.
QString joinPath(const QStringList &parts);
inline QString joinPath(const QString &a, const QString &b)
{
    return joinPath(QStringList{a, b});
}
inline QString joinPath(const QString &a, const QString &b, const QString &c)
{
    return joinPath(QStringList{a, b, c});
}

// Trimmed; blank gives none.
std::optional<QString> normalizeOptional(const std::optional<QString> &text);

// HOME trimmed, else USERPROFILE trimmed, else the current directory (absolute).
QString homeDirectory();
// The folder of "downloads.json" (relative ".tarvio-desktop" when neither variable is set).
QString configRootDirectory();
QString stateFile();
QString defaultDownloadDirectory();

// Local ISO-8601 without a zone: yyyy-MM-ddTHH:mm:ss.mmm (microseconds only when not zero).
QString formatTime(const QDateTime &time);
// Reads a date, a date and time (fraction optional) and an optional zone; none when unreadable.
std::optional<QDateTime> parseTime(const QString &text);

} // namespace DesktopDownloadFiles
