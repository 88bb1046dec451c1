#include "features/browse/history_desktop_screen_state.h"

#include "core/services/desktop_api_service.h"
#include "history_fixtures.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "settle.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using View = HistoryDesktopScreenState::View;

// The watch history's state against a scripted server: the sign-in view, paging by the distance the
// view reports, failures and retries, input changes that start over, and removals.
namespace {

const Session kSession{42, QStringLiteral("tok"), std::nullopt};

using namespace HistoryFixtures;

struct Fixture
{
    ScriptedServer server;
    DesktopApiService api;
    std::unique_ptr<HistoryDesktopScreenState> state;
    // How far the grid the view would show is from its end (none: no grid shown).
    std::optional<int> remaining = 5000;
    QStringList notices;

    SessionScreenInputs inputs(std::optional<Session> session = kSession, int tick = 0)
    {
        return {server.baseUrl(), &api, std::move(session), tick};
    }
    void open(SessionScreenInputs in)
    {
        state = std::make_unique<HistoryDesktopScreenState>(std::move(in));
        state->setView(nullptr, [this] { return remaining; });
        QObject::connect(state.get(), &HistoryDesktopScreenState::noticeRequested, state.get(),
                         [this](const QString &text) { notices << text; });
        state->start();
    }
    int requests() const { return server.count(QStringLiteral("/onlinelist")); }
    QStringList pagesAsked() const { return HistoryFixtures::pagesAsked(server); }
    const Paging::PagingState<HistoryMediaItem> &paging() const { return state->paging(); }
};

} // namespace

class TestHistoryDesktopScreenState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withoutValidSessionSendsNothing_data();
    void withoutValidSessionSendsNothing();
    void pagingByTheDistanceToTheEnd();
    void shortFirstPagePullsTheNext();
    void failedFirstPageAndRetries();
    void inputChangesRestartAndDropEarlierPages();
    void removal();
};

void TestHistoryDesktopScreenState::withoutValidSessionSendsNothing_data()
{
    HistoryFixtures::addUnusableSessionRows();
}

void TestHistoryDesktopScreenState::withoutValidSessionSendsNothing()
{
    QFETCH(std::optional<Session>, session);
    Fixture f;
    f.server.script(QStringLiteral("GET"), QStringLiteral("/onlinelist"),
                    {ScriptedServer::Reply::json(200, historyPage(1, 3))});
    f.open(f.inputs(session));
    QCOMPARE(f.state->view(), View::signIn);
    QVERIFY(!f.paging().loading);
    QVERIFY(!f.paging().hasMore);
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.requests(), 0);

    // A valid session handed in later loads the first page.
    f.state->setInputs(f.inputs());
    QCOMPARE(f.state->view(), View::firstPageSpinner);
    WAIT_FOR(f.state->view() == View::grid);
    QCOMPARE(f.paging().items.size(), 3);
    QCOMPARE(f.paging().items.first().title, QStringLiteral("عنوان 1"));
}

// A full page lets the next be asked for once the view ends within 700 px; a failed further page
// changes nothing and is asked again; a short one ends paging.
void TestHistoryDesktopScreenState::pagingByTheDistanceToTheEnd()
{
    Fixture f;
    f.server.script(QStringLiteral("GET"), QStringLiteral("/onlinelist"),
                    {ScriptedServer::Reply::json(200, historyPage(1, 40)), ScriptedServer::Reply::json(403, "{}"),
                     ScriptedServer::Reply::json(200, historyPage(41, 5))});
    f.open(f.inputs());
    WAIT_FOR(f.state->view() == View::grid);
    QCOMPARE(f.paging().items.size(), 40);
    QVERIFY(f.paging().hasMore);
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.requests(), 1);

    f.remaining = HistoryDesktopScreenState::kLoadMoreDistance;
    f.state->checkNearEnd();
    QVERIFY(!f.paging().loadingMore);
    // No grid shown (another page of the screen): nothing either.
    f.remaining = std::nullopt;
    f.state->checkNearEnd();
    QVERIFY(!f.paging().loadingMore);

    f.remaining = HistoryDesktopScreenState::kLoadMoreDistance - 1;
    f.state->checkNearEnd();
    QVERIFY(f.paging().loadingMore);
    f.remaining = 5000;
    WAIT_FOR(!f.paging().loadingMore);
    QCOMPARE(f.requests(), 2);
    QCOMPARE(f.paging().items.size(), 40);
    QCOMPARE(f.state->view(), View::grid);
    QVERIFY(f.paging().hasMore);
    QCOMPARE(f.paging().page, 1);

    f.remaining = 0;
    f.state->checkNearEnd();
    WAIT_FOR(f.paging().items.size() == 45);
    QCOMPARE(f.pagesAsked(), (QStringList{"1", "2", "2"}));
    QVERIFY(!f.paging().hasMore);
    QCOMPARE(f.paging().page, 2);
    QCOMPARE(f.paging().items.at(40).postId, 41);
    f.state->checkNearEnd();
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.requests(), 3);
}

// A first page whose grid ends within reach of the view's end asks for the next one by itself.
void TestHistoryDesktopScreenState::shortFirstPagePullsTheNext()
{
    Fixture f;
    f.remaining = 0;
    f.server.script(
        QStringLiteral("GET"), QStringLiteral("/onlinelist"),
        {ScriptedServer::Reply::json(200, historyPage(1, 40)), ScriptedServer::Reply::json(200, historyPage(41, 3))});
    f.open(f.inputs());
    WAIT_FOR(f.paging().items.size() == 43);
    QCOMPARE(f.pagesAsked(), (QStringList{"1", "2"}));
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.requests(), 2);
}

void TestHistoryDesktopScreenState::failedFirstPageAndRetries()
{
    Fixture f;
    f.server.script(QStringLiteral("GET"), QStringLiteral("/onlinelist"),
                    {ScriptedServer::Reply::json(403, "{}"), ScriptedServer::Reply::json(200, "{\"items\":[]}"),
                     ScriptedServer::Reply::json(200, historyPage(1, 2))});
    f.open(f.inputs());
    WAIT_FOR(f.state->view() == View::error);
    QCOMPARE(f.paging().error,
             std::optional<QString>(QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید.")));
    f.state->resetAndLoad();
    QCOMPARE(f.state->view(), View::firstPageSpinner);
    WAIT_FOR(f.state->view() == View::empty);
    f.state->resetAndLoad();
    WAIT_FOR(f.state->view() == View::grid);
    QCOMPARE(f.requests(), 3);
}

// Base, user, token and the refresh counter restart from page 1; an unchanged rebuild does not; a
// page asked for the earlier user is dropped.
void TestHistoryDesktopScreenState::inputChangesRestartAndDropEarlierPages()
{
    Fixture f;
    f.server.handle(QStringLiteral("GET"), QStringLiteral("/onlinelist"), [](const ScriptedServer::Request &r) {
        const bool first = r.header("x-qz-user-id") == "42";
        ScriptedServer::Reply reply = ScriptedServer::Reply::json(200, first ? historyPage(1, 3) : historyPage(100, 2));
        if (first)
            reply.delayBeforeHead = 300ms;
        return reply;
    });
    f.open(f.inputs());
    QCOMPARE(f.state->view(), View::firstPageSpinner);
    f.state->setInputs(f.inputs(Session{43, QStringLiteral("other"), std::nullopt}));
    WAIT_FOR(f.state->view() == View::grid);
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.requests(), 2);
    QCOMPARE(f.paging().items.size(), 2);
    QCOMPARE(f.paging().items.first().postId, 100);

    // The expiry is no input of the list; blanks around the base and the token are none either.
    SessionScreenInputs same = f.inputs(Session{43, QStringLiteral(" other "), QStringLiteral("2030")});
    same.apiBase = QStringLiteral("  ") + same.apiBase + QStringLiteral(" ");
    f.state->setInputs(same);
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.requests(), 2);
    QCOMPARE(f.state->inputs().session->expires, std::optional<QString>(QStringLiteral("2030")));
    f.state->setInputs(f.inputs(Session{43, QStringLiteral("other"), std::nullopt}, 1));
    WAIT_FOR(f.requests() == 3);
    QCOMPARE(f.pagesAsked().last(), QStringLiteral("1"));
    WAIT_FOR(f.state->view() == View::grid);

    // Signed out: the sign-in view, the list emptied.
    f.state->setInputs(f.inputs(std::nullopt, 1));
    QCOMPARE(f.state->view(), View::signIn);
    QVERIFY(f.paging().items.isEmpty());
}

// Every entry of the removed object goes, the list is not asked again and the notice tells the
// outcome; a failed removal keeps the list.
void TestHistoryDesktopScreenState::removal()
{
    Fixture f;
    f.server.script(QStringLiteral("GET"), QStringLiteral("/onlinelist"),
                    {ScriptedServer::Reply::json(200, historyPage(1, 4, [](int i) { return i <= 2 ? 7 : 9000 + i; }))});
    f.server.script(QStringLiteral("POST"), QStringLiteral("/removeFromOnline"),
                    {ScriptedServer::Reply::json(200, "{\"status\":true}"), ScriptedServer::Reply::json(403, "{}")});
    f.open(f.inputs());
    WAIT_FOR(f.state->view() == View::grid);
    QSignalSpy changed(f.state.get(), &HistoryDesktopScreenState::changed);

    TestTasks::run(f.state->removeFromHistory(f.paging().items.first()));
    QCOMPARE(f.paging().items.size(), 2);
    QCOMPARE(f.paging().items.first().postId, 3);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.server.requestsTo(QStringLiteral("/removeFromOnline")).first().body,
             QByteArray("{\"userID\":42,\"objectID\":7}"));
    QCOMPARE(f.notices, QStringList{QStringLiteral("با موفقیت حذف شد!")});
    QCOMPARE(f.requests(), 1);

    TestTasks::run(f.state->removeFromHistory(f.paging().items.first()));
    QCOMPARE(f.notices.last(), QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید."));
    QCOMPARE(f.paging().items.size(), 2);
    QCOMPARE(changed.count(), 1);

    // Without a session nothing is sent.
    f.state->setInputs(f.inputs(std::nullopt));
    TestTasks::run(f.state->removeFromHistory(HistoryMediaItem{3, 3, QStringLiteral("x"), 0, QStringLiteral("y")}));
    QCOMPARE(f.server.count(QStringLiteral("/removeFromOnline")), 2);
    QCOMPARE(f.notices.size(), 2);
}

QTEST_GUILESS_MAIN(TestHistoryDesktopScreenState)
#include "tst_history_desktop_screen_state.moc"
