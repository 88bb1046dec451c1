#pragma once

#include "core/models/account_models.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class SubscriptionOverviewCardState;

// The half-circle gauge of the subscription card; repainted only when its progress changes.
class SubscriptionGauge : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 470;
    static constexpr int kHeight = 220;
    explicit SubscriptionGauge(QWidget *parent = nullptr);
    // progress: the percentage divided by 100, limited to 0..1 when drawn.
    void setProgress(double progress);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_progress = 0;
};

// The subscription card at the top of the panel's overview: the gauge with the percentage and the
// active or inactive pill, the expiry as the server wrote it, and while an active subscription has
// a known end in the future a countdown that ticks every second. It sends no request.
class SubscriptionOverviewCard : public QWidget
{
    Q_OBJECT
public:
    explicit SubscriptionOverviewCard(UserPanelOverview overview, QWidget *parent = nullptr);
    ~SubscriptionOverviewCard() override;

    // A new overview: the countdown restarts only when the days left, the expiry or the
    // subscriber flag changed.
    void setOverview(UserPanelOverview overview);

private:
    void render();

    SubscriptionOverviewCardState *m_state;

    SubscriptionGauge *m_gauge;
    QLabel *m_percent;
    QLabel *m_status;
    QLabel *m_expiry;
    QScrollArea *m_countdownArea;
};
