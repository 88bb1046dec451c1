#pragma once

#include "features/account/auth_desktop_screen_state.h"

#include <QWidget>

namespace AuthControls {
class FormFieldBox;
class PrimaryButton;
class SecondaryButton;
} // namespace AuthControls
class AuthStepChip;
class AuthStepDivider;

// The account page's password recovery in three steps: the account's e-mail (the server sends a
// five-digit code to it), the code, then the new password twice. It shows the state's step, fields,
// busy flags and resend countdown, and hands the state what the user types and presses.
class AuthRecoveryView : public QWidget
{
    Q_OBJECT
public:
    explicit AuthRecoveryView(AuthDesktopScreenState &state, QWidget *parent = nullptr);

private:
    void rebuild();

    AuthDesktopScreenState &m_state;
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
