/*
 * Shows the watch history as a grid of cards and lets an entry be resumed or removed. The state
 * object holds the list and its loading; each change it signals runs rebuild, which sets the
 * grid's cell count and then picks the page on show: cards, spinner or a message with a button.
 * Scrolling flows the other way and has the state check whether the end is near. A click on a card
 * starts a coroutine that opens a dialog, waits for its answer and then shows the title or has the
 * state remove the entry.
 */
#include "features/browse/views/history_desktop_screen.h"
#include "ui/browse_page.h"
#include "ui/spinner.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "ui/elided_text.h"
#include "ui/cards/network_cover_image.h"
#include "ui/panel/panel_content.h"
#include "ui/list_screen_parts.h"
#include "core/async/guarded.h"
#include "ui/message_bar.h"
#include "ui/overlay_host.h"
#include "ui/rtl.h"
#include "ui/shaped_line.h"
#include "ui/state_view.h"
#include "ui/svg_icon.h"
#include "ui/widget_presence.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace ListScreenParts;

namespace {

const QString kSignInMessage = QStringLiteral("برای مشاهده سابقه پخش، ابتدا وارد حساب شوید.");
const QString kSignInAction = QStringLiteral("ورود به حساب");
const QString kRetry = QStringLiteral("تلاش دوباره");
// The escape is a zero-width non-joiner: it keeps the letters on its two sides from joining
// without putting a space between them.
const QString kEmpty = QStringLiteral("هنوز چیزی تماشا نکرده\u200Cاید");
const QString kLoadingMore = QStringLiteral("در حال بارگیری بیشتر...");
const QString kContinue = QStringLiteral("ادامه تماشا");
const QString kRemove = QStringLiteral("حذف از سابقه پخش");
const QString kPlayIcon = QStringLiteral("assets/icons/ic_history_play.svg");

// The dialog's answers, carried as an int in a QVariant. They start at 1 because an answer without
// a value reads as 0, which must match neither action.
enum Action { continueWatching = 1, removeEntry = 2 };

// An empty band of a height (the grid's top and bottom margins).
class Gap final : public QWidget
{
public:
    explicit Gap(int height) { setFixedHeight(height); }
    // setFixedHeight also sets the minimum height, so the hint gives the band's height back; a
    // width of 0 leaves the width to the grid.
    QSize sizeHint() const override { return QSize(0, minimumHeight()); }
};

// The history's state view: the message and the action's button.
QWidget *historyState(StateView::Kind kind, const QString &message, const QString &actionLabel,
                      std::function<void()> action)
{
    return new StateView(StateView::Look::history, kind, {message, actionLabel, std::move(action)});
}

// The dark rounded pill that floats over the grid while a further page loads.
class LoadingMorePill final : public QWidget
{
public:
    LoadingMorePill()
    {
        setObjectName(QStringLiteral("historyLoadingMore"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(10);
        row->addWidget(panelSpinner(18));
        row->addWidget(textLabel(kLoadingMore, AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 500),
                                 QColor::fromRgba(AppTheme::Colors::text), {}, false));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::Colors::hairline), 1));
        p.setBrush(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::deepFill, 0xE6)));
        // Half a pixel in on each side, so the 1 px outline, centred on the box's edge, stays
        // inside the widget. For a pill 36 high the box is 35 high and the corner radius 17.5,
        // which makes the ends half circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

// What lies over a card's picture: the play mark, the title and the watched share.
class HistoryCardFace final : public QWidget
{
public:
    // The share is clamped here, so the fill can't grow past its track: 130 is kept as 100, and -5
    // as 0.
    HistoryCardFace(QString title, int percent) : m_title(std::move(title)), m_percent(std::clamp(percent, 0, 100))
    {
        setObjectName(QStringLiteral("historyCardFace"));
        // The face only paints; the press has to reach the card beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        p.setOpacity(0.9);
        SvgIcon::paint(p, QRectF(r.center().x() - 13, r.center().y() - 13, 26, 26), kPlayIcon,
                       AppTheme::color(AppTheme::Colors::onSurface));
        p.setOpacity(1.0);
        const qreal pad = 12;
        // The face is laid out from the bottom up, starting with this track. On a card of 200 by
        // 120 it runs from x 12 to 188 and from y 103 to 108, and the title is then placed from
        // its top edge.
        const QRectF bar(pad, r.bottom() - pad - 5, r.width() - 2 * pad, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x33)));
        p.drawRoundedRect(bar, 2.5, 2.5);
        // At 0 only the pale track is drawn.
        if (m_percent > 0) {
            const qreal w = bar.width() * m_percent / 100.0;
            p.setBrush(QColor::fromRgba(AppTheme::Colors::primary));
            // The fill starts at the right end and grows to the left, as the right-to-left page
            // reads. At 25 percent of a 176 px track it is 44 px wide, from x 144 to 188.
            p.drawRoundedRect(QRectF(bar.right() - w, bar.top(), w, bar.height()), 2.5, 2.5);
        }
        const QFont font = AppTheme::font(AppTheme::TextRole::titleSmall, 15, 700);
        p.setFont(font);
        p.setPen(QColor::fromRgba(AppTheme::Colors::text));
        // Cut once for a width, and shaped once for what it shows.
        const int width = int(r.width() - 2 * pad);
        // The title is set once in the constructor, so width and font are all the cut depends on.
        // Code that lets the title change must also make this test fail, or the old line stays.
        if (m_lineWidth != width || m_lineFont != font) {
            const QFontMetrics fm(font);
            m_lineWidth = width;
            m_lineFont = font;
            m_lineHeight = fm.height();
            m_line = fm.elidedText(m_title, Qt::ElideRight, width);
        }
        const QRectF titleBox(pad, bar.top() - 8 - m_lineHeight, r.width() - 2 * pad, m_lineHeight);
        // AlignAbsolute keeps the line at the right edge; without it Qt mirrors AlignRight to the
        // left for text that runs right to left.
        QTextOption option(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        // The title keeps its own direction, so a cut Latin title ends in the ellipsis.
        option.setTextDirection(Qt::LayoutDirectionAuto);
        option.setWrapMode(QTextOption::NoWrap);
        m_shaped.draw(p, titleBox, m_line, option);
    }

public:
    int percent() const { return m_percent; }

private:
    QString m_title;
    int m_percent;
    int m_lineWidth = -1;
    QFont m_lineFont;
    int m_lineHeight = 0;
    QString m_line;
    ShapedLine m_shaped;
};

// One history entry: the picture under a darkening gradient, the play mark, the title and the
// watched share; a click opens the entry's actions.
class HistoryCard final : public TapButton
{
public:
    HistoryCard(const HistoryMediaItem &entry, std::function<void()> onTap) : TapButton(std::move(onTap))
    {
        setObjectName(QStringLiteral("historyCard"));
        setText(entry.title);
        // The face is made first because the picture takes it in its constructor; the pointer is
        // kept so that percent() can ask it.
        auto *face = new HistoryCardFace(entry.title, entry.progressPercent);
        m_face = face;
        auto *cover = new NetworkCoverImage(entry.imageUrl, CornerRadii::all(16), face, Qt::AlignCenter);
        cover->setBottomShade(0, 0xD8);
        // This attribute covers the picture's children as well, so presses and hover go to the
        // card itself, which owns the tap.
        cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(cover);
    }
    int percent() const { return m_face->percent(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!isDown() && !underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::Colors::veil, isDown() ? 0x60 : 0x30), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    }

private:
    HistoryCardFace *m_face;
};

// A button of the actions dialog: a faint white fill, or dark red for the danger look.
QPushButton *actionButton(const QString &label, bool danger, std::function<void()> onTap)
{
    auto *button = new QPushButton(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 15, 600));
    button->setMinimumHeight(46);
    // Both looks fill the same four places in order: fill, text, border and hover fill. Keep the
    // order of the arguments when changing a colour.
    button->setStyleSheet(danger ? QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid "
                                                  "%3; border-radius: 12px; } QPushButton:hover { background: %4; }")
                                       .arg(AppTheme::cssColor(AppTheme::Colors::dangerSoftFill),
                                            AppTheme::cssColor(AppTheme::Colors::dangerSoftText),
                                            AppTheme::cssColor(AppTheme::Colors::dangerSoftBorder),
                                            AppTheme::cssColor(AppTheme::Colors::dangerSoftHover))
                                 : QStringLiteral("QPushButton { background: %1; color: %2; border: "
                                                  "1px solid %3; border-radius: 12px; } "
                                                  "QPushButton:hover { background: %4; }")
                                       .arg(AppTheme::cssColor(AppTheme::Colors::veil, 0.08),
                                            AppTheme::cssColor(AppTheme::Colors::text),
                                            AppTheme::cssColor(AppTheme::Colors::veil, 0.18),
                                            AppTheme::cssColor(AppTheme::Colors::veil, 0.13)));
    // With the button as context the connection ends with it, and the lambda holds its own copy of
    // the callback.
    QObject::connect(button, &QPushButton::clicked, button, [onTap] { onTap(); });
    return button;
}

// The actions of one card: continue watching or remove from the history.
class HistoryActionsDialog final : public QWidget
{
public:
    explicit HistoryActionsDialog(const QString &title)
    {
        setObjectName(QStringLiteral("historyActionsDialog"));
        setLayoutDirection(Qt::RightToLeft);
        setFixedWidth(360);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(12);
        auto *heading = new ElidedText(title, 2);
        heading->setObjectName(QStringLiteral("historyActionsTitle"));
        heading->setFont(AppTheme::font(AppTheme::TextRole::titleSmall, 17, 700));
        heading->setAlignment(Qt::AlignHCenter);
        heading->setColor(QColor::fromRgba(AppTheme::Colors::text));
        column->addWidget(heading);
        // Capturing the dialog is sound because the layout makes the button its child, so the
        // button can't outlive it. The number given to closeOverlay is the answer runActions waits
        // for.
        QPushButton *resume =
            actionButton(kContinue, false, [this] { OverlayHost::closeOverlay(this, int(continueWatching)); });
        resume->setObjectName(QStringLiteral("historyContinue"));
        column->addWidget(resume);
        QPushButton *remove =
            actionButton(kRemove, true, [this] { OverlayHost::closeOverlay(this, int(removeEntry)); });
        remove->setObjectName(QStringLiteral("historyRemove"));
        column->addWidget(remove);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::Colors::hairline), 1));
        p.setBrush(AppTheme::color(AppTheme::Colors::panelSurface));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

} // namespace

// The context is taken by value so that its session can be moved into the state, which is a child
// of this screen.
HistoryDesktopScreen::HistoryDesktopScreen(ScreenContext context, int refreshTick, QWidget *parent)
    : QWidget(parent), m_navigator(context.navigator),
      m_state(
          new HistoryDesktopScreenState({context.apiBase, context.api, std::move(context.session), refreshTick}, this))
{
    setObjectName(QStringLiteral("historyScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *spinner = panelSpinner(36);
    spinner->setObjectName(QStringLiteral("historySpinner"));

    m_grid = new LazyGridView(&HistoryDesktopScreen::gridMetrics);
    m_grid->setObjectName(QStringLiteral("historyGrid"));
    // A page of 40 lands below the view: its cards are made over the next turns, not in one.
    m_grid->setBuildsAheadOverTurns(true);
    seeThrough(m_grid);
    // The same margin as gridMetrics leaves at the sides, so the cards have equal space all round.
    m_grid->setHeader(new Gap(kOuterMargin));
    m_grid->setFooter(new Gap(kOuterMargin));
    m_pill = new LoadingMorePill;
    // Hidden until rebuild finds a further page loading.
    m_pill->hide();
    m_pages = new ScreenPages(spinner, withBottomFloater(m_grid, m_pill, 18), this);
    layout->addWidget(m_pages);
    connect(m_grid, &LazyGridView::scrolled, m_state, [this] { m_state->checkNearEnd(); });

    // Lets the state ask how much scrolling is left without knowing the grid. No value means the
    // cards aren't on show, which must stay distinct from 0, the end of the list.
    m_state->setView(new WidgetPresence(this), [this]() -> std::optional<int> {
        if (!m_pages->contentShown())
            return std::nullopt;
        return m_grid->remainingScroll();
    });
    connect(m_state, &HistoryDesktopScreenState::changed, this, [this] { rebuild(); });
    // A notice is dropped when no message bar is found for this screen.
    connect(m_state, &HistoryDesktopScreenState::noticeRequested, this, [this](const QString &text) {
        if (auto *bar = MessageBar::of(this))
            bar->showMessage(text, std::chrono::seconds(4));
    });
    // Comes last, so the view and both signal handlers are in place for whatever the state reports
    // once it starts.
    m_state->start();
}

int HistoryDesktopScreen::columnsFor(int width)
{
    // Whole columns that fit, held between two and five: a quotient of 1 still gives 2, and 7
    // gives 5.
    return std::clamp(width / kColumnWidth, 2, 5);
}

LazyGridView::Metrics HistoryDesktopScreen::gridMetrics(int width)
{
    // Both lower bounds of 1 keep the sizes positive while the view is narrower than its margins
    // and gaps.
    const int available = std::max(1, width - 2 * kOuterMargin);
    LazyGridView::Metrics m;
    m.columns = columnsFor(available);
    m.columnGap = 12;
    m.rowGap = 14;
    // The 12 must match columnGap. With 1000 px available and 5 columns, the four gaps take 48,
    // and 952 / 5 gives cells of 190 with 2 px left over.
    m.cellWidth = std::max(1, (available - (m.columns - 1) * 12) / m.columns);
    // The aspect is width over height, so the row height follows from the cell width, rounded to
    // the nearest pixel.
    m.rowHeight = std::lround(m.cellWidth / kCellAspect);
    m.sideMargin = kOuterMargin;
    return m;
}

void HistoryDesktopScreen::setContext(ScreenContext context, int refreshTick)
{
    // Login and title navigation read this member when they act, so a dialog already open uses the
    // navigator set here.
    m_navigator = context.navigator;
    m_state->setInputs({context.apiBase, context.api, std::move(context.session), refreshTick});
}

void HistoryDesktopScreen::requireLogin()
{
    ScreenContext{.navigator = m_navigator}.requireLogin(this);
}

void HistoryDesktopScreen::showActions(const HistoryMediaItem &entry)
{
    // Runs detached because the click handler can't wait for the dialog; it returns while the
    // coroutine is suspended.
    Detached::run(this, runActions(entry));
}

// Takes the entry by value: the card whose click passed it may be rebuilt away while the dialog is
// open, and a reference would then dangle.
QCoro::Task<> HistoryDesktopScreen::runActions(HistoryMediaItem entry)
{
    const Guarded guard(this);
    OverlayOptions options = OverlayOptions::dialog();
    options.barrierColor = AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0xA0));
    const QVariant answer = co_await OverlayHost::of(this)->open(new HistoryActionsDialog(entry.title), options);
    // The screen may have been destroyed during the wait, so the guard is tested before
    // m_navigator or m_state is touched.
    if (!guard)
        co_return;
    // A dialog closed without a choice yields no value, reads as 0 and falls through both
    // branches.
    if (answer.toInt() == continueWatching) {
        ScreenContext{.navigator = m_navigator}.showTitle(this,
                                                          TitleRef::picked(entry.postId, entry.title, entry.imageUrl));
    } else if (answer.toInt() == removeEntry) {
        // Nothing of the screen is used after this second wait; code added below it would need the
        // guard tested again.
        co_await m_state->removeFromHistory(entry);
    }
}

QWidget *HistoryDesktopScreen::makeCard(int index, QWidget *parent)
{
    const QList<HistoryMediaItem> &items = m_state->paging().items;
    // An index outside the list gets no card instead of reading past its end.
    if (index < 0 || index >= items.size())
        return nullptr;
    // Copied because the click handler keeps the entry for the card's lifetime, during which the
    // list can change.
    const HistoryMediaItem entry = items[index];
    auto *card = new HistoryCard(entry, [this, entry] { showActions(entry); });
    card->setParent(parent);
    return card;
}

void HistoryDesktopScreen::rebuild()
{
    using View = HistoryDesktopScreenState::View;
    // Read once, so the cell count and the page chosen below agree. Outside the grid view the
    // count is 0, which leaves no cards behind the spinner or a message.
    const View v = m_state->view();
    // Within one start a further page only adds cells; a removal or a new start builds them anew.
    m_gridFill.show(m_grid, m_state->generation(), v == View::grid ? int(m_state->paging().items.size()) : 0,
                    [this](int i, const LazyGridView::Metrics &, QWidget *parent) { return makeCard(i, parent); });
    if (v == View::grid) {
        // Only further pages use the pill; the first page has the spinner to itself.
        m_pill->setVisible(m_state->paging().loadingMore);
        m_pages->showContent();
        return;
    }
    if (v == View::firstPageSpinner) {
        m_pages->showSpinner();
        return;
    }
    QWidget *content = nullptr;
    // The error branch dereferences the error text unchecked, so the state must set one whenever
    // its view is error. Whatever matches no test ends in the empty message, so a new view needs a
    // branch of its own here.
    if (v == View::signIn)
        content = historyState(StateView::Kind::refused, kSignInMessage, kSignInAction, [this] { requireLogin(); });
    else if (v == View::error)
        content = historyState(StateView::Kind::failed, *m_state->paging().error, kRetry,
                               [this] { m_state->resetAndLoad(); });
    else
        content = historyState(StateView::Kind::empty, kEmpty, kRetry, [this] { m_state->resetAndLoad(); });
    m_pages->showState(content);
}
