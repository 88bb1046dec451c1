/*
 * Prepares and sends the title service's signed requests and turns failures into texts for the
 * user. _caller() reads the stored session for the identity headers, _input() joins them with
 * path, query and body into one request, and _send() runs it on a client of its own, which it
 * disposes of whether or not the request succeeded. API failures get a Persian message by their
 * code through pick(), while _parseFailure() holds ready-made failures for replies that could not
 * be processed.
 */
#include "features/title/services/single_service.h"

#include "core/json/format_error.h"
#include "core/json/json_text.h"
#include "core/network/http_client.h"
#include "core/network/tarvio_api_client.h"

#include <map>
#include <string>

SingleService::SingleService(PersistedStateStore store) : store(std::move(store)) {}

QCoro::Task<SingleService::Caller> SingleService::_caller() const
{
    // The store is read again on each call, so the headers follow a sign-in or sign-out that
    // happened since the last one.
    const PersistedState state = co_await store.load();
    Caller caller;
    if (state.session) {
        // The user id is kept even for a session that is not valid, but the headers are added only
        // for a valid one.
        caller.userId = state.session->userId;
        if (state.session->isValid()) {
            caller.validSession = true;
            caller.headers.append({QStringLiteral("x-qz-user-id"), QString::number(state.session->userId)});
            caller.headers.append({QStringLiteral("x-qz-session"), state.session->sessionToken});
        }
    }
    co_return caller;
}

std::unique_ptr<TarvioApiClient> SingleService::_makeClient() const
{
    return std::make_unique<TarvioApiClient>(new HttpClient());
}

QCoro::Task<> SingleService::_dispose(std::unique_ptr<TarvioApiClient> client) const
{
    co_await client->dispose();
    // The callback is optional and runs only once the client has finished disposing.
    if (onClientDisposed)
        onClientDisposed();
}

SignedRequestInput SingleService::_input(const QString &apiBase, const QString &path, const QString &method,
                                         const Caller &caller, OrderedTextMap query, std::optional<Object> body)
{
    SignedRequestInput input;
    input.apiBase = apiBase;
    input.path = path;
    input.method = method;
    input.query = std::move(query);
    input.headers = caller.headers;
    // Without a body bodyJson is left untouched; an empty object still counts as a body and is
    // written out.
    if (body)
        input.bodyJson = JsonText::compact(*body);
    return input;
}

QCoro::Task<QString> SingleService::_send(SignedRequestInput input, FriendlyMessage friendly) const
{
    auto client = _makeClient();
    std::optional<QString> body;
    // The exception is kept for later because C++ does not allow co_await inside a catch handler,
    // and the client must be disposed of before the failure goes on.
    std::exception_ptr error;
    try {
        body = co_await client->signedRequest(std::move(input));
    } catch (...) {
        error = std::current_exception();
    }
    co_await _dispose(std::move(client));
    if (error) {
        try {
            // Only a TarvioApiException is turned into a SingleFailure, which keeps the code
            // beside the text. Any other exception type passes through to the caller as it is.
            std::rethrow_exception(error);
        } catch (const TarvioApiException &e) {
            throw SingleFailure(e.code, friendly(e.code));
        }
    }
    co_return *body;
}

namespace {

bool isNetworkCode(const QString &code)
{
    return code == u"NETWORK_TIMEOUT" || code == u"NETWORK_SOCKET_ERROR" || code == u"NETWORK_HTTP_ERROR"
        || code == u"NETWORK_RETRY_EXHAUSTED" || code == u"NETWORK_TLS_ERROR";
}

QString pick(const QString &code, const char16_t *network, const char16_t *http, const char16_t *other)
{
    // The network codes are matched by full name. NETWORK_HTTP_ERROR does not start with HTTP_, so
    // it gets the network text, while a code such as HTTP_503 gets the server text and the rest
    // get the last one.
    if (isNetworkCode(code))
        return QString::fromUtf16(network);
    if (code.startsWith(QStringLiteral("HTTP_")))
        return QString::fromUtf16(http);
    return QString::fromUtf16(other);
}

} // namespace

QString SingleService::_friendlyMessageForCode(const QString &code)
{
    return pick(code, u"دریافت اطلاعات سینگل با خطای شبکه مواجه شد. دوباره تلاش کنید.",
                u"سرور در دریافت اطلاعات سینگل پاسخ مناسب نداد.", u"دریافت اطلاعات کامل عنوان انجام نشد.");
}

QString SingleService::_friendlyCommentsMessageForCode(const QString &code)
{
    return pick(code, u"ارتباط با بخش دیدگاه\u200Cها برقرار نشد. دوباره تلاش کنید.",
                u"سرور در دریافت/ارسال دیدگاه پاسخ مناسب نداد.", u"عملیات دیدگاه\u200Cها انجام نشد.");
}

QString SingleService::_friendlyVoteMessageForCode(const QString &code)
{
    return pick(code, u"ثبت رای با خطای شبکه مواجه شد. دوباره تلاش کنید.", u"سرور در ثبت رای پاسخ مناسب نداد.",
                u"ثبت رای انجام نشد.");
}

QString SingleService::_friendlyDownloadMessageForCode(const QString &code)
{
    return pick(code, u"دریافت باکس دانلود با خطای شبکه مواجه شد. دوباره تلاش کنید.",
                u"سرور در دریافت باکس دانلود پاسخ مناسب نداد.", u"دریافت لینک\u200Cهای دانلود انجام نشد.");
}

const SingleFailure &SingleService::_parseFailure(const char *code)
{
    // Built once, on the first call, and never changed, so the returned references stay valid
    // while the program runs. The std::string keys compare by text, not by pointer.
    static const std::map<std::string, SingleFailure> failures = [] {
        std::map<std::string, SingleFailure> m;
        const auto add = [&m](const char *c, const char16_t *message) {
            m.emplace(c, SingleFailure(QString::fromLatin1(c), QString::fromUtf16(message)));
        };
        add("SINGLE_PARSE_ERROR", u"پاسخ سینگل قابل پردازش نبود.");
        add("COMMENTS_PARSE_ERROR", u"پاسخ دیدگاه\u200Cها قابل پردازش نبود.");
        add("COMMENTS_SEND_PARSE_ERROR", u"پاسخ ارسال دیدگاه قابل پردازش نبود.");
        add("COMMENTS_VOTE_PARSE_ERROR", u"پاسخ ثبت رای دیدگاه قابل پردازش نبود.");
        add("POST_VOTE_PARSE_ERROR", u"پاسخ ثبت رای عنوان قابل پردازش نبود.");
        add("DOWNLOAD_PARSE_ERROR", u"پاسخ باکس دانلود قابل پردازش نبود.");
        add("PLAYLINKS_PARSE_ERROR", u"پاسخ نمایش قسمت\u200Cها قابل پردازش نبود.");
        add("EPISODES_PARSE_ERROR", u"پاسخ لیست قسمت\u200Cها قابل پردازش نبود.");
        add("TRAILER_PARSE_ERROR", u"پاسخ لینک تریلر قابل پردازش نبود.");
        return m;
    }();
    // at() throws std::out_of_range for a code not in the table, so a new parse error needs its
    // add() line above first.
    return failures.at(code);
}
