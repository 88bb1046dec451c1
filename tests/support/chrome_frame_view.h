#pragma once

#include "ui/chrome/right_sidebar_frame.h"

#include <QWidget>

// What a pushed page's chrome frame shows, read from its widgets: the sidebar's form as its hover
// timers keep it, and the right inset its content is drawn with now.
namespace ChromeFrameView {

inline SidebarHoverTimers *hoverTimers(const QWidget *frame)
{
    return frame->findChild<SidebarHoverTimers *>(QStringLiteral("sidebarHoverTimers"));
}

inline bool sidebarExpanded(const QWidget *frame)
{
    const SidebarHoverTimers *timers = hoverTimers(frame);
    return timers && timers->expanded();
}

// The content is the sidebar area's child beside the sidebar's hover region.
inline QWidget *content(const QWidget *frame)
{
    const auto *area = frame->findChild<SidebarFrame *>(QStringLiteral("sidebarFrame"));
    if (!area)
        return nullptr;
    for (QWidget *child : area->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->objectName() != QLatin1String("sidebarHoverRegion"))
            return child;
    }
    return nullptr;
}

// The part of the sidebar area's width the content leaves free at its right; -1 without a content.
inline int contentInset(const QWidget *frame)
{
    const auto *area = frame->findChild<SidebarFrame *>(QStringLiteral("sidebarFrame"));
    const QWidget *shown = content(frame);
    if (!shown)
        return -1;
    return area->width() - shown->geometry().right() - 1;
}

} // namespace ChromeFrameView
