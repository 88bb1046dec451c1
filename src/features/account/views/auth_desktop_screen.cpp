#include "features/account/views/auth_desktop_screen.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "ui/chrome/chrome_page_frame.h"
#include "core/services/desktop_api_service.h"
#include "features/account/views/auth_easy_login_view.h"
#include "features/account/views/auth_recovery_view.h"
#include "features/account/views/auth_signed_in_card.h"
#include "features/account/views/auth_sign_in_forms.h"
#include "core/async/guarded.h"
#include "ui/page_stack.h"
#include "ui/width_fitted_scroll_area.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace AuthControls;
using GuestView = AuthDesktopScreenState::GuestView;

namespace {

AuthDesktopScreenStateParams stateParams(const AuthDesktopScreenParams &params)
{
    AuthDesktopScreenStateParams state;
    state.apiBase = params.context.apiBase;
    state.api = params.context.api;
    state.session = params.context.session;
    state.onSessionChanged = params.onSessionChanged;
    state.openEasyLogin = params.openEasyLogin;
    return state;
}

} // namespace

AuthDesktopScreen::AuthDesktopScreen(AuthDesktopScreenParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_state(new AuthDesktopScreenState(stateParams(m_params), this))
{
    setObjectName(QStringLiteral("auth-screen"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, AppTheme::color(AppTheme::Colors::pageBackground));
    setPalette(p);

    auto *scroll = new WidthFittedScrollArea();
    scroll->setObjectName(QStringLiteral("authScroll"));
    scroll->setContent(buildColumn());
    m_frame = new ChromePageFrame(ChromePageFrameLook::pushedPage(), scroll, this);
    connect(m_frame, &ChromePageFrame::sidebarExpandedChanged, this, &AuthDesktopScreen::rebuildChrome);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    connect(m_state, &AuthDesktopScreenState::changed, this, &AuthDesktopScreen::rebuild);
    connect(m_state, &AuthDesktopScreenState::closeRequested, this, &AuthDesktopScreen::closePage);
    rebuildChrome();
    rebuild();
}

AuthDesktopScreen::~AuthDesktopScreen() = default;

QWidget *AuthDesktopScreen::buildColumn()
{
    // The column, centred, at most 760 wide.
    auto *page = new QWidget();
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(24, 28, 24, 40);
    auto *column = new QWidget();
    column->setObjectName(QStringLiteral("authColumn"));
    column->setMaximumWidth(kColumnMaxWidth);
    outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);

    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(16);
    m_header = new HeaderRow();
    connect(m_header, &HeaderRow::closeRequested, this, &AuthDesktopScreen::closePage);
    rows->addWidget(m_header);
    m_messageLine = new InlineMessage();
    rows->addWidget(m_messageLine);

    if (m_state->hasValidSession()) {
        m_card = new AuthSignedInCard(*m_params.context.session);
        connect(m_card, &AuthSignedInCard::logoutRequested, this, [this] { Detached::run(this, m_state->doLogout()); });
        rows->addWidget(m_card);
    } else {
        auto *card = new Card();
        card->setObjectName(QStringLiteral("authGuestCard"));
        auto *inner = static_cast<QVBoxLayout *>(card->layout());
        m_forms = new AuthSignInForms(*m_state);
        inner->addWidget(m_forms);
        m_recovery = new AuthRecoveryView(*m_state);
        inner->addWidget(m_recovery);
        m_easyLogin = new AuthEasyLoginView(*m_state);
        inner->addWidget(m_easyLogin);
        rows->addWidget(card);
    }
    rows->addStretch(1);
    return page;
}

void AuthDesktopScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstShown)
        return;
    m_firstShown = true;
    // Once the page stack has given the page its focus: typing starts in the sign-in form.
    if (m_forms) {
        const QPointer<AuthSignInForms> forms = m_forms;
        QTimer::singleShot(0, this, [forms] {
            if (forms && forms->isVisible())
                forms->focusFirstField();
        });
    }
    // After the first frame, the easy login fetches its first offer.
    if (m_state->guestView() == GuestView::easyLogin) {
        const Guarded self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_state->startOpeningEasyLogin();
        });
    }
}

void AuthDesktopScreen::rebuildChrome()
{
    TopCommandBarParams bar;
    bar.onSearch = [this] { openSearchDialog(); };
    bar.onOpenArchive = [this] { openArchiveFromHeader(); };
    bar.onMenuAction = [this](TopCommandMenuAction action) { handleTopMenuAction(action); };
    bar.onArchiveSelection = [this](const TopCommandArchiveSelection &entry) { handleTopArchiveSelection(entry); };
    bar.onSubscription = [this] { openPurchaseFromHeader(); };
    bar.subscriptionLabel = QStringLiteral("خرید اشتراک");
    bar.menus = m_params.menus;
    m_frame->setTopBarParams(std::move(bar));

    RightSidebarParams side;
    side.selected = m_params.section;
    side.onSelected = [this](Section section) { handleSidebarSelected(section); };
    side.onOpenAccount = [this] { openAccountDestination(); };
    // Without a session the easy-login action opens the QR view; with one the account action stands in.
    if (!m_state->hasValidSession())
        side.onEasyLogin = [this] { m_state->openQrScreen(); };
    side.onOpenPlaySettings = [this] { openPlaySettingsFromSidebar(); };
    side.hasSession = m_state->hasValidSession();
    side.accountLabel = m_state->accountLabel();
    m_frame->setSidebarParams(std::move(side));
}

void AuthDesktopScreen::rebuild()
{
    m_header->setTitle(m_state->title());
    m_messageLine->setMessage(m_state->message(), m_state->messageTone());
    if (m_card) {
        m_card->setLoggingOut(m_state->loggingOut());
        return;
    }
    const GuestView view = m_state->guestView();
    m_forms->setVisible(view == GuestView::forms);
    m_recovery->setVisible(view == GuestView::recovery);
    m_easyLogin->setVisible(view == GuestView::easyLogin);
}

void AuthDesktopScreen::closePage()
{
    // Also from beneath a title page opened from the search: a sign-in that ends while that page
    // is shown must not leave this page behind it.
    if (PageStack *stack = PageStack::of(this))
        stack->remove(this);
}

void AuthDesktopScreen::openSearchDialog()
{
    Navigator *navigator = m_params.context.navigator;
    if (!navigator)
        return;
    const Guarded self(this);
    LiveSearchChoices choices;
    // The archive action drops the query: the archive opens as it is.
    choices.onOpenArchive = [self](QString) {
        if (self)
            self->openArchiveFromHeader();
    };
    choices.onOpenTitle = [self](const TitleRef &title) {
        if (self)
            self->openSearchSingle(title);
    };
    navigator->openLiveSearch(this, m_params.context.apiBase, m_params.context.api, std::move(choices));
}

PageOpener AuthDesktopScreen::pageOpener() const
{
    PageOpener opener;
    opener.navigator = m_params.context.navigator;
    opener.apiBase = m_params.context.apiBase;
    opener.menus = m_params.menus;
    opener.hasSession = m_state->hasValidSession();
    opener.accountLabel = m_state->accountLabel();
    return opener;
}

void AuthDesktopScreen::toShell(Section section)
{
    if (Navigator *navigator = m_params.context.navigator)
        navigator->openSection(section);
    ChromePageFrame::popToFirst(this);
}

void AuthDesktopScreen::openArchiveFromHeader()
{
    toShell(Section::archive);
}

void AuthDesktopScreen::handleTopMenuAction(TopCommandMenuAction action)
{
    if (Navigator *navigator = m_params.context.navigator)
        navigator->openMenuAction(action);
    ChromePageFrame::popToFirst(this);
}

void AuthDesktopScreen::handleTopArchiveSelection(const TopCommandArchiveSelection &selection)
{
    if (Navigator *navigator = m_params.context.navigator)
        navigator->openMenuSelection(selection);
    ChromePageFrame::popToFirst(this);
}

void AuthDesktopScreen::openPurchaseFromHeader()
{
    Navigator *navigator = m_params.context.navigator;
    if (!navigator || !PageStack::of(this))
        return;
    const Guarded self(this);
    PurchasePageRequest purchase;
    purchase.opener = pageOpener();
    purchase.api = m_params.context.api;
    // Its sign-in request closes the purchase page and shows this page again.
    purchase.onRequireLogin = [self] {
        if (self)
            ChromePageFrame::popOnce(self.get());
    };
    purchase.session = m_params.context.session;
    // Its sign-in action (the account tile, the easy-login entry, a section of the user's own) leads
    // here too: without a session the purchase page closes and this page shows as the user left it,
    // with what was typed and an easy login under way; with one it is the account tile's action.
    purchase.onOpenLogin = [self] {
        if (!self)
            return;
        if (self->m_state->hasValidSession())
            self->openAccountDestination();
        else if (PageStack *stack = PageStack::of(self.get()); stack && stack->top() != self.get())
            stack->pop();
    };
    purchase.onOpenSearch = [self] {
        if (self)
            self->openSearchDialog();
    };
    purchase.onOpenArchive = [self] {
        if (self)
            self->openArchiveFromHeader();
    };
    purchase.title = QStringLiteral("خرید اشتراک");
    Detached::run(this, navigator->openPurchasePage(this, std::move(purchase)));
}

void AuthDesktopScreen::handleSidebarSelected(Section section)
{
    // A section of the user's own data without a session is this very page's business: the sign-in
    // form stays. Any other is shown by the shell, whatever pages are stacked over it.
    if (sectionNeedsSession(section) && !m_state->hasValidSession()) {
        m_state->resetToLoginForm();
        return;
    }
    toShell(section);
}

void AuthDesktopScreen::openAccountDestination()
{
    if (m_state->hasValidSession()) {
        toShell(Section::userPanel);
        return;
    }
    m_state->resetToLoginForm();
}

QCoro::Task<> AuthDesktopScreen::openAccountDestinationFor(Guarded<AuthDesktopScreen> self)
{
    if (self)
        self->openAccountDestination();
    co_return;
}

void AuthDesktopScreen::openPlaySettingsFromSidebar()
{
    handleSidebarSelected(Section::playSettings);
}

void AuthDesktopScreen::openSearchSingle(const TitleRef &title)
{
    Navigator *navigator = m_params.context.navigator;
    if (!navigator || !PageStack::of(this))
        return;
    PageOpener opener = pageOpener();
    // The title page's sign-in requests come back here, as the account tile's action.
    const Guarded self(this);
    opener.onRequireLogin = [self] { return openAccountDestinationFor(self); };
    // The title page stays above the account page until it is closed.
    Detached::run(this, navigator->openTitle(this, title, std::move(opener)));
}
