/*
 * Drives the payment history screen state against a scripted HTTP server and checks its rows,
 * paging, errors and request count after each step. A test first scripts the server, then calls
 * open(), which builds the state and starts its first load, and then waits until the expected rows
 * are there and loading has ended. Scrolls, retries and new parameters follow on the same state.
 * Where no request may go out, the test lets pending work settle before it counts, since a count
 * taken at once could miss a late request.
 */
#include "core/services/desktop_api_service.h"
#include "features/account/payment_history_desktop_screen_state.h"
#include "manual_scheduler.h"
#include "payment_history_fixtures.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "settle.h"

#include <QtTest>

using Reply = ScriptedServer::Reply;

namespace {

using namespace PaymentHistoryFixtures;

// The payments section's state against the loopback server, on the manual clock.
struct Fixture
{
    // Members are destroyed in reverse order, so the state goes first, while the api it points to,
    // the server and the clock still exist.
    ManualScheduler clock;
    ScriptedServer server;
    DesktopApiService api;
    std::unique_ptr<PaymentHistoryDesktopScreenState> state;

    PaymentHistoryStateParams params(std::optional<Session> session = kUser)
    {
        // The api is passed as a plain pointer to this fixture's member, so the parameters must
        // not outlive the fixture.
        return PaymentHistoryStateParams{server.baseUrl(), &api, std::move(session)};
    }
    void open(std::optional<Session> session = kUser)
    {
        state = std::make_unique<PaymentHistoryDesktopScreenState>(params(std::move(session)));
        state->bootstrap();
    }
    // Reads through the state pointer, which is null until open() has run.
    bool settled() const { return !state->isLoading(); }
};

} // namespace

class TestPaymentHistoryState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A page is asked for only once the list is less than 600 px from its end, while more remain
    // and nothing loads; the rows of a further page go below the first.
    void pagesOnScroll()
    {
        Fixture f;
        // The reply depends on the requested page: page 1 gives rows 1 to 20, and another page
        // number gives rows 21 to 25, so a full run ends at 25 rows.
        f.server.handle("GET", "/paymentHistory", [](const ScriptedServer::Request &r) {
            return Reply::json(
                200, r.queryValue(QStringLiteral("page")) == "1" ? paymentsPage(1, 20) : paymentsPage(21, 25));
        });
        f.open();
        // Loading is already on when open() returns, so the wait below cannot pass before the
        // first load has started.
        QVERIFY(f.state->paging().loading);
        WAIT_FOR(f.state->rows().size() == 20 && f.settled());
        QVERIFY(f.state->hasMore());
        QCOMPARE(f.state->paging().page, 1);
        // 600 is the nearest distance that must not ask for a page; 599 below is the first that
        // must.
        f.state->handleScroll(600);
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count("/paymentHistory"), 1);
        f.state->handleScroll(599);
        QVERIFY(f.state->paging().loadingMore);
        // A further scroll while the page is on its way asks for nothing more.
        f.state->handleScroll(0);
        WAIT_FOR(f.state->rows().size() == 25 && f.settled());
        QCOMPARE(f.server.count("/paymentHistory"), 2);
        QCOMPARE(f.server.requestsTo("/paymentHistory").value(1).queryValue("page"), QStringLiteral("2"));
        QCOMPARE(f.state->rows()[0].paymentNo, QStringLiteral("TRV-1"));
        QCOMPARE(f.state->rows()[20].paymentNo, QStringLiteral("TRV-21"));
        QVERIFY(!f.state->hasMore());
        // At distance 0 only the missing further pages can hold the request back, so the count
        // must stay at 2.
        f.state->handleScroll(0);
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count("/paymentHistory"), 2);
    }

    void firstPageFailures_data()
    {
        PaymentHistoryFixtures::addFirstPageFailureRows(PaymentHistoryFixtures::FirstPageColumns::statusAndError);
    }
    void firstPageFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        Fixture f;
        // Replies are used in order: the first load gets the failure of the data row, and the
        // retry gets a good page of two rows.
        f.server.script("GET", "/paymentHistory", {Reply::json(status, body), Reply::json(200, paymentsPage(1, 2))});
        f.open();
        WAIT_FOR(f.server.count("/paymentHistory") == 1 && f.settled());
        QVERIFY(f.state->rows().isEmpty());
        // A data row with an empty error text expects no error to be shown, though the list is
        // empty all the same.
        QCOMPARE(f.state->paging().errorShown(), !error.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(f.state->paging().error, std::optional<QString>(error));
        f.state->retry();
        WAIT_FOR(f.state->rows().size() == 2 && f.settled());
        // A successful retry must also clear the stored error, not just fill the list.
        QVERIFY(!f.state->paging().error);
    }

    // A further page that fails keeps the rows and more pages available: the next scroll tries
    // again.
    void aFailedFurtherPageKeepsTheRows()
    {
        Fixture f;
        // Three replies in order: the first page, a 404 for page 2, and page 2 with two rows,
        // which brings the list from 20 to 22.
        f.server.script(
            "GET", "/paymentHistory",
            {Reply::json(200, paymentsPage(1, 20)), Reply::json(404, "{}"), Reply::json(200, paymentsPage(21, 22))});
        f.open();
        WAIT_FOR(f.state->rows().size() == 20 && f.settled());
        f.state->handleScroll(0);
        // The row count does not change on a failure, so the wait goes by the number of requests
        // instead.
        WAIT_FOR(f.server.count("/paymentHistory") == 2 && f.settled());
        QCOMPARE(f.state->rows().size(), 20);
        QVERIFY(f.state->hasMore());
        QVERIFY(!f.state->paging().errorShown());
        f.state->handleScroll(0);
        WAIT_FOR(f.state->rows().size() == 22 && f.settled());
        // Index 2 is the third request. It asks for page 2 again, which shows that the failed
        // attempt did not move the page number on.
        QCOMPARE(f.server.requestsTo("/paymentHistory").value(2).queryValue("page"), QStringLiteral("2"));
    }

    void signedOutAndReloadRules()
    {
        Fixture f;
        // The two replies differ in length, so 2 rows mean the first session's load and 3 rows the
        // load after the token change.
        f.server.script("GET", "/paymentHistory",
                        {Reply::json(200, paymentsPage(1, 2)), Reply::json(200, paymentsPage(1, 3))});
        f.open(std::nullopt);
        QVERIFY(TestTasks::settle());
        QVERIFY(!f.state->hasSession());
        QVERIFY(f.state->rows().isEmpty() && !f.state->hasMore() && !f.state->isLoading());
        // No request was made while signed out, so the first scripted reply is still there for the
        // session set next.
        QCOMPARE(f.server.count("/paymentHistory"), 0);
        f.state->setParams(f.params());
        WAIT_FOR(f.state->rows().size() == 2);
        // The same address with blanks around it, and a new expiry text, reload nothing.
        PaymentHistoryStateParams same = f.params(Session{kUser.userId, kUser.sessionToken, QStringLiteral("x")});
        same.apiBase = QStringLiteral("  ") + same.apiBase + QStringLiteral(" ");
        f.state->setParams(same);
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count("/paymentHistory"), 1);
        // Another token starts over; no session empties the list.
        f.state->setParams(f.params(Session{kUser.userId, QStringLiteral("tok-b"), std::nullopt}));
        WAIT_FOR(f.state->rows().size() == 3 && f.settled());
        f.state->setParams(f.params(std::nullopt));
        // Checked without a wait: the list must already be empty when setParams returns.
        QVERIFY(f.state->rows().isEmpty() && !f.state->hasMore());
    }
};

QTEST_GUILESS_MAIN(TestPaymentHistoryState)
#include "tst_payment_history_state.moc"
