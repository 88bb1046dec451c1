// The signed-in user's support tickets, content requests and payment history.
#include "core/services/desktop_api_service.h"
#include "core/services/desktop_api_service_paging.h"

#include "core/json/lenient.h"
#include "core/json/json_text.h"

namespace json = boost::json;
using namespace Lenient;

namespace {

using Endpoint = DesktopApiService::Endpoint;

// Lists are fetched page by page: a fetch method sends the page number and size, and the matching
// parser turns the reply into a PagedResult. Tickets, messages and content requests share
// readIdList and differ in the lambda that fills one record, while payments have a richer reply
// and a parser of their own. The search returns a plain list without pages. The methods that
// create or reply build a JSON body and leave sending and reading the answer to sendAction.
const Endpoint kTickets{QStringLiteral("GET"), {QStringLiteral("/tickets")}};
const Endpoint kTicketThread{QStringLiteral("GET"), {QStringLiteral("/getTicket")}};
const Endpoint kTicketReply{QStringLiteral("POST"), {QStringLiteral("/ResponseTicket")}};
const Endpoint kTicketCreate{QStringLiteral("POST"), {QStringLiteral("/sendTickets")}};
const Endpoint kRequests{QStringLiteral("GET"), {QStringLiteral("/getRequests")}};
const Endpoint kRequestSearch{QStringLiteral("GET"), {QStringLiteral("/requests")}};
const Endpoint kRequestCreate{QStringLiteral("POST"), {QStringLiteral("/sendRequest")}};
const Endpoint kPayments{QStringLiteral("GET"), {QStringLiteral("/paymentHistory")}};

// Each size is used twice, in the request and when deciding whether more pages follow, so the two
// uses must stay equal. The size for the ticket list comes from the caller instead.
constexpr int kThreadPageSize = 40;
constexpr int kRequestsPageSize = 16;
constexpr int kPaymentsPageSize = 20;

// Gives null both for a missing value and for one of another type, so one test covers both.
const json::array *asList(const json::value *v)
{
    return v && v->is_array() ? &v->as_array() : nullptr;
}

// The list holds pointers into the array, not copies. The decoded JSON must outlive it and must
// not be changed while it is in use.
ValueList listOf(const json::array &a)
{
    ValueList out;
    for (const auto &v : a)
        out.append(&v);
    return out;
}

// The entries of a list reply: the value itself, else "data", else "items", else the numbered keys.
ValueList listEntries(const json::value &value)
{
    if (value.is_array())
        return listOf(value.as_array());
    const json::object *root = asMap(&value);
    if (!root)
        return ValueList();
    // The first of the two that is an array wins, even an empty one; the numbered keys are tried
    // only when neither is an array.
    if (const auto *data = asList(JsonText::find(*root, "data")))
        return listOf(*data);
    if (const auto *items = asList(JsonText::find(*root, "items")))
        return listOf(*items);
    return numberedMapsInOrder(root).value_or(ValueList());
}

// An error reply carries a "code": an empty page with its message or the fallback.
template<typename T>
bool errorPage(const json::value &value, const QString &fallback, PagedResult<T> &out)
{
    // Only an object can be an error reply, so a bare array passes straight on to the entries.
    // Returning false leaves out untouched.
    const json::object *root = asMap(&value);
    if (!root || !pickString(root, {"code"}))
        return false;
    out.hasMore = false;
    out.message = pickString(root, {"message"}).value_or(fallback);
    return true;
}

// A page of a list reply whose entries carry an id of 1 or more: not JSON gives the invalid-reply
// page, a "code" the error page, and every entry with an id is read by readEntry in order.
template<typename T, typename ReadEntry>
PagedResult<T> readIdList(const QString &body, int page, int pageSize, const QString &errorText, ReadEntry readEntry)
{
    PagedResult<T> out;
    // On failure decodePage has already put the page number and message into out. On success value
    // owns the JSON that the entries in the loop point into, so it has to live to the end of the
    // function.
    const auto value = DesktopApiPaging::decodePage(body, page, out);
    if (!value)
        return out;
    // Must come before the entries are read, or an error object would look like an empty list and
    // its message would be lost.
    if (errorPage(*value, errorText, out))
        return out;
    for (const auto &[entry, id] : entriesWithIds(listEntries(*value), {"ID", "id"}))
        out.items.append(readEntry(entry, id));
    // A full page is taken to mean that another may follow: with a size of 16, 16 items give true
    // and 15 give false. When the last page happens to be full, the next one comes back empty and
    // ends the list. The count is of items kept, after entries without an id were left out.
    out.hasMore = out.items.size() >= pageSize;
    return out;
}

} // namespace

// pageSize must be the size that was asked for, because it decides hasMore.
PagedResult<SupportTicketSummary> DesktopApiService::parseSupportTickets(const QString &body, int pageSize, int page)
{
    return readIdList<SupportTicketSummary>(
        body, page, pageSize, QStringLiteral("خطا در دریافت تیکت\u200Cها"), [](const json::object *entry, qint64 id) {
            SupportTicketSummary t;
            t.ticketId = id;
            // A ticket without a title is shown by its number, so a row in the list has something
            // to name it.
            t.title = pickString(entry, {"title"}).value_or(QStringLiteral("تیکت #") + QString::number(id));
            t.status = int(readInt(pickValue(entry, {"status"})).value_or(0));
            t.department = int(readInt(pickValue(entry, {"depart"})).value_or(0));
            t.createdAt = pickString(entry, {"created_at", "createdAt"}).value_or(QStringLiteral("-"));
            return t;
        });
}

PagedResult<SupportTicketMessage> DesktopApiService::parseSupportTicketMessages(const QString &body, int page)
{
    return readIdList<SupportTicketMessage>(
        body, page, kThreadPageSize, QStringLiteral("خطا در دریافت پیام\u200Cهای تیکت"),
        [](const json::object *entry, qint64 id) {
            SupportTicketMessage m;
            m.messageId = id;
            m.text = pickString(entry, {"message", "text"}).value_or(QString());
            // 0 stands for a message whose sender is not given.
            m.senderUserId = readInt(pickValue(entry, {"user_id", "userID"})).value_or(0);
            m.createdAt = pickString(entry, {"created_at", "createdAt"}).value_or(QStringLiteral("-"));
            return m;
        });
}

QCoro::Task<PagedResult<SupportTicketSummary>> DesktopApiService::fetchSupportTickets(QString apiBase, int page,
                                                                                      int pageSize, Session session)
{
    // The same page and pageSize go into the request and the parser, which cannot learn either
    // from the reply.
    const QString reply = co_await send(kTickets, apiBase, pageParts(session, page, pageSize));
    co_return parseSupportTickets(reply, pageSize, page);
}

QCoro::Task<PagedResult<SupportTicketMessage>>
DesktopApiService::fetchSupportTicketMessages(QString apiBase, int page, Session session, qint64 ticketId)
{
    // Built by hand because this request needs the ticket id in its query besides the page and
    // size.
    RequestParts parts;
    parts.query = {{QStringLiteral("ticketID"), QString::number(ticketId)},
                   {QStringLiteral("page"), QString::number(page)},
                   {QStringLiteral("per_page"), QString::number(kThreadPageSize)}};
    parts.headers = sessionHeaders(session);
    const QString reply = co_await send(kTicketThread, apiBase, std::move(parts));
    co_return parseSupportTicketMessages(reply, page);
}

// The text is trimmed but not checked for being empty, so that check is up to the caller.
QCoro::Task<SimpleActionResult> DesktopApiService::replyToSupportTicket(QString apiBase, QString message,
                                                                        Session session, qint64 ticketId)
{
    json::object body;
    body["userID"] = session.userId;
    body["ticketID"] = ticketId;
    body["message"] = JsonText::toJsonString(message.trimmed());
    co_return co_await sendAction(kTicketReply, apiBase, bodyParts(session, body), session);
}

// The title and text travel as "titleTicket" and "textTicket", not under the "title" and "message"
// that the parsers above read back.
QCoro::Task<SimpleActionResult> DesktopApiService::createSupportTicket(QString apiBase, int department, QString message,
                                                                       Session session, QString title)
{
    json::object body;
    body["userID"] = session.userId;
    body["titleTicket"] = JsonText::toJsonString(title.trimmed());
    body["depart"] = department;
    body["textTicket"] = JsonText::toJsonString(message.trimmed());
    co_return co_await sendAction(kTicketCreate, apiBase, bodyParts(session, body), session);
}

PagedResult<ContentRequestRecord> DesktopApiService::parseContentRequests(const QString &body, int page)
{
    return readIdList<ContentRequestRecord>(
        body, page, kRequestsPageSize, QStringLiteral("خطا در دریافت درخواست\u200Cها"),
        [](const json::object *entry, qint64 id) {
            ContentRequestRecord r;
            // The id serves only as the fallback name here; it is not stored in the record.
            r.name = pickString(entry, {"name", "name_item"}).value_or(QStringLiteral("آیتم #") + QString::number(id));
            r.release = pickString(entry, {"release"}).value_or(QString());
            r.imdbId = pickString(entry, {"imdb_id", "imdbId"}).value_or(QString());
            r.message = pickString(entry, {"message"}).value_or(QString());
            r.status = int(readInt(pickValue(entry, {"status"})).value_or(0));
            r.createdAt = pickString(entry, {"created_at", "createdAt"}).value_or(QStringLiteral("-"));
            return r;
        });
}

// Returns an empty list for an unreadable reply, for an error with a "code" and for no matches
// alike, so the caller cannot tell these apart.
QList<ContentRequestSearchResult> DesktopApiService::parseContentRequestSearch(const QString &body)
{
    QList<ContentRequestSearchResult> out;
    const auto root = decodeObject(body);
    if (!root || pickString(&*root, {"code"}))
        return out;
    ValueList entries;
    // An "items" array is final even when empty. The numbered keys are read only when there is no
    // such array.
    if (const auto *items = asList(JsonText::find(*root, "items")))
        entries = listOf(*items);
    else
        entries = numberedMapsInOrder(&*root).value_or(ValueList());
    for (const json::value *e : entries) {
        const json::object *entry = asMap(e);
        if (!entry)
            continue;
        const auto name = pickString(entry, {"name"});
        const auto imdb = pickString(entry, {"imdb_id", "imdbId"});
        // Both are needed: a result is of use for a request only with a name to show and an IMDb
        // id to send. A missing release or image just leaves that field empty.
        if (!name || !imdb)
            continue;
        out.append(ContentRequestSearchResult{*name, pickString(entry, {"release"}).value_or(QString()), *imdb,
                                              pickString(entry, {"image", "thumbnail"}).value_or(QString())});
    }
    return out;
}

QCoro::Task<PagedResult<ContentRequestRecord>> DesktopApiService::fetchContentRequests(QString apiBase, int page,
                                                                                       Session session)
{
    const QString reply = co_await send(kRequests, apiBase, pageParts(session, page, kRequestsPageSize));
    co_return parseContentRequests(reply, page);
}

QCoro::Task<QList<ContentRequestSearchResult>> DesktopApiService::searchContentRequests(QString apiBase, QString search,
                                                                                        Session session)
{
    // The search text is trimmed here and sent as "str"; no page number goes with it.
    RequestParts parts;
    parts.query = {{QStringLiteral("userID"), QString::number(session.userId)},
                   {QStringLiteral("str"), search.trimmed()}};
    parts.headers = sessionHeaders(session);
    const QString reply = co_await send(kRequestSearch, apiBase, std::move(parts));
    co_return parseContentRequestSearch(reply);
}

// The name, id and release match the fields of a search result, so a chosen result can be passed
// on directly.
QCoro::Task<SimpleActionResult> DesktopApiService::createContentRequest(QString apiBase, QString imdbId, QString name,
                                                                        QString release, Session session)
{
    json::object body;
    body["userID"] = session.userId;
    body["name"] = JsonText::toJsonString(name.trimmed());
    body["imdb_id"] = JsonText::toJsonString(imdbId.trimmed());
    body["release"] = JsonText::toJsonString(release.trimmed());
    co_return co_await sendAction(kRequestCreate, apiBase, bodyParts(session, body), session);
}

// Groups digits in threes with commas: 1234567 gives "1,234,567" and -1500 gives "-1,500".
QString DesktopApiService::formatNumber(qint64 n)
{
    // The sign is taken off first and put back at the end, so that it is not counted as a digit
    // when placing commas.
    const QString digits = QString::number(n < 0 ? -n : n);
    QString out;
    const qsizetype len = digits.size();
    for (qsizetype i = 0; i < len; ++i) {
        // A comma goes in when the digits still to come are a multiple of three. For 1234567 that
        // is at i = 1, with six left, and at i = 4, with three left. The i > 0 test keeps 123456
        // from starting with a comma.
        if (i > 0 && (len - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return n < 0 ? QStringLiteral("-") + out : out;
}

// Differs from readIdList in three ways: rows without an id are kept, the reply may name its own
// page, and refused marks a failed request so that it can be told from an empty history.
PagedResult<PaymentHistoryRecord> DesktopApiService::parsePaymentHistory(const QString &body, int page)
{
    PagedResult<PaymentHistoryRecord> out;
    out.page = page;
    const auto root = decodeObject(body);
    if (!root) {
        out.message = kInvalidReply;
        out.refused = true;
        return out;
    }
    const json::object *rootMap = &*root;
    // Without a "data" object the root takes its place, so data is not null from here on and the
    // lookups below may dereference it.
    const json::object *data = asMap(pickValue(rootMap, {"data"}));
    if (!data)
        data = rootMap;
    const auto message = firstNonBlank({pickString(rootMap, {"message", "msg"}), pickString(data, {"message", "msg"})});
    // A reply with no "flag" at all counts as a success; only a flag that is present and reads as
    // false makes ok false.
    const bool ok = !rootMap->contains("flag") || readFlag(pickValue(rootMap, {"flag"}));
    const json::array *rows = nullptr;
    // Tries "items" in both objects before "transactions" in either. The first array found ends
    // the search, even if it is empty.
    for (const auto &[map, key] : {std::pair{data, "items"}, std::pair{rootMap, "items"},
                                   std::pair{data, "transactions"}, std::pair{rootMap, "transactions"}}) {
        if ((rows = asList(JsonText::find(*map, key))))
            break;
    }
    if (rows) {
        for (const auto &r : *rows) {
            const json::object *row = asMap(&r);
            if (!row)
                continue;
            PaymentHistoryRecord rec;
            const qint64 id = readInt(pickValue(row, {"id", "ID"})).value_or(0);
            rec.paymentNo = pickString(row, {"paymentNo", "payment_no"}).value_or(QString());
            // A payment without a number is shown by its id, as in "#57", or by "-" when it has no
            // id of 1 or more.
            if (rec.paymentNo.isEmpty())
                rec.paymentNo = id < 1 ? QStringLiteral("-") : QStringLiteral("#") + QString::number(id);
            // Holds the amount between 0 and 999,999,999. It matters only when the row has no
            // formatted price of its own, since that text is used as it stands.
            const qint64 amount =
                std::clamp<qint64>(readGroupedInt(pickValue(row, {"price"})).value_or(0), 0, 999'999'999);
            QString formatted = pickString(row, {"priceFormatted", "price_formatted"}).value_or(QString());
            if (formatted.isEmpty())
                formatted = formatNumber(amount);
            QString currency = pickString(row, {"currency"}).value_or(QString());
            if (currency.isEmpty())
                currency = QStringLiteral("تومان");
            rec.amountText = formatted + u' ' + currency;
            // "status" comes either as an object with code, key and label or as a plain number.
            // status stays null in the second case, and the code is then read from the value
            // itself.
            const json::object *status = nullptr;
            if (const json::value *s = JsonText::find(*row, "status"))
                status = asMap(s);
            auto code = readInt(pickValue(status, {"code"}));
            if (!code)
                code = readInt(pickValue(row, {"status"}));
            const qint64 c = code.value_or(0);
            rec.statusKey = pickString(status, {"key"}).value_or(QString());
            // The service's own key is preferred. Otherwise code 1 gives "accepted", 3 gives
            // "rejected" and any other, including a missing code taken as 0, gives "pending".
            if (rec.statusKey.isEmpty())
                rec.statusKey = c == 1 ? QStringLiteral("accepted")
                    : c == 3           ? QStringLiteral("rejected")
                                       : QStringLiteral("pending");
            rec.statusLabel = pickString(status, {"label"}).value_or(QString());
            // Follows the same three-way choice as the key above, so the two must be changed
            // together. Key and label fall back separately: a row may bring its own label and
            // still get its key from the code.
            if (rec.statusLabel.isEmpty())
                rec.statusLabel = c == 1 ? QStringLiteral("موفق")
                    : c == 3             ? QStringLiteral("ناموفق")
                                         : QStringLiteral("در حال بررسی");
            rec.gateway = pickString(row, {"gatewayCode", "gateway_id", "code"}).value_or(QString());
            if (rec.gateway.isEmpty())
                rec.gateway = QStringLiteral("-");
            // The date is passed on as the service wrote it; it is not parsed or converted here.
            rec.dateText =
                pickString(row, {"createdAtText", "dateText", "createdAt", "created_at"}).value_or(QString());
            if (rec.dateText.isEmpty())
                rec.dateText = QStringLiteral("-");
            out.items.append(rec);
        }
    }
    const json::object *pagination = asMap(pickValue(data, {"pagination"}));
    if (!pagination)
        pagination = asMap(pickValue(rootMap, {"pagination"}));
    // The page must be settled before hasMore is worked out, because resolveHasMore is given the
    // final page number.
    out.page = DesktopApiPaging::namedPage(pagination, out.page);
    out.hasMore = resolveHasMore(out.page, out.items.size(), pagination, kPaymentsPageSize);
    // Rows outweigh a false flag: if any were read, the page is returned as a normal one along
    // with the message. Only a false flag without rows goes on to be refused below.
    if (ok || !out.items.isEmpty()) {
        out.message = message;
        return out;
    }
    out.items.clear();
    // Whatever the pagination said, a refused page must not invite a request for the next one.
    out.hasMore = false;
    out.message = message ? message : QStringLiteral("خطا در دریافت اطلاعات");
    out.refused = true;
    return out;
}

QCoro::Task<PagedResult<PaymentHistoryRecord>> DesktopApiService::fetchPaymentHistory(QString apiBase, int page,
                                                                                      Session session)
{
    RequestParts parts;
    // The size is sent under two spellings, "perPage" and "per_page", with the same value; keep
    // them equal to each other and to the size given to resolveHasMore.
    parts.query = {{QStringLiteral("userID"), QString::number(session.userId)},
                   {QStringLiteral("page"), QString::number(page)},
                   {QStringLiteral("perPage"), QString::number(kPaymentsPageSize)},
                   {QStringLiteral("per_page"), QString::number(kPaymentsPageSize)}};
    parts.headers = sessionHeaders(session);
    const QString reply = co_await send(kPayments, apiBase, std::move(parts));
    co_return parsePaymentHistory(reply, page);
}
