#pragma once

#include "core/models/session.h"
#include "core/models/home_models.h"
#include "core/models/library_models.h"
#include "core/models/title_ref.h"
#include "core/async/paged_loader.h"
#include "ui/navigation/screen_context.h"
#include "features/browse/views/lazy_grid_view.h"
#include "features/browse/views/paged_grid_parts.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoroTask>

class DesktopApiService;

// The watchlist section of the home shell: a poster grid of the titles the signed-in user marked,
// 40 a page as the grid scrolls, from which a title opens (through the navigator) or leaves the list.
class WatchlistDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNextPageDistance = 900;

    // Nothing loads before the first setContext.
    explicit WatchlistDesktopScreen(ScreenContext context, QWidget *parent = nullptr);
    ~WatchlistDesktopScreen() override;

    // New inputs from the shell: the first ones, a changed trimmed base, user id, token or refresh
    // counter start over.
    void setContext(ScreenContext context, int refreshTick);

    // The grid's geometry at a width: 3 to 7 columns of posters 150/94 as tall as wide.
    static LazyGridView::Metrics gridMetrics(int width);
    static std::optional<QString> extractReleaseYear(const QString &subtitle);
    static std::optional<QString> extractImdbRate(const QString &subtitle);
    static HomeMediaItem toHomeMediaItem(const QueryMediaItem &entry);

    // For tests and benchmarks: how many times the screen started over, whether an entry is being
    // removed, the entries loaded, whether a further page is on its way, and the grid (the tiles
    // are painted in the grid, so the list is not seen from outside).
    int startCount() const { return m_starts; }
    bool isRemoving(qint64 postId) const { return m_removingIds.contains(postId); }
    const QList<QueryMediaItem> &items() const { return m_loader.state().items; }
    bool loadingMore() const { return m_loader.state().loadingMore; }
    LazyGridView *grid() const { return m_grid; }

private:
    void startIfPossible();
    void resetAndLoad();
    QCoro::Task<> removeItem(QueryMediaItem entry);
    QCoro::Task<> showItemMenu(QPoint windowPos, QueryMediaItem entry);
    void rebuild();
    QWidget *makeTile(int index, const LazyGridView::Metrics &metrics, QWidget *parent);
    // The session counts from the first setContext on.
    bool hasValidSession() const { return m_started && m_context.session && m_context.session->isValid(); }
    // The navigator's sign-in page and title page (nothing once the navigator is gone).
    void requireLogin();
    void openTitle(const QueryMediaItem &entry);

    ScreenContext m_context;
    int m_refreshTick = 0;
    bool m_started = false;
    int m_starts = 0;
    Paging::PagedLoader<QueryMediaItem> m_loader;
    QSet<qint64> m_removingIds;

    BrowseParts::StateStack *m_body;
    BrowseParts::GridPage *m_gridPage;
    LazyGridView *m_grid;
};
