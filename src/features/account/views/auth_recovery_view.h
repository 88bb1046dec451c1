#pragma once

#include "core/time/scheduler.h"
#include "core/models/api_results.h"
#include "features/account/views/auth_flow_host.h"

#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>

#include <QCoroTask>

class QLabel;
namespace AuthControls {
class FormFieldBox;
class PrimaryButton;
class SecondaryButton;
}
class AuthStepChip;
class AuthStepDivider;

// The account page's password recovery in three steps: the account's e-mail (the server sends a
// five-digit code to it), the code, then the new password twice. It ends by handing the e-mail and
// the new password to the sign-in form (passwordChanged); it never signs in by itself.
class AuthRecoveryView : public QWidget
{
    Q_OBJECT
public:
    enum class Step { enterEmail, verifyCode, setPassword };
    static constexpr std::chrono::seconds kResendWait{120};
    static constexpr std::chrono::seconds kResendTick{1};

    explicit AuthRecoveryView(AuthFlowHost host, QWidget *parent = nullptr);
    ~AuthRecoveryView() override;

    // Entering recovery always starts at the e-mail step; the fields, the countdown and a code
    // verified earlier keep their values.
    void enter();
    // The back button was used: the step goes back to the e-mail (the countdown keeps running).
    void leave();

    QCoro::Task<> sendRecoveryEmail(bool isResend);
    QCoro::Task<> verifyRecoveryCode();
    QCoro::Task<> applyNewPassword();

    void clearFields();

    // For tests: the step shown, the seconds before another code may be asked for, the code the
    // server accepted, and whether a request is on its way (the step chips are painted; the code is
    // kept only for the last request; the buttons are disabled for other reasons too).
    Step step() const { return m_step; }
    int resendSeconds() const { return m_resendSeconds; }
    QString verifiedCode() const { return m_verifiedCode; }
    bool sending() const { return m_sending; }

Q_SIGNALS:
    void backRequested();
    // The password was changed: the sign-in form takes the e-mail and the new password.
    void passwordChanged(const QString &email, const QString &password);

private:
    void startResendCountdown();
    void stopResendCountdown();
    void rebuild();
    // Awaits one step's request: the answer when the server accepted it; a refusal (the server's
    // message, else `refused`) or a failed request (`failed` unless it is a known transport
    // failure) is shown in the message line and gives nothing, as does the view going away.
    QCoro::Task<std::optional<SimpleActionResult>> acceptedAnswer(QCoro::Task<SimpleActionResult> request,
                                                                  QString refused, QString failed);

    AuthFlowHost m_host;
    Step m_step = Step::enterEmail;
    bool m_sending = false;
    bool m_verifying = false;
    bool m_changing = false;
    bool m_canResend = false;
    int m_resendSeconds = 0;
    Scheduler::Handle m_resendTimer;
    QString m_verifiedCode;

    AuthStepChip *m_chips[3] = {};
    AuthStepDivider *m_dividers[2] = {};
    AuthControls::FormFieldBox *m_email;
    AuthControls::FormFieldBox *m_code;
    AuthControls::FormFieldBox *m_password;
    AuthControls::FormFieldBox *m_repeat;
    AuthControls::PrimaryButton *m_send;
    AuthControls::SecondaryButton *m_resend;
    AuthControls::PrimaryButton *m_verify;
    AuthControls::PrimaryButton *m_change;
};
