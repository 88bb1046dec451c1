#include "features/account/views/auth_sign_in_forms.h"

#include "features/account/views/auth_desktop_controls.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace AuthControls;

namespace {

const QString kUsernameIcon = QStringLiteral("assets/icons/ic_account_username.svg");
const QString kPasswordIcon = QStringLiteral("assets/icons/ic_account_password.svg");

FormFieldBox *field(const QString &name, FieldOptions options)
{
    auto *box = new FormFieldBox(std::move(options));
    box->setObjectName(name);
    box->edit()->setObjectName(name + QStringLiteral("Edit"));
    return box;
}

QVBoxLayout *formColumn(QWidget *form)
{
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    return column;
}

} // namespace

AuthSignInForms::AuthSignInForms(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    // The tab strip, right to left: sign-in at the right.
    auto *strip = new QWidget();
    strip->setObjectName(QStringLiteral("authTabs"));
    strip->setLayoutDirection(Qt::RightToLeft);
    auto *tabs = new QHBoxLayout(strip);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(8);
    m_loginTab = new TabButton(QStringLiteral("ورود"));
    m_loginTab->setObjectName(QStringLiteral("authTabLogin"));
    m_registerTab = new TabButton(QStringLiteral("عضویت"));
    m_registerTab->setObjectName(QStringLiteral("authTabRegister"));
    tabs->addWidget(m_loginTab, 1);
    tabs->addWidget(m_registerTab, 1);
    connect(m_loginTab, &QAbstractButton::clicked, this, [this] { Q_EMIT tabSelected(Tab::login); });
    connect(m_registerTab, &QAbstractButton::clicked, this, [this] { Q_EMIT tabSelected(Tab::registration); });
    column->addWidget(strip);

    m_loginForm = new QWidget();
    QVBoxLayout *login = formColumn(m_loginForm);
    m_loginIdentifier = field(QStringLiteral("loginIdentifier"),
                              {QStringLiteral("نام کاربری / ایمیل / شماره تماس"),
                               QStringLiteral("نام کاربری یا ایمیل یا شماره تماس را وارد کنید"), kUsernameIcon});
    m_loginPassword = field(QStringLiteral("loginPassword"),
                            {QStringLiteral("رمز عبور"), QStringLiteral("رمز عبور را وارد کنید"), kPasswordIcon, true});
    m_loginButton = new PrimaryButton(QStringLiteral("ورود به حساب"));
    m_loginButton->setObjectName(QStringLiteral("loginSubmit"));
    login->addWidget(m_loginIdentifier);
    login->addWidget(m_loginPassword);
    login->addSpacing(4);
    login->addWidget(m_loginButton);
    connect(m_loginButton, &QAbstractButton::clicked, this, &AuthSignInForms::loginRequested);
    // Enter in either field submits (nothing while a request runs: the button has no action then).
    for (FormFieldBox *box : {m_loginIdentifier, m_loginPassword})
        connect(box->edit(), &QLineEdit::returnPressed, this, [this] {
            if (m_loginButton->isEnabled())
                Q_EMIT loginRequested();
        });
    column->addWidget(m_loginForm);

    m_registerForm = new QWidget();
    QVBoxLayout *reg = formColumn(m_registerForm);
    m_registerUsername = field(QStringLiteral("registerUsername"),
                               {QStringLiteral("نام کاربری"), QStringLiteral("نام کاربری را وارد کنید"), kUsernameIcon});
    m_registerEmail = field(QStringLiteral("registerEmail"),
                            {QStringLiteral("ایمیل"), QStringLiteral("ایمیل را وارد کنید"),
                             QStringLiteral("assets/icons/ic_account_email.svg"), false, Keyboard::email});
    m_registerPassword = field(QStringLiteral("registerPassword"), {QStringLiteral("رمز عبور"),
                                                                     QStringLiteral("رمز عبور را وارد کنید"), kPasswordIcon, true});
    m_registerMobile = field(QStringLiteral("registerMobile"),
                             {QStringLiteral("شماره موبایل (اختیاری)"), QStringLiteral("شماره موبایل را وارد کنید"),
                              QStringLiteral("assets/icons/ic_account_mobile.svg"), false, Keyboard::phone});
    m_registerButton = new PrimaryButton(QStringLiteral("ساخت حساب"));
    m_registerButton->setObjectName(QStringLiteral("registerSubmit"));
    for (FormFieldBox *box : {m_registerUsername, m_registerEmail, m_registerPassword, m_registerMobile}) {
        reg->addWidget(box);
        connect(box->edit(), &QLineEdit::returnPressed, this, [this] {
            if (m_registerButton->isEnabled())
                Q_EMIT registerRequested();
        });
    }
    reg->addSpacing(4);
    reg->addWidget(m_registerButton);
    connect(m_registerButton, &QAbstractButton::clicked, this, &AuthSignInForms::registerRequested);
    column->addWidget(m_registerForm);

    // Under either form: recovery and easy login, equal widths, right to left.
    auto *more = new QWidget();
    more->setLayoutDirection(Qt::RightToLeft);
    auto *moreRow = new QHBoxLayout(more);
    moreRow->setContentsMargins(0, 0, 0, 0);
    moreRow->setSpacing(10);
    auto *forgot = new SecondaryButton(QStringLiteral("فراموشی رمز عبور"));
    forgot->setObjectName(QStringLiteral("authForgot"));
    auto *qr = new SecondaryButton(QStringLiteral("ورود آسان (QR)"));
    qr->setObjectName(QStringLiteral("authEasyLogin"));
    moreRow->addWidget(forgot, 1);
    moreRow->addWidget(qr, 1);
    connect(forgot, &QAbstractButton::clicked, this, &AuthSignInForms::forgotPasswordRequested);
    connect(qr, &QAbstractButton::clicked, this, &AuthSignInForms::easyLoginRequested);
    column->addWidget(more);

    setTab(Tab::login);
    m_loginTab->setSelected(true);
}

void AuthSignInForms::setTab(Tab tab)
{
    m_tab = tab;
    m_loginTab->setSelected(tab == Tab::login);
    m_registerTab->setSelected(tab == Tab::registration);
    m_loginForm->setVisible(tab == Tab::login);
    m_registerForm->setVisible(tab == Tab::registration);
}

void AuthSignInForms::setBusy(bool loggingIn, bool registering)
{
    const bool busy = loggingIn || registering;
    m_loginButton->setEnabled(!busy);
    m_loginButton->setText(loggingIn ? QStringLiteral("در حال ورود...") : QStringLiteral("ورود به حساب"));
    m_registerButton->setEnabled(!busy);
    m_registerButton->setText(registering ? QStringLiteral("در حال عضویت...") : QStringLiteral("ساخت حساب"));
}

void AuthSignInForms::clearFields()
{
    for (FormFieldBox *box : {m_loginIdentifier, m_loginPassword, m_registerUsername, m_registerEmail,
                              m_registerPassword, m_registerMobile})
        box->clear();
}
