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
#include <QRegularExpression>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace AuthControls;

namespace {

const QString kMissingCredentials = QStringLiteral("نام کاربری/ایمیل/شماره تماس و رمز عبور را وارد کنید");

} // namespace

AuthDesktopScreen::AuthDesktopScreen(AuthDesktopScreenParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_validSession(m_params.context.session && m_params.context.session->isValid())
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

    // Opened for the easy login: the QR view shows from the first frame (not with a session).
    if (m_params.openEasyLogin && !m_validSession)
        m_view = GuestView::easyLogin;
    rebuildChrome();
    rebuild();
}

AuthDesktopScreen::~AuthDesktopScreen()
{
    if (m_easyLogin)
        m_easyLogin->stop();
    if (m_forms)
        m_forms->clearFields();
    if (m_recovery)
        m_recovery->clearFields();
}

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

    if (m_validSession) {
        m_card = new AuthSignedInCard(*m_params.context.session);
        connect(m_card, &AuthSignedInCard::logoutRequested, this, [this] { Detached::run(this, doLogout()); });
        rows->addWidget(m_card);
    } else {
        auto *card = new Card();
        card->setObjectName(QStringLiteral("authGuestCard"));
        auto *inner = static_cast<QVBoxLayout *>(card->layout());

        m_forms = new AuthSignInForms();
        connect(m_forms, &AuthSignInForms::tabSelected, this, [this](AuthSignInForms::Tab tab) {
            m_forms->setTab(tab);
            rebuild();
        });
        connect(m_forms, &AuthSignInForms::loginRequested, this, [this] { Detached::run(this, doLogin()); });
        connect(m_forms, &AuthSignInForms::registerRequested, this, [this] { Detached::run(this, doRegister()); });
        connect(m_forms, &AuthSignInForms::forgotPasswordRequested, this, &AuthDesktopScreen::openRecovery);
        connect(m_forms, &AuthSignInForms::easyLoginRequested, this, &AuthDesktopScreen::openQrScreen);
        inner->addWidget(m_forms);

        AuthFlowHost host;
        host.apiBase = m_params.context.apiBase;
        host.api = m_params.context.api;
        const Guarded self(this);
        host.setMessage = [self](std::optional<QString> text, std::optional<MessageTone> tone) {
            if (self)
                self->setMessage(std::move(text), tone);
        };

        m_recovery = new AuthRecoveryView(host);
        connect(m_recovery, &AuthRecoveryView::backRequested, this, &AuthDesktopScreen::backToForms);
        connect(m_recovery, &AuthRecoveryView::passwordChanged, this,
                [this](const QString &email, const QString &password) {
                    // Back on the sign-in form, ready to sign in with the new password.
                    m_forms->loginIdentifier()->setText(email);
                    m_forms->loginPassword()->setText(password);
                    m_forms->setTab(AuthSignInForms::Tab::login);
                    m_view = GuestView::forms;
                    rebuild();
                });
        inner->addWidget(m_recovery);

        m_easyLogin = new AuthEasyLoginView(host, [self](Session session, QString message) -> QCoro::Task<> {
            return AuthDesktopScreen::confirmEasyLogin(self, std::move(session), std::move(message));
        });
        connect(m_easyLogin, &AuthEasyLoginView::backRequested, this, &AuthDesktopScreen::backToForms);
        inner->addWidget(m_easyLogin);
        rows->addWidget(card);
    }
    rows->addStretch(1);
    return page;
}

QCoro::Task<> AuthDesktopScreen::confirmEasyLogin(Guarded<AuthDesktopScreen> self, Session session, QString message)
{
    if (!self)
        co_return;
    const quint64 generation = ++self->m_signInGeneration;
    co_await self->finishSignIn(std::move(session), std::move(message), generation);
}

void AuthDesktopScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstShown)
        return;
    m_firstShown = true;
    // After the first frame, the easy login fetches its first offer.
    if (m_view == GuestView::easyLogin) {
        const Guarded self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_view == GuestView::easyLogin)
                self->m_easyLogin->start();
        });
    }
}

QString AuthDesktopScreen::accountLabel() const
{
    if (m_validSession)
        return QStringLiteral("کاربر #") + QString::number(m_params.context.session->userId);
    return QStringLiteral("مهمان");
}

bool AuthDesktopScreen::isValidEmail(const QString &text)
{
    return AuthControls::isValidEmail(text);
}

QString AuthDesktopScreen::title() const
{
    if (m_validSession)
        return QStringLiteral("حساب کاربری");
    switch (m_view) {
    case GuestView::easyLogin:
        return QStringLiteral("ورود آسان");
    case GuestView::recovery:
        return QStringLiteral("فراموشی رمز عبور");
    case GuestView::forms:
        break;
    }
    return m_forms->tab() == AuthSignInForms::Tab::login ? QStringLiteral("ورود به حساب") : QStringLiteral("عضویت");
}

void AuthDesktopScreen::setMessage(std::optional<QString> text, std::optional<MessageTone> tone)
{
    m_message = std::move(text);
    if (tone)
        m_tone = *tone;
    rebuild();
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
    if (!m_validSession)
        side.onEasyLogin = [this] { openQrScreen(); };
    side.onOpenPlaySettings = [this] { openPlaySettingsFromSidebar(); };
    side.hasSession = m_validSession;
    side.accountLabel = accountLabel();
    m_frame->setSidebarParams(std::move(side));
}

void AuthDesktopScreen::rebuild()
{
    m_header->setTitle(title());
    m_messageLine->setMessage(m_message.value_or(QString()), m_tone);
    if (m_card) {
        m_card->setLoggingOut(m_loggingOut);
        return;
    }
    m_forms->setVisible(m_view == GuestView::forms);
    m_forms->setBusy(m_loggingIn, m_registering);
    m_recovery->setVisible(m_view == GuestView::recovery);
    m_easyLogin->setVisible(m_view == GuestView::easyLogin);
}

void AuthDesktopScreen::openRecovery()
{
    if (!m_forms)
        return;
    m_easyLogin->stop();
    m_message.reset();
    m_view = GuestView::recovery;
    m_recovery->enter();
    rebuild();
}

void AuthDesktopScreen::openQrScreen()
{
    if (!m_forms)
        return;
    m_message.reset();
    m_view = GuestView::easyLogin;
    rebuild();
    m_easyLogin->start();
}

void AuthDesktopScreen::backToForms()
{
    if (!m_forms)
        return;
    m_easyLogin->stop();
    m_message.reset();
    m_view = GuestView::forms;
    m_recovery->leave();
    rebuild();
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
    opener.hasSession = m_validSession;
    opener.accountLabel = accountLabel();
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
    purchase.onOpenLogin = [self] {
        if (self)
            self->openAccountDestination();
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
    if (Navigator *navigator = m_params.context.navigator)
        navigator->openSection(section);
    ChromePageFrame::popOnce(this);
}

void AuthDesktopScreen::openAccountDestination()
{
    if (m_validSession) {
        toShell(Section::userPanel);
        return;
    }
    m_easyLogin->stop();
    m_message.reset();
    m_view = GuestView::forms;
    m_recovery->leave();
    m_forms->setTab(AuthSignInForms::Tab::login);
    rebuild();
}

QCoro::Task<> AuthDesktopScreen::openAccountDestinationFor(Guarded<AuthDesktopScreen> self)
{
    if (self)
        self->openAccountDestination();
    co_return;
}

void AuthDesktopScreen::openPlaySettingsFromSidebar()
{
    if (Navigator *navigator = m_params.context.navigator)
        navigator->openSection(Section::playSettings);
    ChromePageFrame::popOnce(this);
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

QCoro::Task<bool> AuthDesktopScreen::finishSignIn(Session session, QString successMessage, quint64 generation)
{
    const Guarded guard(this);
    std::function<QCoro::Task<>(std::optional<Session>)> handOver = m_params.onSessionChanged;
    if (handOver) {
        QCoro::Task<> stored = handOver(std::optional<Session>(std::move(session)));
        if (!co_await guard(std::move(stored)))
            co_return false;
    }
    if (generation != m_signInGeneration)
        co_return false;
    setMessage(successMessage, MessageTone::success);
    closePage();
    co_return true;
}

QCoro::Task<> AuthDesktopScreen::doLogin()
{
    if (!m_forms || m_loggingIn || m_registering)
        co_return;
    const QString apiBase = m_params.context.apiBase.trimmed();
    const QString identifier = m_forms->loginIdentifier()->text().trimmed();
    const QString password = m_forms->loginPassword()->text().trimmed();
    if (apiBase.isEmpty()) {
        setMessage(AuthTexts::noApiBase(), MessageTone::error);
        co_return;
    }
    if (identifier.isEmpty() || password.isEmpty()) {
        setMessage(kMissingCredentials, MessageTone::error);
        co_return;
    }
    DesktopApiService *api = m_params.context.api;
    SignInRequest request = [api, apiBase, identifier, password] { return api->login(apiBase, identifier, password); };
    co_await runSignIn(std::move(request), &AuthDesktopScreen::m_loggingIn,
                       {QStringLiteral("ورود ناموفق بود"), QStringLiteral("خطا در ورود"),
                        QStringLiteral("✅ با موفقیت وارد شدید")});
}

QCoro::Task<> AuthDesktopScreen::doRegister()
{
    if (!m_forms || m_loggingIn || m_registering)
        co_return;
    const QString apiBase = m_params.context.apiBase.trimmed();
    const QString username = m_forms->registerUsername()->text().trimmed();
    const QString email = m_forms->registerEmail()->text().trimmed();
    const QString password = m_forms->registerPassword()->text().trimmed();
    const QString mobile = m_forms->registerMobile()->text().trimmed();
    if (apiBase.isEmpty()) {
        setMessage(AuthTexts::noApiBase(), MessageTone::error);
        co_return;
    }
    if (username.isEmpty()) {
        setMessage(QStringLiteral("نام کاربری الزامی است"), MessageTone::error);
        co_return;
    }
    if (!isValidEmail(email)) {
        setMessage(QStringLiteral("ایمیل معتبر وارد کنید"), MessageTone::error);
        co_return;
    }
    if (password.size() < 6) {
        setMessage(QStringLiteral("رمز عبور باید حداقل ۶ کاراکتر باشد"), MessageTone::error);
        co_return;
    }
    std::optional<QString> mobileArg;
    if (!mobile.isEmpty())
        mobileArg = mobile;
    DesktopApiService *api = m_params.context.api;
    SignInRequest request = [api, apiBase, username, email, password, mobileArg] {
        return api->registerAccount(apiBase, username, email, password, mobileArg);
    };
    co_await runSignIn(std::move(request), &AuthDesktopScreen::m_registering,
                       {QStringLiteral("ثبت نام ناموفق بود"), QStringLiteral("خطا در ثبت نام"),
                        QStringLiteral("✅ عضویت انجام شد")});
}

QCoro::Task<> AuthDesktopScreen::runSignIn(SignInRequest request, bool AuthDesktopScreen::*busy, SignInTexts texts)
{
    const quint64 generation = ++m_signInGeneration;
    m_message.reset();
    this->*busy = true;
    rebuild();

    const Guarded guard(this);
    try {
        QCoro::Task<AuthLoginResult> sent = request();
        const std::optional<AuthLoginResult> result = co_await guard(std::move(sent));
        if (!result)
            co_return;
        if (generation == m_signInGeneration) {
            if (!result->ok || !result->session) {
                const QString said = result->message.value_or(QString());
                setMessage(said.trimmed().isEmpty() ? texts.refused : said, MessageTone::error);
            } else {
                this->*busy = false;
                co_await finishSignIn(*result->session, texts.success, generation);
            }
        }
    } catch (const std::exception &error) {
        if (!guard)
            co_return;
        if (generation == m_signInGeneration)
            setMessage(desktopFriendlyError(error, texts.errorFallback), MessageTone::error);
    }
    if (!guard)
        co_return;
    this->*busy = false;
    rebuild();
}

QCoro::Task<> AuthDesktopScreen::doLogout()
{
    if (!m_card || m_loggingOut)
        co_return;
    const QString apiBase = m_params.context.apiBase.trimmed();
    const Session session = *m_params.context.session;
    setMessage(QStringLiteral("در حال خروج..."), MessageTone::info);
    m_loggingOut = true;
    rebuild();

    const Guarded guard(this);
    // The local session goes first, whatever happens to the page or the request afterwards.
    std::function<QCoro::Task<>(std::optional<Session>)> handOver = m_params.onSessionChanged;
    if (handOver) {
        QCoro::Task<> dropped = handOver(std::nullopt);
        if (!co_await guard(std::move(dropped)))
            co_return;
    }
    if (!apiBase.isEmpty()) {
        try {
            QCoro::Task<SimpleActionResult> request = m_params.context.api->logout(apiBase, session);
            const std::optional<SimpleActionResult> result = co_await guard(std::move(request));
            if (!result)
                co_return;
            const QString said = result->message.value_or(QString());
            if (!said.trimmed().isEmpty())
                setMessage(said, MessageTone::success);
        } catch (const std::exception &) {
            if (!guard)
                co_return;
            // A failed sign-out request changes nothing here: the session is already gone.
        }
    }
    if (!guard)
        co_return;
    m_loggingOut = false;
    rebuild();
    closePage();
}
