#pragma once

#include "core/models/session.h"
#include "core/async/guarded.h"
#include "core/models/account_models.h"
#include "core/models/navigation_types.h"
#include "core/models/title_ref.h"
#include "features/account/views/auth_desktop_controls.h"
#include "ui/navigation/screen_context.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoroTask>

class AuthEasyLoginView;
class ChromePageFrame;
class AuthRecoveryView;
class AuthSignedInCard;
class AuthSignInForms;
class DesktopApiService;

// What the opener hands the account page, in its order. The page works with the values of the
// moment it was opened.
// The context's API service is the opener's (the page neither makes nor disposes one); the
// sections and menu choices go to its navigator, which also opens the pages this page pushes.
struct AuthDesktopScreenParams
{
    ScreenContext context;
    // Hands a new session (none after sign-out) to the shell; completes once it is stored.
    std::function<QCoro::Task<>(std::optional<Session>)> onSessionChanged;
    // The shell's section when the page was opened (the sidebar shows it).
    Section section = Section::home;
    ShellMenus menus;
    bool openEasyLogin = false;
};

// The account page, pushed over the home shell: in the window chrome, one centred column with a
// header (title, close), one message line and either the signed-in card or the guest card (the
// sign-in and registration forms, the password recovery or the QR easy login). Every way of
// signing in ends the same way: the page awaits onSessionChanged with the new session, shows its
// success message and closes itself. Passwords are never kept beyond the fields, which are
// emptied when the page goes.
class AuthDesktopScreen : public QWidget
{
    Q_OBJECT
public:
    enum class GuestView { forms, recovery, easyLogin };

    explicit AuthDesktopScreen(AuthDesktopScreenParams params, QWidget *parent = nullptr);
    ~AuthDesktopScreen() override;

    static constexpr int kColumnMaxWidth = 760;

    static bool isValidEmail(const QString &text);

    // The flows, as the buttons start them.
    QCoro::Task<> doLogin();
    QCoro::Task<> doRegister();
    // Sign-out from the signed-in card: the shell drops the session first, then the service is told.
    QCoro::Task<> doLogout();
    bool loggingOut() const { return m_loggingOut; }
    void openRecovery();
    void openQrScreen();
    void backToForms();

    // The chrome's hand-offs: each callback runs first, then the page closes as its action says.
    void openSearchDialog();
    void openArchiveFromHeader();
    void handleTopMenuAction(TopCommandMenuAction action);
    void handleTopArchiveSelection(const TopCommandArchiveSelection &selection);
    void openPurchaseFromHeader();
    void handleSidebarSelected(Section section);
    // The account tile: the user panel with a valid session; else back to the sign-in form.
    void openAccountDestination();
    void openPlaySettingsFromSidebar();
    // A title picked in the live search, over this page.
    void openSearchSingle(const TitleRef &title);

    // The message line: a text with a tone; no tone keeps the one in force; no text hides it.
    void setMessage(std::optional<QString> text, std::optional<AuthControls::MessageTone> tone = std::nullopt);

    // For tests: which guest view is up, the message line's tone, and whether a sign-in or a
    // registration runs (the screen shows them only as drawn colours, visibility and button labels);
    // the header's title, the message as held, the account label the chrome is given,
    // and the chrome page frame (the tests read the sidebar's and top bar's parameters from it).
    GuestView guestView() const { return m_view; }
    AuthControls::MessageTone messageTone() const { return m_tone; }
    bool loggingIn() const { return m_loggingIn; }
    bool registering() const { return m_registering; }
    QString title() const;
    QString message() const { return m_message.value_or(QString()); }
    // "کاربر #" and the id with a valid session, else "مهمان".
    QString accountLabel() const;
    ChromePageFrame *frame() const { return m_frame; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    using SignInRequest = std::function<QCoro::Task<AuthLoginResult>()>;
    struct SignInTexts
    {
        QString refused;       // a refusal without a message of its own
        QString errorFallback; // a failed request that is not a known transport failure
        QString success;
    };
    // One sign-in or registration: the busy flag while it runs, the refusal or the error in the
    // message line, or the session handed over and the page closed.
    QCoro::Task<> runSignIn(SignInRequest request, bool AuthDesktopScreen::*busy, SignInTexts texts);
    static QCoro::Task<> confirmEasyLogin(Guarded<AuthDesktopScreen> self, Session session, QString message);
    // The sign-in request of a title page pushed over this page; done as soon as it has run.
    static QCoro::Task<> openAccountDestinationFor(Guarded<AuthDesktopScreen> self);
    // Hands a session to the shell and, when the page still stands, shows the message and
    // closes. False when the page went away meanwhile or a newer sign-in started.
    QCoro::Task<bool> finishSignIn(Session session, QString successMessage, quint64 generation);
    QWidget *buildColumn();
    void rebuild();
    void rebuildChrome();
    void closePage();
    // What a page pushed from here is handed: this page's account view and the shell's menus.
    PageOpener pageOpener() const;
    // A section or menu choice, asked of the shell, and then back to the shell.
    void toShell(Section section);

    AuthDesktopScreenParams m_params;
    bool m_validSession;
    GuestView m_view = GuestView::forms;
    bool m_loggingIn = false;
    bool m_registering = false;
    bool m_loggingOut = false;
    std::optional<QString> m_message;
    AuthControls::MessageTone m_tone = AuthControls::MessageTone::info;
    // Raised by every sign-in that starts; an answer of an older one changes nothing.
    quint64 m_signInGeneration = 0;
    bool m_firstShown = false;

    ChromePageFrame *m_frame = nullptr;
    AuthControls::HeaderRow *m_header = nullptr;
    AuthControls::InlineMessage *m_messageLine = nullptr;
    AuthSignInForms *m_forms = nullptr;
    AuthRecoveryView *m_recovery = nullptr;
    AuthEasyLoginView *m_easyLogin = nullptr;
    AuthSignedInCard *m_card = nullptr;
};
