// The signed-in user's own lists of titles. Every route has an older alternative, tried when the
// first answers 404 or 400.
#include "core/services/desktop_api_service.h"
#include "core/services/desktop_api_service_paging.h"

#include "core/json/lenient.h"
#include "core/services/desktop_api_subtitle.h"
#include "core/json/json_text.h"

#include <algorithm>

namespace json = boost::json;
using namespace Lenient;

namespace {

using Endpoint = DesktopApiService::Endpoint;

// The page size of 14 goes into the request in fetchUserManagedLists and into resolveHasMore in
// parseUserManagedLists, so the two stay in step.
const Endpoint kLists{QStringLiteral("GET"),
                      {QStringLiteral("/lists"), QStringLiteral("/getLists")},
                      {},
                      QStringLiteral("ENDPOINT_UNAVAILABLE"),
                      14};
// Names no page size of its own; fetchUserManagedListItems puts its paging into the query by hand.
const Endpoint kListItems{QStringLiteral("GET"), {QStringLiteral("/listItems"), QStringLiteral("/getListItems")}};
const Endpoint kCreateList{QStringLiteral("POST"), {QStringLiteral("/createList"), QStringLiteral("/lists/create")}};
const Endpoint kEditList{QStringLiteral("POST"), {QStringLiteral("/editList"), QStringLiteral("/lists/edit")}};
const Endpoint kDeleteList{QStringLiteral("POST"), {QStringLiteral("/deleteList"), QStringLiteral("/lists/delete")}};
const Endpoint kAddListItem{QStringLiteral("POST"), {QStringLiteral("/addListItem"), QStringLiteral("/lists/addItem")}};
const Endpoint kRemoveListItem{QStringLiteral("POST"),
                               {QStringLiteral("/removeListItem"), QStringLiteral("/lists/removeItem")}};

// Upper bound for a shown item count, applied while the number is still 64 bits wide so that the
// cast to int cannot overflow.
constexpr qint64 kMaxItemCount = 999'999;
// Limits how many elements are looked at, not how many are accepted.
constexpr int kPreviewLimit = 6;
const QString kListsFailed = QStringLiteral("خطا در دریافت لیست\u200Cها");

// Accepts a null map, so callers can pass the result of a failed object lookup straight in. An
// empty array still counts as found.
const json::value *arrayAt(const json::object *map, std::string_view key)
{
    const json::value *v = map ? JsonText::find(*map, key) : nullptr;
    return v && v->is_array() ? v : nullptr;
}

// Looks for "items" inside "data" first, then at the root, then takes a bare array, and last the
// root's own members. The order matters when a reply has several of these. The result points into
// value, which must outlive it.
std::optional<ValueList> extractUserManagedListsRoot(const json::value *value)
{
    if (!value)
        return std::nullopt;
    const json::object *root = asMap(value);
    const json::object *data = root ? asMap(JsonText::find(*root, "data")) : nullptr;
    if (const json::value *items = arrayAt(data, "items"))
        return extractListRoot(items);
    if (const json::value *items = arrayAt(root, "items"))
        return extractListRoot(items);
    if (value->is_array())
        return extractListRoot(value);
    return numberedMapsInOrder(root);
}

// Works like extractUserManagedListsRoot but prefers "listItems", at the root before "data", and
// accepts "items" only inside "data". The more specific key is tried first so that a reply
// carrying both yields the titles under "listItems".
std::optional<ValueList> extractUserManagedListItemsRoot(const json::value *value)
{
    if (!value)
        return std::nullopt;
    const json::object *root = asMap(value);
    const json::object *data = root ? asMap(JsonText::find(*root, "data")) : nullptr;
    if (const json::value *items = arrayAt(root, "listItems"))
        return extractListRoot(items);
    if (const json::value *items = arrayAt(data, "listItems"))
        return extractListRoot(items);
    if (const json::value *items = arrayAt(data, "items"))
        return extractListRoot(items);
    if (value->is_array())
        return extractListRoot(value);
    return numberedMapsInOrder(root);
}

// Adds one element for each usable preview entry; parseUserManagedLists takes only the length, as
// a last resort for the item count.
QList<UserManagedListPreviewItem> parseUserManagedListPreview(const json::object &entry)
{
    QList<UserManagedListPreviewItem> previews;
    const json::value *list = arrayAt(&entry, "preview");
    if (!list)
        list = arrayAt(&entry, "items_preview");
    // The first key holding an array wins even if that array is empty; the later ones are tried
    // only when the earlier are absent or of another type.
    if (!list)
        list = arrayAt(&entry, "items");
    if (!list)
        return previews;
    const json::array &elements = list->get_array();
    // Stops after six elements whether or not they were usable: if two of the first six have no
    // valid id, the result has four entries, even when the array is longer.
    for (size_t i = 0; i < elements.size() && i < size_t(kPreviewLimit); ++i) {
        const json::object *item = asMap(&elements[i]);
        if (!item)
            continue;
        auto id = readInt(pickValue(item, {"postID", "id", "ID"}));
        // Reached only when the first group gives no readable integer. A readable id of 0 does not
        // fall back to the term id, and the entry is skipped below.
        if (!id)
            id = readInt(pickValue(item, {"term_id"}));
        if (id && *id > 0)
            previews.append(UserManagedListPreviewItem{});
    }
    return previews;
}

// A status that is present, not null, not blank and not true marks the reply as an error.
bool isErrorReply(const json::object &root)
{
    // A "code" text is enough by itself, whatever the status says.
    if (pickString(&root, {"code"}))
        return true;
    const json::value *status = JsonText::find(root, "status");
    return status && !status->is_null() && !readRawText(status).trimmed().isEmpty() && !readFlag(status);
}

// Title, description and kind, each under both of the keys the service knows.
void addListFields(json::object &body, const QString &title, const QString &description, UserManagedListType type)
{
    // Both keys of a pair get the same trimmed text, so a change to one field has to go through
    // here to keep them equal.
    JsonText::putUnder(body, {"title", "name_list"}, JsonText::toJsonString(title.trimmed()));
    JsonText::putUnder(body, {"description", "description_list"}, JsonText::toJsonString(description.trimmed()));
    JsonText::putUnder(body, {"type", "type_list"}, JsonText::toJsonString(wireName(type)));
}

// Takes success and message from the reply but the user id from the session, so the result names
// the user who made the request.
SimpleActionResult actionResult(const QString &reply, const Session &session)
{
    const SimpleActionResult read = DesktopApiService::parseSimple(reply);
    return SimpleActionResult{read.ok, read.message, session.userId};
}

// The list's own id goes under both "listID" and "postID". In itemBody "postID" is the title's id
// instead, so the two bodies are not interchangeable.
json::object listBody(const Session &session, qint64 listId)
{
    json::object body;
    body["userID"] = session.userId;
    body["listID"] = listId;
    body["postID"] = listId;
    return body;
}

// The title's id is sent under both "itemID" and "postID", while "listID" says which list it
// belongs to.
json::object itemBody(const Session &session, qint64 listId, qint64 postId)
{
    json::object body;
    body["userID"] = session.userId;
    body["listID"] = listId;
    body["itemID"] = postId;
    body["postID"] = postId;
    return body;
}

} // namespace

// Decodes the page, rules out an error reply, collects the lists and settles the paging last,
// because that needs the number of lists kept.
PagedResult<UserManagedList> DesktopApiService::parseUserManagedLists(const QString &body, int page)
{
    PagedResult<UserManagedList> result;
    const auto decoded = DesktopApiPaging::decodePage(body, page, result);
    if (!decoded)
        return result;
    const json::object *root = asMap(&*decoded);
    // Checked before the search for a list, so that an error object is reported with its message
    // and not taken for an empty page. The general text stands in when the reply has no message.
    if (root && isErrorReply(*root)) {
        result.message = pickString(root, {"message"}).value_or(kListsFailed);
        return result;
    }
    auto list = extractUserManagedListsRoot(&*decoded);
    // The general lookup is a second chance for shapes the specific one does not recognise.
    if (!list)
        list = extractListRoot(&*decoded);
    if (list) {
        for (const json::value *element : *list) {
            const json::object *entry = asMap(element);
            if (!entry)
                continue;
            auto id = readInt(pickValue(entry, {"ID", "id", "postID"}));
            if (!id)
                id = readInt(pickValue(entry, {"listID", "listId"}));
            // Later calls address a list by this id, so an entry without a positive one is
            // dropped.
            if (!id || *id < 1)
                continue;
            UserManagedList item;
            item.listId = *id;
            // A stated count wins, then the length of "listItems", and finally the number of
            // preview entries, which is at most six.
            auto count = readGroupedInt(pickValue(entry, {"item_count", "items_count", "count", "list_count"}));
            if (!count) {
                if (const json::value *items = arrayAt(entry, "listItems"))
                    count = qint64(items->get_array().size());
                else
                    count = parseUserManagedListPreview(*entry).size();
            }
            // A count of -5 becomes 0 and 2000000 becomes 999999.
            item.itemCount = int(std::clamp<qint64>(*count, 0, kMaxItemCount));
            item.title = pickString(entry, {"title", "name", "post_title"})
                             .value_or(QStringLiteral("لیست #") + QString::number(*id));
            item.description = pickString(entry, {"description", "content", "post_content"}).value_or(QString());
            const QString kind = pickString(entry, {"type", "listType", "type_list"}).value_or(QString()).toLower();
            // Matches part of the lower-cased word, so "TV-Series" gives series. Anything else,
            // including a missing type, gives movies.
            item.type =
                kind.contains(QLatin1String("series")) ? UserManagedListType::series : UserManagedListType::movies;
            result.items.append(item);
        }
    }
    // Paging details are taken from inside "data" when present there, otherwise from the root. For
    // a bare array both pointers stay null.
    const json::object *data = root ? asMap(JsonText::find(*root, "data")) : nullptr;
    const json::object *pagination = data ? asMap(JsonText::find(*data, "pagination")) : nullptr;
    if (!pagination && root)
        pagination = asMap(JsonText::find(*root, "pagination"));
    // Must come before resolveHasMore, which works from the page number settled here.
    result.page = DesktopApiPaging::namedPage(pagination, result.page);
    result.hasMore = DesktopApiService::resolveHasMore(result.page, result.items.size(), pagination, kLists.pageSize);
    result.message = pickString(root, {"message", "msg"});
    return result;
}

// An undecodable body and one without a list both give an empty result, so the caller cannot tell
// them from an empty list.
QList<QueryMediaItem> DesktopApiService::parseUserManagedListItems(const QString &body)
{
    QList<QueryMediaItem> items;
    const auto decoded = decodeDynamic(body);
    if (!decoded)
        return items;
    auto list = extractUserManagedListItemsRoot(&*decoded);
    if (!list)
        list = extractListRoot(&*decoded);
    if (!list)
        return items;
    // The entries point into decoded, which therefore has to stay in scope for the whole loop.
    for (const auto &[entry, id] : entriesWithIds(*list, {"postID", "id", "ID"})) {
        QueryMediaItem item;
        item.postId = id;
        item.title = pickString(entry, {"title", "name", "post_title"}).value_or(QStringLiteral("بدون عنوان"));
        // Left unset if no key matches; the title is kept without a picture.
        item.imageUrl = pickString(entry, {"thumbnail", "poster", "image", "bgback"});
        item.subtitle = buildSubtitle(pickString(entry, {"release"}), pickString(entry, {"imdb_rate"}));
        items.append(item);
    }
    return items;
}

QCoro::Task<PagedResult<UserManagedList>> DesktopApiService::fetchUserManagedLists(QString apiBase, int page,
                                                                                   Session session)
{
    const QString reply = co_await send(kLists, apiBase, pageParts(session, page, kLists.pageSize));
    co_return parseUserManagedLists(reply, page);
}

QCoro::Task<QList<QueryMediaItem>> DesktopApiService::fetchUserManagedListItems(QString apiBase, qint64 listId,
                                                                                Session session)
{
    RequestParts parts;
    // The paging is fixed: one request for page 1 with up to 200 entries, and the result carries
    // no paging information.
    parts.query = {{QStringLiteral("userID"), QString::number(session.userId)},
                   {QStringLiteral("listID"), QString::number(listId)},
                   {QStringLiteral("page"), QStringLiteral("1")},
                   {QStringLiteral("per_page"), QStringLiteral("200")}};
    parts.headers = sessionHeaders(session);
    const QString reply = co_await send(kListItems, apiBase, std::move(parts));
    co_return parseUserManagedListItems(reply);
}

// The description comes before the title here but after it in addListFields. Both are QString, so
// the compiler would not notice a swap.
QCoro::Task<SimpleActionResult> DesktopApiService::createUserManagedList(QString apiBase, QString description,
                                                                         QString title, UserManagedListType type,
                                                                         Session session)
{
    json::object body;
    body["userID"] = session.userId;
    addListFields(body, title, description, type);
    const QString reply = co_await send(kCreateList, apiBase, bodyParts(session, body));
    co_return actionResult(reply, session);
}

QCoro::Task<SimpleActionResult> DesktopApiService::editUserManagedList(QString apiBase, QString description,
                                                                       qint64 listId, QString title,
                                                                       UserManagedListType type, Session session)
{
    // Starts from the body that identifies the list and adds the same fields as creation, so
    // title, description and type are all sent on every edit, changed or not.
    json::object body = listBody(session, listId);
    addListFields(body, title, description, type);
    const QString reply = co_await send(kEditList, apiBase, bodyParts(session, body));
    co_return actionResult(reply, session);
}

QCoro::Task<SimpleActionResult> DesktopApiService::deleteUserManagedList(QString apiBase, qint64 listId,
                                                                         Session session)
{
    // The list's id and the user's id are all this body holds.
    const QString reply = co_await send(kDeleteList, apiBase, bodyParts(session, listBody(session, listId)));
    co_return actionResult(reply, session);
}

// The post id precedes the list id here, while itemBody takes them the other way round. Both are
// qint64, so a mix-up would compile and address the wrong list.
QCoro::Task<SimpleActionResult> DesktopApiService::addUserManagedListItem(QString apiBase, qint64 postId, qint64 listId,
                                                                          Session session)
{
    const QString reply = co_await send(kAddListItem, apiBase, bodyParts(session, itemBody(session, listId, postId)));
    co_return actionResult(reply, session);
}

QCoro::Task<SimpleActionResult> DesktopApiService::removeUserManagedListItem(QString apiBase, qint64 postId,
                                                                             qint64 listId, Session session)
{
    const QString reply =
        co_await send(kRemoveListItem, apiBase, bodyParts(session, itemBody(session, listId, postId)));
    co_return actionResult(reply, session);
}
