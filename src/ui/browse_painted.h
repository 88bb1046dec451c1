#pragma once

#include <QColor>
#include <QFont>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "ui/shaped_line.h"

namespace Motion {
class Tween;
}

// The painted views of the browse screens' cards: a card that answers a tap and eases its hover,
// and one cheap line of elided text.
namespace BrowseParts {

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
// only the line (no new layout), so texts that change several times a second stay cheap; the text
// is shaped once for each text, font and width, not on every paint.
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
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    ShapedLine m_line;
    // The text's advance in the font, kept until either changes (the layouts ask for it often).
    mutable std::optional<int> m_advance;
    Qt::Alignment m_alignment = Qt::AlignRight | Qt::AlignAbsolute;
    Qt::LayoutDirection m_direction = Qt::RightToLeft;
};

// For a painted rounded box (a pen of one pixel around a fill of an opaque colour) whose paint
// event asks only for part of its flat inside (a line of text that changed over it): fills that
// part with the fill and returns true, which paints the same pixels as drawing the whole box.
// False, and nothing painted, when the region reaches the border or a corner.
bool fillInsideOnly(QPainter &p, const QRegion &region, const QRectF &box, qreal radius, const QColor &fill);

} // namespace BrowseParts
