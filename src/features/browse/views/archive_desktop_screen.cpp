#include "features/browse/views/archive_desktop_screen.h"
#include "ui/spinner.h"

#include "core/async/guarded.h"
#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/time/scheduler.h"
#include "ui/live_search_dialog_parts.h"
#include "ui/cards/poster_tile.h"
#include "features/browse/archive/archive_query.h"
#include "core/services/desktop_api_service.h"
#include "features/browse/views/archive_filter_bar.h"
#include "features/browse/views/archive_filter_sheets.h"
#include "features/browse/views/archive_result_grid.h"
#include "ui/rtl.h"
#include "ui/widget_presence.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

namespace {

const QString kFetchFailed = QStringLiteral("خطا در دریافت نتایج");
const QString kRetryHint = QStringLiteral("\nبرای تلاش دوباره کلیک کنید.");
const QString kNothingFound = QStringLiteral("با فیلترهای فعلی موردی پیدا نشد.\nفیلترها را تغییر دهید.");
const QString kRetry = QStringLiteral("تلاش دوباره");
const QString kLoadingMore = QStringLiteral("در حال دریافت عناوین بیشتر...");
constexpr int kPillBottom = 14;

// The grid with the loading-more pill floating over it, centred above the bottom edge.
class GridPage final : public QWidget
{
public:
    GridPage(ArchiveResultGrid *grid, QWidget *pill, QWidget *parent) : QWidget(parent), m_grid(grid), m_pill(pill)
    {
        grid->setParent(this);
        pill->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_grid->setGeometry(rect());
        const QSize s = m_pill->sizeHint();
        m_pill->setGeometry((width() - s.width()) / 2, height() - kPillBottom - s.height(), s.width(), s.height());
        m_pill->raise();
    }

private:
    ArchiveResultGrid *m_grid;
    QWidget *m_pill;
};

// A dark pill with a small spinner and "در حال دریافت عناوین بیشتر...".
class LoadingMorePill final : public QWidget
{
public:
    explicit LoadingMorePill(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("archiveLoadingMore"));
        setLayoutDirection(Qt::RightToLeft);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(10);
        row->addWidget(new Spinner(18, this));
        QLabel *text = makePlainLabel(kLoadingMore, this);
        text->setFont(AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 500));
        text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppTheme::cssColor(AppTheme::Colors::text)));
        row->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppTheme::withAlpha(AppTheme::Colors::veil, 0x33)), 1));
        p.setBrush(QColor::fromRgba(AppTheme::withAlpha(AppTheme::Colors::panelFill, 0xF0)));
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

QString sectionKey(ArchiveTaxSection section)
{
    static const char *const keys[] = {"category", "genre", "genreSeries", "country", "language"};
    return QString::fromLatin1(keys[int(section)]);
}

} // namespace

ArchiveDesktopScreen::ArchiveDesktopScreen(ArchiveDesktopScreenParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)),
      m_loader(this, {.fetch = [this](int page) { return fetchPage(page); },
                      .failureText = kFetchFailed,
                      .applied = [this](const PagedResult<QueryMediaItem> &result) { pageApplied(result); },
                      .changed = [this] { updateBody(); }})
{
    m_loader.setPresence(new WidgetPresence(this));
    setObjectName(QStringLiteral("archiveScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new ArchiveFilterBar(this);
    m_bar->onSectionChip = [this] { Detached::run(this, showSectionChoiceSheet()); };
    m_bar->onOption = [this](int index) { chooseSectionOption(index); };
    m_bar->onSort = [this] { Detached::run(this, showQuickChoiceSheet(QuickChoice::sort)); };
    m_bar->onRating = [this] { Detached::run(this, showQuickChoiceSheet(QuickChoice::rating)); };
    m_bar->onAdvanced = [this] { Detached::run(this, showAdvancedSheet()); };
    m_bar->onClearAll = [this] { clearAllFilters(); };
    column->addWidget(m_bar);

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("archiveBody"));

    m_spinnerPage = new QWidget(m_body);
    m_spinnerPage->setObjectName(QStringLiteral("archiveLoading"));
    auto *spinnerBox = new QVBoxLayout(m_spinnerPage);
    spinnerBox->addWidget(new Spinner(34, m_spinnerPage), 0, Qt::AlignCenter);

    m_grid = new ArchiveResultGrid();
    m_morePill = new LoadingMorePill();
    m_gridPage = new GridPage(m_grid, m_morePill, m_body);
    connect(m_grid, &ArchiveResultGrid::offsetChanged, this, [this] { onScroll(); });
    connect(m_grid, &ArchiveResultGrid::tileBuilt, this, [this](int index) { onTileBuilt(index); });

    m_body->addWidget(m_spinnerPage);
    m_body->addWidget(m_gridPage);
    column->addWidget(m_body, 1);

    // Start: the seed, the taxonomy, page 1.
    m_state.applyLaunchSeed(m_params.launchSeed);
    updateFilterBar();
    Detached::run(this, loadTaxonomy());
    resetAndLoad();
}

ArchiveDesktopScreen::~ArchiveDesktopScreen() = default;

void ArchiveDesktopScreen::setContext(ScreenContext context, std::optional<ArchiveLaunchSeed> launchSeed, int seedRevision)
{
    const bool baseChanged = context.apiBase.trimmed() != m_params.context.apiBase.trimmed();
    const bool seedChanged = seedRevision != m_params.seedRevision;
    m_params.context = std::move(context);
    m_params.launchSeed = std::move(launchSeed);
    m_params.seedRevision = seedRevision;
    if (baseChanged) {
        // Pending answers are dropped (the start over ends them); the chip section stays; the seed
        // is not applied.
        m_state.resetFilters();
        updateFilterBar();
        Detached::run(this, loadTaxonomy());
        resetAndLoad();
        return;
    }
    if (seedChanged && m_state.applyLaunchSeed(m_params.launchSeed)) {
        updateFilterBar();
        resetAndLoad();
    }
}

void ArchiveDesktopScreen::resetAndLoad()
{
    // The start over first: the grid's empty model then finds the list loading and asks nothing.
    m_loader.restart();
    m_grid->setModel(0, {});
}

void ArchiveDesktopScreen::loadNextPage()
{
    // A further page follows rows shown: after a failed first page only the retry asks again.
    if (!m_loader.state().items.isEmpty())
        m_loader.loadMore();
}

QCoro::Task<PagedResult<QueryMediaItem>> ArchiveDesktopScreen::fetchPage(int page)
{
    const Guarded self(this);
    const OrderedTextMap query = ArchiveQuery::buildQueryMap(m_state, page);
    DesktopApiService *api = m_params.context.api;
    const QString base = m_params.context.apiBase;
    if (!api)
        throw std::runtime_error("the archive has no service");
    const std::optional<QList<QueryMediaItem>> rows = co_await self(api->fetchArchiveQuery(base, query));
    // Gone: the loader drops the answer.
    if (!rows)
        co_return PagedResult<QueryMediaItem>{};
    const QList<QueryMediaItem> &held = m_loader.state().items;
    PagedResult<QueryMediaItem> result;
    result.items = ArchiveResults::newRows(held, *rows);
    result.page = page;
    const qsizetype heldAfter = std::min<qsizetype>(held.size() + result.items.size(), ArchiveResults::kMaxRows);
    result.hasMore = ArchiveResults::hasMoreAfter(int(result.items.size()), heldAfter);
    co_return result;
}

void ArchiveDesktopScreen::pageApplied(const PagedResult<QueryMediaItem> &result)
{
    QList<QueryMediaItem> &items = m_loader.state().items;
    const int removed = ArchiveResults::dropOldest(items);
    // A first page is a new grid; a further one adds its rows (and drops those the cap let go).
    if (result.page == 1) {
        const Guarded owner(this);
        m_grid->setModel(int(items.size()), [owner](int index, const ArchiveResults::GridLayout &layout, QWidget *parent) {
            return owner ? owner->makeTile(index, layout, parent) : nullptr;
        });
    } else {
        m_grid->appendRows(int(items.size()), removed);
    }
}

QWidget *ArchiveDesktopScreen::makeTile(int index, const ArchiveResults::GridLayout &layout, QWidget *parent)
{
    const QList<QueryMediaItem> &items = m_loader.state().items;
    if (index < 0 || index >= items.size())
        return nullptr;
    const QueryMediaItem &row = items.at(index);
    const qint64 postId = row.postId;
    auto onTap = [this, postId] { openRow(postId); };
    return new PosterTile(ArchiveResults::toHomeMediaItem(row), onTap, layout.tileWidth, layout.posterHeight, parent);
}

void ArchiveDesktopScreen::openRow(qint64 postId)
{
    for (const QueryMediaItem &row : m_loader.state().items) {
        if (row.postId != postId)
            continue;
        TitleRef title = TitleRef::picked(row.postId, row.title, row.imageUrl);
        if (m_params.onOpenTitle) {
            auto open = m_params.onOpenTitle;
            open(title);
        } else {
            m_params.context.showTitle(this, std::move(title));
        }
        return;
    }
}

void ArchiveDesktopScreen::onScroll()
{
    if (!m_grid->hasPosition() || !m_loader.state().canLoadMore())
        return;
    const double remaining = std::max(0.0, m_grid->maxOffset() - m_grid->offset());
    if (remaining < kScrollThreshold)
        loadNextPage();
}

bool ArchiveDesktopScreen::nearTheEnd(int index) const
{
    return index >= m_loader.state().items.size() - 2 * m_grid->gridShape().columns;
}

void ArchiveDesktopScreen::onTileBuilt(int index)
{
    if (!nearTheEnd(index) || m_prefetchQueued)
        return;
    // After the current frame, while the screen still lives, and only while the tile is still near
    // the end: a page that arrived in the meantime moved the end away.
    m_prefetchQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this, index] {
            m_prefetchQueued = false;
            if (nearTheEnd(index))
                loadNextPage();
        },
        Qt::QueuedConnection);
}

QCoro::Task<> ArchiveDesktopScreen::loadTaxonomy()
{
    const Guarded self(this);
    DesktopApiService *api = m_params.context.api;
    if (!api)
        co_return;
    std::optional<TaxonomyData> data;
    try {
        data = co_await api->fetchTaxonomy(m_params.context.apiBase);
    } catch (...) {
        // The chip lists keep what they hold.
        co_return;
    }
    if (!self || !data)
        co_return;
    applyTaxonomy(*data);
}

void ArchiveDesktopScreen::applyTaxonomy(const TaxonomyData &data)
{
    const ArchiveResults::TaxonomyLists lists = ArchiveResults::TaxonomyLists::fromTaxonomy(data);
    bool any = false;
    for (const auto &options : lists.options)
        any = any || options.size() > 1;
    if (!any)
        return; // an empty reply leaves the lists as they were
    m_taxonomy = lists;
    const bool pruned = ArchiveResults::pruneSelections(m_state, m_taxonomy);
    updateFilterBar();
    // Rows of the old filters and rows of the pruned ones never share one grid.
    if (pruned)
        resetAndLoad();
}

void ArchiveDesktopScreen::updateFilterBar()
{
    ArchiveFilterBarModel model;
    model.sectionLabel = m_taxonomy.title(m_state.section);
    for (const ArchiveChoiceOption &o : ArchiveResults::shownOptions(m_taxonomy, m_state)) {
        model.optionLabels << o.label;
        model.optionSelected << m_state.isOptionSelected(o.value);
    }
    const ExploreFilters &f = m_state.filters;
    model.sortLabel = ArchiveQuery::sortLabel(f.order);
    model.sortSelected = f.order != QLatin1String("newest");
    model.ratingLabel = ArchiveQuery::ratingLabel(f.imdbRate);
    model.ratingSelected = f.imdbRate && !f.imdbRate->isEmpty();
    model.advancedSelected = m_state.hasAdvancedFilters();
    model.showClearAll = m_state.hasAnyFilterApplied();
    m_bar->setModel(model);
}

void ArchiveDesktopScreen::chooseSectionOption(int index)
{
    const QList<ArchiveChoiceOption> options = ArchiveResults::shownOptions(m_taxonomy, m_state);
    if (index < 0 || index >= options.size())
        return;
    if (!m_state.applySectionSelection(options.at(index).value))
        return;
    updateFilterBar();
    resetAndLoad();
}

QCoro::Task<> ArchiveDesktopScreen::showSectionChoiceSheet()
{
    const Guarded self(this);
    QList<ArchiveChoiceOption> sections;
    for (int i = 0; i < kArchiveTaxSectionCount; ++i)
        sections.append({sectionKey(ArchiveTaxSection(i)), m_taxonomy.title(ArchiveTaxSection(i))});
    const int chosen = co_await showArchiveChoiceSheet(this, QStringLiteral("نوع دسته\u200Cبندی"), sections,
                                                       sectionKey(m_state.section));
    if (!self || chosen < 0 || chosen >= kArchiveTaxSectionCount)
        co_return;
    // Another option list in the chip row; no filter changes, nothing reloads.
    if (m_state.section != ArchiveTaxSection(chosen)) {
        m_state.section = ArchiveTaxSection(chosen);
        updateFilterBar();
    }
}

QCoro::Task<> ArchiveDesktopScreen::showQuickChoiceSheet(QuickChoice which)
{
    const Guarded self(this);
    const bool sort = which == QuickChoice::sort;
    const QList<ArchiveChoiceOption> &options = sort ? ArchiveQuery::sortOptions() : ArchiveQuery::ratingOptions();
    const QString title = sort ? QStringLiteral("مرتب\u200Cسازی نتایج") : QStringLiteral("امتیاز IMDb");
    const std::optional<QString> current = sort ? std::optional<QString>(m_state.filters.order) : m_state.filters.imdbRate;
    const int chosen = co_await showArchiveChoiceSheet(this, title, options, current);
    if (!self || chosen < 0 || chosen >= options.size())
        co_return;
    const std::optional<QString> value = options.at(chosen).value;
    if (sort ? m_state.applyOrder(value) : m_state.applyImdbRate(value)) {
        updateFilterBar();
        resetAndLoad();
    }
}

QCoro::Task<> ArchiveDesktopScreen::showAdvancedSheet()
{
    const Guarded self(this);
    const int year = Scheduler::current().nowUtc().toLocalTime().date().year();
    const auto draft = co_await showArchiveAdvancedSheet(this, m_state.filters, ArchiveQuery::yearOptions(year));
    if (!self || !draft)
        co_return;
    applyDraft(*draft);
}

void ArchiveDesktopScreen::applyDraft(const ExploreFilters &draft)
{
    if (!m_state.applyDraft(draft))
        return;
    updateFilterBar();
    resetAndLoad();
}

void ArchiveDesktopScreen::clearAllFilters()
{
    m_state.resetFilters();
    updateFilterBar();
    resetAndLoad();
}

void ArchiveDesktopScreen::updateBody()
{
    const Paging::PagingState<QueryMediaItem> &paging = m_loader.state();
    const bool noRows = paging.items.isEmpty();
    if (paging.loading && noRows)
        m_body->setCurrentWidget(m_spinnerPage);
    else if (paging.errorShown())
        showState(StateView::Kind::failed, *paging.error + kRetryHint);
    else if (noRows)
        showState(StateView::Kind::empty, kNothingFound);
    else
        m_body->setCurrentWidget(m_gridPage);
    m_morePill->setVisible(paging.loadingMore && !noRows);
}

void ArchiveDesktopScreen::showState(StateView::Kind kind, const QString &message)
{
    if (m_stateView && m_stateView->kind() == kind) {
        m_stateView->setMessage(message);
    } else {
        // The page shown may be the one whose retry is being clicked: it goes once that is done.
        if (m_stateView) {
            m_stateView->setParent(nullptr);
            m_stateView->deleteLater();
        }
        StateView::Content content;
        content.message = message;
        if (kind == StateView::Kind::failed) {
            content.actionLabel = kRetry;
            content.action = [this] { resetAndLoad(); };
        }
        m_stateView = new StateView(StateView::Look::archive, kind, std::move(content), m_body);
        m_body->addWidget(m_stateView);
    }
    m_body->setCurrentWidget(m_stateView);
}
