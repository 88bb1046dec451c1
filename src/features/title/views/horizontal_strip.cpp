#include "features/title/views/horizontal_strip.h"

#include <QHBoxLayout>
#include <QWheelEvent>

HorizontalStrip::HorizontalStrip(int spacing, QWidget *parent) : QWidget(parent), m_row(new QWidget(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
}

void HorizontalStrip::addItem(QWidget *item)
{
    m_layout->addWidget(item, 0, Qt::AlignTop);
    // The row is measured when it is laid out: measuring it here would style and shape every item
    // of a row still being built, and style it again once the row is placed in its window.
    updateGeometry();
    if (isVisible())
        place();
}

int HorizontalStrip::itemCount() const
{
    return m_layout->count();
}

int HorizontalStrip::maximumOffset() const
{
    return std::max(0, m_row->sizeHint().width() - width());
}

void HorizontalStrip::setOffset(int offset)
{
    offset = std::clamp(offset, 0, maximumOffset());
    if (offset == m_offset)
        return;
    m_offset = offset;
    place();
}

void HorizontalStrip::restoreOffset(int offset)
{
    m_offset = std::max(0, offset);
    if (!testAttribute(Qt::WA_Resized))
        return; // the first resize brings it within range
    m_offset = std::min(m_offset, maximumOffset());
    place();
}

QSize HorizontalStrip::sizeHint() const
{
    return m_row->sizeHint();
}

QSize HorizontalStrip::minimumSizeHint() const
{
    return {0, m_row->sizeHint().height()};
}

void HorizontalStrip::resizeEvent(QResizeEvent *)
{
    m_offset = std::clamp(m_offset, 0, maximumOffset());
    place();
}

void HorizontalStrip::wheelEvent(QWheelEvent *event)
{
    const int max = maximumOffset();
    const QPoint delta = event->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    if (max == 0 || step == 0) {
        event->ignore();
        return;
    }
    const int before = m_offset;
    setOffset(m_offset - step / 2);
    if (m_offset == before)
        event->ignore();
    else
        event->accept();
}

// The row at its logical start (or far end when reversed), moved by the offset towards the other.
void HorizontalStrip::place()
{
    const int rowWidth = m_row->sizeHint().width();
    const int free = width() - rowWidth; // negative when the row is wider
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    int x;
    if (free >= 0) {
        x = rightToLeft ? free : 0;
    } else {
        const bool showRightEnd = rightToLeft != m_reversed;
        x = showRightEnd ? free + m_offset : -m_offset;
    }
    m_row->setGeometry(x, 0, rowWidth, height());
}
