#pragma once

#include "core/async/detached.h"
#include "ui/chrome/chrome_controls.h"
#include "core/models/api_results.h"
#include "ui/guarded.h"
#include "ui/theme/app_theme.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include <QCoroTask>

class QLabel;
class QScrollBar;
class QVBoxLayout;
namespace Motion {
class Tween;
}

// Small views and rules that the browse screens (downloads, watchlist, charts, lists, artists,
// questions, play settings) draw alike, and the paged loading they share with the account's list
// screens (watch history, content requests).
namespace BrowseParts {

// Colours of the browse screens (ARGB).
inline QColor color(QRgb argb)
{
    return QColor::fromRgba(argb);
}
// The colour at a share of its own opacity (0..1).
QColor withOpacity(QRgb argb, double opacity);

// A label of one line of plain text (never markup) in a font and a colour.
QLabel *lineLabel(const QString &text, const QFont &font, const QColor &color);

// A painted rounded button: a label (centred unless its look says otherwise) on a fill with a border
// (radius -1: a pill).
class LabelButton : public ChromeControls::PaintedButton
{
    Q_OBJECT
public:
    struct Look
    {
        QColor fill;
        QColor border;
        QColor text;
        QColor hoverFill;
        int radius = 10;
        int height = 40;
        int padding = 18;
        QFont font;
        // Where the label stands; off the centre it keeps the padding from the edge.
        Qt::Alignment alignment = Qt::AlignCenter;
    };
    // The looks in use: the primary colour filled; a dark translucent fill with a faint border;
    // red text on a faint red fill; a selected and a plain filter chip.
    static Look primary();
    static Look secondary();
    static Look danger();
    static Look chipSelected();
    static Look chipPlain();

    LabelButton(const QString &label, Look look, std::function<void()> onTap = {}, QWidget *parent = nullptr);
    void setLook(const Look &look);
    void setLabel(const QString &label);
    // Replaces the tap action.
    void setAction(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    std::function<void()> m_onTap;
};

// A card of a browse screen, painted by the screen: a left click released over it calls onTap
// (without one the card is inert). With a hover time its hover share eases from 0 to 1 as the
// pointer enters and back as it leaves, and hoverChanged hears every step; without one the card
// repaints as the pointer enters or leaves.
class TapCard : public QWidget
{
public:
    explicit TapCard(std::function<void()> onTap, std::chrono::milliseconds hoverTime = {}, QWidget *parent = nullptr);
    // The hover share (0 … 1); 0 without a hover time.
    double hover() const;

protected:
    // The hover share moved; repaints unless the card does something else with it.
    virtual void hoverChanged(double share);
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void hoverTowards(double target);

    std::function<void()> m_onTap;
    std::chrono::milliseconds m_hoverTime;
    Motion::Tween *m_hover = nullptr;
};

// One line of plain text cut with an ellipsis, as tall as its font's line. A new text repaints
// only the line (no new layout), so texts that change several times a second stay cheap.
class OneLineText final : public QWidget
{
public:
    explicit OneLineText(const QFont &font, const QColor &color, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    // Horizontal alignment (absolute or logical) and the paragraph's direction.
    void setAlignment(Qt::Alignment alignment);
    void setTextDirection(Qt::LayoutDirection direction);
    void setColor(const QColor &color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignRight | Qt::AlignAbsolute;
    Qt::LayoutDirection m_direction = Qt::RightToLeft;
};

// The width of the centred content column for an available width W: W less side margins of
// max(0.12 × W, 56), clamped to 320 … 860.
int centredColumnWidth(int availableWidth);

// A scrolling page's content holding one centred column, which the screen sizes with
// centredColumnWidth; the column's vertical layout has no margins and the given spacing.
struct CentredColumnPage
{
    QWidget *content;
    QWidget *column;
    QVBoxLayout *layout;
};
CentredColumnPage centredColumnPage(const QString &columnName, int verticalPadding, int spacing);

// A small spinning arc in the primary colour, centred in a widget that fills its place.
QWidget *centredSpinner(int size = 36, QWidget *parent = nullptr);

// A centred column at most 520 px wide: an optional bold title, the message and, when the label
// is not blank, a filled primary button that runs the action. Every text is plain text.
QWidget *stateView(const std::optional<QString> &title, const QString &message, const QString &actionLabel,
                   std::function<void()> action, QWidget *parent = nullptr);

// A place that shows one state view at a time (each show replaces the previous one).
class StateSlot final : public QWidget
{
public:
    explicit StateSlot(QWidget *parent = nullptr);
    void showState(const std::optional<QString> &title, const QString &message, const QString &actionLabel,
              std::function<void()> action);

private:
    QWidget *m_view = nullptr;
};

// A dark rounded pill holding a small spinner and a text ("در حال بارگیری بیشتر...").
QWidget *loadingPill(const QString &text, QWidget *parent = nullptr);

// What the shell last handed a browse screen: the API base and the paths of its section. The first
// inputs, another trimmed base or another path list start the screen over.
class ShellInputs
{
public:
    // Keeps the inputs; true when the screen starts (over) with them.
    bool take(const QString &apiBase, const QStringList &paths = {});
    const QString &apiBase() const { return m_apiBase; }
    const QStringList &paths() const { return m_paths; }

private:
    bool m_started = false;
    QString m_apiBase;
    QStringList m_paths;
};

// What is left to scroll below the view: max(0, maximum − value).
int remainingScroll(const QScrollBar *bar);

// The paging state of a list screen: what was loaded and whether a further page may be asked for.
template<typename T>
struct PagingState
{
    QList<T> items;
    bool loading = false;
    bool loadingMore = false;
    bool hasMore = true;
    int page = 1;
    std::optional<QString> error;

    // A first page is about to be fetched: everything is forgotten.
    void beginReset()
    {
        items.clear();
        page = 1;
        hasMore = true;
        loading = true;
        loadingMore = false;
        error.reset();
    }
    bool canLoadMore() const { return !loading && !loadingMore && hasMore; }
    // A further page is about to be fetched; the page to ask for.
    int beginMore()
    {
        loadingMore = true;
        error.reset();
        return page + 1;
    }
    void apply(const PagedResult<T> &result, bool reset)
    {
        if (reset)
            items.clear();
        items.append(result.items);
        page = result.page;
        hasMore = result.hasMore;
        loading = false;
        loadingMore = false;
        error.reset();
    }
    void fail(const QString &text)
    {
        loading = false;
        loadingMore = false;
        error = text;
    }
    // Empties the list without loading (no session).
    void clear()
    {
        items.clear();
        page = 1;
        loading = false;
        loadingMore = false;
        hasMore = false;
        error.reset();
    }
    bool errorShown() const { return error && !error->trimmed().isEmpty() && items.isEmpty(); }
};

// The text a list screen shows for a failed load: the service's own reason, or the fallback.
QString failureText(const std::exception_ptr &error, const QString &fallback);

// Runs f on context's thread once the events already queued are handled (the layout of what was
// just shown among them), unless context is gone by then.
void afterQueuedEvents(QObject *context, std::function<void()> f);

// Whether screen is on screen: shown with all its parents (a section hidden behind another, or a
// shell built behind the splash, is not). An owner that is no widget cannot be hidden: always.
bool onScreen(const QObject *screen);
// Runs f each time screen comes on screen, once the layout of its show is done (after the events
// queued by the show). Ends with screen.
void whenShown(QObject *screen, std::function<void()> f);

// The loads of a paged list screen. A start over forgets the list, asks for the first page and
// ends the loads of earlier starts (their answers are dropped); a further page is asked for only
// while one may be. An answer is applied to the state; a failure keeps what was loaded and sets
// the error. Every change of the state is reported, so the screen shows it again.
//
// The next page is asked for while the list shown ends near the view's end: when the screen
// scrolls, once each page applied is laid out, and when the screen comes on screen, so a list that
// does not fill its view goes on to its next pages until it does or has no more. Only a screen on
// screen does so: one built hidden (the shell builds every section behind the splash) has no view
// to fill, and loads its first page only until it is shown. The loader is a member of its owner.
template<typename T>
class PagedLoader
{
public:
    struct Setup
    {
        // Asks for one page (counted from 1).
        std::function<QCoro::Task<PagedResult<T>>(int page)> fetch = {};
        // The error shown for a failure that has no reason of its own.
        QString failureText = {};
        // Whether a page may be asked for now (a session, a service); without it, always.
        std::function<bool()> ready = {};
        // A page was applied to the state (the screen may read more of the answer).
        std::function<void(const PagedResult<T> &)> applied = {};
        // The state changed.
        std::function<void()> changed = {};
        // Whether the list shown ends within the distance of the view's end at which the next page
        // is asked for; without it, only loadMore asks.
        std::function<bool()> nearEnd = {};
    };

    // The loads run on behalf of owner and stop touching anything once it is gone.
    PagedLoader(const QObject *owner, Setup setup) : m_owner(owner), m_setup(std::move(setup))
    {
        if (m_setup.nearEnd)
            whenShown(const_cast<QObject *>(m_owner), [this] { checkNearEnd(); });
    }

    PagingState<T> &state() { return m_state; }
    const PagingState<T> &state() const { return m_state; }
    // Counts the starts (and clears): a load belongs to the one it was asked in.
    quint64 generation() const { return m_generation; }

    // Ends the loads under way, forgets the list and asks for its first page; false (the list
    // left as it is) when no page may be asked for.
    bool restart()
    {
        const quint64 generation = ++m_generation;
        if (!ready())
            return false;
        m_state.beginReset();
        changed();
        Detached::run(m_owner, load(1, true, generation));
        return true;
    }

    // Asks for the next page when the list has one and nothing is loading.
    bool loadMore()
    {
        if (!m_state.canLoadMore() || !ready())
            return false;
        const int page = m_state.beginMore();
        changed();
        Detached::run(m_owner, load(page, false, m_generation));
        return true;
    }

    // The view scrolled, was laid out again or came on screen: the next page when the list shown
    // ends near it. Nothing while the screen is hidden: its view has no size of its own then.
    void checkNearEnd()
    {
        if (m_setup.nearEnd && !m_state.items.isEmpty() && m_state.canLoadMore() && onScreen(m_owner)
            && m_setup.nearEnd())
            loadMore();
    }

    // Empties the list without loading; the answers under way are dropped.
    void clear()
    {
        ++m_generation;
        m_state.clear();
        changed();
    }

private:
    bool ready() const { return !m_setup.ready || m_setup.ready(); }
    void changed() const
    {
        if (m_setup.changed)
            m_setup.changed();
    }

    QCoro::Task<> load(int page, bool reset, quint64 generation)
    {
        const Guarded guard(m_owner);
        try {
            const std::optional<PagedResult<T>> result = co_await guard(m_setup.fetch(page));
            // Gone (and this loader with it), or overtaken by a newer start.
            if (!result || generation != m_generation)
                co_return;
            m_state.apply(*result, reset);
            if (m_setup.applied)
                m_setup.applied(*result);
        } catch (...) {
            if (!guard || generation != m_generation)
                co_return;
            m_state.fail(BrowseParts::failureText(std::current_exception(), m_setup.failureText));
            changed();
            co_return;
        }
        changed();
        // A failed page is asked for again only from scrolling, so a failing service is not asked
        // in a loop.
        if (m_setup.nearEnd)
            afterQueuedEvents(const_cast<QObject *>(m_owner), [this] { checkNearEnd(); });
    }

    const QObject *m_owner;
    Setup m_setup;
    PagingState<T> m_state;
    quint64 m_generation = 0;
};

} // namespace BrowseParts
