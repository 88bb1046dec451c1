#pragma once

#include "core/downloads/desktop_download_models.h"

#include <QString>

// The status line under each download and the one-line summary of the list. ASCII digits, a full
// stop as the decimal mark, Persian words.
QString desktopDownloadInfoLine(const DesktopDownloadTask &task);
QString desktopDownloadSummaryText(const DesktopDownloadSnapshot &snapshot);

namespace DownloadProgressTexts {

QString formatBytes(qint64 bytes);
QString formatSpeed(qint64 bytesPerSecond);
QString formatEta(qint64 seconds);
QString formatPercent(qint64 tenths);

} // namespace DownloadProgressTexts
