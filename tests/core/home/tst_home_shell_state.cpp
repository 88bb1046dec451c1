/*
 * Runs the home shell's state against scripted servers, a persisted store and, where timing
 * matters, a manually advanced clock. A session is usually written to the store first, then read
 * by start or loadSession; probes and invalidation signals may end it, which must show in memory,
 * in the store and as a notice. Subscription days, update checks and menu taxonomy arrive as
 * separate answers, and late ones must not overwrite newer state. Notices are recorded by signal
 * spies attached before the action that may raise them.
 */
#include "features/home/home_shell_state.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "test_home.h"
#include "settle.h"

#include <QSignalSpy>
#include <QtTest>

using Reply = ScriptedServer::Reply;

namespace {

// Writes the state through a store object of its own, so the shell under test has to read it back
// from storage. The payload is a marker: a test that ends the session can check that the rest of
// the stored state survived.
void storeSession(const QString &apiBase, std::optional<Session> session)
{
    PersistedState state;
    state.apiBase = apiBase;
    state.session = std::move(session);
    state.homePayload = QStringLiteral("{\"keep\":true}");
    PersistedStateStore().saveNow(state);
}

// User 42 with token "tok" is what the signal rows are matched against and what the subscription
// request must send as its header.
Session demo()
{
    return Session{42, QStringLiteral("tok"), std::nullopt};
}

} // namespace

class TestHomeShellState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before each test function and before each data row, so the variable is
    // the same for all of them whatever the surrounding environment held.
    void init() { qputenv("TARVIO_API_BASE", ""); }
    void invalidProbeEndsTheSession();
    void validSessionKeepsProbing();
    void invalidSessionStartsNoProbe();
    void signals_data();
    void signals();
    void signalBeforeSessionLoadedIsIgnored();
    void answersOfOneDeadSessionEndItOnce();
    void storesAreSerialised();
    void subscriptionDays_data();
    void subscriptionDays();
    void updateCheck_data();
    void updateCheck();
    void updateOfferShowsTheDialog();
    void daysOfAnEndedSessionAreDropped();
    void menusFromTaxonomy();
    void taxonomyForAnOlderBaseIsDropped();
};

void TestHomeShellState::invalidProbeEndsTheSession()
{
    // Locals are destroyed in reverse order, so the state goes away before the server, the clock
    // and the home it works with. Keep the state declared after them.
    TestHome home;
    ManualScheduler clock(false);
    ScriptedServer server;
    // The 401 status comes with a session code in the body; together they are the answer that ends
    // the session here.
    server.script("GET", "/userData", {Reply::json(401, R"({"code":"qz_session_invalid"})")});
    storeSession(server.baseUrl(), demo());
    HomeShellState state(server.baseUrl());
    QSignalSpy notices(&state, &HomeShellState::noticeRequested);
    state.start();
    // Once the notice is out, the session must already be gone from memory and from the store,
    // since the checks below do not wait any further.
    WAIT_FOR(notices.size() == 1);
    QCOMPARE(notices[0][0].toString(), HomeShellState::kSessionEndedNotice);
    QVERIFY(!state.hasValidSession());
    QVERIFY(!state.probeRunning());
    QCOMPARE(state.accountLabel(), QStringLiteral("مهمان"));
    const PersistedState stored = PersistedStateStore().loadNow();
    QVERIFY(!stored.session);
    QCOMPARE(stored.homePayload.value_or(QString()), QStringLiteral("{\"keep\":true}")); // only the session changed
    // One request only: the probe that ended the session is not followed by another.
    QCOMPARE(server.count("/userData"), 1);
}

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
    WAIT_FOR(server.count("/userData") == 1 && !state.probeInFlight());
    QCOMPARE(state.accountLabel(), QStringLiteral("کاربر #42"));
    // Together with the single second below this makes 30 seconds after the first answer. At 29
    // nothing may be sent; settling first gives a premature request time to show up.
    clock.advance(std::chrono::seconds(29));
    QVERIFY(TestTasks::settle());
    QCOMPARE(server.count("/userData"), 1);
    clock.advance(std::chrono::seconds(1));
    WAIT_FOR(server.count("/userData") == 2);
    // A valid answer leaves the probe loop running rather than ending it after the second request.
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
    HomeShellState state(server.baseUrl());
    state.start();
    // Settling comes before the zero count, so a request that was merely slow to leave would still
    // be noticed.
    QVERIFY(TestTasks::settle());
    QVERIFY(!state.probeRunning());
    // User id 0 makes the stored session count as none, so the label is the guest one although a
    // token is present.
    QCOMPARE(state.accountLabel(), QStringLiteral("مهمان"));
    QCOMPARE(server.count("/userData"), 0);
}

void TestHomeShellState::signals_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<qint64>("userId"); // -1: none
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("endsSession");
    // An empty notice stands for no notice at all, which the test maps to the same empty string.
    QTest::addColumn<QString>("notice");
    QTest::newRow("other token") << "other" << qint64(-1) << "x" << false << "";
    // The token matches, but a positive user id other than 42 is enough to keep the session.
    QTest::newRow("other positive user") << "tok" << qint64(7) << "x" << false << "";
    // Token and message are both trimmed: " tok " matches "tok", and " bye " is shown as "bye".
    QTest::newRow("same user, message") << " tok " << qint64(42) << " bye " << true << "bye";
    // Without a user id the token alone decides.
    QTest::newRow("no user id") << "tok" << qint64(-1) << "m" << true << "m";
    QTest::newRow("user id 0, blank message")
        << "tok" << qint64(0) << "  " << true << HomeShellState::kSessionEndedNotice;
    // The service's words are shown as it sent them, also when they only ask the user to sign in.
    QTest::newRow("a request to sign in")
        << "tok" << qint64(-1) << " لطفا ابتدا وارد شوید " << true << "لطفا ابتدا وارد شوید";
    QTest::newRow("login required") << "tok" << qint64(42) << "Login required." << true << "Login required.";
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
    // Only -1 leaves the id unset. The row with 0 does set it, which checks that 0 is treated like
    // a missing id and not as a different user.
    if (userId >= 0)
        s.userId = userId;
    s.message = message;
    TestTasks::run(state.onSessionInvalidated(s));
    QCOMPARE(!state.hasValidSession(), endsSession);
    // Memory and store must agree once the task has finished, both when the session ends and when
    // it is kept.
    QCOMPARE(!PersistedStateStore().loadNow().session, endsSession);
    QCOMPARE(notices.isEmpty() ? QString() : notices[0][0].toString(), notice);
}

void TestHomeShellState::signalBeforeSessionLoadedIsIgnored()
{
    TestHome home;
    ManualScheduler clock(false);
    storeSession(QString(), demo());
    HomeShellState state{QString()};
    SessionInvalidationSignal s;
    s.sessionToken = QStringLiteral("tok");
    // Nothing is loaded yet for the token to match, so the signal must leave the store alone. Had
    // it cleared the stored session, the load that follows would find none.
    TestTasks::run(state.onSessionInvalidated(s));
    TestTasks::run(state.loadSession());
    QVERIFY(state.hasValidSession());
}

// A stored session the service no longer knows, refused by every screen that loads at start-up:
// it is ended once, with one notice: the words of the first answer that ended it.
void TestHomeShellState::answersOfOneDeadSessionEndItOnce()
{
    TestHome home;
    ManualScheduler clock(false);
    storeSession(QStringLiteral("http://127.0.0.1:1"), demo());
    HomeShellState state{QString()};
    QSignalSpy notices(&state, &HomeShellState::noticeRequested);
    TestTasks::run(state.loadSession());
    QVERIFY(state.hasValidSession());
    // QCoro tasks begin running when called, so all three signals are under way before the first
    // one is waited for. Waiting inside the loop would test them one after another instead.
    std::vector<QCoro::Task<>> answers;
    for (const QString &message :
         {QStringLiteral("لطفا ابتدا وارد شوید"), QString(), QStringLiteral("Session expired")}) {
        SessionInvalidationSignal s;
        s.sessionToken = QStringLiteral("tok");
        s.message = message;
        answers.push_back(state.onSessionInvalidated(s));
    }
    for (QCoro::Task<> &answer : answers)
        TestTasks::run(std::move(answer));
    QVERIFY(!state.hasValidSession());
    // The second signal has an empty message and the third a different one; neither may add a
    // notice or replace the first text.
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices[0][0].toString(), QStringLiteral("لطفا ابتدا وارد شوید"));
}

void TestHomeShellState::storesAreSerialised()
{
    TestHome home;
    ManualScheduler clock(false);
    HomeShellState state{QString()};
    // An invalidation's store and a sign-in's store started back to back: the later one decides.
    auto first = state.persistSession(std::nullopt);
    auto second = state.persistSession(demo());
    TestTasks::run(std::move(first));
    TestTasks::run(std::move(second));
    // Checks the store as well as memory, because writes finishing in the wrong order could leave
    // the store without a session while memory still holds user 42. The value_or fallback turns a
    // missing session into a failed comparison instead of reading an empty optional.
    QCOMPARE(PersistedStateStore().loadNow().session.value_or(Session()).userId, 42);
    QCOMPARE(state.session().value_or(Session()).userId, 42);
}

void TestHomeShellState::subscriptionDays_data()
{
    QTest::addColumn<QByteArray>("days");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("label");
    // A null byte array means the field is left out of the answer. Zero days gives the purchase
    // label, and a positive count gives the renewal label.
    QTest::newRow("absent") << QByteArray() << 0 << "خرید اشتراک";
    QTest::newRow("negative") << QByteArray("-5") << 0 << "خرید اشتراک";
    QTest::newRow("one") << QByteArray("1") << 1 << "تمدید اشتراک";
    // Counts are clamped to 0 through 99999, so -5 becomes 0 and 100000 becomes 99999.
    QTest::newRow("too many") << QByteArray("100000") << 99999 << "تمدید اشتراک";
}

void TestHomeShellState::subscriptionDays()
{
    QFETCH(QByteArray, days);
    QFETCH(int, expected);
    QFETCH(QString, label);
    TestHome home;
    ManualScheduler clock(false);
    ScriptedServer server;
    server.script("GET", "/userData", {Reply::json(200, R"({"status":true})")});
    // The bytes are pasted in as a bare number, so "-5" gives {"status":true,"days":-5}.
    const QByteArray body =
        days.isNull() ? QByteArray(R"({"status":true})") : "{\"status\":true,\"days\":" + days + "}";
    server.script("GET", "/subscribers", {Reply::json(200, body)});
    storeSession(server.baseUrl(), demo());
    HomeShellState state(server.baseUrl());
    // Loading the session is enough to ask for the days; start is not needed.
    TestTasks::run(state.loadSession());
    WAIT_FOR(server.count("/subscribers") == 1);
    // The count above rises when the request is received, so the answer still needs time to be
    // applied.
    QVERIFY(TestTasks::settle());
    QCOMPARE(state.subscriptionDays(), expected);
    QCOMPARE(state.subscriptionLabel(), label);
    QCOMPARE(server.requestsTo("/subscribers").value(0).header("x-qz-session"), QByteArray("tok"));
}

void TestHomeShellState::updateCheck_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("notice");
    // U+200C is the zero-width non-joiner used in Persian spelling. The text must contain it, or
    // the comparison fails although both strings look alike.
    QTest::newRow("manual, up to date") << true << 200 << QString::fromUtf16(u"نسخه فعلی برنامه به\u200Cروز است.");
    // An automatic check stays silent whether it finds nothing or fails; only a manual one tells
    // the user the result.
    QTest::newRow("automatic, up to date") << false << 200 << QString();
    QTest::newRow("manual, failure") << true << 500 << "بررسی بروزرسانی انجام نشد. دوباره تلاش کنید.";
    QTest::newRow("automatic, failure") << false << 404 << QString();
}

void TestHomeShellState::updateCheck()
{
    QFETCH(bool, manual);
    QFETCH(int, status);
    QFETCH(QString, notice);
    TestHome home;
    ManualScheduler clock(true);
    ScriptedServer server;
    // The body is the same for each status, so failure is decided by the status alone. Version
    // 1.0.0 is not an offer, which is why the dialog must stay closed in every row.
    server.script("GET", "/updateapp", {Reply::json(status, R"({"version":"1.0.0","force":false})")});
    HomeShellState state(server.baseUrl());
    bool dialogShown = false;
    state.setUpdateDialog([&dialogShown](AppUpdateInfo) -> QCoro::Task<std::optional<QString>> {
        dialogShown = true;
        co_return std::nullopt;
    });
    QSignalSpy notices(&state, &HomeShellState::noticeRequested);
    TestTasks::run(state.checkForUpdates(manual));
    QCOMPARE(notices.isEmpty() ? QString() : notices[0][0].toString(), notice);
    QVERIFY(!dialogShown);
    // The silent automatic failure must leave a report too. It is waited for, as it may be written
    // after the check itself has finished.
    if (status != 200) {
        // The failure was reported as "error" from "update_check" (kept on disk: nothing acknowledges it here).
        WAIT_FOR(home.read(".tarvio-desktop/pending_bug_reports.jsonl").contains("update_check"));
    }
}

void TestHomeShellState::updateOfferShowsTheDialog()
{
    TestHome home;
    ManualScheduler clock(true);
    ScriptedServer server;
    // Version 9.0.0 counts as newer, so this answer leads to the dialog, unlike the 1.0.0 of the
    // previous test.
    server.script("GET", "/updateapp",
                  {Reply::json(200, R"({"version":"9.0.0","force":true,"update_url":"https:x/a.exe"})")});
    HomeShellState state(server.baseUrl());
    int shown = 0;
    // The text the dialog returns becomes the notice after trimming; returning nullopt, as in the
    // test before, gives none.
    state.setUpdateDialog([&shown](AppUpdateInfo info) -> QCoro::Task<std::optional<QString>> {
        ++shown;
        Q_UNUSED(info);
        co_return QStringLiteral(" نصب شد ");
    });
    QSignalSpy notices(&state, &HomeShellState::noticeRequested);
    state.afterFirstFrame();
    state.afterFirstFrame(); // one automatic check per shell
    WAIT_FOR(notices.size() == 1);
    QCOMPARE(shown, 1);
    QCOMPARE(notices[0][0].toString(), QStringLiteral("نصب شد"));
}

void TestHomeShellState::daysOfAnEndedSessionAreDropped()
{
    TestHome home;
    ManualScheduler clock(false);
    ScriptedServer server;
    server.script("GET", "/userData", {Reply::json(200, R"({"status":true})")});
    // The delay keeps the answer back long enough for the session to end between the request and
    // its reply.
    Reply late = Reply::json(200, R"({"status":true,"days":30})");
    late.delayBeforeHead = std::chrono::milliseconds(300);
    server.script("GET", "/subscribers", {late});
    storeSession(server.baseUrl(), demo());
    HomeShellState state(server.baseUrl());
    TestTasks::run(state.loadSession());
    WAIT_FOR(server.count("/subscribers") == 1);
    TestTasks::run(state.persistSession(std::nullopt)); // signed out while the days were asked
    QVERIFY(TestTasks::settle());
    // Applied late, the answer would give 30 days and the renewal label to a shell with no
    // session.
    QCOMPARE(state.subscriptionDays(), 0);
    QCOMPARE(state.subscriptionLabel(), QStringLiteral("خرید اشتراک"));
}

void TestHomeShellState::menusFromTaxonomy()
{
    TestHome home;
    ScriptedServer server;
    // Blank names and slugs, repeated slugs and names, ids standing in for slugs.
    server.script("GET", "/taxTv", {Reply::json(200, R"({
        "category":{"title":"c","items":[{"slug":"action","name":" Action "},{"slug":"action","name":"Again"},
                                         {"slug":" ","name":"No slug"},{"slug":"drama","name":"  "},
                                         {"term_id":7,"name":"By id"}]},
        "genre":{"title":"g","items":[{"name":"Drama"},{"name":" Drama "},{"name":""},{"slug":"x"},{"name":"War"}]},
        "genreseries":{"title":"s","items":[{"name":"Crime"}]},
        "country":{"title":"k","items":[{"name":"ایران","slug":"iran"}]},
        "language":{"title":"l","items":[]}})")});
    HomeShellState state(server.baseUrl());
    QSignalSpy changed(&state, &HomeShellState::changed);
    TestTasks::run(state.loadMenuTaxonomy());
    // All menus arrive as one change, so listeners do not redraw once per list.
    QCOMPARE(changed.size(), 1);
    using S = TopCommandArchiveSection;
    const ShellMenus menus = state.menuLists();
    // Names are trimmed and the first entry of a slug wins, so "Again" is dropped. Entries with a
    // blank slug or a blank name go too, while term id 7 serves as the slug "7".
    QCOMPARE(menus.categoryItems,
             (QList<TopCommandArchiveSelection>{{S::categories, "Action", "action"}, {S::categories, "By id", "7"}}));
    // Genres use the name as their value, so the entry with only a slug is dropped and " Drama "
    // counts as a repeat of "Drama" after trimming.
    QCOMPARE(menus.movieGenreItems,
             (QList<TopCommandArchiveSelection>{{S::movieArchive, "Drama", "Drama"}, {S::movieArchive, "War", "War"}}));
    QCOMPARE(menus.seriesGenreItems, (QList<TopCommandArchiveSelection>{{S::seriesArchive, "Crime", "Crime"}}));
    // The slug "iran" is ignored: countries are selected by name, as genres are.
    QCOMPARE(menus.countryItems, (QList<TopCommandArchiveSelection>{{S::countries, "ایران", "ایران"}}));
    QVERIFY(menus.languageItems.isEmpty());
}

void TestHomeShellState::taxonomyForAnOlderBaseIsDropped()
{
    TestHome home;
    ScriptedServer oldServer, newServer;
    Reply late = Reply::json(200, R"({"genre":{"title":"g","items":[{"name":"Old"}]}})");
    late.delayBeforeHead = std::chrono::milliseconds(400);
    oldServer.script("GET", "/taxTv", {late});
    // The new base fails on purpose, so any genre in the menus could only have come from the old
    // one.
    newServer.script("GET", "/taxTv", {Reply::json(500, "{}")});
    HomeShellState state(oldServer.baseUrl());
    state.start();
    // The old request must be on its way before the base changes; otherwise there would be no late
    // answer to drop.
    WAIT_FOR(oldServer.count("/taxTv") == 1);
    state.setApiBase(newServer.baseUrl(), true);
    WAIT_FOR(newServer.count("/taxTv") == 1);
    QVERIFY(TestTasks::settle()); // the old base's answer has arrived by now
    QVERIFY(state.menuLists().movieGenreItems.isEmpty());

    // The same base asked again gets its answer applied.
    HomeShellState fresh(oldServer.baseUrl());
    // Shows that the old server's answer is usable by itself, so the empty menu above is due to
    // the change of base and not to the data.
    TestTasks::run(fresh.loadMenuTaxonomy());
    QCOMPARE(fresh.menuLists().movieGenreItems.size(), 1);
}

QTEST_GUILESS_MAIN(TestHomeShellState)
#include "tst_home_shell_state.moc"
