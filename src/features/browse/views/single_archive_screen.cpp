#include "features/browse/views/single_archive_screen.h"

#include "core/async/guarded.h"
#include "core/async/detached.h"
#include "core/services/desktop_api_service.h"
#include "features/browse/views/archive_desktop_screen.h"
#include "ui/chrome/chrome_page_frame.h"
#include "ui/page_stack.h"

#include <QVBoxLayout>

namespace {

QCoro::Task<> disposeApi(std::unique_ptr<DesktopApiService> api)
{
    co_await api->dispose();
}

} // namespace

SingleArchiveScreen::SingleArchiveScreen(SingleArchiveParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)),
      m_state(new SingleArchiveScreenState(m_params.opener.hasSession, m_params.opener.accountLabel, this)),
      m_api(std::make_unique<DesktopApiService>())
{
    setObjectName(QStringLiteral("singleArchiveScreen"));
    // The archive screen, started once with the page's seed; its titles open over this page.
    ArchiveDesktopScreenParams archive;
    archive.context.apiBase = m_params.opener.apiBase;
    archive.context.api = m_api.get();
    archive.context.navigator = m_params.opener.navigator;
    archive.onOpenTitle = [this](const TitleRef &title) {
        openSingle(title.postId(), title.card.title, title.card.posterUrl);
    };
    archive.launchSeed = m_params.launchSeed;
    archive.seedRevision = 1;
    m_archive = new ArchiveDesktopScreen(std::move(archive));

    m_frame = new ChromePageFrame(ChromePageFrameLook::archivePage(), m_archive, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    TopCommandBarParams bar;
    bar.onSearch = [this] { openLiveSearchDialog(); };
    bar.onLogoTap = [this] { handleSidebarSelected(Section::home); };
    bar.onOpenArchive = [this] { openArchiveFromHeader(); };
    bar.onMenuAction = [this](TopCommandMenuAction a) { handleTopMenuAction(a); };
    bar.onArchiveSelection = [this](const TopCommandArchiveSelection &e) { handleTopArchiveSelection(e); };
    bar.onSubscription = [this] { openPurchaseFromHeader(); };
    bar.subscriptionLabel = QStringLiteral("خرید اشتراک");
    bar.menus = m_params.opener.menus;
    m_frame->setTopBarParams(bar);

    applySidebar();
    connect(m_state, &SingleArchiveScreenState::changed, this, &SingleArchiveScreen::applySidebar);
}

void SingleArchiveScreen::applySidebar()
{
    RightSidebarParams side;
    side.selected = Section::archive;
    side.onSelected = [this](Section section) { handleSidebarSelected(section); };
    side.onOpenAccount = [this] { openAccountFromSidebar(); };
    side.onOpenPlaySettings = [this] { openPlaySettingsFromSidebar(); };
    side.hasSession = m_state->hasSession();
    side.accountLabel = m_state->accountLabel();
    m_frame->setSidebarParams(side);
}

PageOpener SingleArchiveScreen::childOpener() const
{
    PageOpener opener = m_params.opener;
    opener.hasSession = m_state->hasSession();
    opener.accountLabel = m_state->accountLabel();
    return opener;
}

SingleArchiveScreen::~SingleArchiveScreen()
{
    // The archive screen goes first: it uses the page's service until it is gone.
    delete m_frame;
    Detached::run(disposeApi(std::move(m_api)));
}

void SingleArchiveScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyChrome();
    // Back in view (a page above it closed): a sign-in or sign-out made up there shows here too.
    m_state->refreshSession();
}

// The back button shows only while something lies below the page.
void SingleArchiveScreen::applyChrome()
{
    TopCommandBarParams bar = m_frame->topBar()->params();
    const PageStack *stack = PageStack::of(this);
    if (stack && stack->depth() > 1)
        bar.onBack = [this] { ChromePageFrame::popOnce(this); };
    else
        bar.onBack = nullptr;
    m_frame->setTopBarParams(bar);
}

void SingleArchiveScreen::handleSidebarSelected(Section section)
{
    if (section == Section::archive)
        return;
    Detached::run(this, openShellSection(section));
}

void SingleArchiveScreen::openPlaySettingsFromSidebar()
{
    Detached::run(this, openShellSection(Section::playSettings));
}

// A section for the shell, shown once every page above the shell has closed. One that shows the
// user's own data passes the sign-in page first when the stored session, read again now, holds
// none; it is shown once the user has signed in there.
QCoro::Task<> SingleArchiveScreen::openShellSection(Section section)
{
    const Guarded self(this);
    m_state->refreshSession();
    if (m_state->needsSignInFor(section)) {
        QCoro::Task<> closed = m_params.opener.requireLogin();
        co_await std::move(closed);
        if (!self)
            co_return;
        m_state->refreshSession();
        const PageStack *stack = PageStack::of(this);
        if (m_state->needsSignInFor(section) || !stack || !stack->pages().contains(this))
            co_return;
    }
    m_params.opener.openSection(section);
    ChromePageFrame::popToFirst(this);
}

void SingleArchiveScreen::openAccountFromSidebar()
{
    m_state->refreshSession();
    if (m_state->hasSession()) {
        m_params.opener.openSection(Section::userPanel);
        ChromePageFrame::popToFirst(this);
        return;
    }
    // The page does not wait for the sign-in page.
    Detached::run(this, m_params.opener.requireLogin());
}

void SingleArchiveScreen::handleTopMenuAction(TopCommandMenuAction action)
{
    m_params.opener.openMenuAction(action);
    ChromePageFrame::popToFirst(this);
}

void SingleArchiveScreen::handleTopArchiveSelection(const TopCommandArchiveSelection &entry)
{
    m_params.opener.openMenuSelection(entry);
    ChromePageFrame::popToFirst(this);
}

void SingleArchiveScreen::openArchiveFromHeader()
{
    m_params.opener.openSection(Section::archive);
    ChromePageFrame::popToFirst(this);
}

// The purchase page over this one (not waited for), with this page's account view; the archive
// page stays below it. No session is read first: the purchase section acts for the stored one.
void SingleArchiveScreen::openPurchaseFromHeader()
{
    Navigator *navigator = m_params.opener.navigator;
    if (!navigator || !PageStack::of(this))
        return;
    const Guarded self(this);
    PurchasePageRequest p;
    p.opener = childOpener();
    p.api = m_api.get();
    // The purchase page's sign-in request closes it, then opens the sign-in page without waiting.
    p.onRequireLogin = [self] {
        if (!self)
            return;
        if (PageStack *pages = PageStack::of(self.get());
            pages && pages->top() && pages->top()->inherits("PurchaseStandaloneScreen"))
            pages->pop();
        Detached::run(self.get(), self->m_params.opener.requireLogin());
    };
    p.onOpenLogin = [self] {
        if (self)
            Detached::run(self.get(), self->m_params.opener.requireLogin());
    };
    p.onOpenSearch = [self] {
        if (self)
            self->openLiveSearchDialog();
    };
    p.onOpenArchive = [self] {
        if (self)
            self->openArchiveFromHeader();
    };
    p.title = QStringLiteral("خرید اشتراک");
    Detached::run(this, navigator->openPurchasePage(this, std::move(p)));
}

void SingleArchiveScreen::openLiveSearchDialog()
{
    Navigator *navigator = m_params.opener.navigator;
    if (!navigator)
        return;
    const Guarded self(this);
    LiveSearchChoices choices;
    choices.onOpenArchive = [self](QString text) {
        if (self)
            self->openArchiveFromSearch(text);
    };
    // A title picked there opens as one picked in the archive.
    choices.onOpenTitle = [self](const TitleRef &title) {
        if (self)
            self->openSingle(title.postId(), title.card.title, title.card.posterUrl);
    };
    navigator->openLiveSearch(this, m_params.opener.apiBase, m_api.get(), std::move(choices));
}

// A title page over this one, not waited for.
void SingleArchiveScreen::openSingle(qint64 postId, const QString &title, const std::optional<QString> &imageUrl)
{
    Navigator *navigator = m_params.opener.navigator;
    if (!navigator || !PageStack::of(this))
        return;
    Detached::run(this,
                  navigator->openTitle(this, TitleRef::picked(postId, title, imageUrl, QStringLiteral("archive-")),
                                       childOpener()));
}

// A further archive page over this one for the search's text, not waited for.
void SingleArchiveScreen::openArchiveFromSearch(const QString &query)
{
    const std::optional<ArchiveLaunchSeed> seed = ArchiveLaunchSeed::forSearch(query);
    Navigator *navigator = m_params.opener.navigator;
    if (!seed || !navigator || !PageStack::of(this))
        return;
    Detached::run(this, navigator->openArchivePage(this, *seed, childOpener()));
}
