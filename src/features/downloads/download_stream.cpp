/*
 * Streams the body of one HTTP GET to a coroutine while timers bound how long each stage may take.
 * The constructor starts the request and hooks the reply's signals; the caller awaits waitForHead,
 * then alternates waitForData and read until waitForData gives false. Both waits park a single
 * coroutine handle through suspend, and wake resumes it when a signal or a timeout arrives. A
 * timeout sets a flag and aborts the reply, and the resumed coroutine turns that flag into an
 * exception through throwFailure.
 */
#include "features/downloads/download_stream.h"

#include "core/network/http_client.h"
#include "features/downloads/download_errors.h"

#include <QNetworkReply>
#include <QRegularExpression>
#include <stdexcept>

namespace {

bool isFollowedRedirect(int status)
{
    // Other 3xx codes, such as 304, count as a final answer, so a wait for the head ends on them.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

DownloadStream::DownloadStream(HttpClient &client, QNetworkRequest request, Limits limits)
    : m_client(&client), m_limits(limits)
{
    m_reply = client.start(request, "GET");
    QNetworkReply *reply = m_reply.data();
    // With a positive size this gives backpressure: a full buffer stops the reply from taking more
    // data off the network until read drains it.
    reply->setReadBufferSize(limits.readBufferBytes);
    // Connecting ends when the request has been written out.
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [this] { m_connectTimer.cancel(); });
    // Connected once for the whole transfer: the body arrives in many small pieces.
    const auto check = [this] {
        if (m_waiting && ready(m_want))
            wake();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
    // A finished or destroyed reply satisfies ready for either want, so these two wake without the
    // check.
    QObject::connect(reply, &QNetworkReply::finished, reply, [this] { wake(); });
    QObject::connect(reply, &QObject::destroyed, reply, [this] { wake(); });
    // The connect limit counts from construction, even while nobody waits; the flag then stays set
    // and makes the next wait throw.
    m_connectTimer = Scheduler::current().singleShot(limits.connect, nullptr, [this] { abortFor(&m_connectTimedOut); });
}

DownloadStream::~DownloadStream()
{
    close();
}

void DownloadStream::close()
{
    // Both timers call back into this object, so they are cancelled before anything else.
    m_connectTimer.cancel();
    m_waitTimer.cancel();
    if (m_closed)
        return;
    m_closed = true;
    if (m_reply) {
        QNetworkReply *reply = m_reply.data();
        // The lambdas capture this and the reply may outlive it. They were connected with the
        // reply as context, so this one call removes them.
        QObject::disconnect(reply, nullptr, reply, nullptr);
        // Deleting a reply that still runs stops its transfer.
        if (m_client)
            m_client->release(reply);
        else
            reply->deleteLater();
    }
}

void DownloadStream::abortFor(bool *flag)
{
    *flag = true;
    // Aborting emits finished at once, which resumes the waiting coroutine inside this call, so
    // the flag must already be set for it to see the timeout.
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
    wake();
}

bool DownloadStream::ready(Want want) const
{
    // The end of the reply counts as ready for both wants; the resumed coroutine looks for the
    // error itself.
    if (!m_reply || m_reply->isFinished())
        return true;
    if (want == Want::Data)
        return m_reply->bytesAvailable() > 0;
    // While a redirect is being followed its own status can be seen first, and accepting it would
    // hand the caller a 302 in place of the final answer. A redirect that is not followed still
    // ends the wait through isFinished above.
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && !isFollowedRedirect(status.toInt());
}

std::chrono::milliseconds DownloadStream::limitFor(Want want) const
{
    return want == Want::Head ? m_limits.head : m_limits.idle;
}

void DownloadStream::suspend(Want want, std::coroutine_handle<> h)
{
    // There is room for one handle, so only one coroutine may wait on a stream at a time.
    m_waiting = h;
    m_want = want;
    m_waitStartMs = Scheduler::current().monotonicMs();
    // A timer already armed for this moment or earlier serves this wait too.
    const qint64 due = m_waitStartMs + limitFor(want).count();
    // Keeping an earlier timer avoids re-arming for each piece of the body. With a limit of 30000
    // ms, a wait from 0 arms for 30000; the next wait, from 5000, is due at 35000 and keeps that
    // timer. It fires at 30000, finds 25000 ms waited and arms again for the remaining 5000.
    if (!m_waitTimer.active() || m_waitTimerDueMs > due)
        armWaitTimer(limitFor(want).count());
}

void DownloadStream::armWaitTimer(qint64 delayMs)
{
    m_waitTimer.cancel();
    m_waitTimerDueMs = Scheduler::current().monotonicMs() + delayMs;
    m_waitTimer = Scheduler::current().singleShot(std::chrono::milliseconds(delayMs), nullptr, [this] { waitTimerFired(); });
}

void DownloadStream::waitTimerFired()
{
    // Between waits nothing is watched; the next wait arms the timer again.
    if (!m_waiting)
        return;
    const qint64 waited = Scheduler::current().monotonicMs() - m_waitStartMs;
    const qint64 limit = limitFor(m_want).count();
    if (waited >= limit)
        abortFor(&m_waitTimedOut);
    else
        armWaitTimer(limit - waited);
}

void DownloadStream::wake()
{
    if (!m_waiting)
        return;
    // The handle is cleared before resuming because the coroutine may run straight into its next
    // wait and store a new one here.
    std::exchange(m_waiting, {}).resume();
}

void DownloadStream::throwFailure()
{
    using Kind = DownloadTransportError::Kind;
    // The stream's own timeouts are tested first: an aborted reply only reports a cancellation,
    // which would fall to the default case and lose the reason.
    if (m_waitTimedOut)
        throw DownloadTransportError(Kind::Timeout, QStringLiteral("timed out"));
    if (m_connectTimedOut)
        throw DownloadTransportError(Kind::Socket, QStringLiteral("connection timed out"));
    if (!m_reply)
        throw std::runtime_error("the request was closed");
    const QString detail = m_reply->errorString();
    switch (m_reply->error()) {
    case QNetworkReply::HostNotFoundError:
        throw DownloadTransportError(Kind::Socket, QStringLiteral("failed host lookup"), detail);
    case QNetworkReply::ConnectionRefusedError:
        throw DownloadTransportError(Kind::Socket, QStringLiteral("connection refused"), detail);
    case QNetworkReply::TimeoutError:
        throw DownloadTransportError(Kind::Socket, QStringLiteral("connection timed out"), detail);
    case QNetworkReply::SslHandshakeFailedError:
        throw DownloadTransportError(Kind::Tls, QStringLiteral("handshake failed"), detail);
    case QNetworkReply::RemoteHostClosedError:
        throw DownloadTransportError(Kind::Protocol, QStringLiteral("connection closed while receiving data"), detail);
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        throw DownloadTransportError(Kind::Protocol, detail);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        throw DownloadTransportError(Kind::Socket, detail);
    default:
        // HTTP error statuses such as 404 land here too when the body ends, since Qt reports them
        // as reply errors.
        throw std::runtime_error(detail.toStdString());
    }
}

QCoro::Task<> DownloadStream::waitForHead()
{
    co_await Wait{this, Want::Head};
    if (m_waitTimedOut || m_connectTimedOut || !m_reply)
        throwFailure();
    // The head proves the connection stands; a connect timer left running could abort the body.
    m_connectTimer.cancel();
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means the reply ended before any HTTP answer. An error status such as 404 is
    // valid, so it does not throw here and the caller reads it from status().
    if (!status.isValid())
        throwFailure();
}

int DownloadStream::status() const
{
    return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

qint64 DownloadStream::contentLength() const
{
    if (!m_reply)
        return -1;
    const QVariant v = m_reply->header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // A length of 0 is a real answer and is kept; a missing, unparsable or negative one becomes
    // -1.
    return v.isValid() && ok && n >= 0 ? n : -1;
}

std::optional<DownloadStream::ContentRange> DownloadStream::contentRange() const
{
    if (!m_reply || !m_reply->hasRawHeader("Content-Range"))
        return std::nullopt;
    return parseContentRange(m_reply->rawHeader("Content-Range"));
}

std::optional<DownloadStream::ContentRange> DownloadStream::parseContentRange(const QByteArray &value)
{
    static const QRegularExpression re(QStringLiteral("^bytes\\s+(?:(\\d+)-(\\d+)|\\*)/(\\d+|\\*)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(value.trimmed()));
    if (!m.hasMatch())
        return std::nullopt;
    ContentRange r;
    bool ok = true;
    if (!m.captured(1).isEmpty()) {
        r.first = m.captured(1).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        r.last = m.captured(2).toLongLong(&ok);
        if (!ok || r.last < r.first)
            return std::nullopt;
    }
    if (m.captured(3) != u"*") {
        r.total = m.captured(3).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    // A range that reaches the total or past it describes no body, and "*/*" says nothing: the
    // answer is not believed.
    if ((r.first >= 0 && r.total >= 0 && r.last >= r.total) || (r.first < 0 && r.total < 0))
        return std::nullopt;
    return r;
}

QCoro::Task<bool> DownloadStream::waitForData()
{
    while (true) {
        if (m_waitTimedOut || m_connectTimedOut || !m_reply)
            throwFailure();
        // Buffered bytes are offered before the reply's end or error is examined, so data received
        // ahead of a network failure still reaches the caller.
        if (m_reply->bytesAvailable() > 0)
            co_return true;
        if (m_reply->isFinished()) {
            if (m_reply->error() != QNetworkReply::NoError)
                throwFailure();
            co_return false;
        }
        co_await Wait{this, Want::Data};
    }
}

qint64 DownloadStream::read(char *data, qint64 maxSize)
{
    if (!m_reply || maxSize <= 0)
        return 0;
    const qint64 n = m_reply->read(data, std::min(maxSize, m_reply->bytesAvailable()));
    // A read error is also reported as 0, so 0 does not mark the end of the body; waitForData
    // tells that.
    return n > 0 ? n : 0;
}
