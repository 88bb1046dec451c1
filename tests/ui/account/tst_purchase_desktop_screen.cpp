#include "app/desktop_shell_host.h"
#include "ui/theme/app_theme.h"
#include "core/storage/persisted_state_store.h"
#include "core/services/desktop_api_service.h"
#include "ui/chrome/chrome_page_frame.h"
#include "ui/state_view.h"
#include "features/account/purchase_desktop_screen_state.h"
#include "features/account/views/purchase_desktop_screen.h"
#include "features/account/views/purchase_standalone_screen.h"
#include "fake_opener.h"
#include "manual_scheduler.h"
#include "purchase_fixtures.h"
#include "recording_desktop_shell.h"
#include "recording_navigator.h"
#include "run_task.h"
#include "wait_for.h"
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
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

// The purchase section and page against a scripted service, with a recording desktop host and the
// manual clock: the offer as drawn, the code field and the cards handing their input to the state,
// the payment through the window's own host, the sign-in redirect reaching the navigator, the
// scaled column, the failed and empty views, and the page's hand-offs.
namespace {

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;

using namespace PurchaseFixtures;

using PurchaseSection = SectionWindow<PurchaseDesktopScreen>;

PurchaseDesktopScreenState *stateOf(const PurchaseSection &section)
{
    return section.screen->findChild<PurchaseDesktopScreenState *>();
}

// The load ended and the offer it drew is laid out: the cards the rebuild added are shown and
// placed by posted events, so a point taken on a card before those are delivered falls where the
// card has not yet been put.
bool loaded(const PurchaseSection &section)
{
    return TestTasks::waitUntil([&] { return !stateOf(section)->loading(); }) && TestTasks::settle();
}

// The offer column sits in the view's graphics scene, drawn through a proxy at its scale.
QGraphicsView *offerView(const PurchaseSection &section)
{
    return section.screen->findChild<QGraphicsView *>(QStringLiteral("purchaseOffer"));
}

QGraphicsProxyWidget *columnProxy(const PurchaseSection &section)
{
    for (QGraphicsItem *item : offerView(section)->scene()->items())
        if (auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
            proxy && proxy->widget() && proxy->widget()->objectName() == QStringLiteral("purchaseColumn"))
            return proxy;
    return nullptr;
}

QWidget *column(const PurchaseSection &section)
{
    return columnProxy(section)->widget();
}

template<typename W>
W *inColumn(const PurchaseSection &section, const QString &name)
{
    return column(section)->findChild<W *>(name);
}

QAbstractButton *planCard(const PurchaseSection &section, int index)
{
    return inColumn<QAbstractButton>(section, QStringLiteral("purchasePlan%1").arg(index));
}

// Where a widget of the column is on the view's viewport.
QPoint onView(const PurchaseSection &section, QWidget *inside)
{
    QGraphicsProxyWidget *proxy = columnProxy(section);
    const QPointF inScene = inside->mapTo(column(section), inside->rect().center());
    return offerView(section)->mapFromScene(proxy->scenePos() + inScene * proxy->scale());
}

} // namespace

class TestPurchaseDesktopScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PageTestEnv::stillMotion(); }
    void init() { m_env.begin(); }
    void cleanup() { m_env.end(); }

    void offerAsDrawn();
    void codeFieldAndCardsHandTheirInputOver();
    void paymentFollowsTheSystemOpener_data();
    void paymentFollowsTheSystemOpener();
    void signedOutAsksTheNavigatorAfter260ms();
    void columnScalesAndStillTakesInput_data();
    void columnScalesAndStillTakesInput();
    void failedAndEmptyOffers();
    void pageHandOffs_data();
    void pageHandOffs();
    void pageFollowsTheStoredSession();
    void refusedCodeNamesTheCodeInForce();

private:
    PageTestEnv m_env;
};

void TestPurchaseDesktopScreen::offerAsDrawn()
{
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"), {Reply::json(200, kOffer)});
    PurchaseSection section(server.baseUrl(), kUser);
    QVERIFY(loaded(section));
    QCOMPARE(inColumn<QLabel>(section, QStringLiteral("purchaseStatus"))->text(),
             QStringLiteral("شما تا 12 روز آینده اشتراک دارید"));
    // One card a plan, each named for a reader by its label and the price to pay.
    QCOMPARE(planCard(section, 0)->accessibleName(), QStringLiteral("اشتراک 30 روزه، 150,000 تومان"));
    QCOMPARE(planCard(section, 1)->accessibleName(), QStringLiteral("اشتراک 90 روزه، 80,000 تومان"));
    QCOMPARE(planCard(section, 2)->accessibleName(), QStringLiteral("پلن اشتراک، 0 تومان"));
    QVERIFY(!planCard(section, 3));
    // The pointer over a card reaches the state.
    QTest::mouseMove(offerView(section)->viewport(), onView(section, planCard(section, 1)));
    WAIT_FOR_COMPARE(stateOf(section)->hoveredIndex(), std::optional<int>(1));
}

void TestPurchaseDesktopScreen::codeFieldAndCardsHandTheirInputOver()
{
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"), {Reply::json(200, kOffer)});
    server.script(QStringLiteral("POST"), QStringLiteral("/discount"),
                  {Reply::json(200, R"({"success":true,"percentage":"25%","subscriptions":"3"})")});
    RecordingDesktopShell shell;
    PurchaseSection section(server.baseUrl(), kUser);
    QVERIFY(loaded(section));
    auto *apply = inColumn<QAbstractButton>(section, QStringLiteral("purchaseApply"));
    inColumn<QLineEdit>(section, QStringLiteral("purchaseCode"))->setText(QStringLiteral("  TARVIO25 "));
    QTest::mouseClick(apply, Qt::LeftButton);
    // Dimmed and relabelled while the code is checked.
    QCOMPARE(apply->text(), QStringLiteral("..."));
    QVERIFY(!apply->isEnabled());
    WAIT_FOR(apply->isEnabled());
    QCOMPARE(apply->text(), QStringLiteral("اعمال کد"));
    QVERIFY(server.requestsTo(QStringLiteral("/discount"))[0].body.contains("\"code\":\"TARVIO25\""));
    QCOMPARE(section.shownSnack(), QStringLiteral("کد تخفیف اعمال شد."));
    // The card is drawn with the new price.
    QCOMPARE(planCard(section, 1)->accessibleName(), QStringLiteral("اشتراک 90 روزه، 60,000 تومان"));
    // A click on a card pays for its plan.
    QTest::mouseClick(planCard(section, 1), Qt::LeftButton);
    WAIT_FOR(shell.opened.size() == 1 && !stateOf(section)->payingPlanId());
    QCOMPARE(shell.opened[0],
             QStringLiteral("https://pay.example/buy?ref=app&plan=3&subscriptionsID=3&userID=42&code=TARVIO25"));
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
    server.script(
        QStringLiteral("GET"), QStringLiteral("/subscribers"),
        {Reply::json(
            200,
            R"({"data":{"plans":[{"ID":"7","duration":"30","price":"1000"}],"payUrl":"https://pay.example/p"}})")});
    FakeOpener opener(exitCode);
    QGuiApplication::clipboard()->clear();
    PurchaseSection section(server.baseUrl(), kUser);
    new DesktopShellHost(&section.window);
    QVERIFY(loaded(section));
    QTest::mouseClick(planCard(section, 0), Qt::LeftButton);
    WAIT_FOR(!stateOf(section)->payingPlanId());
    const QString address = QStringLiteral("https://pay.example/p?subscriptionsID=7&plan=7&userID=42");
    QCOMPARE(opener.runs(), QList<QStringList>{{address}});
    if (copied) {
        QCOMPARE(section.snacks(), QStringList{QStringLiteral("باز کردن لینک ممکن نشد. لینک پرداخت کپی شد.")});
        QCOMPARE(QGuiApplication::clipboard()->text(), address);
    } else {
        QVERIFY(section.snacks().isEmpty());
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    }
}

void TestPurchaseDesktopScreen::signedOutAsksTheNavigatorAfter260ms()
{
    ManualScheduler clock;
    ScriptedServer server;
    server.script(
        QStringLiteral("GET"), QStringLiteral("/subscribers"),
        {Reply::json(
            200, R"({"data":{"plans":[{"ID":"1","price":"10"},{"ID":"2","price":"20"}],"topMessage":" پیشنهاد "}})")});
    RecordingDesktopShell shell;
    PurchaseSection section(server.baseUrl(), std::nullopt);
    QVERIFY(loaded(section));
    QCOMPARE(inColumn<QLabel>(section, QStringLiteral("purchaseStatus"))->text(), QStringLiteral("پیشنهاد"));
    QTest::mouseClick(planCard(section, 1), Qt::LeftButton);
    QCOMPARE(section.shownSnack(), QStringLiteral("برای خرید اشتراک باید وارد حساب کاربری شوید."));
    clock.advance(259ms);
    QCOMPARE(section.loginRequests, 0);
    clock.advance(1ms);
    QCOMPARE(section.loginRequests, 1);
    QVERIFY(shell.opened.isEmpty());
    QCOMPARE(section.snacks(), QStringList{QStringLiteral("برای خرید اشتراک باید وارد حساب کاربری شوید.")});
    QCOMPARE(section.loginRequests, 1);
    // The apply button leads there too.
    QTest::mouseClick(inColumn<QAbstractButton>(section, QStringLiteral("purchaseApply")), Qt::LeftButton);
    QCOMPARE(section.shownSnack(), QStringLiteral("برای استفاده از کد تخفیف باید وارد حساب کاربری شوید."));
    clock.advance(260ms);
    QCOMPARE(section.loginRequests, 2);
    // A host's own sign-in takes the request instead of the navigator.
    int overridden = 0;
    section.screen->setSignInOverride([&overridden] { ++overridden; });
    QTest::mouseClick(planCard(section, 0), Qt::LeftButton);
    clock.advance(260ms);
    QCOMPARE(overridden, 1);
    QCOMPARE(section.loginRequests, 2);
}

void TestPurchaseDesktopScreen::columnScalesAndStillTakesInput_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("scaled to fit") << 520 << false;
    // Scaled to fit, its policy lines would be drawn at 11 px: it stays at 0.9 and scrolls.
    QTest::newRow("low: readable, and scrolls") << 456 << true;
    QTest::newRow("tall: never drawn larger") << 1200 << false;
}

void TestPurchaseDesktopScreen::columnScalesAndStillTakesInput()
{
    QFETCH(int, height);
    QFETCH(bool, scrolls);
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"), {Reply::json(200, kOffer)});
    PurchaseSection section(server.baseUrl(), kUser, QSize(1000, height));
    QVERIFY(loaded(section));
    // 1000 wide: margins of 120, a column of 760, laid out at the height its content takes.
    QCOMPARE(column(section)->width(), 760);
    const int natural = column(section)->height();
    QVERIFY(natural < 760);
    const double expected = std::clamp(double(height) / natural, PurchaseDesktopScreen::kSmallestScale, 1.0);
    WAIT_FOR(std::abs(columnProxy(section)->scale() - expected) < 0.001);
    // Its lines of text, the policy notes the smallest of them, are drawn at 12 px or more.
    for (const QLabel *line : column(section)->findChildren<QLabel *>())
        if (!line->text().isEmpty())
            QVERIFY2(line->font().pixelSize() * columnProxy(section)->scale() >= 12, qPrintable(line->text()));
    QGraphicsView *view = offerView(section);
    QCOMPARE(view->verticalScrollBar()->maximum() > 0, scrolls);
    auto *field = inColumn<QLineEdit>(section, QStringLiteral("purchaseCode"));
    // Typed through the scaled view as the user does, scrolled to it first where it is hidden.
    view->ensureVisible(
        columnProxy(section)->mapRectToScene(QRectF(field->mapTo(column(section), QPoint()), field->size())));
    QApplication::processEvents();
    QVERIFY(view->viewport()->rect().contains(onView(section, field)));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onView(section, field));
    QTest::keyClicks(view->viewport(), QStringLiteral("ABC"));
    QCOMPARE(field->text(), QStringLiteral("ABC"));
    QCOMPARE(stateOf(section)->code(), QStringLiteral("ABC"));
}

void TestPurchaseDesktopScreen::failedAndEmptyOffers()
{
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"),
                  {Reply::json(404, "{}"), Reply::json(200, R"({"data":{"plans":[]}})"), Reply::json(200, kOffer)});
    PurchaseSection section(server.baseUrl(), kUser);
    WAIT_FOR_WITH_LIMIT(!stateOf(section)->errorText().isEmpty(), 30s);
    auto *state = section.screen->findChild<StateView *>(QStringLiteral("purchaseState"));
    QVERIFY(state);
    QCOMPARE(state->actionButton()->text(), QStringLiteral("تلاش دوباره"));
    QTest::mouseClick(state->actionButton(), Qt::LeftButton);
    WAIT_FOR_CALL([&] {
        auto *s = section.screen->findChild<StateView *>(QStringLiteral("purchaseState"));
        return !stateOf(section)->loading() && s && s->message() == QStringLiteral("پلنی برای نمایش وجود ندارد.");
    });
    state = section.screen->findChild<StateView *>(QStringLiteral("purchaseState"));
    QCOMPARE(state->actionButton()->text(), QStringLiteral("بارگذاری مجدد"));
    QTest::mouseClick(state->actionButton(), Qt::LeftButton);
    WAIT_FOR(!stateOf(section)->loading() && stateOf(section)->plans().size() == 3);
    QVERIFY(!section.screen->findChild<StateView *>(QStringLiteral("purchaseState"))->isVisible());
    QVERIFY(planCard(section, 2));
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
    QTest::newRow("account with a session: user panel")
        << true << "account" << QList<Section>{Section::userPanel} << 0 << 1;
    QTest::newRow("easy login: opener's sign-in") << false << "easy" << QList<Section>{} << 1 << 3;
    // Signed out, a section of the user's own data would be the shell's sign-in page, closed again
    // by the return to the shell: the opener's sign-in is offered over this page instead.
    QTest::newRow("play settings signed out: opener's sign-in")
        << false << "playSettings" << QList<Section>{} << 1 << 3;
    QTest::newRow("play settings signed in")
        << true << "playSettings" << QList<Section>{Section::playSettings} << 0 << 1;
    QTest::newRow("history signed out: opener's sign-in") << false << "history" << QList<Section>{} << 1 << 3;
    QTest::newRow("history signed in") << true << "history" << QList<Section>{Section::history} << 0 << 1;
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
    if (hasSession) {
        PersistedState stored;
        stored.session = kUser;
        PersistedStateStore().saveNow(stored);
    }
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
    auto *frame = page->findChild<ChromePageFrame *>();
    const RightSidebarParams side = frame->sidebar()->params();
    const TopCommandBarParams bar = frame->topBar()->params();
    QCOMPARE(side.selected, std::nullopt);
    QVERIFY(bar.onBack);
    QCOMPARE(bar.subscriptionLabel, QStringLiteral("خرید اشتراک"));
    if (action == "section")
        side.onSelected(Section::artists);
    else if (action == "history")
        side.onSelected(Section::history);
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

// Signed in from the page's own account tile (the opener had no session): back in view, the page
// shows the account, its section loads the offer for it, and a plan click goes to payment.
void TestPurchaseDesktopScreen::pageFollowsTheStoredSession()
{
    ScriptedServer server;
    server.handle(QStringLiteral("GET"), QStringLiteral("/subscribers"),
                  [](const ScriptedServer::Request &) { return Reply::json(200, kOffer); });
    RecordingDesktopShell shell;
    RecordingNavigator navigator(server.baseUrl());
    PageStack stack;
    stack.resize(1280, 800);
    stack.push(new QWidget());
    DesktopApiService api;
    PurchasePageRequest request;
    request.opener.navigator = &navigator;
    request.opener.apiBase = server.baseUrl();
    request.api = &api;
    request.opener.accountLabel = QStringLiteral("مهمان");
    // The opener's sign-in: the sign-in page over this one, where the user signs in.
    request.onOpenLogin = [&stack] {
        PersistedState stored;
        stored.session = kUser;
        PersistedStateStore().saveNow(stored);
        stack.push(new QWidget());
    };
    auto *page = new PurchaseStandaloneScreen(std::move(request));
    stack.push(page);
    stack.show();
    auto *state = page->findChild<PurchaseDesktopScreenState *>();
    WAIT_FOR(!state->loading());
    auto *frame = page->findChild<ChromePageFrame *>();
    QVERIFY(!frame->sidebar()->params().hasSession);
    frame->sidebar()->params().onOpenAccount();
    QCOMPARE(stack.depth(), 3);
    // The sign-in page closes.
    QVERIFY(stack.pop());
    WAIT_FOR(frame->sidebar()->params().hasSession);
    QCOMPARE(frame->sidebar()->params().accountLabel, QStringLiteral("کاربر #42"));
    WAIT_FOR(server.count(QStringLiteral("/subscribers")) == 2 && !state->loading());
    QCOMPARE(server.requestsTo(QStringLiteral("/subscribers")).last().queryValue(QStringLiteral("user_id")),
             QStringLiteral("42"));
    QVERIFY(state->loggedIn());
    state->onPlanTap(0);
    WAIT_FOR(shell.opened.size() == 1 && !state->payingPlanId());
    QVERIFY(shell.opened[0].contains(QStringLiteral("userID=42")));
    QVERIFY(navigator.sections.isEmpty());
    TestTasks::run(api.dispose());
}

// Apply TARVIO20, then a code the service refuses: the field keeps what was typed, the line under
// it names the code still in force, and a plan click pays with that one.
void TestPurchaseDesktopScreen::refusedCodeNamesTheCodeInForce()
{
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/subscribers"), {Reply::json(200, kOffer)});
    server.script(QStringLiteral("POST"), QStringLiteral("/discount"),
                  {Reply::json(200, R"({"success":true,"percentage":"20","subscriptions":"3"})"),
                   Reply::json(200, R"({"success":false})")});
    RecordingDesktopShell shell;
    PurchaseSection section(server.baseUrl(), kUser);
    QVERIFY(loaded(section));
    auto *field = inColumn<QLineEdit>(section, QStringLiteral("purchaseCode"));
    auto *apply = inColumn<QAbstractButton>(section, QStringLiteral("purchaseApply"));
    auto *line = inColumn<QLabel>(section, QStringLiteral("purchaseDiscountInForce"));
    QVERIFY(line);
    QVERIFY(!line->isVisibleTo(column(section)));
    field->setText(QStringLiteral("TARVIO20"));
    QTest::mouseClick(apply, Qt::LeftButton);
    WAIT_FOR(apply->isEnabled());
    const QString inForce = QStringLiteral("کد تخفیف فعال: \u2068TARVIO20\u2069");
    QCOMPARE(line->text(), inForce);
    QVERIFY(line->isVisibleTo(column(section)));
    field->setText(QStringLiteral("WRONG1"));
    QTest::mouseClick(apply, Qt::LeftButton);
    WAIT_FOR(apply->isEnabled() && server.count(QStringLiteral("/discount")) == 2);
    QCOMPARE(section.snacks(),
             (QStringList{QStringLiteral("کد تخفیف اعمال شد."), QStringLiteral("کد تخفیف معتبر نیست.")}));
    QCOMPARE(field->text(), QStringLiteral("WRONG1"));
    QCOMPARE(line->text(), inForce);
    QVERIFY(line->isVisibleTo(column(section)));
    QTest::mouseClick(planCard(section, 1), Qt::LeftButton);
    WAIT_FOR(shell.opened.size() == 1);
    QVERIFY(shell.opened[0].endsWith(QStringLiteral("&code=TARVIO20")));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestPurchaseDesktopScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_purchase_desktop_screen.moc"
