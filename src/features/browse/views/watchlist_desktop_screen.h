#pragma once

#include "core/models/session.h"
#include "core/models/home_models.h"
#include "core/models/library_models.h"
#include "ui/browse_parts.h"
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
// 40 a page as the grid scrolls, from which a title opens or leaves the list.
class WatchlistDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        QString apiBase;
        std::optional<Session> session;
        int refreshTick = 0;
    };
    using OpenSingle = std::function<void(qint64 postId, const QString &title, const QString &imageUrl)>;

    static constexpr int kNextPageDistance = 900;

    WatchlistDesktopScreen(DesktopApiService *api, std::function<void()> onRequireLogin, OpenSingle onOpenSingle,
                           QWidget *parent = nullptr);
    ~WatchlistDesktopScreen() override;

    // New inputs from the shell: a changed trimmed base, user id, token or refresh counter starts over.
    void setInputs(const Inputs &inputs);
    // How many times the screen started over (tests).
    int startCount() const { return m_starts; }

    // The grid's geometry at a width: 3 to 7 columns of posters 150/94 as tall as wide.
    static LazyGridView::Metrics gridMetrics(int width);
    static std::optional<QString> extractReleaseYear(const QString &subtitle);
    static std::optional<QString> extractImdbRate(const QString &subtitle);
    static HomeMediaItem toHomeMediaItem(const QueryMediaItem &entry);

    const QList<QueryMediaItem> &items() const { return m_loader.state().items; }
    // A further page is on its way.
    bool loadingMore() const { return m_loader.state().loadingMore; }
    bool isRemoving(qint64 postId) const { return m_removingIds.contains(postId); }
    LazyGridView *grid() const { return m_grid; }

private:
    void startIfPossible();
    void resetAndLoad();
    QCoro::Task<> removeItem(QueryMediaItem entry);
    QCoro::Task<> showItemMenu(QPoint windowPos, QueryMediaItem entry);
    void rebuild();
    QWidget *makeTile(int index, const LazyGridView::Metrics &metrics, QWidget *parent);
    bool hasValidSession() const { return m_inputs.session && m_inputs.session->isValid(); }

    DesktopApiService *m_api;
    std::function<void()> m_onRequireLogin;
    OpenSingle m_onOpenSingle;
    Inputs m_inputs;
    bool m_started = false;
    int m_starts = 0;
    BrowseParts::PagedLoader<QueryMediaItem> m_loader;
    QSet<qint64> m_removingIds;

    BrowseParts::StateStack *m_body;
    BrowseParts::GridPage *m_gridPage;
    LazyGridView *m_grid;
};
