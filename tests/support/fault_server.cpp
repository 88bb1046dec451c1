/*
 * Plays scripted answers over plain sockets, without an HTTP library. An acceptor thread numbers
 * each connection and hands it to a worker thread of its own, which reads one request, picks a
 * script, plays its steps and closes the socket. The workers and the calling test share the lists
 * and counts under one mutex. Waits are cut into short slices that look at the stopping flag,
 * which is what lets the destructor join the threads.
 */
#include "fault_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

struct FaultServer::Impl
{
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::vector<std::thread> workers;
    mutable std::mutex mutex;
    QList<Script> scripts;
    // When set, it wins over scripts; setScripts clears it again.
    std::optional<Script> good;
    int accepted = 0;
    std::atomic<int> waiting{0};
    std::vector<int> held; // indices of the connections now in a Hold or Trickle step
    QList<QByteArray> lines;

    void setHeld(int index, bool on)
    {
        std::lock_guard lock(mutex);
        if (on)
            held.push_back(index);
        else
            std::erase(held, index);
        // Copied out of held under the lock, so that waiting() can read the count without taking
        // it.
        waiting = int(held.size());
    }

    // Waits up to ms for the socket to become readable; false when stopping.
    bool waitReadable(int fd, int ms) const
    {
        pollfd p{fd, POLLIN, 0};
        return !stopping && poll(&p, 1, ms) > 0;
    }

    bool sendAll(int fd, const QByteArray &bytes) const
    {
        qsizetype at = 0;
        while (at < bytes.size()) {
            if (stopping)
                return false;
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            if (p.revents & (POLLERR | POLLHUP))
                return false;
            // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE and end
            // the whole test process. MSG_DONTWAIT keeps a long send from blocking past a stop; it
            // takes what fits and the loop sends the rest.
            const ssize_t n =
                ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n <= 0)
                return false;
            at += n;
        }
        return true;
    }

    // True while the peer keeps the connection open.
    bool peerOpen(int fd) const
    {
        // Nothing to read means the connection is still open. When the socket is readable, a peek
        // tells waiting data (above 0) from a close (0) or an error (-1) and leaves the data in
        // place.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0)
            return true;
        char c;
        return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    bool sleep(std::chrono::milliseconds ms) const
    {
        const auto until = std::chrono::steady_clock::now() + ms;
        while (std::chrono::steady_clock::now() < until) {
            if (stopping)
                return false;
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(5ms, ms));
        }
        return !stopping;
    }

    QByteArray readHead(int fd) const
    {
        QByteArray in;
        char buf[4096];
        while (!in.contains("\r\n\r\n")) {
            if (!waitReadable(fd, 20)) {
                if (stopping)
                    return QByteArray();
                continue;
            }
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return QByteArray();
            in.append(buf, n);
        }
        // The last read may have brought part of the body along: with a head of 100 bytes, a
        // length of 50 and 120 bytes read, have starts at 20 and 30 more are awaited.
        const qsizetype end = in.indexOf("\r\n\r\n") + 4;
        qint64 length = 0;
        for (const QByteArray &line : in.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        qint64 have = in.size() - end;
        // The body is drained because closing a socket with unread data can reset the connection
        // and cost the client its answer. A body that stalls for a second is given up.
        while (have < length && waitReadable(fd, 1000)) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            have += n;
        }
        return in.left(in.indexOf("\r\n"));
    }

    void serve(int fd, int index)
    {
        // Empty when the peer closed before its head was complete; the empty line is still
        // recorded and the script still played.
        const QByteArray line = readHead(fd);
        Script script;
        {
            std::lock_guard lock(mutex);
            lines.append(line);
            // Chosen after the request is read, so a comeBack made in between already counts for
            // this connection. With two scripts, connection 0 plays the first and connections 1, 2
            // and later the second; with none, the connection is just closed.
            if (good && index >= 0)
                script = *good;
            else if (!scripts.isEmpty())
                script = scripts.at(std::min<qsizetype>(index, scripts.size() - 1));
        }
        bool resetAtEnd = false;
        for (const Step &step : script) {
            bool go = true;
            switch (step.kind) {
            case Step::Kind::Write:
                go = sendAll(fd, step.bytes);
                break;
            case Step::Kind::Pause:
                go = sleep(step.every);
                break;
            case Step::Kind::Hold:
                // Marked only once the earlier steps are through, so a test that sees the count
                // rise knows the bytes before the stall were handed to the socket.
                setHeld(index, true);
                while (peerOpen(fd) && sleep(2ms)) {
                }
                setHeld(index, false);
                go = false;
                break;
            case Step::Kind::Trickle:
                setHeld(index, true);
                // The wait comes first, so the first bytes leave one interval after the step
                // begins.
                while (peerOpen(fd) && sleep(step.every) && sendAll(fd, step.bytes)) {
                }
                setHeld(index, false);
                go = false;
                break;
            case Step::Kind::Flood: {
                qint64 sent = 0;
                // Whole chunks are sent, so the sum can pass total: chunks of 4 with a total of 10
                // send 12. The chunk must not be empty, or sent would never grow.
                while (sent < step.total && sendAll(fd, step.bytes))
                    sent += step.bytes.size();
                // Not a wait that only a time limit ends: the body limit is past already.
                while (sent >= step.total && peerOpen(fd) && sleep(2ms)) {
                }
                go = false;
                break;
            }
            case Step::Kind::Reset:
                resetAtEnd = true;
                go = false;
                break;
            }
            if (!go)
                break;
        }
        if (resetAtEnd) {
            // Lingering for zero seconds makes close drop unsent data and send a reset instead of
            // the normal end of stream.
            linger l{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        } else {
            ::shutdown(fd, SHUT_WR);
        }
        ::close(fd);
    }
};

QByteArray FaultServer::answer(int status, const QByteArray &body, const QByteArray &extraHeaders,
                               const QByteArray &contentType)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n";
    return out + body;
}

FaultServer::FaultServer() : d(std::make_unique<Impl>())
{
    d->listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(d->listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one.
    addr.sin_port = 0;
    ::bind(d->listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(d->listenFd, 64);
    socklen_t len = sizeof addr;
    ::getsockname(d->listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
    d->port = ntohs(addr.sin_port);
    // The threads use this bare pointer, which stays valid because the destructor joins them
    // before d is freed.
    Impl *impl = d.get();
    d->acceptor = std::thread([impl] {
        while (!impl->stopping) {
            if (!impl->waitReadable(impl->listenFd, 20))
                continue;
            const int fd = ::accept(impl->listenFd, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::lock_guard lock(impl->mutex);
            const int index = impl->accepted++;
            impl->workers.emplace_back([impl, fd, index] { impl->serve(fd, index); });
        }
    });
}

FaultServer::~FaultServer()
{
    d->stopping = true;
    if (d->acceptor.joinable())
        d->acceptor.join();
    // The acceptor has ended, so no worker can be added now. They are joined outside the lock
    // because a worker may still need the mutex to finish, and joining while holding it would
    // deadlock.
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(d->mutex);
        workers.swap(d->workers);
    }
    for (auto &w : workers)
        w.join();
    ::close(d->listenFd);
}

int FaultServer::port() const
{
    return d->port;
}

QString FaultServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

void FaultServer::setScripts(QList<Script> scripts)
{
    std::lock_guard lock(d->mutex);
    // The connection numbers run on: after 3 connections the next plays entry 3 of the new list,
    // or the last one if the list is shorter.
    d->scripts = std::move(scripts);
    d->good.reset();
}

void FaultServer::comeBack(Script good)
{
    std::lock_guard lock(d->mutex);
    d->good = std::move(good);
}

int FaultServer::connections() const
{
    std::lock_guard lock(d->mutex);
    return d->accepted;
}

int FaultServer::waiting() const
{
    return d->waiting;
}

int FaultServer::newestWaiting() const
{
    std::lock_guard lock(d->mutex);
    return d->held.empty() ? -1 : *std::max_element(d->held.begin(), d->held.end());
}

QList<QByteArray> FaultServer::requestLines() const
{
    std::lock_guard lock(d->mutex);
    return d->lines;
}
