/*
 * Runs the real account page on a page stack and plays the service with scripted HTTP replies,
 * then checks the requests sent, the sessions handed out and what is left on the stack. A test
 * that must keep a request waiting gives the server a ReplyHold, waits for the request to arrive,
 * checks the page, and only then opens the hold. Timed behaviour is driven by a ManualScheduler
 * that the test advances. The scheduler and the server are declared before the page that uses
 * them, so the page is destroyed first.
 */
#include "ui/theme/app_theme.h"
#include "core/services/desktop_api_service.h"
#include "features/account/views/auth_desktop_controls.h"
#include "features/account/views/auth_desktop_screen.h"
#include "ui/chrome/chrome_page_frame.h"
#include "ui/chrome/right_sidebar.h"
#include "features/account/views/auth_signed_in_card.h"
#include "features/account/purchase_desktop_screen_state.h"
#include "features/account/views/purchase_standalone_screen.h"
#include "features/account/views/auth_sign_in_forms.h"
#include "features/title/views/media_single_screen.h"
#include "chrome_frame_view.h"
#include "manual_scheduler.h"
#include "ui/hover_region.h"
#include "auth_page_fixture.h"
#include "auth_replies.h"
#include "auth_screen_rows.h"
#include "reply_hold.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "page_test_env.h"
#include "ui/page_stack.h"
#include "settle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>

// The sign-in page as the user drives it over a window's page stack, against a scripted service:
// what its widgets hand the state, what they show of it, the chrome's hand-offs and the page
// closing itself. The state's own rules are tested on the state (tests/core/account).
namespace {

using Reply = ScriptedServer::Reply;
using Tone = AuthDesktopScreenState::MessageTone;
using Tab = AuthDesktopScreenState::Tab;
using View = AuthDesktopScreenState::GuestView;

using namespace AuthReplies;

ChromePageFrame *frameOf(AuthDesktopScreen *screen)
{
    return screen->findChild<ChromePageFrame *>();
}

} // namespace

// Qt Test runs the private slots in the order they stand here and fills a test's table from the
// slot of the same name with _data. The class is defined in a .cpp file, so the .moc include at
// the end of the file is needed to build it.
class TestAuthDesktopScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test; init() and cleanup() run around each test, and around each
    // row of a test with data.
    void initTestCase() { PageTestEnv::stillMotion(); }
    void init() { m_env.begin(); }
    void cleanup() { m_env.end(); }

    void signInSendsTrimmedFieldsAndClosesOnce();
    void enterInThePasswordFieldSubmits();
    void refusalsKeepThePage_data();
    void refusalsKeepThePage();
    void registrationWithoutSessionSignsInAfter();
    void busyButtonsAcrossTabs();
    void closedWhileHeldChangesNothing();
    void eyeButtonShowsAndHides();
    void titlesFollowTheView();
    void sidebarHoverWithTheManualClock();
    void chromeHandOffs_data();
    void chromeHandOffs();
    void accountTileResetsTheGuestPage();
    void signOutDropsTheSessionFirst();
    void signOutWithoutBaseOrAfterClose();
    void signedInCardLines_data();
    void signedInCardLines();
    void purchasePageFromTheSubscriptionPill();
    void purchasePageSignInShowsThisPageAsLeft_data();
    void purchasePageSignInShowsThisPageAsLeft();
    void titlePageFromTheSearchHandsSignInBack_data();
    void titlePageFromTheSearchHandsSignInBack();
    void easyLoginConfirmedBeneathATitlePage();

private:
    PageTestEnv m_env;
};

// The base address and both fields are padded with spaces, and the request must still reach the
// server and carry "demo" and "tarvio123".
void TestAuthDesktopScreen::signInSendsTrimmedFieldsAndClosesOnce()
{
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/login"), {Reply::json(200, kSignedIn)});
    Page page(QStringLiteral("  ") + server.baseUrl() + QStringLiteral("  "));
    page.type(QStringLiteral("loginIdentifier"), QStringLiteral("  demo  "));
    page.type(QStringLiteral("loginPassword"), QStringLiteral("  tarvio123 "));
    page.click(QStringLiteral("loginSubmit"));
    // No wait comes between the click and these checks, so they see the page while the request is
    // out. One busy state covers both forms: the registration button is off during a sign-in as
    // well.
    QVERIFY(page.state().loggingIn());
    QCOMPARE(page.button(QStringLiteral("loginSubmit"))->text(), QStringLiteral("در حال ورود..."));
    QVERIFY(!page.button(QStringLiteral("loginSubmit"))->isEnabled());
    QVERIFY(!page.button(QStringLiteral("registerSubmit"))->isEnabled());

    // The page counts as closed before its widget is deleted, hence a second wait on the pointer
    // at the end. The requests and the session are read in between.
    WAIT_FOR(page.closed());
    const auto sent = server.requestsTo(QStringLiteral("/login"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(bodyValue(sent[0].body, "username"), QStringLiteral("demo"));
    QCOMPARE(bodyValue(sent[0].body, "password"), QStringLiteral("tarvio123"));
    QCOMPARE(bodyValue(sent[0].body, "platform"), QStringLiteral("win"));
    // Each entry is what the page handed out: a set one is a sign-in, an empty one a sign-out.
    // Exactly one entry shows that closing did not hand the session over again.
    QCOMPARE(page.handed.sessions.size(), 1);
    QCOMPARE(page.handed.sessions[0]->userId, 42);
    QCOMPARE(page.handed.sessions[0]->sessionToken, QStringLiteral("tok-42"));
    // The success text was set just before the page closed itself.
    WAIT_FOR(page.screen.isNull());
}

// Return in the password field must do what the button does. The count of one request also catches
// a key press that submits twice.
void TestAuthDesktopScreen::enterInThePasswordFieldSubmits()
{
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/login"), {Reply::json(200, kSignedIn)});
    Page page(server.baseUrl());
    page.type(QStringLiteral("loginIdentifier"), QStringLiteral("demo"));
    QLineEdit *password = page.edit(QStringLiteral("loginPassword"));
    password->setText(QStringLiteral("tarvio123"));
    password->setFocus();
    QTest::keyClick(password, Qt::Key_Return);
    WAIT_FOR(page.closed());
    QCOMPARE(server.count(QStringLiteral("/login")), 1);
    QCOMPARE(page.handed.sessions.size(), 1);
}

void TestAuthDesktopScreen::refusalsKeepThePage_data()
{
    AuthScreenRows::addSignInRefusalRows();
}

void TestAuthDesktopScreen::refusalsKeepThePage()
{
    QFETCH(int, status);
    QFETCH(QString, reply);
    QFETCH(QString, shown);
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/login"), {Reply::json(status, reply.toUtf8())});
    Page page(server.baseUrl());
    page.type(QStringLiteral("loginIdentifier"), QStringLiteral("demo"));
    page.type(QStringLiteral("loginPassword"), QStringLiteral("wrong-one"));
    page.click(QStringLiteral("loginSubmit"));
    // The page stays open after a refusal, so the end of the request is read from the busy flag.
    // The message would not do as a signal, as it is also cleared when the request starts.
    WAIT_FOR_WITH_LIMIT(!page.state().loggingIn(), std::chrono::seconds(30));
    // The text is checked twice, in the state and in the label, so that a message that is set but
    // not shown fails.
    QCOMPARE(page.state().message(), shown);
    QCOMPARE(page.shownMessage(), shown);
    QCOMPARE(page.state().messageTone(), Tone::error);
    QVERIFY(!page.closed());
    QVERIFY(page.handed.sessions.isEmpty());
    // The fields keep their content and the user can retry at once.
    QCOMPARE(page.edit(QStringLiteral("loginPassword"))->text(), QStringLiteral("wrong-one"));
    QVERIFY(page.button(QStringLiteral("loginSubmit"))->isEnabled());
    QCOMPARE(page.button(QStringLiteral("loginSubmit"))->text(), QStringLiteral("ورود به حساب"));
}

// An account can be created without the service signing it in. The page then signs in by itself
// with the name and password just typed, and the user sees one action: two requests, one session
// handed out.
void TestAuthDesktopScreen::registrationWithoutSessionSignsInAfter()
{
    ScriptedServer server;
    // The reply accepts the registration but names no user and no token, which is what sends the
    // page on to /login.
    server.script(QStringLiteral("POST"), QStringLiteral("/register"),
                  {Reply::json(200, R"({"flag":true,"message":"ثبت شد"})")});
    server.script(QStringLiteral("POST"), QStringLiteral("/login"), {Reply::json(200, kSignedIn)});
    Page page(server.baseUrl());
    page.click(QStringLiteral("authTabRegister"));
    QCOMPARE(page.shownTitle(), QStringLiteral("عضویت"));
    page.type(QStringLiteral("registerUsername"), QStringLiteral(" newcomer "));
    page.type(QStringLiteral("registerEmail"), QStringLiteral(" new@example.com "));
    page.type(QStringLiteral("registerPassword"), QStringLiteral(" secret1 "));
    page.click(QStringLiteral("registerSubmit"));
    QCOMPARE(page.button(QStringLiteral("registerSubmit"))->text(), QStringLiteral("در حال عضویت..."));
    WAIT_FOR(page.closed());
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
    QCOMPARE(page.handed.sessions.size(), 1);
    QCOMPARE(page.handed.sessions[0]->userId, 42);
}

// One sign-in is kept waiting while the user moves between the tabs. The test follows three
// messages: an old one that the request clears, one set meanwhile that survives the tab change,
// and the refusal, which belongs to the sign-in tab.
void TestAuthDesktopScreen::busyButtonsAcrossTabs()
{
    ScriptedServer server;
    auto hold = std::make_shared<ReplyHold>();
    server.handle(QStringLiteral("POST"), QStringLiteral("/login"),
                  ReplyHold::answer(hold, Reply::json(200, R"({"flag":false,"message":"نه"})")));
    Page page(server.baseUrl());
    page.state().setMessage(QStringLiteral("پیام قبلی"), Tone::error);
    page.type(QStringLiteral("loginIdentifier"), QStringLiteral("demo"));
    page.type(QStringLiteral("loginPassword"), QStringLiteral("pw"));
    page.click(QStringLiteral("loginSubmit"));
    // The line is cleared as the request starts.
    QCOMPARE(page.state().message(), QString());
    // From here the request is at the server and cannot end until the hold opens, so the checks
    // below cannot race with the reply.
    WAIT_FOR(hold->arrived() == 1);
    page.state().setMessage(QStringLiteral("پیام"), Tone::info);
    page.click(QStringLiteral("authTabRegister"));
    QCOMPARE(page.state().tab(), Tab::registration);
    QVERIFY(!page.button(QStringLiteral("registerSubmit"))->isEnabled());
    QCOMPARE(page.state().message(), QStringLiteral("پیام"));
    // A second submission while busy does nothing.
    TestTasks::run(page.state().doRegister());
    // doRegister() is called directly because the disabled button would swallow a click; the guard
    // under test is the state's own.
    QCOMPARE(server.count(QStringLiteral("/register")), 0);
    hold->open();
    WAIT_FOR(!page.state().loggingIn());
    QVERIFY(page.button(QStringLiteral("registerSubmit"))->isEnabled());
    // The sign-in's refusal stands over the sign-in form only: not on the registration tab.
    QCOMPARE(page.state().message(), QString());
    QWidget *line = page.screen->findChild<QWidget *>(QStringLiteral("authMessage"));
    QVERIFY(line && !line->isVisible());
    page.click(QStringLiteral("authTabLogin"));
    QCOMPARE(page.state().message(), QStringLiteral("نه"));
    WAIT_FOR(line->isVisible());
    QCOMPARE(page.shownMessage(), QStringLiteral("نه"));
    page.click(QStringLiteral("authTabRegister"));
    WAIT_FOR(!line->isVisible());
}

// A sign-in that succeeds after the user closed the page must not sign anyone in: the reply
// carries a full session, yet none may be handed out.
void TestAuthDesktopScreen::closedWhileHeldChangesNothing()
{
    ScriptedServer server;
    auto hold = std::make_shared<ReplyHold>();
    server.handle(QStringLiteral("POST"), QStringLiteral("/login"),
                  ReplyHold::answer(hold, Reply::json(200, kSignedIn)));
    {
        Page page(server.baseUrl());
        page.type(QStringLiteral("loginIdentifier"), QStringLiteral("demo"));
        page.type(QStringLiteral("loginPassword"), QStringLiteral("tarvio123"));
        page.click(QStringLiteral("loginSubmit"));
        WAIT_FOR(hold->arrived() == 1);
        page.click(QStringLiteral("authClose"));
        QVERIFY(page.closed());
        // The hold opens only after the widget is deleted, so the reply finds no page. Opened
        // earlier, the test would not cover that case.
        WAIT_FOR(page.screen.isNull());
        hold->open();
        // Lets the released reply and what follows from it run out; without this the empty list
        // below would only show that nothing had happened yet.
        QVERIFY(TestTasks::settle());
        QVERIFY(page.handed.sessions.isEmpty());
    }
    hold->open();
}

void TestAuthDesktopScreen::eyeButtonShowsAndHides()
{
    // No server is scripted: the test stays within the widgets and submits nothing.
    Page page(QStringLiteral("http://127.0.0.1:1"));
    auto *field = page.field(QStringLiteral("loginPassword"));
    QLineEdit *edit = field->edit();
    auto *eye = field->findChild<QAbstractButton *>(QStringLiteral("passwordEye"));
    QVERIFY(eye);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QTest::mouseClick(eye, Qt::LeftButton);
    QCOMPARE(edit->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(eye, Qt::LeftButton);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    // A plain field has no eye; a read-only password field ignores it.
    QVERIFY(
        !page.field(QStringLiteral("loginIdentifier"))->findChild<QAbstractButton *>(QStringLiteral("passwordEye")));
    // The second click left the text hidden, so an eye that still worked would turn the mode to
    // Normal here.
    field->setReadOnly(true);
    QTest::mouseClick(eye, Qt::LeftButton);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QCOMPARE(edit->focusPolicy(), Qt::NoFocus);
}

void TestAuthDesktopScreen::titlesFollowTheView()
{
    Page guest(QStringLiteral("http://127.0.0.1:1"));
    QCOMPARE(guest.shownTitle(), QStringLiteral("ورود به حساب"));
    QCOMPARE(frameOf(guest.screen)->sidebar()->params().accountLabel, QStringLiteral("مهمان"));
    guest.click(QStringLiteral("authForgot"));
    QCOMPARE(guest.shownTitle(), QStringLiteral("فراموشی رمز عبور"));
    // For a guest in recovery the forms are hidden but still there to be found; with a session,
    // further down, they are absent and the lookup gives null.
    QVERIFY(!guest.screen->findChild<AuthSignInForms *>()->isVisible());
    QVERIFY(guest.screen->findChild<QWidget *>(QStringLiteral("authRecovery"))->isVisible());
    guest.click(QStringLiteral("recoveryBack"));
    QCOMPARE(guest.shownTitle(), QStringLiteral("ورود به حساب"));
    QVERIFY(guest.screen->findChild<AuthSignInForms *>()->isVisible());

    Page member(QStringLiteral("http://127.0.0.1:1"), Session{42, QStringLiteral("t"), std::nullopt}, true);
    QCOMPARE(member.shownTitle(), QStringLiteral("حساب کاربری"));
    QCOMPARE(frameOf(member.screen)->sidebar()->params().accountLabel, QStringLiteral("کاربر #42"));
    // With a valid session the easy login is not reachable, whatever the opener asked.
    QCOMPARE(member.state().guestView(), View::forms);
    QVERIFY(!member.screen->findChild<AuthSignInForms *>());
    QVERIFY(member.screen->findChild<AuthSignedInCard *>());
}

void TestAuthDesktopScreen::sidebarHoverWithTheManualClock()
{
    using namespace std::chrono_literals;
    // Hover delays are counted on this clock, so the test can stop one millisecond short of a
    // limit and then step over it.
    ManualScheduler clock;
    Page page(QStringLiteral("http://127.0.0.1:1"));
    ChromePageFrame *frame = frameOf(page.screen);
    QCOMPARE(frame->sidebar()->params().selected, std::optional<Section>(Section::artists));
    // 72 is the inset beside the narrow sidebar, 286 beside the wide one.
    QCOMPARE(ChromeFrameView::contentInset(frame), 72);
    HoverRegion *region = frame->findChild<HoverRegion *>(QStringLiteral("sidebarHoverRegion"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);

    QApplication::sendEvent(region, &enter);
    // The sidebar opens 120 ms after the pointer enters: at 119 ms it is still narrow, one more
    // step and it is wide.
    clock.advance(119ms);
    QVERIFY(!ChromeFrameView::sidebarExpanded(frame));
    clock.advance(1ms);
    QVERIFY(ChromeFrameView::sidebarExpanded(frame));
    QVERIFY(frame->sidebar()->params().expanded);
    QCOMPARE(ChromeFrameView::contentInset(frame), 286);
    // Leaving and coming back within 190 ms keeps it wide.
    QApplication::sendEvent(region, &leave);
    // Re-entering at 189 ms has to cancel the collapse, not just delay it; the extra 1000 ms would
    // let a timer that was left running fire.
    clock.advance(189ms);
    QApplication::sendEvent(region, &enter);
    clock.advance(1000ms);
    QVERIFY(ChromeFrameView::sidebarExpanded(frame));
    QApplication::sendEvent(region, &leave);
    clock.advance(190ms);
    QVERIFY(!ChromeFrameView::sidebarExpanded(frame));
    QCOMPARE(ChromeFrameView::contentInset(frame), 72);
}

// The stack starts at 3: the root, a page in between, the account page. So 1 means that everything
// above the root was popped, 2 that only the account page closed, and 3 that nothing moved.
void TestAuthDesktopScreen::chromeHandOffs_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<Section>>("sections");
    QTest::addColumn<int>("depthAfter"); // over a root and a page beneath the account page
    // A section is shown by the shell, whatever is stacked between it and this page.
    QTest::newRow("sidebar section returns to the shell") << false << "section" << QList<Section>{Section::lists} << 1;
    // The archive is recorded as a section, while a menu action and a mega-menu choice go to
    // menuActions and menuSelections, so the sections of those two rows stay empty.
    QTest::newRow("archive pops to the shell") << false << "archive" << QList<Section>{Section::archive} << 1;
    QTest::newRow("menu action pops to the shell") << false << "menu" << QList<Section>{} << 1;
    QTest::newRow("mega-menu choice pops to the shell") << false << "choice" << QList<Section>{} << 1;
    // Signed out, a section of the user's own data is this page's sign-in: the form stays.
    QTest::newRow("play settings signed out: the sign-in stays") << false << "playSettings" << QList<Section>{} << 3;
    QTest::newRow("history signed out: the sign-in stays") << false << "history" << QList<Section>{} << 3;
    QTest::newRow("play settings signed in: the shell")
        << true << "playSettings" << QList<Section>{Section::playSettings} << 1;
    QTest::newRow("account tile, signed in: user panel")
        << true << "account" << QList<Section>{Section::userPanel} << 1;
    QTest::newRow("close pops once") << false << "close" << QList<Section>{} << 2;
}

void TestAuthDesktopScreen::chromeHandOffs()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, action);
    QFETCH(QList<Section>, sections);
    QFETCH(int, depthAfter);
    std::optional<Session> session;
    if (signedIn)
        session = Session{42, QStringLiteral("t"), std::nullopt};
    // Page puts its own account screen on the stack. That one is taken off, and a second is pushed
    // above a blank page, so the local screen is the one under test and page.screen is not used
    // once it is popped.
    Page page(QStringLiteral("http://127.0.0.1:1"), session);
    // A page between the shell and the account page, as when a title page opened it.
    page.stack.pop(page.screen.data());
    page.stack.push(new QWidget());
    AuthDesktopScreenParams params;
    params.context = page.context(QStringLiteral("http://127.0.0.1:1"), session);
    auto *screen = new AuthDesktopScreen(std::move(params));
    page.stack.push(screen);
    QCOMPARE(page.stack.depth(), 3);

    // These are copies, so the callbacks stay alive even when calling one pops the page that owns
    // the frame.
    const RightSidebarParams side = frameOf(screen)->sidebar()->params();
    const TopCommandBarParams bar = frameOf(screen)->topBar()->params();
    // No back arrow and no logo action on this page; the easy login only for a guest.
    QVERIFY(!bar.onBack);
    QVERIFY(!bar.onLogoTap);
    QCOMPARE(bool(side.onEasyLogin), !signedIn);
    QCOMPARE(side.accountLabel, signedIn ? QStringLiteral("کاربر #42") : QStringLiteral("مهمان"));
    // A new row needs a branch here: a name that matches none triggers nothing and leaves the
    // depth at 3.
    if (action == "section")
        side.onSelected(Section::lists);
    else if (action == "history")
        side.onSelected(Section::history);
    else if (action == "archive")
        bar.onOpenArchive();
    else if (action == "menu")
        bar.onMenuAction(TopCommandMenuAction::faq);
    else if (action == "choice")
        bar.onArchiveSelection(TopCommandArchiveSelection{TopCommandArchiveSection::countries, "ایران", "ایران"});
    else if (action == "playSettings")
        side.onOpenPlaySettings();
    else if (action == "account")
        side.onOpenAccount();
    else if (action == "close")
        QTest::mouseClick(screen->findChild<QAbstractButton *>(QStringLiteral("authClose")), Qt::LeftButton);
    QCOMPARE(page.navigator.sections, sections);
    QCOMPARE(page.navigator.menuActions.size(), action == "menu" ? 1 : 0);
    QCOMPARE(page.navigator.menuSelections.size(), action == "choice" ? 1 : 0);
    QCOMPARE(page.stack.depth(), depthAfter);
}

// For a guest the account tile leads back to signing in: on this very page it resets everything
// instead of opening a section. The test first moves each part off its default: the tab, the view,
// the message and the QR timers.
void TestAuthDesktopScreen::accountTileResetsTheGuestPage()
{
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, R"({"status":true,"data":{"url":"http://x.test/q","code":"1","token":"t"}})")});
    server.script(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"),
                  {Reply::json(200, R"({"status":"pending"})")});
    ManualScheduler clock;
    Page page(server.baseUrl());
    page.click(QStringLiteral("authTabRegister"));
    page.click(QStringLiteral("authEasyLogin"));
    WAIT_FOR(page.state().qrPollingRunning());
    page.state().setMessage(QStringLiteral("پیام"), Tone::info);
    frameOf(page.screen)->sidebar()->params().onOpenAccount();
    QCOMPARE(page.state().guestView(), View::forms);
    QCOMPARE(page.state().tab(), Tab::login);
    QCOMPARE(page.state().message(), QString());
    // Both timers must stop; polling left running would go on asking the service behind the plain
    // form.
    QVERIFY(!page.state().qrPollingRunning());
    QVERIFY(!page.state().qrCountdownRunning());
    QVERIFY(!page.closed());
    QVERIFY(page.navigator.sections.isEmpty());
}

// Signing out acts locally first: the empty session is handed out while /logout is still
// unanswered, and the page stays open with its busy text until the reply.
void TestAuthDesktopScreen::signOutDropsTheSessionFirst()
{
    ScriptedServer server;
    auto hold = std::make_shared<ReplyHold>();
    server.handle(QStringLiteral("POST"), QStringLiteral("/logout"),
                  ReplyHold::answer(hold, Reply::json(200, R"({"flag":true,"message":"از حساب خارج شدید"})")));
    Page page(server.baseUrl(), Session{42, QStringLiteral("tok-42"), std::nullopt});
    page.click(QStringLiteral("authLogout"));
    QCOMPARE(page.state().message(), QStringLiteral("در حال خروج..."));
    QCOMPARE(page.state().messageTone(), Tone::info);
    QCOMPARE(page.button(QStringLiteral("authLogout"))->text(), QStringLiteral("در حال خروج..."));
    QVERIFY(!page.button(QStringLiteral("authLogout"))->isEnabled());
    // The local session is gone before the service has answered.
    QCOMPARE(page.handed.sessions.size(), 1);
    QVERIFY(!page.handed.sessions[0]);
    WAIT_FOR(hold->arrived() == 1);
    const auto sent = server.requestsTo(QStringLiteral("/logout"));
    // The request still names the user and token of the session that was already dropped, so they
    // must be taken from it beforehand.
    QCOMPARE(sent[0].header("x-qz-user-id"), QByteArray("42"));
    QCOMPARE(sent[0].header("x-qz-session"), QByteArray("tok-42"));
    QVERIFY(!page.closed());
    hold->open();
    WAIT_FOR(page.closed());
    QCOMPARE(page.handed.sessions.size(), 1);
}

void TestAuthDesktopScreen::signOutWithoutBaseOrAfterClose()
{
    {
        ScriptedServer server;
        // With a blank address there is no service to tell; the session is dropped and the page
        // closes all the same.
        Page page(QStringLiteral("  "), Session{42, QStringLiteral("t"), std::nullopt});
        page.click(QStringLiteral("authLogout"));
        WAIT_FOR(page.closed());
        QCOMPARE(page.handed.sessions.size(), 1);
        QVERIFY(!page.handed.sessions[0]);
        QCOMPARE(server.requests().size(), 0);
    }
    // Closing the page while the request runs: the session was dropped all the same.
    ScriptedServer server;
    auto hold = std::make_shared<ReplyHold>();
    // The server's answer is a failure, and it comes after the page is gone: neither may bring the
    // session back or report a second sign-out.
    server.handle(QStringLiteral("POST"), QStringLiteral("/logout"), ReplyHold::answer(hold, Reply::json(500, "{}")));
    {
        Page page(server.baseUrl(), Session{42, QStringLiteral("t"), std::nullopt});
        page.click(QStringLiteral("authLogout"));
        WAIT_FOR(hold->arrived() == 1);
        page.click(QStringLiteral("authClose"));
        WAIT_FOR(page.screen.isNull());
        hold->open();
        QVERIFY(TestTasks::settle());
        QCOMPARE(page.handed.sessions.size(), 1);
        QVERIFY(!page.handed.sessions[0]);
    }
}

void TestAuthDesktopScreen::signedInCardLines_data()
{
    // A missing expiry and one of spaces only are the same case and give the line for an active
    // session; a date is shown as given, after its label.
    QTest::addColumn<std::optional<QString>>("expires");
    QTest::addColumn<QString>("line");
    QTest::newRow("no expiry") << std::optional<QString>() << QStringLiteral("نشست کاربری فعال است");
    QTest::newRow("blank expiry") << std::optional<QString>(QStringLiteral("  "))
                                  << QStringLiteral("نشست کاربری فعال است");
    QTest::newRow("expiry") << std::optional<QString>(QStringLiteral("2099-01-01"))
                            << QStringLiteral("انقضا: 2099-01-01");
}

void TestAuthDesktopScreen::signedInCardLines()
{
    QFETCH(std::optional<QString>, expires);
    QFETCH(QString, line);
    Page page(QStringLiteral("http://127.0.0.1:1"), Session{7, QStringLiteral("t"), expires});
    // U+2066 and U+2069 isolate the number from the right-to-left text around it; without them the
    // sign could be drawn on the wrong side of the digit.
    QCOMPARE(page.screen->findChild<QLabel *>(QStringLiteral("authSignedInUser"))->text(),
             QStringLiteral("کاربر \u2066#7\u2069")); // the number with its sign, isolated
    QCOMPARE(page.screen->findChild<QLabel *>(QStringLiteral("authSignedInExpiry"))->text(), line);
}

void TestAuthDesktopScreen::purchasePageFromTheSubscriptionPill()
{
    using namespace std::chrono_literals;
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"),
                  {Reply::json(200, R"({"data":{"plans":[{"ID":"1","duration":"30","price":"1000"}]}})")});
    Page page(server.baseUrl());
    page.click(QStringLiteral("authTabRegister"));
    const TopCommandBarParams bar = frameOf(page.screen)->topBar()->params();
    QCOMPARE(bar.subscriptionLabel, QStringLiteral("خرید اشتراک"));
    bar.onSubscription();
    auto *purchase = qobject_cast<PurchaseStandaloneScreen *>(page.stack.top());
    QVERIFY(purchase);
    QCOMPARE(page.stack.depth(), 3);
    auto *purchaseFrame = purchase->findChild<ChromePageFrame *>();
    QCOMPARE(purchaseFrame->sidebar()->params().accountLabel, QStringLiteral("مهمان"));
    // The section's sign-in request closes the purchase page and shows the account page again.
    auto *section = purchase->findChild<PurchaseDesktopScreenState *>();
    WAIT_FOR(section->plans().size() == 1);
    section->onPlanTap(0);
    // The guest's tap leads back to the sign-in on the manual clock, with no real wait in between:
    // within 260 ms the purchase page has to be gone.
    clock.advance(260ms);
    QCOMPARE(page.stack.top(), page.screen.data());
    QCOMPARE(page.stack.depth(), 2);
}

void TestAuthDesktopScreen::purchasePageSignInShowsThisPageAsLeft_data()
{
    QTest::addColumn<QString>("via");
    QTest::newRow("account tile") << "account";
    QTest::newRow("easy-login entry") << "easyLogin";
    QTest::newRow("a section of the user's own") << "watchlist";
}

// Signed out, the purchase page opened from this page leads back here when the user asks to sign
// in: it closes, and this page shows as the user left it, with the easy login that was under way
// still running (it is not reset underneath the purchase page, where nobody sees it).
void TestAuthDesktopScreen::purchasePageSignInShowsThisPageAsLeft()
{
    QFETCH(QString, via);
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"),
                  {Reply::json(200, R"({"data":{"plans":[{"ID":"1","duration":"30","price":"1000"}]}})")});
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, R"({"status":true,"data":{"url":"http://x.test/q","code":"1","token":"t"}})")});
    server.script(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"),
                  {Reply::json(200, R"({"status":"pending"})")});
    ManualScheduler clock;
    Page page(server.baseUrl());
    page.click(QStringLiteral("authEasyLogin"));
    // Waits until the first check was sent and its answer taken in. With a check still in flight,
    // the advance of the clock below might come before the next one is scheduled.
    WAIT_FOR(server.count(QStringLiteral("/qrLoginCheck")) == 1 && !page.state().qrPollInFlight());
    frameOf(page.screen)->topBar()->params().onSubscription();
    auto *purchase = qobject_cast<PurchaseStandaloneScreen *>(page.stack.top());
    QVERIFY(purchase);
    const RightSidebarParams side = purchase->findChild<ChromePageFrame *>()->sidebar()->params();
    if (via == u"account")
        side.onOpenAccount();
    else if (via == u"easyLogin")
        side.onEasyLogin();
    else
        side.onSelected(Section::watchlist);
    QCOMPARE(page.stack.top(), page.screen.data());
    QCOMPARE(page.stack.depth(), 2);
    // Here the view must not be reset, unlike a tap on the account tile of the account page
    // itself, which goes back to the forms.
    QCOMPARE(page.state().guestView(), View::easyLogin);
    QVERIFY(page.state().qrPollingRunning());
    // The easy login goes on: the next check is sent at its time.
    clock.advance(std::chrono::seconds(5));
    // The count goes from 1 to 2 once 5 s pass on the manual clock, so the flow was really kept
    // going and not only left on show.
    WAIT_FOR(server.count(QStringLiteral("/qrLoginCheck")) == 2);
    QVERIFY(page.navigator.sections.isEmpty());
}

void TestAuthDesktopScreen::titlePageFromTheSearchHandsSignInBack_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("guest: the page beneath back at the login tab") << false;
    QTest::newRow("signed in: the user panel") << true;
}

void TestAuthDesktopScreen::titlePageFromTheSearchHandsSignInBack()
{
    QFETCH(bool, signedIn);
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, R"({"status":true,"data":{"url":"http://x.test/q","code":"1","token":"t"}})")});
    server.script(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"),
                  {Reply::json(200, R"({"status":"pending"})")});
    ManualScheduler clock;
    std::optional<Session> session;
    if (signedIn)
        session = Session{42, QStringLiteral("tok-42"), std::nullopt};
    Page page(server.baseUrl(), session);
    // Puts the guest's page away from its defaults, with the QR flow running, so that the reset
    // below has something to undo.
    if (!signedIn) {
        page.click(QStringLiteral("authTabRegister"));
        page.click(QStringLiteral("authEasyLogin"));
        WAIT_FOR(server.count(QStringLiteral("/qrLoginCheck")) == 1 && !page.state().qrPollInFlight());
        QVERIFY(page.state().qrPollingRunning());
    }
    page.screen->openSearchSingle(TitleRef::picked(7, QStringLiteral(" فیلم "), std::nullopt));
    auto *title = qobject_cast<MediaSingleScreen *>(page.stack.top());
    QVERIFY(title);
    QCOMPARE(page.stack.depth(), 3);
    // The account page gives the title page this callback, and through it a wish to sign in comes
    // back here instead of opening another sign-in page on top.
    QVERIFY(title->params().opener.onRequireLogin);
    TestTasks::run(title->openAuthFlow());
    if (signedIn) {
        // With a session there is nothing to sign in to: the request becomes the user panel
        // section and the account page closes. The rest of the test is about guests, and title is
        // not touched again.
        QCOMPARE(page.navigator.sections, QList<Section>{Section::userPanel});
        QVERIFY(page.closed());
        return;
    }
    // The title page stays above; beneath it the sign-in form is back, the QR flow stopped.
    QCOMPARE(page.stack.top(), title);
    QCOMPARE(page.stack.depth(), 3);
    QCOMPARE(page.state().guestView(), View::forms);
    QCOMPARE(page.state().tab(), Tab::login);
    QVERIFY(!page.state().qrPollingRunning());
    QVERIFY(!page.state().qrCountdownRunning());
    // 30 s is six times the 5 s after which a running flow sends its next check, so an unchanged
    // count shows that the polling has really stopped.
    const int polls = server.count(QStringLiteral("/qrLoginCheck"));
    clock.advance(std::chrono::seconds(30));
    QVERIFY(TestTasks::settle());
    QCOMPARE(server.count(QStringLiteral("/qrLoginCheck")), polls);
    QVERIFY(page.navigator.sections.isEmpty());
}

// A QR confirmation that arrives while a title page from the search is shown signs in and takes
// the sign-in page from beneath it; the title page stays.
void TestAuthDesktopScreen::easyLoginConfirmedBeneathATitlePage()
{
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, R"({"status":true,"data":{"url":"http://x.test/q","code":"1","token":"t"}})")});
    // The replies are given in order: the first check finds "pending", which leaves time to open
    // the title page, and the second, 5 s later, is confirmed.
    server.script(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"),
                  {Reply::json(200, R"({"status":"pending"})"),
                   Reply::json(200, R"({"flag":true,"status":"confirmed","userID":42,"session_token":"qr-tok"})")});
    ManualScheduler clock;
    Page page(server.baseUrl());
    page.click(QStringLiteral("authEasyLogin"));
    WAIT_FOR(server.count(QStringLiteral("/qrLoginCheck")) == 1 && !page.state().qrPollInFlight());
    page.screen->openSearchSingle(TitleRef::picked(7, QStringLiteral("فیلم"), std::nullopt));
    // A QPointer, so that a title page deleted along with the account page would show as null in
    // the last check.
    QPointer<QWidget> title = page.stack.top();
    QVERIFY(qobject_cast<MediaSingleScreen *>(title.data()));
    clock.advance(std::chrono::seconds(5));
    WAIT_FOR(page.handed.sessions.size() == 1);
    QCOMPARE(page.handed.sessions[0]->sessionToken, QStringLiteral("qr-tok"));
    WAIT_FOR(page.screen.isNull());
    // The depth falls from 3 to 2 although the top did not change: the account page was taken out
    // of the middle.
    QCOMPARE(page.stack.depth(), 2);
    QCOMPARE(page.stack.top(), title.data());
}

// Written out instead of using QTEST_MAIN because the theme is applied to the application before a
// test builds its widgets. The result of qExec is the exit code, so failures are reported to the
// caller.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestAuthDesktopScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_auth_desktop_screen.moc"
