#pragma once

#include "core/models/session.h"
#include "core/models/home_models.h"
#include "core/services/title/single_models.h"
#include "core/models/archive_launch_seed.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the title page shows, computed from the loaded detail and the opened card: the tabs, the
// display texts and the seeds of its archive links. Pure functions, no widgets.

// The title page's tabs, in their declared order (the tab view switches on the index).
enum class SingleTab : int { related = 0, download = 1, moreInfo = 2, userLists = 3, comments = 4 };

namespace TitleDisplay {

// "مطالب مرتبط", "باکس دانلود", …
QString tabLabel(SingleTab tab);
// The tab bar's fixed order: download, related, moreInfo, userLists, comments.
QList<SingleTab> tabBarOrder();
// Without a detail all five; with one, the bar order without related when it has none.
QList<SingleTab> availableTabsForDetail(const SingleDetail *detail);
// The tab when it is available for the detail, else the first available one.
SingleTab resolvedActiveTab(SingleTab tab, const SingleDetail &detail);

// Whose data the page holds: "guest" without a valid session, else the user id, ":" and the
// SHA-256 digest (hex) of the trimmed token, so the token itself is never kept in the key.
QString sessionKey(const std::optional<Session> &session);

// The trimmed title, with one blank and the trimmed release when the title does not hold it.
QString singleTitle(const QString &title, const OptionalText &release);
// singleTitle as the page shows it: a title with the release after it has each isolated, after
// the mark of the title's direction (the line's paragraph direction).
QString shownSingleTitle(const QString &title, const OptionalText &release);
// The first 19xx or 20xx year standing as a word of its own.
OptionalText extractYear(const OptionalText &text);
// The highest rate, the most votes and the longest running time a title can have: a number
// beyond them (or below zero) is no value and is not shown.
inline constexpr double kMaxImdbRate = 10.0;
inline constexpr double kMaxShownVotes = 1e9;
inline constexpr double kMaxRuntimeMinutes = 60000.0;

// The first number (ASCII digits, an optional point and more digits); none when a minus stands
// before it or it is above kMaxImdbRate.
OptionalText extractImdbRate(const OptionalText &text);
// The trimmed text, with " دقیقه" after it (the text isolated) unless it holds the word; none
// when it is a number alone (with the word or without) of no minutes, below zero or above
// kMaxRuntimeMinutes.
OptionalText runtimeWithMinute(const OptionalText &text);
// The vote count as sent, trimmed and capped; none when it is a number alone (thousands commas
// allowed) below zero or above kMaxShownVotes.
OptionalText shownVoteCount(const OptionalText &text);
// The most genres the page shows of a title (a genre text may hold any number of pieces).
inline constexpr qsizetype kMaxShownGenres = 24;
// The detail's genre list, else the genre text of the detail or the card split into names.
QStringList genres(const SingleDetail *detail, const HomeMediaItem &card);
// The names of a linked text: split at "،", "|", "•", " / ", " - " and ",", trimmed, empty pieces
// dropped; "ثبت نشده" and blank text give none.
QStringList splitArchiveItems(const OptionalText &text);
// A value that counts: not blank and not the placeholder "ثبت نشده".
bool hasValue(const OptionalText &text);
// Whether the title is a series: the detail's type, else season or episode labels.
bool isSeriesSingle(const SingleDetail *detail, const HomeMediaItem &card);

// One line of the more-information tab.
struct MoreInfoLine
{
    QString label;
    QString value;
    bool linked = false;
};
struct MoreInfoValues
{
    OptionalText episodeLabel, seasonLabel, broadcastDays, seriesStatus, network, country, year;
    QStringList genres;
    OptionalText language, imdbRate, imdbVotes, stars, ageRating, awards;
};
QList<MoreInfoLine> moreInfoLines(const MoreInfoValues &values);
// The archive field a more-information row links to ("کشور", "ژانر", "ستارگان", "سال"), if any.
OptionalText archiveFieldForLabel(const QString &label);

// Seeds of the archive links (none when the link's condition does not hold).
QString yearTextOf(const QString &text);
std::optional<ArchiveLaunchSeed> seedForField(const QString &label, const QString &value);
std::optional<ArchiveLaunchSeed> seedForGenre(const QString &genre);
std::optional<ArchiveLaunchSeed> seedForYear(const QString &yearText);
std::optional<ArchiveLaunchSeed> seedForUserList(const SingleUserListItem &list);
std::optional<ArchiveLaunchSeed> seedForSearch(const QString &query);

// The card a related-title tile shows.
HomeMediaItem relatedTileCard(const SingleRelatedItem &item);

// Everything the content view shows, preferring the detail and falling back on the card. Every
// text is cut to what a label of its kind shows (ShownText); the detail keeps the whole text.
struct SingleDisplayValues
{
    OptionalText loadError;
    QString posterUrl;
    QString backdropUrl;
    QString displayTitle;
    QString shownTitle;
    OptionalText faName;
    QString plot;
    OptionalText imdbRate;
    OptionalText voteCount;
    OptionalText runtime;
    OptionalText year;
    QStringList genres;
    OptionalText stars, director, writer, country;
    OptionalText seriesStatus, network, broadcastDays, language, ageRating, awards;
    qint64 satisfaction = 0, totalVotes = 0, likes = 0, dislikes = 0;
    bool inWatchlist = false;
    bool watchlistBusy = false;
    std::optional<bool> userVote;
    bool isSeries = false;
    SingleTab activeTab = SingleTab::download;
    QList<SingleTab> tabs;
    QList<SingleCastItem> cast;
    QList<SingleRelatedItem> related;
    QList<SingleUserListItem> lists;
    qint64 commentCount = 0;
    OptionalText lastCommentAuthor, lastCommentText;
    OptionalText notice1, notice2;
    OptionalText seasonLabel, episodeLabel;
    OptionalText trailerUrl;
    friend bool operator==(const SingleDisplayValues &, const SingleDisplayValues &) = default;
};

// The page state's counts and flags that overlay the detail's.
struct SingleStateOverlay
{
    OptionalText loadError;
    std::optional<qint64> likedCount, dislikedCount, totalVote, satisfaction;
    std::optional<bool> inWatchlist;
    bool watchlistBusy = false;
    std::optional<bool> postVote;
    SingleTab activeTab = SingleTab::download;
};

SingleDisplayValues displayValues(const SingleDetail *detail, const HomeMediaItem &card,
                                  const SingleStateOverlay &state);

} // namespace TitleDisplay
