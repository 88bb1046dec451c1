/*
 * Walks the password recovery through its three steps and checks both what the state shows and
 * what reached the server. Each test makes the clock, then the server, then a Recovery, so it
 * begins at the e-mail step. sendCode and verify carry a test on to the later steps, running each
 * request to its end before they return. The resend countdown moves only when a test advances the
 * clock, which is why exact seconds can be compared. Two tests hold the server's answer back to
 * look at the state while a send is under way.
 */
#include "auth_replies.h"
#include "auth_screen_rows.h"
#include "auth_state_fixture.h"
#include "reply_hold.h"
#include "wait_for.h"

#include <QScopeGuard>
#include <QtTest>

// The password recovery of the sign-in page's state: e-mail, five-digit code with its resend
// countdown (manual clock), new password, and the way back to the sign-in form, against a
// scripted service.
namespace {

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;
using State = AuthDesktopScreenState;
using Field = State::Field;
using Step = State::ForgotStep;
using Tone = State::MessageTone;

using namespace AuthReplies;

// The fixture with the recovery view already open. A dot reaches the fixture's own helpers, an
// arrow reaches the state under test.
struct Recovery : AuthState
{
    explicit Recovery(const QString &apiBase) : AuthState(apiBase) { state->openRecovery(); }
    // Asks for a code for an address; true once the answer brought the code step.
    bool sendCode(const QString &email) const
    {
        // The argument is false for a send from the e-mail step and true for a resend from the
        // code step.
        type(Field::recoveryEmail, email);
        TestTasks::run(state->sendRecoveryEmail(false));
        // Both parts matter: a refusal leaves the step at enterEmail, and a flag that stayed set
        // would block the next send.
        return state->forgotStep() == Step::verifyCode && !state->sendingRecovery();
    }
    // False covers a code turned down before any request as well as one the server refused. A test
    // that has to tell these apart counts the /confrimCode requests.
    bool verify(const QString &code) const
    {
        type(Field::recoveryCode, code);
        TestTasks::run(state->verifyRecoveryCode());
        return state->forgotStep() == Step::setPassword && !state->verifyingCode();
    }
};

} // namespace

// QtTest finds the tests through the private slots. A slot ending in _data fills the rows, and the
// slot of the same name without that ending runs once for each row. The tests share no state, so
// their order is free.
class TestAuthRecoveryState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void threeStepsEndOnTheSignInForm();
    void resendWaitsForTheCountdown();
    void codeMustBeFiveAsciiDigits_data();
    void codeMustBeFiveAsciiDigits();
    void newPasswordChecks_data();
    void newPasswordChecks();
    void refusalsKeepTheStep();
    void failuresKeepTheStepAndFreeIt_data();
    void failuresKeepTheStepAndFreeIt();
    void backAndReturnStartAtTheEmail();
    void aSecondPressWhileSendingDoesNothing();
    void goneWhileSendingChangesNothing();
};

void TestAuthRecoveryState::threeStepsEndOnTheSignInForm()
{
    // Declared first, so the clock is there before the state starts a countdown and is destroyed
    // only after the state.
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/forgetPass"), {Reply::json(200, kOk)});
    // The paths must match the state's requests letter for letter; the lookups further down use
    // the same text.
    server.script(QStringLiteral("POST"), QStringLiteral("/confrimCode"), {Reply::json(200, kOk)});
    server.script(QStringLiteral("POST"), QStringLiteral("/changePass"),
                  {Reply::json(200, R"({"flag":true,"message":"رمز عبور تغییر کرد"})")});
    Recovery s(server.baseUrl());
    QCOMPARE(s->forgotStep(), Step::enterEmail);
    QCOMPARE(s->guestView(), State::GuestView::recovery);
    QVERIFY(s.sendCode(QStringLiteral(" demo@example.com ")));
    QCOMPARE(s->message(), QStringLiteral("کد تایید ارسال شد"));
    QCOMPARE(s->messageTone(), Tone::success);
    // True with the countdown only just started, and false after the code is verified although 0
    // seconds are left then. The answer therefore does not come from the seconds alone.
    QVERIFY(s->canResendRecovery());
    // The address was typed with a space on both sides and goes out trimmed.
    QCOMPARE(QString::fromUtf8(body(server.requestsTo(QStringLiteral("/forgetPass"))[0])["email"].as_string().c_str()),
             QStringLiteral("demo@example.com"));

    // The state keeps the trimmed code as text, so the leading zero of 04321 survives in
    // verifiedRecoveryCode.
    QVERIFY(s.verify(QStringLiteral(" 04321 ")));
    QCOMPARE(s->message(), QStringLiteral("کد تایید شد"));
    QCOMPARE(s->verifiedRecoveryCode(), QStringLiteral("04321"));
    QCOMPARE(s->recoverResendSeconds(), 0);
    QVERIFY(!s->canResendRecovery());
    QCOMPARE(clock.pending(), 0); // the countdown stopped
    // The code goes out as a number.
    QCOMPARE(body(server.requestsTo(QStringLiteral("/confrimCode"))[0])["code"].as_int64(), 4321);

    s.type(Field::recoveryPassword, QStringLiteral(" newpass "));
    s.type(Field::recoveryRepeat, QStringLiteral("newpass"));
    // The password has spaces around it and the repeat has none; they count as equal because both
    // are trimmed before they are compared.
    TestTasks::run(s->applyNewPassword());
    QCOMPARE(s->guestView(), State::GuestView::forms);
    const auto changed = server.requestsTo(QStringLiteral("/changePass"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(QString::fromUtf8(body(changed[0])["password"].as_string().c_str()), QStringLiteral("newpass"));
    QCOMPARE(body(changed[0])["code"].as_int64(), 4321);
    // Back on the sign-in tab, filled in, with the server's message; nothing signed in.
    QCOMPARE(s->tab(), State::Tab::login);
    // The sign-in fields get the trimmed values, the same ones the server was sent, and not the
    // texts as typed.
    QCOMPARE(s->field(Field::loginIdentifier), QStringLiteral("demo@example.com"));
    QCOMPARE(s->field(Field::loginPassword), QStringLiteral("newpass"));
    QCOMPARE(s->field(Field::recoveryPassword), QString());
    QCOMPARE(s->field(Field::recoveryRepeat), QString());
    QCOMPARE(s->message(), QStringLiteral("رمز عبور تغییر کرد"));
    QCOMPARE(s->messageTone(), Tone::success);
    QCOMPARE(s->forgotStep(), Step::enterEmail);
    QCOMPARE(s->verifiedRecoveryCode(), QString());
    QVERIFY(s.handed.isEmpty());
    QCOMPARE(s.closes, 0);
    QCOMPARE(server.count(QStringLiteral("/login")), 0);
}

void TestAuthRecoveryState::resendWaitsForTheCountdown()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/forgetPass"), {Reply::json(200, kOk)});
    Recovery s(server.baseUrl());
    QVERIFY(s.sendCode(QStringLiteral("demo@example.com")));
    QCOMPARE(s->recoverResendSeconds(), 120);
    // The countdown starts at 120, so 119 seconds leave 1 and one more leaves 0. It still counts
    // as running at 0 and stops a tick later, 121 seconds after the send.
    clock.advance(119s);
    QCOMPARE(s->recoverResendSeconds(), 1);
    clock.advance(1s);
    QCOMPARE(s->recoverResendSeconds(), 0);
    // The tick after 0 ends the countdown.
    clock.advance(1s);
    QVERIFY(!s->resendCountdownRunning());
    QCOMPARE(s->recoverResendSeconds(), 0);

    // A resend clears the code and restarts the countdown, without a message.
    s.type(Field::recoveryCode, QStringLiteral("11111"));
    // Cleared by hand first. Otherwise the message of the first send would still stand, and the
    // empty message below could not show that a resend sets none.
    s->setMessage(std::nullopt);
    // The script holds a single reply, and the test relies on it serving this second request as
    // well.
    TestTasks::run(s->sendRecoveryEmail(true));
    QCOMPARE(server.count(QStringLiteral("/forgetPass")), 2);
    QCOMPARE(s->field(Field::recoveryCode), QString());
    QCOMPARE(s->recoverResendSeconds(), 120);
    QVERIFY(s->resendCountdownRunning());
    QCOMPARE(s->message(), QString());
    QCOMPARE(s->forgotStep(), Step::verifyCode);
}

void TestAuthRecoveryState::codeMustBeFiveAsciiDigits_data()
{
    QTest::addColumn<QString>("code");
    // Five characters, and QChar::isDigit accepts each of them, so only a check for 0 to 9 turns
    // this row down.
    QTest::newRow("Persian digits") << QStringLiteral("۱۲۳۴۵");
    QTest::newRow("four digits") << QStringLiteral("1234");
    QTest::newRow("six digits") << QStringLiteral("123456");
    // The length is right here, so this row tests the characters alone.
    QTest::newRow("a letter inside") << QStringLiteral("12a45");
}

void TestAuthRecoveryState::codeMustBeFiveAsciiDigits()
{
    QFETCH(QString, code);
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/forgetPass"), {Reply::json(200, kOk)});
    Recovery s(server.baseUrl());
    QVERIFY(s.sendCode(QStringLiteral("demo@example.com")));
    QVERIFY(!s.verify(code));
    QCOMPARE(s->message(), QStringLiteral("کد تایید باید ۵ رقمی باشد"));
    QCOMPARE(s->messageTone(), Tone::error);
    // A request still on its way would not be counted yet, so the test lets things settle before
    // it expects zero.
    QVERIFY(TestTasks::settle());
    QCOMPARE(server.count(QStringLiteral("/confrimCode")), 0);
    QCOMPARE(s->forgotStep(), Step::verifyCode);
}

void TestAuthRecoveryState::newPasswordChecks_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeat");
    // The message expected on screen; an empty one marks the row as accepted.
    QTest::addColumn<QString>("shown");
    QTest::newRow("five characters") << "12345"
                                     << "12345" << QStringLiteral("رمز عبور جدید باید حداقل ۶ کاراکتر باشد");
    // Both are six characters long, so the length check passes and only the comparison can refuse
    // them.
    QTest::newRow("repeat differs") << "123456"
                                    << "123457" << QStringLiteral("رمز عبور و تکرار آن یکسان نیست");
    QTest::newRow("six characters, repeat equal after trimming") << "123456"
                                                                 << " 123456 " << QString();
}

void TestAuthRecoveryState::newPasswordChecks()
{
    QFETCH(QString, password);
    QFETCH(QString, repeat);
    QFETCH(QString, shown);
    ManualScheduler clock;
    ScriptedServer server;
    // /changePass would accept the change in the refused rows too, so a count of zero there shows
    // that the state's own check stopped it.
    for (const char *path : {"/forgetPass", "/confrimCode", "/changePass"})
        server.script(QStringLiteral("POST"), QString::fromLatin1(path), {Reply::json(200, kOk)});
    Recovery s(server.baseUrl());
    // Asking for the new password before a code was verified is refused.
    TestTasks::run(s->applyNewPassword());
    QCOMPARE(s->message(), QStringLiteral("ابتدا کد بازیابی را تایید کنید"));

    QVERIFY(s.sendCode(QStringLiteral("demo@example.com")));
    QVERIFY(s.verify(QStringLiteral("12345")));
    s.type(Field::recoveryPassword, password);
    s.type(Field::recoveryRepeat, repeat);
    TestTasks::run(s->applyNewPassword());
    // An accepted row ends on the sign-in form after one request. A refused row must stay at
    // setPassword with nothing sent.
    if (shown.isEmpty()) {
        QCOMPARE(server.count(QStringLiteral("/changePass")), 1);
        QCOMPARE(s->guestView(), State::GuestView::forms);
        QCOMPARE(s->message(), QStringLiteral("رمز عبور با موفقیت تغییر کرد"));
    } else {
        QCOMPARE(s->message(), shown);
        QVERIFY(TestTasks::settle());
        QCOMPARE(server.count(QStringLiteral("/changePass")), 0);
        QCOMPARE(s->forgotStep(), Step::setPassword);
    }
}

// Here the server answers with status 200 but says no through its flag. Failing statuses are
// covered by failuresKeepTheStepAndFreeIt.
void TestAuthRecoveryState::refusalsKeepTheStep()
{
    ManualScheduler clock;
    ScriptedServer server;
    // The replies are used in order: the first send is refused, the second with the same address
    // goes through.
    server.script(
        QStringLiteral("POST"), QStringLiteral("/forgetPass"),
        {Reply::json(200, R"({"flag":false,"message":"حسابی با این ایمیل پیدا نشد"})"), Reply::json(200, kOk)});
    // This refusal brings no message, so the text expected below is the state's own.
    server.script(QStringLiteral("POST"), QStringLiteral("/confrimCode"), {Reply::json(200, R"({"flag":false})")});
    Recovery s(server.baseUrl());
    QVERIFY(!s.sendCode(QStringLiteral("nobody@example.com")));
    QCOMPARE(s->message(), QStringLiteral("حسابی با این ایمیل پیدا نشد"));
    QCOMPARE(s->forgotStep(), Step::enterEmail);
    QVERIFY(!s->sendingRecovery());
    QCOMPARE(clock.pending(), 0); // no countdown without a sent code

    QVERIFY(s.sendCode(QStringLiteral("nobody@example.com")));
    QVERIFY(!s.verify(QStringLiteral("99999")));
    // One request shows that 99999 passed the local check and that the refusal came from the
    // server.
    QCOMPARE(server.count(QStringLiteral("/confrimCode")), 1);
    QCOMPARE(s->message(), QStringLiteral("کد تایید نامعتبر است"));
    QCOMPARE(s->messageTone(), Tone::error);
    QCOMPARE(s->forgotStep(), Step::verifyCode);
    // The refused code stays in its field.
    QCOMPARE(s->field(Field::recoveryCode), QStringLiteral("99999"));
}

void TestAuthRecoveryState::failuresKeepTheStepAndFreeIt_data()
{
    // The shared rows must provide columns named step and failing, since the test fetches them by
    // these names.
    AuthScreenRows::addRecoveryFailureRows(AuthScreenRows::RecoveryColumns::stepAndPath);
}

void TestAuthRecoveryState::failuresKeepTheStepAndFreeIt()
{
    QFETCH(Step, step);
    QFETCH(QString, failing);
    ManualScheduler clock;
    ScriptedServer server;
    // Only the route under test answers 500. The others accept, so the lines below can bring the
    // state to the step in question.
    for (const QString &route :
         {QStringLiteral("/forgetPass"), QStringLiteral("/confrimCode"), QStringLiteral("/changePass")})
        server.script(QStringLiteral("POST"), route,
                      {route == failing ? Reply::json(500, "{}") : Reply::json(200, kOk)});
    Recovery s(server.baseUrl());
    s.type(Field::recoveryEmail, QStringLiteral("demo@example.com"));
    // A verifyCode row stops with the code typed but not verified; a setPassword row goes on
    // through verify and types both passwords.
    if (step != Step::enterEmail) {
        QVERIFY(s.sendCode(QStringLiteral("demo@example.com")));
        s.type(Field::recoveryCode, QStringLiteral("12345"));
    }
    if (step == Step::setPassword) {
        QVERIFY(s.verify(QStringLiteral("12345")));
        s.type(Field::recoveryPassword, QStringLiteral("newpass"));
        s.type(Field::recoveryRepeat, QStringLiteral("newpass"));
    }
    const auto runStep = [&] {
        if (step == Step::enterEmail)
            TestTasks::run(s->sendRecoveryEmail(false));
        else if (step == Step::verifyCode)
            TestTasks::run(s->verifyRecoveryCode());
        else
            TestTasks::run(s->applyNewPassword());
    };
    runStep();
    QCOMPARE(server.count(failing), 1);
    QCOMPARE(s->message(), QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید."));
    QCOMPARE(s->messageTone(), Tone::error);
    QCOMPARE(s->forgotStep(), step);
    // The step is free for another try.
    QVERIFY(!s->sendingRecovery() && !s->verifyingCode() && !s->changingPassword());
    // Flags that read as free are not enough: the second run has to reach the server, which takes
    // the count from 1 to 2.
    runStep();
    QCOMPARE(server.count(failing), 2);
    QVERIFY(s.handed.isEmpty());
}

void TestAuthRecoveryState::backAndReturnStartAtTheEmail()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/forgetPass"), {Reply::json(200, kOk)});
    Recovery s(server.baseUrl());
    QVERIFY(s.sendCode(QStringLiteral("demo@example.com")));
    s.type(Field::recoveryCode, QStringLiteral("123"));
    // Leaving clears the message but keeps what was typed, even the unfinished code 123, as the
    // checks after openRecovery show.
    s->backToForms();
    QCOMPARE(s->guestView(), State::GuestView::forms);
    QCOMPARE(s->message(), QString());
    // Ten seconds pass on the sign-in form, which takes the countdown from 120 to 110.
    clock.advance(10s);
    s->openRecovery();
    QCOMPARE(s->forgotStep(), Step::enterEmail);
    QCOMPARE(s->field(Field::recoveryEmail), QStringLiteral("demo@example.com"));
    QCOMPARE(s->field(Field::recoveryCode), QStringLiteral("123"));
    // The countdown kept running meanwhile; the first step's send is not held back by it.
    QCOMPARE(s->recoverResendSeconds(), 110);
    TestTasks::run(s->sendRecoveryEmail(false));
    QCOMPARE(server.count(QStringLiteral("/forgetPass")), 2);
}

void TestAuthRecoveryState::aSecondPressWhileSendingDoesNothing()
{
    ManualScheduler clock;
    // Held by shared pointer because the server's handler uses it along with the test.
    auto hold = std::make_shared<ReplyHold>();
    ScriptedServer server;
    // Let go before the server stops, whatever the test found.
    const auto release = qScopeGuard([&] { hold->open(); });
    server.handle(QStringLiteral("POST"), QStringLiteral("/forgetPass"),
                  ReplyHold::answer(hold, Reply::json(200, kOk)));
    Recovery s(server.baseUrl());
    s.type(Field::recoveryEmail, QStringLiteral("demo@example.com"));
    // start returns while the request is still open, unlike TestTasks::run, so the test can press
    // again in between.
    s.start(s->sendRecoveryEmail(false));
    // The first request must have arrived before the second press; otherwise the count of 1 could
    // belong to either.
    WAIT_FOR(hold->arrived() == 1);
    s.start(s->sendRecoveryEmail(false));
    QVERIFY(TestTasks::settle(1));
    QCOMPARE(server.count(QStringLiteral("/forgetPass")), 1);
    hold->open();
    WAIT_FOR(s->forgotStep() == Step::verifyCode && !s->sendingRecovery());
    // Counted again after the answer, in case the second press had only been put off until the
    // first send ended.
    QCOMPARE(server.count(QStringLiteral("/forgetPass")), 1);
}

void TestAuthRecoveryState::goneWhileSendingChangesNothing()
{
    ManualScheduler clock;
    ScriptedServer server;
    auto hold = std::make_shared<ReplyHold>();
    server.handle(QStringLiteral("POST"), QStringLiteral("/forgetPass"),
                  ReplyHold::answer(hold, Reply::json(200, kOk)));
    {
        Recovery s(server.baseUrl());
        s.type(Field::recoveryEmail, QStringLiteral("demo@example.com"));
        s.start(s->sendRecoveryEmail(false));
        // Nothing has been waited for yet, so the flag must be set as soon as the send starts.
        QVERIFY(s->sendingRecovery());
        WAIT_FOR(hold->arrived() == 1);
        // The order is the point of the test: the state goes first, then the answer is let out, so
        // it arrives with nobody left to take it.
        s.close();
        hold->open();
        QVERIFY(TestTasks::settle());
        // No countdown was started for the state that went.
        QCOMPARE(clock.pending(), 0);
    }
    hold->open();
}

// The main function runs the tests on a QCoreApplication, without a GUI. The .moc include below is
// needed because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestAuthRecoveryState)
#include "tst_auth_recovery_state.moc"
