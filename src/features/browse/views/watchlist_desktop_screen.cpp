/*
 * Shows the watchlist as a grid of poster tiles and turns clicks, long presses and menu picks into
 * calls on the state object or the navigator. The state's changed() signal leads to rebuild(),
 * which hands the list to the grid, chooses between the grid, a spinner and a message, and
 * refreshes the removal marks. Tile callbacks hold a copy of their entry, so they act on a title
 * and not on a list position. Scrolling goes the other way: the grid tells the state, which asks
 * back how much scroll is left before it loads more.
 */
#include "features/browse/views/watchlist_desktop_screen.h"
#include "ui/browse_controls.h"
#include "ui/spinner.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/time/scheduler.h"
#include "ui/live_search_dialog_parts.h"
#include "ui/cards/poster_tile.h"
#include "ui/list_screen_parts.h"
#include "core/async/guarded.h"
#include "ui/message_bar.h"
#include "ui/overlay_host.h"
#include "ui/svg_icon.h"
#include "ui/widget_presence.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The remove button's tooltip and the menu's second row share these two labels, so both describe a
// removal in the same words.
const QString kRemoveLabel = QStringLiteral("حذف از نشان‌شده‌ها");
const QString kRemovingLabel = QStringLiteral("در حال حذف...");

// The small dark circle over a tile's top right corner: a close icon, or a spinner while the
// title's removal runs.
class RemoveButton final : public ChromeControls::PaintedButton
{
public:
    explicit RemoveButton(QWidget *parent = nullptr) : PaintedButton(parent)
    {
        setObjectName(QStringLiteral("watchlistRemove"));
        setAccessibleName(QStringLiteral("حذف از نشان‌شده‌ها"));
        setFixedSize(30, 30);
        m_spinner = new Spinner(16, this);
        // Centred in the 30 px circle: 7 + 16 + 7 = 30. The close icon shares that centre with 8 +
        // 14 + 8.
        m_spinner->move(7, 7);
        m_spinner->hide();
        connect(this, &PaintedButton::hoverChanged, this, [this](bool) { update(); });
    }
    // Changes only the look. The button stays enabled during a removal, and the tile's click
    // handler is what ignores the click then.
    void setRemoving(bool removing)
    {
        m_removing = removing;
        m_spinner->setVisible(removing);
        setToolTip(removing ? kRemovingLabel : kRemoveLabel);
        setCursor(removing ? Qt::ArrowCursor : Qt::PointingHandCursor);
        update();
    }
    bool removing() const { return m_removing; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x28)), 1));
        // Hover shows only while a click would do something; during a removal the circle keeps its
        // resting 210.
        p.setBrush(AppTheme::color(AppTheme::Colors::pageBackground, hovered() && !m_removing ? 245 : 210));
        // The half pixel inset keeps the 1 px outline, which is centred on its path, inside the
        // widget.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        if (!m_removing)
            SvgIcon::paint(p, QRectF(8, 8, 14, 14), QStringLiteral("assets/icons/ic_window_close.svg"),
                           AppTheme::color(AppTheme::Colors::onSurface));
    }

private:
    Spinner *m_spinner;
    bool m_removing = false;
};

// One tile: the poster card with the remove button; a right click or a long press anywhere on it
// asks for the menu.
class WatchlistTile final : public QWidget
{
public:
    WatchlistTile(const HomeMediaItem &item, double width, double posterHeight, std::function<void()> onTap,
                  std::function<void()> onRemove, std::function<void(QPoint)> onMenu, QWidget *parent)
        : QWidget(parent), m_onMenu(std::move(onMenu))
    {
        setObjectName(QStringLiteral("watchlistTile-%1").arg(item.postId.value_or(0)));
        m_poster = new PosterTile(item, std::move(onTap), width, posterHeight, this);
        m_remove = new RemoveButton(this);
        // The keyboard reaches the tile through its poster, then its remove button.
        setFocusProxy(m_poster);
        // A click during the title's removal is dropped here, because the button itself is not
        // disabled.
        connect(m_remove, &QAbstractButton::clicked, this, [this, onRemove = std::move(onRemove)] {
            if (!m_remove->removing() && onRemove)
                onRemove();
        });
        // The tile filters its own events and those of both children, so one piece of gesture code
        // sees a press wherever it lands, and sees it before the child's own handler does.
        installEventFilter(this);
        m_poster->installEventFilter(this);
        m_remove->installEventFilter(this);
    }
    void setRemoving(bool removing) { m_remove->setRemoving(removing); }
    PosterTile *poster() const { return m_poster; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_poster->setGeometry(rect());
        // There is no layout: the poster fills the tile and the button lies over it, 8 px from the
        // top and right edges. In a tile 200 px wide it starts at 200 - 30 - 8 = 162. Raising it
        // keeps the poster from covering it.
        m_remove->move(width() - m_remove->width() - 8, 8);
        m_remove->raise();
    }
    // Returning true swallows an event, returning false lets the watched widget handle it too. A
    // left press passes through and starts the hold timer, so a short press still ends as an
    // ordinary click; only a right press and the release after a long press are swallowed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return QWidget::eventFilter(watched, event);
        auto *e = static_cast<QMouseEvent *>(event);
        // Screen coordinates, because the three watched widgets each have their own local origin.
        const QPoint global = e->globalPosition().toPoint();
        if (type == QEvent::MouseButtonPress && e->button() == Qt::RightButton) {
            m_hold.cancel();
            openMenu(global);
            return true;
        }
        if (type == QEvent::MouseButtonPress && e->button() == Qt::LeftButton) {
            // Reset at each left press, so that a long press whose release never came through here
            // cannot swallow the release of the next click.
            m_heldOpen = false;
            m_pressedAt = global;
            m_hold = Scheduler::current().singleShot(kLongPress, this, [this] {
                m_heldOpen = true;
                // The release after a long press is swallowed, so a button pressed at its start
                // would otherwise stay drawn as held down.
                m_remove->setDown(false);
                openMenu(m_pressedAt);
            });
            return false;
        }
        // The distance is |dx| + |dy|: a move of 10 and 8 px gives 18 and keeps the hold, 10 and 9
        // gives 19 and ends it.
        if (type == QEvent::MouseMove && m_hold.active() && (global - m_pressedAt).manhattanLength() > kLongPressSlop)
            m_hold.cancel();
        if (type == QEvent::MouseButtonRelease && e->button() == Qt::LeftButton) {
            m_hold.cancel();
            // The press that opened the menu neither opens the title nor removes it.
            if (m_heldOpen) {
                m_heldOpen = false;
                return true;
            }
        }
        return false;
    }

private:
    // How long a press is held before it counts as a long press, and how far it may wander.
    static constexpr std::chrono::milliseconds kLongPress{500};
    static constexpr int kLongPressSlop = 18;

    // Takes a screen position and passes on a window position, which is what showItemMenu()
    // anchors the menu to.
    void openMenu(QPoint global)
    {
        if (m_onMenu)
            m_onMenu(window()->mapFromGlobal(global));
    }

    PosterTile *m_poster;
    RemoveButton *m_remove;
    std::function<void(QPoint)> m_onMenu;
    // Runs from a left press until it fires or until a release, a right press or too long a move
    // cancels it.
    Scheduler::Handle m_hold;
    QPoint m_pressedAt;
    // True from the moment the hold fires until the left release or the next left press.
    bool m_heldOpen = false;
};

// The tile's menu: "مشاهده" and the removal entry, 48 px rows laid out right to left.
class TileMenu final : public QWidget
{
public:
    // The removing flag is read once, when the menu opens; a removal that ends meanwhile does not
    // change the row. A running removal leaves the second row visible but disabled.
    explicit TileMenu(bool removing, QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("watchlistMenu"));
        setLayoutDirection(Qt::RightToLeft);
        setFixedWidth(220);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(6, 6, 6, 6);
        layout->setSpacing(0);
        layout->addWidget(entry(QStringLiteral("مشاهده"), QStringLiteral("open"), true));
        layout->addWidget(entry(removing ? kRemovingLabel : kRemoveLabel, QStringLiteral("remove"), !removing));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::Colors::divider), 1));
        p.setBrush(BrowseParts::color(AppTheme::Colors::panelSurface));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    // A click closes the overlay with the row's value, which showItemMenu() receives as its
    // answer. The values must therefore stay equal to the strings compared there.
    QWidget *entry(const QString &label, const QString &value, bool enabled)
    {
        BrowseParts::LabelButton::Look look = BrowseParts::LabelButton::secondary();
        look.fill = AppTheme::color(AppTheme::Colors::clear);
        look.border = AppTheme::color(AppTheme::Colors::clear);
        look.height = 48;
        look.radius = 8;
        auto *button =
            new BrowseParts::LabelButton(label, look, [this, value] { OverlayHost::closeOverlay(this, value); });
        button->setObjectName(QStringLiteral("watchlistMenu-") + value);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setEnabled(enabled);
        return button;
    }
};

} // namespace

// Takes only the navigator from the context; the rest arrives with setContext(). The signals are
// connected before the closing rebuild(), which draws the sign-in view because the state has no
// inputs yet.
WatchlistDesktopScreen::WatchlistDesktopScreen(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_navigator(context.navigator), m_state(new WatchlistDesktopScreenState(this))
{
    setObjectName(QStringLiteral("watchlist-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    m_grid = new LazyGridView(&WatchlistDesktopScreen::gridMetrics);
    m_grid->setObjectName(QStringLiteral("watchlistGrid"));
    m_gridPage = new BrowseParts::GridPage(m_grid, QStringLiteral("در حال بارگیری بیشتر..."));
    connect(m_grid, &LazyGridView::scrolled, m_state, [this] { m_state->checkNearEnd(); });
    m_body = new BrowseParts::StateStack(m_gridPage);
    layout->addWidget(m_body);
    // No distance is given while a spinner or message covers the grid, and the state then asks for
    // no further page.
    m_state->setView(new WidgetPresence(this), [this]() -> std::optional<int> {
        if (!m_body->contentShown())
            return std::nullopt;
        return m_grid->remainingScroll();
    });
    connect(m_state, &WatchlistDesktopScreenState::changed, this, [this] { rebuild(); });
    connect(m_state, &WatchlistDesktopScreenState::noticeRequested, this,
            [this](const QString &text) { MessageBar::of(this)->showMessage(text); });
    connect(m_state, &WatchlistDesktopScreenState::loginRequired, this, [this] { requireLogin(); });
    rebuild();
}

WatchlistDesktopScreen::~WatchlistDesktopScreen() = default;

// --- rules ---

LazyGridView::Metrics WatchlistDesktopScreen::gridMetrics(int width)
{
    LazyGridView::Metrics m;
    // For a width of 1000, 1000 / 190 gives 5 columns, and each cell is (1000 - 24 - 40) / 5 =
    // 187.2 px wide. The 24 is both side margins and the 10 is columnGap, so these must change
    // together. The lower bound of 1 keeps cells positive in a very narrow window.
    m.columns = std::clamp(width / 190, 3, 7);
    m.cellWidth = std::max(1.0, double(width) - 24 - (m.columns - 1) * 10.0) / m.columns;
    // The factor is 150/94 and is repeated in makeTile() for the poster height; the row is 34 px
    // taller than that. A 187.2 px cell gives 298.7 + 34 = 332.7.
    m.rowHeight = m.cellWidth * 1.5957446808510638 + 34;
    m.columnGap = 10;
    m.rowGap = 12;
    m.sideMargin = 12;
    return m;
}

// --- inputs ---

void WatchlistDesktopScreen::setContext(ScreenContext context, int refreshTick)
{
    // Replaced on every call, even when the other inputs do not make the state start over.
    m_navigator = context.navigator;
    m_state->setInputs({context.apiBase, context.api, std::move(context.session), refreshTick});
}

void WatchlistDesktopScreen::requireLogin()
{
    ScreenContext{.navigator = m_navigator}.requireLogin(this);
}

void WatchlistDesktopScreen::openTitle(const QueryMediaItem &entry)
{
    ScreenContext{.navigator = m_navigator}.showTitle(
        this, TitleRef::picked(entry.postId, entry.title, entry.imageUrl.value_or(QString())));
}

// --- removal ---

QCoro::Task<> WatchlistDesktopScreen::showItemMenu(QPoint windowPos, QueryMediaItem entry)
{
    // The entry is taken by value because the coroutine outlives its caller's arguments while the
    // menu is open. Without a host of some size there is nowhere to place the menu, so nothing
    // opens.
    OverlayHost *host = OverlayHost::of(this);
    if (!host || host->parentWidget() == nullptr || host->parentWidget()->rect().isEmpty())
        co_return;
    OverlayOptions options = OverlayOptions::dialog();
    options.barrierColor = AppTheme::color(AppTheme::Colors::clear);
    options.scaleFrom = 0.96;
    // Anchored to an 8 × 8 box around the pointer, kept inside the window.
    const QRect anchor(windowPos - QPoint(4, 4), QSize(8, 8));
    // Opens left of and below the pointer, as suits a right to left menu. At x = 500 the box
    // starts at 496, so a 220 px menu starts at 276; at x = 100 it would start at -124 and flips
    // to the right side. Near the bottom it opens upwards, and what still sticks out is cut off.
    options.geometry = [anchor](const QRect &area, const QSize &hint) {
        QRect r(QPoint(anchor.left() - hint.width(), anchor.bottom()), hint);
        if (r.left() < area.left())
            r.moveLeft(anchor.right());
        if (r.bottom() > area.bottom())
            r.moveBottom(anchor.top());
        return r.intersected(area);
    };
    // The screen can be destroyed while the menu is open, so the guard is made before the wait and
    // checked before a member is used again.
    const Guarded guard(this);
    auto *menu = new TileMenu(m_state->isRemoving(entry.postId));
    const QVariant answer = co_await host->open(menu, options);
    if (!guard)
        co_return;
    // An answer that is neither value, such as an empty one, does nothing.
    if (answer.toString() == u"open") {
        openTitle(entry);
    } else if (answer.toString() == u"remove") {
        co_await m_state->removeItem(entry);
    }
}

// --- view ---

QWidget *WatchlistDesktopScreen::makeTile(int index, const LazyGridView::Metrics &metrics, QWidget *parent)
{
    const QList<QueryMediaItem> &items = m_state->paging().items;
    if (index < 0 || index >= items.size())
        return nullptr;
    // Copied, since the list can change while the tile lives: after an earlier title leaves, this
    // tile's callbacks still mean the same title.
    const QueryMediaItem entry = items[index];
    auto onTap = [this, entry] { openTitle(entry); };
    auto onRemove = [this, entry] { Detached::run(this, m_state->removeItem(entry)); };
    auto onMenu = [this, entry](QPoint pos) { Detached::run(this, showItemMenu(pos, entry)); };
    auto *tile = new WatchlistTile(WatchlistDesktopScreenState::toHomeMediaItem(entry), metrics.cellWidth,
                                   metrics.cellWidth * 1.5957446808510638, std::move(onTap), std::move(onRemove),
                                   std::move(onMenu), parent);
    // Needed for false as well: this call also sets the button's tooltip and cursor, which its
    // constructor leaves alone. A tile built during its title's removal starts with the spinner.
    tile->setRemoving(m_state->isRemoving(entry.postId));
    return tile;
}

void WatchlistDesktopScreen::rebuild()
{
    using View = WatchlistDesktopScreenState::View;
    const Paging::PagingState<QueryMediaItem> &state = m_state->paging();
    // In every view but the grid, the grid is told it has 0 tiles.
    const View view = m_state->view();
    // Within one start a further page only adds tiles and a removal builds them again where the
    // grid was scrolled to; a new start builds them at the grid's top.
    m_gridFill.show(m_grid, m_state->generation(), view == View::grid ? int(state.items.size()) : 0,
                    [this](int i, const LazyGridView::Metrics &m, QWidget *parent) { return makeTile(i, m, parent); });
    const auto showState = [this](StateView::Kind kind, const QString &message, const QString &action,
                                  std::function<void()> run) {
        m_body->showState(kind, std::nullopt, message, action, std::move(run));
    };
    const auto retry = [this] { m_state->resetAndLoad(); };
    switch (view) {
    case View::signIn:
        showState(StateView::Kind::refused,
                  QStringLiteral(
                      "برای مشاهده علاقه‌مندی‌ها، ابتدا وارد حساب شوید."),
                  QStringLiteral("ورود به حساب"), [this] { requireLogin(); });
        return;
    case View::firstPageSpinner:
        // Only for an empty list; later pages keep the grid and are announced by setLoadingMore()
        // below.
        m_body->showSpinner();
        return;
    case View::error:
        // The dereference relies on view() choosing this case only when errorShown() holds.
        showState(StateView::Kind::failed, *state.error, QStringLiteral("تلاش دوباره"), retry);
        return;
    case View::empty:
        showState(StateView::Kind::empty, QStringLiteral("چیزی در علاقه‌مندی‌ها نیست."),
                  QStringLiteral("تلاش دوباره"), retry);
        return;
    case View::grid:
        break;
    }
    // The tiles kept show the removals under way.
    for (int i : m_grid->builtIndices()) {
        // Tiles are matched to titles by index, which works because the grid was given this same
        // list above.
        if (auto *tile = dynamic_cast<WatchlistTile *>(m_grid->cellAt(i)); tile && i < state.items.size())
            tile->setRemoving(m_state->isRemoving(state.items.at(i).postId));
    }
    // The page is shown once the grid holds the list: the check of the grid's end that the show
    // brings then measures this list, not the empty grid of the start over (which asked for the
    // next page at once).
    m_body->showContent();
    m_gridPage->setLoadingMore(state.loadingMore);
}
