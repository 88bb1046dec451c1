#include "accessibility_check.h"
#include "home_sections.h"
#include "home_shell_fixture.h"
#include "overlay_view.h"
#include "wait_for.h"

#include "features/home/views/lazy_tile_row.h"
#include "ui/overlay_host.h"
#include "ui/focus_ring.h"
#include "ui/keyboard_navigation.h"

// The home shell driven by the keyboard alone: the Tab order, the keys of the sidebar, the rails,
// the categories menu and the overlays, and where the focus goes back to.
class TestHomeKeyboard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        Motion::setDurationScale(0);
    }
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void tabReadsSidebarTopBarThenFeed_data();
    void tabReadsSidebarTopBarThenFeed();
    void returnAndSpacePressSidebarDestinations_data();
    void returnAndSpacePressSidebarDestinations();
    void sidebarArrowsMoveAlongDestinations();
    void railKeysMoveAndScroll();
    void cardOpensItsTitlePageAndEscapeComesBack();
    void categoriesMenuByKeyboard();
    void liveSearchHoldsTheFocusAndGivesItBack();

private:
    std::unique_ptr<TestHome> m_home;
};

namespace {

bool within(const QWidget *w, const QWidget *area)
{
    return w && area && (w == area || area->isAncestorOf(w));
}

// The shell shown and active, with the focus on the shell (as after its first show).
bool ready(Shell &shell)
{
    if (!QTest::qWaitForWindowActive(&shell.stack))
        return false;
    if (!QApplication::focusWidget())
        shell.screen->setFocus();
    return TestTasks::waitUntil([&] { return shell.screen->isVisible(); });
}

// Presses Tab until the focus reaches a widget of the given name (at most `limit` presses).
QWidget *tabTo(QWidget *window, const QString &name, int limit = 40)
{
    for (int i = 0; i < limit; ++i) {
        const auto walk = AccessibilityCheck::tabWalk(window, 1);
        if (walk.first() && walk.first()->objectName() == name)
            return walk.first();
    }
    return nullptr;
}

void press(Qt::Key key)
{
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, key);
}

} // namespace

void TestHomeKeyboard::tabReadsSidebarTopBarThenFeed_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1000x700") << QSize(1000, 700);
}

void TestHomeKeyboard::tabReadsSidebarTopBarThenFeed()
{
    QFETCH(QSize, size);
    Shell shell(true, feed(), size);
    QVERIFY(ready(shell));
    const QWidget *sidebar = shell.sidebar();
    const QWidget *topBar = shell.topBar();
    const QWidget *feedArea = shell.screen->findChild<QWidget *>(QStringLiteral("home-feed"));
    QVERIFY(feedArea);

    const auto walk = AccessibilityCheck::tabWalk(&shell.stack, 40);
    const QString order = AccessibilityCheck::describe(walk);
    // Regions in turn: the sidebar, the top bar, then the feed; never back to an earlier region
    // before the order wraps.
    int region = 0;
    int wraps = 0;
    QList<QWidget *> sidebarStops;
    QList<QWidget *> topBarStops;
    for (const QPointer<QWidget> &w : walk) {
        QVERIFY2(w, qPrintable(order));
        QVERIFY2(w->isVisible() && w->isEnabled(), qPrintable(AccessibilityCheck::describe(w.data())));
        const int now = within(w, sidebar) ? 0 : within(w, topBar) ? 1 : within(w, feedArea) ? 2 : -1;
        QVERIFY2(now >= 0, qPrintable(order));
        if (now < region)
            ++wraps;
        region = now;
        if (wraps == 0 && now == 0)
            sidebarStops << w;
        if (wraps == 0 && now == 1)
            topBarStops << w;
    }
    QVERIFY(FocusRing::shown(walk.last()));
    QVERIFY2(walk.first() && within(walk.first(), sidebar), qPrintable(order));
    QVERIFY2(!topBarStops.isEmpty() && wraps <= 1, qPrintable(order));
    // Top to bottom in the sidebar, right to left in the top bar.
    for (int i = 1; i < sidebarStops.size(); ++i)
        QVERIFY2(rectIn(sidebarStops[i], &shell.stack).top() >= rectIn(sidebarStops[i - 1], &shell.stack).bottom(),
                 qPrintable(order));
    for (int i = 1; i < topBarStops.size(); ++i)
        QVERIFY2(rectIn(topBarStops[i], &shell.stack).right() < rectIn(topBarStops[i - 1], &shell.stack).left(),
                 qPrintable(order));
    QCOMPARE(sidebarStops.first()->objectName(), QStringLiteral("sidebarNav0"));
    QCOMPARE(topBarStops.first()->objectName(), QStringLiteral("topBarLogo"));

    // Shift+Tab walks the same stops back.
    const auto back = AccessibilityCheck::tabWalk(&shell.stack, 3, true);
    QCOMPARE(back[0].data(), walk[walk.size() - 2].data());
    QCOMPARE(back[1].data(), walk[walk.size() - 3].data());
}

void TestHomeKeyboard::returnAndSpacePressSidebarDestinations_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestHomeKeyboard::returnAndSpacePressSidebarDestinations()
{
    QFETCH(int, key);
    Shell shell(true);
    QVERIFY(ready(shell));
    QWidget *downloads = tabTo(&shell.stack, QStringLiteral("sidebarNav%1").arg(int(Nav::downloads)));
    QVERIFY(downloads);
    press(Qt::Key(key));
    QCOMPARE(HomeSections::shown(shell.screen), Nav::downloads);
    QVERIFY(downloads->hasFocus());
}

void TestHomeKeyboard::sidebarArrowsMoveAlongDestinations()
{
    Shell shell(true);
    QVERIFY(ready(shell));
    QVERIFY(tabTo(&shell.stack, QStringLiteral("sidebarNav0")));
    press(Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("sidebarNav%1").arg(int(Nav::archive)));
    press(Qt::Key_Up);
    press(Qt::Key_Up); // stays on the first
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("sidebarNav0"));
    press(Qt::Key_End);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("sidebarNav%1").arg(int(Nav::downloads)));
    QVERIFY(FocusRing::shown(QApplication::focusWidget()));
    // Moving the focus chooses nothing.
    QCOMPARE(HomeSections::shown(shell.screen), Nav::home);
}

void TestHomeKeyboard::railKeysMoveAndScroll()
{
    HomeViewData data = feed();
    // A long rail, most of it out of view.
    QList<qint64> many;
    for (qint64 i = 100; i < 130; ++i)
        many << i;
    data.rails[1] = rail(QStringLiteral("row-1"), QStringLiteral("فیلم‌های تازه"), many);
    Shell shell(true, data);
    QVERIFY(ready(shell));
    const auto rails = shell.screen->findChildren<PosterRail *>();
    PosterRail *films = nullptr;
    for (PosterRail *r : rails) {
        if (r->items().size() == many.size())
            films = r;
    }
    QVERIFY(films);
    LazyTileRow *row = films->row();
    WAIT_FOR(row->hasPosition());
    // Tab reaches the rail's first card.
    QWidget *first = nullptr;
    for (int i = 0; i < 60 && !first; ++i) {
        const auto w = AccessibilityCheck::tabWalk(&shell.stack, 1).first();
        if (w && row->isAncestorOf(w))
            first = w;
    }
    QVERIFY(first);
    QCOMPARE(first, row->tileAt(0));
    // Left goes on in a right-to-left rail; Right comes back.
    press(Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), row->tileAt(1));
    press(Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), row->tileAt(0));
    press(Qt::Key_Right); // the first stays
    QCOMPARE(QApplication::focusWidget(), row->tileAt(0));
    QCOMPARE(row->offset(), 0.0);
    // End: the last card, built and scrolled into view.
    press(Qt::Key_End);
    QWidget *last = row->tileAt(int(many.size()) - 1);
    QVERIFY(last);
    QCOMPARE(QApplication::focusWidget(), last);
    QCOMPARE(row->offset(), row->maxOffset());
    QVERIFY(row->rect().contains(last->geometry()));
    // Stepping back from the end keeps each card in view as a scroll would.
    for (int i = 0; i < 12; ++i)
        press(Qt::Key_Right);
    QWidget *card = QApplication::focusWidget();
    QCOMPARE(card, row->tileAt(int(many.size()) - 13));
    QVERIFY(row->rect().contains(card->geometry()));
    press(Qt::Key_Home);
    QCOMPARE(QApplication::focusWidget(), row->tileAt(0));
    QCOMPARE(row->offset(), 0.0);
    // A new width builds the cards again: the card at the focused place keeps the focus and its ring.
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    const double tileWidth = row->tileAt(2)->width();
    shell.stack.resize(shell.stack.width() - 90, shell.stack.height());
    WAIT_FOR(row->tileAt(2) && row->tileAt(2)->width() != tileWidth);
    QCOMPARE(QApplication::focusWidget(), row->tileAt(2));
    QVERIFY(FocusRing::shown(row->tileAt(2)));
}

void TestHomeKeyboard::cardOpensItsTitlePageAndEscapeComesBack()
{
    Shell shell(true);
    QVERIFY(ready(shell));
    QWidget *card = tabTo(&shell.stack, QStringLiteral("posterTile"), 60);
    QVERIFY(card);
    const QString name = card->accessibleName();
    press(Qt::Key_Return);
    WAIT_FOR(shell.stack.depth() == 2);
    auto *page = shell.topPage<MediaSingleScreen>();
    QVERIFY(page);
    // The page takes the keys at once: Tab starts in its sidebar, Escape goes back.
    const auto first = AccessibilityCheck::tabWalk(&shell.stack, 1).first();
    QVERIFY2(first && page->isAncestorOf(first) && within(first, page->findChild<RightSidebar *>()),
             qPrintable(AccessibilityCheck::describe(first.data())));
    press(Qt::Key_Escape);
    WAIT_FOR(shell.stack.depth() == 1);
    // The card that opened the page has the focus again.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QCOMPARE(focus->accessibleName(), name);
    QVERIFY(FocusRing::shown(focus));
}

void TestHomeKeyboard::categoriesMenuByKeyboard()
{
    Shell shell(true);
    QVERIFY(ready(shell));
    QWidget *pill = tabTo(&shell.stack, QStringLiteral("topBarCategoryPill"));
    QVERIFY(pill);
    press(Qt::Key_Return);
    CategoryMegaMenu *menu = nullptr;
    WAIT_FOR((menu = shell.stack.window()->findChild<CategoryMegaMenu *>()));
    WAIT_FOR(within(QApplication::focusWidget(), menu));
    // Tab stays inside the menu.
    for (const auto &w : AccessibilityCheck::tabWalk(&shell.stack, 30))
        QVERIFY2(within(w, menu), qPrintable(AccessibilityCheck::describe(w.data())));
    // Down along the tabs shows each tab's entries.
    auto *series = menu->findChild<MegaMenuTab *>(
        QStringLiteral("megaMenuTab%1").arg(int(TopCommandArchiveSection::seriesArchive)));
    auto *films = menu->findChild<MegaMenuTab *>(
        QStringLiteral("megaMenuTab%1").arg(int(TopCommandArchiveSection::movieArchive)));
    QVERIFY(series && films);
    FocusRing::moveByKey(films);
    press(Qt::Key_Down);
    QVERIFY(series->hasFocus());
    QVERIFY(series->selected());
    // Tab into the entries; Left goes on along the row (filled from the right), Down a row below.
    auto *grid = menu->findChild<MegaMenuGrid *>();
    QVERIFY(grid);
    QWidget *entry = nullptr;
    for (int i = 0; i < 10 && !entry; ++i) {
        const auto w = AccessibilityCheck::tabWalk(&shell.stack, 1).first();
        if (w && grid->isAncestorOf(w))
            entry = w;
    }
    QVERIFY(entry);
    const QList<MegaMenuEntryButton *> cells = grid->findChildren<MegaMenuEntryButton *>();
    QVERIFY(cells.size() > grid->columns() + 1);
    QCOMPARE(entry, cells[0]);
    press(Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), cells[1]);
    press(Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), cells[1 + grid->columns()]);
    // The lists coming in anew build the entries again: the entry at the focused place keeps the
    // focus and its ring.
    const QList<TopCommandArchiveSelection> entries = grid->entries();
    grid->setEntries(entries);
    const QList<MegaMenuEntryButton *> again = grid->findChildren<MegaMenuEntryButton *>();
    QCOMPARE(again.size(), cells.size());
    QCOMPARE(QApplication::focusWidget(), again[1 + grid->columns()]);
    QVERIFY(FocusRing::shown(QApplication::focusWidget()));
    const QString chosen = static_cast<QAbstractButton *>(QApplication::focusWidget())->text();
    press(Qt::Key_Return);
    // The menu closes, the archive opens for the entry and the pill has the focus again.
    WAIT_FOR(OverlayView::openCount(OverlayHost::of(&shell.stack)) == 0);
    QCOMPARE(HomeSections::shown(shell.screen), Nav::archive);
    QCOMPARE(shell.screen->state().navigation().archiveSeed()->genreSeries.value_or(QString()), chosen);
    WAIT_FOR_COMPARE(QApplication::focusWidget(), pill);
}

void TestHomeKeyboard::liveSearchHoldsTheFocusAndGivesItBack()
{
    Shell shell(true);
    QVERIFY(ready(shell));
    QWidget *search = tabTo(&shell.stack, QStringLiteral("topBarSearch"));
    QVERIFY(search);
    press(Qt::Key_Space);
    LiveSearchDialog *dialog = nullptr;
    WAIT_FOR((dialog = shell.stack.window()->findChild<LiveSearchDialog *>()));
    WAIT_FOR(within(QApplication::focusWidget(), dialog));
    QVERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    for (const auto &w : AccessibilityCheck::tabWalk(&shell.stack, 8))
        QVERIFY2(within(w, dialog), qPrintable(AccessibilityCheck::describe(w.data())));
    press(Qt::Key_Escape);
    WAIT_FOR(OverlayView::openCount(OverlayHost::of(&shell.stack)) == 0);
    WAIT_FOR_COMPARE(QApplication::focusWidget(), search);
    QVERIFY(FocusRing::shown(search));
}

QTEST_MAIN(TestHomeKeyboard)
#include "tst_home_keyboard.moc"
