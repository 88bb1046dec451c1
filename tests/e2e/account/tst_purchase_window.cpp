#include "ui/theme/app_theme.h"
#include "app_window.h"
#include "artifacts.h"
#include "core/async/detached.h"
#include "core/storage/desktop_app_paths.h"
#include "features/home/views/home_screen.h"
#include "features/account/purchase_desktop_screen_state.h"
#include "features/account/views/purchase_desktop_screen.h"
#include "features/account/views/purchase_standalone_screen.h"
#include "recording_desktop_shell.h"
#include "settle.h"
#include "wait_for.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QUrlQuery>
#include <QtTest>

// The purchase section in the application's window against the sample service, signed in as the
// demo account: the discount code reprices plans 3 and 5, a card opens (through a recording
// desktop host) the payment address with the plan, the code and the user; then sign-out from the
// sign-in page's card leaves no session stored. Screenshots in a 600 px high window.
namespace {

int indexOfPlan(const PurchaseDesktopScreenState *section, qint64 id)
{
    for (int i = 0; i < section->plans().size(); ++i)
        if (section->plans()[i].planId == id)
            return i;
    return -1;
}

// The offer column's proxy in the section's graphics scene.
QGraphicsProxyWidget *columnProxy(QGraphicsView *view)
{
    for (QGraphicsItem *item : view->scene()->items())
        if (auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
            proxy && proxy->widget() && proxy->widget()->objectName() == QStringLiteral("purchaseColumn"))
            return proxy;
    return nullptr;
}

} // namespace

class TestPurchaseWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qunsetenv("TARVIO_ADDRESS_URL"); }
    void discountPaymentAndSignOut();
};

void TestPurchaseWindow::discountPaymentAndSignOut()
{
    SampleServiceForWindow service;
    QVERIFY(service.started());
    std::unique_ptr<TarvioApp> window = openHomeWindow();
    QVERIFY(window);
    RecordingDesktopShell browser;
    auto *shell = window->findChild<HomeScreen *>();

    // Sign in as demo through the sign-in page.
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("sidebarSignIn")), Qt::LeftButton);
    WAIT_FOR(authPage(window.get()));
    type(authPage(window.get()), QStringLiteral("loginIdentifier"), QStringLiteral("demo"));
    type(authPage(window.get()), QStringLiteral("loginPassword"), QStringLiteral("tarvio123"));
    QTest::keyClick(authPage(window.get())->findChild<QLineEdit *>(QStringLiteral("loginPasswordEdit")),
                    Qt::Key_Return);
    WAIT_FOR(shell->state().hasValidSession() && pagesOf(*window)->depth() == 1);

    window->resize(1280, 600);
    shell->openPurchaseSection();
    auto *screen = shell->findChild<PurchaseDesktopScreen *>();
    QVERIFY(screen);
    auto *section = screen->findChild<PurchaseDesktopScreenState *>();
    WAIT_FOR(!section->loading() && section->loggedIn() && section->plans().size() == 4);
    const int three = indexOfPlan(section, 3);
    const int five = indexOfPlan(section, 5);
    QVERIFY(three >= 0 && five >= 0);
    const qint64 threeBefore = section->priceOf(section->plans()[three]).finalPrice;
    const qint64 fiveBefore = section->priceOf(section->plans()[five]).finalPrice;

    // One card hovered by the pointer, through the scaled view, once the cards the load added are
    // shown and placed (posted events do that): a point taken before falls where none is yet.
    QVERIFY(TestTasks::settle());
    auto *view = screen->findChild<QGraphicsView *>(QStringLiteral("purchaseOffer"));
    QGraphicsProxyWidget *column = columnProxy(view);
    auto *hovered = column->widget()->findChild<QWidget *>(QStringLiteral("purchasePlan0"));
    const QPointF inColumn = hovered->mapTo(column->widget(), hovered->rect().center());
    const QPoint onView = view->mapFromScene(column->scenePos() + inColumn * column->scale());
    QTest::mouseMove(view->viewport(), onView);
    WAIT_FOR_COMPARE(section->hoveredIndex(), std::optional<int>(0));
    QVERIFY(column->scale() < 1.0);
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("purchase-plans-600.png"), 500).isNull());

    column->widget()->findChild<QLineEdit *>(QStringLiteral("purchaseCode"))->setText(QStringLiteral("TARVIO20"));
    QTest::mouseClick(column->widget()->findChild<QAbstractButton *>(QStringLiteral("purchaseApply")), Qt::LeftButton);
    WAIT_FOR(section->appliedDiscount().code == QStringLiteral("TARVIO20"));
    QCOMPARE(section->priceOf(section->plans()[three]).finalPrice, threeBefore * 80 / 100);
    QCOMPARE(section->priceOf(section->plans()[five]).finalPrice, fiveBefore * 80 / 100);
    QCOMPARE(section->priceOf(section->plans()[indexOfPlan(section, 1)]).finalPrice, 150000);
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("purchase-plans-discounted.png"), 500).isNull());

    section->onPlanTap(three);
    WAIT_FOR(browser.opened.size() == 1);
    const QUrlQuery query(QUrl(browser.opened[0]));
    QVERIFY(browser.opened[0].startsWith(QString::fromStdString(service.baseUrl()) + QStringLiteral("/pay?")));
    QCOMPARE(query.queryItemValue(QStringLiteral("plan")), QStringLiteral("3"));
    QCOMPARE(query.queryItemValue(QStringLiteral("subscriptionsID")), QStringLiteral("3"));
    QCOMPARE(query.queryItemValue(QStringLiteral("code")), QStringLiteral("TARVIO20"));
    QCOMPARE(query.queryItemValue(QStringLiteral("userID")), QStringLiteral("42"));

    // The sign-in page of a signed-in user: its card signs out.
    Detached::run(shell, shell->openAuthScreen());
    WAIT_FOR(authPage(window.get()));
    window->resize(1440, 900);
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("auth-signed-in-card.png")).isNull());
    QTest::mouseClick(authPage(window.get())->findChild<QAbstractButton *>(QStringLiteral("authLogout")),
                      Qt::LeftButton);
    WAIT_FOR(pagesOf(*window)->depth() == 1 && !shell->state().hasValidSession());
    QFile config(DesktopAppPaths::configFile());
    QVERIFY(config.open(QIODevice::ReadOnly));
    QVERIFY(!config.readAll().contains("sessionToken"));
    // The section lost the user, and the code with it.
    WAIT_FOR(!section->loading() && !section->loggedIn());
    QCOMPARE(section->appliedDiscount().code, QString());
    window->close();
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestPurchaseWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_purchase_window.moc"
