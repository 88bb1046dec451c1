/*
 * Exercises the account side of DesktopApiService: login, registration, logout and session
 * probing. Most cases script replies on a local ScriptedServer, run the service's coroutine to its
 * end through TestTasks::run, then compare both the parsed result and the request that the server
 * recorded. Login replies are also parsed directly with the static parseLogin, which needs no
 * server. The probe cases create a ManualScheduler before the service, so that time limits pass on
 * a manual clock. The last case goes through sign-in, registration and logout against the
 * in-process sample service.
 */
#include "core/json/json_text.h"
#include "core/services/desktop_api_service.h"
#include "clock_driven_run.h"
#include "manual_scheduler.h"
#include "peer_stall.h"
#include "run_task.h"
#include "sample_api.h"
#include "scripted_server.h"

#include <QtTest>

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;

namespace {

// The id and token reappear as the literals 42 and tok-42 in the expected headers and queries
// below, so they must change together.
const Session kSession{42, QStringLiteral("tok-42"), QStringLiteral("2099")};

// Turns an absent optional into the word none, so that a data row can tell a missing message from
// an empty one.
QString shown(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("none");
}

// Runs the task and returns the code of the TarvioApiException it throws. A task that completes
// gives a marker text instead, so a comparison with an expected code fails rather than passing
// silently. Exceptions of other types are not caught here and travel on to the caller.
QString failureCode(QCoro::Task<SimpleActionResult> task)
{
    try {
        // Handed over by move because a QCoro task cannot be copied.
        TestTasks::run(std::move(task));
    } catch (const TarvioApiException &e) {
        return e.code;
    }
    return QStringLiteral("<no failure>");
}

} // namespace

class TestDesktopApiAuth : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before each test function and again for each data row, so default client
    // options changed by one case do not carry over to the next.
    void init() { HttpClient::setDefaultOptions(HttpClient::Options()); }
    void loginSendsCredentials();
    void loginReplies_data();
    void loginReplies();
    void registrationBody_data();
    void registrationBody();
    void registrationOutcomes_data();
    void registrationOutcomes();
    void logoutFallsBackOnNotFoundOnly();
    void probeVerdicts_data();
    void probeVerdicts();
    void probeKeepsSessionOnTransportFailures();
    void sampleServiceSignsIn();
};

void TestDesktopApiAuth::loginSendsCredentials()
{
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/login"),
                  {Reply::json(200, R"({"flag":"1","userID":"42","session_token":"t","message":"hi"})")});
    DesktopApiService service;
    const AuthLoginResult r =
        TestTasks::run(service.login(server.baseUrl(), QStringLiteral("demo"), QStringLiteral("p\"w")));
    QVERIFY(r.ok);
    const auto sent = server.requestsTo(QStringLiteral("/login"));
    QCOMPARE(sent.size(), 1);
    // Comparing the whole body as text pins the key order and the escaping too: the quote in the
    // password p"w must leave with a backslash before it.
    QCOMPARE(QString::fromUtf8(sent[0].body),
             QStringLiteral("{\"username\":\"demo\",\"password\":\"p\\\"w\",\"platform\":\"win\"}"));
    // There is no session before a login, so neither of the two session headers may be sent.
    QVERIFY(sent[0].header("x-qz-session").isEmpty());
    QVERIFY(sent[0].header("x-qz-user-id").isEmpty());
    TestTasks::run(service.dispose());
}

void TestDesktopApiAuth::loginReplies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("userId");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("expires");
    // Expected when the flag passes but the id or the token is unusable. It replaces even the
    // server's own message: in the row with user id 0 the reply says welcome, yet this text is
    // returned.
    const QString incomplete = QStringLiteral("پاسخ لاگین ناقص است");
    // Flag and id both arrive as text here. The reply has no message, which shown reports as none.
    QTest::newRow("flag 1, id as text") << R"({"flag":"1","userID":"42","session_token":"abc","expires":"2030-01-01"})"
                                        << true << "none" << qint64(42) << "abc"
                                        << "2030-01-01";
    // A boolean flag and the spellings user_id and sessionToken are accepted as well. The token is
    // trimmed to t7, and a missing expiry becomes an empty string, not an absent value.
    QTest::newRow("padded token, no expiry")
        << R"({"flag":true,"user_id":7,"sessionToken":"  t7  ","message":"ok"})" << true << "ok" << qint64(7) << "t7"
        << "";
    // The word success does not count as a true flag, so the usable id and token beside it do not
    // help. With no message in the reply, a default error text is returned.
    QTest::newRow("flag word success refused")
        << R"({"flag":"success","userID":1,"session_token":"x"})" << false << "خطا در ورود" << qint64(0) << ""
        << "";
    // A login reply is judged by flag alone. Registration replies differ: the outcome rows further
    // down accept status.
    QTest::newRow("status without flag refused")
        << R"({"status":true,"userID":1,"session_token":"x","message":"no"})" << false << "no" << qint64(0) << ""
        << "";
    QTest::newRow("user id 0") << R"({"flag":1,"user_id":0,"session_token":"x","message":"welcome"})" << false
                               << incomplete << qint64(0) << ""
                               << "";
    // The two spaces trim to nothing, so the token counts as missing.
    QTest::newRow("blank token") << R"({"flag":1,"userID":5,"session_token":"  "})" << false << incomplete << qint64(0)
                                 << ""
                                 << "";
    // Valid JSON of the wrong top-level type gets the same message as text that is not JSON at
    // all.
    QTest::newRow("not an object") << "[1]" << false << "پاسخ نامعتبر است" << qint64(0) << ""
                                   << "";
    QTest::newRow("not JSON") << "<html>" << false << "پاسخ نامعتبر است" << qint64(0) << ""
                              << "";
}

void TestDesktopApiAuth::loginReplies()
{
    QFETCH(QString, reply);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(qint64, userId);
    QFETCH(QString, token);
    QFETCH(QString, expires);
    const AuthLoginResult r = DesktopApiService::parseLogin(reply);
    QCOMPARE(r.ok, ok);
    QCOMPARE(shown(r.message), message);
    // A session must be present exactly when the login is ok, so the id, token and expiry columns
    // of a refused row are not compared.
    QCOMPARE(r.session.has_value(), ok);
    if (r.session) {
        QCOMPARE(r.session->userId, userId);
        QCOMPARE(r.session->sessionToken, token);
        QCOMPARE(r.session->expires, std::optional<QString>(expires));
        QVERIFY(r.session->isValid());
    }
}

void TestDesktopApiAuth::registrationBody_data()
{
    QTest::addColumn<std::optional<QString>>("mobile");
    QTest::addColumn<QString>("body");
    // Opening of the expected body, left without its closing brace so that a row can either close
    // it or first append the phone keys.
    const QString head = QStringLiteral(R"({"username":"u","email":"e@x","password":"pw","platform":"win")");
    QTest::newRow("none") << std::optional<QString>() << head + u'}';
    // A number made only of spaces is treated like no number: both phone keys are left out.
    QTest::newRow("spaces") << std::optional<QString>(QStringLiteral("   ")) << head + u'}';
    // The number is trimmed to 0912 and sent under two keys, mobile and phone.
    QTest::newRow("given") << std::optional<QString>(QStringLiteral(" 0912 "))
                           << head + QStringLiteral(R"(,"mobile":"0912","phone":"0912"})");
}

void TestDesktopApiAuth::registrationBody()
{
    QFETCH(std::optional<QString>, mobile);
    QFETCH(QString, body);
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/register"),
                  {Reply::json(200, R"({"flag":1,"userID":3,"session_token":"s"})")});
    DesktopApiService service;
    const AuthLoginResult r = TestTasks::run(service.registerAccount(
        server.baseUrl(), QStringLiteral("u"), QStringLiteral("e@x"), QStringLiteral("pw"), mobile));
    QVERIFY(r.ok);
    // If no request was recorded, value(0) gives a default one and the comparison fails, where an
    // index would be out of range.
    QCOMPARE(QString::fromUtf8(server.requestsTo(QStringLiteral("/register")).value(0).body), body);
    // The registration reply already holds a usable session, so no separate login may follow.
    QCOMPARE(server.count(QStringLiteral("/login")), 0);
}

void TestDesktopApiAuth::registrationOutcomes_data()
{
    QTest::addColumn<QString>("registerReply");
    QTest::addColumn<QString>("loginReply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("logins");
    const QString signedIn = QStringLiteral(R"({"flag":"1","userID":"42","session_token":"t","message":"in"})");
    const QString refused = QStringLiteral(R"({"flag":0,"message":"login no"})");
    // The registration is accepted but brings no session, so the service logs in afterwards and
    // returns the message of that login.
    QTest::newRow("registered, signs in") << R"({"status":true})" << signedIn << true << "in" << 1;
    // When the login after an accepted registration is refused, the registration's message takes
    // precedence: reg ok is returned, not login no.
    QTest::newRow("sign-in refused, registration message")
        << R"({"status":true,"message":"reg ok"})" << refused << false << "reg ok" << 1;
    // With no registration message to show, the login's own is used. The word yes under success
    // counts as an accepted registration.
    QTest::newRow("sign-in refused, its message") << R"({"success":"yes"})" << refused << false << "login no" << 1;
    // The login route would answer with a success here, so a login sent by mistake shows up in the
    // count, which must stay 0.
    QTest::newRow("registration refused")
        << R"({"status":false,"message":"taken"})" << signedIn << false << "taken" << 0;
    QTest::newRow("not JSON") << "oops" << signedIn << false << "پاسخ نامعتبر است" << 0;
}

void TestDesktopApiAuth::registrationOutcomes()
{
    QFETCH(QString, registerReply);
    QFETCH(QString, loginReply);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(int, logins);
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/register"), {Reply::json(200, registerReply.toUtf8())});
    server.script(QStringLiteral("POST"), QStringLiteral("/login"), {Reply::json(200, loginReply.toUtf8())});
    DesktopApiService service;
    const AuthLoginResult r = TestTasks::run(
        service.registerAccount(server.baseUrl(), QStringLiteral("neo"), QStringLiteral("n@x"), QStringLiteral("pw")));
    QCOMPARE(r.ok, ok);
    QCOMPARE(shown(r.message), message);
    QCOMPARE(r.session.has_value(), ok);
    QCOMPARE(server.count(QStringLiteral("/login")), logins);
    // The follow-up login must reuse the registered name and password, not the e-mail address. The
    // condition keeps rows without a login from indexing an empty list.
    if (logins)
        QCOMPARE(QString::fromUtf8(server.requestsTo(QStringLiteral("/login"))[0].body),
                 QStringLiteral(R"({"username":"neo","password":"pw","platform":"win"})"));
}

// Only a 404 from /logout sends the client on to /logoutTv. Another error, here a 400, must
// surface as an exception and leave the second route untouched.
void TestDesktopApiAuth::logoutFallsBackOnNotFoundOnly()
{
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/logout"), {Reply::json(404, "{}")});
    server.script(QStringLiteral("POST"), QStringLiteral("/logoutTv"),
                  {Reply::json(200, R"({"status":"ok","message":"bye","userID":99})")});
    DesktopApiService service;
    const SimpleActionResult r = TestTasks::run(service.logout(server.baseUrl(), kSession));
    QVERIFY(r.ok);
    QCOMPARE(shown(r.message), QStringLiteral("bye"));
    // The reply names user 99, but the result must carry the id of the session that was logged
    // out.
    QCOMPARE(r.userId, std::optional<qint64>(42));
    const auto second = server.requestsTo(QStringLiteral("/logoutTv"));
    QCOMPARE(second.size(), 1);
    QCOMPARE(QString::fromUtf8(second[0].body), QStringLiteral(R"({"scope":"current","platform":"win"})"));
    QCOMPARE(second[0].header("x-qz-user-id"), QByteArray("42"));
    QCOMPARE(second[0].header("x-qz-session"), QByteArray("tok-42"));

    // The first half has already reached /logoutTv once, so the count checked at the end has to
    // start again from zero.
    server.reset();
    server.script(QStringLiteral("POST"), QStringLiteral("/logout"), {Reply::json(400, "{}")});
    QCOMPARE(failureCode(service.logout(server.baseUrl(), kSession)), QStringLiteral("HTTP_400"));
    QCOMPARE(server.count(QStringLiteral("/logoutTv")), 0);
}

void TestDesktopApiAuth::probeVerdicts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    // True means that the session is kept, not that the server confirmed it: unclear answers count
    // as kept too.
    QTest::addColumn<bool>("holds");
    QTest::newRow("user data") << 200 << R"({"status":true,"data":{"userID":42}})" << true;
    // The marker ends the session even in a 200, so the status code alone does not decide.
    QTest::newRow("ended marker in a 200") << 200 << R"({"code":"qz_session_invalid"})" << false;
    QTest::newRow("expired message") << 200 << R"({"message":"Session expired"})" << false;
    // A request to log in ends the session only with something to back it: the 401 here, the false
    // flag in the next row. The row after that has neither, and the session is kept.
    QTest::newRow("login required with 401") << 401 << R"({"message":"Please login"})" << false;
    QTest::newRow("login required, false flag") << 200 << R"({"flag":false,"message":"please log in"})" << false;
    QTest::newRow("login required, no flag, 200") << 200 << R"({"message":"please log in"})" << true;
    // A server fault says nothing about the session, so it is no reason to end it.
    QTest::newRow("server error, plain") << 500 << "oops" << true;
    QTest::newRow("forbidden, other message") << 403 << R"({"message":"blocked"})" << true;
}

void TestDesktopApiAuth::probeVerdicts()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(bool, holds);
    // Declared first, so that the clock exists before the service is built and is destroyed after
    // it.
    ManualScheduler clock(true);
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/userData"), {Reply::json(status, body.toUtf8())});
    DesktopApiService service;
    QCOMPARE(TestTasks::run(service.probeSession(server.baseUrl(), kSession)), holds);
    const auto sent = server.requestsTo(QStringLiteral("/userData")).value(0);
    QCOMPARE(sent.rawQuery, QStringLiteral("userID=42"));
    QCOMPARE(sent.header("x-qz-session"), QByteArray("tok-42"));
}

// A probe that gets no usable answer must return true, so that being offline does not end a
// session. Three causes are tried: a closed port, an unusable address and a reply that comes too
// late.
void TestDesktopApiAuth::probeKeepsSessionOnTransportFailures()
{
    ManualScheduler clock(true);
    DesktopApiService service;
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(ScriptedServer::closedPort());
    QVERIFY(TestTasks::run(service.probeSession(closed, kSession)));
    QVERIFY(TestTasks::run(service.probeSession(QStringLiteral("not an address"), kSession)));

    // An answer whose head comes after the 25 s limit (reached on the manual clock) is no answer.
    DesktopApiService lateService;
    ScriptedServer server;
    // Read in time, this reply would end the session, so a result of true shows that it was
    // dropped.
    Reply late = Reply::json(401, R"({"code":"qz_session_invalid"})");
    late.delayBeforeHead = 1500ms;
    server.script(QStringLiteral("GET"), QStringLiteral("/userData"), {late});
    QVERIFY(TestTasks::runAdvancing(lateService.probeSession(server.baseUrl(), kSession), clock, 5s, nullptr,
                                    PeerStall(server)));
}

// Takes two accounts through the sample service. The order matters: demo logs out last, while the
// second account is still signed in, to show that a logout ends one session and not both.
void TestDesktopApiAuth::sampleServiceSignsIn()
{
    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server sample(options);
    QVERIFY(sample.start() > 0);
    const QString base = QString::fromStdString(sample.baseUrl());
    DesktopApiService service;

    const AuthLoginResult wrong = TestTasks::run(service.login(base, QStringLiteral("demo"), QStringLiteral("nope")));
    QVERIFY(!wrong.ok);
    QVERIFY(wrong.message.has_value());

    const AuthLoginResult demo =
        TestTasks::run(service.login(base, QStringLiteral("demo"), QStringLiteral("tarvio123")));
    // QVERIFY leaves the test on failure, so the session is not dereferenced below after a refused
    // login.
    QVERIFY(demo.ok);
    QCOMPARE(demo.session->userId, qint64(42));
    QVERIFY(TestTasks::run(service.probeSession(base, *demo.session)));

    const AuthLoginResult fresh =
        TestTasks::run(service.registerAccount(base, QStringLiteral("reza"), QStringLiteral("reza@example.com"),
                                               QStringLiteral("secret1"), QStringLiteral("0935")));
    QVERIFY(fresh.ok);
    QVERIFY(fresh.session->isValid());
    QVERIFY(fresh.session->userId != 42);

    const SimpleActionResult out = TestTasks::run(service.logout(base, *demo.session));
    QVERIFY(out.ok);
    QCOMPARE(out.userId, std::optional<qint64>(42));
    // The same session that passed the probe above must now be reported as ended, while the other
    // user's still holds.
    QVERIFY(!TestTasks::run(service.probeSession(base, *demo.session)));
    QVERIFY(TestTasks::run(service.probeSession(base, *fresh.session)));
    TestTasks::run(service.dispose());
}

// The guiless main creates a QCoreApplication, which gives the event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestDesktopApiAuth)
#include "tst_desktop_api_auth.moc"
