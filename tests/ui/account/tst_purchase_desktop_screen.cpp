#include "app/desktop_shell_host.h"
#include "ui/theme/app_theme.h"
#include "core/storage/persisted_state_store.h"
#include "core/services/desktop_api_service.h"
#include "ui/chrome/chrome_page_frame.h"
#include "ui/state_view.h"
#include "features/account/views/purchase_desktop_parts.h"
#include "features/account/views/purchase_desktop_screen.h"
#include "features/account/views/purchase_standalone_screen.h"
#include "fake_opener.h"
#include "manual_scheduler.h"
#include "recording_desktop_shell.h"
#include "recording_navigator.h"
#include "run_task.h"
#include "scripted_server.h"
#include "section_window.h"
#include "page_test_env.h"
#include "ui/message_bar.h"
#include "ui/page_stack.h"
#include "settle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QtTest>

// The purchase section and page against a scripted service, with a recording desktop host and the
// manual clock: what the cards show, the discount code, the payment address and where it goes,
// the sign-in redirect, the scaled column, and the page's hand-offs.
namespace {

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;

constexpr auto kOffer = R"({"status":true,"data":{"plans":[
 {"ID":"1","name":"یک ماهه","duration":"30","price":"150,000","DiscountPrice":"0"},
 {"ID":"3","name":"سه ماهه","duration":"90","price":"100000","DiscountPrice":"80000"},
 {"ID":"5","name":"","duration":"0","price":"0","DiscountPrice":"0"}],
 "payUrl":"https://pay.example/buy?ref=app&plan=0","days":"12"}})";

const Session kUser{42, QStringLiteral("tok"), std::nullopt};

using PurchaseSection = SectionWindow<PurchaseDesktopScreen>;

} // namespace

class TestPurchaseDesktopScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PageTestEnv::stillMotion(); }
    void init() { m_env.begin(); }
    void cleanup() { m_env.end(); }

    void cardsShowTheOfferAndTheBanner();
    void discountCodeRepricesCoveredPlans();
    void paymentOpensTheAddressOrCopiesIt_data();
    void paymentOpensTheAddressOrCopiesIt();
    void paymentFollowsTheSystemOpener_data();
    void paymentFollowsTheSystemOpener();
    void signedOutAsksForSignInAfter260ms();
    void codeFollowsTheUserAndBase_data();
    void codeFollowsTheUserAndBase();
    void columnScalesAndStillTakesInput();
    void failedAndEmptyOffers();
    void pageHandOffs_data();
    void pageHandOffs();

private:
    PageTestEnv m_env;
};

void TestPurchaseDesktopScreen::cardsShowTheOfferAndTheBanner()
{
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"), {Reply::json(200, kOffer)});
    PurchaseSection section(server.baseUrl(), kUser);
    QVERIFY(section.loaded());
    QCOMPARE(section.screen->plans().size(), 3);
    QCOMPARE(section.screen->planCard(0)->data().label, QStringLiteral("اشتراک 30 روزه"));
    QCOMPARE(section.screen->planCard(0)->priceText(), QStringLiteral("150,000 تومان"));
    QCOMPARE(section.screen->planCard(0)->oldPriceText(), QString());
    QCOMPARE(section.screen->planCard(1)->priceText(), QStringLiteral("80,000 تومان"));
    QCOMPARE(section.screen->planCard(1)->oldPriceText(), QStringLiteral("100,000 تومان"));
    QCOMPARE(section.screen->planCard(2)->data().label, QStringLiteral("پلن اشتراک"));
    QCOMPARE(section.screen->planCard(2)->priceText(), QStringLiteral("0 تومان"));
    auto *column = static_cast<PurchaseOfferColumn *>(section.screen->offerColumn());
    QCOMPARE(column->findChild<QLabel *>(QStringLiteral("purchaseStatus"))->text(), QStringLiteral("شما تا 12 روز آینده اشتراک دارید"));
    QVERIFY(!column->statusWarning());
    // The session goes with the offer request.
    const auto sent = server.requestsTo(QStringLiteral("/subscribers"));
    QCOMPARE(sent[0].queryValue(QStringLiteral("user_id")), QStringLiteral("42"));
    QCOMPARE(sent[0].header("x-qz-user-id"), QByteArray("42"));
    // Hovering highlights one card at a time.
    section.screen->onPlanHover(1, true);
    QVERIFY(section.screen->planCard(1)->data().highlighted);
    section.screen->onPlanHover(0, false);
    QCOMPARE(section.screen->hoveredIndex(), std::optional<int>(1));
    section.screen->onPlanHover(1, false);
    QVERIFY(!section.screen->planCard(1)->data().highlighted);
}

void TestPurchaseDesktopScreen::discountCodeRepricesCoveredPlans()
{
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"), {Reply::json(200, kOffer)});
    server.script(QStringLiteral("POST"), QStringLiteral("/discount"),
                  {Reply::json(200, R"({"success":true,"percentage":"25%","subscriptions":"3"})"),
                   Reply::json(200, R"({"success":false,"message":"این کد منقضی شده است"})"),
                   Reply::json(200, R"({"success":true,"percentage":"10"})")});
    RecordingDesktopShell shell;
    PurchaseSection section(server.baseUrl(), kUser);
    QVERIFY(section.loaded());
    section.screen->codeField()->setText(QStringLiteral("  TARVIO25 "));
    QTest::mouseClick(section.screen->applyButton(), Qt::LeftButton);
    QCOMPARE(section.screen->applyButton()->text(), QStringLiteral("..."));
    QVERIFY(TestTasks::waitUntil([&] { return section.screen->applyButton()->isEnabled(); }));
    const auto sent = server.requestsTo(QStringLiteral("/discount"));
    QVERIFY(sent[0].body.contains("\"code\":\"TARVIO25\""));
    QVERIFY(sent[0].body.contains("\"planID\":1"));
    QCOMPARE(section.snacks().value(0), QStringLiteral("کد تخفیف اعمال شد."));
    // 80,000 less 25 % of it; the plans the code does not cover keep their price.
    QCOMPARE(section.screen->planCard(1)->priceText(), QStringLiteral("60,000 تومان"));
    QCOMPARE(section.screen->planCard(1)->oldPriceText(), QStringLiteral("100,000 تومان"));
    QCOMPARE(section.screen->planCard(0)->priceText(), QStringLiteral("150,000 تومان"));

    // A refused code leaves the earlier one in force, also in the payment address.
    QTest::mouseClick(section.screen->applyButton(), Qt::LeftButton);
    QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/discount")) == 2 && section.screen->applyButton()->isEnabled(); }));
    QVERIFY(section.snacks().contains(QStringLiteral("این کد منقضی شده است")));
    QCOMPARE(section.screen->appliedDiscount().code, QStringLiteral("TARVIO25"));
    section.screen->onPlanTap(1);
    QVERIFY(TestTasks::waitUntil([&] { return shell.opened.size() == 1 && !section.screen->payingPlanId(); }));
    QCOMPARE(shell.opened[0], QStringLiteral("https://pay.example/buy?ref=app&plan=3&subscriptionsID=3&userID=42&code=TARVIO25"));

    // A code answered without plans covers the selected plan alone (now the clicked one).
    section.screen->codeField()->setText(QStringLiteral("TEN"));
    QTest::mouseClick(section.screen->applyButton(), Qt::LeftButton);
    QVERIFY(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/discount")) == 3 && section.screen->applyButton()->isEnabled(); }));
    QCOMPARE(section.screen->appliedDiscount().planIds, QList<qint64>{3});
    QCOMPARE(section.screen->planCard(1)->priceText(), QStringLiteral("72,000 تومان"));
}

void TestPurchaseDesktopScreen::paymentOpensTheAddressOrCopiesIt_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("payUrl");
    QTest::addColumn<QString>("snack");
    QTest::newRow("browser opens") << true << "https://pay.example/p" << QString();
    QTest::newRow("browser fails: copied") << false << "https://pay.example/p"
                                           << QStringLiteral("باز کردن لینک ممکن نشد. لینک پرداخت کپی شد.");
    // Only a web page is a payment address: another scheme is neither opened nor copied.
    QTest::newRow("not a web address: neither opened nor copied") << true << "ftp://pay.example/p"
                                                                  << QStringLiteral("آدرس پرداخت در دسترس نیست.");
    QTest::newRow("no address") << true << "" << QStringLiteral("آدرس پرداخت در دسترس نیست.");
}

void TestPurchaseDesktopScreen::paymentOpensTheAddressOrCopiesIt()
{
    QFETCH(bool, opens);
    QFETCH(QString, payUrl);
    QFETCH(QString, snack);
    ScriptedServer server;
    const QByteArray offer = QStringLiteral(R"({"data":{"plans":[{"ID":"7","duration":"30","price":"1000"}],"payUrl":"%1"}})")
                                 .arg(payUrl)
                                 .toUtf8();
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"), {Reply::json(200, offer)});
    RecordingDesktopShell shell;
    shell.opens = opens;
    QGuiApplication::clipboard()->clear();
    PurchaseSection section(server.baseUrl(), kUser);
    QVERIFY(section.loaded());
    QTest::mouseClick(section.screen->planCard(0), Qt::LeftButton);
    QVERIFY(TestTasks::waitUntil([&] { return !section.screen->payingPlanId(); }));
    QVERIFY(TestTasks::settle());
    const QString expected = payUrl.isEmpty() ? QString() : payUrl + QStringLiteral("?subscriptionsID=7&plan=7&userID=42");
    if (snack.isEmpty()) {
        QCOMPARE(shell.opened, QStringList{expected});
        QVERIFY(section.snacks().isEmpty());
        return;
    }
    QCOMPARE(section.snacks().value(0), snack);
    if (payUrl.startsWith(QStringLiteral("http"))) {
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        QCOMPARE(shell.opened.size(), payUrl.startsWith(QStringLiteral("https")) ? 1 : 0);
    } else {
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        QVERIFY(shell.opened.isEmpty());
    }
}

void TestPurchaseDesktopScreen::paymentFollowsTheSystemOpener_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("copied");
    QTest::newRow("a browser took it") << 0 << false;
    QTest::newRow("no browser: copied") << 3 << true;
}

// The window's own desktop host and the system's launcher, with an opener of the test's on PATH.
void TestPurchaseDesktopScreen::paymentFollowsTheSystemOpener()
{
    QFETCH(int, exitCode);
    QFETCH(bool, copied);
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"),
                  {Reply::json(200, R"({"data":{"plans":[{"ID":"7","duration":"30","price":"1000"}],"payUrl":"https://pay.example/p"}})")});
    FakeOpener opener(exitCode);
    QGuiApplication::clipboard()->clear();
    PurchaseSection section(server.baseUrl(), kUser);
    new DesktopShellHost(&section.window);
    QVERIFY(section.loaded());
    QTest::mouseClick(section.screen->planCard(0), Qt::LeftButton);
    QVERIFY(TestTasks::waitUntil([&] { return !section.screen->payingPlanId(); }));
    const QString address = QStringLiteral("https://pay.example/p?subscriptionsID=7&plan=7&userID=42");
    QCOMPARE(opener.runs(), QList<QStringList>{{address}});
    if (copied) {
        QCOMPARE(section.snacks().value(0), QStringLiteral("باز کردن لینک ممکن نشد. لینک پرداخت کپی شد."));
        QCOMPARE(QGuiApplication::clipboard()->text(), address);
    } else {
        QVERIFY(section.snacks().isEmpty());
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    }
}

void TestPurchaseDesktopScreen::signedOutAsksForSignInAfter260ms()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"),
                  {Reply::json(200, R"({"data":{"plans":[{"ID":"1","price":"10"},{"ID":"2","price":"20"}],"topMessage":" پیشنهاد "}})")});
    RecordingDesktopShell shell;
    PurchaseSection section(server.baseUrl(), std::nullopt);
    QVERIFY(section.loaded());
    QVERIFY(!section.screen->loggedIn());
    QVERIFY(server.requestsTo(QStringLiteral("/subscribers"))[0].queryValue(QStringLiteral("user_id")).isEmpty());
    auto *column = static_cast<PurchaseOfferColumn *>(section.screen->offerColumn());
    QCOMPARE(column->findChild<QLabel *>(QStringLiteral("purchaseStatus"))->text(), QStringLiteral("پیشنهاد"));
    QVERIFY(column->statusWarning());
    section.screen->onPlanTap(1);
    // The clicked plan is selected before the sign-in message.
    QCOMPARE(section.screen->selectedIndex(), 1);
    QCOMPARE(section.snacks().value(0), QStringLiteral("برای خرید اشتراک باید وارد حساب کاربری شوید."));
    clock.advance(259ms);
    QCOMPARE(section.loginRequests, 0);
    clock.advance(1ms);
    QCOMPARE(section.loginRequests, 1);
    QVERIFY(shell.opened.isEmpty());
    // The apply button leads there too.
    QTest::mouseClick(section.screen->applyButton(), Qt::LeftButton);
    QCOMPARE(section.snacks().last(), QStringLiteral("برای استفاده از کد تخفیف باید وارد حساب کاربری شوید."));
    QCOMPARE(section.loginRequests, 1);
    clock.advance(260ms);
    QCOMPARE(section.loginRequests, 2);
    QCOMPARE(server.count(QStringLiteral("/discount")), 0);
}

void TestPurchaseDesktopScreen::codeFollowsTheUserAndBase_data()
{
    QTest::addColumn<bool>("otherBase");
    QTest::addColumn<qint64>("userId");
    QTest::addColumn<bool>("kept");
    QTest::newRow("the same user signed in again, a new token") << false << qint64(42) << true;
    QTest::newRow("another user") << false << qint64(77) << false;
    QTest::newRow("another base") << true << qint64(42) << false;
}

void TestPurchaseDesktopScreen::codeFollowsTheUserAndBase()
{
    QFETCH(bool, otherBase);
    QFETCH(qint64, userId);
    QFETCH(bool, kept);
    ScriptedServer server;
    ScriptedServer other;
    for (ScriptedServer *s : {&server, &other})
        s->script(QStringLiteral("GET"), QStringLiteral("/subscribers"), {Reply::json(200, kOffer)});
    server.script(QStringLiteral("POST"), QStringLiteral("/discount"), {Reply::json(200, R"({"success":true,"percentage":"20"})")});
    RecordingDesktopShell shell;
    PurchaseSection section(server.baseUrl(), kUser);
    QVERIFY(section.loaded());
    section.screen->codeField()->setText(QStringLiteral("TARVIO20"));
    TestTasks::run(section.screen->applyDiscountCode());
    QCOMPARE(section.screen->appliedDiscount().code, QStringLiteral("TARVIO20"));
    // The same user again (expiry changed only): no reload, the code stays.
    section.screen->setContext(section.context(server.baseUrl(), Session{42, QStringLiteral(" tok "), QStringLiteral("2099")}));
    QCOMPARE(section.screen->bootstrapCount(), 1);
    // A new token, user or base reloads the offer; the code stays only for the same user and base.
    section.screen->setContext(section.context(otherBase ? other.baseUrl() : server.baseUrl(), Session{userId, QStringLiteral("tok-2"), std::nullopt}));
    QVERIFY(TestTasks::waitUntil([&] { return section.screen->bootstrapCount() == 2 && !section.screen->loading(); }));
    QCOMPARE(section.screen->appliedDiscount().code, kept ? QStringLiteral("TARVIO20") : QString());
    QCOMPARE(section.screen->planCard(0)->priceText(), kept ? QStringLiteral("120,000 تومان") : QStringLiteral("150,000 تومان"));
    section.screen->onPlanTap(0);
    QVERIFY(TestTasks::waitUntil([&] { return shell.opened.size() == 1; }));
    QCOMPARE(shell.opened[0].contains(QStringLiteral("code=TARVIO20")), kept);
    QVERIFY(shell.opened[0].contains(QStringLiteral("userID=%1").arg(userId)));
}

void TestPurchaseDesktopScreen::columnScalesAndStillTakesInput()
{
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"), {Reply::json(200, kOffer)});
    PurchaseSection section(server.baseUrl(), kUser, QSize(1000, 456));
    QVERIFY(section.loaded());
    QTRY_VERIFY(std::abs(section.screen->columnScale() - 456.0 / 760) < 0.01);
    // 1000 wide: margins of 120, a column of 760.
    QCOMPARE(section.screen->offerColumn()->width(), 760);
    QLineEdit *field = section.screen->codeField();
    // Typed through the scaled view as the user does.
    QGraphicsView *view = section.screen->offerView();
    const QPointF inScene = field->mapTo(section.screen->offerColumn(), field->rect().center());
    const QPoint onView = view->mapFromScene(QPointF(section.screen->offerView()->scene()->items().first()->pos())
                                             + inScene * section.screen->columnScale());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onView);
    QTest::keyClicks(view->viewport(), QStringLiteral("ABC"));
    QCOMPARE(field->text(), QStringLiteral("ABC"));
    // A taller window is never drawn larger.
    section.window.resize(1000, 1200);
    QTRY_COMPARE(section.screen->columnScale(), 1.0);
}

void TestPurchaseDesktopScreen::failedAndEmptyOffers()
{
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"),
                  {Reply::json(404, "{}"), Reply::json(200, R"({"data":{"plans":[]}})"), Reply::json(200, kOffer)});
    PurchaseSection section(server.baseUrl(), kUser);
    QVERIFY(TestTasks::waitUntil([&] { return !section.screen->errorText().isEmpty(); }, 30s));
    auto *state = section.screen->findChild<StateView *>(QStringLiteral("purchaseState"));
    QVERIFY(state);
    QCOMPARE(state->actionButton()->text(), QStringLiteral("تلاش دوباره"));
    QTest::mouseClick(state->actionButton(), Qt::LeftButton);
    QVERIFY(TestTasks::waitUntil([&] {
        auto *s = section.screen->findChild<StateView *>(QStringLiteral("purchaseState"));
        return !section.screen->loading() && s && s->message() == QStringLiteral("پلنی برای نمایش وجود ندارد.");
    }));
    state = section.screen->findChild<StateView *>(QStringLiteral("purchaseState"));
    QCOMPARE(state->actionButton()->text(), QStringLiteral("بارگذاری مجدد"));
    QTest::mouseClick(state->actionButton(), Qt::LeftButton);
    QVERIFY(TestTasks::waitUntil([&] { return !section.screen->loading() && section.screen->plans().size() == 3; }));
}

void TestPurchaseDesktopScreen::pageHandOffs_data()
{
    QTest::addColumn<bool>("hasSession");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<Section>>("sections");
    QTest::addColumn<int>("logins");
    QTest::addColumn<int>("depthAfter"); // root, opener, purchase page
    QTest::newRow("section returns to the shell") << false << "section" << QList<Section>{Section::artists} << 0 << 1;
    QTest::newRow("the purchase section itself is ignored") << false << "purchase" << QList<Section>{} << 0 << 3;
    QTest::newRow("account without a session: opener's sign-in") << false << "account" << QList<Section>{} << 1 << 3;
    QTest::newRow("account with a session: user panel") << true << "account" << QList<Section>{Section::userPanel} << 0 << 1;
    QTest::newRow("easy login: opener's sign-in") << false << "easy" << QList<Section>{} << 1 << 3;
    QTest::newRow("play settings closes even signed out") << false << "playSettings" << QList<Section>{Section::playSettings} << 0 << 1;
    QTest::newRow("menu action") << false << "menu" << QList<Section>{} << 0 << 1;
    QTest::newRow("back arrow closes this page alone") << false << "back" << QList<Section>{} << 0 << 2;
    QTest::newRow("subscription pill does nothing") << false << "pill" << QList<Section>{} << 0 << 3;
}

void TestPurchaseDesktopScreen::pageHandOffs()
{
    QFETCH(bool, hasSession);
    QFETCH(QString, action);
    QFETCH(QList<Section>, sections);
    QFETCH(int, logins);
    QFETCH(int, depthAfter);
    RecordingNavigator navigator;
    PageStack stack;
    stack.resize(1280, 800);
    stack.push(new QWidget());
    stack.push(new QWidget());
    DesktopApiService api;
    int loginActions = 0;
    PurchasePageRequest request;
    request.opener.navigator = &navigator;
    request.opener.apiBase = QStringLiteral("http://127.0.0.1:1");
    request.api = &api;
    request.opener.hasSession = hasSession;
    request.opener.accountLabel = hasSession ? QStringLiteral("کاربر #42") : QStringLiteral("مهمان");
    request.onOpenLogin = [&loginActions] { ++loginActions; };
    auto *page = new PurchaseStandaloneScreen(std::move(request));
    stack.push(page);
    stack.show();
    const RightSidebarParams side = page->frame()->sidebar()->params();
    const TopCommandBarParams bar = page->frame()->topBar()->params();
    QCOMPARE(side.selected, std::nullopt);
    QVERIFY(bar.onBack);
    QCOMPARE(bar.subscriptionLabel, QStringLiteral("خرید اشتراک"));
    if (action == "section")
        side.onSelected(Section::artists);
    else if (action == "purchase")
        side.onSelected(Section::purchase);
    else if (action == "account")
        side.onOpenAccount();
    else if (action == "easy")
        side.onEasyLogin();
    else if (action == "playSettings")
        side.onOpenPlaySettings();
    else if (action == "menu")
        bar.onMenuAction(TopCommandMenuAction::boxOffice);
    else if (action == "back")
        bar.onBack();
    else if (action == "pill")
        bar.onSubscription();
    QCOMPARE(navigator.sections, sections);
    QCOMPARE(loginActions, logins);
    QCOMPARE(navigator.menuActions.size(), action == "menu" ? 1 : 0);
    QCOMPARE(stack.depth(), depthAfter);
    TestTasks::run(api.dispose());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestPurchaseDesktopScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_purchase_desktop_screen.moc"
