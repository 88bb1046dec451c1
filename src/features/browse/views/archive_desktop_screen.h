#pragma once

#include "features/browse/archive/archive_filters.h"
#include "features/browse/archive/archive_results.h"
#include "core/models/library_models.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoroTask>

class ArchiveFilterBar;
class ArchiveResultGrid;
class DesktopApiService;
class QLabel;
class QPushButton;
class QStackedWidget;

// Opens a title page: title id, title text, image address (none without one), as the row gave them.
using ArchiveOpenSingle = std::function<void(qint64 postId, QString title, std::optional<QString> imageUrl)>;

// What the host hands the archive. The home shell passes its API base, its service, its current
// seed and seed counter; the title page's archive page passes its own service, the seed it was
// opened with and a counter of 1.
struct ArchiveDesktopScreenParams
{
    QString apiBase;
    // The host's service; the screen neither makes nor disposes it, and it outlives the screen.
    DesktopApiService *api = nullptr;
    ArchiveOpenSingle onOpenSingle;
    std::optional<ArchiveLaunchSeed> launchSeed;
    // Raised by the host with every new seed; a change applies launchSeed again.
    int seedRevision = 0;
};

// The archive: two rows of filter chips over an endless grid of title posters that the archive
// query returns page by page (40 a page, at most 1,400 held). It starts loading when it is made,
// asks the next page when less than 1,300 px remain to scroll or a tile of the last two grid rows
// is built, and drops answers for an older filter, seed or API base. A poster opens its title
// through the host's onOpenSingle.
class ArchiveDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kScrollThreshold = 1300;

    explicit ArchiveDesktopScreen(ArchiveDesktopScreenParams params, QWidget *parent = nullptr);
    ~ArchiveDesktopScreen() override;

    // New inputs from the host: a changed trimmed API base resets the filters and reloads; else a
    // new seed revision applies the seed and reloads when it changed anything.
    void setParams(ArchiveDesktopScreenParams params);
    const ArchiveDesktopScreenParams &params() const { return m_params; }

    // State, for the views and tests.
    const ArchiveFilterState &filterState() const { return m_state; }
    const ArchiveResults::TaxonomyLists &taxonomy() const { return m_taxonomy; }
    const QList<QueryMediaItem> &items() const { return m_items; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    int page() const { return m_page; }
    int generation() const { return m_generation; }
    std::optional<QString> error() const { return m_error; }
    ArchiveFilterBar *filterBar() const { return m_bar; }
    ArchiveResultGrid *grid() const { return m_grid; }

    // Start over at page 1 (after every filter change).
    void resetAndLoad();
    // Ask for the next page when allowed.
    void loadNextPage();

private:
    QCoro::Task<> loadPage(int generation, int page);
    QCoro::Task<> loadTaxonomy();
    void applyTaxonomy(const TaxonomyData &data);
    void onScroll();
    void onTileBuilt(int index);
    bool nearTheEnd(int index) const;
    QWidget *makeTile(int index, const ArchiveResults::GridLayout &layout, QWidget *parent);
    void openRow(qint64 postId);

    // The chips and their sheets.
    void updateFilterBar();
    void chooseSectionOption(int index);
    QCoro::Task<> showSectionChoiceSheet();
    enum class QuickChoice { sort, rating };
    // The sort order's or the rating band's choice sheet.
    QCoro::Task<> showQuickChoiceSheet(QuickChoice which);
    QCoro::Task<> showAdvancedSheet();
    void clearAllFilters();
    void applyDraft(const ExploreFilters &draft);

    void updateBody();

    ArchiveDesktopScreenParams m_params;
    ArchiveFilterState m_state;
    ArchiveResults::TaxonomyLists m_taxonomy;
    QList<QueryMediaItem> m_items;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    int m_page = 0;
    int m_generation = 0;
    std::optional<QString> m_error;
    bool m_prefetchQueued = false;

    ArchiveFilterBar *m_bar;
    QStackedWidget *m_body;
    QWidget *m_spinnerPage;
    QWidget *m_statePage;
    QLabel *m_stateText;
    QPushButton *m_retry;
    QWidget *m_gridPage;
    ArchiveResultGrid *m_grid;
    QWidget *m_morePill;
};
