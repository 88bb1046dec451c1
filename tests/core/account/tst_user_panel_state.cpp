/*
 * Drives the account panel's state object through loading, refreshing, session changes, sign-out
 * and the hand-over of a ticket, with its requests going to a loopback server. A test builds a
 * Fixture, scripts replies where the defaults do not fit, opens the state, then waits on the state
 * or reads the server's request log. Session changes leave the state through a callback into the
 * fixture, which logs them and normally answers with new parameters. The shared event list lets
 * the sign-out tests check the order of steps.
 */
#include "core/async/detached.h"
#include "core/services/desktop_api_service.h"
#include "features/account/user_panel_desktop_screen_state.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "settle.h"
#include "user_panel_fixtures.h"

#include <QSignalSpy>
#include <QtTest>

using Reply = ScriptedServer::Reply;
using namespace std::chrono_literals;
using Section = UserPanelDesktopScreenState::Section;

namespace {

using namespace UserPanelFixtures;

// The panel's state against the loopback server, on the manual clock; the session hand-over
// stands for the shell, which stores the session and hands it back.
struct Fixture
{
    // Members are destroyed in reverse order, so the state goes before the api it holds a pointer
    // to, and the clock goes last.
    ManualScheduler clock;
    ScriptedServer server;
    DesktopApiService api;
    std::unique_ptr<UserPanelDesktopScreenState> state;
    QStringList events;
    bool handsBack = true;

    Fixture()
    {
        server.script("GET", "/userPanelData", {Reply::json(200, panelBody())});
        server.script("GET", "/tickets", {Reply::json(200, ticketsBody(10))});
        // Logged when the request reaches the server, so its place in the list shows whether the
        // session was dropped earlier or later.
        server.handle("POST", "/logout", [this](const ScriptedServer::Request &) {
            events << QStringLiteral("logout request");
            return Reply::json(500, "{}");
        });
    }
    // Leaving the argument out gives kUser; passing std::nullopt gives parameters without a
    // session, which is how a dropped session is handed back.
    UserPanelStateParams params(std::optional<Session> session = kUser)
    {
        return UserPanelStateParams{server.baseUrl(), &api, std::move(session)};
    }
    // A coroutine's parameters live in its own frame, so the fixture pointer and session stay
    // valid for the whole run. Captures of a coroutine lambda would instead depend on the lambda
    // object staying alive.
    static QCoro::Task<> storeSession(Fixture *f, std::optional<Session> s)
    {
        f->events << (s ? QStringLiteral("session stored") : QStringLiteral("session dropped"));
        // Done before the task finishes, so whoever awaits the callback goes on with the new
        // parameters already in place.
        if (f->handsBack)
            f->state->setParams(f->params(s));
        co_return;
    }
    void open(UserPanelStateParams p)
    {
        state = std::make_unique<UserPanelDesktopScreenState>(
            std::move(p), [this](std::optional<Session> s) { return storeSession(this, s); });
        // Connected before start(), so a signal sent during the first load would be logged as
        // well.
        QObject::connect(state.get(), &UserPanelDesktopScreenState::loginRequired, state.get(),
                         [this] { events << QStringLiteral("sign-in page"); });
        state->start();
    }
    // Both halves are needed: during a refresh the old overview is still there, and after a failed
    // first load the flag is down without any overview.
    bool loaded() const { return state->overview().has_value() && !state->isLoading(); }
};

} // namespace

// Lets the type be a test data column. The macro has to stand at global scope, hence after the
// unnamed namespace.
Q_DECLARE_METATYPE(std::optional<Session>)

class TestUserPanelState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withoutUsableSession_data() { UserPanelFixtures::addUnusableSessionRows(); }
    void withoutUsableSession()
    {
        QFETCH(std::optional<Session>, session);
        Fixture f;
        f.open(f.params(session));
        // Settling gives a wrongly started request time to arrive; without it the zero count below
        // could pass just because it was read too early.
        QVERIFY(TestTasks::settle());
        QVERIFY(!f.state->hasUsableSession());
        QVERIFY(!f.state->isLoading());
        QVERIFY(!f.state->overview());
        QCOMPARE(f.server.requests().size(), 0);
    }

    void loadsOverviewAndTheFirstThreeTickets()
    {
        Fixture f;
        f.open(f.params());
        // The flag is already up when start() returns, before the event loop has run.
        QVERIFY(f.state->isLoading());
        WAIT_FOR(f.loaded());
        QCOMPARE(f.state->overview()->displayName, std::optional<QString>(QStringLiteral("سارا")));
        QCOMPARE(f.state->recentTickets().size(), 3);
        QCOMPARE(f.state->recentTickets()[2].ticketId, 3);
        QVERIFY(!f.state->errorMessage());
        // value(0) yields a default request when none was made, so the check fails instead of
        // reading past the list.
        QCOMPARE(f.server.requestsTo("/tickets").value(0).queryValue("per_page"), QStringLiteral("3"));
        QCOMPARE(f.server.requestsTo("/tickets").value(0).queryValue("page"), QStringLiteral("1"));
    }

    void aFailedTicketRequestFailsTheLoadAndKeepsTheData()
    {
        Fixture f;
        f.open(f.params());
        WAIT_FOR(f.loaded());
        f.server.script("GET", "/tickets", {Reply::json(404, "{}")});
        // The panel half of this reload succeeds with a new name. The old name staying on show
        // proves that a good half is not applied when the ticket half fails.
        f.server.script("GET", "/userPanelData", {Reply::json(200, panelBody("دیگری"))});
        TestTasks::run(f.state->refreshOverview());
        QVERIFY(!f.state->isLoading());
        QCOMPARE(
            f.state->errorMessage(),
            std::optional<QString>(QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید.")));
        QCOMPARE(f.state->overview()->displayName, std::optional<QString>(QStringLiteral("سارا")));
        QCOMPARE(f.state->recentTickets().size(), 3);
    }

    void firstLoadFailureThenRetry()
    {
        Fixture f;
        // Replies are used up in order: the start gets the 404, the refresh the 200.
        f.server.script("GET", "/userPanelData", {Reply::json(404, "{}"), Reply::json(200, panelBody())});
        f.open(f.params());
        WAIT_FOR(f.state->errorMessage().has_value() && !f.state->isLoading());
        QVERIFY(!f.state->overview());
        TestTasks::run(f.state->refreshOverview());
        QVERIFY(f.loaded());
        QVERIFY(!f.state->errorMessage());
    }

    void reloadsOnlyOnAnotherBaseUserOrToken()
    {
        Fixture f;
        f.open(f.params());
        WAIT_FOR(f.loaded());
        QSignalSpy changes(f.state.get(), &UserPanelDesktopScreenState::changed);
        // Same user and token, with just the expiry changed and the base padded with blanks.
        // Neither counts as a different session.
        UserPanelStateParams p = f.params(Session{kUser.userId, kUser.sessionToken, QStringLiteral("2030-01-01")});
        p.apiBase = QStringLiteral("  ") + p.apiBase + QStringLiteral("  ");
        f.state->setParams(p);
        // New parameters are drawn again (the hosted screens get theirs), but nothing reloads.
        QCOMPARE(changes.size(), 1);
        f.state->setSection(Section::payments);
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count("/tickets"), 1);
        QVERIFY(!f.state->isLoading());
        f.state->setParams(f.params(Session{kUser.userId, QStringLiteral("tok-b"), std::nullopt}));
        QVERIFY(f.state->isLoading());
        WAIT_FOR(f.server.count("/tickets") == 2 && f.loaded());
        QCOMPARE(f.server.requestsTo("/tickets").last().header("x-qz-session"), QByteArray("tok-b"));
        QCOMPARE(f.state->section(), Section::payments);
    }

    // A load overtaken by one for another session changes nothing when it ends.
    void anOvertakenLoadIsDropped()
    {
        Fixture f;
        Reply slow = Reply::json(200, panelBody("قدیمی"));
        slow.delayBeforeHead = 400ms;
        f.server.script("GET", "/userPanelData", {slow, Reply::json(200, panelBody("تازه"))});
        f.open(f.params());
        // The first request has to take the slow reply before the parameters change, or the second
        // load could be given it instead.
        WAIT_FOR(f.server.count("/userPanelData") == 1);
        f.state->setParams(f.params(Session{kUser.userId, QStringLiteral("tok-b"), std::nullopt}));
        WAIT_FOR(f.loaded());
        QCOMPARE(f.state->overview()->displayName, std::optional<QString>(QStringLiteral("تازه")));
        // The overtaken answer has come (or its request was ended) by the time nothing is on its way.
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.state->overview()->displayName, std::optional<QString>(QStringLiteral("تازه")));
    }

    void signOut()
    {
        Fixture f;
        f.open(f.params());
        WAIT_FOR(f.loaded());
        f.state->setSection(Section::editProfile);
        // Started without waiting for its end, so that the flag can be seen while the sign-out is
        // still running.
        Detached::run(f.state.get(), f.state->logout());
        QVERIFY(f.state->isLoggingOut());
        WAIT_FOR(f.events.contains(QStringLiteral("sign-in page")));
        QVERIFY(!f.state->isLoggingOut());
        // The local session goes first; the failing request changes nothing; then the sign-in page.
        QCOMPARE(f.events, (QStringList{"session dropped", "logout request", "sign-in page"}));
        // The session is dropped before this request goes out, yet it carries the old token, so
        // logout() must take the token before it calls the callback.
        QCOMPARE(f.server.requestsTo("/logout").value(0).header("x-qz-session"), QByteArray("tok-a"));
        QVERIFY(!f.state->hasUsableSession());
        QVERIFY(!f.state->overview());
        QVERIFY(f.state->recentTickets().isEmpty());
        // The part chosen outlives the session.
        QCOMPARE(f.state->section(), Section::editProfile);
    }

    void signOutWithBlankBaseSendsNothing()
    {
        Fixture f;
        UserPanelStateParams p = f.params();
        p.apiBase = QStringLiteral("  ");
        f.open(p);
        TestTasks::run(f.state->logout());
        QCOMPARE(f.server.count("/logout"), 0);
        QCOMPARE(f.events, (QStringList{"session dropped", "sign-in page"}));
    }

    void secondSignOutDoesNothing()
    {
        Fixture f;
        Reply slow = Reply::json(200, R"({"status":true})");
        slow.delayBeforeHead = 300ms;
        // Replaces the fixture's logging handler, which is why "logout request" is missing from
        // the expected events.
        f.server.script("POST", "/logout", {slow});
        f.handsBack = false; // the shell keeps the session
        f.open(f.params());
        WAIT_FOR(f.loaded());
        Detached::run(f.state.get(), f.state->logout());
        QVERIFY(f.state->isLoggingOut());
        // The session was not taken away from the state, so it is the sign-out in progress that
        // must stop this second call.
        TestTasks::run(f.state->logout());
        WAIT_FOR(f.events.contains(QStringLiteral("sign-in page")));
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count("/logout"), 1);
        QCOMPARE(f.events, (QStringList{"session dropped", "sign-in page"}));
    }

    void recentTicketHandOff()
    {
        Fixture f;
        f.open(f.params());
        WAIT_FOR(f.loaded());
        QSignalSpy changes(f.state.get(), &UserPanelDesktopScreenState::changed);
        f.state->openRecentTicket(f.state->recentTickets()[1]);
        QCOMPARE(changes.size(), 1); // one rebuild
        QCOMPARE(f.state->section(), Section::tickets);
        QCOMPARE(f.state->externalTicketId(), std::optional<qint64>(2));
        QCOMPARE(f.state->ticketRequestSerial(), 1);
        f.state->setSection(Section::overview);
        // The same ticket again: externalTicketId stays 2 while the serial goes from 1 to 2, so a
        // reader can tell a repeated request from an old one.
        f.state->openRecentTicket(f.state->recentTickets()[1]);
        QCOMPARE(f.state->ticketRequestSerial(), 2);
        QCOMPARE(f.state->section(), Section::tickets);
        // Choosing the part selects it without handing a ticket over.
        f.state->setSection(Section::tickets);
        QCOMPARE(f.state->ticketRequestSerial(), 2);
        QCOMPARE(f.server.count("/tickets"), 1);
    }

    void sectionLabels()
    {
        QCOMPARE(UserPanelDesktopScreenState::sectionLabel(Section::overview), QStringLiteral("نمای کلی"));
        // The escape is a zero-width non-joiner, which could not be seen if typed directly.
        QCOMPARE(UserPanelDesktopScreenState::sectionLabel(Section::tickets), QStringLiteral("تیکت\u200Cها"));
        QCOMPARE(UserPanelDesktopScreenState::sectionLabel(Section::lists), QStringLiteral("لیست\u200Cها"));
        QCOMPARE(UserPanelDesktopScreenState::sectionLabel(Section::requests), QStringLiteral("درخواست\u200Cها"));
        QCOMPARE(UserPanelDesktopScreenState::sectionLabel(Section::editProfile), QStringLiteral("ویرایش اطلاعات"));
    }
};

QTEST_GUILESS_MAIN(TestUserPanelState)
#include "tst_user_panel_state.moc"
