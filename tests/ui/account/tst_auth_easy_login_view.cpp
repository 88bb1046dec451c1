/*
 * Drives the real sign-in page against a scripted local server and compares its labels, buttons
 * and clipboard with fixed Persian texts. The page tests build a manual clock and a server with
 * its replies first and the page last, because the page starts fetching an offer as soon as it
 * exists. Held replies freeze a request in flight so that the state in between can be checked, and
 * waits on request counts keep the checks behind the network. Time for the page passes only
 * through the clock's advance. Two tests also hand the drawn square to an external decoder, and
 * the last of them renders the image without a page.
 */
#include "ui/theme/app_theme.h"
#include "auth_page_fixture.h"
#include "auth_replies.h"
#include "features/account/views/easy_login_qr.h"
#include "manual_scheduler.h"
#include "reply_hold.h"
#include "scripted_server.h"
#include "page_test_env.h"
#include "settle.h"
#include "wait_for.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The QR easy login view of the sign-in page with the manual clock and held replies: what its
// lines and its square show of the state's offer (the QR image itself decoded with zbarimg), its
// back and reload buttons, and nothing more once the page is closed. The flow's own rules (polls,
// status words, renewals, the confirmation) are tested on the state (tests/core/account).
namespace {

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;

using namespace AuthReplies;

// A page that is already in the QR view after construction, with no click needed. Names given to
// shown() must belong to an existing QLabel, as the lookup result is used without a null check.
struct EasyLogin : Page
{
    explicit EasyLogin(const QString &apiBase) : Page(apiBase, std::nullopt, true) { }
    // A line of the view, as shown.
    QString shown(const QString &name) const { return screen->findChild<QLabel *>(name)->text(); }
    QString status() const { return shown(QStringLiteral("qrStatus")); }
    // No request left in flight (the scripted server then stops at once).
    bool settled() const
    {
        return TestTasks::waitUntil([&] { return !state().qrLoading() && !state().qrPollInFlight(); });
    }
    // A finished fetch alone is not enough, since a failed one also ends loading; the address must
    // be there too. A poll may still be running when this returns, so tests call settled() as
    // well.
    bool waitOffer() const
    {
        return TestTasks::waitUntil([&] { return !state().qrLoading() && !state().qrUrl().isEmpty(); });
    }
};

} // namespace

// Qt Test runs the private slots in order, with init and cleanup around each test and each data
// row. Q_OBJECT in a .cpp file is why the .moc file is included at the end.
class TestAuthEasyLoginView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PageTestEnv::stillMotion(); }
    void init() { m_env.begin(); }
    void cleanup() { m_env.end(); }

    void linesShowTheOfferAndItsLifetime();
    void statusLineShowsTheServersWord();
    void leavingWhileAPollRunsChangesNothing();
    void closingThePageStopsPolling();
    // Found by its _data suffix: it fills the table, and the test of the same name then runs once
    // per row.
    void everyAddressBecomesAQrImage_data();
    void everyAddressBecomesAQrImage();
    void failedFetchStopsTheTimers();
    void qrImageDecodesToTheAddress();

private:
    PageTestEnv m_env;
};

void TestAuthEasyLoginView::linesShowTheOfferAndItsLifetime()
{
    ManualScheduler clock;
    ScriptedServer server;
    // Shared between the test and the server's handler, so the test can count arrived requests and
    // release their replies.
    auto hold = std::make_shared<ReplyHold>();
    // The 2 is the lifetime in seconds that the countdown label starts from below.
    server.handle(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  ReplyHold::answer(hold, Reply::json(200, offer(server.baseUrl() + "/e?c=1", 2))));
    server.script(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"), {Reply::json(200, kPending)});
    EasyLogin page(server.baseUrl());
    QCOMPARE(page.shownTitle(), QStringLiteral("ورود آسان"));
    // While the offer is fetched: the status says so, the reload button waits, nothing to copy.
    WAIT_FOR(hold->arrived() == 1);
    QCOMPARE(page.status(), QStringLiteral("در حال دریافت QR..."));
    QCOMPARE(page.button(QStringLiteral("qrReload"))->text(), QStringLiteral("در حال دریافت..."));
    QVERIFY(!page.button(QStringLiteral("qrReload"))->isEnabled());
    QCOMPARE(page.shown(QStringLiteral("qrAddressValue")), QStringLiteral("-"));
    // isVisibleTo asks whether the widget would show if the screen did, so the check does not
    // depend on the window really being on display.
    QVERIFY(!page.button(QStringLiteral("qrAddressCopy"))->isVisibleTo(page.screen));
    hold->open();
    QVERIFY(page.waitOffer());
    // The first poll follows the offer without any clock step, so it has to finish before the
    // status line is compared.
    QVERIFY(page.settled());
    QCOMPARE(page.status(), QStringLiteral("در انتظار تایید QR"));
    QCOMPARE(page.shown(QStringLiteral("qrCodeLineValue")), QStringLiteral("123456"));
    QVERIFY(page.button(QStringLiteral("qrCodeLineCopy"))->isVisibleTo(page.screen));
    QCOMPARE(page.button(QStringLiteral("qrReload"))->text(), QStringLiteral("دریافت مجدد QR"));
    QVERIFY(page.button(QStringLiteral("qrReload"))->isEnabled());
    auto *lifetime = page.screen->findChild<QLabel *>(QStringLiteral("qrLifetime"));
    QCOMPARE(lifetime->text(), QStringLiteral("اعتبار QR: 2 ثانیه"));
    QVERIFY(lifetime->isVisibleTo(page.screen));
    // The label counts 2, then 1, and at zero it is hidden instead of showing 0.
    clock.advance(1s);
    QCOMPARE(lifetime->text(), QStringLiteral("اعتبار QR: 1 ثانیه"));
    clock.advance(1s);
    QVERIFY(!lifetime->isVisibleTo(page.screen));
    // The copy button puts the code on the clipboard and says so.
    page.click(QStringLiteral("qrCodeLineCopy"));
    // The copy comes after the lifetime ran out: the code stays available once the countdown line
    // is gone.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("123456"));
    QCOMPARE(page.shownMessage(), QStringLiteral("کد QR کپی شد"));
    QCOMPARE(page.state().messageTone(), AuthDesktopScreenState::MessageTone::success);
    QVERIFY(page.settled());
}

void TestAuthEasyLoginView::statusLineShowsTheServersWord()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, offer(server.baseUrl() + "/e?c=1"))});
    // The first answer carries its own message with spaces around it, and the second is a plain
    // pending one.
    server.script(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"),
                  {Reply::json(200, R"({"flag":false,"status":"blocked","message":" دستگاه رد شد "})"),
                   Reply::json(200, kPending)});
    EasyLogin page(server.baseUrl());
    // The count rises when the request reaches the server, before the page has handled the reply.
    // Without the in-flight check the status could be read too early.
    WAIT_FOR(server.count(QStringLiteral("/qrLoginCheck")) == 1 && !page.state().qrPollInFlight());
    QCOMPARE(page.status(), QStringLiteral("دستگاه رد شد"));
    clock.advance(5s);
    WAIT_FOR(server.count(QStringLiteral("/qrLoginCheck")) == 2 && !page.state().qrPollInFlight());
    // The message is shown trimmed, and the pending answer that follows does not replace it.
    QCOMPARE(page.status(), QStringLiteral("دستگاه رد شد"));
    QVERIFY(page.settled());
}

void TestAuthEasyLoginView::leavingWhileAPollRunsChangesNothing()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, offer(server.baseUrl() + "/e?c=1"))});
    auto hold = std::make_shared<ReplyHold>();
    // The first poll, held, answers with a confirmation; later ones are pending.
    holdPoll(server, hold, 1, kConfirmed);
    EasyLogin page(server.baseUrl());
    // Back must be clicked while the poll is really on its way, otherwise there would be no late
    // answer to ignore.
    WAIT_FOR(hold->arrived() == 1);
    page.click(QStringLiteral("qrBack"));
    QCOMPARE(page.state().guestView(), AuthDesktopScreenState::GuestView::forms);
    QVERIFY(!page.screen->findChild<QWidget *>(QStringLiteral("qrPanel"))->isVisibleTo(page.screen));
    QVERIFY(!page.state().qrPollingRunning() && !page.state().qrCountdownRunning());
    // Back in the QR view before the old answer arrives: that confirmation still changes nothing.
    page.click(QStringLiteral("authEasyLogin"));
    // The second request belongs to the new visit; the first is still held at this point.
    WAIT_FOR(server.count(QStringLiteral("/qrLoginCheck")) == 2);
    hold->open();
    // Lets the released answer reach the page, as the checks that nothing happened would otherwise
    // pass too soon.
    QVERIFY(TestTasks::settle());
    QVERIFY(page.handed.sessions.isEmpty());
    QVERIFY(!page.closed());
    // The late answer must not stop the polling of the new visit either.
    QVERIFY(page.state().qrPollingRunning());
    QVERIFY(!page.state().qrPollInFlight());
}

void TestAuthEasyLoginView::closingThePageStopsPolling()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, offer(server.baseUrl() + "/e?c=1"))});
    auto hold = std::make_shared<ReplyHold>();
    server.handle(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"),
                  ReplyHold::answer(hold, Reply::json(200, kConfirmed)));
    {
        EasyLogin page(server.baseUrl());
        WAIT_FOR(hold->arrived() == 1);
        page.click(QStringLiteral("authClose"));
        // The screen pointer turns null once the widget is destroyed; only then is the clock
        // expected to have no timers left.
        WAIT_FOR(page.screen.isNull());
        QCOMPARE(clock.pending(), 0);
        hold->open();
        // Another test sees a new poll after 5 seconds, so 20 seconds would bring further requests
        // if polling had survived the close. The count must stay at 1.
        clock.advance(20s);
        QVERIFY(TestTasks::settle());
        QCOMPARE(server.count(QStringLiteral("/qrLoginCheck")), 1);
        QVERIFY(page.handed.sessions.isEmpty());
    }
}

void TestAuthEasyLoginView::everyAddressBecomesAQrImage_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("web address") << QStringLiteral("http://127.0.0.1:18730/easy-login?code=493027");
    QTest::newRow("app link") << QStringLiteral("tarvio://easy-login?code=493027&device=desktop");
    // Only data for the phone that scans it: the client never opens it.
    QTest::newRow("script scheme") << QStringLiteral("javascript:alert(1)");
    QTest::newRow("bare code") << QStringLiteral("TQ-493027");
}

void TestAuthEasyLoginView::everyAddressBecomesAQrImage()
{
    QFETCH(QString, address);
    ManualScheduler clock;
    ScriptedServer server;
    // The address is sent with two spaces before it and one after, while the state must hold it
    // without them.
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, offer(QStringLiteral("  ") + address + QStringLiteral(" ")))});
    server.script(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"), {Reply::json(200, kPending)});
    EasyLogin page(server.baseUrl());
    QVERIFY(page.waitOffer());
    QCOMPARE(page.state().qrUrl(), address);
    QCOMPARE(page.screen->findChild<QLabel *>(QStringLiteral("qrCodeLineValue"))->text(), QStringLiteral("123456"));
    QVERIFY(page.state().qrPollingRunning());
    QVERIFY(page.settled());
    // What the square shows decodes to the address as it came, trimmed.
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    // The skip comes after the checks on the state, so those still run on a machine without the
    // decoder.
    if (zbarimg.isEmpty())
        QSKIP("zbarimg (zbar-tools) is not installed; scripts/setup installs it");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("square.png"));
    // Grabs the square as the widget paints it and enlarges it to 856 by 856 pixels. The default
    // scaling does no smoothing, so module edges stay sharp for the decoder.
    QVERIFY(page.screen->findChild<QWidget *>(QStringLiteral("qrSquare"))
                ->grab()
                .toImage()
                .scaled(4 * 214, 4 * 214)
                .save(file));
    QProcess zbar;
    zbar.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Stest-inverted"), file});
    // This is real time, not the manual clock. It also fails when the program could not be
    // started.
    QVERIFY(zbar.waitForFinished(20000));
    // With --raw only the decoded data is printed, and trimming removes the line end after it.
    QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), address);
}

void TestAuthEasyLoginView::failedFetchStopsTheTimers()
{
    ManualScheduler clock;
    ScriptedServer server;
    // Two different failures: a successful reply with a code but no address, then a 404 for the
    // reload. Each has its own status text.
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, R"({"status":true,"data":{"code":"1"}})"), Reply::json(404, "{}")});
    EasyLogin page(server.baseUrl());
    WAIT_FOR(server.count(QStringLiteral("/Qrdata")) == 1 && !page.state().qrLoading());
    QCOMPARE(page.status(), QStringLiteral("دریافت QR انجام نشد"));
    QVERIFY(!page.state().qrCountdownRunning() && !page.state().qrPollingRunning());
    page.click(QStringLiteral("qrReload"));
    WAIT_FOR(server.count(QStringLiteral("/Qrdata")) == 2 && !page.state().qrLoading());
    QCOMPARE(page.status(), QStringLiteral("خطا در دریافت QR"));
    QVERIFY(!page.state().qrCountdownRunning() && !page.state().qrPollingRunning());
    // Without an address there is nothing to confirm, so neither failure may lead to a poll.
    QCOMPARE(server.count(QStringLiteral("/qrLoginCheck")), 0);
    // The message line is left alone.
    QCOMPARE(page.shownMessage(), QString());
}

void TestAuthEasyLoginView::qrImageDecodesToTheAddress()
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        QSKIP("zbarimg (zbar-tools) is not installed; scripts/setup installs it");
    // The ampersand and the percent escape must come back unchanged; %2F is not to be turned into
    // a slash.
    const QString address = QStringLiteral("http://127.0.0.1:18730/easy-login?code=493027&next=%2Fhome");
    const QImage image = EasyLoginQr::render(address, EasyLoginQr::kSide, EasyLoginQr::kMargin, 4.0);
    QVERIFY(!image.isNull());
    // Finder patterns in the primary colour, data modules white, on the dark square.
    const double module = (image.width() - 2 * EasyLoginQr::kMargin * 4.0) / EasyLoginQr::encode(address)->width;
    // Half a module past the margin is the middle of the top left module, which belongs to a
    // finder pattern in every QR symbol. Sampling the middle avoids blended edges.
    const int inFinder = int(EasyLoginQr::kMargin * 4.0 + module * 0.5);
    QCOMPARE(image.pixel(inFinder, inFinder), EasyLoginQr::kFinder);
    QCOMPARE(image.pixel(2, 2), EasyLoginQr::kBackground);
    // At least one pixel must have a real colour, so a purely black and white rendering fails.
    QVERIFY(image.convertToFormat(QImage::Format_RGB32).allGray() == false);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    QVERIFY(image.save(file));
    QProcess zbar;
    // The symbol is light on dark: zbar is asked to try the inverted image too.
    zbar.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Stest-inverted"), file});
    QVERIFY(zbar.waitForFinished(20000));
    QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), address);
}

// Written out so that the theme is applied before any page is built; the application object has to
// exist first. The exit code is 0 only when no test failed.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestAuthEasyLoginView test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_auth_easy_login_view.moc"
