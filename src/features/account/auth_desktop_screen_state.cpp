/*
 * Drives an account page: a guest can sign in, register, recover a password or log in through a QR
 * code, and a signed-in user can sign out. The form actions trim and check the input, raise a busy
 * flag, await the API under a Guarded check that the page still exists, and announce the new state
 * with changed(). Password and QR sign-ins meet in finishSignIn(), which hands the session to the
 * owner before asking the page to close. Two counters, one for sign-ins and one for the QR flow,
 * let an answer that arrives late be recognised and dropped. Recovery moves through its steps in
 * order, and the last one needs the code accepted by the one before.
 */
#include "features/account/auth_desktop_screen_state.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/services/desktop_api_service.h"

#include <QRegularExpression>
#include <initializer_list>
#include <utility>

namespace {

const QString kNoApiBase = QStringLiteral("آدرس سرور در دسترس نیست");
const QString kMissingCredentials = QStringLiteral("نام کاربری/ایمیل/شماره تماس و رمز عبور را وارد کنید");
const QString kInvalidEmail = QStringLiteral("ایمیل معتبر وارد کنید");

// Takes ASCII digits only, so the same number typed in Persian digits is refused. Callers trim
// first, as the pattern allows no blanks around the five digits.
bool isFiveDigitCode(const QString &code)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{5}$"));
    return pattern.match(code).hasMatch();
}

// A blank server message counts as none, so an answer of spaces still gives the fallback. Text
// that passes is returned as it came, untrimmed.
QString messageOr(const std::optional<QString> &said, const QString &fallback)
{
    const QString text = said.value_or(QString());
    return text.trimmed().isEmpty() ? fallback : text;
}

// The checks of a step's input before anything is sent, in the order they are told: the text of
// the first that fails, none when all pass.
std::optional<QString> firstRefusal(std::initializer_list<std::pair<bool, QString>> checks)
{
    // The conditions were already evaluated when the list was built, so a check can't rely on an
    // earlier one having passed. The order decides only which text is shown: with both the server
    // address and the username empty, registration reports the address.
    for (const auto &[fails, text] : checks)
        if (fails)
            return text;
    return std::nullopt;
}

} // namespace

// m_validSession is computed from m_params, since params has been moved from by then, so m_params
// must be declared before it. The QR request isn't started here: startOpeningEasyLogin() does that
// once listeners can be connected, because a signal sent from the constructor would reach nobody.
AuthDesktopScreenState::AuthDesktopScreenState(AuthDesktopScreenStateParams params, QObject *parent)
    : QObject(parent), m_params(std::move(params)), m_validSession(m_params.session && m_params.session->isValid())
{
    // Opened for the easy login: the QR view shows from the first frame (not with a session).
    if (m_params.openEasyLogin && !m_validSession)
        m_qrMode = true;
}

// Timers are cancelled before the typed texts and the verified code are dropped. Nothing called
// here emits a signal, so no listener gets to see a half-destroyed page.
AuthDesktopScreenState::~AuthDesktopScreenState()
{
    stopQrFlow();
    m_recoverResendTimer.cancel();
    for (QString &text : m_fields)
        text.clear();
    m_verifiedRecoveryCode.clear();
}

bool AuthDesktopScreenState::isValidEmail(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && pattern.match(trimmed).hasMatch();
}

QString AuthDesktopScreenState::accountLabel() const
{
    if (m_validSession)
        return QStringLiteral("کاربر #") + QString::number(m_params.session->userId);
    return QStringLiteral("مهمان");
}

QString AuthDesktopScreenState::title() const
{
    if (m_validSession)
        return QStringLiteral("حساب کاربری");
    switch (guestView()) {
    case GuestView::easyLogin:
        return QStringLiteral("ورود آسان");
    case GuestView::recovery:
        return QStringLiteral("فراموشی رمز عبور");
    case GuestView::forms:
        break;
    }
    return m_tab == Tab::login ? QStringLiteral("ورود به حساب") : QStringLiteral("عضویت");
}

// The QR view wins over recovery, and recovery over the forms. The tab matters only in the last
// case, which is why title() looks at it after the switch.
AuthDesktopScreenState::GuestView AuthDesktopScreenState::guestView() const
{
    if (m_qrMode)
        return GuestView::easyLogin;
    if (m_forgotMode)
        return GuestView::recovery;
    return GuestView::forms;
}

void AuthDesktopScreenState::setField(Field which, QString text)
{
    setFieldQuietly(which, std::move(text));
}

void AuthDesktopScreenState::setTab(Tab tab)
{
    m_tab = tab;
    Q_EMIT changed();
}

// A message set here belongs to no form and so shows in every view. Without a tone the previous
// one stays, which does no harm when the text is being cleared.
void AuthDesktopScreenState::setMessage(std::optional<QString> text, std::optional<MessageTone> tone)
{
    m_message = std::move(text);
    m_messageForm.reset();
    if (tone)
        m_messageTone = *tone;
    Q_EMIT changed();
}

QString AuthDesktopScreenState::message() const
{
    // A form's error is hidden, not erased, while another view is open: a login error disappears
    // on the registration tab and is back when the user returns to the login tab.
    if (m_messageForm && (*m_messageForm != m_tab || m_forgotMode || m_qrMode))
        return QString();
    return m_message.value_or(QString());
}

// Sets the members directly, because setMessage() would reset the form the error is tied to.
void AuthDesktopScreenState::showFormError(Tab form, const QString &text)
{
    m_message = text;
    m_messageTone = MessageTone::error;
    m_messageForm = form;
    Q_EMIT changed();
}

// --- The guest card's views ---

void AuthDesktopScreenState::leaveForForm(bool recovery)
{
    endQrFlow();
    clearMessageQuietly();
    m_forgotMode = recovery;
    m_qrMode = false;
    m_forgotStep = ForgotStep::enterEmail;
}

void AuthDesktopScreenState::openRecovery()
{
    if (m_validSession)
        return;
    leaveForForm(true);
    Q_EMIT changed();
}

void AuthDesktopScreenState::openQrScreen()
{
    if (m_validSession)
        return;
    clearMessageQuietly();
    m_qrMode = true;
    m_forgotMode = false;
    Q_EMIT changed();
    beginQrFlow();
}

void AuthDesktopScreenState::backToForms()
{
    if (m_validSession)
        return;
    leaveForForm(false);
    Q_EMIT changed();
}

void AuthDesktopScreenState::resetToLoginForm()
{
    if (m_validSession)
        return;
    leaveForForm(false);
    m_tab = Tab::login;
    Q_EMIT changed();
}

// Second half of opening on the easy login: the constructor chose the view, and this starts
// fetching the code. It does nothing when the page opened on another view or with a valid session.
void AuthDesktopScreenState::startOpeningEasyLogin()
{
    if (m_qrMode && !m_validSession)
        beginQrFlow();
}

// --- Sign-in, registration, sign-out ---

QCoro::Task<bool> AuthDesktopScreenState::finishSignIn(Session session, QString successMessage, quint64 generation)
{
    const Guarded guard(this);
    // A copy of the callback is kept in the coroutine's frame, because m_params goes away with the
    // page and the callback may still be running then.
    std::function<QCoro::Task<>(std::optional<Session>)> handOver = m_params.onSessionChanged;
    if (handOver) {
        QCoro::Task<> stored = handOver(std::optional<Session>(std::move(session)));
        if (!co_await guard(std::move(stored)))
            co_return false;
    }
    // Checked again after the wait, since another sign-in may have started while the owner was
    // taking over the session.
    if (generation != m_signInGeneration)
        co_return false;
    setMessage(successMessage, MessageTone::success);
    Q_EMIT closeRequested();
    co_return true;
}

QCoro::Task<> AuthDesktopScreenState::doLogin()
{
    // Login and registration block each other, so one form can't be sent while the other waits for
    // its answer.
    if (m_validSession || m_loggingIn || m_registering)
        co_return;
    const QString apiBase = m_params.apiBase.trimmed();
    const QString identifier = field(Field::loginIdentifier).trimmed();
    const QString password = field(Field::loginPassword).trimmed();
    if (const std::optional<QString> refusal = firstRefusal(
            {{apiBase.isEmpty(), kNoApiBase}, {identifier.isEmpty() || password.isEmpty(), kMissingCredentials}})) {
        showFormError(Tab::login, *refusal);
        co_return;
    }
    DesktopApiService *api = m_params.api;
    SignInRequest request = [api, apiBase, identifier, password] { return api->login(apiBase, identifier, password); };
    co_await runSignIn(
        std::move(request), &AuthDesktopScreenState::m_loggingIn,
        {QStringLiteral("ورود ناموفق بود"), QStringLiteral("خطا در ورود"), QStringLiteral("✅ با موفقیت وارد شدید")});
}

QCoro::Task<> AuthDesktopScreenState::doRegister()
{
    if (m_validSession || m_loggingIn || m_registering)
        co_return;
    const QString apiBase = m_params.apiBase.trimmed();
    const QString username = field(Field::registerUsername).trimmed();
    const QString email = field(Field::registerEmail).trimmed();
    const QString password = field(Field::registerPassword).trimmed();
    const QString mobile = field(Field::registerMobile).trimmed();
    // The order is the order in which the user is told. The password's length is counted after
    // trimming, so five characters with a space on each side are still refused.
    if (const std::optional<QString> refusal =
            firstRefusal({{apiBase.isEmpty(), kNoApiBase},
                          {username.isEmpty(), QStringLiteral("نام کاربری الزامی است")},
                          {!isValidEmail(email), kInvalidEmail},
                          {password.size() < 6, QStringLiteral("رمز عبور باید حداقل ۶ کاراکتر باشد")}})) {
        showFormError(Tab::registration, *refusal);
        co_return;
    }
    // The mobile number is optional: a blank field is passed on as no value, not as empty text.
    std::optional<QString> mobileArg;
    if (!mobile.isEmpty())
        mobileArg = mobile;
    DesktopApiService *api = m_params.api;
    SignInRequest request = [api, apiBase, username, email, password, mobileArg] {
        return api->registerAccount(apiBase, username, email, password, mobileArg);
    };
    co_await runSignIn(
        std::move(request), &AuthDesktopScreenState::m_registering,
        {QStringLiteral("ثبت نام ناموفق بود"), QStringLiteral("خطا در ثبت نام"), QStringLiteral("✅ عضویت انجام شد")});
}

// Common path of login and registration. The busy member tells them apart: it is both the flag to
// raise and the clue to which form an error belongs to.
QCoro::Task<> AuthDesktopScreenState::runSignIn(SignInRequest request, bool AuthDesktopScreenState::*busy,
                                                SignInTexts texts)
{
    // Takes a new number for this attempt. If an easy login is confirmed while the request is out,
    // the counter moves on, and the answer here then changes nothing but the busy flag.
    const quint64 generation = ++m_signInGeneration;
    const Tab form = busy == &AuthDesktopScreenState::m_loggingIn ? Tab::login : Tab::registration;
    clearMessageQuietly();
    this->*busy = true;
    Q_EMIT changed();

    const Guarded guard(this);
    try {
        QCoro::Task<AuthLoginResult> sent = request();
        const std::optional<AuthLoginResult> result = co_await guard(std::move(sent));
        // An empty result means the page is gone, so no member may be touched from here on, not
        // even the busy flag.
        if (!result)
            co_return;
        if (generation == m_signInGeneration) {
            if (!result->ok || !result->session) {
                showFormError(form, messageOr(result->message, texts.refused));
            } else {
                // Lowered before the handover, so that the success message and closeRequested()
                // reach listeners with the form no longer busy.
                this->*busy = false;
                co_await finishSignIn(*result->session, texts.success, generation);
            }
        }
    } catch (const std::exception &error) {
        // The request may also fail after the page has gone, so the guard is asked before the
        // counter, a member, is read.
        if (!guard)
            co_return;
        if (generation == m_signInGeneration)
            showFormError(form, desktopFriendlyError(error, texts.errorFallback));
    }
    if (!guard)
        co_return;
    this->*busy = false;
    Q_EMIT changed();
}

QCoro::Task<> AuthDesktopScreenState::doLogout()
{
    if (!m_validSession || m_loggingOut)
        co_return;
    const QString apiBase = m_params.apiBase.trimmed();
    // Copied because the request below needs the session after the owner has been told to drop it.
    const Session session = *m_params.session;
    // Set by hand instead of through setMessage(), so that the message and the busy flag go out in
    // a single changed().
    m_message = QStringLiteral("در حال خروج...");
    m_messageForm.reset();
    m_messageTone = MessageTone::info;
    m_loggingOut = true;
    Q_EMIT changed();

    const Guarded guard(this);
    // The local session goes first, whatever happens to the page or the request afterwards.
    std::function<QCoro::Task<>(std::optional<Session>)> handOver = m_params.onSessionChanged;
    if (handOver) {
        QCoro::Task<> dropped = handOver(std::nullopt);
        if (!co_await guard(std::move(dropped)))
            co_return;
    }
    // Without a server address there is nobody to tell; the sign-out then ends with the local
    // session dropped, and the page closes all the same.
    if (!apiBase.isEmpty()) {
        try {
            QCoro::Task<SimpleActionResult> request = m_params.api->logout(apiBase, session);
            const std::optional<SimpleActionResult> result = co_await guard(std::move(request));
            if (!result)
                co_return;
            const QString said = result->message.value_or(QString());
            if (!said.trimmed().isEmpty())
                showSuccess(said);
        } catch (const std::exception &) {
            if (!guard)
                co_return;
            // A failed sign-out request changes nothing here: the session is already gone.
        }
    }
    if (!guard)
        co_return;
    m_loggingOut = false;
    Q_EMIT changed();
    Q_EMIT closeRequested();
}

// --- Password recovery ---

void AuthDesktopScreenState::startRecoverResendTimer()
{
    m_recoverResendTimer.cancel();
    m_recoverResendSeconds = int(kResendWait.count());
    m_recoverResendTimer = Scheduler::current().periodic(kResendTick, this, [this] {
        if (m_recoverResendSeconds > 0) {
            --m_recoverResendSeconds;
        } else {
            m_recoverResendTimer.cancel();
            m_recoverResendSeconds = 0;
        }
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

// Emits nothing; both callers send changed() after their remaining updates.
void AuthDesktopScreenState::stopRecoverResendTimer()
{
    m_recoverResendTimer.cancel();
    m_recoverResendSeconds = 0;
}

QCoro::Task<> AuthDesktopScreenState::sendRecoveryEmail(bool isResend)
{
    if (m_validSession || m_sendingRecovery)
        co_return;
    const QString apiBase = m_params.apiBase.trimmed();
    const QString email = field(Field::recoveryEmail).trimmed();
    if (const std::optional<QString> refusal =
            firstRefusal({{apiBase.isEmpty(), kNoApiBase}, {!isValidEmail(email), kInvalidEmail}})) {
        showError(*refusal);
        co_return;
    }
    DesktopApiService *api = m_params.api;
    co_await runRecoveryStep(
        &AuthDesktopScreenState::m_sendingRecovery,
        [api, apiBase, email] { return api->sendRecoveryEmail(apiBase, email); },
        QStringLiteral("ارسال ایمیل بازیابی ناموفق بود"), QStringLiteral("خطا در ارسال کد"),
        [this, isResend](const SimpleActionResult &) {
            // A new code makes the earlier one useless, so the verified code and the typed code
            // and passwords are dropped before the verify step opens. A resend restarts the
            // countdown but shows no success message.
            m_canResendRecovery = true;
            m_verifiedRecoveryCode.clear();
            setFieldQuietly(Field::recoveryCode, QString());
            setFieldQuietly(Field::recoveryPassword, QString());
            setFieldQuietly(Field::recoveryRepeat, QString());
            startRecoverResendTimer();
            m_forgotStep = ForgotStep::verifyCode;
            Q_EMIT changed();
            if (!isResend)
                showSuccess(QStringLiteral("کد تایید ارسال شد"));
        });
}

QCoro::Task<> AuthDesktopScreenState::verifyRecoveryCode()
{
    if (m_validSession || m_verifyingCode)
        co_return;
    const QString apiBase = m_params.apiBase.trimmed();
    const QString email = field(Field::recoveryEmail).trimmed();
    const QString code = field(Field::recoveryCode).trimmed();
    if (const std::optional<QString> refusal =
            firstRefusal({{apiBase.isEmpty(), kNoApiBase},
                          {!isValidEmail(email), kInvalidEmail},
                          {!isFiveDigitCode(code), QStringLiteral("کد تایید باید ۵ رقمی باشد")}})) {
        showError(*refusal);
        co_return;
    }
    DesktopApiService *api = m_params.api;
    co_await runRecoveryStep(
        &AuthDesktopScreenState::m_verifyingCode,
        [api, apiBase, code, email] { return api->verifyRecoveryCode(apiBase, code, email); },
        QStringLiteral("کد تایید نامعتبر است"), QStringLiteral("خطا در تایید کد"),
        [this, code](const SimpleActionResult &) {
            // Keeps the code that was sent and accepted, not what the field holds now: the user
            // may have edited it during the wait. applyNewPassword() sends this copy.
            m_verifiedRecoveryCode = code;
            stopRecoverResendTimer();
            m_canResendRecovery = false;
            setFieldQuietly(Field::recoveryPassword, QString());
            setFieldQuietly(Field::recoveryRepeat, QString());
            m_forgotStep = ForgotStep::setPassword;
            Q_EMIT changed();
            showSuccess(QStringLiteral("کد تایید شد"));
        });
}

QCoro::Task<> AuthDesktopScreenState::applyNewPassword()
{
    if (m_validSession || m_changingPassword)
        co_return;
    const QString apiBase = m_params.apiBase.trimmed();
    const QString email = field(Field::recoveryEmail).trimmed();
    const QString password = field(Field::recoveryPassword).trimmed();
    const QString repeat = field(Field::recoveryRepeat).trimmed();
    const QString code = m_verifiedRecoveryCode.trimmed();
    // The step is checked before the e-mail, code and passwords, so a user who hasn't verified a
    // code is told that first and not about a password field.
    if (const std::optional<QString> refusal =
            firstRefusal({{apiBase.isEmpty(), kNoApiBase},
                          {m_forgotStep != ForgotStep::setPassword, QStringLiteral("ابتدا کد بازیابی را تایید کنید")},
                          {!isValidEmail(email), kInvalidEmail},
                          {!isFiveDigitCode(code), QStringLiteral("کد تایید معتبر نیست؛ دوباره تایید کنید")},
                          {password.size() < 6, QStringLiteral("رمز عبور جدید باید حداقل ۶ کاراکتر باشد")},
                          {password != repeat, QStringLiteral("رمز عبور و تکرار آن یکسان نیست")}})) {
        showError(*refusal);
        co_return;
    }
    DesktopApiService *api = m_params.api;
    co_await runRecoveryStep(
        &AuthDesktopScreenState::m_changingPassword,
        [api, apiBase, code, email, password] { return api->changePassword(apiBase, code, email, password); },
        QStringLiteral("تغییر رمز ناموفق بود"), QStringLiteral("خطا در تغییر رمز عبور"),
        [this, email, password](const SimpleActionResult &accepted) {
            // The e-mail and password used to refill the login form are the captured ones that the
            // server accepted, so clearing the recovery fields first loses nothing.
            setFieldQuietly(Field::recoveryCode, QString());
            setFieldQuietly(Field::recoveryPassword, QString());
            setFieldQuietly(Field::recoveryRepeat, QString());
            m_verifiedRecoveryCode.clear();
            m_canResendRecovery = false;
            stopRecoverResendTimer();
            m_forgotStep = ForgotStep::enterEmail;
            // Back on the sign-in form, ready to sign in with the new password.
            setFieldQuietly(Field::loginIdentifier, email);
            setFieldQuietly(Field::loginPassword, password);
            m_tab = Tab::login;
            m_forgotMode = false;
            Q_EMIT changed();
            showSuccess(messageOr(accepted.message, QStringLiteral("رمز عبور با موفقیت تغییر کرد")));
        });
}

// Common path of the three recovery requests: clear the message, raise the flag, send, and run
// onAccepted for an accepted answer. onAccepted uses the page's members, so it must stay behind
// the guard check. The flag is still up while it runs, and the last changed() shows the step as
// finished.
QCoro::Task<> AuthDesktopScreenState::runRecoveryStep(bool AuthDesktopScreenState::*busy, RecoveryRequest request,
                                                      QString refused, QString failed, RecoveryAccepted onAccepted)
{
    setMessage(std::nullopt);
    this->*busy = true;
    Q_EMIT changed();

    const Guarded guard(this);
    QCoro::Task<SimpleActionResult> sent = request();
    const std::optional<SimpleActionResult> accepted =
        co_await acceptedAnswer(std::move(sent), std::move(refused), std::move(failed));
    if (!guard)
        co_return;
    if (accepted)
        onAccepted(*accepted);
    this->*busy = false;
    Q_EMIT changed();
}

// None stands for three outcomes: the page is gone, the server refused, or the request failed. In
// the last two the error is already shown, so the caller has nothing to report, but it must ask
// its own guard before touching members.
QCoro::Task<std::optional<SimpleActionResult>>
AuthDesktopScreenState::acceptedAnswer(QCoro::Task<SimpleActionResult> request, QString refused, QString failed)
{
    const Guarded guard(this);
    try {
        const std::optional<SimpleActionResult> result = co_await guard(std::move(request));
        if (!result)
            co_return std::nullopt;
        if (result->ok)
            co_return result;
        showError(messageOr(result->message, refused));
    } catch (const std::exception &error) {
        if (!guard)
            co_return std::nullopt;
        showError(desktopFriendlyError(error, failed));
    }
    co_return std::nullopt;
}

// --- The QR easy login ---

QString AuthDesktopScreenState::qrStatusLine() const
{
    // A status of its own wins. loadQr() clears it once a code has arrived, and the line then
    // falls back to the text that waits for approval.
    if (!m_qrStatus.trimmed().isEmpty())
        return m_qrStatus;
    return m_qrLoading ? QStringLiteral("در حال دریافت QR...") : QStringLiteral("در انتظار تایید QR");
}

void AuthDesktopScreenState::beginQrFlow()
{
    // Must be set before loadQr() is called: a QCoro task runs at once up to its first wait, and
    // loadQr() returns immediately while the flow is inactive.
    m_qrActive = true;
    Q_EMIT changed();
    Detached::run(this, loadQr());
}

// Ends the flow for good, unlike stopQrFlow(). Raising the counter makes a poll still waiting for
// its answer stale, so it can't change the status or the in-flight flag of a flow started later.
void AuthDesktopScreenState::endQrFlow()
{
    stopQrFlow();
    if (m_qrActive)
        ++m_qrFlowGeneration;
    m_qrActive = false;
}

// Stops the countdown and polling but leaves m_qrActive and the counter alone, so loadQr() can use
// it to change codes in the middle of a flow.
void AuthDesktopScreenState::stopQrFlow()
{
    m_qrCountdownTimer.cancel();
    m_qrCountdownTimer = Scheduler::Handle();
    m_qrPollTimer.cancel();
    m_qrPollTimer = Scheduler::Handle();
    m_qrPollInFlight = false;
}

// Fetches a code and, once it has one, starts its countdown and polling. It runs when the flow
// begins, when the countdown runs out, and when a poll reports the code expired or used.
QCoro::Task<> AuthDesktopScreenState::loadQr()
{
    if (!m_qrActive || m_validSession)
        co_return;
    const QString apiBase = m_params.apiBase.trimmed();
    if (apiBase.isEmpty()) {
        showError(kNoApiBase);
        co_return;
    }
    // The old code's timers stop before its values are wiped; otherwise a tick during the wait
    // would count down or poll for a code that is being replaced.
    stopQrFlow();
    m_qrLoading = true;
    m_qrStatus = QStringLiteral("در حال دریافت QR...");
    m_qrUrl.clear();
    m_qrCode.clear();
    m_qrToken.clear();
    m_qrSecondsLeft = 0;
    Q_EMIT changed();

    const Guarded guard(this);
    try {
        QCoro::Task<std::optional<EasyLoginQrData>> request = m_params.api->fetchEasyLoginQr(apiBase);
        // The outer optional is empty when the page is gone, the inner one when the server offered
        // no code.
        const std::optional<std::optional<EasyLoginQrData>> offer = co_await guard(std::move(request));
        if (!offer || !m_qrActive)
            co_return;
        m_qrLoading = false;
        if (*offer) {
            const EasyLoginQrData &data = **offer;
            m_qrStatus.clear();
            m_qrUrl = data.url.trimmed();
            m_qrCode = data.code.trimmed();
            m_qrToken = data.token.trimmed();
            // At least one second, so a lifetime of 0 or less doesn't renew on the very first
            // tick: that tick takes 1 to 0, and the second asks for a new code.
            m_qrSecondsLeft = std::max(1, data.expiresInSeconds);
            Q_EMIT changed();
            startQrCountdown();
            startQrPolling();
        } else {
            // Both timers are already stopped, so nothing here tries again by itself after a
            // missing code; the same holds for a failed request below.
            m_qrStatus = QStringLiteral("دریافت QR انجام نشد");
            Q_EMIT changed();
        }
    } catch (const std::exception &) {
        if (!guard || !m_qrActive)
            co_return;
        m_qrLoading = false;
        m_qrStatus = QStringLiteral("خطا در دریافت QR");
        m_qrUrl.clear();
        m_qrCode.clear();
        m_qrToken.clear();
        m_qrSecondsLeft = 0;
        Q_EMIT changed();
    }
}

void AuthDesktopScreenState::startQrCountdown()
{
    m_qrCountdownTimer.cancel();
    m_qrCountdownTimer = Scheduler::current().periodic(kQrCountdownTick, this, [this] {
        if (!m_qrActive) {
            m_qrCountdownTimer.cancel();
            return;
        }
        // Reaching 0 is shown for one tick before the renewal: a code with 30 seconds left shows 0
        // at the 30th tick and is replaced at the 31st.
        if (m_qrSecondsLeft > 0) {
            --m_qrSecondsLeft;
            Q_EMIT changed();
            return;
        }
        m_qrCountdownTimer.cancel();
        m_qrStatus = QStringLiteral("کد منقضی شد؛ دریافت کد جدید...");
        Q_EMIT changed();
        Detached::run(this, loadQr());
    });
}

void AuthDesktopScreenState::startQrPolling()
{
    m_qrPollTimer.cancel();
    m_qrPollInFlight = false;
    m_qrPollTimer =
        Scheduler::current().periodic(kQrPollInterval, this, [this] { Detached::run(this, pollQrCheck()); });
    // The first check goes out now instead of one interval later.
    Detached::run(this, pollQrCheck());
}

QCoro::Task<> AuthDesktopScreenState::confirmEasyLogin(Session session, QString message)
{
    // Taking a new number overrides a password login or registration still waiting, whose late
    // answer can then neither replace this session nor show an error.
    const quint64 generation = ++m_signInGeneration;
    co_await finishSignIn(std::move(session), std::move(message), generation);
}

QCoro::Task<> AuthDesktopScreenState::pollQrCheck()
{
    const QString apiBase = m_params.apiBase.trimmed();
    // Either the token or the code is enough to ask with. The in-flight flag makes ticks that come
    // during a slow answer return here, so checks don't pile up.
    if (m_qrPollInFlight || !m_qrActive || m_validSession || (m_qrToken.isEmpty() && m_qrCode.isEmpty())
        || apiBase.isEmpty())
        co_return;
    m_qrPollInFlight = true;
    const quint64 generation = m_qrFlowGeneration;
    // Filled in while the answer is read and applied after the try block, once the flow is known
    // to be the same one and the in-flight flag is down.
    std::optional<QString> status;
    bool renew = false;

    const Guarded guard(this);
    try {
        QCoro::Task<EasyLoginCheckResult> request = m_params.api->checkEasyLogin(apiBase, m_qrCode, m_qrToken);
        const std::optional<EasyLoginCheckResult> answer = co_await guard(std::move(request));
        if (!answer)
            co_return;
        if (!m_qrActive || generation != m_qrFlowGeneration) {
            // The flag is lowered only for the flow this poll belongs to; under a newer counter it
            // may stand for another poll.
            if (generation == m_qrFlowGeneration)
                m_qrPollInFlight = false;
            co_return;
        }
        if (answer->ok && answer->session) {
            // Polling stops before the handover, so no tick asks again while the owner stores the
            // session. The raised counter also makes the check after the try block return if the
            // handover throws.
            stopQrFlow();
            const QString message = messageOr(answer->message, QStringLiteral("✅ ورود با QR انجام شد"));
            // The session is handed over and the page closes itself.
            m_qrActive = false;
            ++m_qrFlowGeneration;
            co_await confirmEasyLogin(*answer->session, message);
            co_return;
        }
        // Trimmed and lowercased, so "Expired " counts as expired. "pending" leaves the status
        // line as it is; any other word, or none, shows the server's message if there is one.
        const QString word = answer->status.value_or(QString()).trimmed().toLower();
        if (word == QStringLiteral("expired")) {
            status = QStringLiteral("کد QR منقضی شد");
            renew = true;
        } else if (word == QStringLiteral("used")) {
            status = QStringLiteral("کد QR استفاده شد، دریافت مجدد...");
            renew = true;
        } else if (word != QStringLiteral("pending")) {
            const QString said = answer->message.value_or(QString()).trimmed();
            if (!said.isEmpty())
                status = said;
        }
    } catch (const std::exception &) {
        if (!guard)
            co_return;
        // Poll failures are ignored: the next tick tries again.
    }
    if (!guard || generation != m_qrFlowGeneration)
        co_return;
    m_qrPollInFlight = false;
    if (!m_qrActive)
        co_return;
    if (status) {
        m_qrStatus = *status;
        Q_EMIT changed();
    }
    // Comes after the in-flight flag is down and the status is set, because loadQr() starts at
    // once and writes its own status.
    if (renew)
        Detached::run(this, loadQr());
}
