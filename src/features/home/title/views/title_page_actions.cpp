/*
 * Runs the title page's hand-offs to the purchase and sign-in pages. Each is a coroutine that
 * copies the page pointer into a local before waiting, since the page and this object may be gone
 * on resuming. The purchase page gets callbacks that lead back here or to the title page, so its
 * sign-in request closes it, opens the sign-in page and then resumes download access.
 */
#include "features/home/title/views/title_page_actions.h"

#include "core/async/detached.h"
#include "core/time/scheduler.h"
#include "features/home/title/media_single_screen.h"
#include "features/home/views/chrome_page_frame.h"
#include "features/sections/views/purchase_standalone_screen.h"
#include "ui/page_stack.h"

namespace {

// The page lives and is still one of its stack's pages (a popped page lingers until it is deleted).
bool stillShown(const QPointer<MediaSingleScreen> &page)
{
    // The pointer test alone is not enough: a popped page keeps it non-null until deletion, so the
    // stack's page list is asked as well.
    if (!page)
        return false;
    const PageStack *stack = PageStack::of(page);
    return stack && stack->pages().contains(page.data());
}

} // namespace

// The page is also the QObject parent, so this object is destroyed with it.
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

QCoro::Task<> TitlePageActions::openPurchaseWithMessage(QString text)
{
    // Copied into a local because m_page is a member and can't be read after the wait if this
    // object has been destroyed.
    QPointer<MediaSingleScreen> page = m_page;
    QPointer<TitlePageActions> self(this);
    if (!page)
        co_return;
    const QString trimmed = text.trimmed();
    page->state().notice(trimmed.isEmpty() ? QStringLiteral("باید اشتراک خریداری کنید.") : trimmed);
    co_await Scheduler::current().sleep(kPurchaseAfterNotice);
    // If the user left the page during the 280 ms, the purchase page must not open over whatever
    // is shown now.
    if (!stillShown(page) || !self)
        co_return;
    co_await openPurchaseFromHeader();
}

QCoro::Task<> TitlePageActions::openPurchaseFromHeader()
{
    QPointer<MediaSingleScreen> page = m_page;
    QPointer<TitlePageActions> self(this);
    if (!page)
        co_return;
    // The stored session is read first so that the login flag and account label passed below are
    // current.
    co_await page->state().refreshSessionState();
    if (!self || !stillShown(page))
        co_return;
    // Non-null here: stillShown() has just found the page in this stack, and nothing suspends in
    // between.
    PageStack *stack = PageStack::of(page);
    MediaSingleScreenState &state = page->state();
    const PushedPageBundle &bundle = state.params().bundle;
    PurchaseStandaloneScreenParams p;
    p.apiBase = state.params().apiBase;
    // A borrowed pointer; the page's state keeps ownership of the service.
    p.api = &state.api();
    // The callbacks hold guarded pointers and do nothing once their target has been destroyed.
    p.onRequireLogin = [self] {
        if (self)
            Detached::run(self, self->handlePurchaseLoginRequest());
    };
    // No session: the purchase section acts for the stored one.
    p.hasSession = state.effectiveLoggedIn();
    p.accountLabel = state.effectiveAccountLabel();
    p.onOpenLogin = [page] {
        if (page)
            Detached::run(page, page->openAuthFlow());
    };
    // Sidebar and top menu choices go straight to the handlers in the bundle, while search and
    // archive are routed through this title page.
    p.onSidebarSelected = bundle.onSidebarSelected;
    p.onOpenSearch = [page] {
        if (page)
            page->openLiveSearchDialog();
    };
    p.onOpenArchive = [page] {
        if (page)
            page->openArchiveFromHeader();
    };
    p.onTopMenuAction = bundle.onTopMenuAction;
    p.onTopArchiveSelection = bundle.onTopArchiveSelection;
    p.categoryItems = bundle.categoryItems;
    p.movieGenreItems = bundle.movieGenreItems;
    p.seriesGenreItems = bundle.seriesGenreItems;
    p.countryItems = bundle.countryItems;
    p.languageItems = bundle.languageItems;
    p.title = QStringLiteral("خرید اشتراک");
    stack->push(new PurchaseStandaloneScreen(std::move(p)));
}

QCoro::Task<> TitlePageActions::handlePurchaseLoginRequest()
{
    QPointer<MediaSingleScreen> page = m_page;
    if (!page)
        co_return;
    // Only the purchase page itself is closed: the title page stays under the sign-in page.
    if (PageStack *stack = PageStack::of(page); stack && qobject_cast<PurchaseStandaloneScreen *>(stack->top()))
        stack->pop();
    // Passes false for the refresh of downloads, since this method resumes download access itself
    // once the sign-in flow returns.
    co_await page->openAuthFlow(false);
    if (!page)
        co_return;
    co_await page->state().resumeDownloadAccessAfterAuth();
}

QCoro::Task<bool> TitlePageActions::signInAndReload()
{
    QPointer<MediaSingleScreen> page = m_page;
    if (!page)
        co_return false;
    co_await page->openAuthFlow(false);
    if (!page)
        co_return false;
    co_await page->state().loadSingle();
    if (!page)
        co_return false;
    // Judged by the session held after the reload, so a user who was already signed in and
    // dismissed the page still yields true.
    const std::optional<Session> &session = page->state().session();
    co_return session && session->isValid();
}
