#pragma once

#include "core/models/account_models.h"
#include "core/time/scheduler.h"
#include "features/account/rules/user_panel_rules.h"

#include <QDateTime>
#include <QObject>
#include <chrono>
#include <optional>

// The subscription card's state, apart from its widgets: the overview it shows and, while an
// active subscription has a known end in the future, the countdown to it, ticking every second on
// the scheduler until it reaches zero. The card draws from it and rebuilds on changed().
class SubscriptionOverviewCardState : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kTick{1};

    // Starts the countdown for the overview at once.
    explicit SubscriptionOverviewCardState(UserPanelOverview overview, QObject *parent = nullptr);
    ~SubscriptionOverviewCardState() override;

    // A new overview: the countdown restarts only when the days left, the expiry or the
    // subscriber flag changed.
    void setOverview(UserPanelOverview overview);

    const UserPanelOverview &overview() const { return m_overview; }
    // The time left as counted at the last tick (all zero without a countdown).
    const UserPanelRules::CountdownData &countdown() const { return m_countdown; }
    // Whether the countdown ticks.
    bool ticking() const { return m_timer.active(); }
    // The percentage the gauge shows, limited to 0..100.
    int progressPercent() const;
    // Whether the countdown row shows.
    bool showsCountdown() const { return m_overview.isSubscriber && m_countdown.totalSeconds > 0; }

Q_SIGNALS:
    void changed();

private:
    void syncCountdown();
    void tick();

    UserPanelOverview m_overview;
    std::optional<QDateTime> m_target;
    UserPanelRules::CountdownData m_countdown;
    Scheduler::Handle m_timer;
};
