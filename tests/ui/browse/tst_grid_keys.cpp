/*
 * Walks the keyboard through two card grids, LazyGridView and ArchiveResultGrid, and checks which
 * card has the focus after each key. The rule for the next card is tested by itself as a table on
 * GridFocus::target; the other tests press real keys in a window where the grid sits between two
 * buttons. Cards are plain buttons named by their index, so the focus widget's name tells where
 * the road has led, and a press is noted in a list in Road. Focus has to be in the window before a
 * key is sent, since Road::key() sends it to whatever widget holds it.
 */
#include "features/browse/views/archive_result_grid.h"
#include "features/browse/views/grid_focus.h"
#include "features/browse/views/lazy_grid_view.h"
#include "ui/key_activation.h"
#include "ui/motion.h"
#include "wait_for.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

// The keyboard's road through the grids of cards: which card each key leads to, one Tab stop per
// grid standing for its current card, the card moved to scrolled into view and built, and Return
// pressing it.
namespace {

// Forty cards make ten rows of four, 10 × 110 + 9 × 10 = 1190 px by the metrics below, well over
// the window's height of 520. Reaching the last card therefore needs a scroll.
constexpr int kCount = 40;

// A card: a button that writes down its index when pressed.
QPushButton *card(int index, QList<int> *pressed, QWidget *parent)
{
    // The index is written into both the text and the object name; indexOf() reads it back from
    // the name.
    auto *button = new QPushButton(QStringLiteral("card %1").arg(index), parent);
    button->setObjectName(QStringLiteral("card%1").arg(index));
    KeyActivation::pressOnReturn(button);
    QObject::connect(button, &QAbstractButton::clicked, button, [index, pressed] { pressed->append(index); });
    return button;
}

int indexOf(const QWidget *widget)
{
    // Cuts the four letters of "card" off the name: "card12" gives 12. No widget, or one with
    // another name such as the two buttons, gives -1.
    return widget && widget->objectName().startsWith(QStringLiteral("card")) ? widget->objectName().mid(4).toInt() : -1;
}

int focusedCard()
{
    return indexOf(QApplication::focusWidget());
}

// A window in right to left: a button, the grid, a button.
struct Road
{
    // The two buttons are made without a parent and pass to the window when lay() puts them in its
    // layout, as does the grid. lay() is meant to be called once for each Road.
    QWidget window;
    QPushButton *before = named(QStringLiteral("before"));
    QPushButton *after = named(QStringLiteral("after"));

    static QPushButton *named(const QString &name)
    {
        auto *button = new QPushButton(name);
        button->setObjectName(name);
        return button;
    }
    QList<int> pressed;

    void lay(QWidget *grid)
    {
        window.setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(&window);
        column->addWidget(before);
        column->addWidget(grid, 1);
        column->addWidget(after);
        window.resize(560, 520);
        window.show();
        // Keyboard focus follows the active window, so the window is made active here rather than
        // left to the platform.
        QApplication::setActiveWindow(&window);
    }
    bool shown() { return QTest::qWaitForWindowExposed(&window); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        // The receiver is looked up at each press, so a run of keys follows the focus from card to
        // card. With no focus widget there would be nothing to send to.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
};

// Ignores the width it is handed, so a row has four cards at any size and the expected indices
// stay fixed. A row takes 4 × 120 + 3 × 10 + 2 × 10 = 530 px, which fits the window's 560.
LazyGridView::Metrics fourColumns(int)
{
    LazyGridView::Metrics m;
    m.columns = 4;
    m.cellWidth = 120;
    m.rowHeight = 110;
    m.columnGap = 10;
    m.rowGap = 10;
    m.sideMargin = 10;
    return m;
}

} // namespace

class TestGridKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Motion::setDurationScale(0); }
    void target_data();
    void target();
    void lazyGridRoad();
    void lazyGridKeepsOneStop();
    void archiveGridRoad();
};

void TestGridKeys::target_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<int>("expected");
    // Ten cards in rows of four: 0-3, 4-7, 8-9.
    QTest::newRow("left in right to left: the next card") << int(Qt::Key_Left) << 1 << 10 << true << 2;
    QTest::newRow("right in right to left: the card before") << int(Qt::Key_Right) << 1 << 10 << true << 0;
    QTest::newRow("left in left to right: the card before") << int(Qt::Key_Left) << 1 << 10 << false << 0;
    QTest::newRow("right in left to right: the next card") << int(Qt::Key_Right) << 1 << 10 << false << 2;
    // Left and Right follow the order of the cards, not the edges of a row: from 3, the last of
    // its row, the next is 4.
    QTest::newRow("left at a row's end goes on to the next row") << int(Qt::Key_Left) << 3 << 10 << true << 4;
    QTest::newRow("right at the first card stays") << int(Qt::Key_Right) << 0 << 10 << true << 0;
    QTest::newRow("left at the last card stays") << int(Qt::Key_Left) << 9 << 10 << true << 9;
    QTest::newRow("down: the card below") << int(Qt::Key_Down) << 1 << 10 << true << 5;
    // 7 + 4 = 11 is past the last card, but there is still a row below, so the move ends on 9.
    // From 8, in the next case, no row lies below and the card stays, though 9 comes after it.
    QTest::newRow("down into a shorter last row: its last card") << int(Qt::Key_Down) << 7 << 10 << true << 9;
    QTest::newRow("down in the last row stays") << int(Qt::Key_Down) << 8 << 10 << true << 8;
    QTest::newRow("up: the card above") << int(Qt::Key_Up) << 9 << 10 << true << 5;
    QTest::newRow("up in the first row stays") << int(Qt::Key_Up) << 2 << 10 << true << 2;
    QTest::newRow("home") << int(Qt::Key_Home) << 7 << 10 << true << 0;
    QTest::newRow("end") << int(Qt::Key_End) << 2 << 10 << true << 9;
    // -1 means the key is not one for the grid, or there is no card to go to. A move that has
    // nowhere to go gives the current card instead, as in the cases that stay.
    QTest::newRow("another key: none") << int(Qt::Key_A) << 2 << 10 << true << -1;
    QTest::newRow("no cards: none") << int(Qt::Key_End) << 0 << 0 << true << -1;
}

void TestGridKeys::target()
{
    QFETCH(int, key);
    QFETCH(int, current);
    QFETCH(int, count);
    QFETCH(bool, rightToLeft);
    QFETCH(int, expected);
    QCOMPARE(GridFocus::target(key, current, count, 4, rightToLeft ? Qt::RightToLeft : Qt::LeftToRight), expected);
}

void TestGridKeys::lazyGridRoad()
{
    Road road;
    auto *grid = new LazyGridView(&fourColumns);
    // The grid calls this when it needs a card, with the parent the card is to live in. The model
    // is set before the window is shown, so the first layout already has cards to build.
    grid->setModel(kCount, [&road](int index, const LazyGridView::Metrics &, QWidget *parent) {
        return card(index, &road.pressed, parent);
    });
    road.lay(grid);
    QVERIFY(road.shown());
    QSignalSpy scrolls(grid, &LazyGridView::scrolled);

    // Starts on the button in front so that Tab has to enter the grid by itself.
    road.before->setFocus(Qt::TabFocusReason);
    road.key(Qt::Key_Tab);
    QCOMPARE(focusedCard(), 0);
    // Right to left puts the next card on the left: Left goes from 0 to 1, Down adds a row of four
    // to reach 5, Right goes back to 4, and Up takes off four to reach 0.
    road.key(Qt::Key_Left);
    QCOMPARE(focusedCard(), 1);
    road.key(Qt::Key_Down);
    QCOMPARE(focusedCard(), 5);
    road.key(Qt::Key_Right);
    QCOMPARE(focusedCard(), 4);
    road.key(Qt::Key_Up);
    QCOMPARE(focusedCard(), 0);

    // The last card: built, in view, after a scroll the screen hears as any other.
    road.key(Qt::Key_End);
    QCOMPARE(focusedCard(), kCount - 1);
    // cellAt() gives null for a card that isn't built, so this also shows that End built a card
    // that had been far out of view.
    QWidget *last = grid->cellAt(kCount - 1);
    QVERIFY(last && last->isVisible());
    // The card's rectangle is carried over into the viewport's coordinates, and the whole of it
    // has to fit, not just an edge.
    QVERIFY(grid->viewport()->rect().contains(QRect(last->mapTo(grid->viewport(), QPoint()), last->size())));
    QVERIFY(scrolls.count() > 0);
    QCOMPARE(grid->remainingScroll(), 0);

    road.key(Qt::Key_Return);
    QCOMPARE(road.pressed, QList<int>{kCount - 1});

    // One stop for the grid: Tab leaves it, Shift+Tab comes back to the card it left.
    road.key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), road.after->objectName());
    // Compared by name first, so that a failure names the widget that took the focus; the pointers
    // then settle that it is the same one.
    QCOMPARE(QApplication::focusWidget(), road.after);
    road.key(Qt::Key_Backtab);
    QCOMPARE(focusedCard(), kCount - 1);
    road.key(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), road.before);
    // Back into the grid, at the card it was left on, and from there Home has to scroll the whole
    // way up as well as move the focus.
    road.key(Qt::Key_Tab);
    road.key(Qt::Key_Home);
    QCOMPARE(focusedCard(), 0);
    QCOMPARE(grid->verticalScrollBar()->value(), 0);
}

// Scrolled by hand far from the current card (which is dropped), the grid's stop is the first card
// in view; a new list starts again from its first card.
void TestGridKeys::lazyGridKeepsOneStop()
{
    Road road;
    auto *grid = new LazyGridView(&fourColumns);
    const auto factory = [&road](int index, const LazyGridView::Metrics &, QWidget *parent) {
        return card(index, &road.pressed, parent);
    };
    grid->setModel(4 * kCount, factory);
    road.lay(grid);
    QVERIFY(road.shown());
    // The indices of the built cards that take the focus by Tab. The grid stands as one stop when
    // this list has one entry, whichever cards happen to be built.
    const auto stops = [grid] {
        QList<int> out;
        for (int index : grid->builtIndices())
            if (grid->cellAt(index)->focusPolicy() & Qt::TabFocus)
                out << index;
        return out;
    };
    QCOMPARE(stops(), QList<int>{0});
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    // The card that was the stop no longer exists, so another has to take its place or Tab would
    // pass the grid by.
    QVERIFY(!grid->cellAt(0));
    QCOMPARE(stops().size(), 1);
    road.before->setFocus(Qt::TabFocusReason);
    road.key(Qt::Key_Tab);
    const int stop = focusedCard();
    QVERIFY(stop > 0);
    QVERIFY(grid->cellAt(stop)->isVisible());

    // Set while the focus is on a card far down the list, so the stop has to come back to card 0
    // rather than keep the old index.
    grid->setModel(4 * kCount, factory);
    QCOMPARE(stops(), QList<int>{0});
}

void TestGridKeys::archiveGridRoad()
{
    Road road;
    auto *grid = new ArchiveResultGrid;
    grid->setModel(kCount, [&road](int index, const ArchiveResults::GridLayout &, QWidget *parent) {
        return card(index, &road.pressed, parent);
    });
    road.lay(grid);
    QVERIFY(road.shown());
    WAIT_FOR(grid->tileAt(0));
    // This grid chooses its columns from its own width, so the number is read from it and not
    // assumed. At least two are needed for Left to stay in the first row, at 1; Down then leads to
    // 1 + columns, which is 5 with four columns.
    const int columns = grid->gridShape().columns;
    QVERIFY(columns >= 2);

    // The grid stands for its current tile on the road.
    road.before->setFocus(Qt::TabFocusReason);
    road.key(Qt::Key_Tab);
    QCOMPARE(focusedCard(), 0);
    road.key(Qt::Key_Left);
    QCOMPARE(focusedCard(), 1);
    road.key(Qt::Key_Down);
    QCOMPARE(focusedCard(), 1 + columns);
    road.key(Qt::Key_End);
    QCOMPARE(focusedCard(), kCount - 1);
    // The tile's place after the scroll, in the grid's coordinates. The message prints both sizes,
    // as a bare failure would not show which side sticks out.
    const QRect last = grid->tileRect(kCount - 1);
    QVERIFY2(grid->rect().contains(last),
             qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                            .arg(last.x())
                            .arg(last.y())
                            .arg(last.width())
                            .arg(last.height())
                            .arg(grid->width())
                            .arg(grid->height())));
    // Space this time, where the other grid was pressed with Return; the card has to be pressed
    // once, by the key that reached it through the grid.
    road.key(Qt::Key_Space);
    QCOMPARE(road.pressed, QList<int>{kCount - 1});

    // Shift+Tab from the tile goes past the grid, not back onto it.
    road.key(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), road.before);
    // Tab comes back to the last tile, not the first: the current tile survives the focus leaving
    // the grid on either side.
    road.key(Qt::Key_Tab);
    QCOMPARE(focusedCard(), kCount - 1);
    road.key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), road.after);
    road.key(Qt::Key_Backtab);
    QCOMPARE(focusedCard(), kCount - 1);
    road.key(Qt::Key_Home);
    QCOMPARE(focusedCard(), 0);
    QCOMPARE(grid->offset(), 0.0);
}

QTEST_MAIN(TestGridKeys)
#include "tst_grid_keys.moc"
