/*
 * Checks a subscription countdown by building overviews, handing them to the card state and moving
 * a hand-driven clock. Each test creates the clock before the state; the state is not passed it,
 * yet advancing it drives the ticks. Expiry texts are computed from the same clock, so the
 * expected seconds are exact and no test waits in real time. The number of pending timers is
 * checked beside the countdown, to show that a finished or replaced countdown leaves no timer
 * behind.
 */
#include "features/account/subscription_overview_card_state.h"
#include "manual_scheduler.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

UserPanelOverview subscriber(std::optional<QString> expiry, int days, bool active = true)
{
    UserPanelOverview o;
    o.isSubscriber = active;
    o.daysLeft = days;
    o.expireDate = std::move(expiry);
    o.progressPercent = 50;
    return o;
}

QString isoIn(const ManualScheduler &clock, qint64 seconds)
{
    // Counts from the manual clock's now, not the system's; a negative offset gives an expiry
    // already past.
    return clock.nowUtc().addSecs(seconds).toString(Qt::ISODate);
}

} // namespace

// The subscription card's countdown on the manual clock: where its target comes from, one change
// a tick, its end, and which new overviews restart it.
class TestSubscriptionOverviewCardState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ticksOnceASecondUntilTheEnd()
    {
        ManualScheduler clock;
        // Zero days leaves the expiry as the only source of the 3 seconds.
        SubscriptionOverviewCardState state(subscriber(isoIn(clock, 3), 0));
        QSignalSpy changes(&state, &SubscriptionOverviewCardState::changed);
        QCOMPARE(state.countdown().totalSeconds, 3);
        QVERIFY(state.ticking());
        QVERIFY(state.showsCountdown());
        clock.advance(999ms);
        QCOMPARE(changes.size(), 0);
        clock.advance(1ms);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(state.countdown().seconds, 2);
        // Two more ticks, 2 to 1 and 1 to 0, bring the total to three changes.
        clock.advance(2s);
        // The end: all zero, no row, no timer, and nothing changes any more.
        QCOMPARE(changes.size(), 3);
        QVERIFY(state.countdown().isZero());
        QVERIFY(!state.ticking());
        QVERIFY(!state.showsCountdown());
        QCOMPARE(clock.pending(), 0);
        clock.advance(10s);
        QCOMPARE(changes.size(), 3);
    }

    void targetOfTheOverview_data()
    {
        QTest::addColumn<int>("expiryInSeconds"); // 0: no expiry
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("active");
        QTest::addColumn<qint64>("totalSeconds");
        QTest::newRow("a future expiry wins over the days") << 90 << QString() << 5 << true << qint64(90);
        QTest::newRow("a past expiry: the days") << -90 << QString() << 2 << true << qint64(2 * 86400);
        QTest::newRow("an unreadable expiry: the days")
            << 0 << QStringLiteral("1405/10/09") << 3 << true << qint64(3 * 86400);
        QTest::newRow("neither") << 0 << QStringLiteral("1405/10/09") << 0 << true << qint64(0);
        // Both the expiry and the days would give time here, so the zero comes from the flag
        // alone.
        QTest::newRow("not a subscriber") << 3600 << QString() << 10 << false << qint64(0);
    }
    void targetOfTheOverview()
    {
        QFETCH(int, expiryInSeconds);
        QFETCH(QString, expiry);
        QFETCH(int, days);
        QFETCH(bool, active);
        QFETCH(qint64, totalSeconds);
        ManualScheduler clock;
        // A row cannot hold the expiry text itself, because each row gets its own clock; it holds
        // an offset, turned into text here. With offset 0 the text column is used as it stands.
        const std::optional<QString> text = expiryInSeconds ? std::optional(isoIn(clock, expiryInSeconds))
                                                            : (expiry.isEmpty() ? std::nullopt : std::optional(expiry));
        SubscriptionOverviewCardState state(subscriber(text, days, active));
        QCOMPARE(state.countdown().totalSeconds, totalSeconds);
        QCOMPARE(state.ticking(), totalSeconds > 0);
        QCOMPARE(clock.pending(), totalSeconds > 0 ? 1 : 0);
    }

    void onlyNewCountdownInputsRestartIt()
    {
        ManualScheduler clock;
        SubscriptionOverviewCardState state(subscriber(std::nullopt, 1));
        clock.advance(10s);
        QCOMPARE(state.countdown().totalSeconds, 86400 - 10);
        // Another record with the same days, expiry and flag: the target stays where it was.
        UserPanelOverview same = subscriber(std::nullopt, 1);
        // Out of range on purpose: it reads back as 100, which shows that the new overview was
        // taken in while the countdown ran on.
        same.progressPercent = 140;
        state.setOverview(same);
        QCOMPARE(state.countdown().totalSeconds, 86400 - 10);
        QCOMPARE(state.progressPercent(), 100);
        QCOMPARE(clock.pending(), 1);
        // Another day count sets a new target from now.
        state.setOverview(subscriber(std::nullopt, 2));
        // The full 172800 seconds, without the 10 already elapsed.
        QCOMPARE(state.countdown().totalSeconds, 2 * 86400);
        // Still one timer: the restart must not leave the earlier one running beside it.
        QCOMPARE(clock.pending(), 1);
        // No longer a subscriber: the countdown stops.
        state.setOverview(subscriber(std::nullopt, 2, false));
        QVERIFY(state.countdown().isZero());
        QVERIFY(!state.ticking());
        QCOMPARE(clock.pending(), 0);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSubscriptionOverviewCardState)
#include "tst_subscription_overview_card_state.moc"
