#include "ui/theme/app_theme.h"
#include "auth_page_fixture.h"
#include "features/account/views/auth_desktop_controls.h"
#include "features/account/views/auth_recovery_view.h"
#include "manual_scheduler.h"
#include "scripted_server.h"
#include "page_test_env.h"
#include "settle.h"

#include <QApplication>
#include <QtTest>
#include <boost/json.hpp>

// The password recovery of the sign-in page: e-mail, five-digit code with its resend countdown
// (manual clock), new password, and the way back to the sign-in form, against a scripted service.
namespace {

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;
using Step = AuthRecoveryView::Step;
using Tone = AuthControls::MessageTone;

constexpr auto kOk = R"({"flag":true})";

boost::json::object body(const ScriptedServer::Request &request)
{
    return boost::json::parse(std::string_view(request.body.constData(), size_t(request.body.size()))).as_object();
}

struct Recovery : Page
{
    explicit Recovery(const QString &apiBase) : Page(apiBase) { click(QStringLiteral("authForgot")); }
    AuthRecoveryView *view() const { return screen->findChild<AuthRecoveryView *>(); }
    // Asks for a code for an address; true once the answer brought the code step.
    bool sendCode(const QString &email) const
    {
        type(QStringLiteral("recoveryEmail"), email);
        click(QStringLiteral("recoverySend"));
        return TestTasks::waitUntil([&] { return view()->step() == Step::verifyCode && !view()->sending(); });
    }
    bool waitIdle() const
    {
        return TestTasks::waitUntil([&] { return !view()->sending() && button(QStringLiteral("recoveryVerify"))->isEnabled()
                                                  && button(QStringLiteral("recoveryChange"))->isEnabled(); });
    }
};

} // namespace

class TestAuthRecoveryView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PageTestEnv::stillMotion(); }
    void init() { m_env.begin(); }
    void cleanup() { m_env.end(); }

    void threeStepsEndOnTheSignInForm();
    void resendWaitsForTheCountdown();
    void codeMustBeFiveAsciiDigits_data();
    void codeMustBeFiveAsciiDigits();
    void newPasswordChecks_data();
    void newPasswordChecks();
    void refusalsKeepTheStep();
    void failuresKeepTheStepAndFreeItsButton_data();
    void failuresKeepTheStepAndFreeItsButton();
    void backAndReturnStartAtTheEmail();

private:
    PageTestEnv m_env;
};

void TestAuthRecoveryView::threeStepsEndOnTheSignInForm()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/forgetPass"), {Reply::json(200, kOk)});
    server.script(QStringLiteral("POST"), QStringLiteral("/confrimCode"), {Reply::json(200, kOk)});
    server.script(QStringLiteral("POST"), QStringLiteral("/changePass"),
                  {Reply::json(200, R"({"flag":true,"message":"رمز عبور تغییر کرد"})")});
    Recovery page(server.baseUrl());
    QCOMPARE(page.view()->step(), Step::enterEmail);
    QVERIFY(page.sendCode(QStringLiteral(" demo@example.com ")));
    QCOMPARE(page.screen->message(), QStringLiteral("کد تایید ارسال شد"));
    QCOMPARE(page.screen->messageTone(), Tone::success);
    QCOMPARE(QString::fromUtf8(body(server.requestsTo(QStringLiteral("/forgetPass"))[0])["email"].as_string().c_str()),
             QStringLiteral("demo@example.com"));
    // The e-mail stays editable while the code is asked for.
    QVERIFY(!page.edit(QStringLiteral("recoveryEmail"))->isReadOnly());

    page.type(QStringLiteral("recoveryCode"), QStringLiteral(" 04321 "));
    page.click(QStringLiteral("recoveryVerify"));
    QVERIFY(TestTasks::waitUntil([&] { return page.view()->step() == Step::setPassword; }));
    QCOMPARE(page.screen->message(), QStringLiteral("کد تایید شد"));
    QCOMPARE(page.view()->verifiedCode(), QStringLiteral("04321"));
    QVERIFY(page.edit(QStringLiteral("recoveryEmail"))->isReadOnly());
    QCOMPARE(page.view()->resendSeconds(), 0);
    QCOMPARE(clock.pending(), 0); // the countdown stopped
    // The code goes out as a number.
    QCOMPARE(body(server.requestsTo(QStringLiteral("/confrimCode"))[0])["code"].as_int64(), 4321);

    page.type(QStringLiteral("recoveryPassword"), QStringLiteral(" newpass "));
    page.type(QStringLiteral("recoveryRepeat"), QStringLiteral("newpass"));
    page.click(QStringLiteral("recoveryChange"));
    QVERIFY(TestTasks::waitUntil([&] { return page.screen->guestView() == AuthDesktopScreen::GuestView::forms; }));
    const auto changed = server.requestsTo(QStringLiteral("/changePass"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(QString::fromUtf8(body(changed[0])["password"].as_string().c_str()), QStringLiteral("newpass"));
    QCOMPARE(body(changed[0])["code"].as_int64(), 4321);
    // Back on the sign-in tab, filled in, with the server's message; nothing signed in.
    QCOMPARE(page.forms()->tab(), AuthSignInForms::Tab::login);
    QCOMPARE(page.forms()->loginIdentifier()->text(), QStringLiteral("demo@example.com"));
    QCOMPARE(page.forms()->loginPassword()->text(), QStringLiteral("newpass"));
    QCOMPARE(page.screen->message(), QStringLiteral("رمز عبور تغییر کرد"));
    QCOMPARE(page.screen->messageTone(), Tone::success);
    QCOMPARE(page.view()->step(), Step::enterEmail);
    QCOMPARE(page.view()->verifiedCode(), QString());
    QVERIFY(page.handed.sessions.isEmpty());
    QVERIFY(!page.closed());
    QCOMPARE(server.count(QStringLiteral("/login")), 0);
}

void TestAuthRecoveryView::resendWaitsForTheCountdown()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/forgetPass"), {Reply::json(200, kOk)});
    Recovery page(server.baseUrl());
    QVERIFY(page.sendCode(QStringLiteral("demo@example.com")));
    QAbstractButton *resend = page.button(QStringLiteral("recoveryResend"));
    QCOMPARE(resend->text(), QStringLiteral("ارسال مجدد (120)"));
    QVERIFY(!resend->isEnabled());
    clock.advance(119s);
    QCOMPARE(resend->text(), QStringLiteral("ارسال مجدد (1)"));
    QVERIFY(!resend->isEnabled());
    clock.advance(1s);
    QCOMPARE(resend->text(), QStringLiteral("ارسال مجدد"));
    QVERIFY(resend->isEnabled());

    // A resend clears the code and restarts the countdown, without a message.
    page.type(QStringLiteral("recoveryCode"), QStringLiteral("11111"));
    page.screen->setMessage(std::nullopt);
    page.click(QStringLiteral("recoveryResend"));
    QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/forgetPass")) == 2 && !page.view()->sending(); }));
    QCOMPARE(page.edit(QStringLiteral("recoveryCode"))->text(), QString());
    QCOMPARE(page.view()->resendSeconds(), 120);
    QCOMPARE(page.screen->message(), QString());
    QVERIFY(!resend->isEnabled());
}

void TestAuthRecoveryView::codeMustBeFiveAsciiDigits_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("Persian digits") << QStringLiteral("۱۲۳۴۵");
    QTest::newRow("four digits") << QStringLiteral("1234");
    QTest::newRow("six digits") << QStringLiteral("123456");
    QTest::newRow("a letter inside") << QStringLiteral("12a45");
}

void TestAuthRecoveryView::codeMustBeFiveAsciiDigits()
{
    QFETCH(QString, code);
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/forgetPass"), {Reply::json(200, kOk)});
    Recovery page(server.baseUrl());
    QVERIFY(page.sendCode(QStringLiteral("demo@example.com")));
    page.type(QStringLiteral("recoveryCode"), code);
    page.click(QStringLiteral("recoveryVerify"));
    QCOMPARE(page.screen->message(), QStringLiteral("کد تایید باید ۵ رقمی باشد"));
    QCOMPARE(page.screen->messageTone(), Tone::error);
    QVERIFY(TestTasks::settle());
    QCOMPARE(server.count(QStringLiteral("/confrimCode")), 0);
    QCOMPARE(page.view()->step(), Step::verifyCode);
}

void TestAuthRecoveryView::newPasswordChecks_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("shown");
    QTest::newRow("five characters") << "12345" << "12345" << QStringLiteral("رمز عبور جدید باید حداقل ۶ کاراکتر باشد");
    QTest::newRow("repeat differs") << "123456" << "123457" << QStringLiteral("رمز عبور و تکرار آن یکسان نیست");
    QTest::newRow("six characters, repeat equal after trimming") << "123456" << " 123456 " << QString();
}

void TestAuthRecoveryView::newPasswordChecks()
{
    QFETCH(QString, password);
    QFETCH(QString, repeat);
    QFETCH(QString, shown);
    ManualScheduler clock;
    ScriptedServer server;
    for (const char *path : {"/forgetPass", "/confrimCode", "/changePass"})
        server.script(QStringLiteral("POST"), QString::fromLatin1(path), {Reply::json(200, kOk)});
    Recovery page(server.baseUrl());
    // Asking for the new password before a code was verified is refused.
    TestTasks::run(page.view()->applyNewPassword());
    QCOMPARE(page.screen->message(), QStringLiteral("ابتدا کد بازیابی را تایید کنید"));

    QVERIFY(page.sendCode(QStringLiteral("demo@example.com")));
    page.type(QStringLiteral("recoveryCode"), QStringLiteral("12345"));
    page.click(QStringLiteral("recoveryVerify"));
    QVERIFY(TestTasks::waitUntil([&] { return page.view()->step() == Step::setPassword && page.waitIdle(); }));
    page.type(QStringLiteral("recoveryPassword"), password);
    page.type(QStringLiteral("recoveryRepeat"), repeat);
    page.click(QStringLiteral("recoveryChange"));
    if (shown.isEmpty()) {
        QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/changePass")) == 1; }));
        QVERIFY(TestTasks::waitUntil([&] { return page.screen->guestView() == AuthDesktopScreen::GuestView::forms; }));
        QCOMPARE(page.screen->message(), QStringLiteral("رمز عبور با موفقیت تغییر کرد"));
    } else {
        QCOMPARE(page.screen->message(), shown);
        QVERIFY(TestTasks::settle());
        QCOMPARE(server.count(QStringLiteral("/changePass")), 0);
        QCOMPARE(page.view()->step(), Step::setPassword);
    }
}

void TestAuthRecoveryView::refusalsKeepTheStep()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/forgetPass"),
                  {Reply::json(200, R"({"flag":false,"message":"حسابی با این ایمیل پیدا نشد"})"), Reply::json(200, kOk)});
    server.script(QStringLiteral("POST"), QStringLiteral("/confrimCode"), {Reply::json(200, R"({"flag":false})")});
    Recovery page(server.baseUrl());
    page.type(QStringLiteral("recoveryEmail"), QStringLiteral("nobody@example.com"));
    page.click(QStringLiteral("recoverySend"));
    QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/forgetPass")) == 1 && page.waitIdle(); }));
    QCOMPARE(page.screen->message(), QStringLiteral("حسابی با این ایمیل پیدا نشد"));
    QCOMPARE(page.view()->step(), Step::enterEmail);
    QCOMPARE(clock.pending(), 0); // no countdown without a sent code

    page.click(QStringLiteral("recoverySend"));
    QVERIFY(TestTasks::waitUntil([&] { return page.view()->step() == Step::verifyCode; }));
    page.type(QStringLiteral("recoveryCode"), QStringLiteral("99999"));
    page.click(QStringLiteral("recoveryVerify"));
    QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/confrimCode")) == 1 && page.waitIdle(); }));
    QCOMPARE(page.screen->message(), QStringLiteral("کد تایید نامعتبر است"));
    QCOMPARE(page.screen->messageTone(), Tone::error);
    QCOMPARE(page.view()->step(), Step::verifyCode);
    QCOMPARE(page.edit(QStringLiteral("recoveryCode"))->text(), QStringLiteral("99999"));
}

void TestAuthRecoveryView::failuresKeepTheStepAndFreeItsButton_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("button");
    QTest::newRow("sending the code") << Step::enterEmail << "/forgetPass" << "recoverySend";
    QTest::newRow("verifying the code") << Step::verifyCode << "/confrimCode" << "recoveryVerify";
    QTest::newRow("changing the password") << Step::setPassword << "/changePass" << "recoveryChange";
}

void TestAuthRecoveryView::failuresKeepTheStepAndFreeItsButton()
{
    QFETCH(Step, step);
    QFETCH(QString, failing);
    QFETCH(QString, button);
    ManualScheduler clock;
    ScriptedServer server;
    for (const QString &route : {QStringLiteral("/forgetPass"), QStringLiteral("/confrimCode"), QStringLiteral("/changePass")})
        server.script(QStringLiteral("POST"), route, {route == failing ? Reply::json(500, "{}") : Reply::json(200, kOk)});
    Recovery page(server.baseUrl());
    page.type(QStringLiteral("recoveryEmail"), QStringLiteral("demo@example.com"));
    if (step != Step::enterEmail) {
        QVERIFY(page.sendCode(QStringLiteral("demo@example.com")));
        page.type(QStringLiteral("recoveryCode"), QStringLiteral("12345"));
    }
    if (step == Step::setPassword) {
        page.click(QStringLiteral("recoveryVerify"));
        QVERIFY(TestTasks::waitUntil([&] { return page.view()->step() == Step::setPassword && page.waitIdle(); }));
        page.type(QStringLiteral("recoveryPassword"), QStringLiteral("newpass"));
        page.type(QStringLiteral("recoveryRepeat"), QStringLiteral("newpass"));
    }
    page.click(button);
    QVERIFY(TestTasks::waitUntil([&] { return server.count(failing) == 1 && page.waitIdle(); }));
    QCOMPARE(page.screen->message(), QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید."));
    QCOMPARE(page.screen->messageTone(), Tone::error);
    QCOMPARE(page.view()->step(), step);
    // The step's button is free for another try, with its own text back.
    QVERIFY(page.button(button)->isEnabled());
    page.click(button);
    QVERIFY(TestTasks::waitUntil([&] { return server.count(failing) == 2 && page.waitIdle(); }));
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
    QCOMPARE(page.screen->guestView(), AuthDesktopScreen::GuestView::forms);
    QCOMPARE(page.screen->message(), QString());
    clock.advance(10s);
    page.click(QStringLiteral("authForgot"));
    QCOMPARE(page.view()->step(), Step::enterEmail);
    QCOMPARE(page.edit(QStringLiteral("recoveryEmail"))->text(), QStringLiteral("demo@example.com"));
    QCOMPARE(page.edit(QStringLiteral("recoveryCode"))->text(), QStringLiteral("123"));
    // The countdown kept running meanwhile; the first step's send is not held back by it.
    QCOMPARE(page.view()->resendSeconds(), 110);
    QVERIFY(page.button(QStringLiteral("recoverySend"))->isEnabled());
    page.click(QStringLiteral("recoverySend"));
    QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/forgetPass")) == 2; }));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestAuthRecoveryView test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_auth_recovery_view.moc"
