// The archive query and its filter vocabularies; the watchlist and the watch history.
#include "core/services/desktop_api_service.h"

#include "core/json/lenient.h"
#include "core/services/desktop_api_subtitle.h"
#include "core/json/json_text.h"

#include <algorithm>
#include <cmath>

namespace json = boost::json;
using namespace Lenient;

namespace {

using Endpoint = DesktopApiService::Endpoint;

// Each Endpoint holds a method and its candidate paths; the archive query, taxonomy and watchlist
// toggle name a single path, so these have no alternative route.
const Endpoint kQuery{QStringLiteral("GET"), {QStringLiteral("/query")}};
const Endpoint kTaxonomy{QStringLiteral("GET"), {QStringLiteral("/taxTv")}};
const Endpoint kToggleWatchlist{QStringLiteral("POST"), {QStringLiteral("/AddToWatchlist")}};
// The page size of 40 is read twice, by the request in fetchWatchlist and by pageByFill when it
// judges whether the page is full, so keep both tied to this one value.
const Endpoint kWatchlist{
    QStringLiteral("GET"), {QStringLiteral("/watchlist")}, {}, QStringLiteral("ENDPOINT_UNAVAILABLE"), 40};
const Endpoint kHistory{
    QStringLiteral("GET"), {QStringLiteral("/onlinelist")}, {}, QStringLiteral("ENDPOINT_UNAVAILABLE"), 40};
const Endpoint kRemoveFromHistory{QStringLiteral("POST"), {QStringLiteral("/removeFromOnline")}};

const QString kUntitled = QStringLiteral("بدون عنوان");

// Yields nothing when the value is not an object, or when it has neither a title nor a usable
// option. A title alone is enough to keep the section, with an empty option list.
std::optional<TaxonomySection> parseTaxonomySection(const json::value *value)
{
    const json::object *map = asMap(value);
    if (!map)
        return std::nullopt;
    TaxonomySection section;
    section.title = readRawText(JsonText::find(*map, "title")).trimmed();
    if (const json::value *items = JsonText::find(*map, "items"); items && items->is_array()) {
        for (const json::value &element : items->get_array()) {
            const json::object *entry = asMap(&element);
            if (!entry)
                continue;
            const auto name = pickString(entry, {"name"});
            const auto slug = pickString(entry, {"slug"});
            // One of the two is enough: a slug without a name is still kept.
            if (!name && !slug)
                continue;
            const auto termId = pickString(entry, {"term_id", "termId", "id"});
            // The slug wins and the term id stands in for it. An entry with term_id "7" and name
            // "Drama" becomes the option "7"/"Drama"; with a name alone the first member stays
            // unset.
            section.options.append(TaxonomyOption{slug ? slug : termId, name});
        }
    }
    if (section.title.isEmpty() && section.options.isEmpty())
        return std::nullopt;
    return section;
}

// The object a watchlist reply speaks through: "data", else "result", else the root.
const json::object *watchlistHolder(const json::object &root)
{
    // Only an object counts here, so a reply such as {"data": [], "result": {...}} is read through
    // "result". The pointer returned points into root, which must outlive it.
    if (const json::object *data = asMap(JsonText::find(root, "data")))
        return data;
    if (const json::object *result = asMap(JsonText::find(root, "result")))
        return result;
    return &root;
}

// Lower-cased and trimmed, so callers compare against lower-case words only; " Added " matches
// "added".
QString flagWord(const json::object &holder)
{
    return readRawText(JsonText::find(holder, "flag")).trimmed().toLower();
}

// Tries a bare array, then an array under "items", then one under "data", and last the object's
// own members. The list holds pointers into the decoded document, so that document must stay alive
// while the list is walked.
std::optional<ValueList> extractHistoryList(const json::value *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_array())
        return extractListRoot(value);
    const json::object *map = asMap(value);
    if (!map)
        return std::nullopt;
    for (const std::string_view key : {"items", "data"}) {
        const json::value *v = JsonText::find(*map, key);
        if (v && v->is_array())
            return extractListRoot(v);
    }
    return numberedMapsInOrder(map);
}

} // namespace

// Only an undecodable body gives no result. Each section is parsed on its own, so a missing or
// malformed one is left unset without costing the others.
std::optional<TaxonomyData> DesktopApiService::parseTaxonomy(const QString &body)
{
    const auto root = decodeObject(body);
    if (!root)
        return std::nullopt;
    TaxonomyData data;
    data.category = parseTaxonomySection(JsonText::find(*root, "category"));
    data.genre = parseTaxonomySection(JsonText::find(*root, "genre"));
    data.seriesGenre = parseTaxonomySection(JsonText::find(*root, "genreseries"));
    data.country = parseTaxonomySection(JsonText::find(*root, "country"));
    data.language = parseTaxonomySection(JsonText::find(*root, "language"));
    return data;
}

// Has three outcomes: on the list, off it, or not stated. The last lets toggleWatchlist fall back
// on what it already knows.
std::optional<bool> DesktopApiService::parseWatchlistState(const QString &body)
{
    const auto root = decodeObject(body);
    if (!root)
        return std::nullopt;
    const json::object *holder = watchlistHolder(*root);
    // The first key found settles the answer, and the flag word is then not consulted.
    for (const std::string_view key : {"watchlist", "Watchlist", "in_watchlist", "inWatchlist"})
        if (const json::value *v = JsonText::find(*holder, key))
            return readFlag(v);
    const QString flag = flagWord(*holder);
    if (flag == u"add" || flag == u"added" || flag == u"on")
        return true;
    if (flag == u"remove" || flag == u"removed" || flag == u"off")
        return false;
    return std::nullopt;
}

// The toggle request names no direction, so the reply has to show whether the title went off the
// list. An explicit "watchlist" value decides first; otherwise "add" or "added" means it was put
// on instead, and another word or none counts as removed.
bool DesktopApiService::parseWatchlistRemoval(const QString &body)
{
    const auto root = decodeObject(body);
    if (!root)
        return true;
    const json::object *holder = watchlistHolder(*root);
    if (const json::value *v = JsonText::find(*holder, "watchlist"))
        return !readFlag(v);
    const QString flag = flagWord(*holder);
    return flag != u"add" && flag != u"added";
}

QList<HistoryMediaItem> DesktopApiService::parseHistoryItems(const QString &body)
{
    QList<HistoryMediaItem> items;
    const auto decoded = decodeDynamic(body);
    const auto list = extractHistoryList(decoded ? &*decoded : nullptr);
    if (!list)
        return items;
    for (const auto &[entry, postId] : entriesWithIds(*list, {"postID", "post_id", "postid"})) {
        // A history entry must have a picture under one of these keys; without one it is left out
        // of the result.
        const auto image = pickFirstText(entry, {"thumb", "thumbnail", "poster", "bgback"});
        if (!image)
            continue;
        HistoryMediaItem item;
        item.postId = postId;
        const auto objectId = readInt(pickValue(entry, {"objectID", "ID"}));
        // An object id that is missing, unreadable or below 1 is replaced by the post id: objectID
        // 0 with post 512 gives 512.
        item.objectId = objectId && *objectId >= 1 ? *objectId : postId;
        item.title =
            pickFirstText(entry, {"title", "PlayerTitle", "postTitle", "fa_title", "name"}).value_or(kUntitled);
        auto progress = readReal(pickValue(entry, {"progress", "width"}));
        // A stated percentage wins. Otherwise it is worked out from the position: 30 of 120 gives
        // 25.0. The duration test prevents division by zero, and a missing part gives 0.
        if (!progress) {
            const auto current = readReal(pickValue(entry, {"current_time"}));
            const auto duration = readReal(pickValue(entry, {"duration"}));
            progress = current && duration && *duration > 0 ? *current / *duration * 100.0 : 0.0;
        }
        // Clamping comes first so that the cast to int stays within 0 to 100. Adding 0.5 before
        // the floor rounds halves up: 12.5 becomes 13, and 140 becomes 100.
        item.progressPercent = int(std::floor(std::clamp(*progress, 0.0, 100.0) + 0.5));
        item.imageUrl = *image;
        items.append(item);
    }
    return items;
}

// Serves both the archive query and the watchlist, so a change of keys here affects both. An
// undecodable body or one without a list gives an empty result.
QList<QueryMediaItem> DesktopApiService::parseQueryItems(const QString &body)
{
    QList<QueryMediaItem> items;
    const auto decoded = decodeDynamic(body);
    const auto list = extractListRoot(decoded ? &*decoded : nullptr);
    if (!list)
        return items;
    for (const auto &[entry, postId] : entriesWithIds(*list, {"postID", "id"})) {
        QueryMediaItem item;
        item.postId = postId;
        item.title = pickFirstText(entry, {"title", "postTitle", "fa_title", "name"}).value_or(kUntitled);
        // Left unset when no key matches; unlike history entries, a title without a picture is
        // kept.
        item.imageUrl = pickFirstText(entry, {"thumbnail", "poster", "bgback", "bg", "photo", "thumb"});
        item.subtitle = buildSubtitle(pickString(entry, {"release"}), pickString(entry, {"imdb_rate"}));
        items.append(item);
    }
    return items;
}

// The arguments are taken by value because the coroutine suspends in send, and references to a
// caller's temporaries could dangle by the time it resumes.
QCoro::Task<QList<QueryMediaItem>> DesktopApiService::fetchArchiveQuery(QString apiBase, OrderedTextMap query)
{
    RequestParts parts;
    parts.query = std::move(query);
    const QString reply = co_await send(kQuery, apiBase, std::move(parts));
    co_return parseQueryItems(reply);
}

QCoro::Task<std::optional<TaxonomyData>> DesktopApiService::fetchTaxonomy(QString apiBase)
{
    const QString reply = co_await send(kTaxonomy, apiBase, RequestParts());
    co_return parseTaxonomy(reply);
}

namespace {

// Toggling and removing send this same body; they differ only in how they read the reply.
DesktopApiService::RequestParts watchlistRequest(const Session &session, qint64 postId)
{
    json::object body;
    body["userID"] = session.userId;
    body["postID"] = postId;
    return DesktopApiService::bodyParts(session, body);
}

// A page of a list whose reply says nothing of paging: another may follow while this one is full.
template<typename T>
PagedResult<T> pageByFill(QList<T> items, int page, int pageSize)
{
    PagedResult<T> result;
    result.items = std::move(items);
    result.page = page;
    // Counts result.items because items has been moved from. With a page size of 40, 40 entries
    // mean another page may follow and 39 mean the end; an empty page also ends the list.
    result.hasMore = result.items.size() >= pageSize;
    return result;
}

} // namespace

QCoro::Task<WatchlistToggleResult> DesktopApiService::toggleWatchlist(QString apiBase, bool inWatchlistNow,
                                                                      qint64 postId, Session session)
{
    const QString reply = co_await send(kToggleWatchlist, apiBase, watchlistRequest(session, postId));
    WatchlistToggleResult result;
    result.ok = parseActionSuccess(reply);
    result.message = extractMessage(reply);
    // The reply's own statement comes first. Without one, a successful toggle flips the state the
    // caller passed in and a failed one keeps it: true becomes false on success and stays true on
    // failure.
    result.inWatchlist = parseWatchlistState(reply).value_or(result.ok ? !inWatchlistNow : inWatchlistNow);
    co_return result;
}

QCoro::Task<SimpleActionResult> DesktopApiService::removeFromWatchlist(QString apiBase, qint64 postId, Session session)
{
    const QString reply = co_await send(kToggleWatchlist, apiBase, watchlistRequest(session, postId));
    // Success is judged by parseWatchlistRemoval, not by parseActionSuccess as in toggleWatchlist,
    // since a toggle that succeeded may have added the title.
    co_return SimpleActionResult{parseWatchlistRemoval(reply), extractMessage(reply), session.userId};
}

QCoro::Task<PagedResult<QueryMediaItem>> DesktopApiService::fetchWatchlist(QString apiBase, int page, Session session)
{
    const QString reply = co_await send(kWatchlist, apiBase, pageParts(session, page, kWatchlist.pageSize));
    co_return pageByFill(parseQueryItems(reply), page, kWatchlist.pageSize);
}

QCoro::Task<PagedResult<HistoryMediaItem>> DesktopApiService::fetchHistory(QString apiBase, int page, Session session)
{
    const QString reply = co_await send(kHistory, apiBase, pageParts(session, page, kHistory.pageSize));
    co_return pageByFill(parseHistoryItems(reply), page, kHistory.pageSize);
}

QCoro::Task<SimpleActionResult> DesktopApiService::removeFromHistory(QString apiBase, qint64 objectId, Session session)
{
    json::object body;
    body["userID"] = session.userId;
    // History entries are removed by object id, whereas the watchlist calls send a post id.
    body["objectID"] = objectId;
    const QString reply = co_await send(kRemoveFromHistory, apiBase, bodyParts(session, body));
    co_return SimpleActionResult{true, extractMessage(reply), session.userId};
}
