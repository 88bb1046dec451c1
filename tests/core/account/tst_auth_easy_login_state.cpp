/*
 * Takes the QR easy login through its life on a manual clock: an offer is fetched from /Qrdata,
 * /qrLoginCheck is polled with its code and token, its lifetime is counted down, and it ends in a
 * renewal, a sign-in or a stop. Timers move only through clock.advance(), while replies still
 * arrive through the event loop, so a case alternates between moving the clock and waiting for
 * flags or request counts. A case that needs the next poll first lets the running one finish,
 * because a tick during a poll is skipped. Clock and server are declared before the state and
 * outlive it.
 */
#include "auth_replies.h"
#include "auth_state_fixture.h"
#include "reply_hold.h"
#include "wait_for.h"

#include <QtTest>

// The QR easy login of the sign-in page's state with the manual clock and held replies: the poll
// at once and every 5 s, an overlapping tick skipped, the status words, the lifetime countdown and
// its renewal, the confirmation, and nothing more after the view or the page is left.
namespace {

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;
using State = AuthDesktopScreenState;

using namespace AuthReplies;

// The state as a page opened for the easy login leaves it after its first frame.
struct EasyLogin : AuthState
{
    explicit EasyLogin(const QString &apiBase) : AuthState(apiBase, std::nullopt, true)
    {
        // The true passed to the base only picks the QR view; the first fetch starts here.
        state->startOpeningEasyLogin();
    }
    // No request left in flight (the scripted server then stops at once).
    bool settled() const
    {
        // Both flags are needed: an offer that arrives sets off a poll at once, so the end of
        // loading alone does not mean that all is quiet.
        return TestTasks::waitUntil([&] { return !state->qrLoading() && !state->qrPollInFlight(); });
    }
    bool waitOffer() const
    {
        // The end of loading is not enough, as a failed fetch ends it too but leaves no address.
        // After such a failure the wait runs out and gives false.
        return TestTasks::waitUntil([&] { return !state->qrLoading() && !state->qrUrl().isEmpty(); });
    }
};

} // namespace

class TestAuthEasyLoginState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pollsAtOnceAndEveryFiveSecondsSkippingOverlaps();
    void statusWordsDecide_data();
    void statusWordsDecide();
    void confirmationSignsInAndCloses();
    void lifetimeCountdownRenewsAtItsEnd();
    void leavingWhileAPollRunsChangesNothing();
    void goneStopsPolling();
    void offerIsTakenTrimmed();
    void offerWithoutCodeAndTokenIsNotPolled();
    void failedFetchStopsTheTimers();
    void blankBaseAsksNothing();
};

void TestAuthEasyLoginState::pollsAtOnceAndEveryFiveSecondsSkippingOverlaps()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, offer(server.baseUrl() + "/e?c=1"))});
    auto hold = std::make_shared<ReplyHold>();
    // The third poll is held back until the test lets it go.
    holdPoll(server, hold, 3, kPending);
    EasyLogin s(server.baseUrl());
    QCOMPARE(s->title(), QStringLiteral("ورود آسان"));
    QVERIFY(s.waitOffer());
    // One poll at once, with the code and the token.
    WAIT_FOR(server.count(QStringLiteral("/qrLoginCheck")) == 1 && !s->qrPollInFlight());
    const auto first = server.requestsTo(QStringLiteral("/qrLoginCheck"))[0];
    QVERIFY(first.body.contains("\"token\":\"tok-a\"") && first.body.contains("\"code\":\"123456\""));
    // "pending" keeps the status line.
    QCOMPARE(s->qrStatus(), QString());
    QCOMPARE(s->qrStatusLine(), QStringLiteral("در انتظار تایید QR"));
    // The two steps pin the interval from both sides: at 4999 ms there is still one poll, and one
    // millisecond later the second goes out.
    clock.advance(4999ms);
    QCOMPARE(server.count(QStringLiteral("/qrLoginCheck")), 1);
    clock.advance(1ms);
    WAIT_FOR(server.count(QStringLiteral("/qrLoginCheck")) == 2 && !s->qrPollInFlight());
    clock.advance(5s);
    // This is the tick at 10 s, which sends the third poll, the one kept back.
    WAIT_FOR(hold->arrived() == 1);
    QVERIFY(s->qrPollInFlight());
    // The tick that comes while that poll runs is skipped.
    clock.advance(5s);
    QVERIFY(TestTasks::settle(1));
    // Still three: the tick at 15 s found the held poll running and sent nothing.
    QCOMPARE(server.count(QStringLiteral("/qrLoginCheck")), 3);
    hold->open();
    WAIT_FOR(!s->qrPollInFlight());
    // At 20 s the fourth poll goes out, so a skipped tick does not stop the timer.
    clock.advance(5s);
    WAIT_FOR(server.count(QStringLiteral("/qrLoginCheck")) == 4);
    // One offer served all four polls; a pending answer never causes a new fetch.
    QCOMPARE(server.count(QStringLiteral("/Qrdata")), 1);
}

void TestAuthEasyLoginState::statusWordsDecide_data()
{
    // The polls' answers, one every 5 s, and what they leave.
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("renewed");
    // The message has blanks around it and is expected without them in the rows below.
    const QString blocked = QStringLiteral(R"({"flag":false,"status":"blocked","message":" دستگاه رد شد "})");
    // The word comes with a capital letter here and must still count as expired.
    QTest::newRow("expired") << QStringList{R"({"flag":false,"status":"Expired"})"} << QStringLiteral("کد QR منقضی شد")
                             << true;
    QTest::newRow("used") << QStringList{R"({"flag":false,"status":"used"})"}
                          << QStringLiteral("کد QR استفاده شد، دریافت مجدد...") << true;
    QTest::newRow("other word with a message") << QStringList{blocked} << QStringLiteral("دستگاه رد شد") << false;
    // The first answer sets the text and the second, a plain pending, must not wipe it.
    QTest::newRow("pending after a refusal keeps its message")
        << QStringList{blocked, QString::fromUtf8(kPending)} << QStringLiteral("دستگاه رد شد") << false;
    // A true flag alone confirms nothing: without a session in the answer the state keeps waiting
    // and hands nothing over.
    QTest::newRow("ok without a session")
        << QStringList{R"({"flag":true,"status":"pending"})"} << QStringLiteral("در انتظار تایید QR") << false;
}

void TestAuthEasyLoginState::statusWordsDecide()
{
    QFETCH(QStringList, replies);
    QFETCH(QString, status);
    QFETCH(bool, renewed);
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, offer(server.baseUrl() + "/e?c=1"))});
    QList<Reply> answers;
    for (const QString &reply : std::as_const(replies))
        answers << Reply::json(200, reply.toUtf8());
    // A pending answer closes the list, so the poll of a renewed offer does not meet the expired
    // or used word again and cause yet another fetch.
    answers << Reply::json(200, kPending);
    server.script(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"), answers);
    EasyLogin s(server.baseUrl());
    WAIT_FOR(server.count(QStringLiteral("/qrLoginCheck")) >= 1);
    if (renewed) {
        // The clock is not moved here: the second fetch has to follow from the answer itself, not
        // from a timer.
        WAIT_FOR(server.count(QStringLiteral("/Qrdata")) == 2);
        QVERIFY(s.waitOffer());
    } else {
        // The poll made at once has used the first answer, so counting starts at the second: with
        // one reply the loop does not run, with two it moves the clock once.
        for (int n = 2; n <= replies.size(); ++n) {
            WAIT_FOR(!s->qrPollInFlight());
            clock.advance(State::kQrPollInterval);
            WAIT_FOR(server.count(QStringLiteral("/qrLoginCheck")) == n);
        }
        WAIT_FOR(!s->qrPollInFlight());
        QCOMPARE(s->qrStatusLine(), status);
        // Settling before the count gives an unwanted renewal time to reach the server.
        QVERIFY(TestTasks::settle());
        QCOMPARE(server.count(QStringLiteral("/Qrdata")), 1);
    }
    QVERIFY(s.handed.isEmpty());
    QCOMPARE(s.closes, 0);
    QVERIFY(s.settled());
}

void TestAuthEasyLoginState::confirmationSignsInAndCloses()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, offer(server.baseUrl() + "/e?c=1"))});
    server.script(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"),
                  {Reply::json(200, kPending), Reply::json(200, kConfirmed)});
    EasyLogin s(server.baseUrl());
    WAIT_FOR(server.count(QStringLiteral("/qrLoginCheck")) == 1 && !s->qrPollInFlight());
    // The poll made at once was answered with pending; this tick sends the second, which gets the
    // confirmation.
    clock.advance(5s);
    WAIT_FOR(s.closes == 1);
    QCOMPARE(s.handed.size(), 1);
    QCOMPARE(s.handed[0]->userId, 42);
    QCOMPARE(s.handed[0]->sessionToken, QStringLiteral("qr-tok"));
    // The answer's own message, in the success tone; the view stays up while the page closes.
    QCOMPARE(s->message(), QStringLiteral("ورود با موفقیت انجام شد"));
    QCOMPARE(s->messageTone(), State::MessageTone::success);
    QCOMPARE(s->guestView(), State::GuestView::easyLogin);
    QVERIFY(!s->qrPollingRunning() && !s->qrCountdownRunning());
    // Nothing more is asked after the confirmation, not even by the reload button.
    TestTasks::run(s->loadQr());
    // Thirty seconds would hold six more polls, so a timer still running would raise the count
    // above 2.
    clock.advance(30s);
    QVERIFY(TestTasks::settle());
    QCOMPARE(server.count(QStringLiteral("/qrLoginCheck")), 2);
    QCOMPARE(server.count(QStringLiteral("/Qrdata")), 1);
}

void TestAuthEasyLoginState::lifetimeCountdownRenewsAtItsEnd()
{
    ManualScheduler clock;
    ScriptedServer server;
    // The two offers differ in address and lifetime, 2 s and then 1 s, so a renewal can be told by
    // both.
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, offer(server.baseUrl() + "/e?c=1", 2)),
                   Reply::json(200, offer(server.baseUrl() + "/e?c=2", 1))});
    // The clock moves three seconds in all, less than one poll interval, so the only polls are
    // those made at once for each offer.
    server.script(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"), {Reply::json(200, kPending)});
    EasyLogin s(server.baseUrl());
    QVERIFY(s.waitOffer());
    QCOMPARE(s->qrSecondsLeft(), 2);
    // The count runs 2, 1, 0, one step a second, and the renewal takes one tick more: an offer of
    // 2 s is replaced at the third second.
    clock.advance(1s);
    QCOMPARE(s->qrSecondsLeft(), 1);
    clock.advance(1s);
    QCOMPARE(s->qrSecondsLeft(), 0);
    // At 0 the offer still stands: nothing is asked, even once every request has had its answer.
    QVERIFY(s.settled());
    QVERIFY(TestTasks::settle());
    QCOMPARE(server.count(QStringLiteral("/Qrdata")), 1);
    QVERIFY(s->qrUrl().endsWith(QStringLiteral("c=1")));
    QVERIFY(s->qrCountdownRunning());
    // The tick after the count reached 0 fetches a new offer.
    clock.advance(1s);
    WAIT_FOR(s->qrUrl().endsWith(QStringLiteral("c=2")));
    // The count starts again from the new offer's own lifetime, not from the first one's.
    QCOMPARE(s->qrSecondsLeft(), 1);
    QVERIFY(s->qrCountdownRunning() && s->qrPollingRunning());
    QVERIFY(s.settled());
}

void TestAuthEasyLoginState::leavingWhileAPollRunsChangesNothing()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, offer(server.baseUrl() + "/e?c=1"))});
    auto hold = std::make_shared<ReplyHold>();
    // The first poll, held, answers with a confirmation; later ones are pending.
    holdPoll(server, hold, 1, kConfirmed);
    EasyLogin s(server.baseUrl());
    WAIT_FOR(hold->arrived() == 1);
    s->backToForms();
    QCOMPARE(s->guestView(), State::GuestView::forms);
    QVERIFY(!s->qrPollingRunning() && !s->qrCountdownRunning());
    // Back in the QR view before the old answer arrives: that confirmation still changes nothing.
    s->openQrScreen();
    // This poll belongs to the second visit and arrives while the first visit's poll is still
    // held, so the old one does not block the new.
    WAIT_FOR(server.count(QStringLiteral("/qrLoginCheck")) == 2);
    // The QR view is showing again, so the view alone can't tell that this answer is out of date;
    // the state has to know which visit a poll was sent for.
    hold->open();
    QVERIFY(TestTasks::settle());
    QVERIFY(s.handed.isEmpty());
    QCOMPARE(s.closes, 0);
    QVERIFY(s->qrPollingRunning());
    // The dropped answer must not leave the flag raised, or each later tick would be skipped as
    // overlapping.
    QVERIFY(!s->qrPollInFlight());
}

void TestAuthEasyLoginState::goneStopsPolling()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, offer(server.baseUrl() + "/e?c=1"))});
    auto hold = std::make_shared<ReplyHold>();
    server.handle(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"),
                  ReplyHold::answer(hold, Reply::json(200, kConfirmed)));
    {
        EasyLogin s(server.baseUrl());
        WAIT_FOR(hold->arrived() == 1);
        s.close();
        // Checked right after the state is destroyed and before the reply is let go: its timers
        // have to leave the clock together with it.
        QCOMPARE(clock.pending(), 0);
        hold->open();
        // Twenty seconds would hold four ticks; the count below stays at the one poll sent before
        // the page went.
        clock.advance(20s);
        QVERIFY(TestTasks::settle());
        QCOMPARE(server.count(QStringLiteral("/qrLoginCheck")), 1);
        QVERIFY(s.handed.isEmpty());
    }
}

void TestAuthEasyLoginState::offerIsTakenTrimmed()
{
    ManualScheduler clock;
    ScriptedServer server;
    // Address, code and token each come with blanks around them. They have to be trimmed when the
    // offer is taken, as the state shows and sends them from there.
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200,
                               offer(QStringLiteral("  tarvio://easy-login?code=493027 "), 180,
                                     QStringLiteral(" 123456 "), QStringLiteral(" tok-a ")))});
    server.script(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"), {Reply::json(200, kPending)});
    EasyLogin s(server.baseUrl());
    QVERIFY(s.waitOffer());
    QCOMPARE(s->qrUrl(), QStringLiteral("tarvio://easy-login?code=493027"));
    QCOMPARE(s->qrCode(), QStringLiteral("123456"));
    QCOMPARE(s->qrToken(), QStringLiteral("tok-a"));
    // The clock has not moved, so the whole lifetime is still left.
    QCOMPARE(s->qrSecondsLeft(), 180);
    QVERIFY(s->qrPollingRunning());
    QVERIFY(s.settled());
}

void TestAuthEasyLoginState::offerWithoutCodeAndTokenIsNotPolled()
{
    ManualScheduler clock;
    ScriptedServer server;
    // The offer has an address and a lifetime but neither code nor token, so it can be shown but
    // there is nothing to ask about.
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, R"({"status":true,"data":{"url":"http://x.test/q","expires_in":30}})")});
    EasyLogin s(server.baseUrl());
    QVERIFY(s.waitOffer());
    // Shown and counted down, never polled.
    clock.advance(1s);
    QCOMPARE(s->qrSecondsLeft(), 29);
    // This brings the clock to 6 s, past the first poll tick at 5 s, and the count from 29 to 24:
    // the countdown runs on its own, without polling.
    clock.advance(5s);
    QCOMPARE(s->qrSecondsLeft(), 24);
    QVERIFY(!s->qrPollInFlight());
    QVERIFY(TestTasks::settle());
    QCOMPARE(server.count(QStringLiteral("/qrLoginCheck")), 0);
}

void TestAuthEasyLoginState::failedFetchStopsTheTimers()
{
    ManualScheduler clock;
    ScriptedServer server;
    // Two ways to fail: first a 200 answer whose data has no address, then a 404.
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, R"({"status":true,"data":{"code":"1"}})"), Reply::json(404, "{}")});
    EasyLogin s(server.baseUrl());
    WAIT_FOR(server.count(QStringLiteral("/Qrdata")) == 1 && !s->qrLoading());
    QCOMPARE(s->qrStatusLine(), QStringLiteral("دریافت QR انجام نشد"));
    QVERIFY(!s->qrCountdownRunning() && !s->qrPollingRunning());
    // The reload ends in an HTTP error and gets a text of its own, different from the one for an
    // answer without an address.
    TestTasks::run(s->loadQr());
    QCOMPARE(server.count(QStringLiteral("/Qrdata")), 2);
    QVERIFY(!s->qrLoading());
    QCOMPARE(s->qrStatusLine(), QStringLiteral("خطا در دریافت QR"));
    QCOMPARE(s->qrUrl(), QString());
    QCOMPARE(s->qrSecondsLeft(), 0);
    QVERIFY(!s->qrCountdownRunning() && !s->qrPollingRunning());
    QCOMPARE(server.count(QStringLiteral("/qrLoginCheck")), 0);
    // The message line is left alone.
    QCOMPARE(s->message(), QString());
}

void TestAuthEasyLoginState::blankBaseAsksNothing()
{
    ManualScheduler clock;
    EasyLogin s(QStringLiteral("   "));
    QVERIFY(TestTasks::settle());
    // A missing address is told on the message line, while a failed fetch uses the QR status line
    // and leaves this one alone.
    QCOMPARE(s->message(), QStringLiteral("آدرس سرور در دسترس نیست"));
    QCOMPARE(s->messageTone(), State::MessageTone::error);
    QVERIFY(!s->qrLoading());
    // Nothing was fetched, so neither the poll nor the countdown may have put a timer on the
    // clock.
    QCOMPARE(clock.pending(), 0);
}

QTEST_GUILESS_MAIN(TestAuthEasyLoginState)
#include "tst_auth_easy_login_state.moc"
