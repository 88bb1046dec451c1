#pragma once

#include "core/services/title/single_models.h"

#include <QRgb>
#include <QString>
#include <initializer_list>

// What the user reads of a download box or of the play links (they share the records): the version
// label and its accent colour, the file title handed to the download manager, the description line
// of the method sheet, the request of each episode link, and the three judgements over a whole box.
// Pure functions: no state, no files, no network.
namespace DownloadLabels {

// One file offered for download: the address as the record gives it, the title for the download
// manager and the description line under the method sheet's heading.
struct DownloadRequest
{
    QString url;
    QString fileTitle;
    QString subtitle;
};

// Which accent a download version is shown in; the views give each its colour.
enum class DownloadAccent { dubbed, hardsub, inHouseEncode, noSubtitle, other };

// "Tarvio" for the in-house encoder in any case, else the name unchanged (callers trim it).
QString normalizeEncoderName(const QString &name);
// A type text that names a dubbed version ("dub", "dubbed", "duble", …).
bool isDubbedPlayerType(const OptionalText &type);
bool isDubbedPlayerVariant(bool dubbed, const OptionalText &subtitleLabel, const OptionalText &subtitleType,
                           const OptionalText &version);
// "دوبله", "هاردساب", "انکود اختصاصی", "بدون زیرنویس", "اصلی", or none.
OptionalText guessDownloadVersionLabel(bool dubbed, const OptionalText &encoder, const OptionalText &subtitleLabel,
                                       const OptionalText &subtitleType, const OptionalText &version);
DownloadAccent downloadAccent(bool dubbed, const OptionalText &encoder, const OptionalText &subtitleLabel,
                              const OptionalText &subtitleType, const OptionalText &version);
// The version text of a film row or a quality panel: its own label, its subtitle label, else the
// guessed label.
OptionalText versionTextOf(const SingleMovieDownloadItem &item);
OptionalText versionTextOf(const SingleSeriesQualityItem &item);

QString buildDownloadFileTitle(const OptionalText &title, const OptionalText &quality,
                               const OptionalText &extraTitle = std::nullopt,
                               const OptionalText &versionLabel = std::nullopt);
QString buildDownloadSubtitle(const OptionalText &quality, const OptionalText &extraTitle = std::nullopt,
                              const OptionalText &versionLabel = std::nullopt);

QString normalizeSeasonDownloadLabel(const QString &seasonName);
QString normalizeEpisodeDownloadLabel(const QString &episodeLabel, int position);
QString buildEpisodeDownloadDescriptor(const QString &episodeLabel, int position, const QString &seasonName);
DownloadRequest buildEpisodeDownloadRequest(const OptionalText &title, int index, const SingleEpisodeDownloadLink &link,
                                            const OptionalText &quality, const QString &seasonName);

// Whether the box holds a source open to the user: a film item with access and a non-blank
// address, or a quality item with access and a link with a non-blank address.
bool singleDownloadsHasAccessibleOnlineSource(const SingleDownloadsData &data);
// Whether any film or quality item of the box is locked (its access is not granted).
bool singleDownloadsHasLockedOnlineSource(const SingleDownloadsData &data);
// Whether the box's messages and the notices of its locked items speak of a subscription.
bool singleDownloadsSuggestsSubscriptionRequired(const SingleDownloadsData &data);

} // namespace DownloadLabels
