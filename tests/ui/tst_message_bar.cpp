/*
 * Drives one window's message bar through its queue on a hand-moved clock, so that message times
 * are checked to the millisecond without real waiting. Messages are queued first, then each step
 * either advances the clock or calls the bar directly, and the text on screen is read straight
 * after. One test lets the messages run out by themselves, the other cuts them short.
 */
#include "manual_scheduler.h"
#include "message_bar_view.h"
#include "ui/message_bar.h"
#include "ui/motion.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class TestMessageBar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Durations scaled to zero: the checks read the bar right after each step and wait for no
    // animation.
    void initTestCase() { Motion::setDurationScale(0); }

    void queueInOrderWithOwnDurations()
    {
        // Declared before the window, so it is destroyed after the window and its bar.
        ManualScheduler clock;
        QWidget window;
        window.resize(900, 600);
        window.show();
        MessageBar *bar = MessageBar::of(&window);
        QCOMPARE(MessageBar::of(&window), bar);
        QSignalSpy shown(bar, &MessageBar::messageShown);

        bar->showMessage(QStringLiteral("نشست شما باطل شده است. لطفا دوباره وارد شوید."));
        bar->showMessage(QStringLiteral("second"), 2000ms);
        bar->showMessage(QStringLiteral("<b>third</b>"));
        QCOMPARE(MessageBarView::shownText(bar), QStringLiteral("نشست شما باطل شده است. لطفا دوباره وارد شوید."));
        QVERIFY(bar->isVisible());
        // bottom() is the last row inside the bar, at most 599 in this window of 600.
        QVERIFY(bar->geometry().bottom() < window.height());

        // No duration was given, so 4000 ms apply: still there at 3999, replaced at 4000.
        clock.advance(3999ms);
        QCOMPARE(MessageBarView::shownText(bar), QStringLiteral("نشست شما باطل شده است. لطفا دوباره وارد شوید."));
        clock.advance(1ms);
        QCOMPARE(MessageBarView::shownText(bar), QStringLiteral("second"));
        clock.advance(1999ms);
        QCOMPARE(MessageBarView::shownText(bar), QStringLiteral("second"));
        clock.advance(1ms);
        QCOMPARE(MessageBarView::shownText(bar), QStringLiteral("<b>third</b>"));
        // Server texts are plain text.
        QCOMPARE(bar->findChild<QLabel *>("messageBarText")->textFormat(), Qt::PlainText);
        clock.advance(4000ms);
        QCOMPARE(MessageBarView::shownText(bar), QString());
        QVERIFY(!bar->isVisible());
        QCOMPARE(shown.count(), 3);
        // One delay for each message, its own: the second's 2000 ms do not carry over to the
        // third.
        QCOMPARE(clock.requestedDelays, (QList<qint64>{4000, 2000, 4000}));
    }

    void hideCurrentAndClear()
    {
        ManualScheduler clock;
        QWidget window;
        window.resize(900, 600);
        MessageBar *bar = MessageBar::of(&window);
        bar->showMessage(QStringLiteral("a"));
        bar->showMessage(QStringLiteral("b"));
        bar->showMessage(QStringLiteral("c"));
        // The next message takes over at once, though the clock has not moved.
        bar->hideCurrent();
        QCOMPARE(MessageBarView::shownText(bar), QStringLiteral("b"));
        bar->clear();
        QCOMPARE(MessageBarView::shownText(bar), QString());
        // Nothing more comes: the waiting ones went with the one on screen.
        QCOMPARE(MessageBarView::textsInTurn(bar), QStringList());
        QCOMPARE(MessageBarView::shownText(bar), QString());
        // A message after the queue ran dry shows at once.
        bar->showMessage(QStringLiteral("d"), 1000ms);
        QCOMPARE(MessageBarView::shownText(bar), QStringLiteral("d"));
    }
};

QTEST_MAIN(TestMessageBar)
#include "tst_message_bar.moc"
