#pragma once

#include "core/async/guarded.h"
#include "core/models/navigation_types.h"
#include "core/models/session.h"
#include "core/models/title_ref.h"
#include "features/account/auth_desktop_screen_state.h"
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
// success message and closes itself. What it shows and does lives in its AuthDesktopScreenState;
// the page builds the widgets, draws from the state, hands it the user's input and takes the
// chrome's hand-offs. Passwords are never kept beyond the fields, which are emptied when the page
// goes.
class AuthDesktopScreen : public QWidget
{
    Q_OBJECT
public:
    explicit AuthDesktopScreen(AuthDesktopScreenParams params, QWidget *parent = nullptr);
    ~AuthDesktopScreen() override;

    static constexpr int kColumnMaxWidth = 760;

    AuthDesktopScreenState &state() { return *m_state; }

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

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The sign-in request of a title page pushed over this page; done as soon as it has run.
    static QCoro::Task<> openAccountDestinationFor(Guarded<AuthDesktopScreen> self);
    QWidget *buildColumn();
    void rebuild();
    void rebuildChrome();
    void closePage();
    // What a page pushed from here is handed: this page's account view and the shell's menus.
    PageOpener pageOpener() const;
    // A section or menu choice, asked of the shell, and then back to the shell.
    void toShell(Section section);

    AuthDesktopScreenParams m_params;
    AuthDesktopScreenState *m_state;
    bool m_firstShown = false;

    ChromePageFrame *m_frame = nullptr;
    AuthControls::HeaderRow *m_header = nullptr;
    AuthControls::InlineMessage *m_messageLine = nullptr;
    AuthSignInForms *m_forms = nullptr;
    AuthRecoveryView *m_recovery = nullptr;
    AuthEasyLoginView *m_easyLogin = nullptr;
    AuthSignedInCard *m_card = nullptr;
};
