#pragma once

#include "ui/chrome/category_mega_menu.h" // TopCommandBar holds a QPointer to it
#include "ui/chrome/right_sidebar.h"
#include "ui/chrome/right_sidebar_frame.h"
#include "ui/chrome/top_command_bar.h"

#include <QColor>
#include <QWidget>
#include <chrono>

class WindowCaptionBar;

// How a pushed page draws its chrome: its body colour, how its content keeps clear of the sidebar
// and the sidebar's hover delays.
struct ChromePageFrameLook
{
    QColor background;
    // The room between the content and the wide sidebar (its inset is wider than the sidebar).
    QColor besideSidebar;
    SidebarInsets inset;
    std::chrono::milliseconds expandDelay;
    std::chrono::milliseconds collapseDelay;

    // The pages pushed over the shell (title page, sign-in, purchase): a black body, the content
    // inset 286 or 72 over 360 ms, widening 120 ms after the pointer enters and narrowing 190 ms
    // after it leaves; the room beside the wide sidebar in the page colour, as the shell shows it.
    static ChromePageFrameLook pushedPage();
    // The title page's archive page: the same over the page colour, 16 kept free at the bottom.
    static ChromePageFrameLook archivePage();
};

// The window chrome of a page pushed over the home shell: the caption bar, the top command bar and,
// over the rest of the height, the page's content inside an animated right inset with the sidebar
// laid over its right edge. The frame owns the sidebar's form (hover timers); the page owns every
// action: it hands the bars their parameters (any `expanded` in the sidebar's is replaced by the
// frame's form) and may hand new ones at any time.
class ChromePageFrame : public QWidget
{
    Q_OBJECT
public:
    ChromePageFrame(ChromePageFrameLook look, QWidget *content, QWidget *parent = nullptr);
    ~ChromePageFrame() override;

    void setTopBarParams(TopCommandBarParams params);
    void setSidebarParams(RightSidebarParams params);

    TopCommandBar *topBar() const { return m_topBar; }
    RightSidebar *sidebar() const { return m_sidebar; }

    // The content's width with the sidebar at rest, for a content now `width` wide.
    int widthAtRest(int width) const;

    // The hand-offs of a page's chrome. Pops the page stack's top page when something is above the
    // root (true when it popped).
    static bool popOnce(const QWidget *page);
    // Pops every page above the root page, the home shell.
    static void popToFirst(const QWidget *page);

Q_SIGNALS:
    void sidebarExpandedChanged(bool expanded);

protected:
    // Tab goes through the sidebar, then the top bar, then the content, each in reading order.
    bool focusNextPrevChild(bool next) override;
    // Escape goes back as the top bar's back arrow does (when the page offers one).
    void keyPressEvent(QKeyEvent *event) override;

private:
    ChromePageFrameLook m_look;
    WindowCaptionBar *m_caption;
    TopCommandBar *m_topBar;
    RightSidebar *m_sidebar;
    SidebarFrame *m_frame;
    SidebarHoverTimers *m_hover;
};
