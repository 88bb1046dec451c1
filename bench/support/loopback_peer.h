#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

// A raw TCP peer on 127.0.0.1 for the benchmarks: it reads each request's head (and its body by
// Content-Length), then plays the current script byte for byte: it can hold back its answer, or
// flood a body, as long as the client keeps the connection open.
class LoopbackPeer
{
public:
    struct Step
    {
        enum class Kind {
            Write, // bytes
            Hold, // send nothing more until the peer closes
            Flood, // bytes as fast as they go until `total` went, then nothing until the peer closes
        };
        Kind kind = Kind::Write;
        QByteArray bytes;
        qint64 total = 0;
    };
    using Script = QList<Step>;

    static Step write(QByteArray bytes) { return Step{Step::Kind::Write, std::move(bytes), 0}; }
    static Step hold() { return Step{Step::Kind::Hold, {}, 0}; }
    static Step flood(QByteArray bytes, qint64 total) { return Step{Step::Kind::Flood, std::move(bytes), total}; }

    LoopbackPeer();
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer &) = delete;
    LoopbackPeer &operator=(const LoopbackPeer &) = delete;

    QString baseUrl() const;
    // Every connection from now on plays this script.
    void play(Script script);
    // Connections now waiting on the peer in a Hold step.
    int waiting() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
