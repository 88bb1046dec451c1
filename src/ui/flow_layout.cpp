/*
 * Places items in wrapping lines through one routine, place(), which heightForWidth() runs only to
 * measure and setGeometry() runs to move the items, so both break the lines alike.
 */
#include "ui/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // The item leaves the layout's ownership here; the destructor deletes what is still held.
    return m_items.takeAt(index);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

QSize FlowLayout::sizeHint() const
{
    int w = 0, h = 0;
    for (QLayoutItem *item : m_items) {
        const QSize s = item->sizeHint();
        w += s.width() + (w > 0 ? m_hSpacing : 0);
        h = std::max(h, s.height());
    }
    return {w, h};
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

int FlowLayout::place(const QRect &rect, bool apply) const
{
    const bool rightToLeft = !m_leftToRight && parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int x = 0;
    int y = rect.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint().boundedTo(QSize(std::max(1, rect.width()), QWIDGETSIZE_MAX));
        // An item of 60 at x 48 in a width of 100 wraps. The test on x keeps a line's first item
        // in place, so no empty line arises.
        if (x > 0 && x + s.width() > rect.width()) {
            x = 0;
            y += lineHeight + m_vSpacing;
            lineHeight = 0;
        }
        if (apply) {
            // QRect::right() is the last pixel inside, hence the + 1: from 0 with a width of 100,
            // a first item of 40 lands at 60.
            const int left = rightToLeft ? rect.right() + 1 - x - s.width() : rect.x() + x;
            item->setGeometry(QRect(QPoint(left, y), s));
        }
        x += s.width() + m_hSpacing;
        lineHeight = std::max(lineHeight, s.height());
    }
    return y + lineHeight - rect.y();
}
