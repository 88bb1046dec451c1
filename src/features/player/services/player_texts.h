#pragma once

#include "core/services/title/player_models.h"

#include <QString>
#include <optional>

// The player's own texts: the top bar's title and episode line, and time texts; and where a seek
// step lands.
namespace PlayerTexts {

// Whether the page shows the series controls (online play of a series).
bool hasSeriesControls(const SinglePlayerParams &params);
// The trimmed title, or "در حال پخش".
QString playerTitleText(const SinglePlayerParams &params);
OptionalText normalizedPlayerSeasonTitle(const SinglePlayerParams &params);
OptionalText normalizedPlayerEpisodeToken(const SinglePlayerParams &params);
// The season title and the episode token joined by " • "; empty without series controls.
QString playerEpisodeMetaLine(const SinglePlayerParams &params);
// "mm:ss" below an hour, else "hh:mm:ss".
QString formatDuration(qint64 milliseconds);
// Where a step of delta seconds from position lands: not before the start, nor past the duration
// when one is known (above 0).
double seekTarget(double position, double delta, double duration);

} // namespace PlayerTexts
