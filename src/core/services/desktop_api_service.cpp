/*
 * Carries requests from an endpoint's route list to a read result. The part builders turn a
 * session, page or body into headers, query and JSON text; send tries the endpoint's paths in
 * order through signedRequest, and sendAction also reads the reply. Failures travel as
 * TarvioApiException, whose code decides whether send tries another path and helps choose the text
 * desktopFriendlyError gives. The parsers and builders are static and work without a service
 * object.
 */
#include "core/services/desktop_api_service.h"

#include "core/json/lenient.h"
#include "core/json/json_text.h"
#include "core/network/failure_messages.h"

namespace json = boost::json;
using namespace Lenient;

const QString DesktopApiService::kInvalidReply = QStringLiteral("پاسخ نامعتبر است");

DesktopApiService::DesktopApiService(std::unique_ptr<TarvioApiClient> client)
    : m_client(client ? std::move(client) : std::make_unique<TarvioApiClient>())
{ }

DesktopApiService::~DesktopApiService() = default;

QCoro::Task<> DesktopApiService::dispose()
{
    co_await m_client->dispose();
}

QCoro::Task<QString> DesktopApiService::signedRequest(QString apiBase, QString path, QString method, RequestParts parts)
{
    SignedRequestInput input;
    input.apiBase = std::move(apiBase);
    input.path = std::move(path);
    input.method = std::move(method);
    input.query = std::move(parts.query);
    input.headers = std::move(parts.headers);
    input.bodyJson = std::move(parts.bodyJson);
    co_return co_await m_client->signedRequest(std::move(input));
}

QCoro::Task<QString> DesktopApiService::send(Endpoint endpoint, QString apiBase, RequestParts parts)
{
    if (endpoint.paths.isEmpty())
        throw TarvioApiException(endpoint.emptyCode);
    // Set by each failure that moves on; as the list is not empty, it holds a value whenever the
    // loop runs out.
    std::optional<TarvioApiException> last;
    for (const QString &path : std::as_const(endpoint.paths)) {
        try {
            // apiBase and parts are copied, not moved, since a later path needs them whole.
            // Awaiting inside the try lets the handler below see the failure.
            co_return co_await signedRequest(apiBase, path, endpoint.method, parts);
        } catch (const TarvioApiException &e) {
            // With the default fallback, HTTP_404 on the first path goes on to the second, while
            // HTTP_500 leaves at once.
            const bool movesOn = e.code == u"HTTP_404"
                || (endpoint.fallback == RouteFallback::OnNotFoundOrBadRequest && e.code == u"HTTP_400");
            if (!movesOn)
                throw;
            last = e;
        }
    }
    throw *last;
}

QCoro::Task<SimpleActionResult> DesktopApiService::sendAction(Endpoint endpoint, QString apiBase, RequestParts parts,
                                                              Session session)
{
    const QString reply = co_await send(std::move(endpoint), apiBase, std::move(parts));
    SimpleActionResult result = parseSimple(reply);
    // Replaces whatever id the reply held, also when the reply was unreadable.
    result.userId = session.userId;
    co_return result;
}

OrderedTextMap DesktopApiService::sessionHeaders(const Session &session)
{
    return {{QStringLiteral("x-qz-user-id"), QString::number(session.userId)},
            {QStringLiteral("x-qz-session"), session.sessionToken}};
}

DesktopApiService::RequestParts DesktopApiService::userParts(const Session &session)
{
    RequestParts parts;
    const QString id = QString::number(session.userId);
    parts.query = {{QStringLiteral("userID"), id}, {QStringLiteral("userId"), id}};
    parts.headers = sessionHeaders(session);
    return parts;
}

DesktopApiService::RequestParts DesktopApiService::pageParts(const Session &session, int page, int pageSize)
{
    RequestParts parts;
    parts.query = {{QStringLiteral("userID"), QString::number(session.userId)},
                   {QStringLiteral("page"), QString::number(page)},
                   {QStringLiteral("per_page"), QString::number(pageSize)}};
    parts.headers = sessionHeaders(session);
    return parts;
}

DesktopApiService::RequestParts DesktopApiService::bodyParts(const Session &session, const json::object &body)
{
    RequestParts parts;
    parts.headers = sessionHeaders(session);
    parts.bodyJson = bodyText(body);
    return parts;
}

QString DesktopApiService::bodyText(const json::object &body)
{
    return JsonText::compact(body);
}

std::optional<int> DesktopApiService::statusCodeFromException(const QString &code)
{
    if (!code.startsWith(QLatin1String("HTTP_")))
        return std::nullopt;
    // Drops the five characters of the prefix: "HTTP_503" leaves "503", which gives 503.
    const QString rest = code.mid(5);
    if (rest.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int status = rest.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return status;
}

SimpleActionResult DesktopApiService::parseSimple(const QString &body)
{
    const auto root = decodeObject(body);
    // An unreadable reply counts as a failed action with the fixed text and no user id, instead of
    // throwing.
    if (!root)
        return SimpleActionResult{false, kInvalidReply, std::nullopt};
    SimpleActionResult result;
    result.ok = readFlag(pickValue(&*root, {"flag", "status", "success", "ok"}));
    result.message = pickString(&*root, {"message"});
    result.userId = readInt(pickValue(&*root, {"userID", "user_id"}));
    return result;
}

bool DesktopApiService::resolveHasMore(int page, qsizetype kept, const json::object *pagination, int pageSize)
{
    if (pagination) {
        // The server's own flag wins over its page total, and both win over the count of entries.
        if (const json::value *more = pickValue(pagination, {"has_more", "hasMore"}))
            return readFlag(more);
        // With a total of 3, page 2 has more and page 3 has not; a total that gives no number
        // falls through to the count.
        if (const auto total = readInt(pickValue(pagination, {"total_pages", "totalPages"})))
            return page < *total;
    }
    // At a page size of 20, 20 kept entries promise another page and 19 do not, so a full last
    // page promises one too.
    return kept >= pageSize;
}

namespace {

// A failure whose service already chose its own text (the title service's, the start-up's, the
// updater's) is not one of this service's: the screen's own text stands for it.
QString friendlyText(const TarvioApiException &error, const QString &fallback)
{
    return error.hasMessage ? fallback : FailureMessages::forCode(error.code, fallback);
}

} // namespace

QString desktopFriendlyError(const std::exception &error, const QString &fallback)
{
    // The pointer form of the cast gives null for other exception types instead of throwing, and
    // those get the fallback.
    if (const auto *api = dynamic_cast<const TarvioApiException *>(&error))
        return friendlyText(*api, fallback);
    return fallback;
}

QString desktopFriendlyError(const std::exception_ptr &error, const QString &fallback)
{
    // rethrow_exception needs a pointer that holds an exception, so an empty one is answered
    // first.
    if (!error)
        return fallback;
    try {
        // The type behind an exception_ptr shows only when it is thrown again and caught.
        std::rethrow_exception(error);
    } catch (const TarvioApiException &e) {
        return friendlyText(e, fallback);
    } catch (...) {
        return fallback;
    }
}
