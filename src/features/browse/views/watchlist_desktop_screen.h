#pragma once

#include "core/models/library_models.h"
#include "features/browse/watchlist_desktop_screen_state.h"
#include "ui/navigation/screen_context.h"
#include "features/browse/views/lazy_grid_view.h"
#include "features/browse/views/paged_grid_parts.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

// The watchlist section of the home shell: a poster grid of the titles the signed-in user marked,
// 40 a page as the grid scrolls, from which a title opens (through the navigator) or leaves the list.
// Its state (the titles, the paging, the removals) is a WatchlistDesktopScreenState.
class WatchlistDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    // Nothing loads before the first setContext.
    explicit WatchlistDesktopScreen(ScreenContext context, QWidget *parent = nullptr);
    ~WatchlistDesktopScreen() override;

    // New inputs from the shell: the first ones, a changed trimmed base, user id, token or refresh
    // counter start over.
    void setContext(ScreenContext context, int refreshTick);

    // The grid's geometry at a width: 3 to 7 columns of posters 150/94 as tall as wide.
    static LazyGridView::Metrics gridMetrics(int width);

    WatchlistDesktopScreenState &state() { return *m_state; }
    const WatchlistDesktopScreenState &state() const { return *m_state; }

private:
    QCoro::Task<> showItemMenu(QPoint windowPos, QueryMediaItem entry);
    void rebuild();
    QWidget *makeTile(int index, const LazyGridView::Metrics &metrics, QWidget *parent);
    // The navigator's sign-in page and title page (nothing once the navigator is gone).
    void requireLogin();
    void openTitle(const QueryMediaItem &entry);

    QPointer<Navigator> m_navigator;
    WatchlistDesktopScreenState *m_state;

    BrowseParts::StateStack *m_body;
    BrowseParts::GridPage *m_gridPage;
    LazyGridView *m_grid;
    BrowseParts::GridFill m_gridFill;
};
