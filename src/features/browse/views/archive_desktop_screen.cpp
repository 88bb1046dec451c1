/*
 * Builds the archive's widgets and keeps them in step with an ArchiveDesktopScreenState, which
 * holds the filters and rows. Chip clicks change the state directly or open a sheet whose answer
 * is handed to it; the state's signals then redraw the bar, switch the body between spinner, grid
 * and message page, or feed the grid. The grid in turn reports scrolling and built tiles, from
 * which the state decides when to ask for more. Tiles read their rows from the state's list by
 * index but open titles by post id. Sheets are coroutines, so the screen may be gone when one
 * answers.
 */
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

// Starts with a line break because it is appended straight to the error text.
const QString kRetryHint = QStringLiteral("\nبرای تلاش دوباره کلیک کنید.");
const QString kNothingFound = QStringLiteral("با فیلترهای فعلی موردی پیدا نشد.\nفیلترها را تغییر دهید.");
const QString kRetry = QStringLiteral("تلاش دوباره");
const QString kLoadingMore = QStringLiteral("در حال دریافت عناوین بیشتر...");
constexpr int kPillBottom = 14;

// The grid with the loading-more pill floating over it, centred above the bottom edge.
class GridPage final : public QWidget
{
public:
    // Takes over both widgets, which are made without a parent, so they are destroyed with this
    // page.
    GridPage(ArchiveResultGrid *grid, QWidget *pill, QWidget *parent) : QWidget(parent), m_grid(grid), m_pill(pill)
    {
        grid->setParent(this);
        pill->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_grid->setGeometry(rect());
        // In a 1000 x 600 page, a 200 x 40 pill lands at x = 400 and y = 600 - 14 - 40 = 546.
        // Raising it keeps it above the grid, which fills the whole page.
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
        // The pill lies over the posters, so mouse events must pass through it to the grid.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(10);
        row->addWidget(new Spinner(18, this));
        QLabel *text = makePlainLabel(kLoadingMore, this);
        text->setFont(AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 500));
        text->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(AppTheme::cssColor(AppTheme::Colors::text)));
        row->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppTheme::withAlpha(AppTheme::Colors::veil, 0x33)), 1));
        p.setBrush(QColor::fromRgba(AppTheme::withAlpha(AppTheme::Colors::panelFill, 0xF0)));
        // The half-pixel inset centres the 1 px outline on pixels and keeps it from being cut at
        // the widget's edge. A radius of half the height rounds the ends fully.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

} // namespace

ArchiveDesktopScreen::ArchiveDesktopScreen(ArchiveDesktopScreenParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)),
      m_state(new ArchiveDesktopScreenState(
          {m_params.context.apiBase, m_params.context.api, m_params.launchSeed, m_params.seedRevision}, this))
{
    setObjectName(QStringLiteral("archiveScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new ArchiveFilterBar(this);
    // The sheets are coroutines, while the bar calls plain functions; Detached::run starts one
    // without the click waiting for its answer.
    m_bar->onSectionChip = [this] { Detached::run(this, showSectionChoiceSheet()); };
    m_bar->onOption = [this](int index) { m_state->chooseSectionOption(index); };
    m_bar->onSort = [this] { Detached::run(this, showQuickChoiceSheet(QuickChoice::sort)); };
    m_bar->onRating = [this] { Detached::run(this, showQuickChoiceSheet(QuickChoice::rating)); };
    m_bar->onAdvanced = [this] { Detached::run(this, showAdvancedSheet()); };
    m_bar->onClearAll = [this] { m_state->clearAllFilters(); };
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
    // With m_state as the context, these connections end when the state is destroyed, so a grid
    // still being torn down cannot call into it. The state gets the distance left, not the offset:
    // a maximum of 5000 at offset 4000 leaves 1000 px, which is under the 1,300 that ask for a
    // page.
    connect(m_grid, &ArchiveResultGrid::offsetChanged, m_state, [this] {
        if (m_grid->hasPosition())
            m_state->onScroll(m_grid->maxOffset() - m_grid->offset());
    });
    connect(m_grid, &ArchiveResultGrid::tileBuilt, m_state, [this](int index) { m_state->onTileBuilt(index); });

    m_body->addWidget(m_spinnerPage);
    m_body->addWidget(m_gridPage);
    column->addWidget(m_body, 1);

    // The view and the signal connections are set up before start(), so nothing the start emits is
    // missed. The column count is asked for on demand because it changes with the grid's width.
    m_state->setView(new WidgetPresence(this), [this] { return m_grid->gridShape().columns; });
    connect(m_state, &ArchiveDesktopScreenState::changed, this, [this] { updateBody(); });
    connect(m_state, &ArchiveDesktopScreenState::filtersChanged, this, [this] { updateFilterBar(); });
    // Empties the grid when the state starts over, so tiles of the former list don't stay while
    // the new first page loads.
    connect(m_state, &ArchiveDesktopScreenState::restarted, this, [this] { m_grid->setModel(0, {}); });
    connect(m_state, &ArchiveDesktopScreenState::pageApplied, this,
            [this](bool first, int removed) { pageApplied(first, removed); });
    // Start: the seed, the taxonomy, page 1.
    m_state->start();
}

ArchiveDesktopScreen::~ArchiveDesktopScreen() = default;

void ArchiveDesktopScreen::setContext(ScreenContext context, std::optional<ArchiveLaunchSeed> launchSeed,
                                      int seedRevision)
{
    // onOpenTitle is left alone: the way titles open is fixed at construction.
    m_params.context = std::move(context);
    m_params.launchSeed = std::move(launchSeed);
    m_params.seedRevision = seedRevision;
    m_state->setInputs({m_params.context.apiBase, m_params.context.api, m_params.launchSeed, m_params.seedRevision});
}

void ArchiveDesktopScreen::pageApplied(bool first, int removed)
{
    // The length of the whole list now held, not of the page that came.
    const int count = int(m_state->paging().items.size());
    // A first page is a new grid; a further one adds its rows (and drops those the cap let go).
    if (first) {
        // The grid calls these builders later, as tiles are needed, so each checks that the screen
        // still exists and otherwise gives no tile or reports that nothing was refilled.
        const Guarded owner(this);
        m_grid->setModel(
            count,
            [owner](int index, const ArchiveResults::GridLayout &layout, QWidget *parent) {
                return owner ? owner->makeTile(index, layout, parent) : nullptr;
            },
            [owner](QWidget *tile, int index) { return owner && owner->refillTile(tile, index); });
    } else {
        // At the cap of 1,400 rows, a page of 40 may push 40 out: count stays 1,400, and only
        // removed tells the grid that its rows have changed.
        m_grid->appendRows(count, removed);
    }
}

QWidget *ArchiveDesktopScreen::makeTile(int index, const ArchiveResults::GridLayout &layout, QWidget *parent)
{
    const QList<QueryMediaItem> &items = m_state->paging().items;
    // An index the list no longer covers yields no tile instead of reading past its end.
    if (index < 0 || index >= items.size())
        return nullptr;
    const QueryMediaItem &row = items.at(index);
    // The click keeps the id rather than the index or the row reference, since the list can shift
    // or be replaced while the tile lives.
    const qint64 postId = row.postId;
    auto onTap = [this, postId] { openRow(postId); };
    return new PosterTile(ArchiveResults::toHomeMediaItem(row), onTap, layout.tileWidth, layout.posterHeight, parent);
}

bool ArchiveDesktopScreen::refillTile(QWidget *tile, int index)
{
    const QList<QueryMediaItem> &items = m_state->paging().items;
    // The cast gives null for a widget that is not a poster tile; false then tells the caller that
    // the tile was not refilled.
    auto *poster = qobject_cast<PosterTile *>(tile);
    if (!poster || index < 0 || index >= items.size())
        return false;
    const QueryMediaItem &row = items.at(index);
    const qint64 postId = row.postId;
    // Item and click handler are replaced together; a reused tile with its old handler would open
    // the previous title.
    poster->setItem(ArchiveResults::toHomeMediaItem(row), [this, postId] { openRow(postId); });
    return true;
}

void ArchiveDesktopScreen::openRow(qint64 postId)
{
    // Looks the id up in the current list, so a click on a title that has since left the list does
    // nothing.
    for (const QueryMediaItem &row : m_state->paging().items) {
        if (row.postId != postId)
            continue;
        TitleRef title = TitleRef::picked(row.postId, row.title, row.imageUrl);
        if (m_params.onOpenTitle) {
            // The local copy keeps the callback alive even if opening the title replaces or
            // destroys this screen; no member is touched after the call.
            auto open = m_params.onOpenTitle;
            open(title);
        } else {
            m_params.context.showTitle(this, std::move(title));
        }
        return;
    }
}

void ArchiveDesktopScreen::updateFilterBar()
{
    const ArchiveFilterState &filters = m_state->filterState();
    ArchiveFilterBarModel model;
    model.sectionLabel = m_state->taxonomy().title(filters.section);
    for (const ArchiveChoiceOption &o : m_state->shownOptions()) {
        model.optionLabels << o.label;
        model.optionSelected << filters.isOptionSelected(o.value);
    }
    const ExploreFilters &f = filters.filters;
    model.sortLabel = ArchiveQuery::sortLabel(f.order);
    // "newest" is the resting order, so the sort chip is highlighted only for another one. A
    // rating that is unset or empty likewise leaves its chip plain.
    model.sortSelected = f.order != QLatin1String("newest");
    model.ratingLabel = ArchiveQuery::ratingLabel(f.imdbRate);
    model.ratingSelected = f.imdbRate && !f.imdbRate->isEmpty();
    model.advancedSelected = filters.hasAdvancedFilters();
    model.showClearAll = filters.hasAnyFilterApplied();
    m_bar->setModel(model);
}

QCoro::Task<> ArchiveDesktopScreen::showSectionChoiceSheet()
{
    // The screen can be destroyed while the sheet is open, so the guard is tested after the wait,
    // before m_state is touched.
    const Guarded self(this);
    const QList<ArchiveChoiceOption> sections = m_state->sectionChoices();
    const int chosen =
        co_await showArchiveChoiceSheet(this, QStringLiteral("نوع دسته\u200Cبندی"), sections,
                                        ArchiveDesktopScreenState::sectionKey(m_state->filterState().section));
    if (!self)
        co_return;
    m_state->chooseSection(chosen);
}

QCoro::Task<> ArchiveDesktopScreen::showQuickChoiceSheet(QuickChoice which)
{
    const Guarded self(this);
    // One sheet serves both chips; this flag picks the options, the title and the value marked as
    // current, and after the wait the setter that gets the answer.
    const bool sort = which == QuickChoice::sort;
    const QList<ArchiveChoiceOption> &options = sort ? ArchiveQuery::sortOptions() : ArchiveQuery::ratingOptions();
    const QString title = sort ? QStringLiteral("مرتب\u200Cسازی نتایج") : QStringLiteral("امتیاز IMDb");
    const ExploreFilters &filters = m_state->filterState().filters;
    const std::optional<QString> current = sort ? std::optional<QString>(filters.order) : filters.imdbRate;
    const int chosen = co_await showArchiveChoiceSheet(this, title, options, current);
    // An index outside the options, such as a negative one, means nothing was chosen, and the
    // filter stays as it was.
    if (!self || chosen < 0 || chosen >= options.size())
        co_return;
    const std::optional<QString> value = options.at(chosen).value;
    if (sort)
        m_state->chooseOrder(value);
    else
        m_state->chooseImdbRate(value);
}

QCoro::Task<> ArchiveDesktopScreen::showAdvancedSheet()
{
    const Guarded self(this);
    // The local year can differ from the UTC one: 31 December 2024, 22:00 UTC is already 2025 at
    // +03:30. Taking the time from the scheduler keeps the list on the same clock as the code that
    // uses it.
    const int year = Scheduler::current().nowUtc().toLocalTime().date().year();
    const auto draft =
        co_await showArchiveAdvancedSheet(this, m_state->filterState().filters, ArchiveQuery::yearOptions(year));
    // No draft means the sheet gave nothing to apply, so the filters stay and nothing is reloaded.
    if (!self || !draft)
        co_return;
    m_state->applyDraft(*draft);
}

void ArchiveDesktopScreen::updateBody()
{
    // The order matters: a load without rows shows the spinner, and a shown error comes before the
    // empty message, which would otherwise hide a failed first page. errorShown() has to imply
    // that error holds a value, as it is dereferenced here.
    const Paging::PagingState<QueryMediaItem> &paging = m_state->paging();
    const bool noRows = paging.items.isEmpty();
    if (paging.loading && noRows)
        m_body->setCurrentWidget(m_spinnerPage);
    else if (paging.errorShown())
        showState(StateView::Kind::failed, *paging.error + kRetryHint);
    else if (noRows)
        showState(StateView::Kind::empty, kNothingFound);
    else
        m_body->setCurrentWidget(m_gridPage);
    // Only a further page shows the pill; a first load has the spinner page instead.
    m_morePill->setVisible(paging.loadingMore && !noRows);
}

void ArchiveDesktopScreen::showState(StateView::Kind kind, const QString &message)
{
    // Keeping the page of the same kind and changing only its text leaves its button in place, for
    // instance when a retry fails again with another message.
    if (m_stateView && m_stateView->kind() == kind) {
        m_stateView->setMessage(message);
    } else {
        // The page shown may be the one whose retry is being clicked: it goes once that is done.
        if (m_stateView) {
            // Detaching takes the old page out of the stack at once, while its deletion waits for
            // the event loop, after the click handler has returned.
            m_stateView->setParent(nullptr);
            m_stateView->deleteLater();
        }
        StateView::Content content;
        content.message = message;
        // Only a failure offers a retry; the empty page has no button, as its text asks for other
        // filters.
        if (kind == StateView::Kind::failed) {
            content.actionLabel = kRetry;
            content.action = [this] { m_state->resetAndLoad(); };
        }
        m_stateView = new StateView(StateView::Look::archive, kind, std::move(content), m_body);
        m_body->addWidget(m_stateView);
    }
    m_body->setCurrentWidget(m_stateView);
}
