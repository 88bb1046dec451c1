#pragma once

#include "core/models/session.h"
#include "core/models/library_models.h"
#include "core/models/title_ref.h"
#include "core/async/paged_loader.h"
#include "ui/navigation/screen_context.h"
#include "features/browse/views/lazy_grid_view.h"
#include "features/browse/views/paged_grid_parts.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoroTask>

class DesktopApiService;
namespace ListScreenParts {
class ScreenPages;
}

// The watch history: a grid of the titles the user started watching, each with its watched share.
// A card opens a small dialog to continue watching the title (through the navigator) or to remove
// it from the history.
// Pages of 40 follow while the grid is within 700 px of its end, scrolled there or not yet filling
// the view. Cards are built as they come near the view.
//
// Every load belongs to a generation that a reset (new base, user, token or refresh counter, a
// retry) ends, so pages asked for an earlier user or before a reload are dropped.
class HistoryDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLoadMoreDistance = 700;
    static constexpr int kColumnWidth = 280;
    static constexpr double kCellAspect = 1.72;
    // Around the grid, as around the other sections.
    static constexpr int kOuterMargin = 24;

    enum class View { signIn, firstPageSpinner, error, empty, grid };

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

    // For tests and benchmarks: the inputs last handed in, the view shown, the paged list's state
    // and its grid (the cards are painted in the grid, so the list is not seen from outside).
    const ScreenContext &context() const { return m_context; }
    int refreshTick() const { return m_refreshTick; }
    View view() const;
    const QList<HistoryMediaItem> &items() const { return m_loader.state().items; }
    bool loading() const { return m_loader.state().loading; }
    bool loadingMore() const { return m_loader.state().loadingMore; }
    bool hasMore() const { return m_loader.state().hasMore; }
    int page() const { return m_loader.state().page; }
    LazyGridView *grid() const { return m_grid; }

private:
    void startIfPossible();
    void resetAndLoad();
    QCoro::Task<> runActions(HistoryMediaItem entry);
    QCoro::Task<> removeFromHistory(HistoryMediaItem entry);
    void rebuild();
    QWidget *makeCard(int index, QWidget *parent);
    bool hasValidSession() const { return m_context.session && m_context.session->isValid(); }
    // The navigator's sign-in page (nothing once the navigator is gone).
    void requireLogin();

    ScreenContext m_context;
    int m_refreshTick = 0;
    Paging::PagedLoader<HistoryMediaItem> m_loader;
    BrowseParts::GridFill m_gridFill;

    ListScreenParts::ScreenPages *m_pages = nullptr;
    LazyGridView *m_grid = nullptr;
    QWidget *m_pill = nullptr;
};
