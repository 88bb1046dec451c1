/*
 * Draws and drives the light card views. TapCard sends pointer entry and exit through hoverTowards
 * to a tween, whose steps come back through the virtual hoverChanged, and runs its action on a
 * click or from the keyboard. OneLineText keeps its measured width until the text or font changes
 * and hands the shaping to its ShapedLine. fillInsideOnly lets a paint event skip the rounded box
 * when only its flat inside needs repainting.
 */
#include "ui/browse_painted.h"

#include "ui/keyboard_navigation.h"
#include "ui/motion.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextOption>
#include <cmath>
#include <algorithm>

namespace BrowseParts {

TapCard::TapCard(std::function<void()> onTap, std::chrono::milliseconds hoverTime, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_hoverTime(hoverTime)
{
    // A card that does something is a keyboard control too.
    if (m_onTap) {
        KeyboardNavigation::makeTappable(
            this,
            [this] {
                // The copy keeps the running function alive even if the tap deletes the card that
                // holds it.
                if (const std::function<void()> tap = m_onTap)
                    tap();
            },
            12);
    }
    if (m_hoverTime.count() <= 0)
        return;
    m_hover = new Motion::Tween(0, m_hoverTime, Motion::easeOutCubic(), this);
    connect(m_hover, &Motion::Tween::valueChanged, this, [this](double share) { hoverChanged(share); });
}

double TapCard::hover() const
{
    return m_hover ? m_hover->value() : 0.0;
}

void TapCard::hoverChanged(double)
{
    update();
}

void TapCard::hoverTowards(double target)
{
    if (!m_hover) {
        update();
        return;
    }
    // Scaled at each turn, so that a changed motion scale holds for cards already made.
    m_hover->setDuration(Motion::scaled(m_hoverTime));
    m_hover->set(target);
}

void TapCard::enterEvent(QEnterEvent *)
{
    hoverTowards(1);
}

void TapCard::leaveEvent(QEvent *)
{
    hoverTowards(0);
}

void TapCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so a
    // press dragged off the card is dropped here.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

OneLineText::OneLineText(const QFont &font, const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(QFontMetrics(font).height() + 2);
}

void OneLineText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_advance.reset();
    update();
}

void OneLineText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void OneLineText::setTextDirection(Qt::LayoutDirection direction)
{
    m_direction = direction;
    update();
}

void OneLineText::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize OneLineText::sizeHint() const
{
    if (!m_advance)
        m_advance = fontMetrics().horizontalAdvance(m_text);
    return QSize(std::min(*m_advance, 400), height());
}

QSize OneLineText::minimumSizeHint() const
{
    return QSize(0, height());
}

void OneLineText::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QPainter p(this);
    p.setPen(m_color);
    // Left and right are swapped in a right-to-left layout unless the alignment carries
    // AlignAbsolute, as the default does.
    QTextOption option(QStyle::visualAlignment(layoutDirection(), m_alignment) | Qt::AlignVCenter);
    option.setTextDirection(m_direction);
    option.setWrapMode(QTextOption::NoWrap);
    m_line.drawElided(p, QRectF(rect()), m_text, option);
}

void OneLineText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_advance.reset();
    QWidget::changeEvent(event);
}

bool fillInsideOnly(QPainter &p, const QRegion &region, const QRectF &box, qreal radius, const QColor &fill)
{
    if (fill.alpha() != 255 || region.isEmpty())
        return false;
    // The whole pixels two clear of the pen, in a band across and a band down between the corners.
    const qreal edge = 2;
    // For a box from 0.5 to 99.5 across and 0.5 to 39.5 down with radius 10, corner is 12: the
    // band across covers pixels 3 to 96 by 13 to 26, the band down 13 to 86 by 3 to 36.
    const qreal corner = std::max<qreal>(radius, 0) + edge;
    const auto pixelsIn = [](const QRectF &r) {
        // Rounded inwards, so no pixel partly outside counts; the extra 1 is there because QRect's
        // second corner is inclusive.
        return QRect(QPoint(int(std::ceil(r.left())), int(std::ceil(r.top()))),
                     QPoint(int(std::floor(r.right())) - 1, int(std::floor(r.bottom())) - 1));
    };
    const QRegion flat = QRegion(pixelsIn(box.adjusted(edge, corner, -edge, -corner)))
                             .united(pixelsIn(box.adjusted(corner, edge, -corner, -edge)));
    // One pixel outside the bands refuses the whole region, before anything is painted.
    if (!region.subtracted(flat).isEmpty())
        return false;
    for (const QRect &r : region)
        p.fillRect(r, fill);
    return true;
}

} // namespace BrowseParts
