#pragma once

#include "core/time/scheduler.h"
#include "core/downloads/download_transfer.h"

#include <QByteArray>
#include <QDateTime>
#include <QNetworkRequest>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoroTask>

class DownloadThreads;

// The run was stopped on request (a pause, a delete, a restart) or because the manager went away.
class DownloadInterrupted : public std::runtime_error
{
public:
    DownloadInterrupted() : std::runtime_error("the download was stopped") { }
};

// One streamed GET for the download worker, seen from the manager's thread: the request, its reply
// and the file live on a download thread (DownloadTransfer); this side gets the answer's head, then
// the body's progress reports, and keeps the limits to connect, to the head and of silence between
// pieces of the body on the scheduler. A limit counts from when its work starts: the connect limit
// from the request's going to the network layer (DownloadThreads holds back what that layer could
// not run at once), the head's from the request written out, so a request that waits for its turn
// has no clock yet. Failures are thrown as DownloadTransportError, DownloadFileSystemError or
// DownloadInterrupted (or a plain runtime error).
class DownloadStream
{
public:
    struct Limits
    {
        std::chrono::milliseconds connect;
        std::chrono::milliseconds head;
        std::chrono::milliseconds idle;
        qint64 readBufferBytes;
    };
    struct ContentRange
    {
        qint64 first = -1;
        qint64 last = -1;
        qint64 total = -1; // -1 for "*"
    };
    struct Progress
    {
        qint64 received;
        qint64 atMs; // scheduler time of the piece that completed the report
        QDateTime atUtc;
    };

    DownloadStream(DownloadThreads &threads, QNetworkRequest request, Limits limits);
    ~DownloadStream();
    DownloadStream(const DownloadStream &) = delete;
    DownloadStream &operator=(const DownloadStream &) = delete;

    QCoro::Task<> waitForHead();
    int status() const;
    // Content-Length, or -1.
    qint64 contentLength() const;
    std::optional<ContentRange> contentRange() const;
    // The answer's ETag and Last-Modified as sent, or none.
    std::optional<QByteArray> etag() const;
    std::optional<QByteArray> lastModified() const;

    // Opens the file on the download thread (appended to or replaced, as the plan says) and starts
    // writing the body into it.
    QCoro::Task<> startBody(DownloadBodyPlan plan);
    // The next progress report of the body; none once the body has ended and the file is closed.
    QCoro::Task<std::optional<Progress>> nextProgress();
    // The bytes in the file, as last reported (once the body has started).
    qint64 received() const { return m_received; }
    bool bodyStarted() const { return m_bodyStarted; }

    // Stops the transfer now (pause, delete, restart): the wait in progress ends with
    // DownloadInterrupted once the connection is closed and the file let go of, unless the transfer
    // ended first.
    void interrupt();
    // The manager goes away: the wait in progress ends at once with DownloadInterrupted.
    void abandon();
    // Stops the transfer without waiting (nothing more is read or written).
    void close();

    // Parses "bytes a-b/n", "bytes a-b/*" and "bytes */n"; none for a range that ends before it starts
    // or not below its total, and for "bytes */*".
    static std::optional<ContentRange> parseContentRange(const QByteArray &value);

    // The version of the file an answer names, to be kept with the task and sent as If-Range: the
    // ETag when it is a strong one, else the Last-Modified date in the form servers send
    // ("Sun, 06 Nov 1994 08:49:37 GMT"); none when neither is there or usable. (A weak ETag never
    // matches in If-Range, so a resume that sent one would always start again.)
    static std::optional<QString> validatorOf(const std::optional<QByteArray> &etag,
                                              const std::optional<QByteArray> &lastModified);
    // The answer's ETag when it is a weak one, as sent (trimmed): kept with the task beside the
    // validator, to tell a changed file by, never sent.
    static std::optional<QString> weakEtagOf(const std::optional<QByteArray> &etag);
    // A kept validator in a form that may go out as If-Range, or none (a list file may hold anything).
    static std::optional<QByteArray> ifRangeValue(const std::optional<QString> &validator);
    // Whether an answer names another version of the file than a kept validator or weak ETag: an
    // ETag against a kept ETag (their opaque parts differ, weak or strong), a date against a kept
    // date. False when the answer does not say, or the kept text is neither form.
    static bool namesOtherVersion(const QString &kept, const std::optional<QByteArray> &etag,
                                  const std::optional<QByteArray> &lastModified);
    // Whether an answer names a version of the file in the form of a kept validator or weak ETag at
    // all: an ETag for a kept ETag (weak or strong), a date for a kept date. True for a kept text
    // that is neither form (nothing was asked of the answer then).
    static bool namesSomeVersion(const QString &kept, const std::optional<QByteArray> &etag,
                                 const std::optional<QByteArray> &lastModified);

private:
    enum class Want { Head, Body, Progress };
    struct Wait
    {
        DownloadStream *stream;
        Want want;
        bool await_ready() const { return stream->ready(want); }
        void await_suspend(std::coroutine_handle<> h)
        {
            stream->m_waiting = h;
            stream->m_want = want;
        }
        void await_resume() const noexcept { }
    };
    bool ready(Want want) const;
    void onEvent(const DownloadTransferEvent &event);
    void wakeIfReady();
    void stopTransfer();
    void armIdleTimer(qint64 delayMs);
    void checkSilence();
    [[noreturn]] void throwEnd();

    DownloadThreads *m_threads;
    quint64 m_id = 0;
    Limits m_limits;
    std::shared_ptr<std::atomic<qint64>> m_lastActivityMs = std::make_shared<std::atomic<qint64>>(0);
    Scheduler::Handle m_connectTimer;
    Scheduler::Handle m_waitTimer;
    std::coroutine_handle<> m_waiting;
    Want m_want = Want::Head;
    std::optional<DownloadTransferEvent> m_head;
    std::deque<Progress> m_progress;
    std::optional<DownloadTransferEvent> m_end;
    qint64 m_received = 0;
    bool m_bodyStarted = false;
    bool m_stopping = false; // a stop has been sent; the waits hold out for the end
    bool m_interrupted = false;
    bool m_abandoned = false;
    bool m_connectTimedOut = false;
    bool m_waitTimedOut = false;
    bool m_released = false;
};
