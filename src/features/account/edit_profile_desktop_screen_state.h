#pragma once

#include "core/models/session.h"

#include <QObject>
#include <QString>
#include <optional>

#include <QCoroTask>

class DesktopApiService;

// What the profile section works from: the API base (untrimmed, passed to the requests as it is),
// the shell's service (not owned) and the session.
struct EditProfileStateParams
{
    QString apiBase;
    DesktopApiService *api = nullptr;
    std::optional<Session> session;
};

// The profile section's state, apart from its widgets: the seven texts of the two forms, the
// chosen gender, the load and the two saves under way, the load's failure, each form's message
// and the tab shown. The two tabs share it, so switching keeps every text and message. The screen
// draws from it on changed(); every change after an await is made only while the state lives.
class EditProfileDesktopScreenState : public QObject
{
    Q_OBJECT
public:
    enum class Tab { profile, password };
    // How a form's message reads: a success, something under way, or a failure.
    enum class Tone { success, pending, failure };
    static constexpr int kMinPasswordLength = 6;

    // The texts of the two forms. The screen writes the user's typing here as it comes (no
    // change is told for it); a load and an accepted password change replace them and tell
    // formReplaced().
    struct Form
    {
        QString firstName;
        QString lastName;
        QString mobile;
        QString displayName;
        QString email;
        QString password;
        QString repeat;
    };

    explicit EditProfileDesktopScreenState(EditProfileStateParams params, QObject *parent = nullptr);
    ~EditProfileDesktopScreenState() override;

    // Loads the profile (without waiting).
    void start();
    // Another trimmed base, user id or token loads the profile again.
    void setParams(EditProfileStateParams params);
    const EditProfileStateParams &params() const { return m_params; }
    // A valid session and a service to ask.
    bool hasSession() const;

    // Loads the profile into the form; without a session only clears the load's state.
    QCoro::Task<> bootstrap();
    // Checks the e-mail and saves the profile form (without a session: asks for a sign-in).
    QCoro::Task<> saveProfile();
    // Checks the two passwords and saves the new one (without a session: asks for a sign-in).
    QCoro::Task<> savePassword();

    void setTab(Tab tab);
    Tab tab() const { return m_tab; }
    // "male" or "female" (a loaded profile may also leave it empty).
    void setGender(const QString &gender);
    const QString &gender() const { return m_gender; }

    Form form;

    bool isLoading() const { return m_loading; }
    bool isSavingProfile() const { return m_savingProfile; }
    bool isSavingPassword() const { return m_savingPassword; }
    bool isSaving() const { return m_savingProfile || m_savingPassword; }
    // Why the profile could not be loaded (a blank one shows no failure).
    const std::optional<QString> &loadError() const { return m_loadError; }
    // Each form's message as held (the screen shows it trimmed and hides a blank one) and how it
    // reads.
    const std::optional<QString> &profileMessage() const { return m_profileMessage; }
    const std::optional<QString> &passwordMessage() const { return m_passwordMessage; }
    Tone profileMessageTone() const;
    Tone passwordMessageTone() const;

Q_SIGNALS:
    void changed();
    // The form's texts were replaced (a load, an accepted password change).
    void formReplaced();
    // The user must sign in first (a save without a session).
    void loginRequired();
    // The server took the profile form: the display name and e-mail as they were sent.
    void profileSaved(const QString &displayName, const QString &email);

private:
    // Where a message came from: the form's own checks and progress (read by its words), or a
    // save's outcome (an accepted save reads as a success unless its words say "ناموفق", a refused
    // or failed one as a failure whatever its words).
    enum class Outcome { none, accepted, failed };
    static Tone toneOf(const QString &text, Outcome outcome);

    EditProfileStateParams m_params;
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_savingProfile = false;
    bool m_savingPassword = false;
    QString m_gender;
    std::optional<QString> m_loadError;
    std::optional<QString> m_profileMessage;
    Outcome m_profileOutcome = Outcome::none;
    std::optional<QString> m_passwordMessage;
    Outcome m_passwordOutcome = Outcome::none;
    Tab m_tab = Tab::profile;
};
