#include "core/async/detached.h"
#include "core/network/http_client.h"
#include "core/services/desktop_api_service.h"
#include "features/account/purchase_desktop_screen_state.h"
#include "manual_scheduler.h"
#include "purchase_fixtures.h"
#include "recording_desktop_shell.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "settle.h"
#include "test_home.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

// The purchase section's state against a scripted service, with a recording desktop host and the
// manual clock: the cards' texts and the banner, the discount code, the payment address and where
// it goes, the sign-in redirect, the code across a change of user or base, and failed loads.
namespace {

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;

using namespace PurchaseFixtures;

// The state on a service client of its own, loading from the start as the section does; what it
// asks the window for is recorded.
struct Purchase
{
    DesktopApiService api;
    PurchaseDesktopScreenState state;
    QStringList notices;
    int signIns = 0;

    Purchase(const QString &apiBase, std::optional<Session> session) : state(inputs(apiBase, std::move(session)))
    {
        QObject::connect(&state, &PurchaseDesktopScreenState::noticeRequested, &state,
                         [this](const QString &text) { notices << text; });
        QObject::connect(&state, &PurchaseDesktopScreenState::loginRequired, &state, [this] { ++signIns; });
        Detached::run(&state, state.bootstrap());
    }
    ~Purchase() { TestTasks::run(api.dispose()); }
    Purchase(const Purchase &) = delete;
    Purchase &operator=(const Purchase &) = delete;

    PurchaseInputs inputs(const QString &apiBase, std::optional<Session> session)
    {
        return PurchaseInputs{apiBase, &api, std::move(session)};
    }
    bool loaded() const
    {
        return TestTasks::waitUntil([&] { return !state.loading(); });
    }
    PurchaseCardData card(int index) const { return state.cards().value(index); }
};

} // namespace

class TestPurchaseDesktopScreenState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        HttpClient::setDefaultOptions(HttpClient::Options());
        m_home = std::make_unique<TestHome>();
    }
    void cleanup() { m_home.reset(); }

    void cardsShowTheOfferAndTheBanner();
    void discountCodeRepricesCoveredPlans();
    void paymentOpensTheAddressOrCopiesIt_data();
    void paymentOpensTheAddressOrCopiesIt();
    void signedOutAsksForSignInAfter260ms();
    void codeFollowsTheUserAndBase_data();
    void codeFollowsTheUserAndBase();
    void failedEmptyAndReloadedOffers();
    void actsForTheStoredSessionAsItIsNow_data();
    void actsForTheStoredSessionAsItIsNow();

private:
    std::unique_ptr<TestHome> m_home;
};

void TestPurchaseDesktopScreenState::cardsShowTheOfferAndTheBanner()
{
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"), {Reply::json(200, kOffer)});
    Purchase p(server.baseUrl(), kUser);
    QSignalSpy changes(&p.state, &PurchaseDesktopScreenState::changed);
    QVERIFY(p.loaded());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(p.state.plans().size(), 3);
    QCOMPARE(p.card(0).label, QStringLiteral("اشتراک 30 روزه"));
    QCOMPARE(p.card(0).priceText, QStringLiteral("150,000 تومان"));
    QCOMPARE(p.card(0).oldPriceText, QString());
    QCOMPARE(p.card(1).priceText, QStringLiteral("80,000 تومان"));
    QCOMPARE(p.card(1).oldPriceText, QStringLiteral("100,000 تومان"));
    QCOMPARE(p.card(2).label, QStringLiteral("پلن اشتراک"));
    QCOMPARE(p.card(2).priceText, QStringLiteral("0 تومان"));
    QCOMPARE(p.state.statusMessage(), QStringLiteral("شما تا 12 روز آینده اشتراک دارید"));
    QVERIFY(!p.state.statusWarning());
    // The session goes with the offer request.
    const auto sent = server.requestsTo(QStringLiteral("/subscribers"));
    QCOMPARE(sent[0].queryValue(QStringLiteral("user_id")), QStringLiteral("42"));
    QCOMPARE(sent[0].header("x-qz-user-id"), QByteArray("42"));
    // Hovering highlights one card at a time; leaving another card changes nothing.
    p.state.onPlanHover(1, true);
    QVERIFY(p.card(1).highlighted);
    QCOMPARE(changes.size(), 2);
    p.state.onPlanHover(0, false);
    QCOMPARE(p.state.hoveredIndex(), std::optional<int>(1));
    QCOMPARE(changes.size(), 2);
    p.state.onPlanHover(1, false);
    QVERIFY(!p.card(1).highlighted);
    QCOMPARE(changes.size(), 3);
}

void TestPurchaseDesktopScreenState::discountCodeRepricesCoveredPlans()
{
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"), {Reply::json(200, kOffer)});
    server.script(QStringLiteral("POST"), QStringLiteral("/discount"),
                  {Reply::json(200, R"({"success":true,"percentage":"25%","subscriptions":"3"})"),
                   Reply::json(200, R"({"success":false,"message":"این کد منقضی شده است"})"),
                   Reply::json(200, R"({"success":true,"percentage":"10"})")});
    RecordingDesktopShell shell;
    Purchase p(server.baseUrl(), kUser);
    QVERIFY(p.loaded());
    p.state.setCode(QStringLiteral("  TARVIO25 "));
    Detached::run(&p.state, p.state.applyDiscountCode());
    QVERIFY(p.state.applyingCode());
    // A second press while the code is checked asks nothing.
    Detached::run(&p.state, p.state.applyDiscountCode());
    WAIT_FOR(!p.state.applyingCode());
    const auto sent = server.requestsTo(QStringLiteral("/discount"));
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent[0].body.contains("\"code\":\"TARVIO25\""));
    QVERIFY(sent[0].body.contains("\"planID\":1"));
    QCOMPARE(p.notices, QStringList{QStringLiteral("کد تخفیف اعمال شد.")});
    // 80,000 less 25 % of it; the plans the code does not cover keep their price.
    QCOMPARE(p.card(1).priceText, QStringLiteral("60,000 تومان"));
    QCOMPARE(p.card(1).oldPriceText, QStringLiteral("100,000 تومان"));
    QCOMPARE(p.card(0).priceText, QStringLiteral("150,000 تومان"));
    const QString inForce = QStringLiteral("کد تخفیف فعال: \u2068TARVIO25\u2069");
    QCOMPARE(p.state.discountInForceText(), inForce);

    // A refused code leaves the earlier one in force, also in the payment address, and the screen
    // goes on naming it whatever the field holds.
    p.state.setCode(QStringLiteral("WRONG1"));
    TestTasks::run(p.state.applyDiscountCode());
    QCOMPARE(server.count(QStringLiteral("/discount")), 2);
    QVERIFY(p.notices.contains(QStringLiteral("این کد منقضی شده است")));
    QCOMPARE(p.state.appliedDiscount().code, QStringLiteral("TARVIO25"));
    QCOMPARE(p.state.code(), QStringLiteral("WRONG1"));
    QCOMPARE(p.state.discountInForceText(), inForce);
    p.state.onPlanTap(1);
    WAIT_FOR(shell.opened.size() == 1 && !p.state.payingPlanId());
    QCOMPARE(shell.opened[0],
             QStringLiteral("https://pay.example/buy?ref=app&plan=3&subscriptionsID=3&userID=42&code=TARVIO25"));

    // A code answered without plans covers the selected plan alone (now the clicked one).
    p.state.setCode(QStringLiteral("TEN"));
    TestTasks::run(p.state.applyDiscountCode());
    QCOMPARE(server.count(QStringLiteral("/discount")), 3);
    QCOMPARE(p.state.appliedDiscount().planIds, QList<qint64>{3});
    QCOMPARE(p.card(1).priceText, QStringLiteral("72,000 تومان"));

    // An empty code asks nothing.
    p.state.setCode(QStringLiteral("   "));
    TestTasks::run(p.state.applyDiscountCode());
    QCOMPARE(p.notices.last(), QStringLiteral("لطفا کد تخفیف را وارد کنید."));
    QCOMPARE(server.count(QStringLiteral("/discount")), 3);
}

void TestPurchaseDesktopScreenState::paymentOpensTheAddressOrCopiesIt_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("payUrl");
    QTest::addColumn<QString>("snack");
    QTest::newRow("browser opens") << true << "https://pay.example/p" << QString();
    QTest::newRow("browser fails: copied")
        << false << "https://pay.example/p" << QStringLiteral("باز کردن لینک ممکن نشد. لینک پرداخت کپی شد.");
    // Only a web page is a payment address: another scheme is neither opened nor copied.
    QTest::newRow("not a web address: neither opened nor copied")
        << true << "ftp://pay.example/p" << QStringLiteral("آدرس پرداخت در دسترس نیست.");
    QTest::newRow("no address") << true << "" << QStringLiteral("آدرس پرداخت در دسترس نیست.");
}

void TestPurchaseDesktopScreenState::paymentOpensTheAddressOrCopiesIt()
{
    QFETCH(bool, opens);
    QFETCH(QString, payUrl);
    QFETCH(QString, snack);
    ScriptedServer server;
    const QByteArray offer =
        QStringLiteral(R"({"data":{"plans":[{"ID":"7","duration":"30","price":"1000"}],"payUrl":"%1"}})")
            .arg(payUrl)
            .toUtf8();
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"), {Reply::json(200, offer)});
    RecordingDesktopShell shell;
    shell.opens = opens;
    QGuiApplication::clipboard()->clear();
    Purchase p(server.baseUrl(), kUser);
    QVERIFY(p.loaded());
    p.state.onPlanTap(0);
    WAIT_FOR(!p.state.payingPlanId());
    QVERIFY(TestTasks::settle());
    QVERIFY(!p.card(0).paying);
    const QString expected =
        payUrl.isEmpty() ? QString() : payUrl + QStringLiteral("?subscriptionsID=7&plan=7&userID=42");
    if (snack.isEmpty()) {
        QCOMPARE(shell.opened, QStringList{expected});
        QVERIFY(p.notices.isEmpty());
        return;
    }
    QCOMPARE(p.notices.value(0), snack);
    if (payUrl.startsWith(QStringLiteral("http"))) {
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        QCOMPARE(shell.opened.size(), payUrl.startsWith(QStringLiteral("https")) ? 1 : 0);
    } else {
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        QVERIFY(shell.opened.isEmpty());
    }
}

void TestPurchaseDesktopScreenState::signedOutAsksForSignInAfter260ms()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(
        QStringLiteral("GET"), QStringLiteral("/subscribers"),
        {Reply::json(
            200, R"({"data":{"plans":[{"ID":"1","price":"10"},{"ID":"2","price":"20"}],"topMessage":" پیشنهاد "}})")});
    RecordingDesktopShell shell;
    Purchase p(server.baseUrl(), std::nullopt);
    QVERIFY(p.loaded());
    QVERIFY(!p.state.loggedIn());
    QVERIFY(server.requestsTo(QStringLiteral("/subscribers"))[0].queryValue(QStringLiteral("user_id")).isEmpty());
    QCOMPARE(p.state.statusMessage(), QStringLiteral("پیشنهاد"));
    QVERIFY(p.state.statusWarning());
    p.state.onPlanTap(1);
    // The clicked plan is selected before the sign-in message.
    QCOMPARE(p.state.selectedIndex(), 1);
    QCOMPARE(p.notices.value(0), QStringLiteral("برای خرید اشتراک باید وارد حساب کاربری شوید."));
    clock.advance(259ms);
    QCOMPARE(p.signIns, 0);
    clock.advance(1ms);
    QCOMPARE(p.signIns, 1);
    QVERIFY(shell.opened.isEmpty());
    // The apply button leads there too.
    Detached::run(&p.state, p.state.applyDiscountCode());
    QCOMPARE(p.notices.last(), QStringLiteral("برای استفاده از کد تخفیف باید وارد حساب کاربری شوید."));
    QCOMPARE(p.signIns, 1);
    clock.advance(260ms);
    QCOMPARE(p.signIns, 2);
    QCOMPARE(server.count(QStringLiteral("/discount")), 0);
}

void TestPurchaseDesktopScreenState::codeFollowsTheUserAndBase_data()
{
    QTest::addColumn<bool>("otherBase");
    QTest::addColumn<qint64>("userId");
    QTest::addColumn<bool>("kept");
    QTest::newRow("the same user signed in again, a new token") << false << qint64(42) << true;
    QTest::newRow("another user") << false << qint64(77) << false;
    QTest::newRow("another base") << true << qint64(42) << false;
}

void TestPurchaseDesktopScreenState::codeFollowsTheUserAndBase()
{
    QFETCH(bool, otherBase);
    QFETCH(qint64, userId);
    QFETCH(bool, kept);
    ScriptedServer server;
    ScriptedServer other;
    for (ScriptedServer *s : {&server, &other})
        s->script(QStringLiteral("GET"), QStringLiteral("/subscribers"), {Reply::json(200, kOffer)});
    server.script(QStringLiteral("POST"), QStringLiteral("/discount"),
                  {Reply::json(200, R"({"success":true,"percentage":"20"})")});
    RecordingDesktopShell shell;
    Purchase p(server.baseUrl(), kUser);
    QVERIFY(p.loaded());
    p.state.setCode(QStringLiteral("TARVIO20"));
    TestTasks::run(p.state.applyDiscountCode());
    QCOMPARE(p.state.appliedDiscount().code, QStringLiteral("TARVIO20"));
    // The same user again (expiry changed only): no reload, the code stays.
    p.state.setInputs(p.inputs(server.baseUrl(), Session{42, QStringLiteral(" tok "), QStringLiteral("2099")}));
    QCOMPARE(p.state.bootstrapCount(), 1);
    // A new token, user or base reloads the offer; the code stays only for the same user and base.
    p.state.setInputs(p.inputs(otherBase ? other.baseUrl() : server.baseUrl(),
                               Session{userId, QStringLiteral("tok-2"), std::nullopt}));
    WAIT_FOR(p.state.bootstrapCount() == 2 && !p.state.loading());
    QCOMPARE(p.state.appliedDiscount().code, kept ? QStringLiteral("TARVIO20") : QString());
    QCOMPARE(p.card(0).priceText, kept ? QStringLiteral("120,000 تومان") : QStringLiteral("150,000 تومان"));
    p.state.onPlanTap(0);
    WAIT_FOR(shell.opened.size() == 1);
    QCOMPARE(shell.opened[0].contains(QStringLiteral("code=TARVIO20")), kept);
    QVERIFY(shell.opened[0].contains(QStringLiteral("userID=%1").arg(userId)));
}

void TestPurchaseDesktopScreenState::failedEmptyAndReloadedOffers()
{
    ScriptedServer server;
    server.script(
        QStringLiteral("GET"), QStringLiteral("/subscribers"),
        {Reply::json(200, kOffer), Reply::json(404, "{}"), Reply::json(200, R"({"data":{"plans":[]}})"),
         Reply::json(200, R"({"data":{"plans":[{"ID":"5","price":"10"},{"ID":"3","price":"20"}]}})"),
         Reply::json(200,
                     R"({"data":{"plans":[{"ID":"9","price":"10"},{"ID":"5","price":"10"},{"ID":"3","price":"20"}]}})"),
         Reply::json(200, R"({"data":{"plans":[{"ID":"9","price":"10"}]}})")});
    Purchase p(server.baseUrl(), kUser);
    QVERIFY(p.loaded());
    RecordingDesktopShell shell;
    p.state.onPlanTap(1);
    QCOMPARE(p.state.selectedIndex(), 1);
    WAIT_FOR(!p.state.payingPlanId());
    // A failure is shown with the friendly text; the plans of the earlier load stay held.
    TestTasks::run(p.state.bootstrap(), 30s);
    QVERIFY(p.state.failed());
    QVERIFY(!p.state.loading());
    QCOMPARE(p.state.plans().size(), 3);
    // An empty offer is no failure.
    TestTasks::run(p.state.bootstrap());
    QVERIFY(!p.state.failed());
    QVERIFY(p.state.plans().isEmpty());
    // The plan chosen before the empty offer is not remembered through it: the first is selected.
    TestTasks::run(p.state.bootstrap());
    QCOMPARE(p.state.selectedIndex(), 0);
    // The same plan (by id) stays selected after a reload; when it is gone, the first.
    p.state.onPlanTap(1);
    WAIT_FOR(!p.state.payingPlanId());
    TestTasks::run(p.state.bootstrap());
    QCOMPARE(p.state.plans().size(), 3);
    QCOMPARE(p.state.selectedIndex(), 2);
    TestTasks::run(p.state.bootstrap());
    QCOMPARE(p.state.plans().size(), 1);
    QCOMPARE(p.state.selectedIndex(), 0);
    QCOMPARE(p.state.bootstrapCount(), 6);
}

// A section that acts for the stored session (its host gave none) reads it again before a payment:
// a sign-in made on another page pays for that account, a session ended meanwhile asks for a
// sign-in instead of paying with it.
void TestPurchaseDesktopScreenState::actsForTheStoredSessionAsItIsNow_data()
{
    QTest::addColumn<bool>("storedAtLoad");
    QTest::addColumn<bool>("storedAtClick");
    QTest::newRow("signed in after the offer loaded") << false << true;
    QTest::newRow("session ended after the offer loaded") << true << false;
    QTest::newRow("signed in all along") << true << true;
}

void TestPurchaseDesktopScreenState::actsForTheStoredSessionAsItIsNow()
{
    QFETCH(bool, storedAtLoad);
    QFETCH(bool, storedAtClick);
    ManualScheduler clock;
    ScriptedServer server;
    server.handle(QStringLiteral("GET"), QStringLiteral("/subscribers"),
                  [](const ScriptedServer::Request &) { return Reply::json(200, kOffer); });
    RecordingDesktopShell shell;
    const auto store = [](bool signedIn) {
        PersistedState state;
        if (signedIn)
            state.session = kUser;
        PersistedStateStore().saveNow(state);
    };
    store(storedAtLoad);
    Purchase p(server.baseUrl(), std::nullopt);
    QVERIFY(p.loaded());
    QCOMPARE(p.state.loggedIn(), storedAtLoad);
    store(storedAtClick);
    p.state.onPlanTap(0);
    clock.advance(PurchaseDesktopScreenState::kLoginRedirectDelay);
    QVERIFY(TestTasks::settle());
    QCOMPARE(p.state.loggedIn(), storedAtClick);
    if (storedAtClick) {
        QCOMPARE(shell.opened.size(), 1);
        QVERIFY(shell.opened[0].contains(QStringLiteral("userID=42")));
        QCOMPARE(p.signIns, 0);
    } else {
        QVERIFY(shell.opened.isEmpty());
        QCOMPARE(p.notices.value(0), QStringLiteral("برای خرید اشتراک باید وارد حساب کاربری شوید."));
        QCOMPARE(p.signIns, 1);
    }
    // The offer follows a changed account too.
    WAIT_FOR(!p.state.loading());
    QCOMPARE(server.count(QStringLiteral("/subscribers")), storedAtLoad == storedAtClick ? 1 : 2);
}

QTEST_MAIN(TestPurchaseDesktopScreenState)
#include "tst_purchase_desktop_screen_state.moc"
