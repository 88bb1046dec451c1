/*
 * Works out what a purchase page shows and where it sends the browser. The first functions turn a
 * plan, a discount and the days left into prices and texts. The rest build the payment address: a
 * given address is preferred, one found in the home payload stands in for it, and the plan, user
 * and code are then merged into its query. An empty string is the answer whenever no usable
 * address can be made, so callers must test for it.
 */
#include "features/account/rules/purchase_rules.h"

#include "core/network/http_client.h"

#include <QPair>
#include <QUrl>
#include <boost/json.hpp>
#include <algorithm>

namespace json = boost::json;

namespace PurchaseRules {

PriceInfo calculatePrice(const SubscriptionPlan &plan, const AppliedDiscount &discount)
{
    const qint64 base = std::max<qint64>(0, plan.price);
    // The plan's own discount counts only when it is above zero and below the base price. The
    // code's percentage is then taken from that reduced price, and only for plans the code lists.
    const qint64 effective = plan.discountPrice > 0 && plan.discountPrice < base ? plan.discountPrice : base;
    const int percent = std::clamp(discount.percent, 0, 100);
    const qint64 codeReduction = percent > 0 && discount.planIds.contains(plan.planId) ? effective * percent / 100 : 0;
    // Example: price 100000, discount price 80000 and a 10 percent code give reductions of 20000
    // and 8000, so 72000 is left. Integer division drops fractions: 10 percent of 99 is 9.
    const qint64 reduction = std::min(base, (base - effective) + codeReduction);
    return {base, std::max<qint64>(0, base - reduction)};
}

QString formatToman(qint64 amount)
{
    const QString digits = QString::number(std::max<qint64>(0, amount));
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in where the number of digits left is a multiple of three: 1234567 becomes
        // 1,234,567. The test for i > 0 keeps 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

QString planLabel(const SubscriptionPlan &plan)
{
    // A known duration wins over the plan's name; the name is used only when the days are zero or
    // negative.
    if (plan.durationDays > 0)
        return QStringLiteral("اشتراک ") + QString::number(plan.durationDays) + QStringLiteral(" روزه");
    const QString name = plan.name.trimmed();
    return name.isEmpty() ? QStringLiteral("پلن اشتراک") : name;
}

QString statusMessage(qint64 daysLeft, const QString &topMessage)
{
    if (daysLeft > 0)
        return QStringLiteral("شما تا ") + QString::number(daysLeft) + QStringLiteral(" روز آینده اشتراک دارید");
    if (!topMessage.trimmed().isEmpty())
        return topMessage.trimmed();
    return QStringLiteral("با خرید اشتراک، بدون محدودیت تماشا کنید");
}

namespace {

// A present, non-null member as text (numbers and booleans as their JSON text).
std::optional<QString> memberText(const json::object &object, const char *key)
{
    const json::value *v = object.if_contains(key);
    // A null member counts as absent, which lets the caller try the next key. An empty string
    // counts as present and ends that search.
    if (!v || v->is_null())
        return std::nullopt;
    if (v->is_string())
        return QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()));
    return QString::fromStdString(json::serialize(*v));
}

QString formField(const QString &text)
{
    // A real plus sign is already %2B at this point, so the plus written for a space stays
    // unambiguous: "a b+c" becomes "a+b%2Bc".
    return QString::fromLatin1(QUrl::toPercentEncoding(text).replace("%20", "+"));
}

QString fromFormField(const QString &text)
{
    QString spaced = text;
    // Must come before the percent decoding, or a plus that was sent as %2B would turn into a
    // space as well.
    spaced.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(spaced.toUtf8());
}

} // namespace

QString fallbackPayUrlFromHomePayload(const std::optional<QString> &homePayload)
{
    const QString payload = homePayload.value_or(QString()).trimmed();
    if (payload.isEmpty())
        return QString();
    json::error_code error;
    const QByteArray bytes = payload.toUtf8();
    // This overload reports bad JSON through error instead of throwing. The view points into
    // bytes, which therefore has to stay alive during the call.
    const json::value root = json::parse(json::string_view(bytes.constData(), size_t(bytes.size())), error);
    if (error || !root.is_object())
        return QString();
    const json::object &top = root.get_object();
    const json::value *data = top.if_contains("data");
    const json::object *inner = data && data->is_object() ? &data->get_object() : nullptr;
    // Keys at the top level are tried before those inside "data", and app_url before appUrl at
    // each level.
    std::optional<QString> address = memberText(top, "app_url");
    if (!address)
        address = memberText(top, "appUrl");
    if (!address && inner)
        address = memberText(*inner, "app_url");
    if (!address && inner)
        address = memberText(*inner, "appUrl");
    QString trimmed = address.value_or(QString()).trimmed();
    // All trailing slashes go, so the path added below starts with exactly one.
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    // The browser is sent to a web page only.
    if (trimmed.isEmpty() || !HttpClient::isWebAddress(QUrl(trimmed, QUrl::StrictMode)))
        return QString();
    return trimmed + QStringLiteral("/?buy_subscriptions_application=on");
}

QString buildPaymentUrl(const QString &payUrl, const std::optional<QString> &homePayload, const SubscriptionPlan &plan,
                        const std::optional<Session> &session, const QString &appliedCode)
{
    QString base = payUrl.trimmed();
    if (base.isEmpty())
        base = fallbackPayUrlFromHomePayload(homePayload);
    // A payment address is built only for a valid session, since the user's id becomes part of it.
    if (base.isEmpty() || !session || !session->isValid())
        return QString();
    QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || !HttpClient::isWebAddress(url))
        return QString();

    // The query's parameters in order, one value per name (a repeated name keeps its first place).
    QList<QPair<QString, QString>> query;
    const auto set = [&query](const QString &name, const QString &value) {
        // Replacing in place keeps names unique: "plan=1&a=2&plan=3" is read as plan=3, a=2. For
        // plan id 7 the plan entry then becomes 7 in its first place, and subscriptionsID is
        // appended.
        for (auto &entry : query) {
            if (entry.first == name) {
                entry.second = value;
                return;
            }
        }
        query.append({name, value});
    };
    // Split while still encoded, so an & or = inside a value, written %26 or %3D, does not break
    // it apart.
    const QString raw = url.query(QUrl::FullyEncoded);
    for (const QString &part : raw.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Only the first = separates: "a=b=c" gives the name a and the value "b=c". A part without
        // one gets an empty value.
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        set(fromFormField(eq < 0 ? part : part.left(eq)), eq < 0 ? QString() : fromFormField(part.mid(eq + 1)));
    }
    // Set after the address's own parameters, so these values override any of the same name there.
    // The same id goes out under both names.
    const QString planId = QString::number(plan.planId);
    set(QStringLiteral("subscriptionsID"), planId);
    set(QStringLiteral("plan"), planId);
    set(QStringLiteral("userID"), QString::number(session->userId));
    // With a blank code nothing is set, and a code parameter already in the address stays.
    if (!appliedCode.trimmed().isEmpty())
        set(QStringLiteral("code"), appliedCode.trimmed());

    QStringList encoded;
    for (const auto &[name, value] : query)
        encoded << formField(name) + QLatin1Char('=') + formField(value);
    url.setQuery(encoded.join(QLatin1Char('&')), QUrl::StrictMode);
    if (!url.isValid())
        return QString();
    return url.toString(QUrl::FullyEncoded);
}

} // namespace PurchaseRules
