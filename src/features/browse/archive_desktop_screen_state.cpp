/*
 * Keeps the archive's filters, chip lists and held rows in step. A choice that changes a filter
 * emits filtersChanged() and goes through resetAndLoad(), which restarts the loader; the loader
 * calls fetchPage() for a page's rows and pageTaken() for a page it has applied. The taxonomy
 * loads beside the rows and can drop selections when it arrives, which starts the rows over once
 * more. Scrolling and tile building both lead to loadNextPage(), so either can pull the next page.
 */
#include "features/browse/archive_desktop_screen_state.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/services/desktop_api_service.h"
#include "features/browse/archive/archive_query.h"

#include <algorithm>
#include <stdexcept>

namespace {

const QString kFetchFailed = QStringLiteral("خطا در دریافت نتایج");

} // namespace

ArchiveDesktopScreenState::ArchiveDesktopScreenState(ArchiveScreenInputs inputs, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs)),
      m_loader(this,
               {.fetch = [this](int page) { return fetchPage(page); },
                .failureText = kFetchFailed,
                .applied = [this](const PagedResult<QueryMediaItem> &result) { pageTaken(result); },
                .changed = [this] { Q_EMIT changed(); }})
{ }

void ArchiveDesktopScreenState::setView(ScreenPresence *presence, std::function<int()> columns)
{
    // Held as a function and not as a number, so nearTheEnd() works with the column count at the
    // time it asks.
    m_columns = std::move(columns);
    m_loader.setPresence(presence);
}

void ArchiveDesktopScreenState::start()
{
    // The seed goes in before anything loads: fetchPage() builds its query from m_filters, so a
    // later seed would miss page 1.
    m_filters.applyLaunchSeed(m_inputs.launchSeed);
    Q_EMIT filtersChanged();
    Detached::run(this, loadTaxonomy());
    resetAndLoad();
}

void ArchiveDesktopScreenState::setInputs(ArchiveScreenInputs inputs)
{
    // Both comparisons need the old inputs, so they come before the move overwrites m_inputs.
    const bool baseChanged = inputs.apiBase.trimmed() != m_inputs.apiBase.trimmed();
    const bool seedChanged = inputs.seedRevision != m_inputs.seedRevision;
    m_inputs = std::move(inputs);
    if (baseChanged) {
        // Pending answers are dropped (the start over ends them); the chip section stays; the seed
        // is not applied.
        m_filters.resetFilters();
        Q_EMIT filtersChanged();
        Detached::run(this, loadTaxonomy());
        resetAndLoad();
        return;
    }
    // The && keeps the seed from being applied again when only other inputs changed, and a seed
    // that alters nothing causes no reload.
    if (seedChanged && m_filters.applyLaunchSeed(m_inputs.launchSeed)) {
        Q_EMIT filtersChanged();
        resetAndLoad();
    }
}

void ArchiveDesktopScreenState::resetAndLoad()
{
    // The start over first: the grid's empty model then finds the list loading and asks nothing.
    m_loader.restart();
    Q_EMIT restarted();
}

void ArchiveDesktopScreenState::loadNextPage()
{
    // A further page follows rows shown: after a failed first page only the retry asks again.
    if (!m_loader.state().items.isEmpty())
        m_loader.loadMore();
}

void ArchiveDesktopScreenState::onScroll(double remaining)
{
    if (!m_loader.state().canLoadMore())
        return;
    // The bound is exclusive: 1299 left asks for a page, 1300 does not.
    if (std::max(0.0, remaining) < kScrollThreshold)
        loadNextPage();
}

bool ArchiveDesktopScreenState::nearTheEnd(int index) const
{
    // Before setView() has supplied a column count, the grid counts as one column wide.
    const int columns = m_columns ? m_columns() : 1;
    // With 40 rows in 5 columns the bound is 30, so tiles 30 to 39 qualify. With fewer than two
    // grid rows the bound is zero or negative and each tile qualifies, even for an emptied list;
    // loadNextPage() then stops on the empty list.
    return index >= m_loader.state().items.size() - 2 * columns;
}

void ArchiveDesktopScreenState::onTileBuilt(int index)
{
    // One flag covers a burst of tiles built together: the first one near the end queues the
    // check, the others return here.
    if (!nearTheEnd(index) || m_prefetchQueued)
        return;
    // After the current frame, while the state still lives, and only while the tile is still near
    // the end: a page that arrived in the meantime moved the end away.
    m_prefetchQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this, index] {
            // Cleared before the check, so tiles built as a result of the load can queue the next
            // one.
            m_prefetchQueued = false;
            if (nearTheEnd(index))
                loadNextPage();
        },
        Qt::QueuedConnection);
}

QCoro::Task<PagedResult<QueryMediaItem>> ArchiveDesktopScreenState::fetchPage(int page)
{
    const Guarded self(this);
    // The query is built before the await, so one request carries one consistent set of filters
    // even if the user changes them while it runs.
    const OrderedTextMap query = ArchiveQuery::buildQueryMap(m_filters, page);
    DesktopApiService *api = m_inputs.api;
    const QString base = m_inputs.apiBase;
    // Without a service the task ends in an exception, not in an empty page that would read as an
    // archive without results.
    if (!api)
        throw std::runtime_error("the archive has no service");
    const std::optional<QList<QueryMediaItem>> rows = co_await self(api->fetchArchiveQuery(base, query));
    // Gone: the loader drops the answer.
    if (!rows)
        co_return PagedResult<QueryMediaItem>{};
    // Read after the await, so duplicates are checked against the rows held now and not those held
    // when the page was asked for.
    const QList<QueryMediaItem> &held = m_loader.state().items;
    PagedResult<QueryMediaItem> result;
    result.items = ArchiveResults::newRows(held, *rows);
    result.page = page;
    // The cap is counted in here because dropOldest() runs later, in pageTaken(). With 1390 held
    // and 40 new rows the sum 1430 becomes 1400, which is not below kMaxRows, so paging ends. A
    // page of nothing but known rows takes 0 and ends it too.
    const qsizetype heldAfter = std::min<qsizetype>(held.size() + result.items.size(), ArchiveResults::kMaxRows);
    result.hasMore = ArchiveResults::hasMoreAfter(int(result.items.size()), heldAfter);
    co_return result;
}

void ArchiveDesktopScreenState::pageTaken(const PagedResult<QueryMediaItem> &result)
{
    // For 1430 rows this drops the 30 oldest; the count goes out with the signal so that a grid
    // can take the same number off its front.
    const int removed = ArchiveResults::dropOldest(m_loader.state().items);
    Q_EMIT pageApplied(result.page == 1, removed);
}

QCoro::Task<> ArchiveDesktopScreenState::loadTaxonomy()
{
    const Guarded self(this);
    DesktopApiService *api = m_inputs.api;
    if (!api)
        co_return;
    // Declared outside the try so that applyTaxonomy() runs after it: only a failed fetch is
    // swallowed, not an error raised while applying the lists.
    std::optional<TaxonomyData> data;
    try {
        data = co_await api->fetchTaxonomy(m_inputs.apiBase);
    } catch (...) {
        // The chip lists keep what they hold.
        co_return;
    }
    if (!self || !data)
        co_return;
    applyTaxonomy(*data);
}

void ArchiveDesktopScreenState::applyTaxonomy(const TaxonomyData &data)
{
    const ArchiveResults::TaxonomyLists lists = ArchiveResults::TaxonomyLists::fromTaxonomy(data);
    // A list of one option holds just "همه", so more than one means the reply brought something to
    // choose from.
    bool any = false;
    for (const auto &options : lists.options)
        any = any || options.size() > 1;
    if (!any)
        return; // an empty reply leaves the lists as they were
    m_taxonomy = lists;
    // The new lists are in place before pruning, and the signal follows both, so listeners never
    // see chips and selections that disagree.
    const bool pruned = ArchiveResults::pruneSelections(m_filters, m_taxonomy);
    Q_EMIT filtersChanged();
    // Rows of the old filters and rows of the pruned ones never share one grid.
    if (pruned)
        resetAndLoad();
}

QList<ArchiveChoiceOption> ArchiveDesktopScreenState::shownOptions() const
{
    return ArchiveResults::shownOptions(m_taxonomy, m_filters);
}

QString ArchiveDesktopScreenState::sectionKey(ArchiveTaxSection section)
{
    // Indexed by the enum's value: the keys must follow the order of ArchiveTaxSection and number
    // kArchiveTaxSectionCount.
    static const char *const keys[] = {"category", "genre", "genreSeries", "country", "language"};
    return QString::fromLatin1(keys[int(section)]);
}

QList<ArchiveChoiceOption> ArchiveDesktopScreenState::sectionChoices() const
{
    QList<ArchiveChoiceOption> sections;
    for (int i = 0; i < kArchiveTaxSectionCount; ++i)
        sections.append({sectionKey(ArchiveTaxSection(i)), m_taxonomy.title(ArchiveTaxSection(i))});
    return sections;
}

void ArchiveDesktopScreenState::chooseSectionOption(int index)
{
    // The index counts within shownOptions(), which may include a seeded value the taxonomy lacks,
    // so it must be resolved against that list and not against m_taxonomy.
    const QList<ArchiveChoiceOption> options = shownOptions();
    if (index < 0 || index >= options.size())
        return;
    if (!m_filters.applySectionSelection(options.at(index).value))
        return;
    Q_EMIT filtersChanged();
    resetAndLoad();
}

void ArchiveDesktopScreenState::chooseSection(int index)
{
    if (index < 0 || index >= kArchiveTaxSectionCount || m_filters.section == ArchiveTaxSection(index))
        return;
    m_filters.section = ArchiveTaxSection(index);
    Q_EMIT filtersChanged();
}

void ArchiveDesktopScreenState::chooseOrder(const std::optional<QString> &order)
{
    if (!m_filters.applyOrder(order))
        return;
    Q_EMIT filtersChanged();
    resetAndLoad();
}

void ArchiveDesktopScreenState::chooseImdbRate(const std::optional<QString> &band)
{
    if (!m_filters.applyImdbRate(band))
        return;
    Q_EMIT filtersChanged();
    resetAndLoad();
}

void ArchiveDesktopScreenState::applyDraft(const ExploreFilters &draft)
{
    if (!m_filters.applyDraft(draft))
        return;
    Q_EMIT filtersChanged();
    resetAndLoad();
}

void ArchiveDesktopScreenState::clearAllFilters()
{
    // Unlike the single choices, this reloads even when no filter was set.
    m_filters.resetFilters();
    Q_EMIT filtersChanged();
    resetAndLoad();
}
