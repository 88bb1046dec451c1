/*
 * Swaps the widgets of one column for a new list and hides the column when that list is empty.
 */
#include "features/title/views/part_slot.h"

#include <QVBoxLayout>

PartSlot::PartSlot(int spacing, QWidget *parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(spacing);
}

void PartSlot::fill(const QList<QWidget *> &parts)
{
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *old = item->widget(); old && old->parentWidget() == this)
            delete old;
        // Deleting a layout item leaves its widget alive, which is why the widget has its own
        // delete above.
        delete item;
    }
    for (QWidget *part : parts)
        m_column->addWidget(part);
    setVisible(!parts.isEmpty());
    // Shown with the page's next frame, not a turn of the loop later.
    if (isVisible())
        for (QWidget *part : parts)
            part->show();
}
