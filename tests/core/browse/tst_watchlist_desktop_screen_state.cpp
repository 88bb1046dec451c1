/*
 * Drives WatchlistDesktopScreenState through real requests to a local scripted server and checks
 * what it shows, sends and signals. A test builds its own Fixture, scripts the answers, then
 * passes inputs to setInputs(), which starts the load, and waits for the list to appear before
 * acting on it. Some effects are checked right after the call, with no wait, because the state
 * must set them before it returns. Where a request must not be sent, the test lets pending work
 * settle before it counts what reached the server.
 */
#include "features/browse/watchlist_desktop_screen_state.h"

#include "core/services/desktop_api_service.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "reply_hold.h"
#include "settle.h"
#include "watchlist_fixtures.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;
using View = WatchlistDesktopScreenState::View;

// The watchlist's state against a scripted server: nothing before the first inputs, paging by the
// distance the view reports, the inputs that start over, and removal by title id.
namespace {

using namespace WatchlistFixtures;

// Member order matters: state is declared after server and api, so it is destroyed before the
// service whose address the inputs give it.
struct Fixture
{
    ScriptedServer server;
    DesktopApiService api;
    WatchlistDesktopScreenState state;
    std::optional<int> remaining = 5000;
    QStringList notices;
    int signIns = 0;

    Fixture()
    {
        // The callback reads the member when it is called, so a test moves the view by assigning
        // remaining, without another setView().
        state.setView(nullptr, [this] { return remaining; });
        QObject::connect(&state, &WatchlistDesktopScreenState::noticeRequested, &state,
                         [this](const QString &t) { notices << t; });
        QObject::connect(&state, &WatchlistDesktopScreenState::loginRequired, &state, [this] { ++signIns; });
    }
    // Two calls with the same arguments give equal inputs. Passing std::nullopt means signed out,
    // and another tick asks for a reload.
    SessionScreenInputs inputs(std::optional<Session> session = kSession, int tick = 1)
    {
        return {server.baseUrl(), &api, std::move(session), tick};
    }
    // A reference into the live list, not a copy: what it shows changes with each load and
    // removal.
    const QList<QueryMediaItem> &items() const { return state.paging().items; }
    QList<qint64> ids() const
    {
        QList<qint64> out;
        for (const QueryMediaItem &item : items())
            out << item.postId;
        return out;
    }
};

} // namespace

class TestWatchlistDesktopScreenState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingBeforeTheFirstInputs();
    void pagesByTheDistanceToTheEnd();
    void sameInputsDoNotReload();
    void removal_data();
    void removal();
    void repeatedRemovalSendsOneRequest();
    void removalWithoutSessionAsksForSignIn();
    void startingOverForgetsTheRemovalsUnderWay_data();
    void startingOverForgetsTheRemovalsUnderWay();
};

void TestWatchlistDesktopScreenState::nothingBeforeTheFirstInputs()
{
    Fixture f;
    f.server.script("GET", "/watchlist", {Reply::json(200, entries(1, 3))});
    QCOMPARE(f.state.view(), View::signIn);
    // Gives a stray request time to arrive; without it the zero below would prove nothing.
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.server.count("/watchlist"), 0);
    // The first inputs start it, even with the counter at its first value.
    f.state.setInputs(f.inputs(kSession, 0));
    QCOMPARE(f.state.view(), View::firstPageSpinner);
    WAIT_FOR(f.state.view() == View::grid);
    QCOMPARE(f.ids(), (QList<qint64>{1, 2, 3}));
}

void TestWatchlistDesktopScreenState::pagesByTheDistanceToTheEnd()
{
    Fixture f;
    // A full page of 40, then a short one of 5 with ids 41 to 45, so the list ends at 40 + 5 = 45
    // and no further page is expected.
    f.server.script("GET", "/watchlist", {Reply::json(200, entries(1, 40)), Reply::json(200, entries(41, 5))});
    f.state.setInputs(f.inputs());
    WAIT_FOR(f.items().size() == 40);
    QCOMPARE(f.server.requestsTo("/watchlist").value(0).rawQuery, QStringLiteral("userID=42&page=1&per_page=40"));
    // The limit is exclusive: a distance equal to kNextPageDistance loads nothing, one less starts
    // the next page.
    f.remaining = WatchlistDesktopScreenState::kNextPageDistance;
    f.state.checkNearEnd();
    QVERIFY(!f.state.paging().loadingMore);
    f.remaining = WatchlistDesktopScreenState::kNextPageDistance - 1;
    f.state.checkNearEnd();
    QVERIFY(f.state.paging().loadingMore);
    WAIT_FOR(f.items().size() == 45);
    QCOMPARE(f.server.requestsTo("/watchlist").value(1).queryValue("page"), QStringLiteral("2"));
    QVERIFY(!f.state.paging().hasMore);
    // The distance is still below the limit here, so only hasMore being false holds back a third
    // request.
    f.state.checkNearEnd();
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.server.count("/watchlist"), 2);
}

void TestWatchlistDesktopScreenState::sameInputsDoNotReload()
{
    Fixture f;
    f.server.script("GET", "/watchlist", {Reply::json(200, entries(1, 2))});
    f.state.setInputs(f.inputs());
    WAIT_FOR(f.state.view() == View::grid);
    // Compared relatively: the test relies on one start adding exactly one, not on the number the
    // first load leaves.
    const quint64 starts = f.state.generation();
    // Blanks around the base and another expiry change nothing; a new tick reloads.
    SessionScreenInputs same = f.inputs(Session{42, QStringLiteral("tok-42"), QStringLiteral("2030")});
    same.apiBase = QStringLiteral("  ") + same.apiBase + QStringLiteral(" ");
    f.state.setInputs(same);
    QCOMPARE(f.state.generation(), starts);
    f.state.setInputs(f.inputs(kSession, 2));
    QCOMPARE(f.state.generation(), starts + 1);
    // Waits for the request, not for its answer, so the sign-out below may come while the reload
    // is still under way.
    WAIT_FOR(f.server.count("/watchlist") == 2);
    // Signed out: the sign-in view, the list emptied.
    f.state.setInputs(f.inputs(std::nullopt, 2));
    // The tick stays at 2, so the missing session alone empties the list, before setInputs()
    // returns.
    QCOMPARE(f.state.view(), View::signIn);
    QVERIFY(f.items().isEmpty());
}

void TestWatchlistDesktopScreenState::removal_data()
{
    WatchlistFixtures::addRemovalRows();
}

void TestWatchlistDesktopScreenState::removal()
{
    // Names and types must match the columns that addRemovalRows() adds.
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, removed);
    QFETCH(QString, message);
    Fixture f;
    f.server.script("GET", "/watchlist", {Reply::json(200, entries(1, 3))});
    f.server.script("POST", "/AddToWatchlist", {Reply::json(status, reply)});
    f.state.setInputs(f.inputs());
    WAIT_FOR(f.items().size() == 3);
    // Created after the first load, so that the load's own signals are not counted.
    QSignalSpy changed(&f.state, &WatchlistDesktopScreenState::changed);
    TestTasks::run(f.state.removeItem(f.items().at(1)));
    QVERIFY(!f.state.isRemoving(2));
    QCOMPARE(f.ids(), removed ? (QList<qint64>{1, 3}) : (QList<qint64>{1, 2, 3}));
    // Compares the whole list: one notice for each outcome, whether the title went or stayed.
    QCOMPARE(f.notices, QStringList{message});
    // The mark, then the answer.
    QCOMPARE(changed.count(), 2);
    // The list is not fetched again.
    QCOMPARE(f.server.count("/watchlist"), 1);
}

void TestWatchlistDesktopScreenState::repeatedRemovalSendsOneRequest()
{
    Fixture f;
    f.server.script("GET", "/watchlist", {Reply::json(200, entries(1, 3))});
    Reply slow = Reply::json(200, R"({"watchlist":false})");
    // Keeps the first removal unanswered while the second call for the same title is made.
    slow.delayBeforeHead = 300ms;
    f.server.script("POST", "/AddToWatchlist", {slow});
    f.state.setInputs(f.inputs());
    WAIT_FOR(f.items().size() == 3);
    const QueryMediaItem first = f.items().first();
    // The removal starts with the call itself: the mark is already set before the task is run to
    // its end.
    auto pending = f.state.removeItem(first);
    QVERIFY(f.state.isRemoving(1));
    TestTasks::run(f.state.removeItem(first));
    TestTasks::run(std::move(pending));
    QCOMPARE(f.ids(), (QList<qint64>{2, 3}));
    QCOMPARE(f.server.count("/AddToWatchlist"), 1);
    QCOMPARE(f.server.requestsTo("/AddToWatchlist").value(0).body, QByteArray(R"({"userID":42,"postID":1})"));
}

void TestWatchlistDesktopScreenState::removalWithoutSessionAsksForSignIn()
{
    Fixture f;
    f.state.setInputs(f.inputs(std::nullopt));
    // The title is in no list, and none was loaded: the missing session is enough to ask for
    // sign-in.
    TestTasks::run(f.state.removeItem(QueryMediaItem{5, QStringLiteral("x"), std::nullopt, std::nullopt}));
    QCOMPARE(f.signIns, 1);
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.server.count("/AddToWatchlist"), 0);
}

void TestWatchlistDesktopScreenState::startingOverForgetsTheRemovalsUnderWay_data()
{
    // The test compares these values by text, and one it does not know takes the signed-out
    // branch, so a new row needs a branch of its own.
    QTest::addColumn<QString>("how");
    QTest::newRow("retry") << "retry";
    QTest::newRow("new refresh counter") << "tick";
    QTest::newRow("signed out") << "signed out";
}

// A removal still waiting for its answer when the list starts over no longer marks its title: the
// new list shows it without the spinner and may remove it again.
void TestWatchlistDesktopScreenState::startingOverForgetsTheRemovalsUnderWay()
{
    QFETCH(QString, how);
    Fixture f;
    // The second answer serves the reload of the retry and counter rows; signing out leaves it
    // unused.
    f.server.script("GET", "/watchlist", {Reply::json(200, entries(1, 3)), Reply::json(200, entries(1, 3))});
    auto hold = std::make_shared<ReplyHold>();
    f.server.handle("POST", "/AddToWatchlist", ReplyHold::answer(hold, Reply::json(200, R"({"watchlist":true})")));
    // A failed check lets the server's answer go, so that the server can stop.
    const auto release = qScopeGuard([hold] { hold->open(); });
    f.state.setInputs(f.inputs());
    WAIT_FOR(f.items().size() == 3);
    auto pending = f.state.removeItem(f.items().at(1));
    // Makes sure the request is at the server, not just marked locally, before the list starts
    // over.
    WAIT_FOR(hold->arrived() == 1);
    QVERIFY(f.state.isRemoving(2));

    if (how == u"retry")
        f.state.resetAndLoad();
    else if (how == u"tick")
        f.state.setInputs(f.inputs(kSession, 2));
    else
        f.state.setInputs(f.inputs(std::nullopt, 2));
    // The answer is still held here, so it is starting over that clears the mark.
    QVERIFY(!f.state.isRemoving(2));

    // The late answer now reaches a list that has moved on; running the task to its end shows that
    // it does not bring the mark back.
    hold->open();
    TestTasks::run(std::move(pending));
    QVERIFY(!f.state.isRemoving(2));
}

QTEST_GUILESS_MAIN(TestWatchlistDesktopScreenState)
#include "tst_watchlist_desktop_screen_state.moc"
