#include "core/network/http_client.h"

#include "core/async/guarded.h"
#include "core/network/cookieless_jar.h"
#include "core/network/network_failure.h"
#include "core/time/scheduler.h"

#include <QCoroNetworkReply>
#include <QCoreApplication>
#include <QThread>
#include <QThreadStorage>
#include <coroutine>
#include <deque>
#include <memory>

namespace {
HttpClient::Options &defaults()
{
    static HttpClient::Options o;
    return o;
}
} // namespace

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

HttpTransportError::Kind transportKindFor(QNetworkReply::NetworkError error)
{
    switch (networkFailureOf(error).kind) {
    case NetworkFailureKind::Socket:
        return HttpTransportError::Kind::Socket;
    case NetworkFailureKind::Protocol:
        return HttpTransportError::Kind::Protocol;
    case NetworkFailureKind::Tls:
        return HttpTransportError::Kind::Tls;
    case NetworkFailureKind::Aborted:
        return HttpTransportError::Kind::Aborted;
    case NetworkFailureKind::Other:
        break;
    }
    return HttpTransportError::Kind::Other;
}

HttpClient::HttpClient(QObject *parent) : HttpClient(defaults(), parent)
{ }

HttpClient::HttpClient(Options options, QObject *parent) : QObject(parent), m_options(options)
{ }

HttpClient::~HttpClient()
{
    close();
}

HttpClient::Options HttpClient::defaultOptions()
{
    return defaults();
}

void HttpClient::setDefaultOptions(Options options)
{
    defaults() = options;
}

// A request waiting for a place among its host's requests; its coroutine resumes once it is
// decided (a place given, or the client closed).
class HttpClient::Turn
{
public:
    explicit Turn(QString host) : host(std::move(host)) { }
    bool await_ready() const noexcept { return decided; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiter = handle; }
    void await_resume() const noexcept { }
    void decide(bool placeGiven)
    {
        if (decided)
            return;
        decided = true;
        granted = placeGiven;
        if (waiter)
            QMetaObject::invokeMethod(
                &context, [handle = waiter] { handle.resume(); }, Qt::QueuedConnection);
    }

    const QString host;
    bool decided = false;
    bool granted = false;

private:
    std::coroutine_handle<> waiter;
    QObject context; // a resume still queued ends with the turn
};

// Per manager: its requests to each host, and those waiting for a place, in order.
struct HttpClient::Lines : QObject
{
    using QObject::QObject;
    QHash<QString, int> running;
    QHash<QString, std::deque<Turn *>> waiting;
};

namespace {

constexpr char kLinesProperty[] = "tarvio_host_lines";

QNetworkAccessManager *makeManager(QObject *parent)
{
    auto *nam = new QNetworkAccessManager(parent);
    CookielessJar::install(*nam);
    nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    nam->setAutoDeleteReplies(false);
    return nam;
}

QPointer<QNetworkAccessManager> &applicationManager()
{
    static QPointer<QNetworkAccessManager> nam;
    return nam;
}

void deleteApplicationManager()
{
    delete applicationManager().data();
}

} // namespace

QNetworkAccessManager &HttpClient::sharedManager()
{
    // The application's thread: a manager that goes before the application object does, when it
    // is about to quit or at the latest when its destructor begins, while the network layer can
    // still be shut down in order (with its replies, which end their requests). A request made
    // after that gets a new one, which goes the same way.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QPointer<QNetworkAccessManager> &nam = applicationManager();
        if (!nam) {
            nam = makeManager(app);
            QObject::connect(app, &QCoreApplication::aboutToQuit, nam.data(), [] { deleteApplicationManager(); });
            qAddPostRoutine(deleteApplicationManager);
        }
        return *nam;
    }
    // Any other thread (the download workers) has its own, which goes when that thread ends.
    static QThreadStorage<QNetworkAccessManager *> managers;
    if (!managers.hasLocalData())
        managers.setLocalData(makeManager(nullptr));
    return *managers.localData();
}

HttpClient::Lines &HttpClient::lines()
{
    QNetworkAccessManager &nam = sharedManager();
    auto *lines = static_cast<Lines *>(nam.property(kLinesProperty).value<QObject *>());
    if (!lines) {
        lines = new Lines(&nam);
        nam.setProperty(kLinesProperty, QVariant::fromValue(static_cast<QObject *>(lines)));
    }
    return *lines;
}

void HttpClient::givePlace(const QString &host)
{
    Lines &l = lines();
    const auto queue = l.waiting.find(host);
    if (queue != l.waiting.end() && !queue->empty()) {
        // The place goes on to the first in line at once, so no later request passes it.
        Turn *next = queue->front();
        queue->pop_front();
        if (queue->empty())
            l.waiting.erase(queue);
        next->decide(true);
        return;
    }
    if (--l.running[host] <= 0)
        l.running.remove(host);
}

QString HttpClient::hostKey(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme + QStringLiteral("://") + url.host().toLower() + u':'
        + QString::number(url.port(scheme == u"https" ? 443 : 80));
}

bool HttpClient::isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool HttpClient::isSameOriginRedirect(const QUrl &from, const QUrl &to)
{
    if (!isWebAddress(from) || !isWebAddress(to) || from.host().compare(to.host(), Qt::CaseInsensitive) != 0)
        return false;
    const int fromPort = from.port(from.scheme() == u"https" ? 443 : 80);
    const int toPort = to.port(to.scheme() == u"https" ? 443 : 80);
    if (from.scheme() == to.scheme())
        return fromPort == toPort;
    // An upgrade of the same host to https, on the https port or the same one.
    return from.scheme() == u"http" && to.scheme() == u"https" && (toPort == 443 || toPort == fromPort);
}

QNetworkReply *HttpClient::start(QNetworkRequest request, QByteArray verb, QByteArray body)
{
    if (!isWebAddress(request.url()))
        throw HttpTransportError(HttpTransportError::Kind::Other, QStringLiteral("unsupported address"));
    // Whoever starts at once (the download threads keep their own turns) still holds a place.
    const QString host = hostKey(request.url());
    ++lines().running[host];
    return startHolding(std::move(request), verb, body, host);
}

QCoro::Task<QNetworkReply *> HttpClient::startInTurn(QNetworkRequest request, QByteArray verb, QByteArray body)
{
    if (!isWebAddress(request.url()))
        throw HttpTransportError(HttpTransportError::Kind::Other, QStringLiteral("unsupported address"));
    m_closed = false;
    const QString host = hostKey(request.url());
    Lines &l = lines();
    int &running = l.running[host];
    if (running < kRequestsPerHost) {
        ++running;
        co_return startHolding(std::move(request), verb, body, host);
    }
    Turn turn(host);
    l.waiting[host].push_back(&turn);
    m_waiting.insert(&turn);
    const Guarded self(this);
    co_await turn;
    if (!self || !turn.granted)
        throw HttpTransportError(HttpTransportError::Kind::Aborted, QStringLiteral("request closed"));
    m_waiting.remove(&turn);
    co_return startHolding(std::move(request), verb, body, host);
}

QNetworkReply *HttpClient::startHolding(QNetworkRequest request, const QByteArray &verb, const QByteArray &body,
                                        const QString &host)
{
    m_closed = false;
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = body.isNull() && (verb == "GET" || verb == "HEAD")
        ? sharedManager().sendCustomRequest(request, verb)
        : sharedManager().sendCustomRequest(request, verb, body);
    m_inFlight.insert(reply);
    connect(reply, &QObject::destroyed, this, [this, reply] { m_inFlight.remove(reply); });
    // The manager frees the connection when the reply ends (or goes); the place goes back then,
    // once. The manager's lines go with it, before its replies.
    const QPointer<Lines> owner(&lines());
    const auto held = std::make_shared<bool>(true);
    const auto giveBack = [owner, held, host] {
        if (*held && owner) {
            *held = false;
            givePlace(host);
        }
    };
    connect(reply, &QNetworkReply::finished, owner.data(), giveBack);
    connect(reply, &QObject::destroyed, owner.data(), giveBack);
    return reply;
}

void HttpClient::release(QNetworkReply *reply)
{
    if (m_inFlight.remove(reply))
        reply->deleteLater();
}

void HttpClient::close()
{
    m_closed = true;
    // Those waiting for a place end as closed; one already given a place gives it back.
    const auto waiting = m_waiting;
    m_waiting.clear();
    for (Turn *turn : waiting) {
        if (!turn->decided) {
            Lines &l = lines();
            const auto queue = l.waiting.find(turn->host);
            if (queue != l.waiting.end()) {
                std::erase(*queue, turn);
                if (queue->empty())
                    l.waiting.erase(queue);
            }
            turn->decide(false);
        } else if (turn->granted) {
            // Its resume is on its way; it finds the place gone.
            turn->granted = false;
            givePlace(turn->host);
        }
    }
    const auto replies = m_inFlight;
    m_inFlight.clear();
    for (QNetworkReply *reply : replies) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

QCoro::Task<HttpResponse> HttpClient::send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                           Redirects redirects)
{
    if (redirects == Redirects::WebAddresses)
        co_return co_await sendOnce(request, verb, body);
    // Redirects are read as answers and followed here, so each hop's target is checked first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const Guarded self(this);
    for (int hop = 0;; ++hop) {
        HttpResponse response = co_await sendOnce(request, verb, body);
        const int status = response.status;
        const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        const QByteArray location = response.header("location").trimmed();
        if (!redirect || location.isEmpty() || hop >= kMaxSameOriginRedirects)
            co_return response;
        const QUrl next = request.url().resolved(QUrl::fromEncoded(location));
        if (!isSameOriginRedirect(request.url(), next) || !self)
            co_return response;
        request.setUrl(next);
        // As browsers do: 303 (and 301/302 after a POST) continue as a GET without the body.
        if (verb != "HEAD" && (status == 303 || (verb == "POST" && status != 307 && status != 308))) {
            verb = "GET";
            body = QByteArray();
        }
    }
}

QCoro::Task<HttpResponse> HttpClient::sendOnce(QNetworkRequest request, QByteArray verb, QByteArray body)
{
    // The limits count from when the request goes out: a request the manager would only queue
    // waits for its place first, with no clock.
    QNetworkReply *reply = co_await startInTurn(request, verb, body);
    QPointer<QNetworkReply> guard(reply);
    const Guarded self(this);
    const Options opts = m_options;
    Scheduler &clock = Scheduler::current();
    // The reply's signals may come after the scheduler is gone (a test's clock ends while the
    // request is still on its way): its limits then end with it.
    const std::weak_ptr<const void> clockLifetime = clock.lifetime();

    // The answer's limits: the head within headTimeout, then no gap between body bytes longer
    // than idleTimeout, the whole body within bodyTimeout and maxBodyBytes.
    struct Limits
    {
        bool timedOut = false;
        bool tooLarge = false;
        qint64 lastByteAt = 0;
        Scheduler::Handle head;
        Scheduler::Handle idle;
        Scheduler::Handle body;
        std::function<void(std::chrono::milliseconds)> armIdle;
    };
    Limits limits;
    QObject watch; // the deadlines end with this call
    const auto stop = [&limits, guard](bool tooLarge) {
        (tooLarge ? limits.tooLarge : limits.timedOut) = true;
        if (guard)
            guard->abort();
    };
    limits.armIdle = [&limits, &clock, &watch, stop, opts](std::chrono::milliseconds delay) {
        limits.idle.cancel();
        limits.idle = clock.deadline(delay, &watch, [&limits, &clock, stop, opts] {
            const qint64 quiet = clock.monotonicMs() - limits.lastByteAt;
            if (quiet >= opts.idleTimeout.count())
                stop(false);
            else
                limits.armIdle(std::chrono::milliseconds(opts.idleTimeout.count() - quiet));
        });
    };
    connect(reply, &QNetworkReply::metaDataChanged, &watch,
            [&limits, &clock, &watch, stop, opts, guard, clockLifetime] {
                limits.head.cancel();
                if (!guard)
                    return;
                bool known = false;
                const qint64 announced = guard->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
                if (known && announced > opts.maxBodyBytes) {
                    stop(true);
                    return;
                }
                if (clockLifetime.expired())
                    return;
                limits.lastByteAt = clock.monotonicMs();
                if (opts.idleTimeout.count() > 0)
                    limits.armIdle(opts.idleTimeout);
                limits.body.cancel();
                if (opts.bodyTimeout.count() > 0)
                    limits.body = clock.deadline(opts.bodyTimeout, &watch, [stop] { stop(false); });
            });
    connect(reply, &QNetworkReply::readyRead, &watch, [&limits, &clock, stop, opts, guard, clockLifetime] {
        if (!clockLifetime.expired())
            limits.lastByteAt = clock.monotonicMs();
        if (guard && guard->bytesAvailable() > opts.maxBodyBytes)
            stop(true);
    });
    limits.head = clock.deadline(opts.headTimeout, &watch, [stop] { stop(false); });

    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    limits.head.cancel();
    limits.idle.cancel();
    limits.body.cancel();

    if (!guard)
        throw HttpTransportError(HttpTransportError::Kind::Aborted, QStringLiteral("request closed"));

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    HttpResponse response;
    if (limits.timedOut || limits.tooLarge) {
        if (self)
            self->release(reply);
        if (limits.tooLarge)
            throw HttpTransportError(HttpTransportError::Kind::Protocol, QStringLiteral("answer too large"));
        throw HttpTransportError(HttpTransportError::Kind::Timeout, QStringLiteral("timed out"));
    }
    // Qt reports HTTP statuses as errors too (400 as ProtocolInvalidOperationError, 404 as
    // ContentNotFoundError, 5xx as server errors): those are answers. A network or protocol failure
    // with or without a status (a reset mid-body) is not.
    const int e = int(error);
    const bool transportFailure = !statusAttr.isValid() || (e > 0 && e < 200)
        || (e >= 300 && e < 400 && error != QNetworkReply::ProtocolInvalidOperationError);
    if (transportFailure) {
        const QString detail = reply->errorString();
        if (self)
            self->release(reply);
        throw HttpTransportError(transportKindFor(error), detail);
    }
    response.status = statusAttr.toInt();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    response.body = reply->readAll();
    // A connection reset in the middle of the body is at times reported as a finished answer:
    // a body shorter than its announced length is cut off, not an answer. (A compressed body
    // announces its compressed length; a HEAD answer and 204/304 carry none.)
    bool announcedKnown = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announcedKnown);
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const bool bodyExpected =
        verb != "HEAD" && response.status != 204 && response.status != 304 && response.status >= 200;
    if (self)
        self->release(reply);
    if (announcedKnown && bodyExpected && (encoding.isEmpty() || encoding == "identity")
        && response.body.size() < announced)
        throw HttpTransportError(HttpTransportError::Kind::Socket, QStringLiteral("answer cut short"));
    co_return response;
}
