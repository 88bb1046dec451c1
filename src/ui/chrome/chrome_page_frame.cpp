#include "ui/chrome/chrome_page_frame.h"

#include "ui/theme/app_theme.h"
#include "ui/chrome/window_caption_bar.h"
#include "ui/page_stack.h"

#include <QVBoxLayout>

ChromePageFrameLook ChromePageFrameLook::pushedPage()
{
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
}

ChromePageFrame::~ChromePageFrame()
{
    m_hover->cancel();
}

void ChromePageFrame::setTopBarParams(TopCommandBarParams params)
{
    m_topBar->setParams(std::move(params));
}

void ChromePageFrame::setSidebarParams(RightSidebarParams params)
{
    params.expanded = m_hover->expanded();
    m_sidebar->setParams(std::move(params));
}

int ChromePageFrame::widthAtRest(int width) const
{
    return width + m_frame->widthToRest();
}

bool ChromePageFrame::popOnce(const QWidget *page)
{
    PageStack *stack = PageStack::of(page);
    return stack && stack->pop();
}

void ChromePageFrame::popToFirst(const QWidget *page)
{
    if (PageStack *stack = PageStack::of(page))
        stack->popToFirst();
}
