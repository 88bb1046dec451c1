/*
 * Builds scripted replies that serve one shared byte string like a file server, and the gate that
 * paces their chunks. The handler passes each request to the reply builder, which reads the start
 * offset from the Range header and cuts the rest into chunks that point into the shared content.
 * ChunkGate and the callbacks it gives out share one state object, which the test changes while
 * server threads wait on it.
 */
#include "range_reply.h"

#include <QRandomGenerator>

namespace RangeReply {

ScriptedServer::Reply make(const ScriptedServer::Request &request, const std::shared_ptr<const QByteArray> &content,
                           qint64 chunkSize, const std::function<bool()> &gate)
{
    ScriptedServer::Reply reply;
    reply.contentType = "application/octet-stream";
    const qint64 size = content->size();
    qint64 from = 0;
    // Only an open-ended range counts: for "bytes=100-" the size is 10, so three characters are
    // taken from position 6 and parsed as 100. A form such as "bytes=5-9" or "bytes=-5" gets the
    // whole content.
    const QByteArray range = request.header("Range");
    if (range.startsWith("bytes=") && range.endsWith('-')) {
        bool ok = false;
        from = range.mid(6, range.size() - 7).toLongLong(&ok);
        if (!ok || from < 0)
            from = 0;
        // An offset equal to the size is already past the last byte, so "bytes=0-" on empty
        // content gets 416 too.
        if (from >= size) {
            reply.status = 416;
            reply.headers.append({"Content-Range", "bytes */" + QByteArray::number(size)});
            reply.body = QByteArray();
            return reply;
        }
        if (from > 0) {
            reply.status = 206;
            reply.headers.append({"Content-Range",
                                  "bytes " + QByteArray::number(from) + '-' + QByteArray::number(size - 1) + '/'
                                      + QByteArray::number(size)});
        }
    }
    // For content of 10 bytes, offset 4 and chunk size 4, this is 6, sent as chunks of 4 and 2
    // bytes.
    reply.declaredLength = size - from;
    // The chunks point into the content without copying it; the gate keeps the content alive.
    reply.chunkGate = [content, gate] { return gate ? gate() : true; };
    reply.chunks.reserve((size - from) / chunkSize + 1);
    for (qint64 at = from; at < size; at += chunkSize) {
        ScriptedServer::Chunk c;
        c.bytes = QByteArray::fromRawData(content->constData() + at, std::min(chunkSize, size - at));
        reply.chunks.append(c);
    }
    return reply;
}

ScriptedServer::Handler handler(std::shared_ptr<const QByteArray> content, qint64 chunkSize, std::function<bool()> gate)
{
    return [content, chunkSize, gate](const ScriptedServer::Request &request) {
        return make(request, content, chunkSize, gate);
    };
}

QByteArray pseudoRandomBytes(qint64 size, quint32 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    // Whole words are copied first, then each leftover byte takes a word of its own: for size 10,
    // two words fill bytes 0 to 7 and two more give bytes 8 and 9.
    qint64 i = 0;
    for (; i + 4 <= size; i += 4) {
        const quint32 v = gen.generate();
        memcpy(out.data() + i, &v, 4);
    }
    for (; i < size; ++i)
        out[i] = char(gen.generate() & 0xff);
    return out;
}

} // namespace RangeReply

ChunkGate::ChunkGate() : m_state(std::make_shared<State>())
{ }

ChunkGate::~ChunkGate()
{
    open();
}

void ChunkGate::release(int n)
{
    m_state->permits.release(n);
}

void ChunkGate::open()
{
    // The flag goes up first, so that a waiter woken by the permits, or one that finds none left,
    // still gets through.
    m_state->opened = true;
    m_state->permits.release(1 << 20);
}

int ChunkGate::passed() const
{
    return m_state->passed;
}

std::function<bool()> ChunkGate::gate() const
{
    // The callback holds the state rather than the gate object, so it stays usable on a server
    // thread after the ChunkGate is gone.
    auto state = m_state;
    return [state] {
        // The wait is cut into 20 ms slices so that the opened flag is looked at again even when
        // no permit comes.
        while (!state->opened && !state->permits.tryAcquire(1, 20)) {
        }
        state->passed++;
        return true;
    };
}
