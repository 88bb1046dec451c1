// API-base discovery: the override, the stored base, then the address-bootstrap object.
#include "core/json/format_error.h"
#include "core/network/tarvio_api_client.h"
#include "core/time/scheduler.h"
#include "core/version/build_config.h"

#include <memory>

// A build value that does not normalise falls through to the environment variable instead of
// ending the search. Nothing is cached: each call reads both sources again.
std::optional<QString> TarvioApiClient::resolveApiBaseOverride()
{
    if (auto built = normalizeApiBase(QString::fromUtf8(BuildConfig::apiBaseOverride())))
        return built;
    return normalizeApiBase(qEnvironmentVariable("TARVIO_API_BASE"));
}

bool TarvioApiClient::isPlainHttp(const QString &address)
{
    return address.trimmed().startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

bool TarvioApiClient::isDowngradeFromOverride(const std::optional<QString> &base)
{
    const std::optional<QString> override = resolveApiBaseOverride();
    return base && isPlainHttp(*base) && override && !isPlainHttp(*override);
}

bool TarvioApiClient::maySendSession(const QString &base, const std::optional<QString> &storedBase)
{
    // A base that does not normalise has no origin to compare, so it gets no session.
    const std::optional<QString> target = normalizeApiBase(base);
    if (!target || isDowngradeFromOverride(target))
        return false;
    const QUrl to(*target);
    // Compares scheme, host and port only, so two bases that differ just in their path share an
    // origin. An absent base matches nothing.
    const auto sameOrigin = [&to](const std::optional<QString> &other) {
        const std::optional<QString> normal = normalizeApiBase(other);
        if (!normal)
            return false;
        const QUrl from(*normal);
        const auto port = [](const QUrl &url) { return url.port(url.scheme() == u"https" ? 443 : 80); };
        return HttpClient::isWebAddress(from) && HttpClient::isWebAddress(to) && from.scheme() == to.scheme()
            && from.host().compare(to.host(), Qt::CaseInsensitive) == 0 && port(from) == port(to);
    };
    return sameOrigin(storedBase) || sameOrigin(resolveApiBaseOverride());
}

// Blank text counts as not set, in the build value and the variable alike. Unlike the API base
// override, the address is returned trimmed but not normalised.
std::optional<QString> TarvioApiClient::resolveAddressBootstrapUrl()
{
    const QString built = QString::fromUtf8(BuildConfig::addressUrl()).trimmed();
    if (!built.isEmpty())
        return built;
    const QString env = qEnvironmentVariable("TARVIO_ADDRESS_URL").trimmed();
    if (!env.isEmpty())
        return env;
    return std::nullopt;
}

// Failures are thrown to the caller. tryFetchHome turns them into a value where another base can
// still be tried; bootstrapHome calls this directly for the last candidate, so that failure
// reaches its own caller.
QCoro::Task<TarvioApiClient::Answer> TarvioApiClient::fetchHome(QString apiBase)
{
    SignedRequestInput input;
    input.apiBase = apiBase;
    input.path = QStringLiteral("/homePage");
    input.method = QStringLiteral("GET");
    co_return co_await signedAnswer(std::move(input));
}

QCoro::Task<TarvioApiClient::HomeTry> TarvioApiClient::tryFetchHome(QString apiBase)
{
    // Stays without a payload when one of the three failures below is caught; any other exception
    // passes through. Only the client's own failure leaves a code, which bootstrapHome reads to
    // spot a refused secure connection.
    HomeTry tried;
    try {
        tried.payload = co_await fetchHome(apiBase);
    } catch (const TarvioApiException &e) {
        tried.failureCode = e.code;
    } catch (const FormatError &) {
    } catch (const HttpTransportError &) {
    }
    co_return tried;
}

QCoro::Task<QString> TarvioApiClient::fetchAddressApiBase(QString address)
{
    // Holds the reason of the latest failed attempt. Each failing path below overwrites it, so the
    // throw at the end reports the last attempt, not the first.
    QString code = QStringLiteral("BOOTSTRAP_ADDRESS_UNAVAILABLE");
    // A plain GET of the address as given: no signature, no header of ours, 10 s for the whole answer.
    HttpClient http(HttpClient::Options{kAddressTimeout, kAddressTimeout});
    for (int n = 1; n <= kAddressAttempts; ++n) {
        const bool last = n == kAddressAttempts;
        std::optional<HttpResponse> response;
        // Set by the deadline before it closes the client, so that a send ended by the time limit
        // can be told from a connection that failed by itself.
        auto timedOut = std::make_shared<bool>(false);
        Scheduler::Handle deadline = Scheduler::current().deadline(kAddressTimeout, &http, [&http, timedOut] {
            *timedOut = true;
            http.close();
        });
        HttpTransportError::Kind failure = HttpTransportError::Kind::Other;
        try {
            QNetworkRequest request{QUrl(address)};
            // Zero switches off Qt's own transfer timeout for this request.
            request.setTransferTimeout(0);
            response =
                co_await http.send(request, QByteArrayLiteral("GET"), QByteArray(), HttpClient::Redirects::SameOrigin);
        } catch (const HttpTransportError &e) {
            failure = e.kind;
        }
        // Must come before the waits below: a deadline still running could fire during the
        // back-off and close the client between attempts.
        deadline.cancel();

        if (!response) {
            // The time limit is checked first, so whatever kind of failure the closed client
            // reported is ignored.
            if (*timedOut)
                code = QStringLiteral("BOOTSTRAP_ADDRESS_UNAVAILABLE");
            else if (failure == HttpTransportError::Kind::PermissionDenied)
                code = QStringLiteral("NETWORK_PERMISSION_DENIED");
            else if (failure == HttpTransportError::Kind::Socket)
                code = QStringLiteral("NETWORK_SOCKET_ERROR");
            else if (failure == HttpTransportError::Kind::Tls)
                code = QStringLiteral("NETWORK_TLS_ERROR");
            else
                code = QStringLiteral("BOOTSTRAP_ADDRESS_UNAVAILABLE");
            // Every kind of transport failure is retried, refused permission and TLS included,
            // until the third attempt.
            if (!last) {
                co_await sleepBeforeRetry(n, std::nullopt);
                continue;
            }
            break;
        }

        // Used only for the retried statuses at the end of the loop; the waits after a transport
        // failure or undecodable text pass no hint.
        const auto hint = parseRetryAfterMs(response->header("retry-after"));
        const int status = response->status;
        if (status >= 200 && status <= 299) {
            std::optional<QString> text;
            try {
                text = decodeBody(response->body, response->header("content-type"));
            } catch (const FormatError &) {
            }
            if (!text) {
                // Undecodable text counts as no answer.
                code = QStringLiteral("BOOTSTRAP_ADDRESS_UNAVAILABLE");
                if (!last) {
                    co_await sleepBeforeRetry(n, std::nullopt);
                    continue;
                }
                break;
            }
            // An address object fetched over https names an https base.
            const auto base = normalizeApiBase(*text);
            if (base && !(isPlainHttp(*base) && !isPlainHttp(address)))
                co_return *base;
            code = QStringLiteral("BOOTSTRAP_ADDRESS_INVALID");
            break; // an unusable address is not retried
        }
        code = QStringLiteral("BOOTSTRAP_ADDRESS_FAIL_%1").arg(status);
        // A 404 ends the loop on the first attempt with "BOOTSTRAP_ADDRESS_FAIL_404"; a 503 is
        // tried up to three times.
        const bool retried = status == 408 || status == 429 || status >= 500;
        if (!retried || last)
            break;
        co_await sleepBeforeRetry(n, hint);
    }
    throw TarvioApiException(code);
}

QCoro::Task<BootstrapResult> TarvioApiClient::bootstrapHome(std::optional<QString> storedApiBase)
{
    // Set once an https base is in play: from then on no plain http base carries the session.
    bool secure = false;
    // Set when an https base refused the secure connection (a certificate that is not trusted):
    // when no base is found after it, that is the reason the user is told.
    bool tlsRefused = false;
    // Captures the flag by reference, so it sees the value at the moment of the throw, after both
    // bases have been tried.
    const auto noBase = [&tlsRefused](const char *code) {
        return TarvioApiException(tlsRefused ? QStringLiteral("NETWORK_TLS_ERROR") : QString::fromLatin1(code));
    };
    if (const std::optional<QString> override = resolveApiBaseOverride()) {
        HomeTry tried = co_await tryFetchHome(*override);
        if (tried.payload)
            co_return BootstrapResult{*override, std::move(tried.payload->text), std::move(tried.payload->utf8)};
        // Reached only when the override failed. An https override bars plain http bases from here
        // on even though it gave no payload.
        secure = !isPlainHttp(*override);
        tlsRefused = tried.failureCode == u"NETWORK_TLS_ERROR";
    }
    if (const std::optional<QString> stored = normalizeApiBase(storedApiBase);
        stored && !(secure && isPlainHttp(*stored))) {
        HomeTry tried = co_await tryFetchHome(*stored);
        if (tried.payload)
            co_return BootstrapResult{*stored, std::move(tried.payload->text), std::move(tried.payload->utf8)};
        // Or-ing keeps what the override already established; a stored base can set these flags
        // but never clear them.
        secure = secure || !isPlainHttp(*stored);
        tlsRefused = tlsRefused || tried.failureCode == u"NETWORK_TLS_ERROR";
    }
    const std::optional<QString> address = resolveAddressBootstrapUrl();
    if (!address)
        throw noBase("BOOTSTRAP_UNAVAILABLE");
    // A failure to get the address object is thrown with its own code, without passing through
    // noBase.
    const QString base = co_await fetchAddressApiBase(*address);
    // Needed besides the check in fetchAddressApiBase, which lets a plain http address name a
    // plain http base and knows nothing of the bases tried before.
    if (secure && isPlainHttp(base))
        throw noBase("BOOTSTRAP_ADDRESS_INVALID");
    Answer payload = co_await fetchHome(base);
    co_return BootstrapResult{base, std::move(payload.text), std::move(payload.utf8)};
}
