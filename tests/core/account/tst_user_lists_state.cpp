/*
 * Runs UserListsDesktopScreenState against scripted lists, titles, removals and deletions, and
 * checks its view, selection, notice and the requests it sent. Fixture owns the whole chain:
 * replies are scripted first, then open() builds the state, attaches the sign-in spy and calls
 * bootstrap(), which loads the lists and then the titles of the selected one. Tests act on the
 * state and wait for its loading flags to drop before they compare. Request counts matter as much
 * as the visible values, since several rules are about what must not be sent.
 */
#include "core/async/detached.h"
#include "core/services/desktop_api_service.h"
#include "features/account/user_lists_desktop_screen_state.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "settle.h"
#include "user_lists_fixtures.h"

#include <QSignalSpy>
#include <QtTest>

// The user's lists' state against a scripted service: the lists and the selection, the selected
// list's titles, removals and deletions and the reloads after them, failures, paging and the
// start over for another user.
namespace {

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;
using TestTasks::waitUntil;
using View = UserListsDesktopScreenState::View;

using namespace UserListsFixtures;

// The id 42 also travels in a request header, which anotherUserStartsOver() uses to tell the users
// apart. The last field is the expiry, left empty here.
const Session kUser{42, QStringLiteral("tok"), std::nullopt};

// A reply whose connection closes in the middle of its body.
Reply cutReply()
{
    // The head promises 200 bytes but only the 10 bytes of {"status": follow before the reset. The
    // client therefore sees a broken transfer, not a short but complete answer.
    Reply cut = Reply::json(200, "");
    cut.chunks = {{"{\"status\":", 0ms}};
    cut.declaredLength = 200;
    cut.resetAfterChunks = true;
    return cut;
}

// Member order is part of the setup: the clock is built first and destroyed last, and the state,
// which holds a pointer to api, is declared after it.
struct Fixture
{
    // Waits of the client (back-offs) fire at once; time limits only when reached.
    ManualScheduler clock{true};
    ScriptedServer server;
    DesktopApiService api;
    std::unique_ptr<UserListsDesktopScreenState> state;
    std::unique_ptr<QSignalSpy> signIns;

    ~Fixture()
    {
        // The spy watches the state and the state uses api, so they are released in that order
        // before dispose() runs. Left to the member destructors, the state would still be alive
        // during dispose().
        signIns.reset();
        state.reset();
        TestTasks::run(api.dispose());
    }

    // Gives each call the same server and API, so two results differ only in the session. That
    // lets setParams() be tested for a change of user alone.
    UserListsStateParams params(std::optional<Session> session = kUser)
    {
        return UserListsStateParams{server.baseUrl(), &api, std::move(session)};
    }
    void open(UserListsStateParams p)
    {
        state = std::make_unique<UserListsDesktopScreenState>(std::move(p));
        // The spy is attached before bootstrap(), so a sign-in request made during the first load
        // would be counted too.
        signIns = std::make_unique<QSignalSpy>(state.get(), &UserListsDesktopScreenState::loginRequired);
        state->bootstrap();
    }
    int listRequests() const { return server.count(QStringLiteral("/lists")); }
    // Reads the flags at this moment and does not wait. Loading a further page has its own flag,
    // loadingMoreLists(), which is not included, so listPaging() checks that one itself.
    bool settled() const { return !state->loadingLists() && !state->loadingItems() && !state->removingItem(); }
    // Waits for a selection as well as for idle flags, and returns the result so that a test can
    // wrap it in QVERIFY. It cannot succeed for a user without lists; those tests wait on
    // settled() directly.
    bool settledWithSelection() const
    {
        return waitUntil([&] { return state->selectedList() && settled(); });
    }
};

} // namespace

// Lets a Reply be stored as a test data column, as removalOutcomes_data() does. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ScriptedServer::Reply)

class TestUserListsState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withoutSessionNothingIsSent()
    {
        Fixture f;
        // The reply is there from the start, although the first half must not fetch it. It serves
        // the second half, where a session arrives through setParams().
        f.server.script(QStringLiteral("GET"), QStringLiteral("/lists"), {Reply::json(200, listsPage(1, 0))});
        f.open(f.params(std::nullopt));
        QCOMPARE(f.state->view(), View::signIn);
        QVERIFY(!f.state->requireSession());
        f.state->removeItem(QueryMediaItem{1, QStringLiteral("t"), std::nullopt, std::nullopt});
        // The count covers everything since the spy was attached, bootstrap() included. Removing a
        // title without a session asks for sign-in and sends nothing.
        QCOMPARE(f.signIns->size(), 2);
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.requests().size(), 0);

        // A user without lists: the layout with nothing selected.
        f.state->setParams(f.params());
        // setParams() with a session loads the lists by itself; bootstrap() is not called again.
        WAIT_FOR(f.state->view() == View::layout && f.settled());
        QVERIFY(f.state->lists().isEmpty());
        QVERIFY(!f.state->selectedList());
        QCOMPARE(f.listRequests(), 1);
    }

    // Selecting B while A's titles load holds B's titles only; the answers' order does not matter.
    void selectionWinsOverSlowerTitles()
    {
        Fixture f;
        // The fixture's first two arguments are the first id and the number of lists, so this page
        // holds lists 1 and 2.
        f.server.script(QStringLiteral("GET"), QStringLiteral("/lists"), {Reply::json(200, listsPage(1, 2))});
        f.server.handle(QStringLiteral("GET"), QStringLiteral("/listItems"), [](const ScriptedServer::Request &r) {
            const bool a = r.queryValue(QStringLiteral("listID")) == u"1";
            Reply reply = Reply::json(200, a ? listItems({10, 11}) : listItems({20}));
            // Titles of list 1 come 300 ms late, so list 2 can be chosen and answered while they
            // are still on their way.
            if (a)
                reply.delayBeforeHead = 300ms;
            return reply;
        });
        f.open(f.params());
        // Both conditions are needed: list 1 must have been selected automatically and its titles
        // must still be loading, otherwise the switch below would not overlap with a running
        // request.
        WAIT_FOR(f.state->selectedList() && f.state->loadingItems());
        QCOMPARE(f.state->selectedList()->listId, 1);
        f.state->selectList(f.state->lists()[1]);
        WAIT_FOR(!f.state->loadingItems());
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.state->selectedList()->listId, 2);
        QCOMPARE(f.state->items().size(), 1);
        QCOMPARE(f.state->items().first().postId, 20);
        // The id set is kept beside the items and has to change with them. An id 10 or 11 left
        // here would mean titles of list 1 had slipped in.
        QCOMPARE(f.state->itemPostIds(), QSet<qint64>{20});
        // A tap on the selected list does nothing.
        const int before = f.server.count(QStringLiteral("/listItems"));
        f.state->selectList(f.state->lists()[1]);
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count(QStringLiteral("/listItems")), before);
    }

    // Each row gives the server's answer to the removal, the notice it leads to and whether the
    // lists are loaded again. The server's message wins when there is one; otherwise the state
    // supplies its own text for success, refusal or a lost connection.
    void removalOutcomes_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("reloaded");
        QTest::newRow("refused") << Reply::json(200, "{\"status\":false}") << QStringLiteral("حذف آیتم ناموفق بود.")
                                 << false;
        QTest::newRow("refused with the server's reason")
            << Reply::json(200, "{\"status\":false,\"message\":\"قفل است\"}") << QStringLiteral("قفل است") << false;
        QTest::newRow("lost on the network")
            << cutReply()
            << QStringLiteral("ارتباط با سرور برقرار نشد. اینترنت یا VPN را بررسی کنید و دوباره تلاش کنید.") << false;
        QTest::newRow("removed") << Reply::json(200, "{\"status\":true}") << QStringLiteral("آیتم از لیست حذف شد.")
                                 << true;
        QTest::newRow("removed with the server's words")
            << Reply::json(200, "{\"status\":true,\"message\":\"حذف شد\"}") << QStringLiteral("حذف شد") << true;
    }
    // A removal keeps the selection; only an accepted one loads page 1 again; a second removal
    // asked for meanwhile sends nothing.
    void removalOutcomes()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, notice);
        QFETCH(bool, reloaded);
        Fixture f;
        f.server.script(QStringLiteral("GET"), QStringLiteral("/lists"), {Reply::json(200, listsPage(1, 3))});
        // The titles stay the same whatever the removal's outcome, so the count of 2 at the end
        // holds both when nothing is reloaded and when the titles are fetched again.
        f.server.handle(QStringLiteral("GET"), QStringLiteral("/listItems"), [](const ScriptedServer::Request &) {
            return Reply::json(200, listItems({30, 31}));
        });
        f.server.script(QStringLiteral("POST"), QStringLiteral("/removeListItem"), {reply});
        f.open(f.params());
        QVERIFY(f.settledWithSelection());
        // The third list is chosen because the first is selected by default: a reload that lost
        // the selection would fall back to list 1 and be noticed.
        f.state->selectList(f.state->lists()[2]);
        WAIT_FOR(f.settled() && f.state->items().size() == 2);

        f.state->removeItem(f.state->items().first());
        // The flag is up before removeItem() returns, which is what makes the second call below a
        // no-op.
        QVERIFY(f.state->removingItem());
        f.state->removeItem(f.state->items().last());
        WAIT_FOR_WITH_LIMIT(!f.state->removingItem(), 30s);
        QVERIFY(TestTasks::settle());
        // One request in every row, which covers two rules: the second removal is ignored while
        // the first runs, and a removal cut off by the network is not sent again.
        QCOMPARE(f.server.count(QStringLiteral("/removeListItem")), 1);
        // For accepted removals this is read after the reload has finished, so loading the lists
        // again must not wipe the notice.
        QCOMPARE(f.state->notice(), std::optional<QString>(notice));
        QCOMPARE(f.listRequests(), reloaded ? 2 : 1);
        QCOMPARE(f.state->selectedList()->listId, 3);
        QCOMPARE(f.state->items().size(), 2);
        const QByteArray body = f.server.requestsTo(QStringLiteral("/removeListItem")).last().body;
        QVERIFY2(body.contains("30") && body.contains("3"), body.constData());
    }

    // A first page that fails shows its error, and page 1 is asked again on a retry; titles that
    // fail leave the reason in the notice.
    void failures()
    {
        Fixture f;
        f.server.script(QStringLiteral("GET"), QStringLiteral("/lists"),
                        {Reply::json(403, "{}"), Reply::json(200, listsPage(1, 2))});
        f.server.script(QStringLiteral("GET"), QStringLiteral("/listItems"), {Reply::json(403, "{}")});
        f.open(f.params());
        WAIT_FOR(f.state->view() == View::error);
        QCOMPARE(f.state->listsError(), std::optional<QString>(kBusy));
        // With no lists loaded there is no selection, so no titles may have been requested.
        QCOMPARE(f.server.count(QStringLiteral("/listItems")), 0);
        f.state->restartLists();
        // The titles' request fails with 403, yet the loading flag still drops and the selection
        // stays. Unlike a failed first page, this does not switch the view to the error.
        QVERIFY(f.settledWithSelection());
        QCOMPARE(f.state->view(), View::layout);
        QCOMPARE(f.state->lists().size(), 2);
        QCOMPARE(f.server.requestsTo(QStringLiteral("/lists")).last().queryValue(QStringLiteral("page")),
                 QStringLiteral("1"));
        QCOMPARE(f.state->selectedList()->listId, 1);
        QCOMPARE(f.state->notice(), std::optional<QString>(kBusy));
        QVERIFY(f.state->items().isEmpty());
    }

    void deletingAList()
    {
        Fixture f;
        // The second page of lists is what the server reports after the deletion: list 2 is gone
        // and list 1 remains.
        f.server.script(QStringLiteral("GET"), QStringLiteral("/lists"),
                        {Reply::json(200, listsPage(1, 2)), Reply::json(200, listsPage(1, 1))});
        f.server.script(QStringLiteral("GET"), QStringLiteral("/listItems"), {Reply::json(200, listItems({}))});
        f.server.script(QStringLiteral("POST"), QStringLiteral("/deleteList"),
                        {Reply::json(200, "{\"status\":false}"), Reply::json(200, "{\"status\":true}")});
        f.open(f.params());
        QVERIFY(f.settledWithSelection());
        f.state->selectList(f.state->lists()[1]);
        WAIT_FOR(f.settled());
        // The refused deletion changes neither the lists nor the selection, and no reload follows.
        // The same selected list can therefore be passed to the second attempt.
        TestTasks::run(f.state->deleteList(*f.state->selectedList()));
        QCOMPARE(f.state->notice(), std::optional<QString>(QStringLiteral("حذف لیست ناموفق بود.")));
        QCOMPARE(f.state->lists().size(), 2);
        QCOMPARE(f.listRequests(), 1);
        TestTasks::run(f.state->deleteList(*f.state->selectedList()));
        WAIT_FOR(f.state->lists().size() == 1 && f.settled());
        // The deleted list was the selected one, so the selection moves to the first list that is
        // left. The notice of the refused attempt must be gone as well.
        QCOMPARE(f.state->selectedList()->listId, 1);
        QVERIFY(!f.state->notice());
        QVERIFY(f.server.requestsTo(QStringLiteral("/deleteList")).last().body.contains("2"));
    }

    // Page 1 again after a change keeps the selection while that list exists; a first list is
    // selected by itself.
    void reloadKeepsTheSelection()
    {
        Fixture f;
        // The three answers stand for a user who has no list, then one, then two, each seen by one
        // load.
        f.server.script(
            QStringLiteral("GET"), QStringLiteral("/lists"),
            {Reply::json(200, listsPage(1, 0)), Reply::json(200, listsPage(1, 1)), Reply::json(200, listsPage(1, 2))});
        f.server.handle(QStringLiteral("GET"), QStringLiteral("/listItems"),
                        [](const ScriptedServer::Request &) { return Reply::json(200, listItems({})); });
        f.open(f.params());
        // The request count is part of the condition so that flags which are idle before the load
        // has begun cannot end the wait early.
        WAIT_FOR(f.settled() && f.listRequests() == 1);
        QVERIFY(!f.state->selectedList());
        TestTasks::run(f.state->reloadLists());
        QVERIFY(f.settledWithSelection());
        QCOMPARE(f.state->selectedList()->listId, 1);
        // One request in total: the empty first load asked for no titles, and the automatic
        // selection of list 1 asked once.
        QCOMPARE(f.server.count(QStringLiteral("/listItems")), 1);
        TestTasks::run(f.state->reloadLists());
        WAIT_FOR(f.settled() && f.state->lists().size() == 2);
        QCOMPARE(f.state->selectedList()->listId, 1);
    }

    // The next page only when the view says its pane ends near; a failed one is asked again.
    void listPaging()
    {
        Fixture f;
        int secondPages = 0;
        f.server.handle(QStringLiteral("GET"), QStringLiteral("/lists"),
                        [&secondPages](const ScriptedServer::Request &r) {
                            if (r.queryValue(QStringLiteral("page")) == u"1")
                                return Reply::json(200, listsPage(1, 14, 1, 2));
                            // The first request for page 2 fails and the next one succeeds, giving
                            // lists 15 and 16 after the 14 of page 1.
                            if (++secondPages == 1)
                                return Reply::json(403, "{}");
                            return Reply::json(200, listsPage(15, 2, 2, 2));
                        });
        f.server.script(QStringLiteral("GET"), QStringLiteral("/listItems"), {Reply::json(200, listItems({}))});
        bool nearEnd = false;
        // Built by hand instead of with open(), because the view callback has to be in place
        // before bootstrap() loads the first page. The spy stays empty here.
        f.state = std::make_unique<UserListsDesktopScreenState>(f.params());
        f.state->setListsView(nullptr, [&nearEnd] { return nearEnd; });
        f.state->bootstrap();
        WAIT_FOR(f.state->lists().size() == 14 && f.settled());
        QVERIFY(f.state->hasMoreLists());
        QVERIFY(TestTasks::settle());
        // More lists exist, but the callback says the end is not near, so loading page 1 must not
        // pull in page 2.
        QCOMPARE(f.listRequests(), 1);
        nearEnd = true;
        f.state->handleListScroll();
        WAIT_FOR(f.listRequests() == 2 && !f.state->loadingMoreLists());
        // A failed further page keeps the lists and the layout. The page number stays at 1, so the
        // next scroll asks for page 2 again instead of skipping it.
        QCOMPARE(f.state->lists().size(), 14);
        QCOMPARE(f.state->view(), View::layout);
        QCOMPARE(f.state->page(), 1);
        f.state->handleListScroll();
        WAIT_FOR(f.state->lists().size() == 16);
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.state->page(), 2);
        QCOMPARE(f.state->selectedList()->listId, 1);
        QVERIFY(!f.state->hasMoreLists());
        // Page 2 of 2 is loaded, so scrolling near the end sends nothing more. The three requests
        // are page 1, the failed page 2 and its repeat.
        f.state->handleListScroll();
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.listRequests(), 3);
    }

    void anotherUserStartsOver()
    {
        Fixture f;
        f.server.handle(QStringLiteral("GET"), QStringLiteral("/lists"), [](const ScriptedServer::Request &r) {
            // The answer follows the user id in the request header: user 42 gets lists 1 and 2,
            // anyone else gets list 50. Seeing list 50 below shows that the new session was used.
            return Reply::json(200, r.header("x-qz-user-id") == "42" ? listsPage(1, 2) : listsPage(50, 1));
        });
        f.server.script(QStringLiteral("GET"), QStringLiteral("/listItems"), {Reply::json(200, listItems({1}))});
        f.open(f.params());
        QVERIFY(f.settledWithSelection());
        f.state->selectList(f.state->lists()[1]);
        WAIT_FOR(f.settled());
        // A new expiry alone is the same session.
        f.state->setParams(f.params(Session{42, QStringLiteral("tok"), QStringLiteral("2031")}));
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.listRequests(), 1);
        f.state->setParams(f.params(Session{43, QStringLiteral("t2"), std::nullopt}));
        // Waiting for the request count first keeps the old user's idle state and selection from
        // ending the wait too early.
        WAIT_FOR(f.listRequests() == 2 && f.settled() && f.state->selectedList());
        QCOMPARE(f.state->lists().size(), 1);
        QCOMPARE(f.state->selectedList()->listId, 50);
        // Signed out: everything goes.
        f.state->setParams(f.params(std::nullopt));
        // Nothing is waited for: signing out must clear the lists, the titles and the selection
        // within setParams() itself.
        QCOMPARE(f.state->view(), View::signIn);
        QVERIFY(f.state->lists().isEmpty() && f.state->items().isEmpty() && !f.state->selectedList());
    }
};

QTEST_GUILESS_MAIN(TestUserListsState)
#include "tst_user_lists_state.moc"
