#pragma once

#include <QWidget>

class QAbstractButton;
namespace AuthControls {
class FormFieldBox;
class PrimaryButton;
class SecondaryButton;
class TabButton;
}

// The guest card's forms: the tab strip ("ورود" at the right, "عضویت"), the sign-in form, the
// registration form and, under either, the recovery and easy-login buttons. It holds the fields;
// the account page runs the requests and says which tab shows and what is busy.
class AuthSignInForms : public QWidget
{
    Q_OBJECT
public:
    enum class Tab { login, registration };

    explicit AuthSignInForms(QWidget *parent = nullptr);

    void setTab(Tab tab);
    Tab tab() const { return m_tab; }
    // While either request runs both form buttons lose their action; the running one says so.
    void setBusy(bool loggingIn, bool registering);

    AuthControls::FormFieldBox *loginIdentifier() const { return m_loginIdentifier; }
    AuthControls::FormFieldBox *loginPassword() const { return m_loginPassword; }
    AuthControls::FormFieldBox *registerUsername() const { return m_registerUsername; }
    AuthControls::FormFieldBox *registerEmail() const { return m_registerEmail; }
    AuthControls::FormFieldBox *registerPassword() const { return m_registerPassword; }
    AuthControls::FormFieldBox *registerMobile() const { return m_registerMobile; }

    // Empties every field (the page is closing).
    void clearFields();

Q_SIGNALS:
    void tabSelected(AuthSignInForms::Tab tab);
    void loginRequested();
    void registerRequested();
    void forgotPasswordRequested();
    void easyLoginRequested();

private:
    Tab m_tab = Tab::login;
    AuthControls::TabButton *m_loginTab;
    AuthControls::TabButton *m_registerTab;
    QWidget *m_loginForm;
    QWidget *m_registerForm;
    AuthControls::FormFieldBox *m_loginIdentifier;
    AuthControls::FormFieldBox *m_loginPassword;
    AuthControls::FormFieldBox *m_registerUsername;
    AuthControls::FormFieldBox *m_registerEmail;
    AuthControls::FormFieldBox *m_registerPassword;
    AuthControls::FormFieldBox *m_registerMobile;
    AuthControls::PrimaryButton *m_loginButton;
    AuthControls::PrimaryButton *m_registerButton;
};
