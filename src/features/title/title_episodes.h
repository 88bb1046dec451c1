#pragma once

#include "core/services/title/single_models.h"

#include <QList>
#include <QString>
#include <map>
#include <optional>

// What the title page and its episodes sheet make of a series' episode list: the episode that play
// starts, the seasons and their order, and the texts and colours of an episode tile. Pure
// functions over the list; season and episode numbers are the stored ones, shown plus one.
namespace TitleEpisodes {

// The episode the play button starts: the furthest watched position, else the highest percentage
// (a position beats any percentage); ties go to the later season, then the later episode. Without
// any progress, the last episode of the last season. None for an empty list.
std::optional<SingleSeriesEpisode> chooseEpisodeToPlay(const QList<SingleSeriesEpisode> &episodes);

// The episodes ordered by season, then episode.
QList<SingleSeriesEpisode> sortedEpisodes(QList<SingleSeriesEpisode> episodes);
// Each season's episodes in episode order, the seasons ascending.
std::map<qint64, QList<SingleSeriesEpisode>> groupedEpisodes(const QList<SingleSeriesEpisode> &episodes);
// The season the sheet shows first (over the sorted list): the given current season when some
// episode has it, else the season of the latest episode with progress, else the highest season.
std::optional<qint64> resolveInitialSeason(const QList<SingleSeriesEpisode> &sorted,
                                           std::optional<qint64> currentSeason);

// What is added to a stored season or episode number to show it: one for numbers counted from 0
// (list positions, or keys that start at 0), none for keys the service counts from 1, so that
// the badge of "قسمت 1" reads 1. A list holding a 0 counts from 0; an empty one too.
struct Numbering
{
    qint64 season = 1;
    qint64 episode = 1;
};
// The numbering of one season's episodes among all episodes of the title.
Numbering numberingOf(const QList<SingleSeriesEpisode> &all, const QList<SingleSeriesEpisode> &seasonEpisodes);

int episodeProgressPercent(const SingleSeriesEpisode &episode);
// Watched to 90 % or more.
bool episodeIsCompleted(const SingleSeriesEpisode &episode);
QString displaySeasonTitleForEpisode(const SingleSeriesEpisode &episode, Numbering numbering = {});
QString displaySeasonTitleForEpisodes(const QList<SingleSeriesEpisode> &episodes, qint64 season,
                                      Numbering numbering = {});
// season ":" episode, the stored numbers.
QString pickKey(const SingleSeriesEpisode &episode);

// The grid's columns for its width: one per whole 320 px, one to three.
int gridColumns(int width);

// Texts of the sheet.
QString sheetTitle(const QString &title);
QString sheetSummary(int episodeCount, int seasonCount);
QString episodeTitle(const SingleSeriesEpisode &episode, Numbering numbering = {});
QString episodeLine(const SingleSeriesEpisode &episode, Numbering numbering = {});
qint64 shownEpisodeNumber(const SingleSeriesEpisode &episode, Numbering numbering = {});
// The caption under a tile's title: how much of the episode was watched, the playing episode's
// too (watched to the end it reads as watched in full). Before any progress the playing episode's
// caption is empty: "not played yet" never stands beside "playing".
QString progressCaption(const SingleSeriesEpisode &episode, bool isCurrent);

// The status chip of a tile, the first that holds.
enum class EpisodeStatus {
    current,
    completed,
    inProgress,
    ready,
};
EpisodeStatus episodeStatus(const SingleSeriesEpisode &episode, bool isCurrent);
QString statusText(EpisodeStatus status);

} // namespace TitleEpisodes
