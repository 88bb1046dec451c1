#pragma once

#include "core/models/session.h"
#include "ui/navigation/screen_context.h"

#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include <QCoroTask>

class DesktopApiService;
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
class EditProfileDesktopScreen : public QWidget
{
    Q_OBJECT
public:
    enum class Tab { profile, password };
    static constexpr int kMinPasswordLength = 6;
    static constexpr std::chrono::milliseconds kCrossFade{220};

    explicit EditProfileDesktopScreen(EditProfileParams params, QWidget *parent = nullptr);

    void setParams(EditProfileParams params);

    QCoro::Task<> bootstrap();
    QCoro::Task<> saveProfile();
    QCoro::Task<> savePassword();
    void setTab(Tab tab);
    void setGender(const QString &gender);

    // For tests: the chosen gender, whether a save runs, and the two messages as the screen holds
    // them (the labels show them trimmed and hide a blank one; the choice boxes are painted); whether
    // the profile loads and its failure as held (a blank one shows no failed state), and the colours
    // the two messages are drawn in.
    QString gender() const { return m_gender; }
    bool isSaving() const { return m_savingProfile || m_savingPassword; }
    std::optional<QString> profileMessage() const { return m_profileMessage; }
    std::optional<QString> passwordMessage() const { return m_passwordMessage; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> loadError() const { return m_loadError; }
    // The colours the two messages are shown in (ARGB).
    QRgb profileMessageColor() const;
    QRgb passwordMessageColor() const;

Q_SIGNALS:
    void rendered();

private:
    bool hasSession() const;
    void requireLogin();
    void render();
    QWidget *buildProfileCard();
    QWidget *buildPasswordCard();

    EditProfileParams m_params;
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_savingProfile = false;
    bool m_savingPassword = false;
    QString m_gender;
    std::optional<QString> m_loadError;
    // Where a message came from: the form's own checks and progress (coloured by its words), or a
    // save's outcome (an accepted save reads as a success unless its words say "ناموفق", a refused
    // or failed one as a failure whatever its words).
    enum class Outcome { none, accepted, failed };
    std::optional<QString> m_profileMessage;
    Outcome m_profileOutcome = Outcome::none;
    std::optional<QString> m_passwordMessage;
    Outcome m_passwordOutcome = Outcome::none;
    static QRgb messageColor(const QString &text, Outcome outcome);
    Tab m_tab = Tab::profile;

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
