// Subscription plans on sale and discount codes.
#include "core/services/desktop_api_service.h"

#include "core/json/lenient.h"
#include "core/json/json_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace json = boost::json;
using namespace Lenient;

namespace {

using Endpoint = DesktopApiService::Endpoint;

// Both coroutines take the same path: they fill RequestParts, await send with one of these
// endpoints and give the reply text to a parser that does no network work. The parsers accept
// several reply shapes, looking for a value at the root and under "data" and trying several
// spellings of its key. Plan ids below 1 are dropped in both the plan list and the discount's id
// list. A reply that cannot be read gives an empty SubscribersResponse, or a failed
// DiscountApplyResult with the invalid-reply message.
const Endpoint kSubscribers{QStringLiteral("GET"), {QStringLiteral("/subscribers")}};
const Endpoint kDiscount{QStringLiteral("POST"), {QStringLiteral("/discount")}};

// Returns an empty list for a null pointer or for a value that is not an array, so callers need no
// check of their own. Plans keep the order of the reply.
QList<SubscriptionPlan> parseSubscriptionPlans(const json::value *value)
{
    QList<SubscriptionPlan> plans;
    const json::array *list = value ? value->if_array() : nullptr;
    if (!list)
        return plans;
    for (const json::value &element : *list) {
        const json::object *entry = asMap(&element);
        if (!entry)
            continue;
        SubscriptionPlan plan;
        plan.planId = readGroupedInt(pickValue(entry, {"ID", "id", "planID", "planId"})).value_or(0);
        // A missing or unreadable id became 0 above, so this one test drops it together with zero
        // and negative ids. A missing duration or price does not drop the plan; it stays 0.
        if (plan.planId < 1)
            continue;
        plan.name = readRawText(pickValue(entry, {"name"})).trimmed();
        plan.durationDays = readGroupedInt(pickValue(entry, {"duration", "days", "day"})).value_or(0);
        plan.price = readGroupedInt(pickValue(entry, {"price"})).value_or(0);
        plan.discountPrice = readGroupedInt(pickValue(entry, {"DiscountPrice", "discountPrice"})).value_or(0);
        plans.append(plan);
    }
    return plans;
}

// Gives none, not 0, when no number can be found, so that readPercent can go on to its next key.
std::optional<qint64> toPercentInt(const json::value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_number())
        return readInt(value);
    const QString text = Digits::toAscii(JsonText::textForm(*value)).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // The whole text is tried as an integer first, and the pattern search below runs only when
    // that fails.
    const json::value whole = JsonText::toJsonString(text);
    if (const auto n = readInt(&whole))
        return n;
    // Takes the first run of digits inside other text: "25% off" gives 25, and "12.5%" gives 12
    // because the run ends at the point.
    static const QRegularExpression digitsRun(QStringLiteral("-?[0-9]+"));
    const auto match = digitsRun.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const json::value run = JsonText::toJsonString(match.captured(0));
    return readInt(&run);
}

std::optional<qint64> readPercent(const json::object *map)
{
    if (!map)
        return std::nullopt;
    // The order is the priority. A key that is present but holds no number does not end the
    // search, so "percentage": "none" with "percent": 30 gives 30.
    for (const std::string_view key :
         {"percentage", "discountPercent", "discount_percentage", "percent", "off_percent", "discount"}) {
        if (const auto n = toPercentInt(JsonText::find(*map, key)))
            return n;
    }
    return std::nullopt;
}

// The one gate into the id list: it refuses none, ids below 1 and ids already held. Callers can
// therefore pass 0 for unreadable text and can scan overlapping keys freely.
void addPlanId(QList<qint64> &ids, std::optional<qint64> id)
{
    if (id && *id >= 1 && !ids.contains(*id))
        ids.append(*id);
}

// Accepts one id or many, as a number, a text, an object or an array of these. Arrays are handled
// by recursion, so nested ones are flattened into the same list, in order of first appearance.
void appendSubscriptionIds(QList<qint64> &ids, const json::value *value)
{
    if (!value || value->is_null())
        return;
    if (const json::array *list = value->if_array()) {
        for (const json::value &element : *list)
            appendSubscriptionIds(ids, &element);
        return;
    }
    if (const json::object *map = value->if_object()) {
        addPlanId(ids, readGroupedInt(pickValue(map, {"ID", "id", "planID", "planId", "subscriptionsID"})));
        return;
    }
    if (value->is_number()) {
        addPlanId(ids, readInt(value));
        return;
    }
    const QString text = Digits::toAscii(JsonText::textForm(*value)).trimmed();
    if (text.isEmpty())
        return;
    // Text that is not an integer becomes 0, which addPlanId then refuses.
    const auto readInteger = [](const QString &piece) {
        const json::value v = JsonText::toJsonString(piece.trimmed());
        return readInt(&v).value_or(0);
    };
    // Text may hold several ids: "3, 5,3" splits into 3, 5 and 3 and adds 3 and 5. The pattern
    // takes a comma and the spaces around it as one separator.
    if (text.contains(u',') || text.contains(u' ')) {
        static const QRegularExpression separators(QStringLiteral("[, ]+"));
        for (const QString &piece : text.split(separators))
            addPlanId(ids, readInteger(piece));
        return;
    }
    addPlanId(ids, readInteger(text));
}

} // namespace

// A bare array is taken as the plan list itself, and the other fields keep their defaults. For an
// object, the plan list and the other fields are looked up separately, so a reply without plans
// can still give a pay link, days left or a message.
SubscribersResponse DesktopApiService::parseSubscribers(const QString &body)
{
    SubscribersResponse response;
    const auto decoded = decodeDynamic(body);
    if (decoded && decoded->is_array()) {
        response.plans = parseSubscriptionPlans(&*decoded);
        return response;
    }
    // root, data and the candidates below point into decoded, which must stay alive until the
    // response is filled.
    const json::object *root = asMap(decoded ? &*decoded : nullptr);
    if (!root)
        return response;
    const json::object *data = asMap(JsonText::find(*root, "data"));
    const json::value *candidates[] = {JsonText::find(*root, "subscriptions"),
                                       data ? JsonText::find(*data, "subscriptions") : nullptr,
                                       JsonText::find(*root, "plans"), data ? JsonText::find(*data, "plans") : nullptr};
    // The first candidate that is an array wins, even an empty one. A "subscriptions" that is not
    // an array is passed over and "plans" still gets its turn.
    for (const json::value *candidate : candidates) {
        if (candidate && candidate->is_array()) {
            response.plans = parseSubscriptionPlans(candidate);
            break;
        }
    }
    auto payUrl = pickString(root, {"payurl", "payUrl", "pay_url"});
    if (!payUrl)
        payUrl = pickString(data, {"payurl", "payUrl", "pay_url"});
    response.payUrl = payUrl.value_or(QString());
    const json::value *days = pickValue(root, {"days"});
    if (!days)
        days = pickValue(data, {"days"});
    response.daysLeft = readGroupedInt(days);
    response.topMessage = pickString(root, {"topmessage", "topMessage"});
    if (!response.topMessage)
        response.topMessage = pickString(data, {"topmessage", "topMessage"});
    return response;
}

DiscountApplyResult DesktopApiService::parseDiscount(const QString &body)
{
    const auto root = decodeObject(body);
    if (!root)
        return DiscountApplyResult{false, DesktopApiService::kInvalidReply, 0, {}};
    const json::object *data = asMap(JsonText::find(*root, "data"));
    DiscountApplyResult result;
    // Success at either level is enough: "data" is asked when the root has no flag or one that
    // reads as false.
    result.ok = readFlag(pickValue(&*root, {"success", "flag"}));
    if (!result.ok)
        result.ok = readFlag(pickValue(data, {"success", "flag"}));
    result.message = pickString(&*root, {"message", "msg"});
    if (!result.message)
        result.message = pickString(data, {"message", "msg"});
    auto percent = readPercent(&*root);
    if (!percent)
        percent = readPercent(data);
    // Keeps the percentage between 0 and 100: 150 becomes 100, -5 becomes 0, and a reply without
    // one gives 0.
    result.percent = int(std::clamp<qint64>(percent.value_or(0), 0, 100));
    const json::object *holders[] = {&*root, data};
    // Unlike the plan list above, nothing stops at the first hit: ids from all these keys in both
    // objects are merged, and addPlanId removes the repeats.
    for (const json::object *holder : holders) {
        if (!holder)
            continue;
        for (const std::string_view key :
             {"subscriptions", "subscription_ids", "subscriptionsID", "plans", "planID", "planId"})
            appendSubscriptionIds(result.planIds, JsonText::find(*holder, key));
    }
    return result;
}

// Works signed out as well: the user id and session headers are added only for a valid session.
QCoro::Task<SubscribersResponse> DesktopApiService::fetchSubscribers(QString apiBase, std::optional<Session> session)
{
    RequestParts parts;
    parts.query = {{QStringLiteral("platform"), QStringLiteral("win")}};
    if (session && session->isValid()) {
        parts.query.append({QStringLiteral("user_id"), QString::number(session->userId)});
        parts.headers = sessionHeaders(*session);
    }
    const QString reply = co_await send(kSubscribers, apiBase, std::move(parts));
    co_return parseSubscribers(reply);
}

QCoro::Task<DiscountApplyResult> DesktopApiService::applyDiscount(QString apiBase, QString code, qint64 planId,
                                                                  Session session)
{
    // Trimming removes blanks around a pasted code. The user is named in the body as well as by
    // the session headers.
    json::object body;
    body["code"] = JsonText::toJsonString(code.trimmed());
    body["userID"] = session.userId;
    body["planID"] = planId;
    RequestParts parts;
    parts.headers = sessionHeaders(session);
    parts.bodyJson = bodyText(body);
    const QString reply = co_await send(kDiscount, apiBase, std::move(parts));
    co_return parseDiscount(reply);
}
