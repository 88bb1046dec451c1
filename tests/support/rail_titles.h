#pragma once

#include "app/tarvio_app.h"
#include "app_window_parts.h"
#include "core/models/home_models.h"
#include "features/home/views/home_screen.h"
#include "features/home/views/poster_rail.h"
#include "features/title/views/media_single_screen.h"
#include "run_task.h"
#include "ui/cards/poster_tile.h"
#include "ui/page_stack.h"

#include <QAbstractButton>
#include <QTest>
#include <functional>

// A title opened from a poster of the home feed's rails: the poster's caption (its accessible name)
// and the page it opened.
struct RailTitle
{
    QString caption;
    MediaSingleScreen *page = nullptr;
};

// Clicks the shown posters of the home feed's rails in turn until one opens a title whose card
// passes `wanted`; a page that is not wanted is left by its back button. The page is null when no
// poster opened a wanted one.
inline RailTitle openRailTitle(TarvioApp *window, const std::function<bool(const HomeMediaItem &)> &wanted)
{
    const auto topTitle = [window] { return topPageOf<MediaSingleScreen>(*window); };
    auto *home = window->findChild<HomeScreen *>();
    if (!home)
        return {};
    for (int tried = 0;; ++tried) {
        // The posters asked again each time: the feed may have built its rails anew meanwhile.
        QList<PosterTile *> shown;
        for (PosterRail *rail : home->findChildren<PosterRail *>())
            for (PosterTile *tile : rail->findChildren<PosterTile *>())
                if (tile->isVisible())
                    shown.append(tile);
        if (tried >= shown.size())
            return {};
        PosterTile *tile = shown.at(tried);
        const QString caption = tile->accessibleName();
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        if (!TestTasks::waitUntil([&] { return topTitle() != nullptr; }))
            return {};
        MediaSingleScreen *page = topTitle();
        if (wanted(page->state().item()))
            return RailTitle{caption, page};
        auto *back = page->findChild<QAbstractButton *>(QStringLiteral("topBarBack"));
        if (!back)
            return {};
        QTest::mouseClick(back, Qt::LeftButton);
        if (!TestTasks::waitUntil([&] { return pagesOf(*window)->depth() == 1; }))
            return {};
    }
}
