#include "features/downloads/views/download_rows_layout.h"

#include <QWidget>
#include <algorithm>

DownloadRowsLayout::DownloadRowsLayout(QWidget *parent) : QLayout(parent)
{ }

DownloadRowsLayout::~DownloadRowsLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void DownloadRowsLayout::insertWidget(int index, QWidget *widget)
{
    addChildWidget(widget);
    if (index < 0 || index > m_items.size())
        index = int(m_items.size());
    m_items.insert(index, new QWidgetItemV2(widget));
    // A new card takes its row at once, before it is first shown: it is placed once, not shown
    // where it was made and moved then.
    if (m_placedHeight >= 0)
        widget->setGeometry(rowAt(index));
    placeFrom(index);
    invalidate();
}

QRect DownloadRowsLayout::rowAt(int index) const
{
    return QRect(m_placedIn.left(), m_placedIn.top() + index * (m_placedHeight + spacing()), m_placedIn.width(),
                 m_placedHeight);
}

void DownloadRowsLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    placeFrom(int(m_items.size()) - 1);
    invalidate();
}

QLayoutItem *DownloadRowsLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *DownloadRowsLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    placeFrom(index);
    invalidate();
    return item;
}

int DownloadRowsLayout::count() const
{
    return int(m_items.size());
}

QSize DownloadRowsLayout::rowSize() const
{
    // Asked of the card itself: a card not shown yet has a row all the same.
    const QWidget *first = m_items.isEmpty() ? nullptr : m_items.first()->widget();
    return first ? first->sizeHint().expandedTo(first->minimumSizeHint()) : QSize();
}

QSize DownloadRowsLayout::sizeOfRows() const
{
    const QMargins margins = contentsMargins();
    const int rows = int(m_items.size());
    const QSize row = rowSize();
    const int height = rows == 0 ? 0 : rows * row.height() + (rows - 1) * spacing();
    const int width = row.width();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

QSize DownloadRowsLayout::sizeHint() const
{
    return sizeOfRows();
}

QSize DownloadRowsLayout::minimumSize() const
{
    return sizeOfRows();
}

void DownloadRowsLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // The rows keep their height whatever the column's is (a column not yet grown to its rows
    // squeezes none of them); another width or left edge places them all again.
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int height = rowSize().height();
    if (area.left() != m_placedIn.left() || area.top() != m_placedIn.top() || area.width() != m_placedIn.width()
        || height != m_placedHeight) {
        m_placedIn = area;
        m_placedHeight = height;
        m_firstUnplaced = 0;
    }
    for (int i = m_firstUnplaced; i < m_items.size(); ++i) {
        const QRect row = rowAt(i);
        // A row already in its place is left alone; a card not shown yet is placed all the same.
        if (QWidget *card = m_items.at(i)->widget()) {
            if (card->geometry() != row)
                card->setGeometry(row);
        } else {
            m_items.at(i)->setGeometry(row);
        }
    }
    m_firstUnplaced = int(m_items.size());
}
