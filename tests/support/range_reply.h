#pragma once

#include "scripted_server.h"

#include <QByteArray>
#include <QSemaphore>
#include <atomic>
#include <functional>
#include <memory>

// Serves a byte string the way a file server does: the whole of it (200), or from the offset of a
// "Range: bytes=N-" request (206 with Content-Range), or 416 past the end; the body goes out in
// chunks of the given size, each after an optional gate.
namespace RangeReply {

ScriptedServer::Reply make(const ScriptedServer::Request &request, const std::shared_ptr<const QByteArray> &content,
                           qint64 chunkSize, const std::function<bool()> &gate = {});

// A handler for ScriptedServer::handle serving content as above.
ScriptedServer::Handler handler(std::shared_ptr<const QByteArray> content, qint64 chunkSize,
                                std::function<bool()> gate = {});

// Bytes 0..size-1 of a fixed pseudo-random sequence.
QByteArray pseudoRandomBytes(qint64 size, quint32 seed = 7);

} // namespace RangeReply

// Hands out chunks one at a time: each chunk waits until the test calls release(). Opening it
// (or destroying it) lets every waiting and later chunk through, so a server never hangs on it.
class ChunkGate
{
public:
    ChunkGate();
    ~ChunkGate();
    ChunkGate(const ChunkGate &) = delete;
    ChunkGate &operator=(const ChunkGate &) = delete;

    void release(int n = 1);
    void open();
    // Chunks that have passed the gate so far.
    int passed() const;
    std::function<bool()> gate() const;

private:
    struct State
    {
        QSemaphore permits;
        std::atomic<bool> opened{false};
        std::atomic<int> passed{0};
    };
    std::shared_ptr<State> m_state;
};
