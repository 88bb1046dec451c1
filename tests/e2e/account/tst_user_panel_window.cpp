/*
 * Runs the user panel end to end: one sample server serves the whole class, and each test logs in
 * to it at m_base and puts the session it gets into the widgets. Two tests host the panel alone in
 * a window, with a ScreenContext built by hand; the last composes the full home shell and passes
 * the session through the saved state. Qt Test calls the slots in the order they are declared, and
 * the account on the server keeps its changes between them. The order therefore matters:
 * insideTheShell logs in with the password that profileNameAndPassword has set.
 */
#include "ui/theme/app_theme.h"
#include "home_sections.h"
#include "app/home_shell_composition.h"
#include "artifacts.h"
#include "core/services/desktop_api_service.h"
#include "features/account/edit_profile_desktop_screen_state.h"
#include "features/account/user_panel_desktop_screen_state.h"
#include "features/account/views/edit_profile_desktop_screen.h"
#include "features/account/views/subscription_overview_card.h"
#include "features/account/views/user_panel_desktop_screen.h"
#include "panel_window.h"
#include "ui/panel/panel_buttons.h"
#include "features/account/views/panel_fields.h"
#include "quiet_sample.h"
#include "run_task.h"
#include "wait_for.h"
#include "sample_api.h"
#include "features/account/subscription_overview_card_state.h"
#include "subscription_card_texts.h"
#include "test_home.h"
#include "core/storage/persisted_state_store.h"
#include "app/home_shell_composition.h"
#include "features/home/views/home_screen.h"
#include "ui/page_stack.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <memory>

using PanelSection = UserPanelDesktopScreen::Section;

// The user panel in a real window against the sample service, signed in as demo: the overview at
// two widths, a changed name that survives a reload, and a changed password that signs in.
class TestUserPanelWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        // Must succeed before the next line, which reads the address from m_server; QVERIFY leaves
        // the function on failure.
        QVERIFY(startQuietSample(m_server));
        m_base = QString::fromStdString(m_server->baseUrl());
    }
    void cleanupTestCase() { m_server->stop(); }

    void overviewAtTwoWidths()
    {
        // Declared before the window, so it is destroyed after it: the panel's context holds a
        // plain pointer to this object.
        DesktopApiService api;
        const AuthLoginResult login =
            TestTasks::run(api.login(m_base, QStringLiteral("demo"), QStringLiteral("tarvio123")));
        QVERIFY(login.ok);
        QWidget window;
        preparePanelWindow(window)->addWidget(new UserPanelDesktopScreen(context(&api, login.session), {}));
        auto *panel = window.findChild<UserPanelDesktopScreen *>();
        // 1448 px here and 1048 px below lie on either side of the 1220 px at which the cards
        // stack; the pictures are named without the added 48.
        window.resize(1400 + 48, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Both conditions are needed, since the checks below read the cards and tickets once,
        // without waiting.
        WAIT_FOR(panel->state().overview() && !panel->state().isLoading());
        auto *card = panel->findChild<SubscriptionOverviewCard *>(QStringLiteral("subscriptionCard"));
        QVERIFY(card);
        QVERIFY(card->findChild<SubscriptionOverviewCardState *>()->ticking());
        QVERIFY(!SubscriptionCardTexts::countdownCells(*card).isEmpty());
        QVERIFY(!panel->state().recentTickets().isEmpty());
        // A null result means no picture was saved, which fails the test.
        QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("user_panel_1400.png")).isNull());
        window.resize(1000 + 48, 1000);
        // The subscription card and the tickets card stack below 1220 px.
        WAIT_FOR_CALL([&] {
            // Looked up anew on each poll and checked for null, so no pointer from before the
            // resize is used. Cards side by side share a y; differing values mean they have
            // stacked.
            QWidget *subscription = panel->findChild<QWidget *>(QStringLiteral("subscriptionCard"));
            QWidget *tickets = panel->findChild<QWidget *>(QStringLiteral("recentTicketsCard"));
            return subscription && tickets && subscription->y() != tickets->y();
        });
        QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("user_panel_1000.png")).isNull());
        panel->state().setSection(PanelSection::tickets);
        QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("user_panel_1000_tickets.png")).isNull());
    }

    void profileNameAndPassword()
    {
        DesktopApiService api;
        AuthLoginResult login = TestTasks::run(api.login(m_base, QStringLiteral("demo"), QStringLiteral("tarvio123")));
        QVERIFY(login.ok);
        QWidget window;
        preparePanelWindow(window)->addWidget(new UserPanelDesktopScreen(context(&api, login.session), {}));
        auto *panel = window.findChild<UserPanelDesktopScreen *>();
        window.resize(1400, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        panel->state().setSection(PanelSection::editProfile);
        EditProfileDesktopScreen *profile = panel->findChild<EditProfileDesktopScreen *>();
        // A filled email shows that the account's data has reached the form; a name typed earlier
        // could be overwritten by the load.
        WAIT_FOR(!profile->state().isLoading()
                 && !profile->findChild<PanelTextField *>(QStringLiteral("profileEmail"))->text().isEmpty());
        profile->findChild<PanelTextField *>(QStringLiteral("profileDisplayName"))
            ->setText(QStringLiteral("سارای تارویو"));
        profile->findChild<PanelTextField *>(QStringLiteral("profileFirstName"))->setText(QStringLiteral("سارا"));
        profile->findChild<PanelActionButton *>(QStringLiteral("profileSave"))->click();
        // The message comes with either outcome, so the wait ends on a failed save too; the tone
        // checked next tells which it was.
        WAIT_FOR(!profile->state().isSaving() && profile->state().profileMessage());
        QCOMPARE(profile->state().profileMessageTone(), EditProfileDesktopScreenState::Tone::success);
        QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("user_panel_profile_saved.png")).isNull());

        // Reloaded: the form and the header show the new name.
        TestTasks::run(profile->state().bootstrap());
        // The field already held this text from the typing above, so the comparison says something
        // about the stored name only after the reload has finished.
        QCOMPARE(profile->findChild<PanelTextField *>(QStringLiteral("profileDisplayName"))->text(),
                 QStringLiteral("سارای تارویو"));
        // The header belongs to the panel, not to the form, so the panel's own state is refreshed
        // before its label is read.
        TestTasks::run(panel->state().refreshOverview());
        QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("userPanelName"))->text(), QStringLiteral("سارای تارویو"));

        profile->state().setTab(EditProfileDesktopScreenState::Tab::password);
        profile->findChild<PanelTextField *>(QStringLiteral("profilePassword"))
            ->setText(QStringLiteral("new-secret-7"));
        profile->findChild<PanelTextField *>(QStringLiteral("profilePasswordRepeat"))
            ->setText(QStringLiteral("new-secret-7"));
        profile->findChild<PanelActionButton *>(QStringLiteral("passwordSave"))->click();
        WAIT_FOR(!profile->state().isSaving() && profile->state().passwordMessage());
        QCOMPARE(profile->state().passwordMessageTone(), EditProfileDesktopScreenState::Tone::success);
        // A successful change empties the field, so the new password does not stay in the form.
        QCOMPARE(profile->findChild<PanelTextField *>(QStringLiteral("profilePassword"))->text(), QString());
        QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("user_panel_password_changed.png")).isNull());

        // The form's message alone would not prove the change: the server must refuse the old
        // password and accept the new one.
        QVERIFY(!TestTasks::run(api.login(m_base, QStringLiteral("demo"), QStringLiteral("tarvio123"))).ok);
        QVERIFY(TestTasks::run(api.login(m_base, QStringLiteral("demo"), QStringLiteral("new-secret-7"))).ok);
    }

    // The session is not put into HomeViewData: the shell has to pick it up from the saved state,
    // so saveNow comes before composeHomeShell.
    void insideTheShell()
    {
        TestHome home;
        DesktopApiService api;
        const AuthLoginResult login =
            TestTasks::run(api.login(m_base, QStringLiteral("demo"), QStringLiteral("new-secret-7")));
        QVERIFY(login.ok);
        PersistedState state;
        state.apiBase = m_base;
        state.session = login.session;
        PersistedStateStore().saveNow(state);
        PageStack stack;
        stack.setLayoutDirection(Qt::RightToLeft);
        HomeViewData data;
        data.apiBase = m_base;
        HomeScreen *shell = composeHomeShell(data);
        stack.push(shell);
        stack.resize(1600, 1000);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        auto *panel =
            qobject_cast<UserPanelDesktopScreen *>(HomeSections::widget(shell, HomeShellNavigation::userPanel));
        WAIT_FOR(shell->state().hasValidSession());
        // Waited for before the section is opened: the panel inside the shell loads its overview
        // without having been navigated to.
        WAIT_FOR(panel->state().overview() && !panel->state().isLoading());
        shell->openUserPanelSection();
        QCOMPARE(HomeSections::shown(shell), Section::userPanel);
        QVERIFY(!Artifacts::saveWindowShot(&stack, QStringLiteral("user_panel_in_shell_1600.png"), 600).isNull());
    }

private:
    // Builds what a panel needs when no shell supplies it. The api is only borrowed and must
    // outlive the screen; the session is moved in.
    ScreenContext context(DesktopApiService *api, std::optional<Session> session) const
    {
        ScreenContext c;
        c.apiBase = m_base;
        c.api = api;
        c.session = std::move(session);
        return c;
    }

    std::unique_ptr<SampleApi::Server> m_server;
    // Set once in initTestCase; the tests and context() only read it.
    QString m_base;
};

QTEST_MAIN(TestUserPanelWindow)
#include "tst_user_panel_window.moc"
