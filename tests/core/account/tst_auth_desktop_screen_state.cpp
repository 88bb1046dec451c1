/*
 * Drives the sign-in page's state through whole steps against a scripted server and checks what
 * each leaves behind: message and tone, tab and view, sessions handed over, close requests and the
 * requests that reached the server. A case scripts its replies first, builds an AuthState on the
 * server's address, then either starts a step without waiting or runs it to its end. Cases about
 * the time in between keep the reply back with a ReplyHold, in the order start, wait for arrival,
 * act, open. The server is declared before the state, so the state is torn down while the server
 * still exists.
 */
#include "auth_replies.h"
#include "auth_screen_rows.h"
#include "auth_state_fixture.h"
#include "reply_hold.h"
#include "wait_for.h"

#include <QSignalSpy>
#include <QtTest>

// The sign-in page's state against a scripted service: sign-in and registration (what is sent,
// what the message line says, the session handed to the shell and the page asked to close),
// sign-out, the guest card's views and titles, and nothing more after the page has gone.
namespace {

using Reply = ScriptedServer::Reply;
using State = AuthDesktopScreenState;
using Field = State::Field;
using Tone = State::MessageTone;
using View = State::GuestView;

using namespace AuthReplies;

} // namespace

// A slot with a _data partner runs once for each row of the table that partner builds. The column
// names there must match the names given to QFETCH in the test, and so must the types.
class TestAuthDesktopScreenState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void signInSendsTrimmedFieldsAndHandsTheSessionOnce();
    void refusalsKeepThePage_data();
    void refusalsKeepThePage();
    void registrationWithoutSessionSignsInAfter();
    void localValidation_data();
    void localValidation();
    void busyAcrossTabs();
    void formErrorsStayWithTheirTab();
    void goneWhileHeldChangesNothing();
    void emailRule_data();
    void emailRule();
    void titlesAndViews();
    void accountTileResetsTheGuestPage();
    void signOutDropsTheSessionFirst();
    void signOutWithoutBaseOrAfterClose();
};

void TestAuthDesktopScreenState::signInSendsTrimmedFieldsAndHandsTheSessionOnce()
{
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/login"), {Reply::json(200, kSignedIn)});
    // The address is given with blanks on both sides, and the request must still reach the server,
    // so the state has to trim it before building the path.
    AuthState s(QStringLiteral("  ") + server.baseUrl() + QStringLiteral("  "));
    s.type(Field::loginIdentifier, QStringLiteral("  demo  "));
    s.type(Field::loginPassword, QStringLiteral("  tarvio123 "));
    s.start(s->doLogin());
    // Checked before the event loop has turned: the step must raise its flag before its first
    // wait, or a second press could slip in.
    QVERIFY(s->loggingIn());
    // The close request is the last of the effects checked directly below: by then the request was
    // answered, the session handed over and the message set, so one wait serves them all.
    WAIT_FOR(s.closes == 1);
    const auto sent = server.requestsTo(QStringLiteral("/login"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(bodyValue(sent[0].body, "username"), QStringLiteral("demo"));
    // The password is trimmed like the identifier: two blanks before and one after are gone from
    // what is sent.
    QCOMPARE(bodyValue(sent[0].body, "password"), QStringLiteral("tarvio123"));
    QCOMPARE(bodyValue(sent[0].body, "platform"), QStringLiteral("win"));
    QCOMPARE(s.handed.size(), 1);
    QCOMPARE(s.handed[0]->userId, 42);
    QCOMPARE(s.handed[0]->sessionToken, QStringLiteral("tok-42"));
    // The success text was set just before the page was asked to close.
    QCOMPARE(s->message(), QStringLiteral("✅ با موفقیت وارد شدید"));
    QCOMPARE(s->messageTone(), Tone::success);
    // The flag may still be up at the moment the page is asked to close, so its fall is waited for
    // and not checked at once.
    WAIT_FOR(!s->loggingIn());
    // The count is taken again after settling, so a second close request that comes late fails the
    // test.
    QVERIFY(TestTasks::settle());
    QCOMPARE(s.closes, 1);
}

void TestAuthDesktopScreenState::refusalsKeepThePage_data()
{
    // The rows come from a shared helper, which has to supply the three columns fetched by the
    // test: status, reply and shown.
    AuthScreenRows::addSignInRefusalRows();
}

void TestAuthDesktopScreenState::refusalsKeepThePage()
{
    QFETCH(int, status);
    QFETCH(QString, reply);
    QFETCH(QString, shown);
    ScriptedServer server;
    // HTTP status and body both come from the row, so refusals told by either can run through the
    // same checks.
    server.script(QStringLiteral("POST"), QStringLiteral("/login"), {Reply::json(status, reply.toUtf8())});
    AuthState s(server.baseUrl());
    s.type(Field::loginIdentifier, QStringLiteral("demo"));
    s.type(Field::loginPassword, QStringLiteral("wrong-one"));
    // The step is run to its end here, so the checks below need no waiting.
    TestTasks::run(s->doLogin(), std::chrono::seconds(30));
    QCOMPARE(s->message(), shown);
    QCOMPARE(s->messageTone(), Tone::error);
    QVERIFY(!s->loggingIn());
    QCOMPARE(s.closes, 0);
    QVERIFY(s.handed.isEmpty());
    // The fields keep their content.
    QCOMPARE(s->field(Field::loginPassword), QStringLiteral("wrong-one"));
}

void TestAuthDesktopScreenState::registrationWithoutSessionSignsInAfter()
{
    ScriptedServer server;
    // This answer confirms the registration but carries no session. The state then has to sign in
    // by itself with the name and password just registered, which is why /login is scripted too.
    server.script(QStringLiteral("POST"), QStringLiteral("/register"),
                  {Reply::json(200, R"({"flag":true,"message":"ثبت شد"})")});
    server.script(QStringLiteral("POST"), QStringLiteral("/login"), {Reply::json(200, kSignedIn)});
    AuthState s(server.baseUrl());
    s->setTab(State::Tab::registration);
    QCOMPARE(s->title(), QStringLiteral("عضویت"));
    s.type(Field::registerUsername, QStringLiteral(" newcomer "));
    s.type(Field::registerEmail, QStringLiteral(" new@example.com "));
    s.type(Field::registerPassword, QStringLiteral(" secret1 "));
    s.start(s->doRegister());
    QVERIFY(s->registering());
    // One close request covers both steps: it comes after the login that follows the registration,
    // not after the registration's own answer.
    WAIT_FOR(s.closes == 1);
    // The registration's text is the one left standing; the sign-in that followed does not put its
    // own success text over it.
    QCOMPARE(s->message(), QStringLiteral("✅ عضویت انجام شد"));
    const auto registered = server.requestsTo(QStringLiteral("/register"));
    QCOMPARE(registered.size(), 1);
    QCOMPARE(bodyValue(registered[0].body, "username"), QStringLiteral("newcomer"));
    QCOMPARE(bodyValue(registered[0].body, "email"), QStringLiteral("new@example.com"));
    QCOMPARE(bodyValue(registered[0].body, "password"), QStringLiteral("secret1"));
    // No mobile was given: none is sent.
    QCOMPARE(bodyValue(registered[0].body, "mobile"), QStringLiteral("<absent>"));
    const auto signedIn = server.requestsTo(QStringLiteral("/login"));
    QCOMPARE(signedIn.size(), 1);
    QCOMPARE(bodyValue(signedIn[0].body, "username"), QStringLiteral("newcomer"));
    // Only the login's session is handed over. The registration adds no entry of its own, not even
    // an empty one.
    QCOMPARE(s.handed.size(), 1);
    QCOMPARE(s.handed[0]->userId, 42);
}

void TestAuthDesktopScreenState::localValidation_data()
{
    QTest::addColumn<bool>("registration");
    QTest::addColumn<bool>("blankBase");
    QTest::addColumn<QStringList>("fields"); // identifier, password; or user name, e-mail, password
    QTest::addColumn<QString>("shown");
    const QString noBase = QStringLiteral("آدرس سرور در دسترس نیست");
    const QString missing = QStringLiteral("نام کاربری/ایمیل/شماره تماس و رمز عبور را وارد کنید");
    const QString badEmail = QStringLiteral("ایمیل معتبر وارد کنید");
    // The fields are blank as well, so this row fixes the order: the address is checked before the
    // fields.
    QTest::newRow("sign-in, blank base first") << false << true << QStringList{"", ""} << noBase;
    // Blanks alone count as empty, for the identifier here and for the password in the next row.
    QTest::newRow("sign-in, empty identifier") << false << false << QStringList{"   ", "pw"} << missing;
    QTest::newRow("sign-in, blank password") << false << false << QStringList{"demo", "   "} << missing;
    QTest::newRow("register, blank base first") << true << true << QStringList{"", "", ""} << noBase;
    // From here on each row spoils one field and keeps the other two valid, so the text shown can
    // come only from the check the row is about.
    QTest::newRow("register, no user name")
        << true << false << QStringList{"  ", "a@b.co", "secret1"} << QStringLiteral("نام کاربری الزامی است");
    QTest::newRow("register, e-mail without at") << true << false << QStringList{"u", "ab.co", "secret1"} << badEmail;
    // The at sign alone is not enough: "bco" after it has no dot.
    QTest::newRow("register, e-mail without dot") << true << false << QStringList{"u", "a@bco", "secret1"} << badEmail;
    QTest::newRow("register, e-mail with blank")
        << true << false << QStringList{"u", "a b@c.co", "secret1"} << badEmail;
    // There is a dot after the last at sign, so only the second at sign can make this address
    // invalid.
    QTest::newRow("register, two at signs") << true << false << QStringList{"u", "a@b@c.co", "secret1"} << badEmail;
    // The length is measured after trimming: the text is nine characters as typed but five without
    // the blanks, one short of the six the message asks for.
    QTest::newRow("register, five characters inside blanks") << true << false << QStringList{"u", "a@b.co", "  12345  "}
                                                             << QStringLiteral("رمز عبور باید حداقل ۶ کاراکتر باشد");
}

void TestAuthDesktopScreenState::localValidation()
{
    QFETCH(bool, registration);
    QFETCH(bool, blankBase);
    QFETCH(QStringList, fields);
    QFETCH(QString, shown);
    ScriptedServer server;
    AuthState s(blankBase ? QStringLiteral("   ") : server.baseUrl());
    if (registration) {
        // A form's errors show only over its own tab, so the tab is switched before the step runs;
        // otherwise the message could not be read below.
        s->setTab(State::Tab::registration);
        s.type(Field::registerUsername, fields[0]);
        s.type(Field::registerEmail, fields[1]);
        s.type(Field::registerPassword, fields[2]);
        TestTasks::run(s->doRegister());
    } else {
        s.type(Field::loginIdentifier, fields[0]);
        s.type(Field::loginPassword, fields[1]);
        TestTasks::run(s->doLogin());
    }
    QCOMPARE(s->message(), shown);
    QCOMPARE(s->messageTone(), Tone::error);
    QVERIFY(!s->loggingIn() && !s->registering());
    // Settling first gives a request that was started in spite of the error time to arrive before
    // the requests are counted.
    QVERIFY(TestTasks::settle());
    QCOMPARE(server.requests().size(), 0);
}

void TestAuthDesktopScreenState::busyAcrossTabs()
{
    ScriptedServer server;
    // The test and the server's answer share this hold: arrived() tells that the request has come
    // in, and its reply waits until open() is called.
    auto hold = std::make_shared<ReplyHold>();
    server.handle(QStringLiteral("POST"), QStringLiteral("/login"),
                  ReplyHold::answer(hold, Reply::json(200, R"({"flag":false,"message":"نه"})")));
    AuthState s(server.baseUrl());
    // An old text is put up first so that its clearing by the new attempt can be seen.
    s->setMessage(QStringLiteral("پیام قبلی"), Tone::error);
    s.type(Field::loginIdentifier, QStringLiteral("demo"));
    s.type(Field::loginPassword, QStringLiteral("pw"));
    s.start(s->doLogin());
    // The line is cleared as the request starts.
    QCOMPARE(s->message(), QString());
    // Only now is the sign-in known to be waiting on the server, so what follows happens in the
    // middle of a request.
    WAIT_FOR(hold->arrived() == 1);
    // Set by the page and not by a form, so this text has to survive the change of tab, unlike a
    // form's error.
    s->setMessage(QStringLiteral("پیام"), Tone::info);
    s->setTab(State::Tab::registration);
    QCOMPARE(s->tab(), State::Tab::registration);
    QVERIFY(s->loggingIn());
    QCOMPARE(s->message(), QStringLiteral("پیام"));
    // A second submission while busy does nothing.
    s.type(Field::registerUsername, QStringLiteral("u"));
    // All three fields are filled validly, so nothing but the running sign-in can keep the
    // registration from being sent.
    s.type(Field::registerEmail, QStringLiteral("a@b.co"));
    s.type(Field::registerPassword, QStringLiteral("secret1"));
    TestTasks::run(s->doRegister());
    QVERIFY(!s->registering());
    QCOMPARE(server.count(QStringLiteral("/register")), 0);
    hold->open();
    WAIT_FOR(!s->loggingIn());
    // The sign-in's refusal belongs to its form: it waits for the login tab.
    QCOMPARE(s->message(), QString());
    s->setTab(State::Tab::login);
    QCOMPARE(s->message(), QStringLiteral("نه"));
    QCOMPARE(s->messageTone(), Tone::error);
}

// A sign-in's error and a registration's stand over their own forms only: the other tab shows none
// of them, and each comes back with its tab until a new attempt of that form clears it.
void TestAuthDesktopScreenState::formErrorsStayWithTheirTab()
{
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/login"),
                  {Reply::json(200, R"({"flag":false,"message":"رمز عبور اشتباه است"})")});
    AuthState s(server.baseUrl());
    s.type(Field::loginIdentifier, QStringLiteral("demo"));
    s.type(Field::loginPassword, QStringLiteral("wrong"));
    TestTasks::run(s->doLogin());
    QCOMPARE(s->message(), QStringLiteral("رمز عبور اشتباه است"));
    s->setTab(State::Tab::registration);
    QCOMPARE(s->message(), QString());
    // The registration's own validation, then back to the sign-in form.
    TestTasks::run(s->doRegister());
    // No registration field was typed, yet only the user name is complained about: it is the first
    // field checked, and the step ends at the first failure. That is also why /register needs no
    // script.
    QCOMPARE(s->message(), QStringLiteral("نام کاربری الزامی است"));
    s->setTab(State::Tab::login);
    QCOMPARE(s->message(), QString());
    // A message of the page's own stands over both.
    s->setMessage(QStringLiteral("پیام صفحه"), Tone::info);
    s->setTab(State::Tab::registration);
    QCOMPARE(s->message(), QStringLiteral("پیام صفحه"));
}

void TestAuthDesktopScreenState::goneWhileHeldChangesNothing()
{
    ScriptedServer server;
    auto hold = std::make_shared<ReplyHold>();
    server.handle(QStringLiteral("POST"), QStringLiteral("/login"),
                  ReplyHold::answer(hold, Reply::json(200, kSignedIn)));
    {
        AuthState s(server.baseUrl());
        s.type(Field::loginIdentifier, QStringLiteral("demo"));
        s.type(Field::loginPassword, QStringLiteral("tarvio123"));
        s.start(s->doLogin());
        WAIT_FOR(hold->arrived() == 1);
        // The state is destroyed while its request is still waiting. The reply let go afterwards
        // is a valid sign-in, so only the missing page can keep the session from being handed
        // over.
        s.close();
        hold->open();
        QVERIFY(TestTasks::settle());
        // The list and the counter belong to the fixture, not to the state, so they can still be
        // read after close(). The arrow operator can't be used any more, as it would give a null
        // pointer.
        QVERIFY(s.handed.isEmpty());
        QCOMPARE(s.closes, 0);
    }
    hold->open();
}

void TestAuthDesktopScreenState::emailRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "a@b.co" << true;
    // Outer blanks are forgiven, as the fields are trimmed before they are sent; a blank inside
    // the address is not.
    QTest::newRow("blanks around") << "  a@b.co " << true;
    QTest::newRow("empty") << "   " << false;
    QTest::newRow("no at") << "ab.co" << false;
    // The dot has to come after the at sign: the one in "a.b" does not count, and "co" has none.
    QTest::newRow("no dot after the at") << "a.b@co" << false;
    QTest::newRow("blank inside") << "a b@c.co" << false;
    QTest::newRow("two at signs") << "a@b@c.co" << false;
}

void TestAuthDesktopScreenState::emailRule()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    // The rule is a static function of its text alone, so it is tried without a state or a server.
    QCOMPARE(State::isValidEmail(text), valid);
}

void TestAuthDesktopScreenState::titlesAndViews()
{
    ScriptedServer server;
    AuthState guest(server.baseUrl());
    QCOMPARE(guest->title(), QStringLiteral("ورود به حساب"));
    QCOMPARE(guest->accountLabel(), QStringLiteral("مهمان"));
    QCOMPARE(guest->guestView(), View::forms);
    guest->openRecovery();
    QCOMPARE(guest->title(), QStringLiteral("فراموشی رمز عبور"));
    QCOMPARE(guest->guestView(), View::recovery);
    guest->backToForms();
    QCOMPARE(guest->title(), QStringLiteral("ورود به حساب"));
    QCOMPARE(guest->guestView(), View::forms);

    // The last argument only chooses the view to start with. Fetching begins with
    // startOpeningEasyLogin(), which is not called for this state, so the blank address causes no
    // error here.
    AuthState opened(QStringLiteral("   "), std::nullopt, true);
    // Opened for the easy login: the QR view from the first frame, its title, nothing fetched yet.
    QCOMPARE(opened->guestView(), View::easyLogin);
    QCOMPARE(opened->title(), QStringLiteral("ورود آسان"));
    QVERIFY(!opened->qrLoading());

    AuthState member(server.baseUrl(), Session{42, QStringLiteral("t"), std::nullopt}, true);
    QCOMPARE(member->title(), QStringLiteral("حساب کاربری"));
    // With a session the label is built from the user's id, 42 here, in place of the word for a
    // guest.
    QCOMPARE(member->accountLabel(), QStringLiteral("کاربر #42"));
    // With a valid session the easy login is not reachable, whatever the opener asked.
    QCOMPARE(member->guestView(), View::forms);
    // Both ways into the easy login are tried on a signed-in state; neither may change the view.
    member->openQrScreen();
    member->startOpeningEasyLogin();
    QCOMPARE(member->guestView(), View::forms);
    QVERIFY(TestTasks::settle());
    // The guest and the member share this server, so the count covers both: changing views and
    // reading titles sends nothing.
    QCOMPARE(server.requests().size(), 0);
}

void TestAuthDesktopScreenState::accountTileResetsTheGuestPage()
{
    ScriptedServer server;
    // The offer has a code and a token, without which the state would show it but never poll, and
    // there would be no polling to stop.
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, R"({"status":true,"data":{"url":"http://x.test/q","code":"1","token":"t"}})")});
    server.script(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"),
                  {Reply::json(200, R"({"status":"pending"})")});
    // Declared before the state, so the clock is in place when the timers start and still there
    // when the state goes.
    ManualScheduler clock;
    AuthState s(server.baseUrl());
    s->setTab(State::Tab::registration);
    s->openQrScreen();
    // Waiting for the first poll to end as well keeps the count taken below from changing through
    // an answer still under way.
    WAIT_FOR(s->qrPollingRunning() && !s->qrPollInFlight());
    s->setMessage(QStringLiteral("پیام"), Tone::info);
    s->resetToLoginForm();
    QCOMPARE(s->guestView(), View::forms);
    QCOMPARE(s->tab(), State::Tab::login);
    QCOMPARE(s->message(), QString());
    QVERIFY(!s->qrPollingRunning());
    QVERIFY(!s->qrCountdownRunning());
    QCOMPARE(s.closes, 0);
    // The number of polls so far is only a starting point; what matters is that it does not grow.
    const int polls = server.count(QStringLiteral("/qrLoginCheck"));
    // Thirty seconds would hold six polls at one every five seconds, so a timer left running would
    // show up in the count.
    clock.advance(std::chrono::seconds(30));
    QVERIFY(TestTasks::settle());
    QCOMPARE(server.count(QStringLiteral("/qrLoginCheck")), polls);
}

void TestAuthDesktopScreenState::signOutDropsTheSessionFirst()
{
    ScriptedServer server;
    auto hold = std::make_shared<ReplyHold>();
    server.handle(QStringLiteral("POST"), QStringLiteral("/logout"),
                  ReplyHold::answer(hold, Reply::json(200, R"({"flag":true,"message":"از حساب خارج شدید"})")));
    AuthState s(server.baseUrl(), Session{42, QStringLiteral("tok-42"), std::nullopt});
    s.start(s->doLogout());
    // These checks run before the event loop turns: the progress text, the flag and the dropped
    // session must all be in place before the step first waits for the network.
    QCOMPARE(s->message(), QStringLiteral("در حال خروج..."));
    QCOMPARE(s->messageTone(), Tone::info);
    QVERIFY(s->loggingOut());
    // The local session is gone before the service has answered.
    QCOMPARE(s.handed.size(), 1);
    // The entry exists but holds no session: an empty optional is how the shell is told of a
    // sign-out.
    QVERIFY(!s.handed[0]);
    WAIT_FOR(hold->arrived() == 1);
    const auto sent = server.requestsTo(QStringLiteral("/logout"));
    // The request still carries the id and token of the session just dropped, so the step has to
    // keep them for itself before handing over the empty one.
    QCOMPARE(sent[0].header("x-qz-user-id"), QByteArray("42"));
    QCOMPARE(sent[0].header("x-qz-session"), QByteArray("tok-42"));
    // Dropping the session does not close the page; that waits for the service's answer.
    QCOMPARE(s.closes, 0);
    hold->open();
    WAIT_FOR(s.closes == 1);
    // The server's text replaced the progress text for the moment before the page closes.
    QCOMPARE(s->message(), QStringLiteral("از حساب خارج شدید"));
    QCOMPARE(s->messageTone(), Tone::success);
    // Checked without a wait, unlike the sign-in's flag: here it has to be down by the time the
    // close is asked for.
    QVERIFY(!s->loggingOut());
    // The answer brings no second hand-over; the one from the start of the step is enough.
    QCOMPARE(s.handed.size(), 1);
}

void TestAuthDesktopScreenState::signOutWithoutBaseOrAfterClose()
{
    {
        ScriptedServer server;
        AuthState s(QStringLiteral("  "), Session{42, QStringLiteral("t"), std::nullopt});
        // With a blank address there is no service to tell, but the step still has to drop the
        // session and close the page.
        s.start(s->doLogout());
        WAIT_FOR(s.closes == 1);
        QCOMPARE(s.handed.size(), 1);
        QVERIFY(!s.handed[0]);
        QCOMPARE(server.requests().size(), 0);
    }
    // The page going away while the request runs: the session was dropped all the same.
    ScriptedServer server;
    auto hold = std::make_shared<ReplyHold>();
    // A failing answer is chosen so that nothing in it could account for the sign-out: the session
    // is dropped before it is read.
    server.handle(QStringLiteral("POST"), QStringLiteral("/logout"), ReplyHold::answer(hold, Reply::json(500, "{}")));
    {
        AuthState s(server.baseUrl(), Session{42, QStringLiteral("t"), std::nullopt});
        s.start(s->doLogout());
        WAIT_FOR(hold->arrived() == 1);
        s.close();
        hold->open();
        QVERIFY(TestTasks::settle());
        QCOMPARE(s.handed.size(), 1);
        QVERIFY(!s.handed[0]);
        // No close request is counted, since the signal comes from the state and the state is
        // gone.
        QCOMPARE(s.closes, 0);
    }
}

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAuthDesktopScreenState)
#include "tst_auth_desktop_screen_state.moc"
