/*
 * Puts the purchase section inside the window chrome and keeps both in step with the session.
 * Showing the page makes the state read the session again; its changed signal gives the section a
 * new context and rebuilds the top bar and sidebar. Choices made in the chrome go to the opener's
 * functions, followed by a return to the first page, while a sign-in request leaves this page
 * where it is.
 */
#include "features/account/views/purchase_standalone_screen.h"

#include "ui/chrome/chrome_page_frame.h"
#include "features/account/views/purchase_desktop_screen.h"

#include <QShowEvent>
#include <QVBoxLayout>

// m_params comes before m_state in the class, so the state starts from the stored parameters;
// sectionContext reads both and can be called from the body on.
PurchaseStandaloneScreen::PurchaseStandaloneScreen(PurchaseStandaloneScreenParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)),
      m_state(new PurchaseStandaloneScreenState(m_params.opener.hasSession, m_params.opener.accountLabel,
                                                m_params.session, this))
{
    setObjectName(QStringLiteral("purchase-page"));
    m_section = new PurchaseDesktopScreen(sectionContext());
    // Its sign-in request is the opener's.
    m_section->setSignInOverride(m_params.onRequireLogin);
    // On the window's colour with 16 kept free at the bottom, as the title page's archive page.
    m_frame = new ChromePageFrame(ChromePageFrameLook::archivePage(), m_section, this);
    connect(m_frame, &ChromePageFrame::sidebarExpandedChanged, this, &PurchaseStandaloneScreen::rebuildChrome);
    // A sign-in or sign-out shows in the sidebar, and the section acts for that account.
    connect(m_state, &PurchaseStandaloneScreenState::changed, this, [this] {
        m_section->setContext(sectionContext());
        rebuildChrome();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    rebuildChrome();
}

ScreenContext PurchaseStandaloneScreen::sectionContext() const
{
    // The address, the service and the navigator stay those of the opener; the session is the part
    // that follows the state.
    return ScreenContext{m_params.opener.apiBase, m_params.api, m_state->sectionSession(), m_params.opener.navigator};
}

void PurchaseStandaloneScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Back in view (a sign-in page above it closed): the stored session is read again.
    m_state->refreshSession();
}

// Builds both parameter sets anew on each call. The session flag and account label are copied in
// here, so a session change shows in the sidebar after another call; the callbacks read m_params
// when they are tapped.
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
    side.hasSession = m_state->hasSession();
    side.accountLabel = m_state->accountLabel();
    m_frame->setSidebarParams(std::move(side));
}

void PurchaseStandaloneScreen::handleSidebarSelected(Section section)
{
    handOff(section, m_state->handOffForSection(section));
}

void PurchaseStandaloneScreen::openAccountFromSidebar()
{
    // Opens the user panel section, but the state decides on it through its own account rule, not
    // the one for sidebar sections.
    handOff(Section::userPanel, m_state->handOffForAccount());
}

void PurchaseStandaloneScreen::openPlaySettingsFromSidebar()
{
    handleSidebarSelected(Section::playSettings);
}

// Carries out the state's decision: stay, ask for sign-in, or leave for the section. Signing in
// does not pop the page, so it is shown again afterwards and showEvent picks up the new session.
void PurchaseStandaloneScreen::handOff(Section section, PurchaseStandaloneScreenState::HandOff step)
{
    switch (step) {
    case PurchaseStandaloneScreenState::HandOff::nothing:
        return;
    case PurchaseStandaloneScreenState::HandOff::signIn:
        if (m_params.onOpenLogin)
            m_params.onOpenLogin();
        return;
    case PurchaseStandaloneScreenState::HandOff::section:
        // The opener is called first and the pop comes last, so no member is read once this page
        // has been told to leave. The two top bar handlers below keep the same order.
        m_params.opener.openSection(section);
        ChromePageFrame::popToFirst(this);
        return;
    }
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
