#include "ui/theme/app_theme.h"
#include "auth_page_fixture.h"
#include "features/account/views/auth_easy_login_view.h"
#include "features/account/views/easy_login_qr.h"
#include "manual_scheduler.h"
#include "reply_hold.h"
#include "scripted_server.h"
#include "page_test_env.h"
#include "settle.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The QR easy login of the sign-in page with the manual clock and held replies: the poll at once
// and every 5 s, an overlapping tick skipped, the status words, the lifetime countdown and its
// renewal, the confirmation, and nothing more after the view or the page is left. The QR image
// itself is decoded with zbarimg.
namespace {

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;

QByteArray offer(const QString &url, int lifetime = 180, const QString &code = QStringLiteral("123456"),
                 const QString &token = QStringLiteral("tok-a"))
{
    return QStringLiteral(R"({"status":true,"data":{"url":"%1","code":"%2","token":"%3","expires_in":%4}})")
        .arg(url, code, token)
        .arg(lifetime)
        .toUtf8();
}

constexpr auto kPending = R"({"flag":false,"status":"pending","message":"در انتظار تایید"})";
constexpr auto kConfirmed =
    R"({"flag":true,"status":"confirmed","userID":42,"session_token":"qr-tok","message":"ورود با موفقیت انجام شد"})";

// Every poll answers pending but the nth, which the hold keeps back until the test lets it go and
// which then answers with heldAnswer.
void holdPoll(ScriptedServer &server, const std::shared_ptr<ReplyHold> &hold, int nth, const char *heldAnswer)
{
    auto polls = std::make_shared<int>(0);
    server.handle(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"),
                  [polls, hold, nth, heldAnswer](const ScriptedServer::Request &r) {
                      if (++*polls == nth)
                          return ReplyHold::answer(hold, Reply::json(200, heldAnswer))(r);
                      return Reply::json(200, kPending);
                  });
}

struct EasyLogin : Page
{
    explicit EasyLogin(const QString &apiBase) : Page(apiBase, std::nullopt, true) {}
    AuthEasyLoginView *view() const { return screen->findChild<AuthEasyLoginView *>(); }
    // The status line under the square, as shown.
    QString status() const { return screen->findChild<QLabel *>(QStringLiteral("qrStatus"))->text(); }
    // No request left in flight (the scripted server then stops at once).
    bool settled() const
    {
        return TestTasks::waitUntil([&] { return !view()->loading() && !view()->pollInFlight(); });
    }
    bool waitOffer() const
    {
        return TestTasks::waitUntil([&] { return !view()->loading() && !view()->qrUrl().isEmpty(); });
    }
};

} // namespace

class TestAuthEasyLoginView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PageTestEnv::stillMotion(); }
    void init() { m_env.begin(); }
    void cleanup() { m_env.end(); }

    void pollsAtOnceAndEveryFiveSecondsSkippingOverlaps();
    void statusWordsDecide_data();
    void statusWordsDecide();
    void confirmationSignsInAndCloses();
    void lifetimeCountdownRenewsAtItsEnd();
    void leavingWhileAPollRunsChangesNothing();
    void closingThePageStopsPolling();
    void everyAddressBecomesAQrImage_data();
    void everyAddressBecomesAQrImage();
    void failedFetchStopsTheTimers();
    void qrImageDecodesToTheAddress();

private:
    PageTestEnv m_env;
};

void TestAuthEasyLoginView::pollsAtOnceAndEveryFiveSecondsSkippingOverlaps()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"), {Reply::json(200, offer(server.baseUrl() + "/e?c=1"))});
    auto hold = std::make_shared<ReplyHold>();
    // The third poll is held back until the test lets it go.
    holdPoll(server, hold, 3, kPending);
    EasyLogin page(server.baseUrl());
    QCOMPARE(page.screen->title(), QStringLiteral("ورود آسان"));
    QVERIFY(page.waitOffer());
    // One poll at once, with the code and the token.
    QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/qrLoginCheck")) == 1 && !page.view()->pollInFlight(); }));
    const auto first = server.requestsTo(QStringLiteral("/qrLoginCheck"))[0];
    QVERIFY(first.body.contains("\"token\":\"tok-a\"") && first.body.contains("\"code\":\"123456\""));
    // "pending" keeps the status line.
    QCOMPARE(page.status(), QStringLiteral("در انتظار تایید QR"));
    clock.advance(4999ms);
    QCOMPARE(server.count(QStringLiteral("/qrLoginCheck")), 1);
    clock.advance(1ms);
    QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/qrLoginCheck")) == 2 && !page.view()->pollInFlight(); }));
    clock.advance(5s);
    QVERIFY(TestTasks::waitUntil([&] { return hold->arrived() == 1; }));
    QVERIFY(page.view()->pollInFlight());
    // The tick that comes while that poll runs is skipped.
    clock.advance(5s);
    QVERIFY(TestTasks::settle(1));
    QCOMPARE(server.count(QStringLiteral("/qrLoginCheck")), 3);
    hold->open();
    QVERIFY(TestTasks::waitUntil([&] { return !page.view()->pollInFlight(); }));
    clock.advance(5s);
    QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/qrLoginCheck")) == 4; }));
    QCOMPARE(server.count(QStringLiteral("/Qrdata")), 1);
}

void TestAuthEasyLoginView::statusWordsDecide_data()
{
    // The polls' answers, one every 5 s, and what they leave.
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("renewed");
    const QString blocked = QStringLiteral(R"({"flag":false,"status":"blocked","message":" دستگاه رد شد "})");
    QTest::newRow("expired") << QStringList{R"({"flag":false,"status":"Expired"})"} << QStringLiteral("کد QR منقضی شد") << true;
    QTest::newRow("used") << QStringList{R"({"flag":false,"status":"used"})"} << QStringLiteral("کد QR استفاده شد، دریافت مجدد...")
                          << true;
    QTest::newRow("other word with a message") << QStringList{blocked} << QStringLiteral("دستگاه رد شد") << false;
    QTest::newRow("pending after a refusal keeps its message")
        << QStringList{blocked, QString::fromUtf8(kPending)} << QStringLiteral("دستگاه رد شد") << false;
    QTest::newRow("ok without a session") << QStringList{R"({"flag":true,"status":"pending"})"} << QStringLiteral("در انتظار تایید QR")
                                          << false;
}

void TestAuthEasyLoginView::statusWordsDecide()
{
    QFETCH(QStringList, replies);
    QFETCH(QString, status);
    QFETCH(bool, renewed);
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"), {Reply::json(200, offer(server.baseUrl() + "/e?c=1"))});
    QList<Reply> answers;
    for (const QString &reply : std::as_const(replies))
        answers << Reply::json(200, reply.toUtf8());
    answers << Reply::json(200, kPending);
    server.script(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"), answers);
    EasyLogin page(server.baseUrl());
    QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/qrLoginCheck")) >= 1; }));
    if (renewed) {
        QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/Qrdata")) == 2; }));
        QVERIFY(page.waitOffer());
    } else {
        for (int n = 2; n <= replies.size(); ++n) {
            QVERIFY(TestTasks::waitUntil([&] { return !page.view()->pollInFlight(); }));
            clock.advance(AuthEasyLoginView::kPollInterval);
            QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/qrLoginCheck")) == n; }));
        }
        QVERIFY(TestTasks::waitUntil([&] { return !page.view()->pollInFlight(); }));
        QCOMPARE(page.status(), status);
        QVERIFY(TestTasks::settle());
        QCOMPARE(server.count(QStringLiteral("/Qrdata")), 1);
    }
    QVERIFY(page.handed.sessions.isEmpty());
    QVERIFY(!page.closed());
    QVERIFY(page.settled());
}

void TestAuthEasyLoginView::confirmationSignsInAndCloses()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"), {Reply::json(200, offer(server.baseUrl() + "/e?c=1"))});
    server.script(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"), {Reply::json(200, kPending), Reply::json(200, kConfirmed)});
    EasyLogin page(server.baseUrl());
    QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/qrLoginCheck")) == 1 && !page.view()->pollInFlight(); }));
    clock.advance(5s);
    QVERIFY(TestTasks::waitUntil([&] { return page.closed(); }));
    QCOMPARE(page.handed.sessions.size(), 1);
    QCOMPARE(page.handed.sessions[0]->userId, 42);
    QCOMPARE(page.handed.sessions[0]->sessionToken, QStringLiteral("qr-tok"));
    // Nothing more is asked once the page has closed.
    clock.advance(30s);
    QVERIFY(TestTasks::settle());
    QCOMPARE(server.count(QStringLiteral("/qrLoginCheck")), 2);
}

void TestAuthEasyLoginView::lifetimeCountdownRenewsAtItsEnd()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, offer(server.baseUrl() + "/e?c=1", 2)), Reply::json(200, offer(server.baseUrl() + "/e?c=2", 1))});
    server.script(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"), {Reply::json(200, kPending)});
    EasyLogin page(server.baseUrl());
    QVERIFY(page.waitOffer());
    auto *lifetime = page.screen->findChild<QLabel *>(QStringLiteral("qrLifetime"));
    QCOMPARE(lifetime->text(), QStringLiteral("اعتبار QR: 2 ثانیه"));
    clock.advance(1s);
    QCOMPARE(page.view()->secondsLeft(), 1);
    clock.advance(1s);
    QCOMPARE(page.view()->secondsLeft(), 0);
    QVERIFY(!lifetime->isVisibleTo(page.screen));
    // At 0 the offer still stands: nothing is asked, even once every request has had its answer.
    QVERIFY(page.settled());
    QVERIFY(TestTasks::settle());
    QCOMPARE(server.count(QStringLiteral("/Qrdata")), 1);
    QVERIFY(page.view()->qrUrl().endsWith(QStringLiteral("c=1")));
    QVERIFY(page.view()->countdownRunning());
    // The tick after the count reached 0 fetches a new offer.
    clock.advance(1s);
    QVERIFY(TestTasks::waitUntil([&] { return page.view()->qrUrl().endsWith(QStringLiteral("c=2")); }));
    QCOMPARE(page.view()->secondsLeft(), 1);
    QVERIFY(page.view()->countdownRunning() && page.view()->pollingRunning());
    QVERIFY(page.settled());
}

void TestAuthEasyLoginView::leavingWhileAPollRunsChangesNothing()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"), {Reply::json(200, offer(server.baseUrl() + "/e?c=1"))});
    auto hold = std::make_shared<ReplyHold>();
    // The first poll, held, answers with a confirmation; later ones are pending.
    holdPoll(server, hold, 1, kConfirmed);
    EasyLogin page(server.baseUrl());
    QVERIFY(TestTasks::waitUntil([&] { return hold->arrived() == 1; }));
    page.click(QStringLiteral("qrBack"));
    QCOMPARE(page.screen->guestView(), AuthDesktopScreen::GuestView::forms);
    QVERIFY(!page.view()->pollingRunning() && !page.view()->countdownRunning());
    // Back in the QR view before the old answer arrives: that confirmation still changes nothing.
    page.click(QStringLiteral("authEasyLogin"));
    QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/qrLoginCheck")) == 2; }));
    hold->open();
    QVERIFY(TestTasks::settle());
    QVERIFY(page.handed.sessions.isEmpty());
    QVERIFY(!page.closed());
    QVERIFY(page.view()->pollingRunning());
    QVERIFY(!page.view()->pollInFlight());
}

void TestAuthEasyLoginView::closingThePageStopsPolling()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"), {Reply::json(200, offer(server.baseUrl() + "/e?c=1"))});
    auto hold = std::make_shared<ReplyHold>();
    server.handle(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"), ReplyHold::answer(hold, Reply::json(200, kConfirmed)));
    {
        EasyLogin page(server.baseUrl());
        QVERIFY(TestTasks::waitUntil([&] { return hold->arrived() == 1; }));
        page.click(QStringLiteral("authClose"));
        QVERIFY(TestTasks::waitUntil([&] { return page.screen.isNull(); }));
        QCOMPARE(clock.pending(), 0);
        hold->open();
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
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"), {Reply::json(200, offer(QStringLiteral("  ") + address + QStringLiteral(" ")))});
    server.script(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"), {Reply::json(200, kPending)});
    EasyLogin page(server.baseUrl());
    QVERIFY(page.waitOffer());
    QCOMPARE(page.view()->qrUrl(), address);
    QVERIFY(page.view()->showsQrImage());
    QCOMPARE(page.screen->findChild<QLabel *>(QStringLiteral("qrCodeLineValue"))->text(), QStringLiteral("123456"));
    QVERIFY(page.view()->pollingRunning());
    QVERIFY(page.settled());
    // What the square shows decodes to the address as it came, trimmed.
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        QSKIP("zbarimg (zbar-tools) is not installed; scripts/setup installs it");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("square.png"));
    QVERIFY(page.screen->findChild<QWidget *>(QStringLiteral("qrSquare"))->grab().toImage().scaled(4 * 214, 4 * 214).save(file));
    QProcess zbar;
    zbar.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Stest-inverted"), file});
    QVERIFY(zbar.waitForFinished(20000));
    QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), address);
}

void TestAuthEasyLoginView::failedFetchStopsTheTimers()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/Qrdata"),
                  {Reply::json(200, R"({"status":true,"data":{"code":"1"}})"), Reply::json(404, "{}")});
    EasyLogin page(server.baseUrl());
    QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/Qrdata")) == 1 && !page.view()->loading(); }));
    QCOMPARE(page.status(), QStringLiteral("دریافت QR انجام نشد"));
    QVERIFY(!page.view()->countdownRunning() && !page.view()->pollingRunning());
    page.click(QStringLiteral("qrReload"));
    QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/Qrdata")) == 2 && !page.view()->loading(); }));
    QCOMPARE(page.status(), QStringLiteral("خطا در دریافت QR"));
    QVERIFY(!page.view()->countdownRunning() && !page.view()->pollingRunning());
    QCOMPARE(server.count(QStringLiteral("/qrLoginCheck")), 0);
    // The message line is left alone.
    QCOMPARE(page.screen->message(), QString());
}

void TestAuthEasyLoginView::qrImageDecodesToTheAddress()
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        QSKIP("zbarimg (zbar-tools) is not installed; scripts/setup installs it");
    const QString address = QStringLiteral("http://127.0.0.1:18730/easy-login?code=493027&next=%2Fhome");
    const QImage image = EasyLoginQr::render(address, EasyLoginQr::kSide, EasyLoginQr::kMargin, 4.0);
    QVERIFY(!image.isNull());
    // Finder patterns in the primary colour, data modules white, on the dark square.
    const double module = (image.width() - 2 * EasyLoginQr::kMargin * 4.0) / EasyLoginQr::encode(address)->width;
    const int inFinder = int(EasyLoginQr::kMargin * 4.0 + module * 0.5);
    QCOMPARE(image.pixel(inFinder, inFinder), EasyLoginQr::kFinder);
    QCOMPARE(image.pixel(2, 2), EasyLoginQr::kBackground);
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

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestAuthEasyLoginView test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_auth_easy_login_view.moc"
