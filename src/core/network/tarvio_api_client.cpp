/*
 * Sends signed requests to an API base and turns each outcome into decoded text or a thrown error.
 * signedAnswer drives the work: it settles the base, path, URL and number of attempts once, then
 * on each attempt signs afresh, sends through the HttpClient and decodes the answer.
 * handleSessionInvalidation sees each decoded answer before the status decides between returning,
 * throwing and waiting for another attempt. The object owns its HttpClient, and a request may
 * outlast both while it sleeps, so it checks after each wait that the client still exists.
 */
#include "core/network/tarvio_api_client.h"

#include <QPointer>

#include "core/json/format_error.h"
#include "core/network/session_invalidation.h"
#include "core/time/scheduler.h"
#include "core/version/build_config.h"

#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrlQuery>

using namespace std::chrono_literals;

const char *const TarvioApiClient::kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
    "Safari/537.36 TarvioDesktop/1.5.3";

// A client passed in becomes this object's own, since the destructor deletes it: it must come from
// new and must not be given to two API clients. Null makes a fresh one.
TarvioApiClient::TarvioApiClient(HttpClient *httpClient) : m_httpClient(httpClient ? httpClient : new HttpClient())
{ }

TarvioApiClient::~TarvioApiClient()
{
    delete m_httpClient;
}

// Only closes the client; deleting it is left to the destructor. A request aborted by this finds
// isClosed() true and is not tried again.
QCoro::Task<> TarvioApiClient::dispose()
{
    m_httpClient->close();
    co_return;
}

// Gives the base without trailing slashes, or nullopt when it is blank or not http(s). A base
// ending in "/wp-json/qz/home/" comes out ending in "/wp-json/qz": the slash has to go first, or
// "/home" would not be at the end to be found.
std::optional<QString> TarvioApiClient::normalizeApiBase(const std::optional<QString> &base)
{
    QString t = base.value_or(QString()).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // One pair of quotes is taken off before the steps below, because they look at the end of the
    // text and a closing quote would hide a slash from them.
    if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"'))
        t = t.mid(1, t.size() - 2);
    while (t.endsWith(u'/'))
        t.chop(1);
    if (t.endsWith(QLatin1String("/home"))) {
        t.chop(5);
        while (t.endsWith(u'/'))
            t.chop(1);
    }
    // Compares in lower case only, and after the slashes are cut: a base that is nothing but a
    // scheme has shrunk to "https:" by now and is refused as well.
    if (!t.startsWith(QLatin1String("http://")) && !t.startsWith(QLatin1String("https://")))
        return std::nullopt;
    return t;
}

QString TarvioApiClient::ensureSlashStart(const QString &path)
{
    const QString t = path.trimmed();
    if (t.isEmpty())
        return QStringLiteral("/");
    return t.startsWith(u'/') ? t : QStringLiteral("/") + t;
}

QString TarvioApiClient::trimSlashEnd(const QString &text)
{
    QString t = text.trimmed();
    while (t.endsWith(u'/'))
        t.chop(1);
    return t;
}

// Gives the part of the base's path that is signed, without the leading "/wp-json" (8 characters):
// "/wp-json/qz/v1" gives "/qz/v1", and "/wp-json" alone gives "/". signedAnswer trims that lone
// slash to nothing before adding the request path, so the signed path never starts with two
// slashes because of it.
QString TarvioApiClient::deriveRoutePrefix(const QString &apiBase)
{
    QString path = trimSlashEnd(QUrl(apiBase).path());
    if (path.startsWith(QLatin1String("/wp-json")))
        path = path.mid(8);
    if (path.isEmpty())
        return QStringLiteral("/");
    return path.startsWith(u'/') ? path : QStringLiteral("/") + path;
}

// Expects upper case, which signedAnswer provides. PUT and DELETE are not counted here, so they
// get the cautious retry rules of a POST.
bool TarvioApiClient::isIdempotentMethod(const QString &method)
{
    return method == u"GET" || method == u"HEAD" || method == u"OPTIONS";
}

QUrl TarvioApiClient::buildUri(const QString &apiBase, const QString &path, const OrderedTextMap &query)
{
    QUrl url(trimSlashEnd(apiBase) + ensureSlashStart(path));
    QStringList parts;
    const auto formEncode = [](const QString &s) {
        // As an HTML form encodes a query: UTF-8 percent-encoding, a space as "+".
        QByteArray enc = QUrl::toPercentEncoding(s, QByteArray("*-._"), QByteArray());
        // Replacing is unambiguous because a "+" in the text is already "%2B" and a "%" is "%25":
        // "a b+c" becomes "a+b%2Bc".
        enc.replace("%20", "+");
        return QString::fromLatin1(enc);
    };
    for (const auto &[key, value] : query) {
        // A pair with a blank key or value is left out altogether, but one that is kept is encoded
        // untrimmed.
        if (key.trimmed().isEmpty() || value.trimmed().isEmpty())
            continue;
        parts << formEncode(key) + u'=' + formEncode(value);
    }
    // StrictMode takes the parts as already encoded. With no parts the query is not touched, so no
    // bare "?" is added.
    if (!parts.isEmpty())
        url.setQuery(parts.join(u'&'), QUrl::StrictMode);
    return url;
}

// The order of the four parts and the single newlines between them are part of the signature:
// changing either changes every signature sent.
QString TarvioApiClient::canonicalText(const QString &method, const QString &signedPath, const QString &timestamp,
                                       const QString &nonce)
{
    return method + u'\n' + signedPath + u'\n' + timestamp + u'\n' + nonce;
}

QString TarvioApiClient::hmacSha256Hex(const QByteArray &key, const QString &text)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(text.toUtf8(), key, QCryptographicHash::Sha256).toHex());
}

// 24 hex digits of 4 bits each give 96 random bits, drawn from the system generator.
QString TarvioApiClient::makeNonce()
{
    static const char digits[] = "0123456789abcdef";
    QString nonce;
    nonce.reserve(24);
    for (int i = 0; i < 24; ++i)
        nonce += QLatin1Char(digits[QRandomGenerator::system()->bounded(16)]);
    return nonce;
}

// Reads only the plain seconds form; a date, a sign or a fraction gives nullopt, and the usual
// delay applies. The result is capped at 8 seconds: "3" gives 3000 ms and "120" gives 8000 ms.
std::optional<std::chrono::milliseconds> TarvioApiClient::parseRetryAfterMs(const QByteArray &header)
{
    const QByteArray t = header.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9')
            return std::nullopt;
    bool ok = false;
    const qulonglong n = t.toULongLong(&ok);
    const qulonglong secs = ok ? std::min<qulonglong>(n, 8) : 8; // overlong digit runs are still "large"
    return std::chrono::milliseconds(secs * 1000);
}

// The wait is a step by attempt plus 120 ms plus a random 0 to 139 ms, which spreads out clients
// that failed together: 470 to 609 ms after the first attempt, 1020 to 1159 ms after the second. A
// server's hint can only lengthen it, so "0" changes nothing while 3 seconds replaces either.
std::chrono::milliseconds TarvioApiClient::retryDelay(int attempt, std::optional<std::chrono::milliseconds> hint)
{
    const int base = attempt <= 1 ? 350 : attempt == 2 ? 900 : 1800;
    const std::chrono::milliseconds wait(base + 120 + int(QRandomGenerator::system()->bounded(140)));
    if (hint && *hint > wait)
        return *hint;
    return wait;
}

QCoro::Task<> TarvioApiClient::sleepBeforeRetry(int attempt, std::optional<std::chrono::milliseconds> hint)
{
    co_await Scheduler::current().sleep(retryDelay(attempt, hint));
}

QStringConverter::Encoding TarvioApiClient::bodyEncoding(const QByteArray &contentType)
{
    QByteArray charset;
    QByteArray mediaType;
    const QList<QByteArray> parts = contentType.split(';');
    if (!parts.isEmpty())
        mediaType = parts.first().trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts[i].trimmed();
        if (p.toLower().startsWith("charset=")) {
            charset = p.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
            charset = charset.toLower();
        }
    }
    // Without a charset only application/json is read as UTF-8. Other types, and charset names not
    // listed below, fall back to Latin-1, in which every byte is a character, so decoding them
    // cannot fail.
    if (charset.isEmpty())
        return mediaType == "application/json" ? QStringConverter::Utf8 : QStringConverter::Latin1;
    if (charset == "utf-8" || charset == "utf8")
        return QStringConverter::Utf8;
    if (charset == "utf-16")
        return QStringConverter::Utf16;
    if (charset == "utf-16le")
        return QStringConverter::Utf16LE;
    if (charset == "utf-16be")
        return QStringConverter::Utf16BE;
    return QStringConverter::Latin1;
}

QString TarvioApiClient::decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    const QStringConverter::Encoding encoding = bodyEncoding(contentType);
    // The decoder drops a last odd byte of UTF-16 text without saying so: that is malformed too.
    const bool utf16 = encoding == QStringConverter::Utf16 || encoding == QStringConverter::Utf16LE
        || encoding == QStringConverter::Utf16BE;
    if (utf16 && body.size() % 2 != 0)
        throw FormatError("answer text cannot be decoded");
    // Stateless because the whole body is here: a character cut off at the end is then an error
    // and is not held back for a next piece.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result becomes a QString, so this assignment must stay ahead
    // of hasError().
    QString text = decoder.decode(body);
    // The UTF-16 decoder lets unpaired surrogates through: they are as malformed as bad UTF-8.
    if (decoder.hasError() || !text.isValidUtf16())
        throw FormatError("answer text cannot be decoded");
    return text;
}

// Takes the request's headers, not the answer's: the token reported dead is the one this call
// carried, and a call without one reports nothing. It runs for successful statuses too, since a
// strong marker counts whatever the status is.
void TarvioApiClient::handleSessionInvalidation(const OrderedTextMap &headers, const QString &text, int status)
{
    const QString token = SessionInvalidationDetector::extractHeaderToken(headers);
    if (token.isEmpty())
        return;
    if (!SessionInvalidationDetector::isSessionInvalidResponse(text, status))
        return;
    SessionInvalidationSignal signal;
    signal.sessionToken = token;
    signal.userId = SessionInvalidationDetector::extractHeaderUserId(headers);
    signal.message = SessionInvalidationDetector::extractMessage(text);
    SessionInvalidationBus::emitSignal(signal);
}

QCoro::Task<QString> TarvioApiClient::signedRequest(SignedRequestInput input)
{
    Answer answer = co_await signedAnswer(std::move(input));
    co_return std::move(answer.text);
}

QCoro::Task<TarvioApiClient::Answer> TarvioApiClient::signedAnswer(SignedRequestInput input)
{
    const std::optional<QString> base = normalizeApiBase(input.apiBase);
    if (!base)
        throw TarvioApiException(QStringLiteral("API_BASE_REQUIRED"));
    const QString path = ensureSlashStart(input.path);
    const QString method = input.method.trimmed().toUpper();
    const bool idempotent = isIdempotentMethod(method);
    // An idempotent method may be repeated after most failures. Any other gets one repeat, and
    // only after a timeout, because its error statuses are never retried below.
    const int attempts = idempotent ? 3 : 2;
    // Signs the route as the server sees it below "/wp-json", while the URL keeps the full path:
    // base path "/wp-json/qz" with "items" requests "/wp-json/qz/items" and signs "/qz/items".
    const QString signedPath = trimSlashEnd(deriveRoutePrefix(*base)) + path;
    const QUrl url = buildUri(*base, path, input.query);
    const bool sendsBody = method != u"GET" && method != u"HEAD";
    const QByteArray key(BuildConfig::signingKey());
    // The client goes with this object; a request waiting to try again may outlive both.
    const QPointer<HttpClient> http = m_httpClient;

    for (int n = 1; n <= attempts; ++n) {
        const bool last = n == attempts;
        // Time, nonce and signature are made anew inside the loop, so a retry after a long wait
        // does not carry a stale timestamp or a used nonce.
        const QString timestamp = QString::number(Scheduler::current().nowUtc().toSecsSinceEpoch());
        const QString nonce = makeNonce();
        const QString signature = hmacSha256Hex(key, canonicalText(method, signedPath, timestamp, nonce));

        // Header names compare without regard to case; a later one replaces an earlier value.
        QList<QPair<QByteArray, QByteArray>> headers;
        const auto setHeader = [&headers](const QByteArray &name, const QByteArray &value) {
            for (auto &h : headers) {
                if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
                    h.second = value;
                    return;
                }
            }
            headers.append({name, value});
        };
        setHeader("x-qz-app-id", "tarviotv");
        setHeader("x-qz-ts", timestamp.toLatin1());
        setHeader("x-qz-nonce", nonce.toLatin1());
        setHeader("x-qz-sign", signature.toLatin1());
        setHeader("x-qz-platform", "win");
        setHeader("X-Tarvio-Client", "TarvioDesktop");
        setHeader("User-Agent", kUserAgent);
        // The caller's headers come after the fixed ones and may replace them; blank ones are
        // skipped, so they cannot erase a value. Content-Type is set last and wins over the
        // caller's whenever a body is sent.
        for (const auto &[name, value] : input.headers) {
            if (name.trimmed().isEmpty() || value.trimmed().isEmpty())
                continue;
            setHeader(name.toUtf8(), value.toUtf8());
        }
        if (sendsBody)
            setHeader("Content-Type", "application/json; charset=utf-8");

        QNetworkRequest request(url);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        // Zero turns off Qt's own transfer timer, leaving the time limits to HttpClient.
        request.setTransferTimeout(0);
        const QByteArray body = sendsBody ? input.bodyJson.value_or(QString()).toUtf8() : QByteArray();

        std::optional<HttpResponse> response;
        QString failureCode;
        bool retryable = false;
        try {
            // A null body stands for a method that sends none, a non-null empty one for a body of
            // no bytes. With SameOrigin a redirect to another host comes back as the answer
            // itself, so a 302 ends below as HTTP_302.
            response = co_await http->send(request, method.toLatin1(),
                                           sendsBody ? (body.isNull() ? QByteArray("") : body) : QByteArray(),
                                           HttpClient::Redirects::SameOrigin);
        } catch (const HttpTransportError &e) {
            switch (e.kind) {
            case HttpTransportError::Kind::Timeout:
                failureCode = QStringLiteral("NETWORK_TIMEOUT");
                retryable = true; // for every method
                break;
            case HttpTransportError::Kind::PermissionDenied:
                failureCode = QStringLiteral("NETWORK_PERMISSION_DENIED");
                retryable = idempotent;
                break;
            case HttpTransportError::Kind::Socket:
            case HttpTransportError::Kind::Aborted:
                failureCode = QStringLiteral("NETWORK_SOCKET_ERROR");
                retryable = idempotent;
                break;
            case HttpTransportError::Kind::Protocol:
                failureCode = QStringLiteral("NETWORK_HTTP_ERROR");
                retryable = idempotent;
                break;
            case HttpTransportError::Kind::Tls:
                failureCode = QStringLiteral("NETWORK_TLS_ERROR");
                retryable = idempotent;
                break;
            case HttpTransportError::Kind::Other:
                failureCode = QStringLiteral("NETWORK_SOCKET_ERROR");
                retryable = false;
                break;
            }
            if (e.kind == HttpTransportError::Kind::Aborted && http->isClosed())
                retryable = false; // disposed while in flight
        }
        if (!response) {
            if (retryable && !last) {
                co_await sleepBeforeRetry(n, std::nullopt);
                // The wait may have outlived this object, so only locals may be relied on until
                // the client is known to exist; otherwise the call ends with the failure that led
                // to the wait.
                if (!http)
                    throw TarvioApiException(failureCode);
                continue;
            }
            throw TarvioApiException(failureCode);
        }

        // Stands outside the try block: text that cannot be decoded ends the call with
        // FormatError, whatever the status, and is not retried.
        const QString text = decodeBody(response->body, response->header("content-type"));
        handleSessionInvalidation(input.headers, text, response->status);
        const auto hint = parseRetryAfterMs(response->header("retry-after"));
        const int status = response->status;
        if (status >= 200 && status <= 299) {
            // Valid UTF-8 decodes to exactly its own bytes, less the byte order mark the decoder skips.
            if (bodyEncoding(response->header("content-type")) != QStringConverter::Utf8)
                co_return Answer{text, text.toUtf8()};
            // The body can be moved out because text has already been decoded from it; this spares
            // a second encoding of a large answer.
            QByteArray utf8 = std::move(response->body);
            if (utf8.startsWith("\xEF\xBB\xBF"))
                utf8.remove(0, 3);
            co_return Answer{text, std::move(utf8)};
        }
        static const int kRetried[] = {408, 425, 429, 500, 502, 503, 504};
        const bool retriedStatus = std::find(std::begin(kRetried), std::end(kRetried), status) != std::end(kRetried);
        // On the last attempt even a 503 falls through to the throw below, so the caller gets its
        // status and text.
        if (idempotent && !last && retriedStatus) {
            co_await sleepBeforeRetry(n, hint);
            if (!http)
                throw TarvioApiException(QStringLiteral("HTTP_%1").arg(status), status, text);
            continue;
        }
        throw TarvioApiException(QStringLiteral("HTTP_%1").arg(status), status, text);
    }
    throw TarvioApiException(QStringLiteral("NETWORK_RETRY_EXHAUSTED"));
}
