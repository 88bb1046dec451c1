/*
 * Signs a user in through the saved state, builds the home shell on it and follows a sign-out from
 * the panel to the sign-in page. The session is written first, then the shell is composed and
 * shown, and only then is the panel taken from it. A scripted server answers the panel's requests
 * and records them, which shows whose session was used.
 */
#include "ui/theme/app_theme.h"
#include "home_sections.h"
#include "core/storage/persisted_state_store.h"
#include "app/home_shell_composition.h"
#include "features/home/views/home_screen.h"
#include "features/account/views/auth_desktop_screen.h"
#include "features/account/user_panel_desktop_screen_state.h"
#include "features/account/views/user_panel_desktop_screen.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "test_home.h"
#include "ui/motion.h"
#include "ui/page_stack.h"

#include <QApplication>
#include <QtTest>

using Reply = ScriptedServer::Reply;
using Nav = HomeShellNavigation;

// The user panel as the home shell hosts it: it gets the shell's base and session, and its
// sign-out goes through the shell's session store and sign-in page.
class TestHomeUserPanel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        Motion::setDurationScale(0);
    }

    void hostedWithTheShellsSessionAndSignsOutThroughIt()
    {
        TestHome home;
        ScriptedServer server;
        server.script(
            "GET", "/userPanelData",
            {Reply::json(
                200,
                R"({"status":true,"data":{"profile":{"username":"demo"},"subscription":{"status":true,"dayLeft":3}}})")});
        server.script("GET", "/tickets", {Reply::json(200, "[]")});
        server.script("POST", "/logout", {Reply::json(200, R"({"status":true})")});
        PersistedState state;
        // The id 42 is what the panel's request must carry below; it reaches the panel only by way
        // of the store and the shell.
        state.session = Session{42, QStringLiteral("tok"), std::nullopt};
        PersistedStateStore().saveNow(state);

        PageStack stack;
        stack.setLayoutDirection(Qt::RightToLeft);
        stack.resize(1400, 900);
        HomeViewData data;
        data.apiBase = server.baseUrl();
        auto *screen = composeHomeShell(data);
        stack.push(screen);
        stack.show();
        auto *panel = qobject_cast<UserPanelDesktopScreen *>(HomeSections::widget(screen, Nav::userPanel));
        QVERIFY(panel);
        WAIT_FOR(panel->state().overview().has_value());
        // value(0) yields an empty request when none was made, so the comparison fails instead of
        // reading past the list.
        QCOMPARE(server.requestsTo("/userPanelData").value(0).header("x-qz-user-id"), QByteArray("42"));

        screen->openUserPanelSection();
        QCOMPARE(HomeSections::shown(screen), Nav::userPanel);
        // Run to its end before the store is read again, since the session must be gone by then.
        TestTasks::run(panel->state().logout());
        QVERIFY(!TestTasks::run(PersistedStateStore().load()).session);
        QVERIFY(!panel->findChild<QWidget *>(QStringLiteral("userPanelHeader")));
        WAIT_FOR(stack.depth() == 2);
        QVERIFY(qobject_cast<AuthDesktopScreen *>(stack.top()));
        // Exactly one sign-out request, although panel and shell both take part.
        QCOMPARE(server.count("/logout"), 1);
    }
};

QTEST_MAIN(TestHomeUserPanel)
#include "tst_home_user_panel.moc"
