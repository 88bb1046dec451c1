#pragma once

#include "core/time/scheduler.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>

class HoverRegion;
class RightSidebar;
namespace Motion {
class Tween;
}

// How a page keeps its content clear of the sidebar: the right inset in each form, how long a
// change takes, and the room kept at the bottom.
struct SidebarInsets
{
    int expandedInset;
    int collapsedInset;
    std::chrono::milliseconds duration;
    int bottomInset;

    // The home shell: 244 or 72 over 430 ms, 16 at the bottom.
    static SidebarInsets homeShell() { return {244, 72, std::chrono::milliseconds(430), 16}; }
    // The title page and its archive page: 286 or 72 over 360 ms.
    static SidebarInsets titlePage() { return {286, 72, std::chrono::milliseconds(360), 0}; }
};

// The lower part of a page with a sidebar: the page's body inside an animated right inset, and
// above it the sidebar, pinned to the right edge over the full height inside a hover region. The
// owner drives the form with setExpanded (usually from SidebarHoverTimers on the hover signals).
// The keyboard focus counts as the pointer: it entering the sidebar by a key raises sidebarEntered,
// and while it stays there the pointer leaving raises no sidebarExited (its leaving does).
class SidebarFrame : public QWidget
{
    Q_OBJECT
public:
    SidebarFrame(SidebarInsets inset, QWidget *body, RightSidebar *sidebar, QWidget *parent = nullptr);
    ~SidebarFrame() override;

    void setExpanded(bool expanded);
    bool expanded() const { return m_expanded; }
    // How much wider the body is once the sidebar rests narrow than it is drawn now (0 at rest):
    // a page that picks its form by width picks it from the width at rest, so that hovering the
    // sidebar never restacks it under the pointer.
    int widthToRest() const;
    // The width `inside` has once the sidebar of the frame it sits in rests (its own width when it
    // sits in none).
    static int widthAtRest(const QWidget *inside);

    QWidget *body() const { return m_body; }
    // The colour of the room between the body and a sidebar narrower than the body's inset (a
    // pushed page's wide sidebar is 244 beside an inset of 286); none leaves the frame's own.
    void setBesideSidebarColor(QColor color);

Q_SIGNALS:
    void sidebarEntered();
    void sidebarExited();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();
    bool keyboardFocusInside() const;

    SidebarInsets m_insets;
    QPointer<QWidget> m_body;
    RightSidebar *m_sidebar;
    HoverRegion *m_hover;
    Motion::Tween *m_inset;
    bool m_expanded = false;
    QColor m_besideSidebar;
};

// The owner's hover timers for a sidebar: entering widens it after a delay, leaving narrows it
// after another; crossing it faster than the first delay changes nothing, and coming back before
// the second keeps it wide. Time goes through the scheduler seam.
class SidebarHoverTimers : public QObject
{
    Q_OBJECT
public:
    // The home shell's delays, and the title page's.
    static constexpr std::chrono::milliseconds kHomeExpandDelay{150};
    static constexpr std::chrono::milliseconds kHomeCollapseDelay{230};
    static constexpr std::chrono::milliseconds kTitlePageExpandDelay{120};
    static constexpr std::chrono::milliseconds kTitlePageCollapseDelay{190};

    SidebarHoverTimers(std::chrono::milliseconds expandDelay, std::chrono::milliseconds collapseDelay,
                       QObject *parent = nullptr);
    ~SidebarHoverTimers() override;

    // Wires the frame's hover signals to the timers and the timers' changes to the frame.
    void attach(SidebarFrame *frame);

    bool expanded() const { return m_expanded; }
    void enter();
    void exit();
    // Cancels both timers and takes the value at once.
    void setExpanded(bool value);
    // Cancels both timers (the owner is going away).
    void cancel();

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    std::chrono::milliseconds m_expandDelay;
    std::chrono::milliseconds m_collapseDelay;
    bool m_expanded = false;
    Scheduler::Handle m_expandTimer;
    Scheduler::Handle m_collapseTimer;
};
