/*
 * Draws the keyboard focus ring and decides when it shows. shown() asks for both focus and the
 * window's WA_KeyboardFocusChange, which moveByKey() sets and the event filter of Style clears on
 * a mouse press. The same paint() serves callers of paintIfShown(), the child layer kept by
 * updateOverlay(), and the focus frames that Style draws.
 */
#include "ui/focus_ring.h"

#include "ui/theme/app_theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOption>
#include <QWidget>

namespace FocusRing {

namespace {

// The corners of the style sheet's buttons.
constexpr qreal kStockButtonRadius = 10;

} // namespace

bool shown(const QWidget *widget)
{
    return widget && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paint(QPainter &painter, const QRectF &rect, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // A pen covers half its width on either side of its path, so the path moves in by kWidth / 2
    // to keep the ring inside rect, and the radius shrinks with it.
    const QRectF outer = rect.adjusted(kWidth / 2, kWidth / 2, -kWidth / 2, -kWidth / 2);
    const qreal outerRadius = qMax<qreal>(0, radius - kWidth / 2);
    painter.setPen(QPen(AppTheme::color(AppTheme::Colors::focusRing), kWidth));
    painter.drawRoundedRect(outer, outerRadius, outerRadius);
    const QRectF inner = outer.adjusted(kWidth - 0.5, kWidth - 0.5, -(kWidth - 0.5), -(kWidth - 0.5));
    if (inner.width() > 2 && inner.height() > 2) {
        const qreal innerRadius = qMax<qreal>(0, outerRadius - kWidth + 0.5);
        painter.setPen(QPen(AppTheme::color(AppTheme::Colors::focusRingInner), 1));
        painter.drawRoundedRect(inner, innerRadius, innerRadius);
    }
    painter.restore();
}

void paintIfShown(QPainter &painter, const QWidget *widget, qreal radius)
{
    if (shown(widget))
        paint(painter, QRectF(widget->rect()), radius);
}

namespace {

// The layer of updateOverlay(): it draws the ring of its control and lets the pointer through.
class RingLayer final : public QWidget
{
public:
    RingLayer(QWidget *control, qreal radius) : QWidget(control), m_control(control), m_radius(radius)
    {
        setObjectName(QStringLiteral("focusRingLayer"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    void setRadius(qreal radius) { m_radius = radius; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Asked again at each paint, because a mouse press clears the window's attribute and
        // repaints the control without a call to updateOverlay().
        if (!shown(m_control))
            return;
        QPainter p(this);
        paint(p, QRectF(rect()), m_radius);
    }

private:
    QWidget *m_control;
    qreal m_radius;
};

} // namespace

void updateOverlay(QWidget *control, qreal radius, const QRect &area)
{
    if (!control)
        return;
    RingLayer *layer = nullptr;
    for (QObject *child : control->children()) {
        // RingLayer declares no Q_OBJECT, so qobject_cast cannot single it out. A failed cast sets
        // layer back to null, which leaves it null when no child matches.
        if ((layer = dynamic_cast<RingLayer *>(child)))
            break;
    }
    const bool show = shown(control);
    // The layer is made when a ring is first needed, then hidden and reused; the control owns it
    // as its parent.
    if (!layer && !show)
        return;
    if (!layer)
        layer = new RingLayer(control, radius);
    layer->setRadius(radius);
    layer->setGeometry(area.isEmpty() ? control->rect() : area);
    layer->setVisible(show);
    if (show)
        layer->raise();
    layer->update();
}

void moveByKey(QWidget *target)
{
    if (!target)
        return;
    // Set before the focus moves, so that a focus-in handler calling shown() already finds the
    // attribute. The update() below covers a target that had focus already and gets no focus
    // event.
    target->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    target->setFocus(Qt::TabFocusReason);
    target->update();
}

Style::Style(QStyle *base) : QProxyStyle(base)
{
    // On the application object, the filter sees events before the widgets they are meant for.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

bool Style::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        QWidget *window = static_cast<QWidget *>(watched)->window();
        if (window->testAttribute(Qt::WA_KeyboardFocusChange)) {
            window->setAttribute(Qt::WA_KeyboardFocusChange, false);
            // The focus stays where it is; the repaint only takes its ring away.
            if (QWidget *focus = window->focusWidget())
                focus->update();
        }
    }
    return QProxyStyle::eventFilter(watched, event);
}

void Style::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                          const QWidget *widget) const
{
    if (element != PE_FrameFocusRect) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    if (!(option->state & State_HasFocus) || !(option->state & State_KeyboardFocusChange))
        return;
    // A push button is ringed whole, along its own corners; the others (check boxes, item views)
    // where the style puts their focus frame.
    if (qobject_cast<const QPushButton *>(widget)) {
        paint(*painter, QRectF(widget->rect()), kStockButtonRadius);
        return;
    }
    paint(*painter, QRectF(option->rect), 4);
}

} // namespace FocusRing
