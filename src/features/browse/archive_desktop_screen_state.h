#pragma once

#include "core/async/paged_loader.h"
#include "core/async/screen_presence.h"
#include "core/models/archive_launch_seed.h"
#include "core/models/library_models.h"
#include "features/browse/archive/archive_filters.h"
#include "features/browse/archive/archive_results.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

class DesktopApiService;

// What the host hands the archive's state: the API base (untrimmed), the host's service (not owned;
// it outlives the state), the seed and the seed counter.
struct ArchiveScreenInputs
{
    QString apiBase;
    DesktopApiService *api = nullptr;
    std::optional<ArchiveLaunchSeed> launchSeed;
    // Raised by the host with every new seed; a change applies launchSeed again.
    int seedRevision = 0;
};

// The archive's state, apart from its widgets: the filters in force (record, raw parameters,
// chip section), the chip lists of the taxonomy, and the rows the archive query returns page by
// page (40 a page, at most 1,400 held). Answers for an older filter, seed or API base are dropped.
// changed() tells a change of the paging; filtersChanged() one of the chips; restarted() a start
// over (the grid empties) and pageApplied() a page taken into the rows.
class ArchiveDesktopScreenState final : public QObject
{
    Q_OBJECT
public:
    // The next page is asked for when less than this remains to scroll.
    static constexpr int kScrollThreshold = 1300;

    explicit ArchiveDesktopScreenState(ArchiveScreenInputs inputs, QObject *parent = nullptr);

    // The screen's presence, and how many columns its grid has (for the prefetch of the last rows).
    void setView(ScreenPresence *presence, std::function<int()> columns);

    // The start: the seed, the taxonomy, page 1.
    void start();
    // New inputs from the host: a changed trimmed API base resets the filters (the chip section
    // stays), loads the taxonomy again and starts over; else a new seed revision applies the seed
    // and starts over when it changed anything.
    void setInputs(ArchiveScreenInputs inputs);
    const ArchiveScreenInputs &inputs() const { return m_inputs; }

    // Start over at page 1 (after every filter change).
    void resetAndLoad();
    // Ask for the next page when allowed (rows are shown and more may follow, nothing is loading).
    void loadNextPage();
    // The grid scrolled (it has a position): the next page when less than 1,300 px remain.
    void onScroll(double remaining);
    // The grid built the tile at index: a tile of the last two grid rows asks for the next page
    // after the current frame, while the state lives and the tile is still near the end.
    void onTileBuilt(int index);

    QCoro::Task<> loadTaxonomy();
    // A taxonomy reply: the chip lists (an empty reply leaves them), and the selections they no
    // longer offer dropped.
    void applyTaxonomy(const TaxonomyData &data);

    // The chips: the options of the current section, the five sections, and the choices.
    QList<ArchiveChoiceOption> shownOptions() const;
    QList<ArchiveChoiceOption> sectionChoices() const;
    static QString sectionKey(ArchiveTaxSection section);
    void chooseSectionOption(int index);
    // Another option list in the chip row; no filter changes, nothing reloads.
    void chooseSection(int index);
    void chooseOrder(const std::optional<QString> &order);
    void chooseImdbRate(const std::optional<QString> &band);
    void applyDraft(const ExploreFilters &draft);
    void clearAllFilters();

    const ArchiveFilterState &filterState() const { return m_filters; }
    const ArchiveResults::TaxonomyLists &taxonomy() const { return m_taxonomy; }
    const Paging::PagingState<QueryMediaItem> &paging() const { return m_loader.state(); }
    // Counts the starts over: a load belongs to the start it was asked in.
    quint64 generation() const { return m_loader.generation(); }

Q_SIGNALS:
    void changed();
    void filtersChanged();
    void restarted();
    // A page is in the rows (first: the first page of a start over; removed: the oldest rows the
    // cap let go).
    void pageApplied(bool first, int removed);

private:
    QCoro::Task<PagedResult<QueryMediaItem>> fetchPage(int page);
    void pageTaken(const PagedResult<QueryMediaItem> &result);
    bool nearTheEnd(int index) const;

    ArchiveScreenInputs m_inputs;
    ArchiveFilterState m_filters;
    ArchiveResults::TaxonomyLists m_taxonomy;
    Paging::PagedLoader<QueryMediaItem> m_loader;
    std::function<int()> m_columns;
    bool m_prefetchQueued = false;
};
