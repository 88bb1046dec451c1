#pragma once

#include "features/account/auth_desktop_screen_state.h"

#include <QWidget>

namespace AuthControls {
class PrimaryButton;
class TabButton;
} // namespace AuthControls

// The guest card's forms: the tab strip ("ورود" at the right, "عضویت"), the sign-in form, the
// registration form and, under either, the recovery and easy-login buttons. It shows the state's
// tab, fields and busy flags and hands the state what the user types and presses.
class AuthSignInForms : public QWidget
{
    Q_OBJECT
public:
    explicit AuthSignInForms(AuthDesktopScreenState &state, QWidget *parent = nullptr);
    // The keyboard starts in the first field of the form shown.
    void focusFirstField();

private:
    // The tab shown; while either request runs both form buttons lose their action, and the
    // running one says so.
    void rebuild();

    AuthDesktopScreenState &m_state;
    AuthControls::TabButton *m_loginTab;
    AuthControls::TabButton *m_registerTab;
    QWidget *m_loginForm;
    QWidget *m_registerForm;
    QWidget *m_loginFirst = nullptr;
    QWidget *m_registerFirst = nullptr;
    AuthControls::PrimaryButton *m_loginButton;
    AuthControls::PrimaryButton *m_registerButton;
};
