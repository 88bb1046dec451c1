#pragma once

#include "core/models/session.h"
#include "ui/navigation/screen_context.h"

#include <QString>
#include <QWidget>
#include <chrono>

class EditProfileDesktopScreenState;
class PanelActionButton;
class PanelTabChip;
class PanelTextField;
class QAbstractButton;
class QLabel;
class QStackedWidget;

// What the user panel hands the profile screen.
struct EditProfileParams
{
    // The panel's context: the API base, the shell's service (not owned), the session and the
    // navigator its sign-in requests and title pages go to.
    ScreenContext context;
};

// The profile section of the user panel: the profile form (names, mobile, display name, e-mail,
// gender) and the password change, on two tabs that share one state. It loads the profile when
// built and whenever its base, user or token changes, and saves each form with its own request.
// The screen draws from its state and hands it what the user types and clicks.
class EditProfileDesktopScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCrossFade{220};

    explicit EditProfileDesktopScreen(EditProfileParams params, QWidget *parent = nullptr);

    void setParams(EditProfileParams params);
    EditProfileDesktopScreenState &state() { return *m_state; }

Q_SIGNALS:
    void rendered();

private:
    void render();
    void showForm();
    QWidget *buildProfileCard();
    QWidget *buildPasswordCard();

    ScreenContext m_context;
    EditProfileDesktopScreenState *m_state;

    QStackedWidget *m_modes;
    QWidget *m_placeholder;
    QWidget *m_main;
    QStackedWidget *m_cards;
    PanelTabChip *m_profileTab;
    PanelTabChip *m_passwordTab;
    PanelTextField *m_firstName;
    PanelTextField *m_lastName;
    PanelTextField *m_mobile;
    PanelTextField *m_displayName;
    PanelTextField *m_email;
    PanelTextField *m_password;
    PanelTextField *m_repeat;
    QAbstractButton *m_male;
    QAbstractButton *m_female;
    QLabel *m_profileMessageLabel;
    QLabel *m_passwordMessageLabel;
    PanelActionButton *m_saveProfile;
    PanelActionButton *m_savePassword;
};
