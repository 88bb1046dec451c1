// The public catalogue lists: artists, the charts, the questions and answers, the public lists.
#include "features/sections/services/desktop_api_service.h"

#include "core/json/account_readers.h"
#include "core/json/json_text.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace json = boost::json;
using namespace AccountReaders;

namespace {

using Endpoint = DesktopApiService::Endpoint;

// The page sizes are sent with the requests and are also the yardstick for whether a further page
// may exist. kChartPageSize also enters the rank worked out for chart rows that carry none, so
// request and parser must share the same value.
constexpr int kArtistsPageSize = 40;
constexpr int kChartPageSize = 24;
constexpr int kListsPageSize = 12;
constexpr int kMaxListPreviews = 6;

Endpoint artistsEndpoint()
{
    Endpoint e{QStringLiteral("GET"), {QStringLiteral("/artistsApp")}};
    e.emptyCode = QStringLiteral("ARTISTS_ENDPOINT_UNAVAILABLE");
    e.pageSize = kArtistsPageSize;
    return e;
}

Endpoint faqEndpoint()
{
    Endpoint e{QStringLiteral("GET"), {QStringLiteral("/faqs"), QStringLiteral("/faq")}};
    e.emptyCode = QStringLiteral("FAQ_ENDPOINT_UNAVAILABLE");
    return e;
}

const Endpoint kListsArchive{QStringLiteral("GET"), {QStringLiteral("/listsArchive")}};

const QString kNoTitle = QStringLiteral("بدون عنوان");

// Null stands for both a missing value and one that is not an array, so the parsers can use the
// result directly as the test in their chains of possible reply shapes.
const json::array *asList(const json::value *v)
{
    return v && v->is_array() ? &v->as_array() : nullptr;
}

// The result holds pointers into the array and copies nothing, so the decoded JSON must outlive
// it. The array must not be null; callers test it with asList first.
ValueList listOf(const json::array *a)
{
    ValueList out;
    for (const auto &v : *a)
        out.append(&v);
    return out;
}

// The pagination object: the data object's when present and not null, else the root's.
const json::object *paginationOf(const json::object *root, const json::object *data)
{
    if (data) {
        // A pagination value found in the data object settles the matter: the root's is not
        // consulted afterwards, even when this one turns out not to be an object.
        if (const json::value *p = JsonText::find(*data, "pagination"); p && !p->is_null())
            return asMap(p);
    }
    if (root)
        return asMap(pickValue(root, {"pagination"}));
    return nullptr;
}

// First non-blank of the keys, each read on its own.
std::optional<QString> firstText(const json::object *map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        if (auto t = pickString(map, {key}))
            return t;
    }
    return std::nullopt;
}

} // namespace

// Translates the known English job names, then splits, trims and rejoins the pieces without
// repeats. "Actor, Director" becomes "بازیگر • کارگردان". Blank input gives an empty string, and
// words outside the table stay as they are.
QString DesktopApiService::normalizeCareer(const QString &career)
{
    if (career.trimmed().isEmpty())
        return QString();
    QString text = career;
    static const std::pair<const char *, const char16_t *> kWords[] = {
        {"Actress", u"بازیگر"}, {"Actor", u"بازیگر"}, {"Director", u"کارگردان"}, {"Writer", u"نویسنده"},
        {"Producer", u"تهیه\u200Cکننده"}, {"Music Department", u"موسیقی"}, {"Composer", u"آهنگساز"},
        {"Editor", u"تدوین"},
    };
    // Translating before the split lets the duplicate test below compare the final words:
    // "Actress, Actor" turns into the same word twice and ends as a single piece.
    for (const auto &[from, to] : kWords)
        text.replace(QLatin1String(from), QString::fromUtf16(to));
    static const QRegularExpression separators(QStringLiteral("[,\u060C|/\\\\;]"));
    QStringList pieces;
    for (const QString &piece : text.split(separators)) {
        const QString t = piece.trimmed();
        if (!t.isEmpty() && !pieces.contains(t))
            pieces << t;
    }
    // Reached when the text holds nothing but separators and spaces; "," for instance comes back
    // as ",".
    if (pieces.isEmpty())
        return text.trimmed();
    return pieces.join(QStringLiteral(" • "));
}

// Accepts several reply shapes and turns them into one page of artists. The page argument is what
// was asked for and stands unless the reply names its own. A body that is not JSON yields only the
// invalid-reply message.
PagedResult<ArtistDirectoryItem> DesktopApiService::parseArtists(const QString &body, int page)
{
    PagedResult<ArtistDirectoryItem> result;
    result.page = page;
    const auto decoded = decodeDynamic(body);
    if (!decoded) {
        result.message = kInvalidReply;
        return result;
    }
    const json::object *root = asMap(&*decoded);
    const json::object *data = root ? asMap(pickValue(root, {"data"})) : nullptr;
    const bool success = root && toBool(pickValue(root, {"flag", "status"}));
    const auto message = firstNonBlank({pickString(root, {"message"}), pickString(root, {"msg"}),
                                        pickString(data, {"message"}), pickString(data, {"msg"})});
    std::optional<ValueList> entries;
    // The order decides which list wins when a reply has several: items inside data, items at the
    // root, data itself as a list, then a bare array. An object without such a list is left to
    // numericObjectToList. The entries point into decoded, which therefore has to live until the
    // loop is done.
    if (data && asList(JsonText::find(*data, "items")))
        entries = listOf(asList(JsonText::find(*data, "items")));
    else if (root && asList(JsonText::find(*root, "items")))
        entries = listOf(asList(JsonText::find(*root, "items")));
    else if (root && asList(JsonText::find(*root, "data")))
        entries = listOf(asList(JsonText::find(*root, "data")));
    else if (decoded->is_array())
        entries = listOf(&decoded->as_array());
    else
        entries = numericObjectToList(root);

    for (const json::value *entry : entries.value_or(ValueList())) {
        const json::object *item = asMap(entry);
        if (!item)
            continue;
        const auto persian = firstText(item, {"persian_name", "title"});
        const auto english = firstText(item, {"name", "english_name"});
        // One name is enough, since each stands in for the other below. This test must come first,
        // because the two assignments dereference whichever name is present.
        if (!persian && !english)
            continue;
        ArtistDirectoryItem artist;
        artist.name = persian ? *persian : *english;
        artist.englishName = english ? *english : *persian;
        artist.career = normalizeCareer(pickString(item, {"career"}).value_or(QString()));
        artist.imageUrl = firstText(item, {"profile", "image", "thumbnail"}).value_or(QString());
        result.items.append(artist);
    }
    const json::object *pagination = paginationOf(root, data);
    if (pagination) {
        if (const auto p = toInt(pickValue(pagination, {"page"})))
            result.page = int(*p);
    }
    // Must follow the page correction above, as the decision is based on the page the server
    // reports, and on the number of artists kept rather than the number of entries received.
    result.hasMore = resolveHasMore(result.page, result.items.size(), pagination, kArtistsPageSize);
    // The fallback error needs all three: no success flag, no artists, and a root that is not an
    // object or is an empty one. A body of "[]" therefore ends here with the fixed text, while an
    // object with any member goes on and passes its own message along.
    if (!success && result.items.isEmpty() && !(root && !root->empty())) {
        result.hasMore = false;
        result.message = message ? message : QStringLiteral("خطا در دریافت هنرمندان");
        return result;
    }
    result.message = message;
    return result;
}

// The arguments are taken by value so that they live in the coroutine's frame while the reply is
// awaited; references could dangle by then.
QCoro::Task<PagedResult<ArtistDirectoryItem>> DesktopApiService::fetchArtists(QString apiBase, QString career,
                                                                             QString gender, int page, QString search)
{
    RequestParts parts;
    parts.query = {{QStringLiteral("page"), QString::number(page)},
                   {QStringLiteral("per_page"), QString::number(kArtistsPageSize)},
                   {QStringLiteral("postsperpage"), QString::number(kArtistsPageSize)}};
    // A blank search is left out of the query altogether instead of being sent as an empty
    // parameter.
    const QString str = search.trimmed();
    if (!str.isEmpty())
        parts.query.append({QStringLiteral("str"), str});
    // The word "any" means no filter, for career here and for gender below; the parameter is then
    // omitted.
    if (career != u"any")
        parts.query.append({QStringLiteral("career"), career});
    if (gender != u"any")
        parts.query.append({QStringLiteral("gender"), gender});
    const Endpoint endpoint = artistsEndpoint();
    const QString reply = co_await send(endpoint, apiBase, std::move(parts));
    co_return parseArtists(reply, page);
}

// Works like parseArtists, but keeps every entry that is an object: a row without a title gets
// kNoTitle, a row without a numeric id gets 0, and the other text fields stay empty when the reply
// lacks them.
PagedResult<TopChartItem> DesktopApiService::parseTopChart(const QString &body, int page)
{
    PagedResult<TopChartItem> result;
    result.page = page;
    const auto decoded = decodeDynamic(body);
    if (!decoded) {
        result.message = kInvalidReply;
        return result;
    }
    const json::object *root = asMap(&*decoded);
    const json::object *data = root ? asMap(pickValue(root, {"data"})) : nullptr;
    const bool success = root && toBool(pickValue(root, {"flag", "status"}));
    const auto message = firstNonBlank({pickString(root, {"message"}), pickString(root, {"msg"}),
                                        pickString(data, {"message"}), pickString(data, {"msg"})});
    std::optional<ValueList> rows;
    if (data && asList(JsonText::find(*data, "items")))
        rows = listOf(asList(JsonText::find(*data, "items")));
    else if (root && asList(JsonText::find(*root, "items")))
        rows = listOf(asList(JsonText::find(*root, "items")));
    else if (decoded->is_array())
        rows = listOf(&decoded->as_array());
    else
        rows = numericObjectToList(root);

    // Counts every entry, including those skipped for not being objects, so a derived rank
    // reflects the slot in the reply and not the number of rows kept.
    int position = -1;
    for (const json::value *entry : rows.value_or(ValueList())) {
        ++position;
        const json::object *row = asMap(entry);
        if (!row)
            continue;
        TopChartItem item;
        const auto rank = toInt(pickValue(row, {"rank"}));
        // Without a rank in the row, it is derived from the requested page: on page 2 the entry at
        // position 3 gets (2 - 1) × 24 + 3 + 1 = 28. The qint64 keeps the multiplication from
        // overflowing an int.
        qint64 r = rank ? *rank : qint64(page - 1) * kChartPageSize + position + 1;
        // Catches a zero or negative rank from the server as well as a page below 1: page 0 with
        // position 3 gives -20, and the rank falls back to 4.
        if (r <= 0)
            r = position + 1;
        item.rank = int(r);
        item.postId = toInt(pickValue(row, {"post_id", "postID", "id"})).value_or(0);
        item.title = firstText(row, {"name", "title", "post_title", "postTitle"}).value_or(kNoTitle);
        item.imageUrl = firstText(row, {"poster", "thumbnail", "image"});
        item.rating = firstText(row, {"rating", "imdb_rate"});
        item.votes = firstText(row, {"votes", "imdb_vote"});
        item.release = firstText(row, {"release"});
        item.runtime = firstText(row, {"runtime"});
        item.certificate = firstText(row, {"certificate"});
        item.episodes = firstText(row, {"episodes"});
        item.weekendGross = firstText(row, {"weekend_gross", "Weekend Gross"});
        item.totalGross = firstText(row, {"total_gross", "Total Gross"});
        item.weeks = firstText(row, {"weeks"});
        item.itemType = firstText(row, {"item_type", "type"});
        result.items.append(item);
    }
    const json::object *pagination = paginationOf(root, data);
    // Only the page and what depends on it change here; derived ranks above already used the
    // requested page.
    if (pagination) {
        if (const auto p = toInt(pickValue(pagination, {"page"})))
            result.page = int(*p);
    }
    result.hasMore = resolveHasMore(result.page, result.items.size(), pagination, kChartPageSize);
    if (!success && result.items.isEmpty() && !(root && !root->empty())) {
        result.hasMore = false;
        result.message = message ? message : QStringLiteral("خطا در دریافت اطلاعات");
        return result;
    }
    result.message = message;
    return result;
}

// The caller chooses the chart through its paths, and all charts share this page size and parser.
// The size is sent under two spellings, per_page and perPage.
QCoro::Task<PagedResult<TopChartItem>> DesktopApiService::fetchTopChart(QString apiBase, QStringList paths, int page)
{
    Endpoint endpoint{QStringLiteral("GET"), paths};
    endpoint.emptyCode = QStringLiteral("TOP_CHART_ENDPOINT_UNAVAILABLE");
    endpoint.pageSize = kChartPageSize;
    RequestParts parts;
    parts.query = {{QStringLiteral("page"), QString::number(page)},
                   {QStringLiteral("per_page"), QString::number(kChartPageSize)},
                   {QStringLiteral("perPage"), QString::number(kChartPageSize)}};
    const QString reply = co_await send(std::move(endpoint), apiBase, std::move(parts));
    co_return parseTopChart(reply, page);
}

// Returns an empty list both for a body that is not JSON and for one without usable entries, so a
// caller cannot tell the two apart from the result.
QList<FaqEntry> DesktopApiService::parseFaqItems(const QString &body)
{
    QList<FaqEntry> out;
    const auto decoded = decodeDynamic(body);
    if (!decoded)
        return out;
    std::optional<ValueList> entries;
    if (decoded->is_array()) {
        entries = listOf(&decoded->as_array());
    } else if (const json::object *root = asMap(&*decoded)) {
        const json::object *data = asMap(pickValue(root, {"data"}));
        if (data && asList(JsonText::find(*data, "items")))
            entries = listOf(asList(JsonText::find(*data, "items")));
        else if (asList(JsonText::find(*root, "items")))
            entries = listOf(asList(JsonText::find(*root, "items")));
        else if (asList(JsonText::find(*root, "data")))
            entries = listOf(asList(JsonText::find(*root, "data")));
        else
            entries = numericObjectToList(root);
    }
    for (const json::value *entry : entries.value_or(ValueList())) {
        const json::object *item = asMap(entry);
        if (!item)
            continue;
        const auto question = firstText(item, {"question", "title", "q"});
        const auto answer = firstText(item, {"answer", "content", "a"});
        // Both halves are required; a question without an answer, or the reverse, is dropped
        // silently.
        if (question && answer)
            out.append(FaqEntry{*question, *answer});
    }
    return out;
}

QCoro::Task<QList<FaqEntry>> DesktopApiService::fetchFaqs(QString apiBase)
{
    const Endpoint endpoint = faqEndpoint();
    const QString reply = co_await send(endpoint, apiBase, RequestParts());
    co_return parseFaqItems(reply);
}

// Tries the most explicit sources first: known query parameters, then the path segment after
// "list" or "lists", then a segment that joins the word and the number, and last a search of the
// raw text. The first usable number ends the search.
std::optional<qint64> DesktopApiService::extractListIdFromPermalink(const QString &link)
{
    const QString text = link.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid()) {
        const QUrlQuery query(url);
        // The order of the keys is their priority, whatever their order in the link:
        // "?p=7&listID=12" gives 12. A value that is no positive number does not stop the loop, so
        // a later key may still supply the id.
        for (const char *key : {"listID", "listId", "id", "postID", "postId", "p"}) {
            const QString k = QLatin1String(key);
            if (!query.hasQueryItem(k))
                continue;
            // The value is wrapped as a JSON string because toIntFlexible reads JSON values; it is
            // then parsed like a number that arrives as text in a reply.
            const json::value v = JsonText::toJsonString(query.queryItemValue(k, QUrl::FullyDecoded));
            if (const auto id = toIntFlexible(&v); id && *id > 0)
                return id;
        }
        const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
        // The number must be the whole segment or be followed by "-" or "_": "/lists/45-drama"
        // gives 45, while "45drama" does not match.
        static const QRegularExpression leadingDigits(QStringLiteral("^(\\d+)(?:[-_].*)?$"));
        // Stops one short of the end because segments[i + 1] is read below.
        for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
            const QString s = segments[i].trimmed().toLower();
            if (s != u"lists" && s != u"list")
                continue;
            const auto m = leadingDigits.match(segments[i + 1].trimmed());
            if (m.hasMatch()) {
                const qint64 id = m.captured(1).toLongLong();
                // Also rejects a number too large for qint64, for which toLongLong returns 0.
                if (id > 0)
                    return id;
            }
        }
        static const QRegularExpression joined(QStringLiteral("^(?:list|lists)[-_]?(\\d+)$|^(\\d+)[-_]?(?:list|lists)$"),
                                               QRegularExpression::CaseInsensitiveOption);
        // Goes from the last segment back, so the one nearest the end wins. "list-45", "lists45"
        // and "45_list" all give 45; the digits are in group 1 or 2 depending on which side of the
        // word they stand.
        for (qsizetype i = segments.size() - 1; i >= 0; --i) {
            const auto m = joined.match(segments[i].trimmed());
            if (!m.hasMatch())
                continue;
            const QString digits = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            const qint64 id = digits.toLongLong();
            if (id > 0)
                return id;
        }
    }
    // Works on the raw text, so it also serves links QUrl rejects. Unlike the key lookup above it
    // ignores case, so "?LISTID=9" is found here; the leftmost match counts, not the order of the
    // keys.
    static const QRegularExpression anywhere(QStringLiteral("(?:[?&](?:listID|listId|id|postID|postId|p)=)(\\d+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const auto m = anywhere.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 id = m.captured(1).toLongLong(&ok);
    // A number that does not fit qint64 gives no id.
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// Here items at the root are preferred to items inside data. Every object entry yields a list,
// even without a title or id; bad JSON yields an empty result.
QList<UserListArchiveItem> DesktopApiService::parseListsArchiveItems(const QString &body)
{
    QList<UserListArchiveItem> out;
    const auto decoded = decodeDynamic(body);
    if (!decoded)
        return out;
    const json::object *root = asMap(&*decoded);
    const json::object *data = root ? asMap(pickValue(root, {"data"})) : nullptr;
    std::optional<ValueList> entries;
    if (root && asList(JsonText::find(*root, "items")))
        entries = listOf(asList(JsonText::find(*root, "items")));
    else if (data && asList(JsonText::find(*data, "items")))
        entries = listOf(asList(JsonText::find(*data, "items")));
    else if (root && asList(JsonText::find(*root, "data")))
        entries = listOf(asList(JsonText::find(*root, "data")));
    else if (decoded->is_array())
        entries = listOf(&decoded->as_array());
    else
        entries = numericObjectToList(root);
    for (const json::value *entry : entries.value_or(ValueList())) {
        const json::object *item = asMap(entry);
        if (!item)
            continue;
        UserListArchiveItem list;
        const QString link = pickString(item, {"permalink", "link", "url"}).value_or(QString());
        // A numeric id in the entry wins over one taken from the permalink; when neither exists
        // the id is 0.
        if (const auto id = toInt(pickValue(item, {"listID", "listId", "ID", "id", "postID"})))
            list.listId = *id;
        else
            list.listId = extractListIdFromPermalink(link).value_or(0);
        if (const json::array *items = asList(JsonText::find(*item, "items"))) {
            for (const auto &preview : *items) {
                // The cap counts previews already added, so array members that are not objects do
                // not use up one of the six places. An object without an image still takes one.
                if (list.previews.size() >= kMaxListPreviews)
                    break;
                if (const json::object *p = asMap(&preview))
                    list.previews.append(UserListArchivePreviewItem{pickString(p, {"image", "thumbnail", "thumb", "poster"})});
            }
        }
        list.title = pickString(item, {"title", "name"}).value_or(kNoTitle);
        list.author = pickString(item, {"author_name", "authorName", "author"});
        list.date = pickString(item, {"date", "created_at", "createdAt"});
        out.append(list);
    }
    return out;
}

QCoro::Task<PagedResult<UserListArchiveItem>> DesktopApiService::fetchListsArchive(QString apiBase, int page)
{
    RequestParts parts;
    parts.query = {{QStringLiteral("paged"), QString::number(page)},
                   {QStringLiteral("page"), QString::number(page)},
                   {QStringLiteral("per_page"), QString::number(kListsPageSize)}};
    const QString reply = co_await send(kListsArchive, apiBase, std::move(parts));
    PagedResult<UserListArchiveItem> result;
    result.items = parseListsArchiveItems(reply);
    result.page = page;
    // The reply's pagination object is not read here; a full page is taken as a sign of more. 12
    // lists give true, 11 give false, and a total that is an exact multiple of 12 costs one
    // further request that brings no lists.
    result.hasMore = result.items.size() >= kListsPageSize;
    // The reply is read a second time for its message, because parseListsArchiveItems returns the
    // lists alone.
    result.message = extractMessage(reply);
    co_return result;
}
