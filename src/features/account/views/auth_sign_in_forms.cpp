/*
 * Builds the guest's sign-in and registration forms once, in the constructor, and afterwards only
 * switches and relabels what is there. Control goes in a loop: a click or the Enter key calls the
 * state, the state emits changed, and rebuild reads the tab and the two request flags back into
 * the widgets. No tab or busy flag is kept here, so the state is the one place that decides which
 * form shows and whether a button works. Both forms exist all the time, with one of them hidden,
 * and focusFirstField relies on that to pick its target.
 */
#include "features/account/views/auth_sign_in_forms.h"
#include "ui/key_activation.h"

#include "core/async/detached.h"
#include "features/account/views/auth_desktop_controls.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace AuthControls;
using Field = AuthDesktopScreenState::Field;
using Tab = AuthDesktopScreenState::Tab;

namespace {

const QString kUsernameIcon = QStringLiteral("assets/icons/ic_account_username.svg");
const QString kPasswordIcon = QStringLiteral("assets/icons/ic_account_password.svg");

// Gives the box and its inner line edit separate object names, so that each can be found by
// itself: "loginIdentifier" yields a box of that name and an edit named "loginIdentifierEdit". The
// box has no parent yet; the layout it is added to gives it one.
FormFieldBox *field(const QString &name, FieldOptions options)
{
    auto *box = new FormFieldBox(std::move(options));
    box->setObjectName(name);
    box->edit()->setObjectName(name + QStringLiteral("Edit"));
    return box;
}

// Passing the form to the layout's constructor installs the layout on it, so the form owns the
// column and callers just add widgets to it. Both forms go through here to share one spacing and
// keep their fields from shifting between tabs.
QVBoxLayout *formColumn(QWidget *form)
{
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    return column;
}

} // namespace

AuthSignInForms::AuthSignInForms(AuthDesktopScreenState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    // The tab strip, right to left: sign-in at the right.
    auto *strip = new QWidget();
    strip->setObjectName(QStringLiteral("authTabs"));
    // With this direction the first widget added stands at the right, so sign-in has to be added
    // before registration.
    strip->setLayoutDirection(Qt::RightToLeft);
    auto *tabs = new QHBoxLayout(strip);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(8);
    m_loginTab = new TabButton(QStringLiteral("ورود"));
    m_loginTab->setObjectName(QStringLiteral("authTabLogin"));
    m_registerTab = new TabButton(QStringLiteral("عضویت"));
    m_registerTab->setObjectName(QStringLiteral("authTabRegister"));
    // Equal stretch factors give the two tabs the same share of the strip's width.
    tabs->addWidget(m_loginTab, 1);
    tabs->addWidget(m_registerTab, 1);
    KeyActivation::moveAlongOnArrows({m_loginTab, m_registerTab});
    // A tab click changes nothing here directly: the selection and the visible form follow when
    // the state reports the change and rebuild runs.
    connect(m_loginTab, &QAbstractButton::clicked, this, [this] { m_state.setTab(Tab::login); });
    connect(m_registerTab, &QAbstractButton::clicked, this, [this] { m_state.setTab(Tab::registration); });
    column->addWidget(strip);

    m_loginForm = new QWidget();
    QVBoxLayout *login = formColumn(m_loginForm);
    auto *loginIdentifier = field(QStringLiteral("loginIdentifier"),
                                  {QStringLiteral("نام کاربری / ایمیل / شماره تماس"),
                                   QStringLiteral("نام کاربری یا ایمیل یا شماره تماس را وارد کنید"), kUsernameIcon});
    auto *loginPassword =
        field(QStringLiteral("loginPassword"),
              {QStringLiteral("رمز عبور"), QStringLiteral("رمز عبور را وارد کنید"), kPasswordIcon, true});
    m_loginButton = new PrimaryButton(QStringLiteral("ورود به حساب"));
    m_loginButton->setObjectName(QStringLiteral("loginSubmit"));
    login->addWidget(loginIdentifier);
    login->addWidget(loginPassword);
    login->addSpacing(4);
    login->addWidget(m_loginButton);
    // The request is started and left to run, so the handler returns at once. The button's busy
    // text and disabled look come from rebuild, not from this click.
    connect(m_loginButton, &QAbstractButton::clicked, this, [this] { Detached::run(this, m_state.doLogin()); });
    // Enter in either field submits (nothing while a request runs: the button has no action then).
    for (FormFieldBox *box : {loginIdentifier, loginPassword})
        connect(box->edit(), &QLineEdit::returnPressed, this, [this] {
            if (m_loginButton->isEnabled())
                Detached::run(this, m_state.doLogin());
        });
    // Kept for focusFirstField, which needs the line edit itself and not the box around it.
    m_loginFirst = loginIdentifier->edit();
    // Each box is tied to its own key of the state, which is where doLogin gets its input: it is
    // called without arguments.
    bindField(loginIdentifier, m_state, Field::loginIdentifier);
    bindField(loginPassword, m_state, Field::loginPassword);
    column->addWidget(m_loginForm);

    m_registerForm = new QWidget();
    QVBoxLayout *reg = formColumn(m_registerForm);
    auto *registerUsername =
        field(QStringLiteral("registerUsername"),
              {QStringLiteral("نام کاربری"), QStringLiteral("نام کاربری را وارد کنید"), kUsernameIcon});
    auto *registerEmail = field(QStringLiteral("registerEmail"),
                                {QStringLiteral("ایمیل"), QStringLiteral("ایمیل را وارد کنید"),
                                 QStringLiteral("assets/icons/ic_account_email.svg"), false, Keyboard::email});
    auto *registerPassword =
        field(QStringLiteral("registerPassword"),
              {QStringLiteral("رمز عبور"), QStringLiteral("رمز عبور را وارد کنید"), kPasswordIcon, true});
    auto *registerMobile = field(QStringLiteral("registerMobile"),
                                 {QStringLiteral("شماره موبایل (اختیاری)"), QStringLiteral("شماره موبایل را وارد کنید"),
                                  QStringLiteral("assets/icons/ic_account_mobile.svg"), false, Keyboard::phone});
    m_registerButton = new PrimaryButton(QStringLiteral("ساخت حساب"));
    m_registerButton->setObjectName(QStringLiteral("registerSubmit"));
    // The order of this list is the order of the fields on the form, from top to bottom.
    for (FormFieldBox *box : {registerUsername, registerEmail, registerPassword, registerMobile}) {
        reg->addWidget(box);
        connect(box->edit(), &QLineEdit::returnPressed, this, [this] {
            // Enter does not pass through the button, so its enabled flag is checked by hand;
            // without this a second request could start while one is running.
            if (m_registerButton->isEnabled())
                Detached::run(this, m_state.doRegister());
        });
    }
    reg->addSpacing(4);
    reg->addWidget(m_registerButton);
    connect(m_registerButton, &QAbstractButton::clicked, this, [this] { Detached::run(this, m_state.doRegister()); });
    m_registerFirst = registerUsername->edit();
    bindField(registerUsername, m_state, Field::registerUsername);
    bindField(registerEmail, m_state, Field::registerEmail);
    bindField(registerPassword, m_state, Field::registerPassword);
    bindField(registerMobile, m_state, Field::registerMobile);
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
    // The same stretch for both buttons keeps them equally wide whatever the length of their
    // labels.
    moreRow->addWidget(forgot, 1);
    moreRow->addWidget(qr, 1);
    connect(forgot, &QAbstractButton::clicked, this, [this] { m_state.openRecovery(); });
    connect(qr, &QAbstractButton::clicked, this, [this] { m_state.openQrScreen(); });
    column->addWidget(more);

    // The connection covers later changes; the direct call after it sets the first tab, visibility
    // and labels, which the constructor has not chosen until then.
    connect(&m_state, &AuthDesktopScreenState::changed, this, &AuthSignInForms::rebuild);
    rebuild();
}

void AuthSignInForms::focusFirstField()
{
    // isVisibleTo asks whether the form would show if this widget did, so the right form is found
    // even before the page is on screen. A plain isVisible would be false for both forms then and
    // would pick the sign-in field on the registration tab.
    QWidget *first = m_registerForm->isVisibleTo(this) ? m_registerFirst : m_loginFirst;
    if (first)
        first->setFocus(Qt::OtherFocusReason);
}

void AuthSignInForms::rebuild()
{
    const Tab tab = m_state.tab();
    m_loginTab->setSelected(tab == Tab::login);
    m_registerTab->setSelected(tab == Tab::registration);
    m_loginForm->setVisible(tab == Tab::login);
    m_registerForm->setVisible(tab == Tab::registration);
    const bool loggingIn = m_state.loggingIn();
    const bool registering = m_state.registering();
    // One flag blocks both buttons, so a registration cannot be started while a sign-in runs, even
    // after switching tabs. The labels below use the separate flags: with loggingIn set, both
    // buttons are disabled but just the sign-in one changes its text.
    const bool busy = loggingIn || registering;
    m_loginButton->setEnabled(!busy);
    m_loginButton->setText(loggingIn ? QStringLiteral("در حال ورود...") : QStringLiteral("ورود به حساب"));
    m_registerButton->setEnabled(!busy);
    m_registerButton->setText(registering ? QStringLiteral("در حال عضویت...") : QStringLiteral("ساخت حساب"));
}
