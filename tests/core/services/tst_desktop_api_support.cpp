/*
 * Checks how DesktopApiService handles support tickets, content requests and payments. Most tests
 * hand JSON text straight to the static parse functions, without a network; ticketRequests and
 * requestCreateTrimsAndSendsNumber run calls against a ScriptedServer to compare the exact bytes
 * sent. The last test works with a running SampleApi server that remembers what it is told, so its
 * steps build on one another and must keep their order.
 */
#include "core/json/json_text.h"
#include "core/services/desktop_api_service.h"
#include "run_task.h"
#include "sample_api.h"
#include "scripted_server.h"

#include <QtTest>

using Reply = ScriptedServer::Reply;

namespace {
// The token must equal the key that againstSampleApi enters in the sample server's sessions, and
// 42 the user stored there.
const Session kSession{42, QStringLiteral("tok"), std::nullopt};
}

class TestDesktopApiSupport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ticketLists_data();
    void ticketLists();
    void ticketFields();
    void ticketRequests();
    void requestLists_data();
    void requestLists();
    void requestSearch_data();
    void requestSearch();
    void requestCreateTrimsAndSendsNumber();
    void payments_data();
    void payments();
    void paymentPages();
    void againstSampleApi();
};

// An empty "message" stands for no message, since the test replaces an absent one with an empty
// text.
void TestDesktopApiSupport::ticketLists_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<QString>("message");
    // hasMore is derived from the page size passed in: 3 entries of 3 suggest another page, 2 of 3
    // in the next row do not.
    QTest::newRow("three of three") << R"([{"id":1},{"id":2},{"id":3}])" << 3 << 3 << true << "";
    QTest::newRow("two of three") << R"({"data":[{"id":1},{"id":2}]})" << 3 << 2 << false << "";
    // Index keys are accepted at the root, as the next row shows, but not inside "data", where a
    // real list is needed.
    QTest::newRow("numbered data is not read") << R"({"data":{"0":{"id":7}}})" << 18 << 0 << false << "";
    QTest::newRow("numbered root") << R"({"0":{"id":7},"1":{"id":"8"}})" << 18 << 2 << false << "";
    QTest::newRow("error code") << R"({"code":"x","message":"m"})" << 18 << 0 << false << "m";
    // An error code alone is enough to reject the page; the default message then fills in. It
    // holds an invisible zero-width non-joiner, written as an escape.
    QTest::newRow("error code without message")
        << R"({"code":"x"})" << 18 << 0 << false << QString::fromUtf16(u"خطا در دریافت تیکت\u200Cها");
    QTest::newRow("not JSON") << "<" << 18 << 0 << false << "پاسخ نامعتبر است";
}

void TestDesktopApiSupport::ticketLists()
{
    QFETCH(QString, body);
    QFETCH(int, pageSize);
    QFETCH(int, count);
    QFETCH(bool, hasMore);
    QFETCH(QString, message);
    const auto page = DesktopApiService::parseSupportTickets(body, pageSize, 1);
    QCOMPARE(page.items.size(), count);
    QCOMPARE(page.hasMore, hasMore);
    QCOMPARE(page.message.value_or(QString()), message);
}

// ID wins over id, so the ticket is 12 and not 3, and numbers given as text are converted. The
// second entry has id 0 and is dropped despite its title. A missing title becomes a numbered
// placeholder, a missing date "-".
void TestDesktopApiSupport::ticketFields()
{
    const auto page = DesktopApiService::parseSupportTickets(
        QStringLiteral(R"([{"ID":"12","id":3,"status":"4","depart":2},{"id":0,"title":"skipped"}])"), 18, 1);
    QCOMPARE(page.items.size(), 1);
    QCOMPARE(page.items[0].ticketId, 12);
    QCOMPARE(page.items[0].title, QStringLiteral("تیکت #12"));
    QCOMPARE(page.items[0].createdAt, QStringLiteral("-"));
    QCOMPARE(page.items[0].status, 4);
    QCOMPARE(page.items[0].department, 2);
    // Unlike a ticket without an id, a message without text is kept, with an empty text, so the
    // thread does not lose an entry.
    const auto thread = DesktopApiService::parseSupportTicketMessages(
        QStringLiteral(R"([{"id":1,"text":" hi "},{"id":2,"user_id":"42"}])"), 1);
    QCOMPARE(thread.items.size(), 2);
    QCOMPARE(thread.items[0].text, QStringLiteral("hi"));
    QCOMPARE(thread.items[1].text, QString());
    QCOMPARE(thread.items[1].senderUserId, 42);
}

void TestDesktopApiSupport::ticketRequests()
{
    ScriptedServer server;
    server.script("*", "/sendTickets", {Reply::json(200, R"({"flag":true,"message":"ok"})")});
    server.script("*", "/getTicket", {Reply::json(200, "[]")});
    DesktopApiService api;
    // The ticket text comes before the session and the title last, while the body sends the title
    // first. Both are padded with spaces to show that they are trimmed.
    const auto result = TestTasks::run(
        api.createSupportTicket(server.baseUrl(), 2, QStringLiteral("  متن  "), kSession, QStringLiteral(" عنوان ")));
    QVERIFY(result.ok);
    QCOMPARE(result.userId, std::optional<qint64>(42));
    const auto req = server.requestsTo("/sendTickets").value(0);
    QCOMPARE(req.body, QStringLiteral(R"({"userID":42,"titleTicket":"عنوان","depart":2,"textTicket":"متن"})").toUtf8());
    QCOMPARE(req.header("x-qz-session"), QByteArray("tok"));
    // The 2 is the page and the 9 the ticket. Swapped numbers would show in the query compared
    // below, which names the ticket and carries no userID.
    TestTasks::run(api.fetchSupportTicketMessages(server.baseUrl(), 2, kSession, 9));
    QCOMPARE(server.requestsTo("/getTicket").value(0).rawQuery, QStringLiteral("ticketID=9&page=2&per_page=40"));
}

// The page size is fixed at 16 for content requests, so 15 entries mean the last page.
void TestDesktopApiSupport::requestLists_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("hasMore");
    QTest::newRow("16") << 16 << true;
    QTest::newRow("15") << 15 << false;
}

void TestDesktopApiSupport::requestLists()
{
    QFETCH(int, entries);
    QFETCH(bool, hasMore);
    QStringList items;
    // Ids start at 1, because an entry with id 0 would be dropped and spoil the count.
    for (int i = 1; i <= entries; ++i)
        items << QStringLiteral("{\"id\":%1}").arg(i);
    const auto page = DesktopApiService::parseContentRequests("{\"items\":[" + items.join(u',') + "]}", 1);
    QCOMPARE(page.items.size(), entries);
    QCOMPARE(page.hasMore, hasMore);

    // A status that is not a number, such as "done", becomes 0. In the third entry the ID of 0
    // decides over the usable id 5, so the entry is dropped.
    const auto fields = DesktopApiService::parseContentRequests(
        QStringLiteral(R"([{"id":1,"name_item":"X","status":"2"},{"id":2,"status":"done"},{"ID":0,"id":5}])"), 1);
    QCOMPARE(fields.items.size(), 2);
    QCOMPARE(fields.items[0].name, QStringLiteral("X"));
    QCOMPARE(fields.items[0].status, 2);
    QCOMPARE(fields.items[1].name, QStringLiteral("آیتم #2"));
    QCOMPARE(fields.items[1].status, 0);
}

// Search results are read more strictly than the other lists: from "items" or from index keys at
// the root, but not from a "data" wrapper or a bare list. An entry without an IMDB id is dropped,
// as it could not be requested later.
void TestDesktopApiSupport::requestSearch_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("count");
    QTest::newRow("data wrapper is not read") << R"({"data":{"items":[{"name":"X","imdb_id":"tt1"}]}})" << 0;
    QTest::newRow("no imdb id") << R"({"items":[{"name":"X"}]})" << 0;
    QTest::newRow("numbered root") << R"({"0":{"name":"X","imdbId":"tt1"}})" << 1;
    // An error code discards the results even though the item next to it is complete.
    QTest::newRow("error code") << R"({"code":"404","items":[{"name":"X","imdb_id":"tt1"}]})" << 0;
    QTest::newRow("bare list is not read") << R"([{"name":"X","imdb_id":"tt1"}])" << 0;
}

void TestDesktopApiSupport::requestSearch()
{
    QFETCH(QString, body);
    QFETCH(int, count);
    const auto results = DesktopApiService::parseContentRequestSearch(body);
    QCOMPARE(results.size(), count);
    // results[0] exists only in the rows that expect a hit. Missing fields must come back as empty
    // texts.
    if (count) {
        QCOMPARE(results[0].release, QString());
        QCOMPARE(results[0].imageUrl, QString());
    }
}

void TestDesktopApiSupport::requestCreateTrimsAndSendsNumber()
{
    ScriptedServer server;
    server.script("POST", "/sendRequest", {Reply::json(200, "oops")});
    DesktopApiService api;
    // The arguments run IMDB id, name, release, but the body puts the name first. The user id goes
    // out as a JSON number, the release year as quoted text. The reply is not JSON, and the call
    // must still return a result carrying the session's user.
    const auto result = TestTasks::run(api.createContentRequest(
        server.baseUrl(), QStringLiteral(" tt1 "), QStringLiteral(" X "), QStringLiteral(" 2020 "), kSession));
    QCOMPARE(server.requests().value(0).body,
             QByteArray(R"({"userID":42,"name":"X","imdb_id":"tt1","release":"2020"})"));
    QCOMPARE(result.userId, std::optional<qint64>(42));
}

void TestDesktopApiSupport::payments_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("paymentNo");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    // Without a payment number the id is shown as "#57". The price is grouped in threes and gets
    // the default currency, and a missing status counts as pending.
    QTest::newRow("id only") << R"({"id":57,"price":"1250000"})"
                             << "#57"
                             << "1,250,000 تومان"
                             << "pending"
                             << "در حال بررسی";
    // A negative price is shown as 0. Payments need no id: the row is kept with "-" as its number.
    QTest::newRow("nothing") << R"({"price":-5})"
                             << "-"
                             << "0 تومان"
                             << "pending"
                             << "در حال بررسی";
    // A ready-made price text replaces the number 10 and is joined with the row's own currency.
    // Status 3 maps to rejected with its default label.
    QTest::newRow("formatted wins")
        << R"({"paymentNo":"P1","price":10,"price_formatted":"ده","currency":"ریال","status":3})"
        << "P1"
        << "ده ریال"
        << "rejected"
        << "ناموفق";
    // The status may be an object; its code sets the key, while its own label replaces the default
    // one.
    QTest::newRow("status object") << R"({"status":{"code":1,"label":"پرداخت شد"}})"
                                   << "-"
                                   << "0 تومان"
                                   << "accepted"
                                   << "پرداخت شد";
    // "value" works in place of "code", and without a label the default for accepted is used.
    QTest::newRow("status value") << R"({"status":{"value":1}})"
                                  << "-"
                                  << "0 تومان"
                                  << "accepted"
                                  << "موفق";
    // Persian digits are converted, and the amount is written with Latin ones.
    QTest::newRow("persian digits") << R"({"price":"۹۹۹"})"
                                    << "-"
                                    << "999 تومان"
                                    << "pending"
                                    << "در حال بررسی";
}

void TestDesktopApiSupport::payments()
{
    QFETCH(QString, row);
    QFETCH(QString, paymentNo);
    QFETCH(QString, amount);
    QFETCH(QString, key);
    QFETCH(QString, label);
    const auto page = DesktopApiService::parsePaymentHistory("{\"items\":[" + row + "]}", 1);
    QCOMPARE(page.items.size(), 1);
    QCOMPARE(page.items[0].paymentNo, paymentNo);
    QCOMPARE(page.items[0].amountText, amount);
    QCOMPARE(page.items[0].statusKey, key);
    QCOMPARE(page.items[0].statusLabel, label);
    QCOMPARE(page.items[0].gateway, QStringLiteral("-"));
}

void TestDesktopApiSupport::paymentPages()
{
    QStringList rows;
    for (int i = 0; i < 20; ++i)
        rows << QStringLiteral("{\"id\":%1}").arg(i + 1);
    // 20 rows make a full page. Taking one away leaves 19, which must end the paging.
    QVERIFY(DesktopApiService::parsePaymentHistory("{\"items\":[" + rows.join(u',') + "]}", 1).hasMore);
    rows.removeLast();
    QVERIFY(!DesktopApiService::parsePaymentHistory("{\"items\":[" + rows.join(u',') + "]}", 1).hasMore);
    // The page number in the reply replaces the 1 passed in, even when there are no rows.
    QCOMPARE(DesktopApiService::parsePaymentHistory(QStringLiteral(R"({"data":{"pagination":{"page":3}}})"), 1).page,
             3);
    // Without "flag" the answer is accepted, whatever "success" says; its message stays with it.
    auto page = DesktopApiService::parsePaymentHistory(QStringLiteral(R"({"success":false,"message":"m"})"), 1);
    QCOMPARE(page.message.value_or(QString()), QStringLiteral("m"));
    QVERIFY(!page.refused);
    // A false flag marks the page as refused and, with no message given, supplies a default one.
    page = DesktopApiService::parsePaymentHistory(QStringLiteral(R"({"flag":false})"), 1);
    QCOMPARE(page.message.value_or(QString()), QStringLiteral("خطا در دریافت اطلاعات"));
    QVERIFY(!page.hasMore);
    QVERIFY(page.refused);
    // An empty list is refused too, with a different message: payments expect an object at the
    // root.
    page = DesktopApiService::parsePaymentHistory(QStringLiteral("[]"), 1);
    QCOMPARE(page.message.value_or(QString()), QStringLiteral("پاسخ نامعتبر است"));
    QVERIFY(page.refused);
    // Separators go between groups of three digits, so 999 stays as it is.
    QCOMPARE(DesktopApiService::formatNumber(1234567), QStringLiteral("1,234,567"));
    QCOMPARE(DesktopApiService::formatNumber(999), QStringLiteral("999"));
}

void TestDesktopApiSupport::againstSampleApi()
{
    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server sample(options);
    QVERIFY(sample.start() > 0);
    // Enters the session directly in the server's state, so the test needs no login step.
    sample.state().sessions["tok"] = 42;
    const QString base = QString::fromStdString(sample.baseUrl());
    DesktopApiService api;
    auto tickets = TestTasks::run(api.fetchSupportTickets(base, 1, 18, kSession));
    QVERIFY(tickets.items.size() >= 2);
    const qint64 id = tickets.items[0].ticketId;
    // Counted before replying, so the check below asks for one more message and does not depend on
    // how many the sample data holds.
    const int before = int(TestTasks::run(api.fetchSupportTicketMessages(base, 1, kSession, id)).items.size());
    QVERIFY(TestTasks::run(api.replyToSupportTicket(base, QStringLiteral("ممنون"), kSession, id)).ok);
    const auto thread = TestTasks::run(api.fetchSupportTicketMessages(base, 1, kSession, id));
    QCOMPARE(int(thread.items.size()), before + 1);
    // Threads run from oldest to newest, so the reply just sent is the last message.
    QCOMPARE(thread.items.last().text, QStringLiteral("ممنون"));
    QVERIFY(
        TestTasks::run(api.createSupportTicket(base, 1, QStringLiteral("متن"), kSession, QStringLiteral("تازه"))).ok);
    // Fetched again because the earlier page is a snapshot. Tickets come newest first, unlike the
    // messages in a thread, so the new one is at index 0.
    tickets = TestTasks::run(api.fetchSupportTickets(base, 1, 18, kSession));
    QCOMPARE(tickets.items[0].title, QStringLiteral("تازه"));

    const auto found = TestTasks::run(api.searchContentRequests(base, QStringLiteral("dune"), kSession));
    // Also guards the found[0] accesses that follow.
    QCOMPARE(found.size(), 1);
    QVERIFY(
        TestTasks::run(api.createContentRequest(base, found[0].imdbId, found[0].name, found[0].release, kSession)).ok);
    const auto requests = TestTasks::run(api.fetchContentRequests(base, 1, kSession));
    // The request just created is listed first, and its IMDB id has to survive the way from the
    // search through the creation to the list.
    QCOMPARE(requests.items[0].imdbId, found[0].imdbId);

    const auto payments = TestTasks::run(api.fetchPaymentHistory(base, 1, kSession));
    QVERIFY(payments.items.size() >= 2);
    QCOMPARE(payments.items[0].amountText, QStringLiteral("1,250,000 تومان"));

    // Without a session the sample service refuses.
    try {
        // The user id is the right one and just the token differs, so the refusal must come from
        // the token. It arrives as an exception, not as a page marked refused.
        TestTasks::run(api.fetchPaymentHistory(base, 1, Session{42, QStringLiteral("bad"), std::nullopt}));
        QFAIL("a bad session was accepted");
    } catch (const TarvioApiException &e) {
        QCOMPARE(e.code, QStringLiteral("HTTP_401"));
    }
}

// Defines main(), so this test has to be built as a program separate from other test files that do
// the same.
QTEST_GUILESS_MAIN(TestDesktopApiSupport)
#include "tst_desktop_api_support.moc"
