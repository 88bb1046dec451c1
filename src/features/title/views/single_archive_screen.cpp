/*
 * Shows the archive inside the shared chrome as a page on a stack, and routes what the user picks
 * there. Choices that belong to the shell go to the callbacks in the opener's bundle, and the
 * stack then goes back to its first page; titles, searches and the purchase page are pushed over
 * this one instead. The archive screen, the search dialog and the purchase page all borrow the one
 * API service this page owns, so the destructor fixes the order in which they go. The back button
 * is settled on show, not in the constructor.
 */
#include "features/title/views/single_archive_screen.h"

#include "core/async/detached.h"
#include "features/title/views/media_single_screen.h"
#include "features/title/title_display.h"
#include "ui/chrome/chrome_page_frame.h"
#include "features/home/views/live_search_dialog.h"
#include "core/services/desktop_api_service.h"
#include "features/browse/views/archive_desktop_screen.h"
#include "features/account/views/purchase_standalone_screen.h"
#include "ui/chrome/shell_hand_on.h"
#include "ui/page_stack.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

// Takes the service by value, so the coroutine itself keeps it alive until its dispose has
// finished, after the page that owned it is gone.
QCoro::Task<> disposeApi(std::unique_ptr<DesktopApiService> api)
{
    co_await api->dispose();
}

} // namespace

SingleArchiveScreen::SingleArchiveScreen(SingleArchiveParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_api(std::make_unique<DesktopApiService>())
{
    setObjectName(QStringLiteral("singleArchiveScreen"));
    // The archive screen, started once with the page's seed; its titles open over this page.
    ArchiveDesktopScreenParams archive;
    archive.apiBase = m_params.apiBase;
    archive.api = m_api.get();
    // A bare this serves here because the destructor deletes the archive screen with the frame;
    // callbacks given to the dialog and the purchase page hold a QPointer instead.
    archive.onOpenSingle = [this](qint64 postId, QString title, std::optional<QString> imageUrl) {
        openSingle(postId, title, imageUrl);
    };
    archive.launchSeed = m_params.launchSeed;
    // Stays at 1 because the seed never changes within a page: a new search pushes another page
    // with its own seed.
    archive.seedRevision = 1;
    m_archive = new ArchiveDesktopScreen(std::move(archive));

    m_frame = new ChromePageFrame(ChromePageFrameLook::archivePage(), m_archive, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    TopCommandBarParams bar;
    bar.onSearch = [this] { openLiveSearchDialog(); };
    bar.onLogoTap = [this] { handleSidebarSelected(0); };
    bar.onOpenArchive = [this] { openArchiveFromHeader(); };
    bar.onMenuAction = [this](TopCommandMenuAction a) { handleTopMenuAction(a); };
    bar.onArchiveSelection = [this](const TopCommandArchiveSelection &e) { handleTopArchiveSelection(e); };
    bar.onSubscription = [this] { openPurchaseFromHeader(); };
    bar.subscriptionLabel = QStringLiteral("خرید اشتراک");
    bar.categoryItems = m_params.bundle.categoryItems;
    bar.movieGenreItems = m_params.bundle.movieGenreItems;
    bar.seriesGenreItems = m_params.bundle.seriesGenreItems;
    bar.countryItems = m_params.bundle.countryItems;
    bar.languageItems = m_params.bundle.languageItems;
    // No onBack yet: the page is pushed only after it is constructed, so applyChrome decides on it
    // at the first show.
    m_frame->setTopBarParams(bar);

    RightSidebarParams side;
    side.selectedIndex = 1;
    side.onSelected = [this](int i) { handleSidebarSelected(i); };
    side.onOpenAccount = [this] { openAccountFromSidebar(); };
    side.onOpenPlaySettings = [this] { openPlaySettingsFromSidebar(); };
    side.hasSession = m_params.hasSession;
    side.accountLabel = m_params.accountLabel;
    m_frame->setSidebarParams(side);
}

SingleArchiveScreen::~SingleArchiveScreen()
{
    // The archive screen goes first: it uses the page's service until it is gone.
    delete m_frame;
    // Not tied to the page, which is being destroyed. The move leaves m_api empty and hands the
    // service to the coroutine.
    Detached::run(disposeApi(std::move(m_api)));
}

void SingleArchiveScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyChrome();
}

// The back button shows only while something lies below the page.
void SingleArchiveScreen::applyChrome()
{
    // Starts from the parameters the bar already has, so the handlers and lists set in the
    // constructor stay and only onBack changes.
    TopCommandBarParams bar = m_frame->topBar()->params();
    const PageStack *stack = PageStack::of(this);
    // As the only page, at depth 1, it gets no back button; at depth 2 the button pops this page
    // alone.
    if (stack && stack->depth() > 1)
        bar.onBack = [this] { ChromePageFrame::popOnce(this); };
    else
        bar.onBack = nullptr;
    m_frame->setTopBarParams(bar);
}

void SingleArchiveScreen::handleSidebarSelected(int index)
{
    // Index 1 is the entry this page marks as selected, so choosing it stays here. Any other, such
    // as 0 from the logo, is handed to the opener before the stack is popped.
    if (index == 1)
        return;
    if (m_params.bundle.onSidebarSelected)
        m_params.bundle.onSidebarSelected(index);
    ChromePageFrame::popToFirst(this);
}

void SingleArchiveScreen::openPlaySettingsFromSidebar()
{
    if (m_params.bundle.onSidebarSelected)
        m_params.bundle.onSidebarSelected(12);
    ChromePageFrame::popToFirst(this);
}

void SingleArchiveScreen::openAccountFromSidebar()
{
    // Uses the account view the page was opened with; the session is not read again here. With a
    // session the page gives way to the shell, without one it stays up.
    if (m_params.hasSession) {
        if (m_params.bundle.onSidebarSelected)
            m_params.bundle.onSidebarSelected(13);
        ChromePageFrame::popToFirst(this);
        return;
    }
    // The page does not wait for the sign-in page.
    if (m_params.bundle.onRequireLogin)
        Detached::run(this, m_params.bundle.onRequireLogin());
}

void SingleArchiveScreen::handleTopMenuAction(TopCommandMenuAction action)
{
    if (m_params.bundle.onTopMenuAction)
        m_params.bundle.onTopMenuAction(action);
    ChromePageFrame::popToFirst(this);
}

void SingleArchiveScreen::handleTopArchiveSelection(const TopCommandArchiveSelection &entry)
{
    if (m_params.bundle.onTopArchiveSelection)
        m_params.bundle.onTopArchiveSelection(entry);
    ChromePageFrame::popToFirst(this);
}

void SingleArchiveScreen::openArchiveFromHeader()
{
    // Calls the callback directly, since handleSidebarSelected returns early for 1: the header's
    // archive button leaves this page, while the sidebar's archive entry does not.
    if (m_params.bundle.onSidebarSelected)
        m_params.bundle.onSidebarSelected(1);
    ChromePageFrame::popToFirst(this);
}

// The purchase page over this one, with the opener's account view and the bundle; the archive
// page stays below it. No session is read first: the purchase section acts for the stored one.
void SingleArchiveScreen::openPurchaseFromHeader()
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        return;
    // The handlers below may run after this page is deleted; the QPointer is null by then and they
    // do nothing.
    QPointer<SingleArchiveScreen> self(this);
    PurchaseStandaloneScreenParams p;
    p.apiBase = m_params.apiBase;
    p.api = m_api.get();
    // The purchase page's sign-in request closes it, then opens the sign-in page without waiting.
    p.onRequireLogin = [self] {
        if (!self)
            return;
        // Pops only when the purchase page is on top, so a request that comes when another page is
        // there does not close that one.
        if (PageStack *pages = PageStack::of(self); pages && qobject_cast<PurchaseStandaloneScreen *>(pages->top()))
            pages->pop();
        if (self->m_params.bundle.onRequireLogin)
            Detached::run(self, self->m_params.bundle.onRequireLogin());
    };
    p.hasSession = m_params.hasSession;
    p.accountLabel = m_params.accountLabel;
    p.onOpenLogin = [self] {
        if (self && self->m_params.bundle.onRequireLogin)
            Detached::run(self, self->m_params.bundle.onRequireLogin());
    };
    p.onOpenSearch = [self] {
        if (self)
            self->openLiveSearchDialog();
    };
    p.onOpenArchive = [self] {
        if (self)
            self->openArchiveFromHeader();
    };
    ShellHandOn::handlersAndLists(m_params.bundle, p);
    p.title = QStringLiteral("خرید اشتراک");
    stack->push(new PurchaseStandaloneScreen(std::move(p)));
}

void SingleArchiveScreen::openLiveSearchDialog()
{
    QPointer<SingleArchiveScreen> self(this);
    LiveSearchOpenArchive onArchive = [self](QString text) {
        if (self)
            self->openArchiveFromSearch(text);
    };
    LiveSearchOpenSingle onSingle = [self](qint64 postId, QString title, std::optional<QString> imageUrl) {
        if (self)
            self->openSingle(postId, title, imageUrl);
    };
    showDesktopLiveSearchDialog(m_params.apiBase, m_api.get(), this, std::move(onArchive), std::move(onSingle));
}

void SingleArchiveScreen::openSingle(qint64 postId, const QString &title, const std::optional<QString> &imageUrl)
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        return;
    MediaSingleParams p;
    p.apiBase = m_params.apiBase;
    p.item = TitleDisplay::openedCard(QStringLiteral("archive-"), postId, title, imageUrl);
    p.hasSession = m_params.hasSession;
    p.accountLabel = m_params.accountLabel;
    p.bundle = m_params.bundle;
    stack->push(new MediaSingleScreen(std::move(p)));
}

void SingleArchiveScreen::openArchiveFromSearch(const QString &query)
{
    // A query that yields no seed opens nothing.
    const std::optional<ArchiveLaunchSeed> seed = TitleDisplay::seedForSearch(query);
    PageStack *stack = PageStack::of(this);
    if (!seed || !stack)
        return;
    // A copy, so the new page inherits the opener's callbacks and account view and differs only in
    // its seed, while this page keeps its own archive underneath.
    SingleArchiveParams p = m_params;
    p.launchSeed = *seed;
    stack->push(new SingleArchiveScreen(std::move(p)));
}
