/*
 * Keeps a page body clear of a sidebar pinned to the right edge, and turns hover and keyboard
 * focus into widening and narrowing. The frame only reports entering and leaving; attached timers
 * wait out a delay and answer with expandedChanged, which returns to the frame's setExpanded and
 * starts the inset tween. Tween values and sidebar width changes both end in relayout, which
 * places the body by the inset and the sidebar by its own width.
 */
#include "ui/chrome/right_sidebar_frame.h"

#include "ui/chrome/right_sidebar.h"
#include "ui/focus_ring.h"
#include "ui/hover_region.h"
#include "ui/motion.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

SidebarFrame::SidebarFrame(SidebarInsets inset, QWidget *body, RightSidebar *sidebar, QWidget *parent)
    : QWidget(parent), m_insets(inset), m_body(body), m_sidebar(sidebar), m_hover(new HoverRegion(this)),
      m_inset(new Motion::Tween(inset.collapsedInset, inset.duration, Motion::easeInOutCubicEmphasized(), this))
{
    setObjectName(QStringLiteral("sidebarFrame"));
    m_expanded = sidebar->expanded();
    // The tween must start on the value of the sidebar's present form. Its signal is connected
    // further down, so this runs no relayout.
    m_inset->jump(m_expanded ? inset.expandedInset : inset.collapsedInset);
    if (m_body)
        m_body->setParent(this);
    m_hover->setObjectName(QStringLiteral("sidebarHoverRegion"));
    m_hover->setContent(sidebar);
    // Taking the body as a child put it on top of the region created earlier; the sidebar has to
    // lie above it.
    m_hover->raise();
    connect(m_hover, &HoverRegion::entered, this, &SidebarFrame::sidebarEntered);
    // The keyboard focus inside the sidebar holds it open as the pointer does.
    connect(m_hover, &HoverRegion::exited, this, [this] {
        if (!keyboardFocusInside())
            Q_EMIT sidebarExited();
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const bool wasInside = old && m_sidebar->isAncestorOf(old);
        const bool nowInside = now && m_sidebar->isAncestorOf(now);
        // A hovering pointer already decides the form, and a focus move within the sidebar or
        // wholly outside it changes nothing.
        if (m_hover->isHovered() || wasInside == nowInside)
            return;
        if (nowInside && keyboardFocusInside())
            Q_EMIT sidebarEntered();
        else if (!nowInside)
            Q_EMIT sidebarExited();
    });
    connect(m_inset, &Motion::Tween::valueChanged, this, &SidebarFrame::relayout);
    connect(sidebar, &RightSidebar::currentWidthChanged, this, &SidebarFrame::relayout);
}

SidebarFrame::~SidebarFrame()
{
    // The focus moves while the children go: nothing of this frame hears it any more.
    disconnect(qApp, nullptr, this, nullptr);
}

bool SidebarFrame::keyboardFocusInside() const
{
    QWidget *focus = QApplication::focusWidget();
    return focus && m_sidebar->isAncestorOf(focus) && FocusRing::shown(focus);
}

void SidebarFrame::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_sidebar->setExpanded(expanded);
    m_inset->set(expanded ? m_insets.expandedInset : m_insets.collapsedInset);
    relayout();
}

// Rounds as relayout does, so body width plus this equals the width at rest: in a frame of 1000
// with the inset at 150, 850 + 78 = 928 = 1000 - 72.
int SidebarFrame::widthToRest() const
{
    return std::max(0, qRound(m_inset->value()) - m_insets.collapsedInset);
}

int SidebarFrame::widthAtRest(const QWidget *inside)
{
    for (const QWidget *w = inside ? inside->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (const auto *frame = qobject_cast<const SidebarFrame *>(w))
            return inside->width() + frame->widthToRest();
    }
    return inside ? inside->width() : 0;
}

void SidebarFrame::resizeEvent(QResizeEvent *)
{
    relayout();
}

void SidebarFrame::setBesideSidebarColor(QColor color)
{
    m_besideSidebar = color;
    update();
}

void SidebarFrame::paintEvent(QPaintEvent *)
{
    if (!m_besideSidebar.isValid() || !m_body)
        return;
    // QRect::right() is the last pixel inside, hence the + 1. Frame 1000, inset 286, sidebar 244:
    // the strip runs from 714 to 756.
    const int left = m_body->geometry().right() + 1;
    const int right = m_hover->geometry().left();
    if (right > left)
        QPainter(this).fillRect(QRect(left, 0, right - left, height()), m_besideSidebar);
}

void SidebarFrame::relayout()
{
    if (m_body) {
        const int inset = qRound(m_inset->value());
        m_body->setGeometry(0, 0, qMax(0, width() - inset), qMax(0, height() - m_insets.bottomInset));
    }
    const int w = m_sidebar->width();
    m_hover->setGeometry(width() - w, 0, w, height());
    if (m_besideSidebar.isValid())
        update();
}

SidebarHoverTimers::SidebarHoverTimers(std::chrono::milliseconds expandDelay, std::chrono::milliseconds collapseDelay,
                                       QObject *parent)
    : QObject(parent), m_expandDelay(expandDelay), m_collapseDelay(collapseDelay)
{ }

SidebarHoverTimers::~SidebarHoverTimers()
{
    cancel();
}

void SidebarHoverTimers::attach(SidebarFrame *frame)
{
    // Copied before wiring: with a stale false here, exit() would return early and a wide frame
    // would stay wide.
    m_expanded = frame->expanded();
    connect(frame, &SidebarFrame::sidebarEntered, this, &SidebarHoverTimers::enter);
    connect(frame, &SidebarFrame::sidebarExited, this, &SidebarHoverTimers::exit);
    connect(this, &SidebarHoverTimers::expandedChanged, frame, &SidebarFrame::setExpanded);
}

void SidebarHoverTimers::enter()
{
    // Cancelled even when already wide: this is what keeps the sidebar open if the pointer returns
    // in time.
    m_collapseTimer.cancel();
    if (m_expanded)
        return;
    m_expandTimer.cancel();
    m_expandTimer = Scheduler::current().singleShot(m_expandDelay, this, [this] { setExpanded(true); });
}

void SidebarHoverTimers::exit()
{
    m_expandTimer.cancel();
    if (!m_expanded)
        return;
    m_collapseTimer.cancel();
    m_collapseTimer = Scheduler::current().singleShot(m_collapseDelay, this, [this] { setExpanded(false); });
}

void SidebarHoverTimers::setExpanded(bool value)
{
    // Cancelled even if the value is unchanged, so a pending timer can't flip it back later.
    cancel();
    if (m_expanded == value)
        return;
    m_expanded = value;
    Q_EMIT expandedChanged(value);
}

void SidebarHoverTimers::cancel()
{
    m_expandTimer.cancel();
    m_collapseTimer.cancel();
}
