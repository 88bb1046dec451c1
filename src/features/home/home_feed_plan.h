#pragma once

#include "core/models/home_models.h"
#include "core/models/archive_launch_seed.h"

#include <QList>
#include <QString>
#include <optional>

// What the home section shows, decided from the feed alone: the hero rail and its titles, the
// sections below it, and what a rail's see-all opens in the archive.
struct HomeFeedPlan
{
    HomeRail heroRail;
    QList<HomeMediaItem> heroItems; // at most kMaxHeroItems
    QList<HomeFeedSection> sections; // the feed less the hero rail
    bool empty = false; // nothing at all: the empty state with its archive button

    static constexpr int kMaxHeroItems = 12;
    static HomeFeedPlan build(const HomeViewData &data);
};

namespace HomeFeedRules {

// Arabic yeh and kaf become their Persian forms, non-joiners become spaces, then trimmed.
QString normalizeRailTitle(const QString &title);
bool isSeriesRail(const HomeRail &rail);
std::optional<QString> categorySlugForRail(const QString &normalizedTitle, bool isSeries);
// The archive seed of a rail's see-all action.
ArchiveLaunchSeed seedForRail(const HomeRail &rail);

} // namespace HomeFeedRules
