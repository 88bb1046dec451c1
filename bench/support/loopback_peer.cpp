/*
 * Runs a small server on threads of its own: an acceptor hands each connection to a new worker,
 * which reads one request, takes a copy of the current script, plays it and closes the socket.
 * Waits are short polls or sleeps, so that the threads notice the stop flag without being woken.
 * The destructor depends on that: it raises the flag, joins the acceptor and then the workers, and
 * closes the listening socket last.
 */
#include "loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

struct LoopbackPeer::Impl
{
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::vector<std::thread> workers;
    mutable std::mutex mutex;
    Script script;
    std::atomic<int> waiting{0};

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
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the process; MSG_DONTWAIT keeps a full buffer from blocking past a
            // stop.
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
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0)
            return true;
        char c;
        return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    // Until the peer closes or the server stops.
    void waitForClose(int fd) const
    {
        while (!stopping && peerOpen(fd))
            std::this_thread::sleep_for(2ms);
    }

    bool readRequest(int fd) const
    {
        QByteArray in;
        char buf[4096];
        while (!in.contains("\r\n\r\n")) {
            if (!waitReadable(fd, 20)) {
                if (stopping)
                    return false;
                continue;
            }
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            in.append(buf, n);
        }
        const qsizetype end = in.indexOf("\r\n\r\n") + 4;
        qint64 length = 0;
        for (const QByteArray &line : in.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The last read may have brought part of the body along: with a 120-byte head, 150 bytes
        // read and a length of 100, have starts at 30 and 70 are still to come.
        qint64 have = in.size() - end;
        // The body is only counted, not kept. A second of silence ends the wait, and the script is
        // played all the same.
        while (have < length && waitReadable(fd, 1000)) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            have += n;
        }
        return true;
    }

    void serve(int fd)
    {
        Script steps;
        if (readRequest(fd)) {
            std::lock_guard lock(mutex);
            // The script is chosen once the request has been read, not on accept. Playing a copy
            // frees the mutex, so a long Hold doesn't block play().
            steps = script;
        }
        for (const Step &step : steps) {
            if (step.kind == Step::Kind::Write) {
                if (!sendAll(fd, step.bytes))
                    break;
                continue;
            }
            if (step.kind == Step::Kind::Hold) {
                ++waiting;
                waitForClose(fd);
                --waiting;
            } else {
                qint64 sent = 0;
                // The total is tested between whole blocks: blocks of 65536 bytes with a total of
                // 100000 send two blocks, 131072 bytes.
                while (sent < step.total && sendAll(fd, step.bytes))
                    sent += step.bytes.size();
                if (sent >= step.total)
                    waitForClose(fd);
            }
            // Hold and Flood end the script; steps after them aren't played.
            break;
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
};

LoopbackPeer::LoopbackPeer() : d(std::make_unique<Impl>())
{
    d->listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(d->listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname() reads back for baseUrl().
    addr.sin_port = 0;
    ::bind(d->listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(d->listenFd, 64);
    socklen_t len = sizeof addr;
    ::getsockname(d->listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
    d->port = ntohs(addr.sin_port);
    Impl *impl = d.get();
    d->acceptor = std::thread([impl] {
        while (!impl->stopping) {
            if (!impl->waitReadable(impl->listenFd, 20))
                continue;
            const int fd = ::accept(impl->listenFd, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::lock_guard lock(impl->mutex);
            impl->workers.emplace_back([impl, fd] { impl->serve(fd); });
        }
    });
}

LoopbackPeer::~LoopbackPeer()
{
    d->stopping = true;
    if (d->acceptor.joinable())
        d->acceptor.join();
    // Joined without the mutex, because a worker may still need it in serve() to copy the script.
    // The acceptor is gone by now, so no worker can be added after the swap.
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(d->mutex);
        workers.swap(d->workers);
    }
    for (auto &w : workers)
        w.join();
    ::close(d->listenFd);
}

QString LoopbackPeer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

void LoopbackPeer::play(Script steps)
{
    std::lock_guard lock(d->mutex);
    d->script = std::move(steps);
}

int LoopbackPeer::waiting() const
{
    return d->waiting;
}
