#include "features/account/views/auth_recovery_view.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/services/desktop_api_service.h"
#include "features/account/views/auth_desktop_controls.h"
#include "core/async/guarded.h"
#include "ui/rtl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace AuthControls;

// A step of the row: a pill, filled with the primary colour while active, outlined in it once done.
class AuthStepChip : public QWidget
{
public:
    explicit AuthStepChip(QString label) : m_label(std::move(label))
    {
        setFont(AppTheme::font(AppTheme::TextRole::labelMedium, 13, 600));
        setFixedHeight(32);
        setMinimumWidth(fontMetrics().horizontalAdvance(m_label) + 32);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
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
        p.fillRect(QRect(6, height() / 2 - 1, width() - 12, 2),
                   m_on ? QColor::fromRgba(AppTheme::Colors::primary) : AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x1C)));
    }

private:
    bool m_on = false;
};

namespace {

bool isFiveDigitCode(const QString &code)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{5}$"));
    return pattern.match(code).hasMatch();
}

const QString kInvalidEmail = QStringLiteral("ایمیل معتبر وارد کنید");

FormFieldBox *field(const QString &name, FieldOptions options)
{
    auto *box = new FormFieldBox(std::move(options));
    box->setObjectName(name);
    box->edit()->setObjectName(name + QStringLiteral("Edit"));
    return box;
}

QString messageOr(const SimpleActionResult &result, const QString &fallback)
{
    const QString said = result.message.value_or(QString());
    return said.trimmed().isEmpty() ? fallback : said;
}

} // namespace

AuthRecoveryView::AuthRecoveryView(AuthFlowHost host, QWidget *parent) : QWidget(parent), m_host(std::move(host))
{
    setObjectName(QStringLiteral("authRecovery"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *back = new SecondaryButton(QStringLiteral("بازگشت به ورود/عضویت"));
    back->setObjectName(QStringLiteral("recoveryBack"));
    back->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(back, &QAbstractButton::clicked, this, &AuthRecoveryView::backRequested);
    column->addWidget(back, 0, Rtl::alignRight);
    column->addWidget(makeMutedLine(QStringLiteral("بازیابی مرحله\u200Cای: ایمیل، تایید کد، رمز جدید")));

    auto *steps = new QWidget();
    steps->setLayoutDirection(Qt::RightToLeft);
    auto *stepRow = new QHBoxLayout(steps);
    stepRow->setContentsMargins(0, 4, 0, 4);
    stepRow->setSpacing(0);
    const QString labels[3] = {QStringLiteral("ایمیل"), QStringLiteral("تایید کد"), QStringLiteral("رمز جدید")};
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

    m_email = field(QStringLiteral("recoveryEmail"), {QStringLiteral("ایمیل"), QStringLiteral("ایمیل را وارد کنید"),
                                                      QStringLiteral("assets/icons/ic_account_email.svg"), false,
                                                      Keyboard::email});
    column->addWidget(m_email);

    m_send = new PrimaryButton(QStringLiteral("ارسال ایمیل بازیابی"));
    m_send->setObjectName(QStringLiteral("recoverySend"));
    connect(m_send, &QAbstractButton::clicked, this, [this] { Detached::run(this, sendRecoveryEmail(false)); });
    column->addWidget(m_send);

    m_code = field(QStringLiteral("recoveryCode"), {QStringLiteral("کد تایید"), QStringLiteral("کد تایید را وارد کنید"),
                                                    QStringLiteral("assets/icons/ic_account_shield.svg"), false,
                                                    Keyboard::number});
    m_resend = new SecondaryButton(QStringLiteral("ارسال مجدد"));
    m_resend->setObjectName(QStringLiteral("recoveryResend"));
    connect(m_resend, &QAbstractButton::clicked, this, [this] { Detached::run(this, sendRecoveryEmail(true)); });
    m_verify = new PrimaryButton(QStringLiteral("تایید کد"));
    m_verify->setObjectName(QStringLiteral("recoveryVerify"));
    connect(m_verify, &QAbstractButton::clicked, this, [this] { Detached::run(this, verifyRecoveryCode()); });
    column->addWidget(m_code);
    column->addWidget(m_resend);
    column->addWidget(m_verify);

    m_password = field(QStringLiteral("recoveryPassword"),
                       {QStringLiteral("رمز عبور جدید"), QStringLiteral("رمز عبور جدید را وارد کنید"),
                        QStringLiteral("assets/icons/ic_account_password.svg"), true});
    m_repeat = field(QStringLiteral("recoveryRepeat"), {QStringLiteral("تکرار رمز عبور"),
                                                        QStringLiteral("تکرار رمز عبور را وارد کنید"),
                                                        QStringLiteral("assets/icons/ic_account_password.svg"), true});
    m_change = new PrimaryButton(QStringLiteral("تغییر رمز عبور"));
    m_change->setObjectName(QStringLiteral("recoveryChange"));
    connect(m_change, &QAbstractButton::clicked, this, [this] { Detached::run(this, applyNewPassword()); });
    column->addWidget(m_password);
    column->addWidget(m_repeat);
    column->addWidget(m_change);
    rebuild();
}

AuthRecoveryView::~AuthRecoveryView()
{
    m_resendTimer.cancel();
}

void AuthRecoveryView::enter()
{
    m_step = Step::enterEmail;
    rebuild();
}

void AuthRecoveryView::leave()
{
    m_step = Step::enterEmail;
    rebuild();
}

void AuthRecoveryView::clearFields()
{
    for (FormFieldBox *box : {m_email, m_code, m_password, m_repeat})
        box->clear();
    m_verifiedCode.clear();
}

void AuthRecoveryView::rebuild()
{
    const int at = int(m_step);
    for (int i = 0; i < 3; ++i)
        m_chips[i]->setState(i == at, i < at);
    for (int i = 0; i < 2; ++i)
        m_dividers[i]->setOn(at > i);

    m_email->setReadOnly(m_step == Step::setPassword);

    m_send->setVisible(m_step == Step::enterEmail);
    m_send->setEnabled(!m_sending);
    m_send->setText(m_sending ? QStringLiteral("در حال ارسال...") : QStringLiteral("ارسال ایمیل بازیابی"));

    const bool verifying = m_step == Step::verifyCode;
    m_code->setVisible(verifying);
    m_resend->setVisible(verifying);
    m_verify->setVisible(verifying);
    if (m_resendSeconds >= 1)
        m_resend->setText(QStringLiteral("ارسال مجدد (") + QString::number(m_resendSeconds) + QStringLiteral(")"));
    else
        m_resend->setText(m_sending ? QStringLiteral("در حال ارسال...") : QStringLiteral("ارسال مجدد"));
    m_resend->setEnabled(m_resendSeconds == 0 && !m_sending && m_canResend);
    m_verify->setEnabled(!m_verifying);
    m_verify->setText(m_verifying ? QStringLiteral("در حال تایید...") : QStringLiteral("تایید کد"));

    const bool setting = m_step == Step::setPassword;
    m_password->setVisible(setting);
    m_repeat->setVisible(setting);
    m_change->setVisible(setting);
    m_change->setEnabled(!m_changing);
    m_change->setText(m_changing ? QStringLiteral("در حال تغییر...") : QStringLiteral("تغییر رمز عبور"));
}

void AuthRecoveryView::startResendCountdown()
{
    m_resendTimer.cancel();
    m_resendSeconds = int(kResendWait.count());
    m_resendTimer = Scheduler::current().periodic(kResendTick, this, [this] {
        if (m_resendSeconds > 0) {
            --m_resendSeconds;
        } else {
            m_resendTimer.cancel();
            m_resendSeconds = 0;
        }
        rebuild();
    });
    rebuild();
}

void AuthRecoveryView::stopResendCountdown()
{
    m_resendTimer.cancel();
    m_resendSeconds = 0;
}

QCoro::Task<> AuthRecoveryView::sendRecoveryEmail(bool isResend)
{
    if (m_sending)
        co_return;
    const QString apiBase = m_host.apiBase.trimmed();
    const QString email = m_email->text().trimmed();
    if (apiBase.isEmpty()) {
        m_host.showError(AuthTexts::noApiBase());
        co_return;
    }
    if (!isValidEmail(email)) {
        m_host.showError(kInvalidEmail);
        co_return;
    }
    m_host.clearMessage();
    m_sending = true;
    rebuild();

    const Guarded guard(this);
    QCoro::Task<SimpleActionResult> request = m_host.api->sendRecoveryEmail(apiBase, email);
    const std::optional<SimpleActionResult> accepted = co_await acceptedAnswer(
        std::move(request), QStringLiteral("ارسال ایمیل بازیابی ناموفق بود"), QStringLiteral("خطا در ارسال کد"));
    if (!guard)
        co_return;
    if (accepted) {
        m_canResend = true;
        m_verifiedCode.clear();
        m_code->clear();
        m_password->clear();
        m_repeat->clear();
        startResendCountdown();
        m_step = Step::verifyCode;
        rebuild();
        if (!isResend)
            m_host.showSuccess(QStringLiteral("کد تایید ارسال شد"));
    }
    m_sending = false;
    rebuild();
}

QCoro::Task<> AuthRecoveryView::verifyRecoveryCode()
{
    if (m_verifying)
        co_return;
    const QString apiBase = m_host.apiBase.trimmed();
    const QString email = m_email->text().trimmed();
    const QString code = m_code->text().trimmed();
    if (apiBase.isEmpty()) {
        m_host.showError(AuthTexts::noApiBase());
        co_return;
    }
    if (!isValidEmail(email)) {
        m_host.showError(kInvalidEmail);
        co_return;
    }
    if (!isFiveDigitCode(code)) {
        m_host.showError(QStringLiteral("کد تایید باید ۵ رقمی باشد"));
        co_return;
    }
    m_host.clearMessage();
    m_verifying = true;
    rebuild();

    const Guarded guard(this);
    QCoro::Task<SimpleActionResult> request = m_host.api->verifyRecoveryCode(apiBase, code, email);
    const std::optional<SimpleActionResult> accepted = co_await acceptedAnswer(
        std::move(request), QStringLiteral("کد تایید نامعتبر است"), QStringLiteral("خطا در تایید کد"));
    if (!guard)
        co_return;
    if (accepted) {
        m_verifiedCode = code;
        stopResendCountdown();
        m_canResend = false;
        m_password->clear();
        m_repeat->clear();
        m_step = Step::setPassword;
        rebuild();
        m_host.showSuccess(QStringLiteral("کد تایید شد"));
    }
    m_verifying = false;
    rebuild();
}

QCoro::Task<> AuthRecoveryView::applyNewPassword()
{
    if (m_changing)
        co_return;
    const QString apiBase = m_host.apiBase.trimmed();
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text().trimmed();
    const QString repeat = m_repeat->text().trimmed();
    const QString code = m_verifiedCode.trimmed();
    if (apiBase.isEmpty()) {
        m_host.showError(AuthTexts::noApiBase());
        co_return;
    }
    if (m_step != Step::setPassword) {
        m_host.showError(QStringLiteral("ابتدا کد بازیابی را تایید کنید"));
        co_return;
    }
    if (!isValidEmail(email)) {
        m_host.showError(kInvalidEmail);
        co_return;
    }
    if (!isFiveDigitCode(code)) {
        m_host.showError(QStringLiteral("کد تایید معتبر نیست؛ دوباره تایید کنید"));
        co_return;
    }
    if (password.size() < 6) {
        m_host.showError(QStringLiteral("رمز عبور جدید باید حداقل ۶ کاراکتر باشد"));
        co_return;
    }
    if (password != repeat) {
        m_host.showError(QStringLiteral("رمز عبور و تکرار آن یکسان نیست"));
        co_return;
    }
    m_host.clearMessage();
    m_changing = true;
    rebuild();

    const Guarded guard(this);
    QCoro::Task<SimpleActionResult> request = m_host.api->changePassword(apiBase, code, email, password);
    const std::optional<SimpleActionResult> accepted = co_await acceptedAnswer(
        std::move(request), QStringLiteral("تغییر رمز ناموفق بود"), QStringLiteral("خطا در تغییر رمز عبور"));
    if (!guard)
        co_return;
    if (accepted) {
        m_code->clear();
        m_password->clear();
        m_repeat->clear();
        m_verifiedCode.clear();
        m_canResend = false;
        stopResendCountdown();
        m_step = Step::enterEmail;
        rebuild();
        Q_EMIT passwordChanged(email, password);
        m_host.showSuccess(messageOr(*accepted, QStringLiteral("رمز عبور با موفقیت تغییر کرد")));
    }
    m_changing = false;
    rebuild();
}

QCoro::Task<std::optional<SimpleActionResult>> AuthRecoveryView::acceptedAnswer(QCoro::Task<SimpleActionResult> request,
                                                                                QString refused, QString failed)
{
    const Guarded guard(this);
    try {
        const std::optional<SimpleActionResult> result = co_await guard(std::move(request));
        if (!result)
            co_return std::nullopt;
        if (result->ok)
            co_return result;
        m_host.showError(messageOr(*result, refused));
    } catch (const std::exception &error) {
        if (!guard)
            co_return std::nullopt;
        m_host.showError(desktopFriendlyError(error, failed));
    }
    co_return std::nullopt;
}
