/*
 * Turns an overview into a running countdown. syncCountdown settles the target and starts the
 * timer; tick measures the time left, announces it and stops the timer at zero. setOverview goes
 * through syncCountdown again only when the inputs differ, so a target counted from the days left
 * is not pushed forward by an equal overview.
 */
#include "features/account/subscription_overview_card_state.h"

#include <algorithm>

using UserPanelRules::CountdownData;

SubscriptionOverviewCardState::SubscriptionOverviewCardState(UserPanelOverview overview, QObject *parent)
    : QObject(parent), m_overview(std::move(overview))
{
    syncCountdown();
}

SubscriptionOverviewCardState::~SubscriptionOverviewCardState()
{
    m_timer.cancel();
}

int SubscriptionOverviewCardState::progressPercent() const
{
    return std::clamp(m_overview.progressPercent, 0, 100);
}

void SubscriptionOverviewCardState::setOverview(UserPanelOverview overview)
{
    // Compared before the move below replaces the old overview.
    const bool countdownInputsChanged = overview.daysLeft != m_overview.daysLeft
        || overview.expireDate != m_overview.expireDate || overview.isSubscriber != m_overview.isSubscriber;
    m_overview = std::move(overview);
    Q_EMIT changed();
    if (countdownInputsChanged)
        syncCountdown();
}

void SubscriptionOverviewCardState::syncCountdown()
{
    m_timer.cancel();
    const QDateTime now = Scheduler::current().nowUtc();
    m_target = UserPanelRules::resolveCountdownTarget(m_overview.expireDate, m_overview.daysLeft,
                                                      m_overview.isSubscriber, now);
    if (!m_target) {
        m_countdown = CountdownData();
        Q_EMIT changed();
        return;
    }
    tick();
    // tick has already run once, so a target under a second away starts no timer.
    if (!m_countdown.isZero())
        m_timer = Scheduler::current().periodic(kTick, this, [this] { tick(); });
}

void SubscriptionOverviewCardState::tick()
{
    if (!m_target)
        return;
    // Measured from the clock each time, so late ticks add no drift.
    m_countdown = CountdownData::fromTarget(*m_target, Scheduler::current().nowUtc());
    Q_EMIT changed();
    if (m_countdown.isZero())
        m_timer.cancel();
}
