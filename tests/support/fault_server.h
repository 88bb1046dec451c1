#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <memory>

// A raw TCP peer on 127.0.0.1 for fault tests: it reads each request's head (and its body by
// Content-Length), then plays the script of that connection byte for byte, so it can do what an
// HTTP server library will not: reset in the middle of a head, stall forever, send a body that
// never ends. Connection n plays script n (the last one repeating) until `comeBack` makes every
// later connection play the good answer.
class FaultServer
{
public:
    struct Step
    {
        enum class Kind {
            Write, // bytes
            Pause, // wait (real time, ended when the server stops)
            Hold, // send nothing more until the peer closes
            Trickle, // bytes every `every`, until the peer closes
            Flood, // bytes as fast as they go until `total` went, then nothing until the peer closes
            Reset, // close with a TCP reset
        };
        Kind kind = Kind::Write;
        QByteArray bytes;
        std::chrono::milliseconds every{0};
        qint64 total = 0;
    };
    using Script = QList<Step>;

    static Step write(QByteArray bytes) { return Step{Step::Kind::Write, std::move(bytes), {}}; }
    static Step pause(std::chrono::milliseconds ms) { return Step{Step::Kind::Pause, {}, ms}; }
    static Step hold() { return Step{Step::Kind::Hold, {}, {}}; }
    static Step trickle(QByteArray bytes, std::chrono::milliseconds every)
    {
        return Step{Step::Kind::Trickle, std::move(bytes), every};
    }
    // A body that goes on past any limit and never ends: the peer sends `total` bytes of repeated
    // `bytes` at full speed, then nothing more while the connection stays open. (A flood without
    // end would measure how fast the machine can throw away what arrives after the client gave up.)
    static Step flood(QByteArray bytes, qint64 total) { return Step{Step::Kind::Flood, std::move(bytes), {}, total}; }
    static Step reset() { return Step{Step::Kind::Reset, {}, {}}; }

    // A whole answer with its length and "Connection: close", the extra header lines (each ending
    // in CRLF) after the standard ones; no Content-Type line when contentType is empty.
    static QByteArray answer(int status, const QByteArray &body, const QByteArray &extraHeaders = QByteArray(),
                             const QByteArray &contentType = "application/json; charset=utf-8");

    FaultServer();
    ~FaultServer();

    int port() const;
    QString baseUrl() const;

    void setScripts(QList<Script> scripts);
    // Every connection from now on gets this script.
    void comeBack(Script good);
    // Connections accepted so far, and their request lines ("GET /x HTTP/1.1").
    int connections() const;
    // Connections now waiting on the peer in a Hold or Trickle step (what only a time limit ends).
    int waiting() const;
    // The index (from 0, in the order accepted) of the newest connection now in a Hold or Trickle
    // step; -1 when none is.
    int newestWaiting() const;
    QList<QByteArray> requestLines() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
