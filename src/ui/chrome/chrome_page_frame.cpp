/*
 * Stacks the caption bar, the top bar and the page's content with its sidebar in one column, and
 * joins their parameters, focus and keys. The hover timers hold the sidebar's expanded state, and
 * their change signal is passed on as the frame's own. The page's callbacks arrive inside the
 * bars' parameters; Escape reads the back action from the top bar's current ones, so the arrow and
 * the key cannot drift apart.
 */
#include "ui/chrome/chrome_page_frame.h"

#include "ui/theme/app_theme.h"
#include "ui/chrome/window_caption_bar.h"
#include "ui/keyboard_navigation.h"
#include "ui/page_stack.h"

#include <QKeyEvent>
#include <QVBoxLayout>

ChromePageFrameLook ChromePageFrameLook::pushedPage()
{
    // Filled by position in the struct's field order. The two colours share a type, as do the two
    // delays, so a swapped pair would still compile.
    return {AppTheme::color(AppTheme::Colors::scrim), AppTheme::color(AppTheme::Colors::pageBackground),
            SidebarInsets::titlePage(), SidebarHoverTimers::kTitlePageExpandDelay,
            SidebarHoverTimers::kTitlePageCollapseDelay};
}

ChromePageFrameLook ChromePageFrameLook::archivePage()
{
    ChromePageFrameLook look = pushedPage();
    look.background = AppTheme::color(AppTheme::Colors::pageBackground);
    look.inset.bottomInset = 16;
    return look;
}

ChromePageFrame::ChromePageFrame(ChromePageFrameLook look, QWidget *content, QWidget *parent)
    : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("chromePageFrame"));
    // A plain child widget does not paint its palette's Window colour unless this is set.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, m_look.background);
    setPalette(p);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_caption = new WindowCaptionBar(this);
    m_topBar = new TopCommandBar(TopCommandBarParams(), this);
    m_topBar->setObjectName(QStringLiteral("top-command-bar"));
    m_sidebar = new RightSidebar(RightSidebarParams());
    m_sidebar->setObjectName(QStringLiteral("right-sidebar"));
    m_frame = new SidebarFrame(m_look.inset, content, m_sidebar, this);
    m_frame->setBesideSidebarColor(m_look.besideSidebar);
    m_hover = new SidebarHoverTimers(m_look.expandDelay, m_look.collapseDelay, this);
    m_hover->setObjectName(QStringLiteral("sidebarHoverTimers"));
    m_hover->attach(m_frame);
    connect(m_hover, &SidebarHoverTimers::expandedChanged, this, &ChromePageFrame::sidebarExpandedChanged);

    column->addWidget(m_caption);
    column->addWidget(m_topBar);
    column->addWidget(m_frame, 1);
    // The page that holds the frame hands it the focus it is given, so that Tab and Escape start here.
    if (parent && !parent->focusProxy())
        parent->setFocusProxy(this);
}

ChromePageFrame::~ChromePageFrame()
{
    // The timers are a child object, deleted only in the QWidget base destructor, after this
    // class's part is gone; cancelling comes first.
    m_hover->cancel();
}

void ChromePageFrame::setTopBarParams(TopCommandBarParams params)
{
    m_topBar->setParams(std::move(params));
}

void ChromePageFrame::setSidebarParams(RightSidebarParams params)
{
    // Fresh parameters may arrive while the bar is wide. Keeping the current form means the
    // sidebar sees no change of it and starts no width animation.
    params.expanded = m_hover->expanded();
    m_sidebar->setParams(std::move(params));
}

int ChromePageFrame::widthAtRest(int width) const
{
    return width + m_frame->widthToRest();
}

bool ChromePageFrame::focusNextPrevChild(bool next)
{
    const QList<QWidget *> order = KeyboardNavigation::readingOrder({m_sidebar, m_topBar, m_frame->body()});
    // Qt's own focus chain takes over when no move was made within this order.
    return KeyboardNavigation::moveFocus(order, next) || QWidget::focusNextPrevChild(next);
}

void ChromePageFrame::keyPressEvent(QKeyEvent *event)
{
    // With a modifier held or no back action set, the key goes on to the default handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_topBar->params().onBack) {
        event->accept();
        // The action may pop this page: a copy outlives it.
        const std::function<void()> back = m_topBar->params().onBack;
        // The frame may be gone once this returns, so no member may be touched after it.
        back();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ChromePageFrame::popOnce(const QWidget *page)
{
    // Null for a page outside a stack, which then yields false.
    PageStack *stack = PageStack::of(page);
    return stack && stack->pop();
}

void ChromePageFrame::popToFirst(const QWidget *page)
{
    if (PageStack *stack = PageStack::of(page))
        stack->popToFirst();
}
