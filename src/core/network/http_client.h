#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <chrono>
#include <stdexcept>

#include <QCoroTask>

// A whole HTTP answer.
struct HttpResponse
{
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // as received
    QByteArray body;

    // First header of that name, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray &name) const;
};

// A request that got no answer.
class HttpTransportError : public std::runtime_error
{
public:
    // Tls: the secure connection could not be made (most often a certificate that is not trusted).
    enum class Kind { Timeout, Socket, PermissionDenied, Protocol, Aborted, Other, Tls };
    HttpTransportError(Kind kind, const QString &detail)
        : std::runtime_error(detail.toStdString()), kind(kind), detail(detail)
    { }
    Kind kind;
    QString detail;
};

// A small HTTP client over the process-wide QNetworkAccessManager: it owns its replies in flight
// and aborts them when closed or destroyed, so making one per call costs no new connection.
// The manager runs at most kRequestsPerHost requests to one host at a time and queues the rest
// where nothing shows when their work begins; the clients of a thread share one count per host
// and hold back a whole-answer request (send, startInTurn) until the manager has room for it, so
// its time limits count from when it really goes out.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kBodyTimeout = std::chrono::milliseconds(300'000);
    static constexpr qint64 kMaxBodyBytes = 64ll * 1024 * 1024;
    // The network manager's own number of connections to one host.
    static constexpr int kRequestsPerHost = 6;

    struct Options
    {
        std::chrono::milliseconds headTimeout{25'000}; // until status line and headers
        std::chrono::milliseconds idleTimeout{25'000}; // between body bytes (0: none)
        // From the head to the body's last byte (0: none): a body that trickles on forever ends.
        std::chrono::milliseconds bodyTimeout{kBodyTimeout};
        // The largest whole answer read into memory; a longer one (announced or arriving) fails as
        // a protocol failure before it is held.
        qint64 maxBodyBytes = kMaxBodyBytes;
    };

    explicit HttpClient(QObject *parent = nullptr);
    HttpClient(Options options, QObject *parent = nullptr);
    ~HttpClient() override;

    // Options for clients made without explicit options (tests shorten them).
    static Options defaultOptions();
    static void setDefaultOptions(Options options);
    // The manager shared by every client of the thread.
    static QNetworkAccessManager &sharedManager();
    // Only "http" and "https" addresses with a host are ever requested.
    static bool isWebAddress(const QUrl &url);
    // What the network manager counts its connections by: the scheme, the host and the port.
    static QString hostKey(const QUrl &url);

    const Options &options() const { return m_options; }

    // Which redirects a whole-answer request follows.
    enum class Redirects {
        // Any http(s) address that is no less safe (the manager's default).
        WebAddresses,
        // Only the same host and port (or an http -> https upgrade of the same host), at most
        // kMaxSameOriginRedirects hops; any other redirect is the answer, so no header of ours
        // ever reaches another origin.
        SameOrigin,
    };
    static constexpr int kMaxSameOriginRedirects = 5;
    // True when a request to `from` may follow a redirect to `to` under Redirects::SameOrigin.
    static bool isSameOriginRedirect(const QUrl &from, const QUrl &to);

    // Sends and reads the whole answer. Throws HttpTransportError when no answer arrives. Its time
    // limits run on the scheduler seam (deadlines), so tests reach them on a manual clock.
    QCoro::Task<HttpResponse> send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                   Redirects redirects = Redirects::WebAddresses);

    // Starts a streamed request at once; the reply stays owned by this client until released or
    // closed. Throws HttpTransportError(Other) for an address that is not http(s).
    QNetworkReply *start(QNetworkRequest request, QByteArray verb, QByteArray body = QByteArray());
    // The same, once the manager has room for another request to the host (right away when it
    // has). Throws HttpTransportError(Aborted) when the client is closed while it waits.
    QCoro::Task<QNetworkReply *> startInTurn(QNetworkRequest request, QByteArray verb, QByteArray body = QByteArray());
    // Stops owning a reply (it is deleted later).
    void release(QNetworkReply *reply);

    // Aborts everything in flight; the client can still be used afterwards.
    void close();
    bool isClosed() const { return m_closed; }

private:
    class Turn;
    struct Lines;
    // The count and the line of the calling thread's manager.
    static Lines &lines();
    // Gives a place back to the host's line: the first one waiting takes it.
    static void givePlace(const QString &host);
    QCoro::Task<HttpResponse> sendOnce(QNetworkRequest request, QByteArray verb, QByteArray body);
    // Hands the request to the manager; the reply gives its host's place back when it ends.
    QNetworkReply *startHolding(QNetworkRequest request, const QByteArray &verb, const QByteArray &body,
                                const QString &host);

    Options m_options;
    QSet<QNetworkReply *> m_inFlight;
    QSet<Turn *> m_waiting;
    bool m_closed = false;
};

// Maps a reply's error to the kind of transport failure.
HttpTransportError::Kind transportKindFor(QNetworkReply::NetworkError error);
