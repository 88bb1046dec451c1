/*
 * Checks how an overlay is laid over a window, how its answer reaches the opener, and how the
 * content goes away afterwards. A test builds a window, takes its host, opens a dialog() box with
 * options(), and lets waitInto() store the awaited answer in a local optional. It then closes the
 * overlay by a button, the barrier, a key, a direct call or a deletion, and compares the optional,
 * the overlay count and the widget lifetimes. Motion runs at scale zero unless a test turns it on,
 * so an answer can be compared right after the click that causes it.
 */
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "overlay_view.h"
#include "wait_for.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <QCoroTask>

namespace {

// The coroutine runs at once up to its co_await and finishes when the completion is answered. It
// writes through `out` at that later moment, so the optional has to outlive the wait.
QCoro::Task<> waitInto(ResultCompletion completion, std::optional<QVariant> *out)
{
    // Filling the optional separates two cases: an empty optional means no answer yet, while an
    // optional holding an invalid QVariant means closed without a result.
    out->emplace(co_await completion);
}

// A small dialog: a button that answers with its text.
QWidget *dialog(const QString &answer)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("dialog-") + answer);
    auto *layout = new QVBoxLayout(box);
    auto *button = new QPushButton(answer, box);
    button->setObjectName(QStringLiteral("answer"));
    layout->addWidget(button);
    // With the box as context object the connection ends when the box is destroyed. The handler
    // passes the button, not the box, so closeOverlay has to find the overlay from a widget inside
    // the content.
    QObject::connect(button, &QPushButton::clicked, box,
                     [button, answer] { OverlayHost::closeOverlay(button, answer); });
    // The fixed size makes positions predictable: centred in an 800 × 600 window the box starts at
    // (300, 240), so clicks near the window's corner land on the barrier.
    box->setFixedSize(200, 120);
    return box;
}

OverlayOptions options(bool dismissible)
{
    OverlayOptions o;
    o.barrierColor = QColor(0, 0, 0, 0x26);
    o.barrierLabel = QStringLiteral("close-categories-menu");
    o.barrierDismissible = dismissible;
    o.dismissResult = QStringLiteral("dismissed");
    return o;
}

// Valid only once the content is open: open() puts it under the barrier, whereas a fresh dialog()
// has no parent and would give null here.
QWidget *barrierOf(QWidget *content)
{
    return content->parentWidget();
}

} // namespace

class TestOverlayHost : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and data row, which also undoes the scale of 1 that
    // answerBeforeTheWayOut() leaves behind.
    void init() { Motion::setDurationScale(0); }

    void contentAnswers()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OverlayHost *host = OverlayHost::of(&window);
        // Asking twice has to give the same host, since other tests call of(&window) again instead
        // of keeping the pointer.
        QCOMPARE(OverlayHost::of(&window), host);

        QWidget *box = dialog("yes");
        std::optional<QVariant> answer;
        auto t = waitInto(host->open(box, options(true)), &answer);
        QCOMPARE(OverlayView::openCount(host), 1);
        QVERIFY(box->isVisible());
        // QRect::center() works on whole pixels: (0 + 799) / 2 = 399 and (0 + 599) / 2 = 299. The
        // box from (300, 240) to (499, 359) gives the same point.
        QCOMPARE(box->geometry().center(), QRect(0, 0, 800, 600).center());
        QCOMPARE(barrierOf(box)->accessibleName(), QStringLiteral("close-categories-menu"));

        QTest::mouseClick(box->findChild<QPushButton *>("answer"), Qt::LeftButton);
        // No wait stands between the click and this check, so the answer has to arrive while the
        // click is still being handled.
        QCOMPARE(answer, std::optional<QVariant>(QStringLiteral("yes")));
        QCOMPARE(OverlayView::openCount(host), 0);
        // The box must still exist here. It is deleted only after the answer, so the button is not
        // destroyed inside its own clicked handler.
        QPointer<QWidget> gone(box);
        WAIT_FOR(!gone);
        WAIT_FOR(!host->isVisible());
    }

    void barrier_data()
    {
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<bool>("escape");
        QTest::newRow("click, dismissible") << true << false;
        QTest::newRow("click, not dismissible") << false << false;
        QTest::newRow("escape, dismissible") << true << true;
        QTest::newRow("escape, not dismissible") << false << true;
    }
    void barrier()
    {
        QFETCH(bool, dismissible);
        QFETCH(bool, escape);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *box = dialog("x");
        std::optional<QVariant> answer;
        auto t = waitInto(OverlayHost::of(&window)->open(box, options(dismissible)), &answer);

        // A click inside the content never dismisses.
        QTest::mouseClick(barrierOf(box), Qt::LeftButton, {}, box->geometry().topLeft() + QPoint(3, 3));
        QVERIFY(!answer);

        // The key goes to the button inside the content, so Escape has to work from the focused
        // control and not just on the barrier. The point (10, 10) is well clear of the centred
        // box.
        if (escape)
            QTest::keyClick(box->findChild<QPushButton *>("answer"), Qt::Key_Escape);
        else
            QTest::mouseClick(barrierOf(box), Qt::LeftButton, {}, QPoint(10, 10));
        if (dismissible) {
            QCOMPARE(answer, std::optional<QVariant>(QStringLiteral("dismissed")));
            QCOMPARE(OverlayView::openCount(OverlayHost::of(&window)), 0);
        } else {
            QVERIFY(!answer);
            QCOMPARE(OverlayView::openCount(OverlayHost::of(&window)), 1);
        }
    }

    void stackedOverlaysCloseTopFirst()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OverlayHost *host = OverlayHost::of(&window);
        std::optional<QVariant> first, second;
        QWidget *a = dialog("a");
        QWidget *b = dialog("b");
        auto ta = waitInto(host->open(a, options(true)), &first);
        auto tb = waitInto(host->open(b, options(true)), &second);
        QCOMPARE(OverlayView::topContent(host), b);
        // Only the upper barrier is clicked: b must be answered while a stays open and becomes the
        // top content. dismissTop() then closes a, and returns false once nothing is left.
        QTest::mouseClick(barrierOf(b), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(second && !first);
        QCOMPARE(OverlayView::topContent(host), a);
        QVERIFY(host->dismissTop());
        QVERIFY(first);
        QVERIFY(!host->dismissTop());
    }

    // With real durations the answer comes at once; the content leaves after the way out.
    void answerBeforeTheWayOut()
    {
        Motion::setDurationScale(1);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OverlayHost *host = OverlayHost::of(&window);
        OverlayOptions o = options(true);
        o.transitionDuration = std::chrono::milliseconds(60);
        o.slideFrom = -0.03;
        o.scaleFrom = 0.97;
        QWidget *box = dialog("z");
        QPointer<QWidget> alive(box);
        std::optional<QVariant> answer;
        auto t = waitInto(host->open(box, o), &answer);
        QVERIFY(!box->isVisible()); // drawn from its picture while coming in
        WAIT_FOR(box->isVisible());
        // The first close settles the answer at 3. The box is still alive during its way out, yet
        // a second close is refused and its 4 is dropped.
        QVERIFY(host->close(box, 3));
        QCOMPARE(answer, std::optional<QVariant>(3));
        QVERIFY(!host->close(box, 4));
        QVERIFY(alive);
        WAIT_FOR(!alive);
    }

    void contentDeletedCountsAsClosed()
    {
        QWidget window;
        window.resize(400, 300);
        QWidget *box = dialog("d");
        std::optional<QVariant> answer;
        auto t = waitInto(OverlayHost::of(&window)->open(box, options(true)), &answer);
        // Deleting open content directly must still answer the opener, before the delete returns,
        // with an invalid QVariant rather than the dismiss result.
        delete box;
        QVERIFY(answer && !answer->isValid());
    }

    void windowGoneAnswersLater()
    {
        auto *window = new QWidget;
        std::optional<QVariant> answer;
        auto t = waitInto(OverlayHost::of(window)->open(dialog("w"), options(true)), &answer);
        delete window;
        // The host goes with its window, so the answer is awaited through the event loop instead
        // of being expected straight after the delete.
        WAIT_FOR(answer.has_value());
    }

    void bottomSheetSitsAtTheBottom()
    {
        QWidget window;
        window.resize(1000, 700);
        auto *sheet = new QWidget;
        sheet->setMinimumSize(300, 200);
        OverlayHost::of(&window)->open(sheet, OverlayOptions::bottomSheet(640));
        // The width comes from the 640 passed in, not from the minimum of 300: x = (1000 - 640) /
        // 2 = 180. The height is the minimum of 200, so y = 700 - 200 = 500. The window is never
        // shown, so open() has to place the sheet itself.
        QCOMPARE(sheet->geometry(), QRect(180, 500, 640, 200));
    }

    // While open, Tab goes round the overlay's own controls only; closed, by a button or Escape, it
    // hands the focus back to the control that opened it, or to the window when that one is gone.
    void focusStaysInsideAndComesBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("answered") << "answer";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("opener gone") << "openerGone";
    }
    void focusStaysInsideAndComesBack()
    {
        QFETCH(QString, how);
        QWidget window;
        window.resize(800, 600);
        auto *column = new QVBoxLayout(&window);
        auto *before = new QPushButton(QStringLiteral("before"), &window);
        auto *opener = new QPushButton(QStringLiteral("opener"), &window);
        column->addWidget(before);
        column->addWidget(opener);
        window.show();
        // QApplication::focusWidget() reports focus only in the active window, so exposure alone
        // would not be enough for the checks below.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        opener->setFocus(Qt::TabFocusReason);

        QWidget *box = dialog(QStringLiteral("ok"));
        // A second control gives Tab somewhere to go: with two stops, five presses pass the end of
        // the chain more than once, and Shift+Tab then tries the other way round.
        auto *field = new QLineEdit(box);
        box->layout()->addWidget(field);
        std::optional<QVariant> answer;
        auto task = waitInto(OverlayHost::of(&window)->open(box, options(true)), &answer);
        WAIT_FOR(box->isAncestorOf(QApplication::focusWidget()));
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(box->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(QApplication::focusWidget()->objectName()));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(box->isAncestorOf(QApplication::focusWidget()));

        // Becomes null if the opener is deleted below, which is how the expected focus target is
        // chosen later.
        QPointer<QPushButton> watched(opener);
        QPointer<QWidget> shown(box);
        if (how == QLatin1String("openerGone"))
            delete opener;
        if (how == QLatin1String("escape")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            // Space presses the focused button, so the overlay is closed from the keyboard and no
            // mouse click moves the focus.
            QWidget *button = box->findChild<QPushButton *>(QStringLiteral("answer"));
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
        }
        WAIT_FOR(answer.has_value());
        QWidget *expected = watched ? static_cast<QWidget *>(watched.data()) : &window;
        WAIT_FOR_COMPARE(QApplication::focusWidget(), expected);
        // The content may already be deleted or merely hidden by now; both count as gone.
        QVERIFY(!shown || !shown->isVisible());
    }
};

QTEST_MAIN(TestOverlayHost)
#include "tst_overlay_host.moc"
