#pragma once

#include "core/models/catalogue_models.h"
#include "ui/browse_page.h"
#include "core/async/paged_loader.h"
#include "ui/navigation/screen_context.h"
#include "features/browse/views/lazy_grid_view.h"
#include "features/browse/views/paged_grid_parts.h"

#include <QString>
#include <QWidget>
#include <functional>

#include <QCoroTask>

class DesktopApiService;

// The public lists archive: the lists users made public as a grid of cards with a mosaic of their
// posters, 12 a page as the grid scrolls; a list with an id opens the archive filtered by it
// through the navigator.
class ListsArchiveDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 1680;
    static constexpr int kNextPageDistance = 900;

    // Nothing loads before the first setContext.
    explicit ListsArchiveDesktopScreen(ScreenContext context, QWidget *parent = nullptr);
    ~ListsArchiveDesktopScreen() override;

    // The shell's context of the moment: the first one, or a changed trimmed base, starts over.
    void setContext(ScreenContext context);

    // The grid at an available width (content capped at 1680 and centred).
    static LazyGridView::Metrics gridMetrics(int width);
    // The mosaic's height inside a card of the given width.
    static double mosaicHeight(double cardWidth);

    const QList<UserListArchiveItem> &items() const { return m_loader.state().items; }
    // A further page is on its way.
    bool loadingMore() const { return m_loader.state().loadingMore; }
    LazyGridView *grid() const { return m_grid; }

private:
    void rebuild();

    ScreenContext m_context;
    BrowseParts::ShellInputs m_inputs;
    BrowseParts::GridFill m_gridFill;
    Paging::PagedLoader<UserListArchiveItem> m_loader;

    BrowseParts::StateStack *m_body;
    BrowseParts::GridPage *m_gridPage;
    LazyGridView *m_grid;
};
