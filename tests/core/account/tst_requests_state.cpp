// The content requests part's state and the new-request dialog's, against the scripted server and
// the manual clock: the list's pages and failures, start overs, the search's debounce and stale
// answers, and the request's outcomes.
#include "core/services/desktop_api_service.h"
#include "features/account/requests_desktop_screen_state.h"
#include "manual_scheduler.h"
#include "requests_fixtures.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "settle.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;
using View = RequestsDesktopScreenState::View;

namespace {

const Session kUser{42, QStringLiteral("tok"), std::nullopt};

using namespace RequestsFixtures;

} // namespace

// Lets the optional session be a column of the test data. The macro specialises a Qt template, so
// it has to stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(std::optional<Session>)

class TestRequestsState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A user id of 0 counts as no session even though a token is present: the view offers the
    // sign-in, and beginCreate() refuses and emits loginRequired. Settling before the count gives
    // a request sent by mistake the time to arrive.
    void withoutSessionNothingIsAsked()
    {
        ScriptedServer server;
        DesktopApiService api;
        RequestsDesktopScreenState state({server.baseUrl(), &api, Session{0, QStringLiteral("tok"), std::nullopt}});
        QSignalSpy logins(&state, &RequestsDesktopScreenState::loginRequired);
        state.start();
        QCOMPARE(state.view(), View::signIn);
        QVERIFY(!state.beginCreate());
        QCOMPARE(logins.size(), 1);
        QVERIFY(TestTasks::settle());
        QCOMPARE(server.count(QStringLiteral("/getRequests")), 0);
    }

    // The next page is asked for only while the view says the list ends near it; a failed
    // further page keeps the list and its paging, and the next try appends.
    void pagingAndFailedFurtherPage()
    {
        ScriptedServer server;
        // The answers are used in this order: 16 items, a refusal for the second page, then 3
        // items when that page is asked for again.
        server.script(
            QStringLiteral("GET"), QStringLiteral("/getRequests"),
            {Reply::json(200, requestsPage(1, 16)), Reply::json(403, "{}"), Reply::json(200, requestsPage(17, 3))});
        DesktopApiService api;
        RequestsDesktopScreenState state({server.baseUrl(), &api, kUser});
        bool nearEnd = false;
        // The state calls this back whenever it has to know the position, so changing the local
        // flag is enough to move the view to the end of the list.
        state.setNearEnd([&] { return nearEnd; });
        state.start();
        QCOMPARE(state.view(), View::firstPageSpinner);
        WAIT_FOR(state.items().size() == 16 && !state.list().loading);
        QCOMPARE(state.view(), View::content);
        QVERIFY(state.list().hasMore);
        state.checkNearEnd();
        QVERIFY(TestTasks::settle());
        QCOMPARE(server.count(QStringLiteral("/getRequests")), 1);

        nearEnd = true;
        state.checkNearEnd();
        // Both conditions are needed: the server counts the request before the state has handled
        // its answer, so the count alone could pass while the page is still loading.
        WAIT_FOR(server.count(QStringLiteral("/getRequests")) == 2 && !state.list().loadingMore);
        // With items already held, a failed page does not lead to the error view, and hasMore
        // stays true so that the page can be tried again.
        QCOMPARE(state.items().size(), 16);
        QCOMPARE(state.view(), View::content);
        QVERIFY(state.list().hasMore);
        state.checkNearEnd();
        WAIT_FOR(state.items().size() == 19);
        // The failure did not advance the paging: the retry asks for page 2 again instead of
        // skipping to 3, and 16 + 3 items make 19.
        QCOMPARE(server.requestsTo(QStringLiteral("/getRequests")).last().queryValue(QStringLiteral("page")),
                 QStringLiteral("2"));
        QVERIFY(!state.list().hasMore);
        QCOMPARE(state.list().page, 2);
    }

    // With no items to keep, the same 403 leads to the error view. reload() changes itemsVersion
    // at once, before the new answer arrives, so a view comparing versions notices the start over
    // immediately.
    void failedFirstPageRetries()
    {
        ScriptedServer server;
        server.script(QStringLiteral("GET"), QStringLiteral("/getRequests"),
                      {Reply::json(403, "{}"), Reply::json(200, requestsPage(1, 2))});
        DesktopApiService api;
        RequestsDesktopScreenState state({server.baseUrl(), &api, kUser});
        state.start();
        WAIT_FOR(state.view() == View::error);
        const quint64 version = state.itemsVersion();
        state.reload();
        QVERIFY(state.itemsVersion() != version);
        WAIT_FOR(state.items().size() == 2);
        QCOMPARE(state.view(), View::content);
    }

    // The base is a pattern because the server's address is known only in the test itself, which
    // puts it in place of %1. Each row is compared with kUser on the plain address.
    void startsOverOnAnotherSession_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<std::optional<Session>>("session");
        QTest::addColumn<bool>("startsOver");
        // Spaces around the base or the token make no difference to the comparison, so padded
        // inputs must not throw the list away.
        QTest::newRow("the same, padded")
            << QStringLiteral("  %1 ") << std::optional<Session>(Session{42, QStringLiteral(" tok "), std::nullopt})
            << false;
        // The expiry is not part of what identifies a session; only the user, the token and the
        // base are.
        QTest::newRow("a new expiry") << QStringLiteral(
            "%1") << std::optional<Session>(Session{42, QStringLiteral("tok"), QStringLiteral("2030")})
                                      << false;
        QTest::newRow("another token") << QStringLiteral("%1")
                                       << std::optional<Session>(Session{42, QStringLiteral("tok2"), std::nullopt})
                                       << true;
        QTest::newRow("another user") << QStringLiteral("%1")
                                      << std::optional<Session>(Session{43, QStringLiteral("tok"), std::nullopt})
                                      << true;
        // Losing the session empties the list as well, but nothing is asked for afterwards.
        QTest::newRow("no session") << QStringLiteral("%1") << std::optional<Session>() << true;
        QTest::newRow("another base") << QStringLiteral("%1/v2") << std::optional<Session>(kUser) << true;
    }
    void startsOverOnAnotherSession()
    {
        QFETCH(QString, base);
        QFETCH(std::optional<Session>, session);
        QFETCH(bool, startsOver);
        ScriptedServer server;
        server.handle(QStringLiteral("GET"), QStringLiteral("/getRequests"),
                      [](const ScriptedServer::Request &) { return Reply::json(200, requestsPage(1, 2)); });
        // The row with another base keeps the host and adds a path, so its reload arrives here.
        server.handle(QStringLiteral("GET"), QStringLiteral("/v2/getRequests"),
                      [](const ScriptedServer::Request &) { return Reply::json(200, requestsPage(1, 2)); });
        DesktopApiService api;
        RequestsDesktopScreenState state({server.baseUrl(), &api, kUser});
        state.start();
        WAIT_FOR(state.items().size() == 2 && !state.list().loading);
        const quint64 version = state.itemsVersion();
        state.setParams({base.arg(server.baseUrl()), &api, session});
        // Compared before the event loop runs again: setParams() must start over within the call,
        // not when the new answer comes.
        QCOMPARE(state.itemsVersion() != version, startsOver);
        QVERIFY(TestTasks::settle());
        // One request is the first load. A second is made only when the list starts over and there
        // is still a session to ask with.
        QCOMPARE(server.requests().size(), startsOver && session ? 2 : 1);
    }

    // One search per typing burst, 420 ms after its last change; short text clears at once; an
    // answer for a text the field no longer holds is dropped.
    void searchDebounceAndStaleAnswers()
    {
        ScriptedServer server;
        server.handle(QStringLiteral("GET"), QStringLiteral("/requests"), [](const ScriptedServer::Request &r) {
            const QString str = r.queryValue(QStringLiteral("str"));
            Reply reply = Reply::json(200,
                                      str == u"none"
                                          ? searchAnswer({})
                                          : searchAnswer({str + QStringLiteral(" one"), str + QStringLiteral(" two")}));
            // This answer is held back so that the field can change while the search is still on
            // its way.
            if (str == u"Past")
                reply.delayBeforeHead = 250ms;
            return reply;
        });
        DesktopApiService api;
        ManualScheduler clock;
        CreateRequestDialogState dialog(server.baseUrl(), &api, kUser);
        auto searches = [&] { return server.count(QStringLiteral("/requests")); };

        // Trimmed, the text is a single character, too short to search for, so even a full second
        // starts nothing and no status is shown.
        dialog.setSearchText(QStringLiteral(" O "));
        clock.advance(1000ms);
        QVERIFY(TestTasks::settle());
        QCOMPARE(searches(), 0);
        QVERIFY(!dialog.status());

        dialog.setSearchText(QStringLiteral("Op"));
        clock.advance(200ms);
        // The second change restarts the wait: at 419 ms after it, 619 ms after the first, there
        // is still no search, and one more millisecond starts the only one. Without the restart
        // "Op" would have been searched for at 420 ms.
        dialog.setSearchText(QStringLiteral("Opp"));
        clock.advance(419ms);
        QVERIFY(TestTasks::settle());
        QCOMPARE(searches(), 0);
        clock.advance(1ms);
        WAIT_FOR(dialog.results().size() == 2);
        QCOMPARE(searches(), 1);
        QCOMPARE(server.requestsTo(QStringLiteral("/requests")).last().queryValue(QStringLiteral("str")),
                 QStringLiteral("Opp"));
        dialog.select(dialog.results().first());

        // "Past" must be under way before the field changes to "Pe"; changed earlier, it would
        // merely be debounced and no stale answer would exist.
        dialog.setSearchText(QStringLiteral("Past"));
        clock.advance(420ms);
        WAIT_FOR(dialog.searching());
        dialog.setSearchText(QStringLiteral("Pe"));
        QVERIFY(TestTasks::settle());
        QCOMPARE(searches(), 2);
        // Until "Pe" is answered the results of "Opp" stay listed; the answer for "Past" must not
        // replace them.
        QCOMPARE(dialog.results().first().name, QStringLiteral("Opp one"));
        clock.advance(420ms);
        WAIT_FOR(!dialog.searching() && dialog.results().first().name == u"Pe one");

        dialog.setSearchText(QStringLiteral("none"));
        clock.advance(420ms);
        WAIT_FOR(!dialog.searching() && dialog.results().isEmpty());
        // An empty answer is reported as a status text, unlike a text too short to search for,
        // which leaves none.
        QCOMPARE(dialog.status(), std::optional<QString>(QStringLiteral("نتیجه\u200Cای پیدا نشد.")));
        // The selection survives searches that no longer list it, and an emptied field.
        dialog.setSearchText(QString());
        // Emptying the field clears the status of the last search but not the selection, which is
        // what submit() sends.
        QVERIFY(dialog.selected());
        QCOMPARE(dialog.selected()->name, QStringLiteral("Opp one"));
        QVERIFY(!dialog.status());

        // A closed dialog starts no search that was still to come.
        dialog.setSearchText(QStringLiteral("Dune"));
        // Dismissed before the 420 ms are over, so the count stays at four: "Opp", "Past", "Pe"
        // and "none".
        dialog.dismiss();
        clock.advance(1000ms);
        QVERIFY(TestTasks::settle());
        QCOMPARE(searches(), 4);
    }

    // The three answers all have the HTTP status 200; the flag decides whether the request was
    // accepted. A refusal without a message shows the general text, one with a message shows that
    // message.
    void submitting()
    {
        ScriptedServer server;
        server.script(QStringLiteral("GET"), QStringLiteral("/requests"), {Reply::json(200, searchAnswer({"Dune"}))});
        server.script(QStringLiteral("POST"), QStringLiteral("/sendRequest"),
                      {Reply::json(200, "{\"flag\":false}"),
                       Reply::json(200, "{\"flag\":false,\"message\":\"قبلا ثبت شده\"}"),
                       Reply::json(200, "{\"flag\":true}")});
        DesktopApiService api;
        ManualScheduler clock;
        CreateRequestDialogState dialog(server.baseUrl(), &api, kUser);
        QSignalSpy accepted(&dialog, &CreateRequestDialogState::accepted);

        // Without a selection submit() only sets the status; no request leaves the dialog.
        dialog.submit();
        QCOMPARE(dialog.status(), std::optional<QString>(QStringLiteral("اول یک عنوان را از نتایج انتخاب کن.")));
        QCOMPARE(server.count(QStringLiteral("/sendRequest")), 0);
        dialog.setSearchText(QStringLiteral("Dune"));
        clock.advance(420ms);
        WAIT_FOR(dialog.results().size() == 1);
        dialog.select(dialog.results().first());

        dialog.submit();
        // Checked right after the call: submitting() and its status are set before any answer can
        // come in.
        QVERIFY(dialog.submitting());
        QCOMPARE(dialog.status(), std::optional<QString>(QStringLiteral("در حال ثبت درخواست...")));
        WAIT_FOR(!dialog.submitting());
        QCOMPARE(dialog.status(), std::optional<QString>(QStringLiteral("ثبت درخواست ناموفق بود.")));
        dialog.submit();
        WAIT_FOR(!dialog.submitting());
        QCOMPARE(dialog.status(), std::optional<QString>(QStringLiteral("قبلا ثبت شده")));
        // A refusal keeps the selection, so the next submit() needs no new search; accepted is not
        // emitted until the service agrees.
        QVERIFY(dialog.selected());
        QCOMPARE(accepted.size(), 0);

        dialog.submit();
        WAIT_FOR(accepted.size() == 1);
        // Body and query are joined so that the check holds whichever of them carries the
        // parameters. On a failure the joined text is printed.
        const QByteArray body = server.requestsTo(QStringLiteral("/sendRequest")).last().body
            + server.requestsTo(QStringLiteral("/sendRequest")).last().rawQuery.toUtf8();
        QVERIFY2(body.contains("tt101") && body.contains("Dune"), body.constData());
    }
};

QTEST_GUILESS_MAIN(TestRequestsState)
#include "tst_requests_state.moc"
