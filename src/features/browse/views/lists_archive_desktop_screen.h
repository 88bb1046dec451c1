#pragma once

#include "features/browse/lists_archive_desktop_screen_state.h"
#include "ui/navigation/screen_context.h"
#include "features/browse/views/lazy_grid_view.h"
#include "features/browse/views/paged_grid_parts.h"

#include <QPointer>
#include <QWidget>

// The public lists archive: the lists users made public as a grid of cards with a mosaic of their
// posters, 12 a page as the grid scrolls; a list with an id opens the archive filtered by it
// through the navigator. Its state (the lists, the paging) is a ListsArchiveDesktopScreenState.
class ListsArchiveDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 1680;

    // Nothing loads before the first setContext.
    explicit ListsArchiveDesktopScreen(ScreenContext context, QWidget *parent = nullptr);
    ~ListsArchiveDesktopScreen() override;

    // The shell's context of the moment: the first one, or a changed trimmed base, starts over.
    void setContext(ScreenContext context);

    // The grid at an available width (content capped at 1680 and centred).
    static LazyGridView::Metrics gridMetrics(int width);
    // The mosaic's height inside a card of the given width.
    static double mosaicHeight(double cardWidth);

    ListsArchiveDesktopScreenState &state() { return *m_state; }
    const ListsArchiveDesktopScreenState &state() const { return *m_state; }

private:
    void rebuild();

    QPointer<Navigator> m_navigator;
    ListsArchiveDesktopScreenState *m_state;
    BrowseParts::GridFill m_gridFill;

    BrowseParts::StateStack *m_body;
    BrowseParts::GridPage *m_gridPage;
    LazyGridView *m_grid;
};
