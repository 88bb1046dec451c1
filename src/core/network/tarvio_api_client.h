#pragma once

#include "core/network/bootstrap_result.h"
#include "core/network/http_client.h"
#include "core/network/signed_request_input.h"
#include "core/network/tarvio_api_exception.h"

#include <QObject>
#include <QString>
#include <QStringConverter>
#include <chrono>
#include <optional>

#include <QCoroTask>

// The one road to the service's web API: validates the base, signs each attempt with HMAC-SHA256,
// adds the client headers, sends with a 25 s limit for the answer's head, retries by method and
// kind of failure with a randomised back-off, and watches signed-in answers for a dead session.
class TarvioApiClient
{
public:
    // Takes ownership of httpClient; a new default client when null.
    explicit TarvioApiClient(HttpClient *httpClient = nullptr);
    ~TarvioApiClient();
    TarvioApiClient(const TarvioApiClient &) = delete;
    TarvioApiClient &operator=(const TarvioApiClient &) = delete;

    // The answer's text for a status of 200 to 299; throws TarvioApiException.
    QCoro::Task<QString> signedRequest(SignedRequestInput input);
    // An answer's text and the same text as UTF-8 (the body itself when it came as UTF-8).
    struct Answer
    {
        QString text;
        QByteArray utf8;
    };
    // As signedRequest, keeping the answer's UTF-8 as well.
    QCoro::Task<Answer> signedAnswer(SignedRequestInput input);
    // Finds an API base that serves the home payload: the override (build, then TARVIO_API_BASE), then
    // the stored base, then the address-bootstrap object (build, then TARVIO_ADDRESS_URL). Throws
    // TarvioApiException ("BOOTSTRAP_UNAVAILABLE", "BOOTSTRAP_ADDRESS_…" or a request's own code).
    // After an https base (the override or the stored one) no plain http base is used: the stored
    // one is passed over and a discovered one is "BOOTSTRAP_ADDRESS_INVALID", as is a plain http
    // base named by an https address object. When an https base refused the secure connection and
    // no base is found after it ("BOOTSTRAP_UNAVAILABLE", or a plain http base refused), the
    // failure is "NETWORK_TLS_ERROR".
    QCoro::Task<BootstrapResult> bootstrapHome(std::optional<QString> storedApiBase);
    // Closes the HTTP client; the API client is not used afterwards.
    QCoro::Task<> dispose();

    // The steps of a request, shared with the bootstrap and the fuzz targets.
    static std::optional<QString> normalizeApiBase(const std::optional<QString> &base);
    static QString ensureSlashStart(const QString &path);
    static QString trimSlashEnd(const QString &text);
    static QString deriveRoutePrefix(const QString &apiBase);
    static bool isIdempotentMethod(const QString &method);
    static QUrl buildUri(const QString &apiBase, const QString &path, const OrderedTextMap &query);
    static QString canonicalText(const QString &method, const QString &signedPath, const QString &timestamp,
                                 const QString &nonce);
    static QString hmacSha256Hex(const QByteArray &key, const QString &text);
    static QString makeNonce();
    static std::optional<std::chrono::milliseconds> parseRetryAfterMs(const QByteArray &header);
    // The wait after failed attempt n (1-based): base + 120 + [0, 139] ms, or a longer hint.
    static std::chrono::milliseconds retryDelay(int attempt, std::optional<std::chrono::milliseconds> hint);
    // Decodes a body by the charset of its content type; throws FormatError for malformed input.
    static QString decodeBody(const QByteArray &body, const QByteArray &contentType);
    // The encoding decodeBody reads a body of this content type in.
    static QStringConverter::Encoding bodyEncoding(const QByteArray &contentType);

    // The override of the API base (normalised), and the address of the address-bootstrap object.
    static std::optional<QString> resolveApiBaseOverride();
    static std::optional<QString> resolveAddressBootstrapUrl();
    // Whether an address is plain http (any letter case).
    static bool isPlainHttp(const QString &address);
    // Whether base, plain http, would carry the stored session although the override is https:
    // once https is asked for, the session never goes over plain http (an interceptor refusing
    // the https base must not steer the client back to an http one).
    static bool isDowngradeFromOverride(const std::optional<QString> &base);
    // Whether a request to base may carry the stored session (its headers and the user's id): only
    // to a base the client itself uses with that session, of the origin of the stored base or of
    // the override, and never a plain http one while https is asked for (isDowngradeFromOverride).
    static bool maySendSession(const QString &base, const std::optional<QString> &storedBase);

    static constexpr auto kHeadTimeout = std::chrono::milliseconds(25'000);
    // The address-bootstrap object: attempts, and the limit for each whole answer.
    static constexpr int kAddressAttempts = 3;
    static constexpr auto kAddressTimeout = std::chrono::milliseconds(10'000);
    static const char *const kUserAgent;

private:
    QCoro::Task<Answer> fetchHome(QString apiBase);
    // The home payload, or the code of the failure (empty for one that is not the client's).
    struct HomeTry
    {
        std::optional<Answer> payload;
        QString failureCode;
    };
    QCoro::Task<HomeTry> tryFetchHome(QString apiBase);
    QCoro::Task<QString> fetchAddressApiBase(QString address);
    // Static: this object may be gone when the wait ends.
    static QCoro::Task<> sleepBeforeRetry(int attempt, std::optional<std::chrono::milliseconds> hint);
    static void handleSessionInvalidation(const OrderedTextMap &headers, const QString &text, int status);

    HttpClient *m_httpClient;
};
