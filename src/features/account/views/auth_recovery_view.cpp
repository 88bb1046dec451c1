/*
 * Shows password recovery as three steps on one widget: all fields and buttons are built once, and
 * rebuild() shows those that belong to the state's current step. Each button starts a call on the
 * state, which decides when the step advances; the view learns of it through the changed signal.
 * Those calls carry no typed text, so the fields have to be bound to the state for it to know the
 * input. The chips and dividers keep only the flags they are painted from.
 */
#include "features/account/views/auth_recovery_view.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "features/account/views/auth_desktop_controls.h"
#include "ui/rtl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

using namespace AuthControls;
using Field = AuthDesktopScreenState::Field;
using Step = AuthDesktopScreenState::ForgotStep;

// A step of the row: a pill, filled with the primary colour while active, outlined in it once done.
class AuthStepChip : public QWidget
{
public:
    // The font is set before measuring, since the width comes from its metrics. The extra 32 px
    // leave 16 at each side: a label 50 px wide gives a chip of 82.
    explicit AuthStepChip(QString label) : m_label(std::move(label))
    {
        setFont(AppTheme::font(AppTheme::TextRole::labelMedium, 13, 600));
        setFixedHeight(32);
        setMinimumWidth(fontMetrics().horizontalAdvance(m_label) + 32);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Needed because the Fixed policy takes the hint as the size, and a plain QWidget without a
    // layout has no valid hint.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_label) + 32, 32}; }
    void setState(bool active, bool done)
    {
        m_active = active;
        m_done = done;
        update();
    }
    bool active() const { return m_active; }
    bool done() const { return m_done; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = QColor::fromRgba(AppTheme::Colors::primary);
        QColor fill = AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x08));
        QColor border = AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x1E));
        QColor text = QColor::fromRgba(AppTheme::Colors::panelText);
        // Active wins over done if both are set. With neither, the faint veil colours chosen above
        // stay.
        if (m_active) {
            fill = accent;
            border = accent;
            text = QColor::fromRgba(AppTheme::Colors::onAccent);
        } else if (m_done) {
            fill = AppTheme::color(AppTheme::Colors::highlightChoiceFill);
            border = accent;
            text = accent;
        }
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // A radius of 16 is half the chip's 32 px height, which rounds the ends fully.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.setPen(text);
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    bool m_active = false;
    bool m_done = false;
};

// The thin line between two steps: the primary colour once the step after it is reached.
class AuthStepDivider : public QWidget
{
public:
    AuthStepDivider()
    {
        setFixedHeight(32);
        setMinimumWidth(16);
        // Expanding, so the dividers take up the row's spare width while the chips keep theirs.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setOn(bool on)
    {
        m_on = on;
        update();
    }
    bool on() const { return m_on; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // A bar 2 px thick with 6 px free at each end. At height 32 it starts at y = 15; at the
        // minimum width of 16 it is still 4 px long.
        p.fillRect(QRect(6, height() / 2 - 1, width() - 12, 2),
                   m_on ? QColor::fromRgba(AppTheme::Colors::primary)
                        : AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x1C)));
    }

private:
    bool m_on = false;
};

namespace {

// Names the box and its inner edit, so "recoveryEmail" gives "recoveryEmailEdit". The box has no
// parent yet; adding it to the view's layout gives it one.
FormFieldBox *field(const QString &name, FieldOptions options)
{
    auto *box = new FormFieldBox(std::move(options));
    box->setObjectName(name);
    box->edit()->setObjectName(name + QStringLiteral("Edit"));
    return box;
}

} // namespace

AuthRecoveryView::AuthRecoveryView(AuthDesktopScreenState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("authRecovery"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *back = new SecondaryButton(QStringLiteral("بازگشت به ورود/عضویت"));
    back->setObjectName(QStringLiteral("recoveryBack"));
    back->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(back, &QAbstractButton::clicked, this, [this] { m_state.backToForms(); });
    column->addWidget(back, 0, Rtl::alignRight);
    column->addWidget(makeMutedLine(QStringLiteral("بازیابی مرحله\u200Cای: ایمیل، تایید کد، رمز جدید")));

    auto *steps = new QWidget();
    // Right to left, so the first step stands at the right and progress runs leftwards.
    steps->setLayoutDirection(Qt::RightToLeft);
    auto *stepRow = new QHBoxLayout(steps);
    stepRow->setContentsMargins(0, 4, 0, 4);
    stepRow->setSpacing(0);
    const QString labels[3] = {QStringLiteral("ایمیل"), QStringLiteral("تایید کد"), QStringLiteral("رمز جدید")};
    // Three chips with two dividers between them: divider i follows chip i, hence none after the
    // last. rebuild() relies on these indexes.
    for (int i = 0; i < 3; ++i) {
        m_chips[i] = new AuthStepChip(labels[i]);
        m_chips[i]->setObjectName(QStringLiteral("recoveryStep%1").arg(i));
        stepRow->addWidget(m_chips[i]);
        if (i < 2) {
            m_dividers[i] = new AuthStepDivider();
            stepRow->addWidget(m_dividers[i], 1);
        }
    }
    column->addWidget(steps);

    m_email = field(QStringLiteral("recoveryEmail"),
                    {QStringLiteral("ایمیل"), QStringLiteral("ایمیل را وارد کنید"),
                     QStringLiteral("assets/icons/ic_account_email.svg"), false, Keyboard::email});
    column->addWidget(m_email);

    m_send = new PrimaryButton(QStringLiteral("ارسال ایمیل بازیابی"));
    m_send->setObjectName(QStringLiteral("recoverySend"));
    // The first mail and the resend share one call; the flag is false here and true for the resend
    // button.
    connect(m_send, &QAbstractButton::clicked, this, [this] { Detached::run(this, m_state.sendRecoveryEmail(false)); });
    column->addWidget(m_send);

    m_code = field(QStringLiteral("recoveryCode"),
                   {QStringLiteral("کد تایید"), QStringLiteral("کد تایید را وارد کنید"),
                    QStringLiteral("assets/icons/ic_account_shield.svg"), false, Keyboard::number});
    m_resend = new SecondaryButton(QStringLiteral("ارسال مجدد"));
    m_resend->setObjectName(QStringLiteral("recoveryResend"));
    connect(m_resend, &QAbstractButton::clicked, this,
            [this] { Detached::run(this, m_state.sendRecoveryEmail(true)); });
    m_verify = new PrimaryButton(QStringLiteral("تایید کد"));
    m_verify->setObjectName(QStringLiteral("recoveryVerify"));
    connect(m_verify, &QAbstractButton::clicked, this, [this] { Detached::run(this, m_state.verifyRecoveryCode()); });
    column->addWidget(m_code);
    column->addWidget(m_resend);
    column->addWidget(m_verify);

    m_password = field(QStringLiteral("recoveryPassword"),
                       {QStringLiteral("رمز عبور جدید"), QStringLiteral("رمز عبور جدید را وارد کنید"),
                        QStringLiteral("assets/icons/ic_account_password.svg"), true});
    m_repeat = field(QStringLiteral("recoveryRepeat"),
                     {QStringLiteral("تکرار رمز عبور"), QStringLiteral("تکرار رمز عبور را وارد کنید"),
                      QStringLiteral("assets/icons/ic_account_password.svg"), true});
    m_change = new PrimaryButton(QStringLiteral("تغییر رمز عبور"));
    m_change->setObjectName(QStringLiteral("recoveryChange"));
    connect(m_change, &QAbstractButton::clicked, this, [this] { Detached::run(this, m_state.applyNewPassword()); });
    column->addWidget(m_password);
    column->addWidget(m_repeat);
    column->addWidget(m_change);
    // Each box gets its own field of the state. Swapping two of these lines' fields would send one
    // box's text as another's, with no error at compile time.
    bindField(m_email, m_state, Field::recoveryEmail);
    bindField(m_code, m_state, Field::recoveryCode);
    bindField(m_password, m_state, Field::recoveryPassword);
    bindField(m_repeat, m_state, Field::recoveryRepeat);
    connect(&m_state, &AuthDesktopScreenState::changed, this, &AuthRecoveryView::rebuild);
    // Run once by hand: until then every step's widgets would count as visible, as nothing has
    // hidden them yet.
    rebuild();
}

// Derives every widget's look from the state alone, so it can run any number of times and in any
// order of changes. A new step or busy flag must be handled here for both of its values, or the
// widgets keep their earlier look.
void AuthRecoveryView::rebuild()
{
    const Step step = m_state.forgotStep();
    // The step's number doubles as the chip index, so the enum has to count from 0 in the order of
    // the row.
    const int at = int(step);
    const bool sending = m_state.sendingRecovery();
    const int resendSeconds = m_state.recoverResendSeconds();
    // At step 1, for example, chip 0 is done, chip 1 active and chip 2 plain.
    for (int i = 0; i < 3; ++i)
        m_chips[i]->setState(i == at, i < at);
    // A divider lights up once the step after it is reached: at step 1 the first is on (1 > 0) and
    // the second off (1 > 1 fails).
    for (int i = 0; i < 2; ++i)
        m_dividers[i]->setOn(at > i);

    // The address stays on view in every step and can still be edited while the code is awaited;
    // it is locked once the new password is being set.
    m_email->setReadOnly(step == Step::setPassword);

    m_send->setVisible(step == Step::enterEmail);
    // Disabled while a mail is on its way, so a second click can't send another.
    m_send->setEnabled(!sending);
    m_send->setText(sending ? QStringLiteral("در حال ارسال...") : QStringLiteral("ارسال ایمیل بازیابی"));

    const bool verifying = step == Step::verifyCode;
    m_code->setVisible(verifying);
    m_resend->setVisible(verifying);
    m_verify->setVisible(verifying);
    // The countdown takes precedence over the sending text: with 42 seconds left the button reads
    // "ارسال مجدد (42)" even if a mail is being sent.
    if (resendSeconds >= 1)
        m_resend->setText(QStringLiteral("ارسال مجدد (") + QString::number(resendSeconds) + QStringLiteral(")"));
    else
        m_resend->setText(sending ? QStringLiteral("در حال ارسال...") : QStringLiteral("ارسال مجدد"));
    // All three must hold: the wait is over, no mail is being sent, and the state itself allows a
    // resend.
    m_resend->setEnabled(resendSeconds == 0 && !sending && m_state.canResendRecovery());
    // Only the button is blocked during the check; the code field stays editable.
    m_verify->setEnabled(!m_state.verifyingCode());
    m_verify->setText(m_state.verifyingCode() ? QStringLiteral("در حال تایید...") : QStringLiteral("تایید کد"));

    const bool setting = step == Step::setPassword;
    m_password->setVisible(setting);
    m_repeat->setVisible(setting);
    m_change->setVisible(setting);
    // Blocks a second change request while one is running. The flag is read in every step, so the
    // button is already right when its step appears.
    m_change->setEnabled(!m_state.changingPassword());
    m_change->setText(m_state.changingPassword() ? QStringLiteral("در حال تغییر...")
                                                 : QStringLiteral("تغییر رمز عبور"));
}
