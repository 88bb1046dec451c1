#pragma once

#include "core/async/detached.h"
#include "ui/chrome/chrome_controls.h"
#include "core/models/api_results.h"
#include "core/async/guarded.h"
#include "ui/paged_loader.h"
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

} // namespace BrowseParts
