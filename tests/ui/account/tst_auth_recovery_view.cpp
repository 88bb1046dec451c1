/*
 * Follows the recovery view from the e-mail step to the refilled sign-in form. In each test the
 * clock and the server are set up first, then a Recovery page that clicks its own way to the view.
 * The replies arrive asynchronously, so a step that sends something is followed by a wait on the
 * page's state or on the server's request count before anything is checked. The checks compare
 * three places: the state, the widgets and the request bodies the server recorded.
 */
#include "ui/theme/app_theme.h"
#include "auth_page_fixture.h"
#include "auth_replies.h"
#include "auth_screen_rows.h"
#include "features/account/views/auth_desktop_controls.h"
#include "manual_scheduler.h"
#include "scripted_server.h"
#include "page_test_env.h"
#include "settle.h"
#include "wait_for.h"

#include <QApplication>
#include <QtTest>

// The password recovery view of the sign-in page, driven by its fields and buttons against a
// scripted service: the three steps and the way back to the filled sign-in form, the resend
// button's countdown (manual clock), a failed step's button freed. The steps' own rules are
// tested on the state (tests/core/account).
namespace {

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;
using Step = AuthDesktopScreenState::ForgotStep;
using Tone = AuthDesktopScreenState::MessageTone;

using namespace AuthReplies;

// Construction already clicks authForgot, so a test begins at the e-mail step and needs no opening
// call of its own.
struct Recovery : Page
{
    explicit Recovery(const QString &apiBase) : Page(apiBase) { click(QStringLiteral("authForgot")); }
    // Asks for a code for an address; true once the answer brought the code step.
    bool sendCode(const QString &email) const
    {
        type(QStringLiteral("recoveryEmail"), email);
        click(QStringLiteral("recoverySend"));
        // The step alone is not enough: callers go straight on to type and click, so the sending
        // flag has to be down as well.
        return TestTasks::waitUntil(
            [&] { return state().forgotStep() == Step::verifyCode && !state().sendingRecovery(); });
    }
    // Checks both buttons whatever the step, so the same wait serves a failure at the e-mail, code
    // or password step.
    bool waitIdle() const
    {
        return TestTasks::waitUntil([&] {
            return !state().sendingRecovery() && button(QStringLiteral("recoveryVerify"))->isEnabled()
                && button(QStringLiteral("recoveryChange"))->isEnabled();
        });
    }
};

} // namespace

class TestAuthRecoveryView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PageTestEnv::stillMotion(); }
    // Qt Test calls init and cleanup around each test function, and around each row of a
    // data-driven one, so rows do not share an environment.
    void init() { m_env.begin(); }
    void cleanup() { m_env.end(); }

    void threeStepsEndOnTheSignInForm();
    void resendWaitsForTheCountdown();
    void failuresKeepTheStepAndFreeItsButton_data();
    void failuresKeepTheStepAndFreeItsButton();
    void backAndReturnStartAtTheEmail();

private:
    PageTestEnv m_env;
};

// The typed values carry spaces on purpose, which lets the checks tell what was typed from what is
// stored and sent.
void TestAuthRecoveryView::threeStepsEndOnTheSignInForm()
{
    // The page is declared after the clock and the server, so it is destroyed first, while both
    // still exist.
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/forgetPass"), {Reply::json(200, kOk)});
    server.script(QStringLiteral("POST"), QStringLiteral("/confrimCode"), {Reply::json(200, kOk)});
    server.script(QStringLiteral("POST"), QStringLiteral("/changePass"),
                  {Reply::json(200, R"({"flag":true,"message":"رمز عبور تغییر کرد"})")});
    Recovery page(server.baseUrl());
    QCOMPARE(page.state().forgotStep(), Step::enterEmail);
    QVERIFY(page.sendCode(QStringLiteral(" demo@example.com ")));
    QCOMPARE(page.state().message(), QStringLiteral("کد تایید ارسال شد"));
    QCOMPARE(page.state().messageTone(), Tone::success);
    // The address typed with a space on each side goes out trimmed.
    QCOMPARE(QString::fromUtf8(body(server.requestsTo(QStringLiteral("/forgetPass"))[0])["email"].as_string().c_str()),
             QStringLiteral("demo@example.com"));
    // The e-mail stays editable while the code is asked for; the code step's widgets replace the send button.
    QVERIFY(!page.edit(QStringLiteral("recoveryEmail"))->isReadOnly());
    QVERIFY(page.field(QStringLiteral("recoveryCode"))->isVisibleTo(page.screen));
    QVERIFY(page.button(QStringLiteral("recoveryVerify"))->isVisibleTo(page.screen));
    QVERIFY(!page.button(QStringLiteral("recoverySend"))->isVisibleTo(page.screen));

    page.type(QStringLiteral("recoveryCode"), QStringLiteral(" 04321 "));
    page.click(QStringLiteral("recoveryVerify"));
    WAIT_FOR(page.state().forgotStep() == Step::setPassword);
    QCOMPARE(page.state().message(), QStringLiteral("کد تایید شد"));
    // The verified code is kept as text, so " 04321 " becomes "04321" with its leading zero; the
    // zero disappears only in the request, where the number is 4321.
    QCOMPARE(page.state().verifiedRecoveryCode(), QStringLiteral("04321"));
    // From here the address is locked, so it cannot drift away from the code that was just
    // verified for it.
    QVERIFY(page.edit(QStringLiteral("recoveryEmail"))->isReadOnly());
    QVERIFY(page.field(QStringLiteral("recoveryPassword"))->isVisibleTo(page.screen));
    QVERIFY(!page.field(QStringLiteral("recoveryCode"))->isVisibleTo(page.screen));
    // The clock was not advanced in this test, so zero here comes from a reset and not from the
    // 120 seconds running out.
    QCOMPARE(page.state().recoverResendSeconds(), 0);
    QCOMPARE(clock.pending(), 0); // the countdown stopped
    // The code goes out as a number.
    QCOMPARE(body(server.requestsTo(QStringLiteral("/confrimCode"))[0])["code"].as_int64(), 4321);

    page.type(QStringLiteral("recoveryPassword"), QStringLiteral(" newpass "));
    page.type(QStringLiteral("recoveryRepeat"), QStringLiteral("newpass"));
    page.click(QStringLiteral("recoveryChange"));
    WAIT_FOR(page.state().guestView() == AuthDesktopScreenState::GuestView::forms);
    const auto changed = server.requestsTo(QStringLiteral("/changePass"));
    QCOMPARE(changed.size(), 1);
    // " newpass " and "newpass" passed as equal, and the trimmed form is what was sent.
    QCOMPARE(QString::fromUtf8(body(changed[0])["password"].as_string().c_str()), QStringLiteral("newpass"));
    QCOMPARE(body(changed[0])["code"].as_int64(), 4321);
    // Back on the sign-in tab, filled in, with the server's message; nothing signed in.
    QCOMPARE(page.state().tab(), AuthDesktopScreenState::Tab::login);
    QCOMPARE(page.edit(QStringLiteral("loginIdentifier"))->text(), QStringLiteral("demo@example.com"));
    QCOMPARE(page.edit(QStringLiteral("loginPassword"))->text(), QStringLiteral("newpass"));
    QCOMPARE(page.state().message(), QStringLiteral("رمز عبور تغییر کرد"));
    QCOMPARE(page.state().messageTone(), Tone::success);
    // Recovery starts over after a success: the step is back at the e-mail and the verified code
    // is gone.
    QCOMPARE(page.state().forgotStep(), Step::enterEmail);
    QCOMPARE(page.state().verifiedRecoveryCode(), QString());
    QVERIFY(page.handed.sessions.isEmpty());
    QVERIFY(!page.closed());
    // Filling the sign-in form does not submit it.
    QCOMPARE(server.count(QStringLiteral("/login")), 0);
}

void TestAuthRecoveryView::resendWaitsForTheCountdown()
{
    ManualScheduler clock;
    ScriptedServer server;
    // The one scripted reply serves both sends of this test; the resend below is expected to
    // succeed as well.
    server.script(QStringLiteral("POST"), QStringLiteral("/forgetPass"), {Reply::json(200, kOk)});
    Recovery page(server.baseUrl());
    QVERIFY(page.sendCode(QStringLiteral("demo@example.com")));
    // The same button object is kept for the whole test, so its text and enabled state must be
    // updated in place.
    QAbstractButton *resend = page.button(QStringLiteral("recoveryResend"));
    QCOMPARE(resend->text(), QStringLiteral("ارسال مجدد (120)"));
    QVERIFY(!resend->isEnabled());
    // 120 - 119 leaves one second, the last moment at which the button must still refuse.
    clock.advance(119s);
    QCOMPARE(resend->text(), QStringLiteral("ارسال مجدد (1)"));
    QVERIFY(!resend->isEnabled());
    clock.advance(1s);
    QCOMPARE(resend->text(), QStringLiteral("ارسال مجدد"));
    QVERIFY(resend->isEnabled());

    // A resend clears the code and restarts the countdown, without a message.
    page.type(QStringLiteral("recoveryCode"), QStringLiteral("11111"));
    // The first send left its success message in the state. Without clearing it, the empty message
    // checked below could not show that the resend stays silent.
    page.state().setMessage(std::nullopt);
    page.click(QStringLiteral("recoveryResend"));
    // The count rises when the request reaches the server, which is before the page has handled
    // the answer, hence the second condition.
    WAIT_FOR(server.count(QStringLiteral("/forgetPass")) == 2 && !page.state().sendingRecovery());
    QCOMPARE(page.edit(QStringLiteral("recoveryCode"))->text(), QString());
    QCOMPARE(page.state().recoverResendSeconds(), 120);
    QCOMPARE(page.state().message(), QString());
    QVERIFY(!resend->isEnabled());
}

// The shared rows must supply the columns step, failing and button, which the test fetches by
// name.
void TestAuthRecoveryView::failuresKeepTheStepAndFreeItsButton_data()
{
    AuthScreenRows::addRecoveryFailureRows(AuthScreenRows::RecoveryColumns::withButton);
}

void TestAuthRecoveryView::failuresKeepTheStepAndFreeItsButton()
{
    QFETCH(Step, step);
    QFETCH(QString, failing);
    QFETCH(QString, button);
    ManualScheduler clock;
    ScriptedServer server;
    // Only the row's route answers 500. The others succeed, so the page can get as far as the step
    // under test.
    for (const QString &route :
         {QStringLiteral("/forgetPass"), QStringLiteral("/confrimCode"), QStringLiteral("/changePass")})
        server.script(QStringLiteral("POST"), route,
                      {route == failing ? Reply::json(500, "{}") : Reply::json(200, kOk)});
    Recovery page(server.baseUrl());
    page.type(QStringLiteral("recoveryEmail"), QStringLiteral("demo@example.com"));
    // An e-mail row skips both blocks, a code row runs this one, and a password row runs both.
    if (step != Step::enterEmail) {
        QVERIFY(page.sendCode(QStringLiteral("demo@example.com")));
        page.type(QStringLiteral("recoveryCode"), QStringLiteral("12345"));
    }
    if (step == Step::setPassword) {
        page.click(QStringLiteral("recoveryVerify"));
        WAIT_FOR(page.state().forgotStep() == Step::setPassword && page.waitIdle());
        page.type(QStringLiteral("recoveryPassword"), QStringLiteral("newpass"));
        page.type(QStringLiteral("recoveryRepeat"), QStringLiteral("newpass"));
    }
    page.click(button);
    // Arrival at the server does not mean the failure has been handled; waitIdle covers the rest.
    WAIT_FOR(server.count(failing) == 1 && page.waitIdle());
    // The escape is a zero-width non-joiner, which cannot be seen when written directly, and the
    // comparison is exact.
    QCOMPARE(page.state().message(), QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید."));
    QCOMPARE(page.state().messageTone(), Tone::error);
    QCOMPARE(page.state().forgotStep(), step);
    // The step's button is free for another try, with its own text back.
    QVERIFY(page.button(button)->isEnabled());
    // An enabled button could still do nothing, so a second click has to bring a second request.
    page.click(button);
    WAIT_FOR(server.count(failing) == 2 && page.waitIdle());
    QVERIFY(page.handed.sessions.isEmpty());
}

void TestAuthRecoveryView::backAndReturnStartAtTheEmail()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/forgetPass"), {Reply::json(200, kOk)});
    Recovery page(server.baseUrl());
    QVERIFY(page.sendCode(QStringLiteral("demo@example.com")));
    page.type(QStringLiteral("recoveryCode"), QStringLiteral("123"));
    page.click(QStringLiteral("recoveryBack"));
    QCOMPARE(page.state().guestView(), AuthDesktopScreenState::GuestView::forms);
    QCOMPARE(page.state().message(), QString());
    // Time passes while the sign-in form is showing: 120 - 10 gives the 110 checked below.
    clock.advance(10s);
    page.click(QStringLiteral("authForgot"));
    QCOMPARE(page.state().forgotStep(), Step::enterEmail);
    QCOMPARE(page.edit(QStringLiteral("recoveryEmail"))->text(), QStringLiteral("demo@example.com"));
    // The half-typed code survives leaving the view, although the step has gone back to the
    // e-mail.
    QCOMPARE(page.edit(QStringLiteral("recoveryCode"))->text(), QStringLiteral("123"));
    // The countdown kept running meanwhile; the first step's send is not held back by it.
    QCOMPARE(page.state().recoverResendSeconds(), 110);
    QVERIFY(page.button(QStringLiteral("recoverySend"))->isEnabled());
    // Sends again with 110 seconds left, which the resend button would not allow.
    page.click(QStringLiteral("recoverySend"));
    WAIT_FOR(server.count(QStringLiteral("/forgetPass")) == 2);
}

// A main of its own, so that the theme is applied once the application exists and before a test
// builds widgets.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestAuthRecoveryView test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_auth_recovery_view.moc"
