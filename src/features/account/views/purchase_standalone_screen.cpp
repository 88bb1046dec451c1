#include "features/account/views/purchase_standalone_screen.h"

#include "ui/chrome/chrome_page_frame.h"
#include "features/account/views/purchase_desktop_screen.h"

#include <QVBoxLayout>

PurchaseStandaloneScreen::PurchaseStandaloneScreen(PurchaseStandaloneScreenParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("purchase-page"));
    auto *section = new PurchaseDesktopScreen(
        ScreenContext{m_params.opener.apiBase, m_params.api, m_params.session, m_params.opener.navigator});
    // Its sign-in request is the opener's.
    section->setSignInOverride(m_params.onRequireLogin);
    // On the window's colour with 16 kept free at the bottom, as the title page's archive page.
    m_frame = new ChromePageFrame(ChromePageFrameLook::archivePage(), section, this);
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
    bar.menus = m_params.opener.menus;
    m_frame->setTopBarParams(std::move(bar));

    RightSidebarParams side;
    side.onSelected = [this](Section section) { handleSidebarSelected(section); };
    side.onOpenAccount = [this] { openAccountFromSidebar(); };
    side.onEasyLogin = [this] {
        if (m_params.onOpenLogin)
            m_params.onOpenLogin();
    };
    side.onOpenPlaySettings = [this] { openPlaySettingsFromSidebar(); };
    side.hasSession = m_params.opener.hasSession;
    side.accountLabel = m_params.opener.accountLabel;
    m_frame->setSidebarParams(std::move(side));
}

void PurchaseStandaloneScreen::handleSidebarSelected(Section section)
{
    if (section == Section::purchase)
        return;
    m_params.opener.openSection(section);
    ChromePageFrame::popToFirst(this);
}

void PurchaseStandaloneScreen::openAccountFromSidebar()
{
    if (!m_params.opener.hasSession) {
        if (m_params.onOpenLogin)
            m_params.onOpenLogin();
        return;
    }
    m_params.opener.openSection(Section::userPanel);
    ChromePageFrame::popToFirst(this);
}

void PurchaseStandaloneScreen::openPlaySettingsFromSidebar()
{
    m_params.opener.openSection(Section::playSettings);
    ChromePageFrame::popToFirst(this);
}

void PurchaseStandaloneScreen::handleTopMenuAction(TopCommandMenuAction action)
{
    m_params.opener.openMenuAction(action);
    ChromePageFrame::popToFirst(this);
}

void PurchaseStandaloneScreen::handleTopArchiveSelection(const TopCommandArchiveSelection &selection)
{
    m_params.opener.openMenuSelection(selection);
    ChromePageFrame::popToFirst(this);
}
