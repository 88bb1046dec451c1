/*
 * Carries out navigation requests in two ways. Requests for the home shell's own places are
 * forwarded to the shell, while title, archive, purchase, player and sign-in pages are built here
 * and pushed on the page stack found from a widget. The page methods are coroutines that hand
 * their new page to pushOver and stay suspended until the push completes. The shell is held
 * through a QPointer, so each use checks it first, and forwarding does nothing when it is absent.
 */
#include "app/shell_navigator.h"

#include "core/async/detached.h"
#include "features/account/views/auth_desktop_screen.h"
#include "features/account/views/purchase_standalone_screen.h"
#include "features/browse/views/single_archive_screen.h"
#include "features/home/views/home_screen.h"
#include "features/home/views/live_search_dialog.h"
#include "features/player/views/single_player_screen.h"
#include "features/title/views/episodes_sheet.h"
#include "features/title/views/media_single_screen.h"
#include "ui/page_stack.h"

// The address is copied here, so shellOpener can still supply it after the shell is destroyed. A
// null shell leaves it empty.
ShellNavigator::ShellNavigator(HomeScreen *shell, QObject *parent)
    : Navigator(parent), m_shell(shell), m_apiBase(shell ? shell->viewData().apiBase : QString())
{ }

ShellNavigator::ShellNavigator(QString apiBase, QObject *parent) : Navigator(parent), m_apiBase(std::move(apiBase))
{ }

void ShellNavigator::openSection(Section section)
{
    // The pointer is null both when no shell was given and once the shell has been destroyed, so
    // the request is dropped in either case.
    if (m_shell)
        m_shell->handleSidebarSelected(section);
}

void ShellNavigator::openMenuAction(TopCommandMenuAction action)
{
    if (m_shell)
        m_shell->handleTopMenuAction(action);
}

void ShellNavigator::openMenuSelection(const TopCommandArchiveSelection &entry)
{
    if (m_shell)
        m_shell->handleTopArchiveSelection(entry);
}

void ShellNavigator::openPurchaseSection()
{
    if (m_shell)
        m_shell->openPurchaseSection();
}

void ShellNavigator::openPlaySettingsSection()
{
    if (m_shell)
        m_shell->openPlaySettingsSection();
}

void ShellNavigator::openUserPanelSection()
{
    if (m_shell)
        m_shell->openUserPanelSection();
}

void ShellNavigator::openArchive(ArchiveLaunchSeed seed)
{
    if (m_shell)
        m_shell->openArchiveWithSeed(std::move(seed));
}

void ShellNavigator::openArchiveBySearch(const QString &query)
{
    if (m_shell)
        m_shell->openArchiveBySearch(query);
}

void ShellNavigator::openArchiveByArtist(const QString &name, const QString &displayName)
{
    if (m_shell)
        m_shell->openArchiveByArtist(name, displayName);
}

void ShellNavigator::openArchiveByUserList(qint64 listId)
{
    if (m_shell)
        m_shell->openArchiveByUserList(listId);
}

PageOpener ShellNavigator::shellOpener()
{
    if (m_shell)
        return m_shell->pushedPageOpener();
    // With no shell, only the navigator and the API address are filled in; the opener's other
    // fields keep their defaults.
    PageOpener opener;
    opener.navigator = this;
    opener.apiBase = m_apiBase;
    return opener;
}

// Takes over the page from its caller: it goes to the stack, or is deleted when there is none. In
// the second case the task completes at once, so the awaiting caller carries on as if the page had
// closed.
QCoro::Task<> ShellNavigator::pushOver(QWidget *from, QWidget *page)
{
    PageStack *stack = from ? PageStack::of(from) : nullptr;
    if (!stack) {
        delete page;
        co_return;
    }
    co_await stack->push(page);
}

QCoro::Task<> ShellNavigator::requireLogin(bool openEasyLogin)
{
    QPointer<HomeScreen> shell = m_shell;
    if (!shell)
        co_return;
    PageStack *stack = PageStack::of(shell);
    if (!stack)
        co_return;
    const PageOpener opener = shell->pushedPageOpener();
    AuthDesktopScreenParams params;
    params.context.apiBase = shell->viewData().apiBase;
    // Borrowed from the shell's state, not copied, so the sign-in page relies on that state still
    // being there.
    params.context.api = &shell->state().api();
    params.context.session = shell->state().session();
    params.context.navigator = opener.navigator;
    params.onSessionChanged = shell->state().sessionHandOver();
    params.section = shell->state().navigation().sectionIndex();
    params.menus = opener.menus;
    params.openEasyLogin = openEasyLogin;
    co_await stack->push(new AuthDesktopScreen(std::move(params)));
}

QCoro::Task<> ShellNavigator::openTitle(QWidget *from, TitleRef title, PageOpener opener)
{
    MediaSingleParams params;
    params.title = std::move(title);
    params.opener = std::move(opener);
    // A title page opened from the shell's own view refreshes the shell's lists when it closes.
    QPointer<HomeScreen> shell = m_shell;
    // Worked out before the wait, because the originating widget may be gone afterwards. The shell
    // is tested separately since isAncestorOf does not count a widget as its own ancestor.
    const bool fromShell = shell && from && (from == shell || shell->isAncestorOf(from));
    co_await pushOver(from, new MediaSingleScreen(std::move(params)));
    // The local QPointer is checked again because the shell may have been destroyed while the page
    // was open.
    if (fromShell && shell)
        shell->titlePageClosed();
}

QCoro::Task<> ShellNavigator::openArchivePage(QWidget *from, ArchiveLaunchSeed seed, PageOpener opener)
{
    SingleArchiveParams params;
    params.launchSeed = std::move(seed);
    params.opener = std::move(opener);
    co_await pushOver(from, new SingleArchiveScreen(std::move(params)));
}

QCoro::Task<> ShellNavigator::openPurchasePage(QWidget *from, PurchasePageRequest request)
{
    co_await pushOver(from, new PurchaseStandaloneScreen(std::move(request)));
}

QCoro::Task<> ShellNavigator::openPlayer(QWidget *from, SinglePlayerParams params)
{
    auto *player = new SinglePlayerScreen(std::move(params));
    // Set before the push, as the code after that await runs only once the player page is done.
    player->setEpisodesPicker(&showSingleEpisodesSheet);
    co_await pushOver(from, player);
}

void ShellNavigator::openLiveSearch(QWidget *over, QString apiBase, DesktopApiService *api, LiveSearchChoices choices)
{
    LiveSearchOpenArchive onArchive = std::move(choices.onOpenArchive);
    OpenTitle onSingle = std::move(choices.onOpenTitle);
    // A null api selects the overload that takes only the address. Just one branch runs, so the
    // callbacks are moved from once.
    if (api)
        showDesktopLiveSearchDialog(std::move(apiBase), api, over, std::move(onArchive), std::move(onSingle));
    else
        showDesktopLiveSearchDialog(std::move(apiBase), over, std::move(onArchive), std::move(onSingle));
}
