/*
 * Reads the home shell through its accessibility tree and compares single elements with the
 * widgets behind them. The data-driven test covers twelve combinations of window size, session and
 * opened part; the other two follow controls through a change of state, and one message from its
 * bar to the alert event. Events reach the last test through a plain function that writes to the
 * file-level g_alerts, so the list is cleared before use and the handler is taken out again at the
 * end.
 */
#include "accessibility_check.h"
#include "home_sections.h"
#include "home_shell_fixture.h"
#include "overlay_view.h"
#include "wait_for.h"

#include "ui/overlay_host.h"

#include <QAccessibleActionInterface>

// What a screen reader finds in the home shell: every control it can reach has a name and a role,
// in both window sizes, with the overlays the shell opens; and what it is told of states and notices.
class TestHomeAccessibility : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        Motion::setDurationScale(0);
    }
    // Runs before every test function and every data row, so no row sees what an earlier one left.
    // The Shell is local to the test body and is therefore gone before cleanup() drops the
    // TestHome.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void everyControlHasANameAndARole_data();
    void everyControlHasANameAndARole();
    void statesAreTold();
    void noticesAreAnnounced();

private:
    std::unique_ptr<TestHome> m_home;
};

namespace {

// An empty result means no problems, so the caller can use it both as the condition and as the
// failure message.
QString problemsOf(QWidget *root)
{
    const QList<AccessibilityCheck::Problem> found = AccessibilityCheck::problems(root);
    return found.isEmpty() ? QString() : AccessibilityCheck::report(found);
}

QAccessibleInterface *elementOf(QWidget *w)
{
    return AccessibilityCheck::element(w);
}

// At file scope because an update handler is a plain function pointer and gets no context to write
// to.
QStringList g_alerts;

void recordEvent(QAccessibleEvent *event)
{
    // An event may come without an element; it is tested before its name is read.
    if (event->type() == QAccessible::Alert && event->accessibleInterface())
        g_alerts << event->accessibleInterface()->text(QAccessible::Name);
}

} // namespace

// The "open" column has three kinds of value: empty opens nothing, "wide" and "empty" are words
// the test handles itself, and the rest are object names of the button to click. Row names start
// with the size, as in "1280x800 live search", which keeps them distinct.
void TestHomeAccessibility::everyControlHasANameAndARole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("open");
    for (const QSize size : {QSize(1280, 800), QSize(1000, 700)}) {
        const QString at = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        QTest::newRow(qPrintable(at + " shell, signed in")) << size << true << QString();
        QTest::newRow(qPrintable(at + " shell, signed out")) << size << false << QString();
        QTest::newRow(qPrintable(at + " sidebar wide")) << size << true << QStringLiteral("wide");
        QTest::newRow(qPrintable(at + " categories menu")) << size << true << QStringLiteral("topBarCategoryPill");
        QTest::newRow(qPrintable(at + " live search")) << size << true << QStringLiteral("topBarSearch");
        QTest::newRow(qPrintable(at + " empty feed")) << size << true << QStringLiteral("empty");
    }
}

void TestHomeAccessibility::everyControlHasANameAndARole()
{
    QFETCH(QSize, size);
    QFETCH(bool, signedIn);
    QFETCH(QString, open);
    // The empty feed has to be chosen here, since the feed is given to the constructor; the other
    // cases act on the finished shell.
    Shell shell(signedIn, open == QLatin1String("empty") ? HomeViewData() : feed(), size);
    QVERIFY(QTest::qWaitForWindowExposed(&shell.stack));
    if (open == QLatin1String("wide")) {
        shell.sidebar()->setExpanded(true);
    } else if (!open.isEmpty() && open != QLatin1String("empty")) {
        QTest::mouseClick(shell.button(open), Qt::LeftButton);
        // Wait for the overlay and then for its content, or the tree could be read before the
        // opened part is in it.
        WAIT_FOR(OverlayView::openCount(OverlayHost::of(&shell.stack)) == 1);
        WAIT_FOR(OverlayView::topContent(OverlayHost::of(&shell.stack))->isVisible());
    }
    QCoreApplication::processEvents();
    const QString found = problemsOf(&shell.stack);
    QVERIFY2(found.isEmpty(), qPrintable(found));
}

void TestHomeAccessibility::statesAreTold()
{
    Shell shell(true);
    QVERIFY(QTest::qWaitForWindowExposed(&shell.stack));
    QVERIFY(!shell.topPage<MediaSingleScreen>());
    // The destination shown is selected, the others are not.
    QAccessibleInterface *home = elementOf(shell.button(QStringLiteral("sidebarNav0")));
    QAccessibleInterface *downloads = elementOf(shell.button(QStringLiteral("sidebarNav%1").arg(int(Nav::downloads))));
    QVERIFY(home && downloads);
    QCOMPARE(home->role(), QAccessible::Button);
    QVERIFY(home->state().selected);
    QVERIFY(!downloads->state().selected);
    // A press through the tree does what a click does.
    QAccessibleActionInterface *actions = downloads->actionInterface();
    // An element without actions returns a null interface, so this is checked before doAction().
    QVERIFY(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    // Waits instead of comparing at once, as the press may take effect only when events are
    // processed.
    WAIT_FOR(HomeSections::shown(shell.screen) == Nav::downloads);
    QVERIFY(downloads->state().selected);
    QVERIFY(!home->state().selected);

    // A card is a button named by its title.
    auto *tile = shell.screen->findChild<PosterTile *>();
    QVERIFY(tile);
    QAccessibleInterface *card = elementOf(tile);
    QCOMPARE(card->role(), QAccessible::Button);
    // Only the prefix is compared, so it does not matter which tile findChild() returns.
    QVERIFY(card->text(QAccessible::Name).startsWith(QStringLiteral("Title ")));

    // The category pill opens a menu: collapsed, then expanded while the menu is open.
    QAbstractButton *pill = shell.button(QStringLiteral("topBarCategoryPill"));
    QAccessibleInterface *pillElement = elementOf(pill);
    QCOMPARE(pillElement->role(), QAccessible::ButtonMenu);
    QCOMPARE(pillElement->text(QAccessible::Name), pill->text());
    QVERIFY(pillElement->state().expandable && !pillElement->state().expanded);
    QTest::mouseClick(pill, Qt::LeftButton);
    CategoryMegaMenu *menu = nullptr;
    // The condition assigns as well as tests: it holds once the menu exists, and the pointer is
    // kept for the loop below.
    WAIT_FOR((menu = shell.stack.findChild<CategoryMegaMenu *>()));
    QVERIFY(pillElement->state().expanded);
    for (MegaMenuTab *tab : menu->findChildren<MegaMenuTab *>()) {
        QAccessibleInterface *e = elementOf(tab);
        QCOMPARE(e->role(), QAccessible::PageTab);
        // The state is a one-bit field; bool() gives both sides of QCOMPARE the same type.
        QCOMPARE(bool(e->state().selected), tab->selected());
    }
    menu->dismiss();
    WAIT_FOR(!pillElement->state().expanded);
}

void TestHomeAccessibility::noticesAreAnnounced()
{
    // Where the platform has an accessibility bridge, the alert is sent as the message shows.
    QAccessible::setActive(true);
    QAccessible::installUpdateHandler(recordEvent);
    // QVERIFY, QCOMPARE and QSKIP leave the function by returning. The guard undoes both
    // process-wide settings on each of those paths, so no later test runs with this handler.
    const auto restore = qScopeGuard([] {
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::setActive(false);
    });
    g_alerts.clear();
    QWidget window;
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MessageBar *bar = MessageBar::of(&window);
    bar->showMessage(QStringLiteral("فایل ذخیره نشد."));
    QAccessibleInterface *e = elementOf(bar);
    QCOMPARE(e->role(), QAccessible::AlertMessage);
    QCOMPARE(e->text(QAccessible::Name), QStringLiteral("فایل ذخیره نشد."));
    // Role and name are checked above on every platform; only the event depends on the bridge.
    if (!QAccessible::isActive())
        QSKIP("this platform has no accessibility bridge: the alert event is checked in the window tests");
    // Comparing the whole list fails on a second alert as well as on a missing one.
    QCOMPARE(g_alerts, QStringList{QStringLiteral("فایل ذخیره نشد.")});
}

QTEST_MAIN(TestHomeAccessibility)
#include "tst_home_accessibility.moc"
