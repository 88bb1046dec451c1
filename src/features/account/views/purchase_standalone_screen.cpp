#include "features/account/views/purchase_standalone_screen.h"

#include "ui/chrome/chrome_page_frame.h"
#include "features/account/views/purchase_desktop_screen.h"
#include "ui/chrome/shell_hand_on.h"

#include <QVBoxLayout>

PurchaseStandaloneScreen::PurchaseStandaloneScreen(PurchaseStandaloneScreenParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("purchase-page"));
    m_section = new PurchaseDesktopScreen(m_params.apiBase, m_params.api, m_params.session, m_params.onRequireLogin);
    // On the window's colour with 16 kept free at the bottom, as the title page's archive page.
    m_frame = new ChromePageFrame(ChromePageFrameLook::archivePage(), m_section, this);
    connect(m_frame, &ChromePageFrame::sidebarExpandedChanged, this, &PurchaseStandaloneScreen::rebuildChrome);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    rebuildChrome();
}

void PurchaseStandaloneScreen::rebuildChrome()
{
    TopCommandBarParams bar;
    bar.onBack = [this] { ChromePageFrame::popOnce(this); };
    bar.onSearch = [this] {
        if (m_params.onOpenSearch)
            m_params.onOpenSearch();
    };
    bar.onOpenArchive = [this] {
        if (m_params.onOpenArchive)
            m_params.onOpenArchive();
    };
    bar.onMenuAction = [this](TopCommandMenuAction action) { handleTopMenuAction(action); };
    bar.onArchiveSelection = [this](const TopCommandArchiveSelection &entry) { handleTopArchiveSelection(entry); };
    // The subscription pill does nothing on this page.
    bar.onSubscription = [] {};
    bar.subscriptionLabel = QStringLiteral("خرید اشتراک");
    ShellHandOn::categoryLists(m_params, bar);
    m_frame->setTopBarParams(std::move(bar));

    RightSidebarParams side;
    side.selectedIndex = -1;
    side.onSelected = [this](int index) { handleSidebarSelected(index); };
    side.onOpenAccount = [this] { openAccountFromSidebar(); };
    side.onEasyLogin = [this] {
        if (m_params.onOpenLogin)
            m_params.onOpenLogin();
    };
    side.onOpenPlaySettings = [this] { openPlaySettingsFromSidebar(); };
    side.hasSession = m_params.hasSession;
    side.accountLabel = m_params.accountLabel;
    m_frame->setSidebarParams(std::move(side));
}

void PurchaseStandaloneScreen::handleSidebarSelected(int index)
{
    if (index == int(HomeShellSection::purchase))
        return;
    ShellHandOn::toShell(this, m_params.onSidebarSelected, index);
}

void PurchaseStandaloneScreen::openAccountFromSidebar()
{
    if (!m_params.hasSession) {
        if (m_params.onOpenLogin)
            m_params.onOpenLogin();
        return;
    }
    ShellHandOn::toShell(this, m_params.onSidebarSelected, int(HomeShellSection::userPanel));
}

void PurchaseStandaloneScreen::openPlaySettingsFromSidebar()
{
    ShellHandOn::toShell(this, m_params.onSidebarSelected, int(HomeShellSection::playSettings));
}

void PurchaseStandaloneScreen::handleTopMenuAction(TopCommandMenuAction action)
{
    ShellHandOn::toShell(this, m_params.onTopMenuAction, action);
}

void PurchaseStandaloneScreen::handleTopArchiveSelection(const TopCommandArchiveSelection &selection)
{
    ShellHandOn::toShell(this, m_params.onTopArchiveSelection, selection);
}
