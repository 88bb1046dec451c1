#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Records of the title page and the player, as the title service reads them from the service's
// answers. Plain values: built once by the readers, never changed afterwards.

using OptionalText = std::optional<QString>;

struct SingleCastItem
{
    QString name;
    OptionalText role;
    OptionalText photoUrl;
    friend bool operator==(const SingleCastItem &, const SingleCastItem &) = default;
};

struct SingleRelatedItem
{
    qint64 postId = 0;
    QString title;
    OptionalText posterUrl;
    OptionalText release;
    OptionalText genre;
    OptionalText imdbRate;
    friend bool operator==(const SingleRelatedItem &, const SingleRelatedItem &) = default;
};

struct SingleListPreviewItem
{
    OptionalText posterUrl;
    friend bool operator==(const SingleListPreviewItem &, const SingleListPreviewItem &) = default;
};

struct SingleUserListItem
{
    qint64 listId = 0;
    QString title;
    OptionalText author;
    OptionalText date;
    QList<SingleListPreviewItem> previews;
    friend bool operator==(const SingleUserListItem &, const SingleUserListItem &) = default;
};

struct SingleDetail
{
    OptionalText type;
    OptionalText title;
    OptionalText faName;
    OptionalText plot;
    OptionalText backdropUrl;
    OptionalText posterUrl;
    OptionalText release;
    OptionalText durationText;
    OptionalText genresText;
    QStringList genres;
    OptionalText country;
    OptionalText director;
    OptionalText writer;
    OptionalText stars;
    OptionalText seriesStatus;
    OptionalText network;
    OptionalText broadcastDays;
    OptionalText language;
    OptionalText ageRating;
    OptionalText awards;
    OptionalText imdbRate;
    OptionalText vote;
    qint64 likedCount = 0;
    qint64 dislikedCount = 0;
    qint64 totalVote = 0;
    qint64 satisfaction = 0;
    bool inWatchlist = false;
    OptionalText seasonLabel;
    OptionalText episodeLabel;
    OptionalText trailerUrl;
    OptionalText notice1;
    OptionalText notice2;
    qint64 commentCount = 0;
    OptionalText lastCommentAuthor;
    OptionalText lastCommentText;
    QList<SingleCastItem> cast;
    QList<SingleRelatedItem> related;
    QList<SingleUserListItem> includedLists;
};

struct SingleCommentItem
{
    QString id;
    OptionalText author;
    OptionalText date;
    OptionalText text;
    qint64 likedCount = 0;
    qint64 dislikedCount = 0;
    bool spoiler = false;
    OptionalText userId;
    QList<SingleCommentItem> replies;
};

struct SingleSendCommentResult
{
    bool ok = false;
    QString message;
    std::optional<SingleCommentItem> comment;
};

struct SingleCommentVoteResult
{
    bool ok = false;
    QString vote;
    qint64 likedCount = 0;
    qint64 dislikedCount = 0;
    QString message;
};

struct SinglePostVoteResult
{
    bool ok = false;
    QString vote;
    qint64 likedCount = 0;
    qint64 dislikedCount = 0;
    qint64 totalVote = 0;
    qint64 satisfaction = 0;
    QString message;
    // Whether the answer named the like or dislike count (a refusal may carry none).
    bool hasCounts = false;
};

struct SingleEpisodeDownloadLink
{
    QString title;
    OptionalText faSubtitleUrl;
    OptionalText enSubtitleUrl;
    QString url;
    // The episode's number as the answer gives it (its key, or its place in a list), the same
    // number the episode list reads; none when the answer gives none.
    std::optional<qint64> episode = std::nullopt;
};

struct SingleSeriesQualityItem
{
    OptionalText quality;
    OptionalText size;
    OptionalText encoder;
    qint64 count = 0;
    bool access = true;
    bool dubbed = false;
    OptionalText version;
    OptionalText versionLabel;
    OptionalText labelSubtitle;
    OptionalText subscribedText;
    OptionalText subscribedLink;
    OptionalText subscribedLinkText;
    QList<SingleEpisodeDownloadLink> links;
    OptionalText faSubtitle;
    OptionalText enSubtitle;
    OptionalText subtitleColor;
    OptionalText subtitleSize;
    OptionalText subtitleBackground;
    OptionalText subtitleFont;
    qint64 currentTime = 0;
};

struct SingleSeasonDownloadGroup
{
    QString name;
    QList<SingleSeriesQualityItem> items;
    // The season's number as the answer gives it (its key, or its place in a list), the same
    // number the episode list reads; none when the answer gives none.
    std::optional<qint64> number = std::nullopt;
};

struct SingleMovieDownloadItem
{
    OptionalText quality;
    OptionalText description;
    OptionalText encoder;
    OptionalText size;
    bool dubbed = false;
    OptionalText labelSubtitle;
    OptionalText subtitleType;
    QString url;
    OptionalText linkButtonText;
    OptionalText version;
    QString versionLabel;
    bool access = true;
    OptionalText faSubtitle;
    OptionalText enSubtitle;
    OptionalText subtitleColor;
    OptionalText subtitleSize;
    OptionalText subtitleBackground;
    OptionalText subtitleFont;
    qint64 currentTime = 0;
    qint64 duration = 0;
};

struct SingleDownloadsData
{
    OptionalText topMessage;
    OptionalText message;
    qint64 resumeSeconds = 0;
    QList<SingleMovieDownloadItem> movieItems;
    QList<SingleSeasonDownloadGroup> seasons;

    bool isEmpty() const { return movieItems.isEmpty() && seasons.isEmpty(); }
};

struct SingleSeriesEpisode
{
    qint64 season = 0;
    qint64 episode = 0;
    QString seasonTitle;
    qint64 currentSeconds = 0;
    qint64 durationSeconds = 0;
    bool watched = false;
    qint64 percent = 0;
    OptionalText rawTitle;
    QString displayTitle;

    // The share shown on the progress line: from the times when both are known, else the percent.
    qint64 linePercent() const;
};

struct SingleSeriesEpisodesData
{
    OptionalText message;
    QList<SingleSeriesEpisode> episodes;
};

struct SinglePlaysetData
{
    int quality = 0;
    QString subtitleSize = QStringLiteral("28.96");
    QString subtitleColor = QStringLiteral("#FFFFFF");
    QString subtitleBackground = QStringLiteral("rgba(0, 0, 0, 0.5)");
};
