// The public catalogue lists: artists, the charts, the questions and answers, the public lists.
#include "core/services/desktop_api_service.h"
#include "core/services/desktop_api_service_paging.h"

#include "core/json/lenient.h"
#include "core/json/json_text.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace json = boost::json;
using namespace Lenient;

namespace {

using Endpoint = DesktopApiService::Endpoint;

// Page sizes, used both in the request and when judging whether another page follows. The two must
// agree, or a full page could be taken for the last one.
constexpr int kArtistsPageSize = 40;
constexpr int kChartPageSize = 24;
constexpr int kListsPageSize = 12;
// Upper limit of preview pictures kept for one list, however many the reply holds.
constexpr int kMaxListPreviews = 6;

Endpoint artistsEndpoint()
{
    Endpoint e{QStringLiteral("GET"), {QStringLiteral("/artistsApp")}};
    e.emptyCode = QStringLiteral("ARTISTS_ENDPOINT_UNAVAILABLE");
    e.pageSize = kArtistsPageSize;
    return e;
}

// Builds the route for the questions and answers. The default paths serve the plain fetchFaqs; the
// overload with paths replaces them but keeps the same emptyCode.
Endpoint faqEndpoint(QStringList paths = {QStringLiteral("/faqs"), QStringLiteral("/faq")})
{
    Endpoint e{QStringLiteral("GET"), std::move(paths)};
    e.emptyCode = QStringLiteral("FAQ_ENDPOINT_UNAVAILABLE");
    return e;
}

const Endpoint kListsArchive{QStringLiteral("GET"), {QStringLiteral("/listsArchive")}};

const QString kNoTitle = QStringLiteral("بدون عنوان");

// Null for a missing value as well as for one of another type, so callers need a single check.
const json::array *asList(const json::value *v)
{
    return v && v->is_array() ? &v->as_array() : nullptr;
}

// Collects pointers to the elements, not copies. The array must not be null, and the decoded reply
// it belongs to must outlive the result.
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
        // A non-null value here settles the matter: if it is not a map, the root's pagination is
        // still not consulted.
        if (const json::value *p = JsonText::find(*data, "pagination"); p && !p->is_null())
            return asMap(p);
    }
    if (root)
        return asMap(pickValue(root, {"pagination"}));
    return nullptr;
}

// Where a list reply may keep its entries: a map (none is passed over) and the key of a list in it.
using ListPlaces = std::initializer_list<std::pair<const json::object *, std::string_view>>;

// The entries of a list reply: the first list among the places, else the reply itself when it is a
// list, else the root's numbered entries.
ValueList replyEntries(const json::value &reply, ListPlaces places)
{
    // The first place that holds a list wins even if that list is empty, so an empty "items" in
    // the data object is not topped up from the root. The order of the places is thus the order of
    // preference.
    for (const auto &[map, key] : places) {
        if (const json::array *list = map ? asList(JsonText::find(*map, key)) : nullptr)
            return listOf(list);
    }
    if (reply.is_array())
        return listOf(&reply.as_array());
    // For objects keyed by number instead of a list. When the reply has no such entries either,
    // the result is empty.
    return numberedMapsInOrder(asMap(&reply)).value_or(ValueList());
}

// Whether a root "data" that is a list holds a list reply's entries.
enum class RootDataList { Entries, Ignored };

// A page of a catalogue list reply; not JSON gives the invalid-reply page. The entries are the first
// list of the data object's "items", the root's "items" and (RootDataList::Entries) the root's "data",
// else the reply as a list, else its numbered entries; readEntries makes the page's items of them.
// Page and hasMore follow the pagination object. A reply without success that kept nothing and is
// not a non-empty object is an empty last page with its message, else errorText.
template<typename T, typename ReadEntries>
PagedResult<T> readPagedList(const QString &body, int page, int pageSize, RootDataList rootData,
                             const QString &errorText, ReadEntries readEntries)
{
    // decodePage receives the result to fill in, so a body that cannot be decoded can be returned
    // at once with what it set.
    PagedResult<T> result;
    const auto decoded = DesktopApiPaging::decodePage(body, page, result);
    if (!decoded)
        return result;
    const json::object *root = asMap(&*decoded);
    // Null when "data" is itself a list. That case is covered by the separate root "data" place,
    // which parseArtists allows and parseTopChart does not.
    const json::object *data = root ? asMap(pickValue(root, {"data"})) : nullptr;
    const bool success = root && readFlag(pickValue(root, {"flag", "status"}));
    const auto message = firstNonBlank({pickString(root, {"message"}), pickString(root, {"msg"}),
                                        pickString(data, {"message"}), pickString(data, {"msg"})});
    const ValueList entries = rootData == RootDataList::Entries
        ? replyEntries(*decoded, {{data, "items"}, {root, "items"}, {root, "data"}})
        : replyEntries(*decoded, {{data, "items"}, {root, "items"}});
    // The entries point into decoded, so readEntries has to copy what it keeps into the items; the
    // pointers die with this call.
    result.items = readEntries(entries);
    const json::object *pagination = paginationOf(root, data);
    // The page is settled before hasMore, because resolveHasMore works from the page number that
    // the pagination may have changed. It also gets the number of items kept, not the number of
    // entries received.
    result.page = DesktopApiPaging::namedPage(pagination, result.page);
    result.hasMore = DesktopApiService::resolveHasMore(result.page, result.items.size(), pagination, pageSize);
    // An empty list as the whole reply lands here and shows errorText, with no further page to ask
    // for. An object such as {"flag":true,"items":[]} does not: it is an ordinary empty page with
    // whatever message it brought.
    if (!success && result.items.isEmpty() && !(root && !root->empty())) {
        result.hasMore = false;
        result.message = message ? message : errorText;
        return result;
    }
    result.message = message;
    return result;
}

} // namespace

// Translates the known job titles into Persian and joins the distinct parts with a bullet. "Actor,
// Writer, Actress" gives two parts, as both acting titles become the same word and the second is
// dropped. Unknown words stay as they are, and blank input gives an empty string.
QString DesktopApiService::normalizeCareer(const QString &career)
{
    if (career.trimmed().isEmpty())
        return QString();
    QString text = career;
    static const std::pair<const char *, const char16_t *> kWords[] = {
        {"Actress", u"بازیگر"},           {"Actor", u"بازیگر"},
        {"Director", u"کارگردان"},        {"Writer", u"نویسنده"},
        {"Producer", u"تهیه\u200Cکننده"}, {"Music Department", u"موسیقی"},
        {"Composer", u"آهنگساز"},         {"Editor", u"تدوین"},
    };
    // Replaced inside the whole text and with case respected, so "actor" in lower case is left
    // alone. This comes before the split so that duplicates are compared in their translated form.
    for (const auto &[from, to] : kWords)
        text.replace(QLatin1String(from), QString::fromUtf16(to));
    // Splits at the Latin and the Arabic comma, the bar, both slashes and the semicolon.
    static const QRegularExpression separators(QStringLiteral("[,\u060C|/\\\\;]"));
    QStringList pieces;
    for (const QString &piece : text.split(separators)) {
        const QString t = piece.trimmed();
        if (!t.isEmpty() && !pieces.contains(t))
            pieces << t;
    }
    // Reached when the text holds nothing but separators and spaces; it is then returned trimmed
    // instead of vanishing.
    if (pieces.isEmpty())
        return text.trimmed();
    return pieces.join(QStringLiteral(" • "));
}

// Reads a page of artists. An entry needs at least one of the two names, and the one it has fills
// both fields, so neither name is left unset in a returned artist.
PagedResult<ArtistDirectoryItem> DesktopApiService::parseArtists(const QString &body, int page)
{
    return readPagedList<ArtistDirectoryItem>(
        body, page, kArtistsPageSize, RootDataList::Entries, QStringLiteral("خطا در دریافت هنرمندان"),
        [](const ValueList &entries) {
            QList<ArtistDirectoryItem> items;
            for (const json::value *entry : entries) {
                const json::object *item = asMap(entry);
                if (!item)
                    continue;
                const auto persian = pickFirstText(item, {"persian_name", "title"});
                const auto english = pickFirstText(item, {"name", "english_name"});
                if (!persian && !english)
                    continue;
                ArtistDirectoryItem artist;
                artist.name = persian ? *persian : *english;
                artist.englishName = english ? *english : *persian;
                artist.career = normalizeCareer(pickString(item, {"career"}).value_or(QString()));
                artist.imageUrl = pickFirstText(item, {"profile", "image", "thumbnail"}).value_or(QString());
                items.append(artist);
            }
            return items;
        });
}

// The value "any" for career or gender means no filter and is not sent; a blank search is left out
// too. The page size goes out under two parameter names with the same value.
QCoro::Task<PagedResult<ArtistDirectoryItem>> DesktopApiService::fetchArtists(QString apiBase, QString career,
                                                                              QString gender, int page, QString search)
{
    RequestParts parts;
    parts.query = {{QStringLiteral("page"), QString::number(page)},
                   {QStringLiteral("per_page"), QString::number(kArtistsPageSize)},
                   {QStringLiteral("postsperpage"), QString::number(kArtistsPageSize)}};
    const QString str = search.trimmed();
    if (!str.isEmpty())
        parts.query.append({QStringLiteral("str"), str});
    if (career != u"any")
        parts.query.append({QStringLiteral("career"), career});
    if (gender != u"any")
        parts.query.append({QStringLiteral("gender"), gender});
    const Endpoint endpoint = artistsEndpoint();
    const QString reply = co_await send(endpoint, apiBase, std::move(parts));
    co_return parseArtists(reply, page);
}

// Reads a page of a chart. A row is kept even when it lacks an id or a title: the id becomes 0 and
// the title the "no title" text, so the chart shows no gap.
PagedResult<TopChartItem> DesktopApiService::parseTopChart(const QString &body, int page)
{
    return readPagedList<TopChartItem>(
        body, page, kChartPageSize, RootDataList::Ignored, QStringLiteral("خطا در دریافت اطلاعات"),
        [page](const ValueList &entries) {
            QList<TopChartItem> items;
            int position = -1;
            for (const json::value *entry : entries) {
                // Counted before the type check, so an entry that is skipped still uses up its
                // place and the rows after it keep their right rank.
                ++position;
                const json::object *row = asMap(entry);
                if (!row)
                    continue;
                TopChartItem item;
                const auto rank = readInt(pickValue(row, {"rank"}));
                // Without a rank in the row it is worked out from the page: the first row of page
                // 2 gets 1 * 24 + 0 + 1 = 25. If the number is zero or negative, whether given or
                // computed, the place within this page is used, starting at 1.
                qint64 r = rank ? *rank : qint64(page - 1) * kChartPageSize + position + 1;
                if (r <= 0)
                    r = position + 1;
                item.rank = int(r);
                item.postId = readInt(pickValue(row, {"post_id", "postID", "id"})).value_or(0);
                item.title = pickFirstText(row, {"name", "title", "post_title", "postTitle"}).value_or(kNoTitle);
                item.imageUrl = pickFirstText(row, {"poster", "thumbnail", "image"});
                item.rating = pickFirstText(row, {"rating", "imdb_rate"});
                item.votes = pickFirstText(row, {"votes", "imdb_vote"});
                item.release = pickFirstText(row, {"release"});
                item.runtime = pickFirstText(row, {"runtime"});
                item.certificate = pickFirstText(row, {"certificate"});
                item.episodes = pickFirstText(row, {"episodes"});
                item.weekendGross = pickFirstText(row, {"weekend_gross", "Weekend Gross"});
                item.totalGross = pickFirstText(row, {"total_gross", "Total Gross"});
                item.weeks = pickFirstText(row, {"weeks"});
                item.itemType = pickFirstText(row, {"item_type", "type"});
                items.append(item);
            }
            return items;
        });
}

// The caller picks the chart through the paths; page size, parameters and parsing are the same for
// all of them.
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

// Keeps only entries with both a question and an answer. A body that cannot be decoded gives the
// same empty list as a reply without entries, so callers cannot tell the two apart here.
QList<FaqEntry> DesktopApiService::parseFaqItems(const QString &body)
{
    QList<FaqEntry> out;
    const auto decoded = decodeDynamic(body);
    if (!decoded)
        return out;
    const json::object *root = asMap(&*decoded);
    const json::object *data = root ? asMap(pickValue(root, {"data"})) : nullptr;
    for (const json::value *entry : replyEntries(*decoded, {{data, "items"}, {root, "items"}, {root, "data"}})) {
        const json::object *item = asMap(entry);
        if (!item)
            continue;
        const auto question = pickFirstText(item, {"question", "title", "q"});
        const auto answer = pickFirstText(item, {"answer", "content", "a"});
        if (question && answer)
            out.append(FaqEntry{*question, *answer});
    }
    return out;
}

// Not a coroutine itself: it hands the default paths to the overload below and returns that task.
QCoro::Task<QList<FaqEntry>> DesktopApiService::fetchFaqs(QString apiBase)
{
    return fetchFaqs(std::move(apiBase), faqEndpoint().paths);
}

QCoro::Task<QList<FaqEntry>> DesktopApiService::fetchFaqs(QString apiBase, QStringList paths)
{
    const Endpoint endpoint = faqEndpoint(std::move(paths));
    const QString reply = co_await send(endpoint, apiBase, RequestParts());
    co_return parseFaqItems(reply);
}

// Finds a list id in a link, from the most to the least explicit sign: a query parameter, the path
// segment after "list" or "lists", a segment that joins the word and the number, and last a search
// in the raw text. Zero and numbers too large for 64 bits are passed over; nullopt means none was
// found.
std::optional<qint64> DesktopApiService::extractListIdFromPermalink(const QString &link)
{
    const QString text = link.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Text that strict parsing rejects skips the structured steps and goes straight to the raw
    // search at the end.
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid()) {
        const QUrlQuery query(url);
        // The order decides when several parameters are present: with "p=9&listID=5" the answer is
        // 5. A parameter without a positive number does not end the search.
        for (const char *key : {"listID", "listId", "id", "postID", "postId", "p"}) {
            const QString k = QLatin1String(key);
            if (!query.hasQueryItem(k))
                continue;
            // Wrapped as a JSON string because readGroupedInt takes a JSON value; that way the
            // link's number is read by the same rules as one in a reply.
            const json::value v = JsonText::toJsonString(query.queryItemValue(k, QUrl::FullyDecoded));
            if (const auto id = readGroupedInt(&v); id && *id > 0)
                return id;
        }
        const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
        // The number must be the whole segment or be followed by a hyphen or underscore: "42" and
        // "42-my-picks" give 42, while "42nd" does not match.
        static const QRegularExpression leadingDigits(QStringLiteral("^(\\d+)(?:[-_].*)?$"));
        // Stops one short of the end, since the segment after the word is the one that holds the
        // number.
        for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
            const QString s = segments[i].trimmed().toLower();
            if (s != u"lists" && s != u"list")
                continue;
            const auto m = leadingDigits.match(segments[i + 1].trimmed());
            if (m.hasMatch()) {
                const qint64 id = m.captured(1).toLongLong();
                if (id > 0)
                    return id;
            }
        }
        // Matches forms such as "list-42", "lists42" and "42_list", in any letter case.
        static const QRegularExpression joined(
            QStringLiteral("^(?:list|lists)[-_]?(\\d+)$|^(\\d+)[-_]?(?:list|lists)$"),
            QRegularExpression::CaseInsensitiveOption);
        // Goes from the last segment backwards, so the most specific part of the path wins.
        for (qsizetype i = segments.size() - 1; i >= 0; --i) {
            const auto m = joined.match(segments[i].trimmed());
            if (!m.hasMatch())
                continue;
            // Only one of the two groups takes part in a match: the first for "list-42", the
            // second for "42-list".
            const QString digits = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            const qint64 id = digits.toLongLong();
            if (id > 0)
                return id;
        }
    }
    // Ignores letter case, unlike the exact parameter names above, so "?LISTID=7" is found here.
    static const QRegularExpression anywhere(QStringLiteral("(?:[?&](?:listID|listId|id|postID|postId|p)=)(\\d+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const auto m = anywhere.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 id = m.captured(1).toLongLong(&ok);
    // As in the steps above, zero (however many digits spell it) names no list.
    return ok && id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

// Reads the public lists. The root's "items" is tried before the data object's, the reverse of the
// order in readPagedList. An entry without a title or an id is still kept, with the "no title"
// text or the id 0.
QList<UserListArchiveItem> DesktopApiService::parseListsArchiveItems(const QString &body)
{
    QList<UserListArchiveItem> out;
    const auto decoded = decodeDynamic(body);
    if (!decoded)
        return out;
    const json::object *root = asMap(&*decoded);
    const json::object *data = root ? asMap(pickValue(root, {"data"})) : nullptr;
    for (const json::value *entry : replyEntries(*decoded, {{root, "items"}, {data, "items"}, {root, "data"}})) {
        const json::object *item = asMap(entry);
        if (!item)
            continue;
        UserListArchiveItem list;
        const QString link = pickString(item, {"permalink", "link", "url"}).value_or(QString());
        // An id in the entry wins; only without one is it taken from the link. 0 marks a list
        // whose id could not be found.
        if (const auto id = readInt(pickValue(item, {"listID", "listId", "ID", "id", "postID"})))
            list.listId = *id;
        else
            list.listId = extractListIdFromPermalink(link).value_or(0);
        if (const json::array *items = asList(JsonText::find(*item, "items"))) {
            for (const auto &preview : *items) {
                // Counts the previews kept, so elements that are not maps do not use up a place. A
                // map without a picture does, and is kept with an unset image.
                if (list.previews.size() >= kMaxListPreviews)
                    break;
                if (const json::object *p = asMap(&preview))
                    list.previews.append(
                        UserListArchivePreviewItem{pickString(p, {"image", "thumbnail", "thumb", "poster"})});
            }
        }
        list.title = pickString(item, {"title", "name"}).value_or(kNoTitle);
        list.author = pickString(item, {"author_name", "authorName", "author"});
        list.date = pickString(item, {"date", "created_at", "createdAt"});
        out.append(list);
    }
    return out;
}

// The reply is read twice, once for the entries and once for the message, so the message survives
// even when no list is found.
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
    // Pagination in the reply is not consulted: a page with 12 kept lists promises another, one
    // with 11 is the last. A list count that is an exact multiple of 12 therefore leads to one
    // more request, which comes back empty.
    result.hasMore = result.items.size() >= kListsPageSize;
    result.message = extractMessage(reply);
    co_return result;
}
