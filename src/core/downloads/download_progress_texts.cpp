/*
 * Turns a download's numbers into the text shown for it. The formatters pick a unit or a layout by
 * comparing the value with fixed thresholds; desktopDownloadInfoLine joins their results according
 * to the task's status, and desktopDownloadSummaryText joins the snapshot's counts. Nothing is
 * kept between calls.
 */
#include "core/downloads/download_progress_texts.h"

#include <algorithm>

namespace DownloadProgressTexts {

namespace {
constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kGiB = 1024 * 1024 * 1024;

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
} // namespace

// The units are tried from the largest down, so the first threshold reached decides: 1572864 is
// below kGiB but reaches kMiB and gives "1.5 MB". A negative count gets a text of its own instead
// of a number.
QString formatBytes(qint64 n)
{
    if (n < 0)
        return QStringLiteral("نامشخص");
    if (n >= kGiB)
        return fixed(double(n) / double(kGiB), 2) + QStringLiteral(" GB");
    if (n >= kMiB)
        return fixed(double(n) / double(kMiB), 1) + QStringLiteral(" MB");
    if (n >= kKiB)
        return fixed(double(n) / double(kKiB), 0) + QStringLiteral(" KB");
    return QString::number(n) + QStringLiteral(" B");
}

QString formatSpeed(qint64 n)
{
    // Zero and negative speeds read the same here, unlike formatBytes, which keeps 0 and negative
    // counts apart.
    if (n < 1)
        return QStringLiteral("0 B/s");
    if (n >= kGiB)
        return fixed(double(n) / double(kGiB), 1) + QStringLiteral(" G/s");
    if (n >= kMiB)
        return fixed(double(n) / double(kMiB), 1) + QStringLiteral(" M/s");
    if (n >= kKiB)
        return fixed(double(n) / double(kKiB), 1) + QStringLiteral(" K/s");
    return QString::number(n) + QStringLiteral(" B/s");
}

QString formatEta(qint64 s)
{
    if (s < 0)
        return QStringLiteral("\u2014");
    if (s < 60)
        return QString::number(s) + u's';
    // Minutes are not carried into hours: 3725 seconds gives "62:05". The padding only widens, so
    // 100 minutes or more keep all their digits.
    return twoDigits(s / 60) + u':' + twoDigits(s % 60);
}

QString formatPercent(qint64 tenths)
{
    // The clamp keeps the result between "0%" and "100%". 425 tenths splits into 42 and 5 and
    // gives "42.5%"; a zero tenth is dropped, so 420 gives "42%".
    const qint64 t = std::clamp<qint64>(tenths, 0, 1000);
    const qint64 whole = t / 10;
    const qint64 tenth = t % 10;
    if (tenth == 0)
        return QString::number(whole) + u'%';
    return QString::number(whole) + u'.' + QString::number(tenth) + u'%';
}

} // namespace DownloadProgressTexts

using namespace DownloadProgressTexts;

QString desktopDownloadInfoLine(const DesktopDownloadTask &task)
{
    const QString d = formatBytes(task.downloadedBytes);
    // A total below 1 counts as not known; the cases below then fall back on the downloaded bytes
    // alone.
    const std::optional<QString> t =
        task.totalBytes >= 1 ? std::optional<QString>(formatBytes(task.totalBytes)) : std::nullopt;
    switch (task.status) {
    case DesktopDownloadStatus::downloading:
        return formatSpeed(task.speedBytesPerSec) + QStringLiteral(" + ") + formatPercent(task.progressTenths())
            + QStringLiteral("   ") + formatEta(task.etaSeconds);
    case DesktopDownloadStatus::completed:
        return t.value_or(d) + QStringLiteral("   تکمیل شد");
    case DesktopDownloadStatus::paused:
        if (!t)
            return d + QStringLiteral("   متوقف");
        return d + QStringLiteral(" / ") + *t + QStringLiteral("   متوقف");
    case DesktopDownloadStatus::failed:
        // The task's own message replaces the whole line; a missing or blank one gives way to the
        // byte count.
        if (task.errorMessage && !task.errorMessage->trimmed().isEmpty())
            return task.errorMessage->trimmed();
        return d + QStringLiteral("   ناموفق");
    }
    return d;
}

QString desktopDownloadSummaryText(const DesktopDownloadSnapshot &snapshot)
{
    if (snapshot.totalCount() == 0)
        return QStringLiteral("هنوز دانلودی شروع نشده است.");
    const QString tail = QString::number(snapshot.doneCount()) + QStringLiteral(" دانلود تکمیل شده \u2022 ")
        + QString::number(snapshot.stoppedCount()) + QStringLiteral(" متوقف");
    if (snapshot.activeCount() == 0)
        return tail;
    return QString::number(snapshot.activeCount()) + QStringLiteral(" دانلود فعال \u2022 ") + tail;
}
