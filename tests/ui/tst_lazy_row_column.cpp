// A column of many rows in a scrolled view builds the rows that fill the view and one view's
// height below it, and not many more: a tall view looks as far ahead as it is high, a short one
// at least a few hundred pixels; scrolling on builds the next ones the same way.
#include "ui/lazy_row_column.h"
#include "settle.h"
#include "wait_for.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 50;
constexpr int kSpacing = 10;
constexpr int kPitch = kRowHeight + kSpacing;
constexpr int kRows = 1000;
// The rows built between two looks at the height they take.
constexpr int kBatch = 4;
// How far below the view rows are built, at least, whatever the view's height.
constexpr int kLeastLookAhead = 400;

// A row of a fixed height, as the screens' rows tell it.
class Row final : public QWidget
{
public:
    Row() { setFixedHeight(kRowHeight); }
    QSize sizeHint() const override { return {200, kRowHeight}; }
};

} // namespace

class TestLazyRowColumn : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buildsTheViewAndOneViewBelow_data();
    void buildsTheViewAndOneViewBelow();
};

void TestLazyRowColumn::buildsTheViewAndOneViewBelow_data()
{
    QTest::addColumn<int>("viewHeight");
    QTest::newRow("a tall view") << 900;
    QTest::newRow("a view of the least look-ahead") << kLeastLookAhead;
    QTest::newRow("a short view") << 200;
}

void TestLazyRowColumn::buildsTheViewAndOneViewBelow()
{
    QFETCH(int, viewHeight);
    int made = 0;
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new LazyRowColumn(
        kRows,
        [&made](int) {
            ++made;
            return new Row;
        },
        kSpacing));
    layout->addStretch(1);
    scroll.setWidget(content);
    scroll.resize(600, viewHeight);
    scroll.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scroll));

    // The rows reach from the view's top to one view's height (at least the least look-ahead)
    // below its bottom; a batch more at most.
    const auto checkBuiltBelow = [&](int top) {
        const int wanted = top + viewHeight + std::max(viewHeight, kLeastLookAhead);
        WAIT_FOR(made * kPitch >= wanted);
        QVERIFY(TestTasks::settle()); // a fill that would go on comes on the next turns of the loop
        const QString what = QStringLiteral("%1 rows for %2 px").arg(made).arg(wanted);
        QVERIFY2(made * kPitch >= wanted, qPrintable(what));
        QVERIFY2(made * kPitch < wanted + (kBatch + 1) * kPitch, qPrintable(what));
    };
    checkBuiltBelow(0);
    // Down to the last row built: the next ones come for the view there.
    scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
    const int scrolledTo = scroll.verticalScrollBar()->value();
    QVERIFY(scrolledTo > 0);
    checkBuiltBelow(scrolledTo);
}

QTEST_MAIN(TestLazyRowColumn)
#include "tst_lazy_row_column.moc"
