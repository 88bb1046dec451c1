/*
 * Runs one download request as a sequence of coroutine waits fed by events. The constructor hands
 * the request to DownloadThreads; onEvent records each event, moves the timers on and resumes the
 * waiting coroutine once what it wants is there. A caller awaits waitForHead, then startBody, then
 * nextProgress until it yields nothing; only one handle is stored, so one wait at a time. When a
 * wait cannot be met, throwEnd turns the recorded flags and the End event into an exception. The
 * static functions read ranges and version marks from header values without touching a stream.
 */
#include "core/downloads/download_stream.h"

#include "core/downloads/download_errors.h"
#include "core/downloads/download_threads.h"
#include "core/network/network_failure.h"

#include <QNetworkReply>
#include <QRegularExpression>
#include <stdexcept>

namespace {

// A connection closed once the answer's head has come is a body cut short: a bad answer, as a body
// that ends before its length is (the worker's check), where a connection lost before any answer is a
// failed connection.
[[noreturn]] void throwNetworkError(QNetworkReply::NetworkError error, const QString &detail, bool answerBegun)
{
    using Kind = DownloadTransportError::Kind;
    const NetworkFailure failure = networkFailureOf(error);
    // With a description, that is the message and the raw detail travels beside it; without one,
    // the detail becomes the message and is not given twice.
    const QString message = failure.description.isEmpty() ? detail : failure.description;
    switch (failure.kind) {
    case NetworkFailureKind::Socket:
        if (error == QNetworkReply::RemoteHostClosedError && answerBegun)
            throw DownloadTransportError(Kind::Protocol, QStringLiteral("connection closed while receiving data"),
                                         detail);
        throw DownloadTransportError(Kind::Socket, message, failure.description.isEmpty() ? QString() : detail);
    case NetworkFailureKind::Tls:
        throw DownloadTransportError(Kind::Tls, message, failure.description.isEmpty() ? QString() : detail);
    case NetworkFailureKind::Protocol:
        throw DownloadTransportError(Kind::Protocol, message);
    case NetworkFailureKind::Aborted:
    case NetworkFailureKind::Other:
        break;
    }
    // Aborted and Other failures carry no transport kind, so they leave as a plain runtime error.
    throw std::runtime_error(detail.toStdString());
}

// An entity tag: optionally "W/", then an opaque tag in double quotes of visible ASCII characters
// (the other bytes the grammar allows are not taken).
struct EntityTag
{
    bool weak = false;
    QByteArray opaque; // with its quotes
};

// The "W/" prefix is taken off and remembered: W/"a1" gives weak = true and opaque "a1" with its
// quotes, so weak and strong tags can be compared by opaque part alone.
std::optional<EntityTag> parseEntityTag(const QByteArray &value)
{
    QByteArray v = value.trimmed();
    EntityTag tag;
    if (v.startsWith("W/")) {
        tag.weak = true;
        v = v.mid(2);
    }
    // The size test refuses a lone quote, which would pass as both the opening and the closing
    // one.
    if (v.size() < 2 || !v.startsWith('"') || !v.endsWith('"'))
        return std::nullopt;
    // Only what lies between the outer quotes is checked, so an empty tag of two quotes is
    // accepted, while a space or an inner quote is refused.
    for (qsizetype i = 1; i + 1 < v.size(); ++i) {
        const uchar c = uchar(v.at(i));
        if (c == '"' || c < 0x21 || c > 0x7e)
            return std::nullopt;
    }
    tag.opaque = v;
    return tag;
}

// An HTTP date in its preferred form, IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT".
bool isHttpDate(const QByteArray &value)
{
    // Checks the layout only, not whether the day or time exists. The pattern is anchored at both
    // ends, so callers trim the value first.
    static const QRegularExpression re(QStringLiteral(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d{2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
        "\\d{2}:\\d{2}:\\d{2} GMT$"));
    return re.match(QString::fromLatin1(value)).hasMatch();
}

} // namespace

DownloadStream::DownloadStream(DownloadThreads &threads, QNetworkRequest request, Limits limits)
    : m_threads(&threads), m_limits(limits)
{
    // The callback holds this, so the stream must stay at one address for as long as events can
    // come. m_lastActivityMs is shared with the download side, which is why it is atomic.
    m_id = threads.start(request, limits.readBufferBytes, m_lastActivityMs,
                         [this](const DownloadTransferEvent &event) { onEvent(event); });
    // An id of 0 means no transfer was started. A made-up End event lets the first wait finish at
    // once and throw through the usual path, and m_released keeps close() from releasing an id
    // that was never given.
    if (!m_id) {
        DownloadTransferEvent end;
        end.kind = DownloadTransferEvent::Kind::End;
        end.ending = DownloadTransferEvent::Ending::NetworkError;
        end.error = QNetworkReply::UnknownNetworkError;
        end.detail = QStringLiteral("the download threads have ended");
        m_end = end;
        m_released = true;
        return;
    }
    // No limit runs while the request waits for its turn: the connect limit starts when it goes to
    // the network layer, the head's when it has been written out (onEvent).
}

DownloadStream::~DownloadStream()
{
    close();
}

// May be called repeatedly: m_released lets the id be released once. It does not wake a waiting
// coroutine; abandon() does that itself.
void DownloadStream::close()
{
    m_connectTimer.cancel();
    m_waitTimer.cancel();
    if (m_released)
        return;
    m_released = true;
    m_threads->release(m_id);
}

// Sends at most one stop, and none once the transfer has ended or been released. Waits are not
// woken here: with m_stopping set, ready() holds them until the End event arrives.
void DownloadStream::stopTransfer()
{
    if (m_stopping || m_end || m_released)
        return;
    m_stopping = true;
    m_connectTimer.cancel();
    m_waitTimer.cancel();
    m_threads->stop(m_id);
}

void DownloadStream::interrupt()
{
    // Set even when stopTransfer() has nothing left to do, so a later throwEnd() reports the
    // interruption rather than the failure that ended the transfer.
    m_interrupted = true;
    stopTransfer();
}

void DownloadStream::abandon()
{
    // Set before the wake, because ready() must answer true without an End event: after the
    // release the wait does not hold out for one.
    m_abandoned = true;
    close();
    wakeIfReady();
}

// The order matters. Abandonment or the end satisfies every wait, whatever it wanted; a stop under
// way then holds all of them back, even if a head or a report is already there.
bool DownloadStream::ready(Want want) const
{
    if (m_abandoned || m_end)
        return true;
    if (m_stopping)
        return false;
    switch (want) {
    case Want::Head:
        return m_head.has_value();
    case Want::Body:
        return m_bodyStarted;
    case Want::Progress:
        return !m_progress.empty();
    }
    return true;
}

// The handle is cleared before the resume, so the resumed coroutine can store its next wait in
// m_waiting without having it wiped.
void DownloadStream::wakeIfReady()
{
    // The resumed run may end and destroy this stream: nothing is touched after it.
    if (m_waiting && ready(m_want))
        std::exchange(m_waiting, {}).resume();
}

void DownloadStream::onEvent(const DownloadTransferEvent &event)
{
    using Kind = DownloadTransferEvent::Kind;
    switch (event.kind) {
    case Kind::Started:
        // A start reported after the head, a stop or the end arms nothing, so no connect limit can
        // fire on a request that is past that stage.
        if (!m_head && !m_stopping && !m_end) {
            m_connectTimer.cancel();
            m_connectTimer = Scheduler::current().singleShot(m_limits.connect, nullptr, [this] {
                m_connectTimedOut = true;
                stopTransfer();
            });
        }
        break;
    case Kind::RequestSent:
        m_connectTimer.cancel();
        // The answer to the request now out is awaited from now on (a request sent again on a new
        // connection, or after a redirect, waits afresh).
        if (!m_head && !m_stopping && !m_end) {
            m_waitTimer.cancel();
            m_waitTimer = Scheduler::current().singleShot(m_limits.head, nullptr, [this] {
                m_waitTimedOut = true;
                stopTransfer();
            });
        }
        break;
    case Kind::Head:
        m_connectTimer.cancel();
        m_waitTimer.cancel();
        m_head = event;
        break;
    case Kind::BodyStarted:
        m_bodyStarted = true;
        // Measured from the thread's own note of the start, however late this report comes.
        checkSilence();
        break;
    case Kind::Progress:
        // Reports are queued, not overwritten, since several may arrive before the coroutine asks
        // for the next one.
        m_received = event.received;
        m_progress.push_back(Progress{event.received, event.atMs, event.atUtc});
        break;
    case Kind::End:
        m_connectTimer.cancel();
        m_waitTimer.cancel();
        // Before the body has started, m_received keeps the count that startBody() took from the
        // plan.
        if (m_bodyStarted)
            m_received = event.received;
        m_end = event;
        break;
    }
    // Comes last, after the event is fully recorded, because the resumed coroutine may destroy
    // this stream.
    wakeIfReady();
}

void DownloadStream::armIdleTimer(qint64 delayMs)
{
    m_waitTimer.cancel();
    m_waitTimer =
        Scheduler::current().singleShot(std::chrono::milliseconds(delayMs), nullptr, [this] { checkSilence(); });
}

// Pieces of the body do not reset the timer; when it fires, the silence is worked out afresh from
// the last noted activity. With an idle limit of 30000 ms and a piece written 12000 ms ago, the
// timer is armed again for the remaining 18000 ms. The activity note must use the same clock as
// monotonicMs().
void DownloadStream::checkSilence()
{
    if (m_end || m_stopping)
        return;
    // The download thread notes when each piece of the body has been written.
    const qint64 waited = Scheduler::current().monotonicMs() - m_lastActivityMs->load();
    const qint64 limit = m_limits.idle.count();
    if (waited >= limit) {
        m_waitTimedOut = true;
        stopTransfer();
    } else {
        armIdleTimer(limit - waited);
    }
}

// Causes are tested in order of precedence. Both time limits stop the transfer themselves, so they
// are tested before the Stopped ending, which would otherwise make a timeout look like a requested
// stop.
void DownloadStream::throwEnd()
{
    using Kind = DownloadTransportError::Kind;
    using Ending = DownloadTransferEvent::Ending;
    if (m_abandoned)
        throw DownloadInterrupted();
    if (m_waitTimedOut)
        throw DownloadTransportError(Kind::Timeout, QStringLiteral("timed out"));
    if (m_connectTimedOut)
        throw DownloadTransportError(Kind::Socket, QStringLiteral("connection timed out"));
    // The test for a missing End event also guards the dereference in the switch below.
    if (m_interrupted || !m_end || m_end->ending == Ending::Stopped)
        throw DownloadInterrupted();
    switch (m_end->ending) {
    case Ending::NetworkError:
        throwNetworkError(m_end->error, m_end->detail, m_head.has_value());
    case Ending::FileError:
        throw DownloadFileSystemError(m_end->fileMessage, m_end->path, m_end->detail);
    default:
        throw std::runtime_error("the answer ended before its body");
    }
}

QCoro::Task<> DownloadStream::waitForHead()
{
    co_await Wait{this, Want::Head};
    // The wait also finishes on abandonment or on the end, so the head has to be checked again. A
    // head that did arrive is accepted even if the transfer has ended since; startBody() then
    // throws.
    if (m_abandoned || m_stopping || !m_head)
        throwEnd();
}

int DownloadStream::status() const
{
    return m_head ? m_head->status : 0;
}

qint64 DownloadStream::contentLength() const
{
    return m_head ? m_head->contentLength : -1;
}

std::optional<DownloadStream::ContentRange> DownloadStream::contentRange() const
{
    if (!m_head || !m_head->contentRange)
        return std::nullopt;
    return parseContentRange(*m_head->contentRange);
}

std::optional<QByteArray> DownloadStream::etag() const
{
    return m_head ? m_head->etag : std::nullopt;
}

std::optional<QByteArray> DownloadStream::lastModified() const
{
    return m_head ? m_head->lastModified : std::nullopt;
}

// A weak or malformed ETag does not end the search: the date is tried next.
std::optional<QString> DownloadStream::validatorOf(const std::optional<QByteArray> &etag,
                                                   const std::optional<QByteArray> &lastModified)
{
    if (etag)
        if (const auto tag = parseEntityTag(*etag); tag && !tag->weak)
            return QString::fromLatin1(tag->opaque);
    if (lastModified && isHttpDate(lastModified->trimmed()))
        return QString::fromLatin1(lastModified->trimmed());
    return std::nullopt;
}

std::optional<QByteArray> DownloadStream::ifRangeValue(const std::optional<QString> &validator)
{
    if (!validator)
        return std::nullopt;
    const QString text = validator->trimmed();
    // Checked before the conversion, because toLatin1() cannot carry characters beyond Latin-1
    // unchanged.
    for (QChar c : text)
        if (c.unicode() > 0x7e)
            return std::nullopt;
    const QByteArray value = text.toLatin1();
    if (const auto tag = parseEntityTag(value); tag && !tag->weak)
        return tag->opaque;
    if (isHttpDate(value))
        return value;
    return std::nullopt;
}

std::optional<QString> DownloadStream::weakEtagOf(const std::optional<QByteArray> &etag)
{
    if (!etag)
        return std::nullopt;
    const auto tag = parseEntityTag(*etag);
    if (!tag || !tag->weak)
        return std::nullopt;
    // The opaque part holds the quotes but not the prefix, so "W/" is put back.
    return QString::fromLatin1("W/" + tag->opaque);
}

// Only opaque parts are compared, so a kept W/"a" and an answered "a" name the same version. False
// covers both a match and an answer that does not say; namesSomeVersion() tells these apart.
bool DownloadStream::namesOtherVersion(const QString &keptText, const std::optional<QByteArray> &etag,
                                       const std::optional<QByteArray> &lastModified)
{
    const QString text = keptText.trimmed();
    for (QChar c : text)
        if (c.unicode() > 0x7e)
            return false;
    const QByteArray kept = text.toLatin1();
    if (const auto keptTag = parseEntityTag(kept)) {
        if (!etag)
            return false;
        const auto tag = parseEntityTag(*etag);
        // An ETag that is no entity tag at all is no version of ours.
        return !tag || tag->opaque != keptTag->opaque;
    }
    // Dates are compared as text once both have the right form, so an earlier date counts as
    // another version just as a later one does.
    return isHttpDate(kept) && lastModified && isHttpDate(lastModified->trimmed()) && lastModified->trimmed() != kept;
}

bool DownloadStream::namesSomeVersion(const QString &keptText, const std::optional<QByteArray> &etag,
                                      const std::optional<QByteArray> &lastModified)
{
    const QString text = keptText.trimmed();
    for (QChar c : text)
        if (c.unicode() > 0x7e)
            return true;
    const QByteArray kept = text.toLatin1();
    // A kept ETag, weak or strong, asks for an ETag.
    if (parseEntityTag(kept))
        return etag && parseEntityTag(*etag);
    if (isHttpDate(kept))
        return lastModified && isHttpDate(lastModified->trimmed());
    return true;
}

QCoro::Task<> DownloadStream::startBody(DownloadBodyPlan plan)
{
    if (m_released || m_end)
        throwEnd();
    // Read before the plan is moved away on the next line, so received() starts from the bytes the
    // plan already counts.
    m_received = plan.received;
    m_threads->beginBody(m_id, std::move(plan));
    co_await Wait{this, Want::Body};
    if (m_abandoned || m_stopping || !m_bodyStarted)
        throwEnd();
}

QCoro::Task<std::optional<DownloadStream::Progress>> DownloadStream::nextProgress()
{
    co_await Wait{this, Want::Progress};
    // Queued reports are handed out one per call before the end is looked at, so those that came
    // ahead of a completion or failure are still seen. After a stop or abandonment they are
    // skipped.
    if (!m_abandoned && !m_stopping && !m_progress.empty()) {
        const Progress p = m_progress.front();
        m_progress.pop_front();
        co_return p;
    }
    // A transfer that completed although a stop had been sent still ends normally here, without an
    // exception.
    if (!m_abandoned && m_end && m_end->ending == DownloadTransferEvent::Ending::Completed)
        co_return std::nullopt;
    throwEnd();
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
        // The pattern admits digits of any length, so ok catches numbers too large for qint64.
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
