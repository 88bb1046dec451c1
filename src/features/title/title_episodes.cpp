/*
 * Turns a series' episode list into what the title page and its sheet show. One path scores watch
 * progress to pick the episode to play; another sorts or groups the list and picks the season to
 * open on. The tile texts rest on two shared steps: a percentage clamped to 0–100, which decides
 * caption and status, and a Numbering worked out from the lists, which shifts stored numbers for
 * display. Nothing is kept between calls, so the caller passes the same Numbering to each text
 * function to keep the numbers consistent.
 */
#include "features/title/title_episodes.h"

#include "core/text/bidi_text.h"

#include <algorithm>

namespace TitleEpisodes {

namespace {

// The gap between the two bonuses ranks a position above a percentage: 1 second scores
// 4,000,000,001, while 100 percent scores 3,000,000,100. Both exceed 32 bits, so the sums must
// stay in qint64.
constexpr qint64 kPositionBonus = 4'000'000'000;
constexpr qint64 kPercentBonus = 3'000'000'000;

qint64 playScore(const SingleSeriesEpisode &e)
{
    return e.currentSeconds >= 1 ? e.currentSeconds + kPositionBonus : e.percent + kPercentBonus;
}

// A strict order: for equal score, season and episode it returns false, so the caller keeps the
// one it met first.
bool beats(const SingleSeriesEpisode &candidate, const SingleSeriesEpisode &best)
{
    const qint64 a = playScore(candidate);
    const qint64 b = playScore(best);
    if (a != b)
        return a > b;
    if (candidate.season != best.season)
        return candidate.season > best.season;
    return candidate.episode > best.episode;
}

QString seasonWord(qint64 season, Numbering numbering)
{
    return QStringLiteral("فصل ") + QString::number(season + numbering.season);
}

} // namespace

std::optional<SingleSeriesEpisode> chooseEpisodeToPlay(const QList<SingleSeriesEpisode> &episodes)
{
    QList<SingleSeriesEpisode> candidates;
    for (const SingleSeriesEpisode &e : episodes)
        if (e.currentSeconds >= 1 || e.percent >= 1)
            candidates.append(e);
    // With no progress anywhere the whole list competes. Episodes at 0 percent then all score
    // 3,000,000,000, and the season and episode tie-breaks pick the last one.
    if (candidates.isEmpty())
        candidates = episodes;
    std::optional<SingleSeriesEpisode> best;
    for (const SingleSeriesEpisode &e : candidates)
        if (!best || beats(e, *best))
            best = e;
    return best;
}

QList<SingleSeriesEpisode> sortedEpisodes(QList<SingleSeriesEpisode> episodes)
{
    // Stable, so entries with the same season and episode number keep the order they came in.
    std::stable_sort(episodes.begin(), episodes.end(), [](const SingleSeriesEpisode &a, const SingleSeriesEpisode &b) {
        return a.season != b.season ? a.season < b.season : a.episode < b.episode;
    });
    return episodes;
}

std::map<qint64, QList<SingleSeriesEpisode>> groupedEpisodes(const QList<SingleSeriesEpisode> &episodes)
{
    std::map<qint64, QList<SingleSeriesEpisode>> groups;
    for (const SingleSeriesEpisode &e : episodes)
        groups[e.season].append(e);
    for (auto &[season, list] : groups)
        std::stable_sort(list.begin(), list.end(), [](const SingleSeriesEpisode &a, const SingleSeriesEpisode &b) {
            return a.episode < b.episode;
        });
    return groups;
}

// The list must already be sorted: the backward walk takes the first episode with progress as the
// latest one. With season 1 episode 3 half watched and season 2 untouched, it returns 1, not 2.
std::optional<qint64> resolveInitialSeason(const QList<SingleSeriesEpisode> &sorted,
                                           std::optional<qint64> currentSeason)
{
    if (sorted.isEmpty())
        return std::nullopt;
    if (currentSeason && std::any_of(sorted.begin(), sorted.end(), [&](const SingleSeriesEpisode &e) {
            return e.season == *currentSeason;
        }))
        return currentSeason;
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        if (it->linePercent() > 0)
            return it->season;
    // Scans every episode rather than taking the last, so this fallback does not depend on the
    // order.
    qint64 highest = sorted.first().season;
    for (const SingleSeriesEpisode &e : sorted)
        highest = std::max(highest, e.season);
    return highest;
}

Numbering numberingOf(const QList<SingleSeriesEpisode> &all, const QList<SingleSeriesEpisode> &seasonEpisodes)
{
    // A single 0 in the field marks the list as counted from 0. Seasons 1 and 2 get nothing added;
    // episodes 0, 1 and 2 get 1 and show as 1, 2 and 3.
    const auto countsFromZero = [](const QList<SingleSeriesEpisode> &list, qint64 SingleSeriesEpisode::*field) {
        return list.isEmpty()
            || std::any_of(list.begin(), list.end(), [field](const SingleSeriesEpisode &e) { return e.*field == 0; });
    };
    Numbering n;
    n.season = countsFromZero(all, &SingleSeriesEpisode::season) ? 1 : 0;
    n.episode = countsFromZero(seasonEpisodes, &SingleSeriesEpisode::episode) ? 1 : 0;
    return n;
}

int episodeProgressPercent(const SingleSeriesEpisode &episode)
{
    // Caption, completion and status all go through this clamp, so a value outside the range never
    // reaches a text.
    return int(std::clamp<qint64>(episode.linePercent(), 0, 100));
}

bool episodeIsCompleted(const SingleSeriesEpisode &episode)
{
    return episodeProgressPercent(episode) >= 90;
}

QString displaySeasonTitleForEpisode(const SingleSeriesEpisode &episode, Numbering numbering)
{
    const QString title = episode.seasonTitle.trimmed();
    return title.isEmpty() ? seasonWord(episode.season, numbering) : title;
}

QString displaySeasonTitleForEpisodes(const QList<SingleSeriesEpisode> &episodes, qint64 season, Numbering numbering)
{
    // The first episode's own season title or number names the whole group; the season argument
    // counts only for an empty list.
    return episodes.isEmpty() ? seasonWord(season, numbering)
                              : displaySeasonTitleForEpisode(episodes.first(), numbering);
}

QString pickKey(const SingleSeriesEpisode &episode)
{
    return QString::number(episode.season) + u':' + QString::number(episode.episode);
}

int gridColumns(int width)
{
    // Integer division counts whole 320 px steps: 700 gives 2, 200 gives 0 and is raised to 1,
    // 1600 gives 5 and is cut to 3.
    return std::clamp(width / 320, 1, 3);
}

QString sheetTitle(const QString &title)
{
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("انتخاب قسمت") : trimmed;
}

QString sheetSummary(int episodeCount, int seasonCount)
{
    if (episodeCount <= 0)
        return QStringLiteral(
            "فصل و قسمت‌های این عنوان همینجا نمایش داده می‌شود.");
    return QString::number(episodeCount) + QStringLiteral(" قسمت در ") + QString::number(seasonCount)
        + QStringLiteral(" فصل. یک قسمت را برای پخش انتخاب کنید.");
}

qint64 shownEpisodeNumber(const SingleSeriesEpisode &episode, Numbering numbering)
{
    return episode.episode + numbering.episode;
}

QString episodeTitle(const SingleSeriesEpisode &episode, Numbering numbering)
{
    const QString title = episode.displayTitle.trimmed();
    return title.isEmpty() ? QStringLiteral("قسمت ") + QString::number(shownEpisodeNumber(episode, numbering)) : title;
}

QString episodeLine(const SingleSeriesEpisode &episode, Numbering numbering)
{
    // The season title may run in either direction; isolated, it cannot reorder the bullet and the
    // number after it.
    return BidiText::isolate(displaySeasonTitleForEpisode(episode, numbering)) + QStringLiteral(" • قسمت ")
        + QString::number(shownEpisodeNumber(episode, numbering));
}

QString progressCaption(const SingleSeriesEpisode &episode, bool isCurrent)
{
    const int p = episodeProgressPercent(episode);
    // Tested before the plain percentage, since 95 is also above 0 and would otherwise read as
    // partly watched.
    if (episodeIsCompleted(episode))
        return QStringLiteral("مشاهده کامل");
    if (p > 0)
        return QStringLiteral("%") + QString::number(p)
            + QStringLiteral(" مشاهده شده"); // the sign at the number's left
    return isCurrent ? QString() : QStringLiteral("هنوز پخش نشده");
}

EpisodeStatus episodeStatus(const SingleSeriesEpisode &episode, bool isCurrent)
{
    // Being current wins over any progress, so a finished episode played again reads as playing.
    if (isCurrent)
        return EpisodeStatus::current;
    if (episodeIsCompleted(episode))
        return EpisodeStatus::completed;
    if (episodeProgressPercent(episode) > 0)
        return EpisodeStatus::inProgress;
    return EpisodeStatus::ready;
}

QString statusText(EpisodeStatus status)
{
    switch (status) {
    case EpisodeStatus::current:
        return QStringLiteral("در حال پخش");
    case EpisodeStatus::completed:
        return QStringLiteral("دیده شده");
    case EpisodeStatus::inProgress:
        return QStringLiteral("ادامه پخش");
    case EpisodeStatus::ready:
        // Leaves the switch for the shared return below, which also gives any value outside the
        // enum a text.
        break;
    }
    return QStringLiteral("آماده پخش");
}

} // namespace TitleEpisodes
