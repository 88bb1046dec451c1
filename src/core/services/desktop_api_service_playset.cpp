// The signed-in user's play settings: preferred quality and the look of subtitles.
#include "core/services/desktop_api_service.h"

#include "core/json/lenient.h"
#include "core/json/json_text.h"

namespace json = boost::json;
using namespace Lenient;

namespace {

using Endpoint = DesktopApiService::Endpoint;
using RouteFallback = DesktopApiService::RouteFallback;

// Reading and saving are separate round trips that share no state here: fetchPlayset returns the
// settings as a PlaysetState, and savePlaysetByKey sends one key with its value. parsePlayset
// first finds the object that holds the settings, then reads each field under several key names
// and fills gaps with defaults. No settings object gives none, which a caller can tell apart from
// settings that are all defaults.
const Endpoint kGetPlayset{
    QStringLiteral("GET"), {QStringLiteral("/getPlaySet"), QStringLiteral("/userData")}, RouteFallback::OnNotFound};
const Endpoint kSavePlayset{QStringLiteral("POST"), {QStringLiteral("/SavePlaysetByKey")}};

// Used to recognise a settings object that has no "playset" wrapper. A new key name read in
// parsePlayset belongs here too, or a bare object holding just that key is not found.
constexpr std::string_view kSettingKeys[] = {
    "quality",     "app_quality",     "size_subtitle", "app_size_subtitle", "color_subtitle", "app_color_subtitle",
    "bg_subtitle", "app_bg_subtitle", "subtitle_size", "subtitle_color",    "subtitle_bg"};

// One known key is enough, and its value is not examined here.
bool hasSettingKey(const json::object *map)
{
    if (!map)
        return false;
    for (const std::string_view key : kSettingKeys)
        if (JsonText::find(*map, key))
            return true;
    return false;
}

const json::object *playsetOf(const json::object *holder)
{
    return holder ? asMap(JsonText::find(*holder, "playset")) : nullptr;
}

} // namespace

std::optional<PlaysetState> DesktopApiService::parsePlayset(const QString &body)
{
    const auto decoded = decodeDynamic(body);
    const json::object *root = asMap(decoded ? &*decoded : nullptr);
    if (!root)
        return std::nullopt;
    const json::object *data = asMap(JsonText::find(*root, "data"));
    const json::object *result = asMap(JsonText::find(*root, "result"));
    // An explicit "playset" object wins wherever it is, searched in the order root, "data",
    // "result". Only when there is none may "data", and then the root, serve as the settings
    // itself, and then it must hold a known key, so that an unrelated reply is not read as
    // settings.
    const json::object *settings = playsetOf(root);
    if (!settings)
        settings = playsetOf(data);
    if (!settings)
        settings = playsetOf(result);
    if (!settings && hasSettingKey(data))
        settings = data;
    if (!settings && hasSettingKey(root))
        settings = root;
    if (!settings)
        return std::nullopt;

    PlaysetState state;
    auto quality = readGroupedInt(JsonText::find(*settings, "quality"));
    if (!quality)
        quality = readGroupedInt(JsonText::find(*settings, "app_quality"));
    // Only 1 and 2 are kept, and anything else becomes 0. "app_quality" is a stand-by for an
    // unreadable "quality", not for one out of range: "quality": 7 with "app_quality": 2 gives 0.
    state.quality = quality == 1 || quality == 2 ? int(*quality) : 0;
    // Takes the fallback looks from PlaysetState's own initial values, so they are not repeated
    // here.
    const PlaysetState defaults;
    state.subtitleSize = firstNonBlank(*settings, {"size_subtitle", "app_size_subtitle", "subtitle_size"})
                             .value_or(defaults.subtitleSize);
    state.subtitleColor = firstNonBlank(*settings, {"color_subtitle", "app_color_subtitle", "subtitle_color"})
                              .value_or(defaults.subtitleColor);
    state.subtitleBackground = firstNonBlank(*settings, {"bg_subtitle", "app_bg_subtitle", "subtitle_bg"})
                                   .value_or(defaults.subtitleBackground);
    return state;
}

// Assumes success unless told otherwise: a reply that is not an object, or has none of the three
// keys, counts as saved. One key that is present and reads as false is enough for failure,
// whatever the others say.
bool DesktopApiService::parsePlaysetSaveOk(const QString &body)
{
    const auto root = decodeObject(body);
    if (!root)
        return true;
    for (const std::string_view key : {"flag", "status", "success"}) {
        const json::value *v = JsonText::find(*root, key);
        if (v && !readFlag(v))
            return false;
    }
    return true;
}

QCoro::Task<std::optional<PlaysetState>> DesktopApiService::fetchPlayset(QString apiBase, Session session)
{
    const QString reply = co_await send(kGetPlayset, apiBase, userParts(session));
    co_return parsePlayset(reply);
}

// The value travels as text whatever the setting, so a quality of 2 goes out as "2".
QCoro::Task<bool> DesktopApiService::savePlaysetByKey(QString apiBase, QString key, QString value, Session session)
{
    json::object body;
    body["userID"] = session.userId;
    body["key"] = JsonText::toJsonString(key);
    body["value"] = JsonText::toJsonString(value);
    RequestParts parts = userParts(session);
    parts.bodyJson = bodyText(body);
    const QString reply = co_await send(kSavePlayset, apiBase, std::move(parts));
    co_return parsePlaysetSaveOk(reply);
}
