#pragma once

#include "core/models/library_models.h"
#include "features/browse/history_desktop_screen_state.h"
#include "ui/navigation/screen_context.h"
#include "features/browse/views/lazy_grid_view.h"
#include "features/browse/views/paged_grid_parts.h"

#include <QWidget>

#include <QCoroTask>

namespace ListScreenParts {
class ScreenPages;
}

// The watch history: a grid of the titles the user started watching, each with its watched share.
// A card opens a small dialog to continue watching the title (through the navigator) or to remove
// it from the history.
// Pages of 40 follow while the grid is within 700 px of its end, scrolled there or not yet filling
// the view (the state, HistoryDesktopScreenState, holds them). Cards are built as they come near
// the view.
class HistoryDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 280;
    static constexpr double kCellAspect = 1.72;
    // Around the grid, as around the other sections.
    static constexpr int kOuterMargin = 24;

    // It starts at once with the context's session (none: the sign-in prompt). Any change of the
    // refresh counter reloads the history from its first page.
    explicit HistoryDesktopScreen(ScreenContext context, int refreshTick = 0, QWidget *parent = nullptr);

    // The host rebuilt the screen: it starts over when the trimmed base, the user, the token or the
    // refresh counter differ from before.
    void setContext(ScreenContext context, int refreshTick);

    // Columns for an available width: width / 280, held between 2 and 5.
    static int columnsFor(int width);
    // The grid's geometry at a width (the outer margins included).
    static LazyGridView::Metrics gridMetrics(int width);

    // The actions dialog of one card (what a tap on the card opens).
    void showActions(const HistoryMediaItem &entry);

    HistoryDesktopScreenState &state() { return *m_state; }
    const HistoryDesktopScreenState &state() const { return *m_state; }

private:
    QCoro::Task<> runActions(HistoryMediaItem entry);
    void rebuild();
    QWidget *makeCard(int index, QWidget *parent);
    // The navigator's sign-in page (nothing once the navigator is gone).
    void requireLogin();

    // The navigator the screen asks for sign-in and title pages (the state holds the rest).
    QPointer<Navigator> m_navigator;
    HistoryDesktopScreenState *m_state;
    BrowseParts::GridFill m_gridFill;

    ListScreenParts::ScreenPages *m_pages = nullptr;
    LazyGridView *m_grid = nullptr;
    QWidget *m_pill = nullptr;
};
