/*
 * Checks what the subscription card shows for a given overview record while time is moved by hand.
 * Each case makes a clock first, builds a record through subscriber(), gives it to a card, and
 * reads the drawn texts beside the state object found inside that card. Expiries are written as an
 * offset from the clock's own time, so the expected cells are exact numbers. Cases that follow the
 * countdown call clock.advance() and read again.
 */
#include "ui/theme/app_theme.h"
#include "features/account/subscription_overview_card_state.h"
#include "features/account/views/subscription_overview_card.h"
#include "manual_scheduler.h"
#include "subscription_card_texts.h"
#include "ui/motion.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The defaults describe an active subscriber at 50 percent, so a case names just the inputs it is
// about. An expiry of std::nullopt leaves the day count as the one source for the countdown.
UserPanelOverview subscriber(std::optional<QString> expiry, int days, int percent = 50, bool active = true)
{
    UserPanelOverview o;
    o.isSubscriber = active;
    o.daysLeft = days;
    o.expireDate = std::move(expiry);
    o.progressPercent = percent;
    return o;
}

// ISO text keeps whole seconds, which is the finest step the cells show.
QString isoIn(const ManualScheduler &clock, qint64 seconds)
{
    return clock.nowUtc().addSecs(seconds).toString(Qt::ISODate);
}

const SubscriptionOverviewCardState &stateOf(const SubscriptionOverviewCard &card)
{
    // The state is looked up as a QObject child of the card, so the reference holds only while the
    // card lives, and a card without such a child must not be passed.
    return *card.findChild<SubscriptionOverviewCardState *>();
}

} // namespace

// The subscription card as drawn from its state: the percentage, the status pill, the expiry, and
// the countdown's cells on the manual clock, from the first tick to its end.
class TestSubscriptionCard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        // Set before the first card is built, so that animations take no time and the texts can be
        // read straight after a change.
        Motion::setDurationScale(0);
    }

    void countsDownAndStopsAtTheEnd()
    {
        ManualScheduler clock;
        // Five seconds to go with a day count of 0: cells of 0, 00, 00, 05 can come only from the
        // expiry.
        SubscriptionOverviewCard card(subscriber(isoIn(clock, 5), 0));
        QSignalSpy rebuilds(&stateOf(card), &SubscriptionOverviewCardState::changed);
        card.show();
        QCOMPARE(SubscriptionCardTexts::countdownCells(card), (QStringList{"0", "00", "00", "05"}));
        QVERIFY(stateOf(card).ticking());
        clock.advance(1s);
        QCOMPARE(SubscriptionCardTexts::countdownCells(card), (QStringList{"0", "00", "00", "04"}));
        clock.advance(4s);
        // The last second has passed: the row goes and nothing ticks any more.
        QVERIFY(!stateOf(card).ticking());
        QVERIFY(SubscriptionCardTexts::countdownCells(card).isEmpty());
        QVERIFY(stateOf(card).countdown().isZero());
        // The baseline is taken after the countdown has ended, so the signals of the earlier ticks
        // don't count. Ten more seconds must then add none.
        const qsizetype drawn = rebuilds.size();
        clock.advance(10s);
        QCOMPARE(rebuilds.size(), drawn);
        // The pill follows the subscriber flag and not the countdown: it still reads active once
        // the time has run out.
        QCOMPARE(SubscriptionCardTexts::status(card), QStringLiteral("اشتراک شما فعال است"));
    }

    void daysAndLeadingZeros()
    {
        ManualScheduler clock;
        // The sum splits back into 120 days, 5 hours, 7 minutes and 9 seconds. Days are shown as
        // they are, the other three cells padded to two digits.
        SubscriptionOverviewCard card(subscriber(isoIn(clock, 120 * 86400 + 5 * 3600 + 7 * 60 + 9), 0));
        QCOMPARE(SubscriptionCardTexts::countdownCells(card), (QStringList{"120", "05", "07", "09"}));
    }

    // A date in the solar calendar gives no countdown target, so the day count supplies it: 3 days
    // show as 3, 00, 00, 00. With 0 days as well there is no row of cells.
    void dayCountDecidesWithoutAReadableFutureExpiry_data()
    {
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<int>("days");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("solar date") << QStringLiteral("1405/10/09") << 3 << QStringList{"3", "00", "00", "00"};
        QTest::newRow("persian digits") << QStringLiteral("۱۴۰۵/۱۰/۰۹") << 2 << QStringList{"2", "00", "00", "00"};
        QTest::newRow("no days either") << QStringLiteral("1405/10/09") << 0 << QStringList{};
    }
    void dayCountDecidesWithoutAReadableFutureExpiry()
    {
        QFETCH(QString, expiry);
        QFETCH(int, days);
        QFETCH(QStringList, cells);
        ManualScheduler clock;
        SubscriptionOverviewCard card(subscriber(expiry, days));
        QCOMPARE(SubscriptionCardTexts::countdownCells(card), cells);
        // The countdown must run exactly when cells are shown, and the expiry text is printed as
        // it came, Persian digits included.
        QCOMPARE(stateOf(card).ticking(), !cells.isEmpty());
        QCOMPARE(card.findChild<QLabel *>(QStringLiteral("subscriptionExpiry"))->text(),
                 QStringLiteral("تاریخ انقضا: ") + expiry);
    }

    void notASubscriber()
    {
        ManualScheduler clock;
        // An hour to go and ten days left would each give a countdown; the cleared flag overrules
        // both.
        SubscriptionOverviewCard card(subscriber(isoIn(clock, 3600), 10, 40, false));
        QVERIFY(SubscriptionCardTexts::countdownCells(card).isEmpty());
        QVERIFY(!stateOf(card).ticking());
        QCOMPARE(SubscriptionCardTexts::status(card), QStringLiteral("اشتراک شما غیرفعال است"));
        // The card is never shown here, so isVisible() would be false whatever the label's own
        // setting. isHidden() tells whether the label itself was hidden.
        QVERIFY(!card.findChild<QLabel *>(QStringLiteral("subscriptionExpiry"))->isHidden());
    }

    void percentIsLimited_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("progress");
        QTest::newRow("over 100") << 140 << QStringLiteral("%100") << 1.0;
        QTest::newRow("below 0") << -5 << QStringLiteral("%0") << 0.0;
        QTest::newRow("75") << 75 << QStringLiteral("%75") << 0.75;
    }
    void percentIsLimited()
    {
        QFETCH(int, percent);
        QFETCH(QString, text);
        QFETCH(double, progress);
        ManualScheduler clock;
        SubscriptionOverviewCard card(subscriber(std::nullopt, 0, percent));
        QCOMPARE(SubscriptionCardTexts::percent(card), text);
        // The state holds the limited value too, not just the label: 140 is kept as 100 and gives
        // 1.0, -5 is kept as 0.
        QCOMPARE(stateOf(card).progressPercent() / 100.0, progress);
    }

    void sameCountdownInputsLeaveTheCountdownAlone()
    {
        ManualScheduler clock;
        SubscriptionOverviewCard card(subscriber(std::nullopt, 1));
        clock.advance(10s);
        // One day is 86400 seconds, so 86390 are left after ten. A target set anew by the next
        // record would show as a jump back to 86400.
        QCOMPARE(stateOf(card).countdown().totalSeconds, 86400 - 10);
        // Another record with the same days, expiry and flag: the target stays where it was.
        card.setOverview(subscriber(std::nullopt, 1, 90));
        QCOMPARE(stateOf(card).countdown().totalSeconds, 86400 - 10);
        QCOMPARE(SubscriptionCardTexts::percent(card), QStringLiteral("%90"));
        // Another day count sets a new target from now.
        card.setOverview(subscriber(std::nullopt, 2, 90));
        QCOMPARE(stateOf(card).countdown().totalSeconds, 2 * 86400);
        // Replacing the target must not leave the former tick scheduled beside the new one.
        QCOMPARE(clock.pending(), 1);
    }
};

// Supplies main() with a QApplication. The moc output is included after it because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestSubscriptionCard)
#include "tst_subscription_card.moc"
