#pragma once

#include "core/services/title/single_models.h"

#include <QString>
#include <optional>

// What the player plays: the title's or episode's own streams, or the title's trailer.
enum class PlayerLaunchMode {
    online,
    trailer,
};

// The player page's description, fixed for the page's life. `season` and `part` are positions in
// the play links' lists (shown plus one); they, `episodeTitle` and `seasonTitle` are set only for
// an episode, `preloadedPlayLinks` only for online play. `episodeProgressSeconds` is the episode's
// own watch progress as the episode list gives it (0 for one never watched): an episode starts
// there, whatever the play links say of the title as a whole.
struct SinglePlayerParams
{
    QString apiBase;
    qint64 postId = 0;
    QString title;
    PlayerLaunchMode launchMode = PlayerLaunchMode::online;
    QString postType = QStringLiteral("post");
    std::optional<qint64> season;
    std::optional<qint64> part;
    OptionalText episodeTitle;
    OptionalText seasonTitle;
    OptionalText trailerUrl;
    std::optional<SingleDownloadsData> preloadedPlayLinks;
    std::optional<qint64> episodeProgressSeconds;

    bool isSeries() const { return postType == u"series"; }
};
