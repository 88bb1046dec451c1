#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>

// What the subscription card shows, read from its widgets as a user sees them.
namespace SubscriptionCardTexts {

inline QString percent(const QWidget &card)
{
    return card.findChild<QLabel *>(QStringLiteral("subscriptionPercent"))->text();
}

inline QString status(const QWidget &card)
{
    return card.findChild<QLabel *>(QStringLiteral("subscriptionStatus"))->text();
}

// The countdown's values from left to right; none while the countdown is hidden.
inline QStringList countdownCells(const QWidget &card)
{
    QStringList out;
    const auto *area = card.findChild<QScrollArea *>(QStringLiteral("subscriptionCountdown"));
    if (!area || area->isHidden() || !area->widget())
        return out;
    for (const QLabel *label : area->widget()->findChildren<QLabel *>(QStringLiteral("countdownValue")))
        out << label->text();
    return out;
}

} // namespace SubscriptionCardTexts
