#pragma once

#include "core/services/title/player_models.h"
#include "core/services/title/single_models.h"

#include <QList>
#include <QString>

// What the player page's tests share: the play links of a film, handed to the page ready-made.
namespace PlayerFixtures {

inline SingleMovieDownloadItem filmItem(const QString &quality, const QString &url, bool dubbed = false,
                                        qint64 resume = 0)
{
    SingleMovieDownloadItem item;
    item.quality = quality;
    item.url = url;
    item.dubbed = dubbed;
    item.currentTime = resume;
    return item;
}

// The sample film (title 101) on the service at the base, with its links already loaded.
inline SinglePlayerParams film(const QString &apiBase, QList<SingleMovieDownloadItem> items)
{
    SinglePlayerParams p;
    p.apiBase = apiBase;
    p.postId = 101;
    p.title = QStringLiteral("فیلم نمونه");
    SingleDownloadsData links;
    links.movieItems = items;
    p.preloadedPlayLinks = links;
    return p;
}

} // namespace PlayerFixtures
