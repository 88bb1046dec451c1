// The signed-in user's profile, password and user panel overview.
#include "core/services/desktop_api_service.h"

#include "core/json/lenient.h"
#include "core/json/json_text.h"

#include <algorithm>
#include <cmath>

namespace json = boost::json;
using namespace Lenient;

namespace {

using Endpoint = DesktopApiService::Endpoint;
using RouteFallback = DesktopApiService::RouteFallback;

// The routes of the account calls. A fetch passes its route to send and hands the reply text to a
// parse method, which answers nullopt for a refused or unreadable reply; a save passes its route
// to sendAction and returns that result as it is.
const Endpoint kProfile{QStringLiteral("GET"), {QStringLiteral("/profile")}};
const Endpoint kEditProfile{QStringLiteral("POST"), {QStringLiteral("/editProfile")}};
const Endpoint kChangeProfilePassword{QStringLiteral("POST"), {QStringLiteral("/changeProfilePassword")}};
// Two paths serve the panel, the second as a fallback to the first under the OnNotFound rule. They
// need not answer in the same shape, so parseUserPanel accepts both a nested and a flat reply.
const Endpoint kUserPanel{
    QStringLiteral("GET"), {QStringLiteral("/userPanelData"), QStringLiteral("/userData")}, RouteFallback::OnNotFound};

// Upper bound for the day count. It is applied while the count is still 64-bit, so the later
// narrowing to int cannot overflow: 250000 days become 99999.
constexpr qint64 kMaxDaysLeft = 99'999;
// The subscription gauge is full at this many days.
constexpr double kFullGaugeDays = 30.0;

// Maps English and Persian spellings to "male" or "female" after trimming and lowercasing, so "
// Man " gives "male". Any other text, empty included, gives an empty string, which stands for an
// unknown gender.
QString normalizeGender(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == u"male" || t == u"man" || t == u"m" || t == u"مرد")
        return QStringLiteral("male");
    if (t == u"female" || t == u"woman" || t == u"f" || t == u"زن")
        return QStringLiteral("female");
    return QString();
}

// True for a missing or null status, else the status read as a flag.
bool toStatus(const json::value *value)
{
    return !value || value->is_null() || readFlag(value);
}

// An entry counts as disabled only when it carries a non-null status that reads as false. One
// without a status stays, so a reply has to switch an entry off explicitly.
bool disabledByStatus(const json::object &entry)
{
    const json::value *status = JsonText::find(entry, "status");
    return status && !status->is_null() && !readFlag(status);
}

// Reads both the menu and the social links, since they share one entry shape. A missing value or
// one that is not a list gives an empty result, which parseUserPanel takes as the cue to use the
// default menu.
QList<PanelMenuItem> parsePanelMenuItems(const json::value *value)
{
    QList<PanelMenuItem> items;
    const json::array *list = value ? value->if_array() : nullptr;
    if (!list)
        return items;
    for (const json::value &element : *list) {
        const json::object *entry = asMap(&element);
        if (!entry || disabledByStatus(*entry))
            continue;
        // The label is the one required field; an entry without it is dropped, while the optional
        // fields below may stay unset.
        const auto label = pickString(entry, {"label"});
        if (!label)
            continue;
        PanelMenuItem item;
        // The key falls back to the screen and then to a made-up name. The number counts the
        // entries kept so far, not the position in the reply: with two items already kept, the
        // next keyless one becomes "item_2" even if others were skipped before it.
        item.key = pickString(entry, {"key"})
                       .value_or(pickString(entry, {"screen"}).value_or(QStringLiteral("item_%1").arg(items.size())));
        item.label = *label;
        item.icon = pickString(entry, {"icon"});
        item.style = pickString(entry, {"style"});
        item.badge = pickString(entry, {"badge"});
        item.screen = pickString(entry, {"screen"});
        item.url = pickString(entry, {"url"});
        items.append(item);
    }
    return items;
}

// The notifications object has a status of its own that switches off the whole block before any
// entry is looked at; then each entry's status is checked in turn.
QList<PanelNotificationItem> parsePanelNotifications(const json::value *value)
{
    QList<PanelNotificationItem> out;
    const json::object *notices = asMap(value);
    if (!notices || !toStatus(JsonText::find(*notices, "status")))
        return out;
    const json::value *items = JsonText::find(*notices, "items");
    if (!items || !items->is_array())
        return out;
    for (const json::value &element : items->get_array()) {
        const json::object *item = asMap(&element);
        if (!item || disabledByStatus(*item))
            continue;
        // Either half is enough for a notice; an entry with neither a label nor a value would show
        // nothing and is left out.
        PanelNotificationItem notice{pickString(item, {"label"}), pickString(item, {"value"})};
        if (notice.label || notice.value)
            out.append(notice);
    }
    return out;
}

// Turns days into a percentage of a full gauge: 15 days give 50, 45 days give 150. The result is
// not limited to 100 here, so callers clamp it, and they cap the days at kMaxDaysLeft first to
// keep the rounded number within int.
int gaugeFromDays(qint64 days)
{
    return int(std::lround(double(days) / kFullGaugeDays * 100.0));
}

// Tries all the keys in the first map before it looks at the second, so a later key in the first
// map beats an earlier key in the second.
std::optional<QString> pickEither(const json::object *first, const json::object *second, Keys keys)
{
    if (auto text = pickString(first, keys))
        return text;
    return pickString(second, keys);
}

// Builds a default menu entry. The screen is the key unless one is given, as for
// "buy_subscription", which opens "purchase". Icon, badge and url stay unset.
PanelMenuItem menuEntry(const QString &key, const QString &label, std::optional<QString> style = std::nullopt,
                        std::optional<QString> screen = std::nullopt)
{
    PanelMenuItem item;
    item.key = key;
    item.label = label;
    item.style = std::move(style);
    item.screen = screen ? screen : key;
    return item;
}

} // namespace

// Returns nullopt for a body that is no JSON object, one that carries a "code" text, or one whose
// status reads as false. A reply without a status is accepted, because the profile fields may sit
// directly in the root.
std::optional<ProfileDetails> DesktopApiService::parseProfileDetails(const QString &body)
{
    const auto root = decodeObject(body);
    if (!root)
        return std::nullopt;
    if (pickString(&*root, {"code"}))
        return std::nullopt;
    if (const json::value *status = JsonText::find(*root, "status"); status && !readFlag(status))
        return std::nullopt;
    const json::object *r = &*root;
    // A missing field becomes an empty string, so a returned profile does not promise that any
    // given field was filled in.
    ProfileDetails p;
    p.firstName = pickString(r, {"first_name"}).value_or(QString());
    p.lastName = pickString(r, {"last_name"}).value_or(QString());
    p.mobile = pickString(r, {"mobile"}).value_or(QString());
    p.gender = normalizeGender(pickString(r, {"gender"}).value_or(QString()));
    p.displayName = pickString(r, {"display_name", "nickname"}).value_or(QString());
    p.email = pickString(r, {"email", "Email"}).value_or(QString());
    return p;
}

// Reads either of two reply shapes into one overview: a nested one with sections for profile,
// subscription, menu and social links, or a flat one with all fields side by side. The shape is
// decided by which keys are present, not by which path answered.
std::optional<UserPanelOverview> DesktopApiService::parseUserPanel(const QString &body)
{
    const auto root = decodeObject(body);
    if (!root)
        return std::nullopt;
    // Only a flag that is present and reads as false rejects the reply; one with none of these
    // keys goes on.
    if (const json::value *flag = pickValue(&*root, {"flag", "status", "success"}); flag && !readFlag(flag))
        return std::nullopt;
    // The payload may be wrapped in "data" or be the root itself. From here on, source is never
    // null.
    const json::object *source = asMap(JsonText::find(*root, "data"));
    if (!source)
        source = &*root;
    UserPanelOverview o;
    // One of these keys is enough to choose the nested shape, whatever its value. A null "menu"
    // therefore still leads there and ends with the default menu.
    const bool nested = JsonText::find(*source, "subscription") || JsonText::find(*source, "menu")
        || JsonText::find(*source, "social") || JsonText::find(*source, "summary");
    if (nested) {
        // A missing section falls back to source, so the lookups below work the same when the
        // fields of that section lie one level higher.
        const json::object *profile = asMap(JsonText::find(*source, "profile"));
        if (!profile)
            profile = source;
        const json::object *subscription = asMap(JsonText::find(*source, "subscription"));
        if (!subscription)
            subscription = source;
        o.userName = pickString(profile, {"userName", "username", "user_login"});
        if (!o.userName)
            o.userName = pickString(source, {"userName", "username"});
        o.displayName = pickString(profile, {"displayName", "display_name", "name"});
        if (!o.displayName)
            o.displayName = pickString(source, {"displayName", "display_name"});
        o.email = pickEither(profile, source, {"email", "user_email"});
        o.isSubscriber = readFlag(pickValue(subscription, {"subscriberStatus", "status"}));
        // Read from the subscription first, then from source, as a separate subscription section
        // may lack the count. A count found in neither becomes 0 below.
        auto days = readGroupedInt(pickValue(subscription, {"dayLeft", "expaireDayLeft"}));
        if (!days)
            days = readGroupedInt(pickValue(source, {"dayLeft", "expaireDayLeft"}));
        // Clamped before the cast: -3 days become 0. The gauge below uses this limited value.
        o.daysLeft = int(std::clamp<qint64>(days.value_or(0), 0, kMaxDaysLeft));
        // A percentage given by the server wins, even when it is 0. Otherwise it is worked out
        // from the days, and only for a subscriber: 12 days give 40, while 45 days give 150 and
        // are cut to 100. Without either it stays 0.
        qint64 percent = 0;
        if (const auto given = readGroupedInt(pickValue(subscription, {"progressPercent"})))
            percent = *given;
        else if (o.isSubscriber && o.daysLeft > 0)
            percent = gaugeFromDays(o.daysLeft);
        o.progressPercent = int(std::clamp<qint64>(percent, 0, 100));
        o.expireDate = pickEither(subscription, source, {"expireDate", "expaireDate"});
        o.notifications = parsePanelNotifications(JsonText::find(*source, "notifications"));
        o.menuItems = parsePanelMenuItems(JsonText::find(*source, "menu"));
        // Also reached when every entry was disabled or had no label. isSubscriber must be set by
        // now, because it picks the wording of the default menu.
        if (o.menuItems.isEmpty())
            o.menuItems = DesktopApiService::defaultPanelMenuItems(o.isSubscriber);
        o.socialLinks = parsePanelMenuItems(JsonText::find(*source, "social"));
        return o;
    }
    // The flat shape. Names and email are looked up in source and then in the root, so they are
    // found even if they stand beside "data" instead of inside it.
    o.userName = pickEither(source, &*root, {"userName", "username", "user_login"});
    o.displayName = pickEither(source, &*root, {"displayName", "display_name", "nickname"});
    o.email = pickEither(source, &*root, {"email", "user_email", "Email"});
    o.isSubscriber = readFlag(pickValue(source, {"subscriberStatus", "isSubscriber"}));
    const qint64 days = readGroupedInt(pickValue(source, {"dayLeft", "expaireDayLeft"})).value_or(0);
    // No percentage is read from the reply in this shape. A subscriber with 10 days left gets 33;
    // without a subscription or days the gauge is 0. The days are capped before gaugeFromDays,
    // whose result must fit an int.
    o.progressPercent =
        o.isSubscriber && days > 0 ? int(std::clamp<qint64>(gaugeFromDays(std::min(days, kMaxDaysLeft)), 1, 100)) : 0;
    o.daysLeft = int(std::clamp<qint64>(days, 0, kMaxDaysLeft));
    o.expireDate = pickString(source, {"expireDate", "expaireDate"});
    o.notifications = parsePanelNotifications(JsonText::find(*source, "notifications"));
    // This shape carries no menu, so the default one is used and the social links are left
    // unfilled.
    o.menuItems = DesktopApiService::defaultPanelMenuItems(o.isSubscriber);
    return o;
}

// The menu for replies that bring none. The subscription only changes the first label, renew for a
// subscriber and buy for others; keys, screens and order stay the same, so code that acts on a key
// need not know the state.
QList<PanelMenuItem> DesktopApiService::defaultPanelMenuItems(bool isSubscriber)
{
    return {
        menuEntry(QStringLiteral("buy_subscription"),
                  isSubscriber ? QStringLiteral("تمدید اشتراک") : QStringLiteral("خرید اشتراک"),
                  QStringLiteral("primary"), QStringLiteral("purchase")),
        menuEntry(QStringLiteral("purchase_history"), QStringLiteral("سوابق خرید")),
        menuEntry(QStringLiteral("tickets"), QStringLiteral("تیکت ها")),
        menuEntry(QStringLiteral("watch_history"), QStringLiteral("سابقه تماشا")),
        menuEntry(QStringLiteral("requests"), QStringLiteral("درخواست ها")),
        menuEntry(QStringLiteral("lists"), QStringLiteral("لیست ها")),
        menuEntry(QStringLiteral("play_settings"), QStringLiteral("تنظیمات پخش آنلاین")),
        menuEntry(QStringLiteral("edit_profile"), QStringLiteral("ویرایش اطلاعات")),
        menuEntry(QStringLiteral("logout"), QStringLiteral("خروج از حساب کاربری"), QStringLiteral("danger")),
    };
}

QCoro::Task<std::optional<ProfileDetails>> DesktopApiService::fetchProfileDetails(QString apiBase, Session session)
{
    const QString reply = co_await send(kProfile, apiBase, userParts(session));
    co_return parseProfileDetails(reply);
}

// Sends the whole profile at once. Blank fields go out as empty text instead of being left out, so
// a caller should pass the current value of each field it does not mean to change. The arguments
// are taken by value because the coroutine outlives the call that starts it.
QCoro::Task<SimpleActionResult> DesktopApiService::saveProfileDetails(QString apiBase, QString displayName,
                                                                      QString email, QString firstName, QString gender,
                                                                      QString lastName, QString mobile, Session session)
{
    json::object body;
    body["userID"] = session.userId;
    body["first_name"] = JsonText::toJsonString(firstName.trimmed());
    body["last_name"] = JsonText::toJsonString(lastName.trimmed());
    body["mobile"] = JsonText::toJsonString(mobile.trimmed());
    body["gender"] = JsonText::toJsonString(gender.trimmed());
    body["display_name"] = JsonText::toJsonString(displayName.trimmed());
    // The address goes out under both spellings, matching the two that parseProfileDetails reads.
    body["Email"] = JsonText::toJsonString(email.trimmed());
    body["email"] = JsonText::toJsonString(email.trimmed());
    RequestParts parts = userParts(session);
    parts.bodyJson = bodyText(body);
    co_return co_await sendAction(kEditProfile, apiBase, std::move(parts), session);
}

// Both passwords are sent exactly as typed. Unlike the profile fields they are not trimmed, since
// a space at either end may be part of the password.
QCoro::Task<SimpleActionResult> DesktopApiService::changeProfilePassword(QString apiBase, QString newPassword,
                                                                         QString repeatedPassword, Session session)
{
    json::object body;
    body["userID"] = session.userId;
    body["password"] = JsonText::toJsonString(newPassword);
    // The repetition is sent under two key names with the same value; keep them in step.
    body["repeat_password"] = JsonText::toJsonString(repeatedPassword);
    body["password_repeat"] = JsonText::toJsonString(repeatedPassword);
    RequestParts parts = userParts(session);
    parts.bodyJson = bodyText(body);
    co_return co_await sendAction(kChangeProfilePassword, apiBase, std::move(parts), session);
}

// Yields nullopt when the reply cannot be read as a panel; an exception thrown by send passes on
// to the awaiting caller.
QCoro::Task<std::optional<UserPanelOverview>> DesktopApiService::fetchUserPanel(QString apiBase, Session session)
{
    const QString reply = co_await send(kUserPanel, apiBase, userParts(session));
    co_return parseUserPanel(reply);
}
