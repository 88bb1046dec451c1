#pragma once

#include "features/home/views/chrome_controls.h"
#include "features/sections/models/api_results.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollBar;
class QVBoxLayout;

// Small views and rules that the browse screens (downloads, watchlist, charts, lists, artists,
// questions, play settings) draw alike.
namespace BrowseParts {

// Colours of the browse screens (ARGB).
namespace Colors {
inline constexpr QRgb accent = 0xFFD79608;
inline constexpr QRgb text = 0xFFF8FBFF;
inline constexpr QRgb background = 0xFF0A0D10;
inline constexpr QRgb highlight = 0xFFF5AD11;
inline constexpr QRgb textMuted = 0xFFB5C2D0;
inline constexpr QRgb panelText = 0xFF98AABC;
inline constexpr QRgb panelFill = 0xFF0D1218;
inline constexpr QRgb panelSurface = 0xFF11161C;
inline constexpr QRgb hairline = 0x1FFFFFFF;
inline constexpr QRgb statusError = 0xFFFF9B9B;
} // namespace Colors

inline QColor color(QRgb argb)
{
    return QColor::fromRgba(argb);
}
// The colour at a share of its own opacity (0..1).
QColor withOpacity(QRgb argb, double opacity);

// A painted rounded button: a label centred on a fill with a border (radius -1: a pill).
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
        loading = false;
        loadingMore = false;
        hasMore = false;
        error.reset();
    }
    bool errorShown() const { return error && !error->trimmed().isEmpty() && items.isEmpty(); }
};

} // namespace BrowseParts
