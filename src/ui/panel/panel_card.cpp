/*
 * Paints a card behind one child widget and works out the dashes of its optional dashed border.
 * The look acts in two places: its padding becomes the layout's margins, which position the child,
 * while its colours, radius and dashed flag are read at each paint. Dashes are first computed as
 * plain distances along the outline, then turned into short polylines sampled from the path.
 */
#include "ui/panel/panel_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Draws the dashed outline of a rounded rectangle: each dash is cut out of the outline path.
void paintDashedOutline(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color)
{
    QPainterPath outline;
    outline.addRoundedRect(rect, radius, radius);
    const qreal length = outline.length();
    painter.setPen(QPen(color, 1.0, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    for (const PanelDashSegment &dash : panelDashSegments(length)) {
        QPainterPath piece;
        // About one step per unit of length lets a dash bend round a corner: a dash of 9 gets 9
        // steps, so ten points.
        const int steps = std::max(2, int(std::ceil(dash.to - dash.from)));
        for (int i = 0; i <= steps; ++i) {
            const qreal at = dash.from + (dash.to - dash.from) * i / steps;
            const QPointF point = outline.pointAtPercent(outline.percentAtLength(at));
            if (i == 0)
                piece.moveTo(point);
            else
                piece.lineTo(point);
        }
        painter.drawPath(piece);
    }
}

} // namespace

QList<PanelDashSegment> panelDashSegments(qreal contourLength, qreal dashLength, qreal gapLength)
{
    QList<PanelDashSegment> out;
    const qreal period = dashLength + gapLength;
    // A period of zero or less would keep the loop below from ever reaching the end.
    if (contourLength <= 0 || period <= 0 || dashLength <= 0)
        return out;
    // With the default lengths a contour of 40 gives 0–9, 16–25 and 32–40, the last cut from 41.
    for (qreal d = 0; d < contourLength; d += period)
        out.append({d, std::min(d + dashLength, contourLength)});
    return out;
}

// --- PanelSurfaceCard ---

PanelSurfaceCard::PanelSurfaceCard(QWidget *child, Look look, QWidget *parent)
    : QWidget(parent), m_look(std::move(look)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(m_look.padding);
    m_layout->setSpacing(0);
    setChild(child);
}

void PanelSurfaceCard::setChild(QWidget *child)
{
    // Passing the current child again must stop here, or it would be deleted and then added back.
    if (m_child == child)
        return;
    if (m_child)
        delete m_child;
    m_child = child;
    if (m_child)
        m_layout->addWidget(m_child);
}

void PanelSurfaceCard::setLook(const Look &look)
{
    m_look = look;
    m_layout->setContentsMargins(m_look.padding);
    update();
}

void PanelSurfaceCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_look.dashed) {
        // The dashes first; the fill then covers their inner half.
        paintDashedOutline(p, outer, m_look.radius, m_look.borderColor);
        p.setPen(Qt::NoPen);
        p.setBrush(m_look.backgroundColor);
        // The fill sits half a pixel inside the dashed outline, so its radius shrinks by the same
        // half to keep the corners concentric.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), std::max<qreal>(0, m_look.radius - 0.5),
                          std::max<qreal>(0, m_look.radius - 0.5));
    } else {
        p.setPen(QPen(m_look.borderColor, 1.0));
        p.setBrush(m_look.backgroundColor);
        p.drawRoundedRect(outer, m_look.radius, m_look.radius);
    }
}
