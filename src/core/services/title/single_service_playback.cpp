// The player's services: play settings, storing one setting, play-position reports, the trailer.
#include "core/services/title/single_service_readers.h"

#include "core/json/format_error.h"
#include "core/json/json_text.h"

using namespace Lenient;
using namespace SingleReaders;

namespace {

// The routes, as data. The play settings move to "/userData" only when "/getPlaySet" is not found.
const DesktopApiService::Endpoint kPlayset{QStringLiteral("GET"),
                                           {QStringLiteral("/getPlaySet"), QStringLiteral("/userData")},
                                           DesktopApiService::RouteFallback::OnNotFound};
// The one playback route here that gets the user in the query as well as in the body;
// _savePlaysetByKey fills both.
const DesktopApiService::Endpoint kSavePlaysetByKey{QStringLiteral("POST"), {QStringLiteral("/SavePlaysetByKey")}};
const DesktopApiService::Endpoint kSavePlayData{QStringLiteral("POST"), {QStringLiteral("/SavePlayData")}};

// Every key that _parsePlaysetPayload reads as a setting. A spelling added to the parser has to be
// added here too, or a flat answer holding only that spelling is taken to have no settings.
constexpr Keys kSettingKeys = {"quality",        "app_quality",        "size_subtitle", "app_size_subtitle",
                               "color_subtitle", "app_color_subtitle", "bg_subtitle",   "app_bg_subtitle",
                               "subtitle_size",  "subtitle_color",     "subtitle_bg"};

// Tells a flat settings object from an unrelated one. The presence of a single known key is
// enough, whatever its value, because the parser has a default for each setting.
bool holdsSetting(const Object &o)
{
    for (const auto key : kSettingKeys) {
        if (o.contains(boost::json::string_view(key.data(), key.size())))
            return true;
    }
    return false;
}

// The same id goes out under two names that differ only in case.
OrderedTextMap userQuery(qint64 userId)
{
    OrderedTextMap query;
    query.append({QStringLiteral("userID"), QString::number(userId)});
    query.append({QStringLiteral("userId"), QString::number(userId)});
    return query;
}

} // namespace

// Without a valid session nothing is leased or sent. A TarvioApiException, a FormatError and an
// answer without settings all give nullopt, so the caller can't tell them apart; any other
// exception reaches it, but only after the lease is released.
QCoro::Task<std::optional<SinglePlaysetData>> SingleService::_fetchPlayset(SingleService self, QString apiBase)
{
    const Caller caller = co_await self._caller();
    if (!caller.validSession)
        co_return std::nullopt;
    Lease lease = self._lease();
    std::optional<SinglePlaysetData> result;
    // Parks an unexpected exception. C++ forbids co_await inside a catch handler, so the awaited
    // release has to come after the try block and the rethrow after the release.
    std::exception_ptr error;
    try {
        const Request request = _input(apiBase, kPlayset, caller, userQuery(caller.userId), std::nullopt);
        const QString body = co_await lease.api->send(request.endpoint, request.apiBase, request.parts);
        result = _parsePlaysetPayload(body);
    } catch (const TarvioApiException &) {
        result = std::nullopt;
    } catch (const FormatError &) {
        result = std::nullopt;
    } catch (...) {
        error = std::current_exception();
    }
    co_await self._release(std::move(lease));
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

// Fire-and-forget: the caller learns nothing about a missing session or a failed send. The catch
// covers building and sending the request, not _caller, _lease or _release, whose exceptions still
// propagate.
QCoro::Task<> SingleService::_savePlaysetByKey(SingleService self, QString apiBase, QString key, QString value)
{
    const Caller caller = co_await self._caller();
    if (!caller.validSession)
        co_return;
    Lease lease = self._lease();
    try {
        Object body;
        body["userID"] = caller.userId;
        body["userId"] = caller.userId;
        body["key"] = JsonText::toJsonString(key);
        body["value"] = JsonText::toJsonString(value);
        Request input = _input(apiBase, kSavePlaysetByKey, caller, userQuery(caller.userId), std::move(body));
        co_await lease.api->send(std::move(input.endpoint), std::move(input.apiBase), std::move(input.parts));
    } catch (...) {
        // The player keeps its setting either way; nothing is reported.
    }
    // Reached after success and failure alike, as the handler above neither returns nor rethrows.
    // An early co_return added between the lease and this line would skip the release.
    co_await self._release(std::move(lease));
}

// Drops reports that can't describe a position: 0 of 5400 seconds is sent, 0 of 0 is not. The
// check comes before the lease, so a dropped report has nothing to release.
QCoro::Task<> SingleService::_savePlayData(SingleService self, QString apiBase, qint64 currentSeconds,
                                           qint64 durationSeconds, qint64 part, qint64 postId, qint64 quality,
                                           qint64 season)
{
    const Caller caller = co_await self._caller();
    if (!caller.validSession || postId <= 0 || currentSeconds < 0 || durationSeconds <= 0)
        co_return;
    Lease lease = self._lease();
    try {
        Object body;
        body["userID"] = caller.userId;
        body["postID"] = postId;
        // The two times travel as JSON strings, so 95 is sent as "95", while the ids, season, part
        // and quality stay numbers.
        body["current_time"] = JsonText::toJsonString(QString::number(currentSeconds));
        body["duration"] = JsonText::toJsonString(QString::number(durationSeconds));
        body["season"] = season;
        body["part"] = part;
        body["quality"] = quality;
        Request input = _input(apiBase, kSavePlayData, caller, {}, std::move(body));
        co_await lease.api->send(std::move(input.endpoint), std::move(input.apiBase), std::move(input.parts));
    } catch (...) {
        // A lost report only costs the resume position.
    }
    co_await self._release(std::move(lease));
}

// Shares the play-links request, with "trailer" as its type. It neither checks the session nor
// takes a lease itself; sending and reading are left to _request, which gets the parser as a
// function.
QCoro::Task<OptionalText> SingleService::_fetchTrailerLink(SingleService self, QString apiBase, qint64 postId)
{
    const Caller caller = co_await self._caller();
    Request input = _playLinksInput(apiBase, caller, postId, QStringLiteral("trailer"));
    co_return co_await self._request(std::move(input), Topic::downloads, &_parseTrailerLinkPayload,
                                     "TRAILER_PARSE_ERROR");
}

// Looks for the settings in a fixed order, first match wins: "playset" at the root, in "data", in
// "result", then "data" itself, then the root itself. Returns nullopt when none of these fits.
std::optional<SinglePlaysetData> SingleService::_parsePlaysetPayload(const QString &body)
{
    const Value decoded = JsonText::parse(body);
    const Object *root = asMap(&decoded);
    if (!root)
        return std::nullopt;
    const Object *settings = asMap(*root, "playset");
    if (!settings) {
        if (const Object *data = asMap(*root, "data"))
            settings = asMap(*data, "playset");
    }
    if (!settings) {
        if (const Object *result = asMap(*root, "result"))
            settings = asMap(*result, "playset");
    }
    // The flat forms come after the named ones, so a stray "quality" next to a "playset" object
    // doesn't hide the real settings.
    if (!settings) {
        if (const Object *data = asMap(*root, "data"); data && holdsSetting(*data))
            settings = data;
    }
    if (!settings && holdsSetting(*root))
        settings = root;
    if (!settings)
        return std::nullopt;

    SinglePlaysetData out;
    // "app_quality" is read only if "quality" gives no number at all. With "quality" 7 and
    // "app_quality" 2 the result is 0, not 2.
    auto number = readIntOrHex(*settings, "quality");
    if (!number)
        number = readIntOrHex(*settings, "app_quality");
    // An empty optional equals neither 1 nor 2, so a missing number also becomes 0 and is never
    // dereferenced.
    out.quality = (number == 1 || number == 2) ? int(*number) : 0;
    // Each subtitle setting falls back on its own: a blank or missing size takes its default
    // without touching the colour or background.
    out.subtitleSize = firstNonBlank(*settings, {"size_subtitle", "app_size_subtitle", "subtitle_size"})
                           .value_or(QStringLiteral("28.96"));
    out.subtitleColor = firstNonBlank(*settings, {"color_subtitle", "app_color_subtitle", "subtitle_color"})
                            .value_or(QStringLiteral("#FFFFFF"));
    out.subtitleBackground = firstNonBlank(*settings, {"bg_subtitle", "app_bg_subtitle", "subtitle_bg"})
                                 .value_or(QStringLiteral("rgba(0, 0, 0, 0.5)"));
    return out;
}

// The payload may be the address itself or an object holding it. A refused status ends the search
// before any address is looked at.
OptionalText SingleService::_parseTrailerLinkPayload(const QString &body)
{
    const Value decoded = JsonText::parse(body);
    const Object *root = asMap(&decoded);
    if (statusSaysNo(root))
        return std::nullopt;
    const auto pickFromMap = [](const Object &o) { return firstNonBlank(o, {"url", "link", "src", "trailer"}); };

    const Value *node = payloadNode(decoded, {"data", "result"});
    OptionalText address;
    if (node->is_string())
        address = readText(node);
    else if (node->is_object())
        address = pickFromMap(node->get_object());
    // Catches an address lying beside the payload: {"data": {"id": 5}, "trailer": "x"} yields "x".
    // The root is null when the answer isn't an object, hence the check.
    if (!address && root)
        address = pickFromMap(*root);
    return _resolvePlayableUrl(address);
}
