// The player's services: play settings, storing one setting, play-position reports, the trailer.
#include "features/title/services/single_service_readers.h"

#include "core/json/format_error.h"
#include "core/json/json_text.h"
#include "core/network/tarvio_api_client.h"

using namespace CatalogueReaders;
using namespace SingleReaders;

namespace {

// These are the same eleven spellings that _parsePlaysetPayload reads. A spelling read there but
// absent here would leave a bare settings object unrecognised when it carries nothing else.
constexpr Keys kSettingKeys = {"quality", "app_quality", "size_subtitle", "app_size_subtitle", "color_subtitle",
                               "app_color_subtitle", "bg_subtitle", "app_bg_subtitle", "subtitle_size",
                               "subtitle_color", "subtitle_bg"};

// Presence is enough, since the value isn't looked at: {"quality": null} still counts as a
// settings object.
bool holdsSetting(const Object &o)
{
    for (const auto key : kSettingKeys) {
        if (o.contains(boost::json::string_view(key.data(), key.size())))
            return true;
    }
    return false;
}

// Sends the one id under both spellings, "userID" and "userId"; _savePlaysetByKey repeats the pair
// in its body.
OrderedTextMap userQuery(qint64 userId)
{
    OrderedTextMap query;
    query.append({QStringLiteral("userID"), QString::number(userId)});
    query.append({QStringLiteral("userId"), QString::number(userId)});
    return query;
}

} // namespace

// Reads the play settings from /getPlaySet and falls back to /userData when that answers HTTP_404.
// No session, an API failure or an unreadable body gives nullopt; other exceptions reach the
// awaiting code. The parameters are taken by value, so the coroutine keeps its own copies across
// each suspension.
QCoro::Task<std::optional<SinglePlaysetData>> SingleService::_fetchPlayset(SingleService self, QString apiBase)
{
    const Caller caller = co_await self._caller();
    if (!caller.validSession)
        co_return std::nullopt;
    auto client = self._makeClient();
    std::optional<SinglePlaysetData> result;
    // Carries an unexpected exception past the try block, because C++ forbids co_await inside a
    // catch handler and the client still has to be disposed of.
    std::exception_ptr error;
    try {
        SignedRequestInput first = _input(apiBase, QStringLiteral("/getPlaySet"), QStringLiteral("GET"), caller,
                                          userQuery(caller.userId), std::nullopt);
        std::optional<QString> body;
        try {
            body = co_await client->signedRequest(std::move(first));
        } catch (const TarvioApiException &e) {
            // Other codes go on to the outer handler, which turns them into nullopt without asking
            // /userData.
            if (e.code != u"HTTP_404")
                throw;
        }
        // The body is still empty here only after a 404. The second request stands outside the
        // handler since it has to be awaited; if it fails too, the outer catch gives nullopt.
        if (!body) {
            SignedRequestInput second = _input(apiBase, QStringLiteral("/userData"), QStringLiteral("GET"), caller,
                                               userQuery(caller.userId), std::nullopt);
            body = co_await client->signedRequest(std::move(second));
        }
        result = _parsePlaysetPayload(*body);
    } catch (const TarvioApiException &) {
        result = std::nullopt;
    } catch (const FormatError &) {
        result = std::nullopt;
    } catch (...) {
        error = std::current_exception();
    }
    // Reached on success and failure alike, so the client is disposed of before the stored
    // exception is thrown again.
    co_await self._dispose(std::move(client));
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

// Stores one setting under its key. Without a valid session nothing is sent, and a failed request
// ends here, so the awaiting code can't tell whether the setting was stored.
QCoro::Task<> SingleService::_savePlaysetByKey(SingleService self, QString apiBase, QString key, QString value)
{
    const Caller caller = co_await self._caller();
    if (!caller.validSession)
        co_return;
    auto client = self._makeClient();
    try {
        Object body;
        body["userID"] = caller.userId;
        body["userId"] = caller.userId;
        body["key"] = JsonText::toJsonString(key);
        body["value"] = JsonText::toJsonString(value);
        SignedRequestInput input = _input(apiBase, QStringLiteral("/SavePlaysetByKey"), QStringLiteral("POST"), caller,
                                          userQuery(caller.userId), std::move(body));
        co_await client->signedRequest(std::move(input));
    } catch (...) {
        // The player keeps its setting either way; nothing is reported.
    }
    // Stands after the handler so that a failed request disposes of its client as well.
    co_await self._dispose(std::move(client));
}

// Reports how far the user has watched. A position of 0 is accepted but a duration of 0 is not: 0
// of 2700 seconds is sent, 0 of 0 is dropped before a client is made. Season, part and quality go
// out unchecked.
QCoro::Task<> SingleService::_savePlayData(SingleService self, QString apiBase, qint64 currentSeconds, qint64 durationSeconds, qint64 part,
                                          qint64 postId, qint64 quality, qint64 season)
{
    const Caller caller = co_await self._caller();
    if (!caller.validSession || postId <= 0 || currentSeconds < 0 || durationSeconds <= 0)
        co_return;
    auto client = self._makeClient();
    try {
        Object body;
        body["userID"] = caller.userId;
        body["postID"] = postId;
        // The two times travel as JSON strings, so 125 seconds becomes "125", while the ids and
        // the quality stay numbers.
        body["current_time"] = JsonText::toJsonString(QString::number(currentSeconds));
        body["duration"] = JsonText::toJsonString(QString::number(durationSeconds));
        body["season"] = season;
        body["part"] = part;
        body["quality"] = quality;
        SignedRequestInput input = _input(apiBase, QStringLiteral("/SavePlayData"), QStringLiteral("POST"), caller, {},
                                          std::move(body));
        co_await client->signedRequest(std::move(input));
    } catch (...) {
        // A lost report only costs the resume position.
    }
    co_await self._dispose(std::move(client));
}

// Unlike the methods above, this one doesn't stop on an invalid session. It holds no client
// either: _request gets the input together with the code-to-message function, the parser and the
// code for a parse failure.
QCoro::Task<OptionalText> SingleService::_fetchTrailerLink(SingleService self, QString apiBase, qint64 postId)
{
    const Caller caller = co_await self._caller();
    SignedRequestInput input = _playLinksInput(apiBase, caller, postId, QStringLiteral("trailer"));
    co_return co_await self._request(std::move(input), &_friendlyDownloadMessageForCode, &_parseTrailerLinkPayload,
                                "TRAILER_PARSE_ERROR");
}

std::optional<SinglePlaysetData> SingleService::_parsePlaysetPayload(const QString &body)
{
    // root and settings point into decoded, so it has to outlive the last read below.
    const Value decoded = JsonText::parse(body);
    const Object *root = asMap(&decoded);
    if (!root)
        return std::nullopt;
    // An object named "playset" wins wherever it stands, tried at the root, then under data, then
    // under result.
    const Object *settings = asMap(*root, "playset");
    if (!settings) {
        if (const Object *data = asMap(*root, "data"))
            settings = asMap(*data, "playset");
    }
    if (!settings) {
        if (const Object *result = asMap(*root, "result"))
            settings = asMap(*result, "playset");
    }
    // A bare object is accepted only when it holds a known key. Without that test an unrelated
    // data object would pass as settings and come out as nothing but defaults.
    if (!settings) {
        if (const Object *data = asMap(*root, "data"); data && holdsSetting(*data))
            settings = data;
    }
    if (!settings && holdsSetting(*root))
        settings = root;
    if (!settings)
        return std::nullopt;

    SinglePlaysetData out;
    // app_quality is asked only when quality gives no integer. A quality of 7 is an integer, so it
    // ends as 0 even beside an app_quality of 2.
    auto number = asInt(*settings, "quality");
    if (!number)
        number = asInt(*settings, "app_quality");
    out.quality = (number == 1 || number == 2) ? int(*number) : 0;
    // Each subtitle setting falls back on its own, so a payload with just a colour keeps that
    // colour and gets the default size and background.
    out.subtitleSize = firstNonBlank(*settings, {"size_subtitle", "app_size_subtitle", "subtitle_size"})
                           .value_or(QStringLiteral("28.96"));
    out.subtitleColor = firstNonBlank(*settings, {"color_subtitle", "app_color_subtitle", "subtitle_color"})
                            .value_or(QStringLiteral("#FFFFFF"));
    out.subtitleBackground = firstNonBlank(*settings, {"bg_subtitle", "app_bg_subtitle", "subtitle_bg"})
                                 .value_or(QStringLiteral("rgba(0, 0, 0, 0.5)"));
    return out;
}

// Finds the trailer's address in a payload that may be a plain text or an object; a status that
// says no ends the search first.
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
        address = asString(node);
    else if (node->is_object())
        address = pickFromMap(node->get_object());
    // The payload gave no address, so the same four keys are tried on the root, where the link may
    // stand beside the payload.
    if (!address && root)
        address = pickFromMap(*root);
    return _resolvePlayableUrl(address);
}
