#include "features/home/title/views/title_page_actions.h"

#include "features/home/title/media_single_screen.h"
#include "features/home/views/chrome_page_frame.h"

TitlePageActions::TitlePageActions(MediaSingleScreen *page) : QObject(page), m_page(page) {}

// The play, trailer, episodes, vote and watchlist requests are not wired to the service yet: the
// controls are laid out and reach these operations, which change nothing.
QCoro::Task<> TitlePageActions::openPrimaryPlayer()
{
    co_return;
}

QCoro::Task<> TitlePageActions::openTrailerPlayer()
{
    co_return;
}

QCoro::Task<> TitlePageActions::openEpisodesScreen()
{
    co_return;
}

QCoro::Task<> TitlePageActions::voteSingle(bool)
{
    co_return;
}

QCoro::Task<> TitlePageActions::toggleWatchlist()
{
    co_return;
}

// Until the purchase page exists, the pill hands the choice to the shell's purchase section.
QCoro::Task<> TitlePageActions::openPurchaseFromHeader()
{
    if (!m_page)
        co_return;
    const PushedPageBundle &bundle = m_page->state().params().bundle;
    if (bundle.onSidebarSelected)
        bundle.onSidebarSelected(11);
    ChromePageFrame::popToFirst(m_page);
}
