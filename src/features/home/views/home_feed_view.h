#pragma once

#include "core/models/title_ref.h"
#include "features/home/home_feed_plan.h"

#include <QWidget>
#include <functional>

// The home section's content: the hero slider, then the feed's rails and notices, each followed by
// a gap of 28; or, with nothing to show, a card that offers the archive.
class HomeFeedView : public QWidget
{
    Q_OBJECT
public:
    explicit HomeFeedView(HomeFeedPlan plan, QWidget *parent = nullptr);

    OpenTitle onOpenTitle;
    std::function<void(const HomeRail &)> onOpenArchiveForRail;
    std::function<void()> onOpenArchive;

    // Builds the views (after the callbacks are set).
    void build();

    static constexpr int kGap = 28;
    static constexpr int kSideInset = 12;

private:
    QWidget *buildEmptyState();
    HomeFeedPlan m_plan;
};
