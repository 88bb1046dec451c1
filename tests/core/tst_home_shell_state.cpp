/*
 * Checks how HomeShellState loads, probes, ends and stores a session, and how its sidebar reacts
 * to the pointer. The session tests work in a TestHome. Most put a session on disk with
 * storeSession first, then let the state load it. Replies come from a ScriptedServer and time from
 * a ManualScheduler, so a delay passes only when a test advances it. Outcomes are read in the
 * state, in the stored file, and in the notices or requests counted.
 */
#include "features/home/home_shell_state.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "scripted_server.h"
#include "test_home.h"

#include <QSignalSpy>
#include <QtTest>

using Reply = ScriptedServer::Reply;

namespace {

// homePayload is a marker that has nothing to do with the session: reading it back shows whether a
// later store touched more than the session.
void storeSession(const QString &apiBase, std::optional<Session> session)
{
    PersistedState state;
    state.apiBase = apiBase;
    state.session = std::move(session);
    state.homePayload = QStringLiteral("{\"keep\":true}");
    PersistedStateStore().saveNow(state);
}

// The rows of signals_data and the account label below depend on this id 42 and token "tok".
Session demo()
{
    return Session{42, QStringLiteral("tok"), std::nullopt};
}

} // namespace

class TestHomeShellState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls init before every test function and every data row, so a value inherited from
    // the shell is overwritten each time.
    void init() { qputenv("TARVIO_API_BASE", ""); }
    void invalidProbeEndsTheSession();
    void validSessionKeepsProbing();
    void invalidSessionStartsNoProbe();
    void signals_data();
    void signals();
    void signalBeforeSessionLoadedIsIgnored();
    void storesAreSerialised();
    void sidebarHover();
};

void TestHomeShellState::invalidProbeEndsTheSession()
{
    TestHome home;
    ManualScheduler clock(false);
    ScriptedServer server;
    server.script("GET", "/userData", {Reply::json(401, R"({"code":"qz_session_invalid"})")});
    storeSession(server.baseUrl(), demo());
    HomeShellState state(server.baseUrl());
    QSignalSpy notices(&state, &HomeShellState::noticeRequested);
    state.start();
    // The stored file is read below with no further wait, so the session must be gone from disk by
    // the time this wait ends.
    QVERIFY(TestTasks::waitUntil([&] { return notices.size() == 1; }));
    QCOMPARE(notices[0][0].toString(), HomeShellState::kSessionEndedNotice);
    QVERIFY(!state.hasValidSession());
    QVERIFY(!state.probeRunning());
    QCOMPARE(state.accountLabel(), QStringLiteral("مهمان"));
    const PersistedState stored = PersistedStateStore().loadNow();
    QVERIFY(!stored.session);
    QCOMPARE(stored.homePayload.value_or(QString()), QStringLiteral("{\"keep\":true}")); // only the session changed
    // One request in all: the refusal was not followed by another probe.
    QCOMPARE(server.count("/userData"), 1);
}

// The first probe goes out at the start and the next 30 s later: 29 s bring nothing, one more
// second brings the second.
void TestHomeShellState::validSessionKeepsProbing()
{
    TestHome home;
    ManualScheduler clock(false);
    ScriptedServer server;
    server.script("GET", "/userData", {Reply::json(200, R"({"status":true})")});
    storeSession(server.baseUrl(), demo());
    HomeShellState state(server.baseUrl());
    state.start();
    // The first probe has answered (not only been received) before the clock moves on.
    QVERIFY(TestTasks::waitUntil([&] { return server.count("/userData") == 1 && !state.probeInFlight(); }));
    QCOMPARE(state.accountLabel(), QStringLiteral("کاربر #42"));
    clock.advance(std::chrono::seconds(29));
    // The clock is manual but the request is real traffic, so a probe sent too early gets 20 ms to
    // reach the server and be counted.
    QTest::qWait(20);
    QCOMPARE(server.count("/userData"), 1);
    clock.advance(std::chrono::seconds(1));
    QVERIFY(TestTasks::waitUntil([&] { return server.count("/userData") == 2; }));
    QVERIFY(state.probeRunning());
}

void TestHomeShellState::invalidSessionStartsNoProbe()
{
    TestHome home;
    ManualScheduler clock(false);
    ScriptedServer server;
    // Written by hand: the store itself never writes an invalid session.
    home.write(".tarvio-desktop/config.json",
               QByteArray(R"({"apiBase":null,"session":{"userId":0,"sessionToken":"t"},"homePayload":null})"));
    // The stored apiBase is null, so the address is handed in here: a probe sent by mistake would
    // reach this server and show in its count.
    HomeShellState state(server.baseUrl());
    state.start();
    // That nothing happens cannot be waited for, hence a fixed pause.
    QTest::qWait(30);
    QVERIFY(!state.probeRunning());
    QCOMPARE(state.accountLabel(), QStringLiteral("مهمان"));
    QCOMPARE(server.count("/userData"), 0);
}

void TestHomeShellState::signals_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<qint64>("userId"); // -1: none
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("endsSession");
    QTest::addColumn<QString>("notice");
    QTest::newRow("other token") << "other" << qint64(-1) << "x" << false << "";
    QTest::newRow("other positive user") << "tok" << qint64(7) << "x" << false << "";
    // Token and message are both compared trimmed: " tok " matches "tok" and the notice is "bye".
    QTest::newRow("same user, message") << " tok " << qint64(42) << " bye " << true << "bye";
    QTest::newRow("no user id") << "tok" << qint64(-1) << "m" << true << "m";
    // Id 0 does not count as another user, unlike 7 above, and a blank message gives way to the
    // standard notice.
    QTest::newRow("user id 0, blank message") << "tok" << qint64(0) << "  " << true << HomeShellState::kSessionEndedNotice;
}

void TestHomeShellState::signals()
{
    QFETCH(QString, token);
    QFETCH(qint64, userId);
    QFETCH(QString, message);
    QFETCH(bool, endsSession);
    QFETCH(QString, notice);
    TestHome home;
    ManualScheduler clock(false);
    storeSession(QStringLiteral("http://127.0.0.1:1"), demo());
    HomeShellState state{QString()}; // no API base: no probe traffic
    QSignalSpy notices(&state, &HomeShellState::noticeRequested);
    TestTasks::run(state.loadSession());
    QVERIFY(state.hasValidSession());
    SessionInvalidationSignal s;
    s.sessionToken = token;
    // The row value -1 leaves userId unset, so the token alone has to match.
    if (userId >= 0)
        s.userId = userId;
    s.message = message;
    TestTasks::run(state.onSessionInvalidated(s));
    QCOMPARE(!state.hasValidSession(), endsSession);
    // Memory and disk must agree: a session ended only in memory would be back at the next start.
    QCOMPARE(!PersistedStateStore().loadNow().session, endsSession);
    QCOMPARE(notices.isEmpty() ? QString() : notices[0][0].toString(), notice);
}

// The token would match the stored session, but nothing is loaded yet to compare it with, so the
// session loaded afterwards stays.
void TestHomeShellState::signalBeforeSessionLoadedIsIgnored()
{
    TestHome home;
    ManualScheduler clock(false);
    storeSession(QString(), demo());
    HomeShellState state{QString()};
    SessionInvalidationSignal s;
    s.sessionToken = QStringLiteral("tok");
    TestTasks::run(state.onSessionInvalidated(s));
    TestTasks::run(state.loadSession());
    QVERIFY(state.hasValidSession());
}

void TestHomeShellState::storesAreSerialised()
{
    TestHome home;
    ManualScheduler clock(false);
    HomeShellState state{QString()};
    // An invalidation's store and a sign-in's store started back to back: the later one decides.
    auto first = state.persistSession(std::nullopt);
    // Both tasks exist before either is run to its end, so the order of the calls has to decide,
    // on disk and in memory.
    auto second = state.persistSession(demo());
    TestTasks::run(std::move(first));
    TestTasks::run(std::move(second));
    QCOMPARE(PersistedStateStore().loadNow().session.value_or(Session()).userId, 42);
    QCOMPARE(state.session().value_or(Session()).userId, 42);
}

// Expanding takes 150 ms of hover and collapsing 230 ms of absence; crossing back in time cancels
// the pending change.
void TestHomeShellState::sidebarHover()
{
    ManualScheduler clock(false);
    HomeShellState state{QString()};
    state.handleSidebarEnter();
    clock.advance(std::chrono::milliseconds(100));
    state.handleSidebarExit(); // crossed in under 150 ms
    // 300 ms after the enter, an expansion that the exit had not cancelled would have shown.
    clock.advance(std::chrono::milliseconds(200));
    QVERIFY(!state.sidebarExpanded());
    state.handleSidebarEnter();
    clock.advance(std::chrono::milliseconds(150));
    QVERIFY(state.sidebarExpanded());
    state.handleSidebarExit();
    clock.advance(std::chrono::milliseconds(200));
    state.handleSidebarEnter(); // back within 230 ms
    // The exit's collapse had 30 ms left at the return; 500 ms more prove it was dropped.
    clock.advance(std::chrono::milliseconds(500));
    QVERIFY(state.sidebarExpanded());
    state.handleSidebarExit();
    clock.advance(std::chrono::milliseconds(230));
    QVERIFY(!state.sidebarExpanded());
}

QTEST_GUILESS_MAIN(TestHomeShellState)
#include "tst_home_shell_state.moc"
