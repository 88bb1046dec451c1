#pragma once

#include <QList>
#include <QString>
#include <optional>

// One subscription plan on sale.
struct SubscriptionPlan
{
    // At least 1.
    qint64 planId = 0;
    QString name;
    qint64 durationDays = 0;
    qint64 price = 0;
    qint64 discountPrice = 0;

    friend bool operator==(const SubscriptionPlan &, const SubscriptionPlan &) = default;
};

// The subscription offer: plans, payment page and the user's remaining days.
struct SubscribersResponse
{
    // In the order of the answer.
    QList<SubscriptionPlan> plans;
    // Trimmed; empty when the answer names none.
    QString payUrl;
    // As the server sends them (callers clamp).
    std::optional<qint64> daysLeft;
    // The message shown above the plans.
    std::optional<QString> topMessage;
};

// Whether a discount code applies, and to which plans.
struct DiscountApplyResult
{
    bool ok = false;
    std::optional<QString> message;
    // 0 to 100.
    int percent = 0;
    // Each at least 1, once each, in the order first seen.
    QList<qint64> planIds;
};
