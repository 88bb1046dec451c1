/*
 * Lays widgets side by side in one row inside a scroll area, followed by a stretch that keeps them
 * packed at the start. Adding an item fixes the strip's height to the row's. Each resize puts the
 * scroll position back to the chosen end.
 */
#include "ui/horizontal_strip.h"

#include <QHBoxLayout>
#include <QScrollBar>

HorizontalStrip::HorizontalStrip(int spacing, QWidget *parent) : QScrollArea(parent), m_row(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The row lies over whatever is behind it (a backdrop, a band).
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    m_row->setObjectName(QStringLiteral("stripRow"));
    m_row->setAutoFillBackground(false);
    m_row->setStyleSheet(QStringLiteral("#stripRow { background: transparent; }"));
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    m_layout->addStretch(1);
    setWidget(m_row);
}

void HorizontalStrip::addItem(QWidget *item)
{
    // The stretch must stay last: with three items the layout counts 4 entries, so the next item
    // goes in at 3, just before it.
    m_layout->insertWidget(m_layout->count() - 1, item, 0, Qt::AlignTop);
    setFixedHeight(m_row->sizeHint().height());
}

int HorizontalStrip::itemCount() const
{
    return m_layout->count() - 1;
}

QSize HorizontalStrip::sizeHint() const
{
    return m_row->sizeHint();
}

QSize HorizontalStrip::minimumSizeHint() const
{
    // Zero width lets a parent make the strip narrower than its row, which then scrolls instead of
    // widening the parent.
    return {0, m_row->sizeHint().height()};
}

void HorizontalStrip::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // The bar's minimum shows the row's logical start (mirrored right to left).
    QScrollBar *bar = horizontalScrollBar();
    bar->setValue(m_reversed ? bar->maximum() : bar->minimum());
}
