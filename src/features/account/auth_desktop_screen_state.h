#pragma once

#include "core/models/account_models.h"
#include "core/models/api_results.h"
#include "core/models/session.h"
#include "core/time/scheduler.h"

#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <optional>

#include <QCoroTask>

class DesktopApiService;

// What the account page's state starts from, as the opener handed it: the page works with the
// values of the moment it was opened.
struct AuthDesktopScreenStateParams
{
    // Untrimmed, as the shell holds it; every request uses it trimmed.
    QString apiBase;
    // The shell's service (the page neither makes nor disposes one).
    DesktopApiService *api = nullptr;
    std::optional<Session> session;
    // Hands a new session (none after sign-out) to the shell; completes once it is stored.
    std::function<QCoro::Task<>(std::optional<Session>)> onSessionChanged;
    // Open on the QR easy login (not with a valid session).
    bool openEasyLogin = false;
};

// The account page's state, apart from its widgets: the ten fields' texts, the tab, which view
// the guest card shows, the busy flags of sign-in, registration, sign-out and the recovery steps,
// the resend countdown, the QR offer with its lifetime countdown and polling, and the one message
// line. The page renders from it and rebuilds on changed(); every way of signing in ends with the
// session handed to the shell, the success message and closeRequested(). Work that was on its way
// when the state went changes nothing.
class AuthDesktopScreenState : public QObject
{
    Q_OBJECT
public:
    enum class Tab { login, registration };
    enum class ForgotStep { enterEmail, verifyCode, setPassword };
    enum class MessageTone { info, success, error };
    // What the guest card shows: the forms (with the tab strip), the recovery or the QR view.
    enum class GuestView { forms, recovery, easyLogin };
    // The page's text fields, one each.
    enum class Field {
        loginIdentifier,
        loginPassword,
        registerUsername,
        registerEmail,
        registerPassword,
        registerMobile,
        recoveryEmail,
        recoveryCode,
        recoveryPassword,
        recoveryRepeat,
    };
    static constexpr int kFieldCount = 10;

    static constexpr std::chrono::seconds kResendWait{120};
    static constexpr std::chrono::seconds kResendTick{1};
    static constexpr std::chrono::seconds kQrPollInterval{5};
    static constexpr std::chrono::seconds kQrCountdownTick{1};

    explicit AuthDesktopScreenState(AuthDesktopScreenStateParams params, QObject *parent = nullptr);
    // Stops both QR timers and the resend countdown and empties every field.
    ~AuthDesktopScreenState() override;

    // An e-mail as the account forms accept it: trimmed, not empty, "name@host.tld" without blanks.
    static bool isValidEmail(const QString &text);

    const AuthDesktopScreenStateParams &params() const { return m_params; }
    bool hasValidSession() const { return m_validSession; }
    // "کاربر #" and the id with a valid session, else "مهمان".
    QString accountLabel() const;
    // The header's title for the view shown.
    QString title() const;

    // A field's text as typed (typing changes nothing else, so it emits nothing); the state's own
    // changes of a field (a recovery step clearing the code, a changed password filling the
    // sign-in form) emit changed().
    QString field(Field which) const { return m_fields[size_t(which)]; }
    void setField(Field which, QString text);

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    GuestView guestView() const;

    // The message line: a text with a tone; no tone keeps the one in force; no text hides it.
    void setMessage(std::optional<QString> text, std::optional<MessageTone> tone = std::nullopt);
    // The line shown now: a sign-in's or a registration's own message (its refusal, its failure)
    // stands only over its own form, and waits while the other tab is shown.
    QString message() const;
    MessageTone messageTone() const { return m_messageTone; }

    // Sign-in and registration, as the buttons start them.
    QCoro::Task<> doLogin();
    QCoro::Task<> doRegister();
    bool loggingIn() const { return m_loggingIn; }
    bool registering() const { return m_registering; }
    // Sign-out from the signed-in card: the shell drops the session first, then the service is told.
    QCoro::Task<> doLogout();
    bool loggingOut() const { return m_loggingOut; }

    // The guest card's views: recovery (always at its e-mail step), the QR easy login (it fetches an
    // offer), and each view's back button. Nothing of it with a valid session.
    void openRecovery();
    void openQrScreen();
    void backToForms();
    // The account tile without a valid session: the QR flow stopped, the forms at the login tab.
    void resetToLoginForm();
    // After the page's first frame, opened for the easy login: the first offer.
    void startOpeningEasyLogin();

    // Password recovery.
    QCoro::Task<> sendRecoveryEmail(bool isResend);
    QCoro::Task<> verifyRecoveryCode();
    QCoro::Task<> applyNewPassword();
    ForgotStep forgotStep() const { return m_forgotStep; }
    bool sendingRecovery() const { return m_sendingRecovery; }
    bool verifyingCode() const { return m_verifyingCode; }
    bool changingPassword() const { return m_changingPassword; }
    bool canResendRecovery() const { return m_canResendRecovery; }
    int recoverResendSeconds() const { return m_recoverResendSeconds; }
    bool resendCountdownRunning() const { return m_recoverResendTimer.active(); }
    QString verifiedRecoveryCode() const { return m_verifiedRecoveryCode; }

    // The QR easy login.
    QCoro::Task<> loadQr();
    QCoro::Task<> pollQrCheck();
    QString qrUrl() const { return m_qrUrl; }
    QString qrCode() const { return m_qrCode; }
    QString qrToken() const { return m_qrToken; }
    // The status line under the square: empty shows the default text (qrStatusLine()).
    QString qrStatus() const { return m_qrStatus; }
    QString qrStatusLine() const;
    int qrSecondsLeft() const { return m_qrSecondsLeft; }
    bool qrLoading() const { return m_qrLoading; }
    bool qrPollInFlight() const { return m_qrPollInFlight; }
    bool qrCountdownRunning() const { return m_qrCountdownTimer.active(); }
    bool qrPollingRunning() const { return m_qrPollTimer.active(); }

Q_SIGNALS:
    void changed();
    // A way of signing in or out has ended: the page closes itself.
    void closeRequested();

private:
    using SignInRequest = std::function<QCoro::Task<AuthLoginResult>()>;
    struct SignInTexts
    {
        QString refused; // a refusal without a message of its own
        QString errorFallback; // a failed request that is not a known transport failure
        QString success;
    };
    QCoro::Task<> runSignIn(SignInRequest request, bool AuthDesktopScreenState::*busy, SignInTexts texts);
    // Hands a session to the shell and, when the state still stands, shows the message and asks
    // for the page to close. False when the state went meanwhile or a newer sign-in started.
    QCoro::Task<bool> finishSignIn(Session session, QString successMessage, quint64 generation);
    QCoro::Task<> confirmEasyLogin(Session session, QString message);
    void setFieldQuietly(Field which, QString text) { m_fields[size_t(which)] = std::move(text); }
    void showError(const QString &text) { setMessage(text, MessageTone::error); }
    // A message of one form's own (its validation, its request's outcome).
    void showFormError(Tab form, const QString &text);
    void showSuccess(const QString &text) { setMessage(text, MessageTone::success); }
    void clearMessageQuietly()
    {
        m_message.reset();
        m_messageForm.reset();
    }
    // Leaves the QR flow and the message line for the forms (the recovery's first step, or the
    // sign-in and registration forms), without telling the view yet.
    void leaveForForm(bool recovery);

    using RecoveryRequest = std::function<QCoro::Task<SimpleActionResult>()>;
    using RecoveryAccepted = std::function<void(const SimpleActionResult &)>;
    // Runs one recovery step's request with its busy flag raised and the message line cleared;
    // when the server accepted it, onAccepted takes the answer before the flag drops. Nothing more
    // happens once the state has gone.
    QCoro::Task<> runRecoveryStep(bool AuthDesktopScreenState::*busy, RecoveryRequest request, QString refused,
                                  QString failed, RecoveryAccepted onAccepted);
    // Awaits one recovery step's request: the answer when the server accepted it; a refusal or a
    // failed request is shown in the message line and gives nothing, as does the state going away.
    QCoro::Task<std::optional<SimpleActionResult>> acceptedAnswer(QCoro::Task<SimpleActionResult> request,
                                                                  QString refused, QString failed);
    void startRecoverResendTimer();
    void stopRecoverResendTimer();

    void beginQrFlow();
    // Leaves the QR flow: both timers stop and answers on their way change nothing.
    void endQrFlow();
    void stopQrFlow();
    void startQrCountdown();
    void startQrPolling();

    AuthDesktopScreenStateParams m_params;
    bool m_validSession;
    std::array<QString, kFieldCount> m_fields;
    Tab m_tab = Tab::login;
    // The form whose own message the line holds (none: the page's message, for every view).
    std::optional<Tab> m_messageForm;
    ForgotStep m_forgotStep = ForgotStep::enterEmail;
    bool m_forgotMode = false;
    bool m_qrMode = false;
    bool m_loggingIn = false;
    bool m_registering = false;
    bool m_loggingOut = false;
    bool m_sendingRecovery = false;
    bool m_verifyingCode = false;
    bool m_changingPassword = false;
    bool m_canResendRecovery = false;
    int m_recoverResendSeconds = 0;
    Scheduler::Handle m_recoverResendTimer;
    QString m_verifiedRecoveryCode;
    std::optional<QString> m_message;
    MessageTone m_messageTone = MessageTone::info;
    QString m_qrUrl;
    QString m_qrCode;
    QString m_qrToken;
    QString m_qrStatus;
    int m_qrSecondsLeft = 0;
    bool m_qrLoading = false;
    bool m_qrPollInFlight = false;
    Scheduler::Handle m_qrCountdownTimer;
    Scheduler::Handle m_qrPollTimer;
    // The QR flow runs (its view is shown and no confirmation has been handed over); raised
    // generation on every leave, so a poll that started before answers into nothing.
    bool m_qrActive = false;
    quint64 m_qrFlowGeneration = 0;
    // Raised by every sign-in that starts; an answer of an older one changes nothing.
    quint64 m_signInGeneration = 0;
};
