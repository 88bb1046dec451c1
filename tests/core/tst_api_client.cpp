/*
 * Runs the signed-request client against an HTTP server in the same process and checks both ends:
 * what the call returns or throws, and what the server received. A test scripts the replies per
 * method and path, builds its input with request(), runs the coroutine to its end, and then reads
 * the server's recorded requests. Tests about retries or time limits also create a ManualScheduler
 * before the client; it is never passed to the client, yet it records the waits the client asks
 * for, so back-off is checked by numbers and not by elapsed time. Replies have to be scripted
 * before the call starts. The data functions hold the cases, and their empty expected strings
 * stand for "no value" or "no failure", depending on the test.
 */
#include "core/network/session_invalidation.h"
#include "core/network/tarvio_api_client.h"
#include "core/json/format_error.h"
#include "core/version/build_config.h"
#include "clock_driven_run.h"
#include "manual_scheduler.h"
#include "peer_stall.h"
#include "run_task.h"
#include "scripted_server.h"
#include "settle.h"
#include "wait_for.h"

#include <QMessageAuthenticationCode>
#include <QtTest>

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;

namespace {

// Runs the task to its end and turns the client's exception into its code, so that a test can
// compare one string. A task that succeeds yields a text that matches no real code, which makes
// the comparison fail instead of passing unnoticed. Other exception types pass through. The out
// parameter is written only when the call failed.
QString failureCode(QCoro::Task<QString> task, TarvioApiException *out = nullptr)
{
    try {
        TestTasks::run(std::move(task));
    } catch (const TarvioApiException &e) {
        if (out)
            *out = e;
        return e.code;
    }
    return QStringLiteral("<no failure>");
}

// The same, while the manual clock runs on in steps of 5 s (the client's time limits are deadlines).
// The clock moves only while the server holds back the reply of the attempt on its way.
QString failureCodeOnClock(QCoro::Task<QString> task, ManualScheduler &clock, const ScriptedServer &server)
{
    try {
        TestTasks::runAdvancing(std::move(task), clock, 5s, nullptr, PeerStall(server));
    } catch (const TarvioApiException &e) {
        return e.code;
    }
    return QStringLiteral("<no failure>");
}

// Sets just these three fields; headers, query and body keep their defaults, and a test that needs
// them fills them in afterwards.
SignedRequestInput request(const QString &base, const QString &path, const QString &method = QStringLiteral("GET"))
{
    SignedRequestInput in;
    in.apiBase = base;
    in.path = path;
    in.method = method;
    return in;
}

} // namespace

// Qt Test finds the tests through the private slots, so a new one has to be declared here to run.
// A slot named like another plus "_data" supplies its rows, and the test then runs once per row.
class TestApiClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test, and before each data row, so default options changed by
    // one run do not carry over into the next.
    void init() { HttpClient::setDefaultOptions(HttpClient::Options()); }
    void baseAddresses_data();
    void baseAddresses();
    void badBaseSendsNothing();
    void getRetriesServerErrorsWithBackOff_data();
    void getRetriesServerErrorsWithBackOff();
    void postIsNotRetriedOnServerError();
    void retryAfterHint_data();
    void retryAfterHint();
    void lateHeadIsRetriedEvenForPost();
    void stalledBodyTimesOut();
    void refusedConnection();
    void disposedWhileInFlightIsNotSentAgain();
    void signatureVerifies_data();
    void signatureVerifies();
    void headersQueryAndBody();
    void signedInInvalidAnswerEmitsOneSignal_data();
    void signedInInvalidAnswerEmitsOneSignal();
    void decodesByCharset();
    void redirects_data();
    void redirects();
    void redirectHopsAreBounded();
    void redirectOrigins_data();
    void redirectOrigins();
};

void TestApiClient::baseAddresses_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // The quotes go first and then both trailing slashes, not just one.
    QTest::newRow("quoted with slashes") << "\"https://a.example/x//\""
                                         << "https://a.example/x";
    // Blanks, the last slash and the "/home" ending are all removed, which leaves "/api" as the
    // end of the base.
    QTest::newRow("home ending") << " http://a.example/api/home/ "
                                 << "http://a.example/api";
    // The scheme is matched with its letter case, so capitals are refused just like ftp.
    // badBaseSendsNothing relies on the same rule.
    QTest::newRow("capital scheme") << "HTTPS://a.example" << QString();
    QTest::newRow("other scheme") << "ftp://a.example" << QString();
    QTest::newRow("empty") << "  " << QString();
}

void TestApiClient::baseAddresses()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // A refused base comes back without a value; value_or turns that into the empty string the
    // rows expect.
    QCOMPARE(TarvioApiClient::normalizeApiBase(input).value_or(QString()), expected);
}

void TestApiClient::badBaseSendsNothing()
{
    ScriptedServer server;
    TarvioApiClient client;
    // The address names the port of a running server, so a request that did go out would be
    // counted below. The base is refused before anything is sent.
    QCOMPARE(failureCode(client.signedRequest(request("HTTPS://127.0.0.1:" + QString::number(server.port()), "/x"))),
             QStringLiteral("API_BASE_REQUIRED"));
    QCOMPARE(server.requests().size(), 0);
}

void TestApiClient::getRetriesServerErrorsWithBackOff_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("retried");
    for (const int status : {408, 425, 429, 500, 502, 503, 504})
        QTest::addRow("%d", status) << status << true;
    // Being a 5xx is not enough for a retry: 501 is left out although its neighbours 500 and 502
    // are in the list.
    QTest::newRow("501 is not retried") << 501 << false;
    QTest::newRow("404 is not retried") << 404 << false;
}

void TestApiClient::getRetriesServerErrorsWithBackOff()
{
    QFETCH(int, status);
    QFETCH(bool, retried);
    ManualScheduler clock(true);
    ScriptedServer server;
    // The three bodies differ so that error.body tells which attempt is reported: "third" once all
    // tries are used up, "first" when there was no retry.
    server.script("GET", "/homePage",
                  {Reply::json(status, "first"), Reply::json(status, "second"), Reply::json(status, "third")});
    TarvioApiClient client;
    TarvioApiException error("");
    const QString code = QStringLiteral("HTTP_%1").arg(status);
    // The route has no leading slash here, yet the server is asked for "/homePage": the client
    // adds the slash when it joins base and route.
    QCOMPARE(failureCode(client.signedRequest(request(server.baseUrl(), "homePage")), &error), code);
    QCOMPARE(error.statusCode, std::optional<int>(status));
    if (!retried) {
        QCOMPARE(error.body, QStringLiteral("first"));
        QCOMPARE(server.count("/homePage"), 1);
        // Without a retry there must be no wait either, so an unneeded back-off before giving up
        // would show here.
        QVERIFY(clock.requestedDelays.isEmpty());
        return;
    }
    QCOMPARE(error.body, QStringLiteral("third"));
    QCOMPARE(server.count("/homePage"), 3);
    // Three attempts have two gaps between them; no wait follows the last one.
    QCOMPARE(clock.requestedDelays.size(), 2);
    // The waits are in milliseconds and partly random, hence ranges. The second range is the first
    // moved up by 550 (470 to 1020, 609 to 1159), and the two do not overlap, so a back-off that
    // stays the same length fails.
    QVERIFY2(clock.requestedDelays[0] >= 470 && clock.requestedDelays[0] <= 609,
             qPrintable(QString::number(clock.requestedDelays[0])));
    QVERIFY2(clock.requestedDelays[1] >= 1020 && clock.requestedDelays[1] <= 1159,
             qPrintable(QString::number(clock.requestedDelays[1])));
    // Every attempt signs anew.
    const auto reqs = server.requests();
    QVERIFY(reqs[0].header("x-qz-nonce") != reqs[1].header("x-qz-nonce"));
}

void TestApiClient::postIsNotRetriedOnServerError()
{
    ManualScheduler clock(true);
    ScriptedServer server;
    server.script("POST", "/SendComments", {Reply::json(503, "busy")});
    TarvioApiClient client;
    // The method is given in lower case with blanks around it; the server still records "POST", so
    // the client trims it and puts it in capitals before sending.
    QCOMPARE(failureCode(client.signedRequest(request(server.baseUrl(), "/SendComments", " post "))),
             QStringLiteral("HTTP_503"));
    QCOMPARE(server.count("/SendComments"), 1);
    QCOMPARE(server.requests()[0].method, QStringLiteral("POST"));
}

void TestApiClient::retryAfterHint_data()
{
    QTest::addColumn<QByteArray>("hint");
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    // 120 s would be 120000 ms; the cap makes it 8000. Minimum and maximum are equal because no
    // random part is added to a wait that comes from the hint.
    QTest::newRow("120 s capped at 8 s") << QByteArray("120") << qint64(8000) << qint64(8000);
    // A hint of zero does not mean an immediate retry: the wait falls into the same range as the
    // first back-off without a hint.
    QTest::newRow("0 gets the random wait") << QByteArray("0") << qint64(470) << qint64(609);
    QTest::newRow("a date is no hint") << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT") << qint64(470) << qint64(609);
}

void TestApiClient::retryAfterHint()
{
    QFETCH(QByteArray, hint);
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    ManualScheduler clock(true);
    ScriptedServer server;
    Reply busy = Reply::json(503, "{}");
    busy.headers.append({"Retry-After", hint});
    // One failure followed by a success gives exactly one wait, the one that the hint may
    // influence.
    server.script("GET", "/x", {busy, Reply::json(200, "done")});
    TarvioApiClient client;
    QCOMPARE(TestTasks::run(client.signedRequest(request(server.baseUrl(), "/x"))), QStringLiteral("done"));
    QCOMPARE(clock.requestedDelays.size(), 1);
    QVERIFY(clock.requestedDelays[0] >= min && clock.requestedDelays[0] <= max);
}

void TestApiClient::lateHeadIsRetriedEvenForPost()
{
    ManualScheduler clock(true);
    ScriptedServer server;
    Reply late = Reply::json(200, "{}");
    // While the head is held back, the manual clock moves on in 5 s steps and passes the client's
    // limit. The one scripted reply has to serve both attempts, as the second must time out too
    // for the call to end in NETWORK_TIMEOUT.
    late.delayBeforeHead = 1500ms;
    server.script("POST", "/SavePlayData", {late});
    TarvioApiClient client;
    QCOMPARE(
        failureCodeOnClock(client.signedRequest(request(server.baseUrl(), "/SavePlayData", "POST")), clock, server),
        QStringLiteral("NETWORK_TIMEOUT"));
    // Two requests mean one retry. A POST gets none after a 503, where the server has answered,
    // and a GET gets two after a server error.
    QCOMPARE(server.count("/SavePlayData"), 2);
}

void TestApiClient::stalledBodyTimesOut()
{
    ManualScheduler clock(true);
    ScriptedServer server;
    Reply stall = Reply::json(200, "");
    // The head and the first piece arrive at once and just the rest is held back, so it is the
    // wait for the body that runs out here, not the wait for the head. How often the request is
    // sent is not checked.
    stall.chunks = {{"{\"a\":", 0ms}, {"1}", 3000ms}};
    server.script("POST", "/x", {stall});
    TarvioApiClient client;
    QCOMPARE(failureCodeOnClock(client.signedRequest(request(server.baseUrl(), "/x", "POST")), clock, server),
             QStringLiteral("NETWORK_TIMEOUT"));
}

void TestApiClient::refusedConnection()
{
    ManualScheduler clock(true);
    // Nothing listens on this port, so the connection itself fails and there is no status to
    // report.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(ScriptedServer::closedPort());
    TarvioApiClient client;
    QCOMPARE(failureCode(client.signedRequest(request(base, "/x", "GET"))), QStringLiteral("NETWORK_SOCKET_ERROR"));
    QCOMPARE(clock.requestedDelays.size(), 2); // a GET is tried three times
    // The delays add up over the life of the clock; without this the check below would still count
    // the two from the GET.
    clock.requestedDelays.clear();
    QCOMPARE(failureCode(client.signedRequest(request(base, "/x", "POST"))), QStringLiteral("NETWORK_SOCKET_ERROR"));
    QCOMPARE(clock.requestedDelays.size(), 0); // a POST is not retried
}

void TestApiClient::disposedWhileInFlightIsNotSentAgain()
{
    // A GET (which a failed connection would have tried again) waits for its answer when the client
    // is disposed: it ends at once, and nothing goes out again.
    ManualScheduler clock(true);
    ScriptedServer server;
    Reply late = Reply::json(200, "{}");
    late.delayBeforeHead = 2s;
    server.script("GET", "/held", {late});
    TarvioApiClient client;
    // A QCoro task starts running when it is called, not when it is awaited, so the request goes
    // out while the test merely holds the task.
    QCoro::Task<QString> call = client.signedRequest(request(server.baseUrl(), "/held", "GET"));
    // Disposing before the server has the request would test a call that never got out, so wait
    // for it first.
    WAIT_FOR(server.count("/held") == 1);
    TestTasks::run(client.dispose());
    // The code is the one a refused connection gives, which a GET normally tries again. That is
    // why the missing back-off below shows that disposal stops the retries.
    QCOMPARE(failureCode(std::move(call)), QStringLiteral("NETWORK_SOCKET_ERROR"));
    QCOMPARE(clock.requestedDelays, QList<qint64>()); // no back-off before another try
    // Watches for a late second request for up to 500 ms; the check passes if none turns up.
    QVERIFY(!TestTasks::waitUntil([&server] { return server.count("/held") > 1; }, 500ms));
}

void TestApiClient::signatureVerifies_data()
{
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("sentPath");
    QTest::addColumn<QString>("signedPath");
    QTest::newRow("bare base") << ""
                               << "/homePage"
                               << "/homePage"
                               << "/homePage";
    // The sent and the signed path differ: a leading "/wp-json" is part of the address but not of
    // the signature. Base "/wp-json/" and route "homePage" give "/wp-json/homePage" on the wire
    // and "/homePage" in the signed text.
    QTest::newRow("wp-json only") << "/wp-json/"
                                  << "homePage"
                                  << "/wp-json/homePage"
                                  << "/homePage";
    QTest::newRow("wp-json with segments") << "/wp-json/tarvio/v1"
                                           << "/single"
                                           << "/wp-json/tarvio/v1/single"
                                           << "/tarvio/v1/single";
    // Other prefixes stay in the signed path; just "/wp-json" is cut off.
    QTest::newRow("other path") << "/api"
                                << "/x"
                                << "/api/x"
                                << "/api/x";
}

void TestApiClient::signatureVerifies()
{
    QFETCH(QString, basePath);
    QFETCH(QString, route);
    QFETCH(QString, sentPath);
    QFETCH(QString, signedPath);
    ScriptedServer server;
    server.script("*", sentPath, {Reply::json(200, "{}")});
    TarvioApiClient client;
    TestTasks::run(client.signedRequest(request(server.baseUrl() + basePath, route)));
    // If no request arrived, value(0) gives an empty one, so the comparison below fails where an
    // index would go out of range.
    const auto req = server.requests().value(0);
    QCOMPARE(req.path, sentPath);
    // The signed text is method, path, timestamp and nonce joined by line feeds, with none at the
    // end. The client makes up the last two itself, so they are read back from the request before
    // the signature is computed again.
    const QByteArray canonical =
        "GET\n" + signedPath.toUtf8() + "\n" + req.header("x-qz-ts") + "\n" + req.header("x-qz-nonce");
    const QByteArray expected =
        QMessageAuthenticationCode::hash(canonical, QByteArray(BuildConfig::signingKey()), QCryptographicHash::Sha256)
            .toHex();
    QCOMPARE(req.header("x-qz-sign"), expected);
    QCOMPARE(req.header("x-qz-nonce").size(), 24);
    const qint64 ts = req.header("x-qz-ts").toLongLong();
    // The timestamp counts seconds, not milliseconds, and is compared with the real time of day,
    // with a few seconds allowed for the run.
    QVERIFY(qAbs(ts - QDateTime::currentSecsSinceEpoch()) < 5);
}

void TestApiClient::headersQueryAndBody()
{
    ScriptedServer server;
    server.script("*", "/q", {Reply::json(200, "{}")});
    TarvioApiClient client;
    SignedRequestInput in = request(server.baseUrl(), "/q", "GET");
    // Pairs with a blank name or a blank value are dropped, the others keep their order. In the
    // value, the space becomes "+", the plus sign "%2B", and the Arabic letter its two UTF-8 bytes
    // "%D8%AC".
    in.query = {{"s", "a b+ج"}, {"blank", "  "}, {" ", "x"}, {"page", "2"}};
    in.headers = {{"x-qz-user-id", "42"}, {"X-QZ-PLATFORM", "other"}, {"x-empty", " "},
                  {"x-none", ""},         {" ", "no name"},           {"Content-Type", "text/plain"}};
    in.bodyJson = QStringLiteral("{\"ignored\":1}");
    TestTasks::run(client.signedRequest(in));
    auto req = server.requests().value(0);
    QCOMPARE(req.rawQuery, QStringLiteral("s=a+b%2B%D8%AC&page=2"));
    QCOMPARE(req.header("x-qz-app-id"), QByteArray("tarviotv"));
    // The caller's value replaces a fixed one, whatever the letter case of its name: one header.
    const auto named = [&req](const QByteArray &name) {
        // Counts over the raw list without regard to letter case, so a header sent twice under
        // differently written names is noticed.
        int n = 0;
        for (const auto &h : req.headers)
            n += h.first.compare(name, Qt::CaseInsensitive) == 0;
        return n;
    };
    QCOMPARE(named("x-qz-platform"), 1);
    QCOMPARE(req.header("x-qz-platform"), QByteArray("other"));
    QCOMPARE(req.header("X-Tarvio-Client"), QByteArray("TarvioDesktop"));
    QVERIFY(req.header("User-Agent").endsWith("TarvioDesktop/1.5.3"));
    QCOMPARE(req.header("x-qz-user-id"), QByteArray("42"));
    // A caller's header with a blank value (or name) is not sent at all, not even empty.
    QCOMPARE(named("x-empty"), 0);
    QCOMPARE(named("x-none"), 0);
    for (const auto &h : req.headers)
        QVERIFY2(h.second != "no name", h.first.constData());
    QVERIFY(req.body.isEmpty()); // a GET sends no body
    QVERIFY(!req.header("Content-Type").contains("json"));

    // Clears the recorded GET, so that value(0) below is the POST; the reply is scripted again for
    // the same reason.
    server.reset();
    server.script("*", "/q", {Reply::json(200, "{}")});
    in.method = QStringLiteral("POST");
    // A POST without a body still announces JSON and a length of 0.
    in.bodyJson.reset();
    TestTasks::run(client.signedRequest(in));
    req = server.requests().value(0);
    QCOMPARE(req.header("Content-Type"), QByteArray("application/json; charset=utf-8")); // replaces the caller's
    QVERIFY(req.body.isEmpty());
    QCOMPARE(req.header("Content-Length"), QByteArray("0"));
}

void TestApiClient::signedInInvalidAnswerEmitsOneSignal_data()
{
    // The answers one call gets in turn, the call's outcome and the signals it raises (one for each
    // attempt whose answer says the session is dead, successful ones included).
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("signalCount");
    QTest::newRow("401 with the marker") << QList<int>{401} << "HTTP_401" << 1;
    QTest::newRow("200 with the marker") << QList<int>{200} << "ok" << 1;
    // Both attempts carry the marker, so the call raises two signals although it ends in success.
    QTest::newRow("503 then 200, both with the marker") << QList<int>{503, 200} << "ok" << 2;
    QTest::newRow("three 503s with the marker") << QList<int>{503, 503, 503} << "HTTP_503" << 3;
}

void TestApiClient::signedInInvalidAnswerEmitsOneSignal()
{
    QFETCH(QList<int>, statuses);
    QFETCH(QString, outcome);
    QFETCH(int, signalCount);
    ManualScheduler clock(true);
    ScriptedServer server;
    // The marker is the "code" field. Each status gets this same body, so a 200 also returns it to
    // the caller as its ordinary result.
    const QByteArray dead = R"({"code":"qz_session_invalid","message":"نشست باطل شد"})";
    QList<Reply> replies;
    for (const int status : statuses)
        replies.append(Reply::json(status, dead));
    server.script("GET", "/me", replies);
    QObject context;
    QList<SessionInvalidationSignal> heard;
    SessionInvalidationBus::listen(&context, [&heard](const SessionInvalidationSignal &s) { heard.append(s); });
    TarvioApiClient client;
    SignedRequestInput in = request(server.baseUrl(), "/me");
    // The blanks around the token are deliberate: the signal must carry "tok", and the user id as
    // the number 42.
    in.headers = {{"x-qz-user-id", "42"}, {"x-qz-session", " tok "}};
    if (outcome == u"ok")
        QCOMPARE(TestTasks::run(client.signedRequest(in)), QString::fromUtf8(dead));
    else
        QCOMPARE(failureCode(client.signedRequest(in)), outcome);
    QCOMPARE(server.count("/me"), int(statuses.size()));
    // Gives pending signals time to arrive before they are counted, so that a surplus one is
    // caught too.
    QVERIFY(TestTasks::settle());
    QCOMPARE(heard.size(), signalCount);
    // Indexing is in range here because the size was compared above and each row expects at least
    // one signal.
    QCOMPARE(heard[0].sessionToken, QStringLiteral("tok"));
    QCOMPARE(heard[0].userId, std::optional<qint64>(42));
    QCOMPARE(heard[0].message, std::optional<QString>(QStringLiteral("نشست باطل شد")));

    // Without a session header the same answers emit nothing.
    server.reset();
    server.script("GET", "/me", replies);
    // Whether this call fails depends on the row and does not matter; what counts is that the
    // number of signals stays as it was.
    try {
        TestTasks::run(client.signedRequest(request(server.baseUrl(), "/me")));
    } catch (const TarvioApiException &) {
    }
    QVERIFY(TestTasks::settle());
    QCOMPARE(heard.size(), signalCount);
}

void TestApiClient::decodesByCharset()
{
    const QByteArray persian = QStringLiteral("سلام").toUtf8();
    // JSON without a charset is read as UTF-8, while text/plain without one is read as ISO-8859-1
    // further down.
    QCOMPARE(TarvioApiClient::decodeBody(persian, "application/json"), QStringLiteral("سلام"));
    QCOMPARE(TarvioApiClient::decodeBody(persian, "text/html; charset=\"UTF-8\""), QStringLiteral("سلام"));
    QCOMPARE(TarvioApiClient::decodeBody("\xe9", "text/plain"), QStringLiteral("é")); // ISO-8859-1
    // An unknown charset name is no error; it falls back to ISO-8859-1.
    QCOMPARE(TarvioApiClient::decodeBody("\xe9", "text/plain; charset=klingon"), QStringLiteral("é"));
    // Malformed UTF-8 throws; it is not patched with replacement characters.
    QVERIFY_THROWS_EXCEPTION(FormatError, TarvioApiClient::decodeBody("\xff\xfe\xfd", "application/json"));
    // UTF-16: a pair reads as one character; half of one is malformed.
    QCOMPARE(TarvioApiClient::decodeBody(QByteArray("\x3d\xd8\x00\xde", 4), "text/plain; charset=utf-16le"),
             QStringLiteral("\U0001F600"));
    // Read as little-endian, the bytes are DE00 and 0061: the second half of a pair with no first
    // half before it. The length is passed explicitly because the data contains zero bytes, at
    // which a plain C string would end.
    QVERIFY_THROWS_EXCEPTION(
        FormatError, TarvioApiClient::decodeBody(QByteArray("\x00\xde\x61\x00", 4), "text/plain; charset=utf-16le"));
    // The opposite case, in big-endian: D83D opens a pair, but 0061 does not complete it.
    QVERIFY_THROWS_EXCEPTION(
        FormatError, TarvioApiClient::decodeBody(QByteArray("\xd8\x3d\x00\x61", 4), "text/plain; charset=utf-16be"));
}

// Runs the tests with an event loop but no GUI. The .moc include after it is needed because a
// class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"

void TestApiClient::redirects_data()
{
    // Where "/x" on the first server points: %1 is its own base, %2 the other server's, %3 its port.
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("code"); // empty: followed, answering "moved"
    QTest::newRow("same host, relative") << "GET" << 302 << "/y" << QString();
    QTest::newRow("same host, absolute") << "POST" << 307 << "%1/y" << QString();
    QTest::newRow("other port") << "GET" << 302 << "%2/y"
                                << "HTTP_302";
    // This is the same server and port under another name; the differing host name alone is enough
    // for the redirect not to be followed.
    QTest::newRow("other host name") << "GET" << 301 << "http://localhost:%3/y"
                                     << "HTTP_301";
    QTest::newRow("post to another host") << "POST" << 308 << "%2/y"
                                          << "HTTP_308";
    QTest::newRow("no web address") << "GET" << 302 << "file:///etc/passwd"
                                    << "HTTP_302";
}

void TestApiClient::redirects()
{
    QFETCH(QString, method);
    QFETCH(int, status);
    QFETCH(QString, location);
    QFETCH(QString, code);
    ScriptedServer server;
    ScriptedServer other;
    // The markers are replaced by name because QString::arg() fills the lowest number present: for
    // a location holding just "%3", the first argument would land there.
    const QString target = QString(location)
                               .replace(QStringLiteral("%1"), server.baseUrl())
                               .replace(QStringLiteral("%2"), other.baseUrl())
                               .replace(QStringLiteral("%3"), QString::number(server.port()));
    Reply moved = Reply::json(status, "");
    moved.headers.append({"Location", target.toUtf8()});
    server.script("*", "/x", {moved});
    // "/y" exists on both servers with different texts, so a redirect that went to the wrong one
    // would show in the result as well as in the counts.
    server.script("*", "/y", {Reply::json(200, "moved")});
    other.script("*", "/y", {Reply::json(200, "other")});
    TarvioApiClient client;
    SignedRequestInput in = request(server.baseUrl(), "/x", method);
    in.headers = {{QStringLiteral("x-qz-session"), QStringLiteral("tok")},
                  {QStringLiteral("x-qz-user-id"), QStringLiteral("7")}};
    if (code.isEmpty()) {
        QCOMPARE(TestTasks::run(client.signedRequest(in)), QStringLiteral("moved"));
        const auto followed = server.requestsTo("/y");
        QCOMPARE(followed.size(), 1);
        // The session header goes along to the new address, as the redirect stayed on the same
        // origin.
        QCOMPARE(followed[0].header("x-qz-session"), QByteArray("tok"));
    } else {
        TarvioApiException error("");
        // A redirect that is not followed ends the call as a failure with the redirect's own
        // status.
        QCOMPARE(failureCode(client.signedRequest(in), &error), code);
        QCOMPARE(error.statusCode, std::optional<int>(status));
        QCOMPARE(server.count("/y"), 0);
    }
    // Holds for both branches: the other server is never contacted, so the session headers do not
    // reach it.
    QCOMPARE(other.requests().size(), 0);
}

void TestApiClient::redirectOrigins_data()
{
    // Which redirects stay with the origin (and so are followed with the session): the same
    // scheme, host and port, or an upgrade of the host to https. Never a step down to plain http.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("followed");
    QTest::newRow("same port, https to http") << "https://h.example:8443/x"
                                              << "http://h.example:8443/y" << false;
    QTest::newRow("default ports, https to http") << "https://h.example/x"
                                                  << "http://h.example/y" << false;
    // The port number is 443 on both sides, but the scheme steps down, and that decides.
    QTest::newRow("https to http on 443") << "https://h.example/x"
                                          << "http://h.example:443/y" << false;
    QTest::newRow("http to https on the same port") << "http://h.example:8080/x"
                                                    << "https://h.example:8080/y" << true;
    // An upgrade may change the port, here from 8080 to the https default. The capital H shows
    // that the letter case of the host does not matter.
    QTest::newRow("http to https on 443") << "http://h.example:8080/x"
                                          << "https://H.example/y" << true;
    // With https on both sides there is no upgrade, so the differing port makes it another origin.
    QTest::newRow("https, another port") << "https://h.example/x"
                                         << "https://h.example:8443/y" << false;
}

void TestApiClient::redirectOrigins()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, followed);
    QCOMPARE(HttpClient::isSameOriginRedirect(QUrl(from), QUrl(to)), followed);
}

void TestApiClient::redirectHopsAreBounded()
{
    // Five hops on the same host are followed; the sixth redirect is the answer.
    ScriptedServer server;
    // Each "/rN" points to "/rN+1". The chain is longer than the limit, so a client that went one
    // hop too far would still find a redirect and show up in the request count.
    for (int i = 0; i < 7; ++i) {
        Reply moved = Reply::json(302, "");
        moved.headers.append({"Location", "/r" + QByteArray::number(i + 1)});
        server.script("GET", "/r" + QString::number(i), {moved});
    }
    TarvioApiClient client;
    QCOMPARE(failureCode(client.signedRequest(request(server.baseUrl(), "/r0"))), QStringLiteral("HTTP_302"));
    // The first request plus five hops, "/r0" to "/r5", make six. The redirect answered by "/r5"
    // is the sixth and is returned as the failure.
    QCOMPARE(server.requests().size(), 6);
}
