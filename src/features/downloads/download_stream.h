#pragma once

#include "core/time/scheduler.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QPointer>
#include <chrono>
#include <coroutine>
#include <optional>

#include <QCoroTask>

class HttpClient;
class QNetworkReply;

// One streamed GET for the download worker: the answer's head, then the body as it arrives, with
// a limit to connect, a limit to the head and a limit of silence between pieces of the body, all
// measured on the scheduler. Failures are thrown as DownloadTransportError (or a plain runtime error).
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

    DownloadStream(HttpClient &client, QNetworkRequest request, Limits limits);
    ~DownloadStream();
    DownloadStream(const DownloadStream &) = delete;
    DownloadStream &operator=(const DownloadStream &) = delete;

    QCoro::Task<> waitForHead();
    int status() const;
    // Content-Length, or -1.
    qint64 contentLength() const;
    std::optional<ContentRange> contentRange() const;

    // Waits until part of the body can be read: true then, false at the body's end.
    QCoro::Task<bool> waitForData();
    // Reads at most maxSize bytes of what has arrived, without waiting; 0 when nothing is there.
    qint64 read(char *data, qint64 maxSize);

    // Stops the transfer (nothing more is read).
    void close();

    // Parses "bytes a-b/n", "bytes a-b/*" and "bytes */n"; none for a range that ends before it starts
    // or not below its total, and for "bytes */*".
    static std::optional<ContentRange> parseContentRange(const QByteArray &value);

private:
    enum class Want { Head, Data };
    struct Wait
    {
        DownloadStream *stream;
        Want want;
        bool await_ready() const { return stream->ready(want); }
        void await_suspend(std::coroutine_handle<> h) { stream->suspend(want, h); }
        void await_resume() const noexcept {}
    };
    bool ready(Want want) const;
    void suspend(Want want, std::coroutine_handle<> h);
    void wake();
    std::chrono::milliseconds limitFor(Want want) const;
    void armWaitTimer(qint64 delayMs);
    void waitTimerFired();
    void abortFor(bool *flag);
    [[noreturn]] void throwFailure();

    QPointer<HttpClient> m_client;
    QPointer<QNetworkReply> m_reply;
    Limits m_limits;
    Scheduler::Handle m_connectTimer;
    Scheduler::Handle m_waitTimer;
    std::coroutine_handle<> m_waiting;
    Want m_want = Want::Head;
    // One timer watches every wait: armed when a wait needs an earlier end than the one it has,
    // checked against the current wait's start when it fires.
    qint64 m_waitStartMs = 0;
    qint64 m_waitTimerDueMs = 0;
    bool m_connectTimedOut = false;
    bool m_waitTimedOut = false;
    bool m_closed = false;
};
