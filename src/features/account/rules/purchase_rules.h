#pragma once

#include "core/models/session.h"
#include "core/models/plans_models.h"

#include <QList>
#include <QString>
#include <optional>

// The purchase section's rules apart from its widgets: the two prices of a plan card, the toman
// text, the card and banner texts, and the payment address a plan opens in the browser.
namespace PurchaseRules {

// What a plan card shows: the price before any discount and the price to pay.
struct PriceInfo
{
    qint64 basePrice = 0;
    qint64 finalPrice = 0;

    friend bool operator==(const PriceInfo &, const PriceInfo &) = default;
};

// An accepted discount code: its percentage (0 to 100) and the plans it covers.
struct AppliedDiscount
{
    QString code;
    int percent = 0;
    QList<qint64> planIds;
};

// The plan's own discount (a discount price above 0 and below the price), then the code's
// percentage of that price for a covered plan, truncated; never below 0.
PriceInfo calculatePrice(const SubscriptionPlan &plan, const AppliedDiscount &discount);
// ASCII digits with "," between groups of three; negative amounts read 0.
QString formatToman(qint64 amount);
// "اشتراک N روزه", else the trimmed name, else "پلن اشتراک".
QString planLabel(const SubscriptionPlan &plan);
// The banner: the days left, else the offer's top message, else the invitation to buy.
QString statusMessage(qint64 daysLeft, const QString &topMessage);

// The application address of a stored home payload ("app_url" or "appUrl", at the root or in
// "data"), without trailing slashes, followed by "/?buy_subscriptions_application=on"; empty
// when there is none or the payload is not a JSON object.
QString fallbackPayUrlFromHomePayload(const std::optional<QString> &homePayload);

// The payment address of a plan: the offer's address (else the stored payload's), its query kept in
// order with "subscriptionsID", "plan", "userID" and, with an applied code, "code" set (names
// already present keep their place), every name and value encoded as a form field. Empty without
// an address, without a valid session, or when the address cannot be read.
QString buildPaymentUrl(const QString &payUrl, const std::optional<QString> &homePayload, const SubscriptionPlan &plan,
                        const std::optional<Session> &session, const QString &appliedCode);

} // namespace PurchaseRules
