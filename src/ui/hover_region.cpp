/*
 * Turns enter and leave events into signals, sent only when the hovered state really changes,
 * around one replaceable content widget.
 */
#include "ui/hover_region.h"

#include <QEnterEvent>
#include <QVBoxLayout>

HoverRegion::HoverRegion(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void HoverRegion::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    // The old content is destroyed at once; null leaves the region empty.
    delete m_content;
    m_content = content;
    if (m_content)
        layout()->addWidget(m_content);
}

void HoverRegion::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void HoverRegion::leaveEvent(QEvent *event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void HoverRegion::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    // Set before the signals, so a slot asking isHovered() gets the new state.
    m_hovered = hovered;
    if (hovered)
        Q_EMIT entered();
    else
        Q_EMIT exited();
    Q_EMIT hoverChanged(hovered);
}
