#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

// A scripted HTTP server on 127.0.0.1 for tests (cpp-httplib in its own thread). Each route answers
// from a list of scripted replies, one per request, the last repeating; it records every request.
class ScriptedServer
{
public:
    struct Chunk
    {
        QByteArray bytes;
        std::chrono::milliseconds delayBefore{0};
    };

    struct Reply
    {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray contentType = "application/json; charset=utf-8";
        std::chrono::milliseconds delayBeforeHead{0};
        // When set, the body is sent in these chunks (chunked transfer, or with the given length).
        QList<Chunk> chunks;
        // Closes the connection after the chunks sent so far (a reset mid-body).
        bool resetAfterChunks = false;
        // Declared Content-Length for a chunked body (0: chunked transfer encoding).
        qint64 declaredLength = 0;
        // Called in the server's thread before each chunk is sent (a test may block here to hand
        // out chunks one at a time); returning false closes the connection instead.
        std::function<bool()> chunkGate;
        // Serve this content with HTTP range support (overrides body and chunks).
        std::shared_ptr<QByteArray> rangeContent;

        static Reply json(int status, const QByteArray &body);
        static Reply text(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
    };

    struct Request
    {
        QString method;
        QString path;
        QString rawQuery; // as sent, without "?"
        QList<QPair<QString, QString>> queryItems;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
        QString queryValue(const QString &key) const;
    };

    using Handler = std::function<Reply(const Request &)>;

    ScriptedServer();
    ~ScriptedServer();

    int port() const { return m_port; }
    QString baseUrl() const;

    // Replies to "METHOD path" in order; the last one repeats. Method "*" matches any.
    void script(const QString &method, const QString &path, QList<Reply> replies);
    void handle(const QString &method, const QString &path, Handler handler);
    void reset();

    QList<Request> requests() const;
    QList<Request> requestsTo(const QString &path) const;
    int count(const QString &path) const;
    // The index (in requests(), from 0) of the newest request whose reply now waits in a pause
    // (before its head or a chunk); -1 when none does.
    int newestWaiting() const;

    // A port on which nothing listens.
    static int closedPort();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int m_port = 0;
};
