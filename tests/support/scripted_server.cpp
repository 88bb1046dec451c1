/*
 * An HTTP server on the loopback interface that answers from routes set by the test and records
 * every request it dispatches. httplib's worker threads run one dispatch function: it records the
 * request, picks a scripted reply or calls a handler, waits out any delay and sends the body whole
 * or chunk by chunk. Routes, recorded requests, the list of paused replies and the stopping flag
 * are shared between the test and the workers under one mutex. Shutdown sets that flag first,
 * which cuts short the delays before the server thread is joined.
 */
#include "scripted_server.h"

#include <algorithm>

#include <httplib.h>

#include <QUrlQuery>
#include <QTcpServer>
#include <condition_variable>
#include <thread>
#include <vector>

// The mutex guards everything declared after it up to the held list. pause() takes it itself, so
// it must not be called with the mutex locked.
struct ScriptedServer::Impl
{
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable stopCv;
    bool stopping = false;
    // A route uses its handler when it has one, otherwise its replies in order; next counts the
    // replies already given out.
    struct Route
    {
        QList<Reply> replies;
        int next = 0;
        Handler handler;
    };
    QMap<QString, Route> routes; // "METHOD path"
    QList<Request> requests;

    // Indices (in requests) of the requests whose replies now wait in a pause.
    std::vector<int> held;

    // Waits ms unless the server is stopping, the reply of request `index` held meanwhile;
    // returns false when stopping.
    bool pause(std::chrono::milliseconds ms, int index)
    {
        // A zero delay returns before the lock, so such a reply is never listed as held.
        if (ms.count() <= 0)
            return true;
        std::unique_lock lock(mutex);
        held.push_back(index);
        // wait_for gives up the mutex while it sleeps, so other requests and the test's own calls
        // go on meanwhile.
        const bool stopped = stopCv.wait_for(lock, ms, [this] { return stopping; });
        std::erase(held, index);
        return !stopped;
    }
};

// The content type stays at the default that Reply gives it.
ScriptedServer::Reply ScriptedServer::Reply::json(int status, const QByteArray &body)
{
    Reply r;
    r.status = status;
    r.body = body;
    return r;
}

ScriptedServer::Reply ScriptedServer::Reply::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

// Names match in any letter case and the first match wins; a missing header gives an empty array.
QByteArray ScriptedServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

// Keys are compared exactly, after decoding; with a repeated key the first value is returned.
QString ScriptedServer::Request::queryValue(const QString &key) const
{
    for (const auto &q : queryItems)
        if (q.first == key)
            return q.second;
    return QString();
}

ScriptedServer::ScriptedServer() : d(std::make_unique<Impl>())
{
    auto dispatch = [this](const httplib::Request &req, httplib::Response &res) {
        Request r;
        r.method = QString::fromStdString(req.method);
        r.path = QString::fromStdString(req.path);
        // The query is cut from the raw target, so rawQuery keeps its escapes as the client sent
        // them.
        const std::string &target = req.target;
        const auto q = target.find('?');
        if (q != std::string::npos)
            r.rawQuery = QString::fromStdString(target.substr(q + 1));
        // Form decoding: "+" is a space, then percent escapes.
        for (const QString &pair : r.rawQuery.split(u'&', Qt::SkipEmptyParts)) {
            // The split is at the first "=", so "a=b=c" gives key "a" and value "b=c", while a
            // bare "a" gets an empty value.
            const auto eq = pair.indexOf(u'=');
            QString k = eq < 0 ? pair : pair.left(eq);
            QString v = eq < 0 ? QString() : pair.mid(eq + 1);
            // This has to come before the percent decoding: "a%2Bb+c" becomes "a+b c", whereas the
            // reverse order would also turn the escaped plus into a space.
            k.replace(u'+', u' ');
            v.replace(u'+', u' ');
            r.queryItems.append({QUrl::fromPercentEncoding(k.toUtf8()), QUrl::fromPercentEncoding(v.toUtf8())});
        }
        for (const auto &h : req.headers)
            r.headers.append({QByteArray::fromStdString(h.first), QByteArray::fromStdString(h.second)});
        r.body = QByteArray::fromStdString(req.body);

        Reply reply;
        int index = 0;
        {
            std::lock_guard lock(d->mutex);
            // The request is recorded before its route is looked up, so one that ends in 404 is
            // listed as well. Its position in the list is the index that pause() holds it under.
            index = int(d->requests.size());
            d->requests.append(r);
            // A route for the exact method wins over one registered with "*" for the same path.
            auto it = d->routes.find(r.method + u' ' + r.path);
            if (it == d->routes.end())
                it = d->routes.find(QStringLiteral("* ") + r.path);
            if (it == d->routes.end()) {
                reply = Reply::text(404, "no such route");
            } else if (it->handler) {
                // The handler runs without the mutex, because it may block until the test acts,
                // and the test must still be able to read the requests. It is copied first, since
                // its route may be replaced meanwhile. The mutex is taken again because the lock
                // guard releases it at the end of the block.
                auto handler = it->handler;
                d->mutex.unlock();
                reply = handler(r);
                d->mutex.lock();
            } else if (!it->replies.isEmpty()) {
                // The last reply repeats once the list is used up: with two replies, successive
                // requests get numbers 0, 1, 1 and so on.
                reply = it->replies.at(std::min<int>(it->next, int(it->replies.size()) - 1));
                it->next++;
            }
        }
        if (!d->pause(reply.delayBeforeHead, index))
            return;
        res.status = reply.status;
        for (const auto &h : reply.headers)
            res.set_header(h.first.toStdString(), h.second.toStdString());
        // A scripted reply goes out as scripted, whatever Range the request asked for.
        if (!reply.rangeContent)
            const_cast<httplib::Request &>(req).ranges.clear();
        // This content goes out as octet-stream with the parsed ranges left in place; the reply's
        // body, chunks and content type are not used.
        if (reply.rangeContent) {
            auto content = reply.rangeContent;
            res.set_content(std::string(content->constData(), size_t(content->size())), "application/octet-stream");
            return;
        }
        if (reply.chunks.isEmpty()) {
            res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
            return;
        }
        // httplib calls the provider after this function has returned, so the chunks and the
        // position live in shared pointers rather than in locals.
        auto chunks = std::make_shared<QList<Chunk>>(reply.chunks);
        auto next = std::make_shared<int>(0);
        const bool resetAfter = reply.resetAfterChunks;
        const auto gate = reply.chunkGate;
        // The plain pointer stays valid because the destructor joins the server thread before Impl
        // is destroyed.
        Impl *impl = d.get();
        auto provider = [chunks, next, resetAfter, impl, gate, index](size_t, httplib::DataSink &sink) {
            // Each call sends one chunk. After the last one, done() ends the chunked body
            // properly, while returning false drops the connection, so the client sees a body cut
            // off.
            if (*next >= chunks->size()) {
                if (resetAfter)
                    return false;
                sink.done();
                return true;
            }
            const Chunk &c = chunks->at(*next);
            ++*next;
            // The gate comes before the delay, and only the delay puts the request in the held
            // list; a reply waiting at its gate is not reported by newestWaiting().
            if (gate && !gate())
                return false;
            if (!impl->pause(c.delayBefore, index))
                return false;
            // A closed connection ends the reply (its thread is free for the next request).
            if (!c.bytes.isEmpty() && !sink.write(c.bytes.constData(), size_t(c.bytes.size())))
                return false;
            return true;
        };
        if (reply.declaredLength > 0) {
            // A fixed length: running out of chunks before it closes the connection (a short body).
            res.set_content_provider(size_t(reply.declaredLength), reply.contentType.toStdString(),
                                     [chunks, next, impl, gate, index](size_t, size_t, httplib::DataSink &sink) {
                                         // With a declared length of 10 and two chunks of 4 bytes,
                                         // the third call ends up here after 8 bytes.
                                         if (*next >= chunks->size())
                                             return false;
                                         const Chunk &c = chunks->at(*next);
                                         ++*next;
                                         if (gate && !gate())
                                             return false;
                                         if (!impl->pause(c.delayBefore, index))
                                             return false;
                                         return sink.write(c.bytes.constData(), size_t(c.bytes.size()));
                                     });
        } else {
            res.set_chunked_content_provider(reply.contentType.toStdString(), provider);
        }
    };
    // Each method gets a catch-all pattern, so the route is chosen by the map above and not by
    // httplib.
    for (const char *m : {"GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
        const std::string method = m;
        if (method == "GET")
            d->server.Get(".*", dispatch);
        else if (method == "POST")
            d->server.Post(".*", dispatch);
        else if (method == "PUT")
            d->server.Put(".*", dispatch);
        else if (method == "DELETE")
            d->server.Delete(".*", dispatch);
        else if (method == "PATCH")
            d->server.Patch(".*", dispatch);
        else
            d->server.Options(".*", dispatch);
    }
    // One request per connection, so stopping never waits for an idle keep-alive connection.
    d->server.set_keep_alive_max_count(1);
    // As many requests at once as a client may have on their way to one host (a few per network
    // manager, several managers), each reply free to wait, as a real file server serves them.
    d->server.new_task_queue = [] { return new httplib::ThreadPool(48); };
    // Binding comes before the thread starts, so the port is known to baseUrl() as soon as the
    // constructor returns.
    m_port = d->server.bind_to_any_port("127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // The wait ensures that the server is accepting before a test connects and that a quick
    // destruction has a running server to stop.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The flag is set under the mutex so that no pause can miss it between its check and its sleep.
// The join waits for replies still in progress, so a handler or gate that blocks on the test must
// be let go before this runs.
ScriptedServer::~ScriptedServer()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->stopCv.notify_all();
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

QString ScriptedServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Setting a route again replaces the earlier one and starts from its first reply. The path is
// matched without the query.
void ScriptedServer::script(const QString &method, const QString &path, QList<Reply> replies)
{
    std::lock_guard lock(d->mutex);
    Impl::Route r;
    r.replies = std::move(replies);
    d->routes.insert(method + u' ' + path, r);
}

// The handler is called on a server thread, possibly by several requests at once, so whatever it
// shares with the test needs its own synchronisation.
void ScriptedServer::handle(const QString &method, const QString &path, Handler handler)
{
    std::lock_guard lock(d->mutex);
    Impl::Route r;
    r.handler = std::move(handler);
    d->routes.insert(method + u' ' + path, r);
}

// Until routes are set again, new requests get 404, and their numbering restarts at 0.
void ScriptedServer::reset()
{
    std::lock_guard lock(d->mutex);
    d->routes.clear();
    d->requests.clear();
}

// Returns a copy taken under the lock, which later requests do not change.
QList<ScriptedServer::Request> ScriptedServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

QList<ScriptedServer::Request> ScriptedServer::requestsTo(const QString &path) const
{
    std::lock_guard lock(d->mutex);
    QList<Request> out;
    for (const auto &r : d->requests)
        if (r.path == path)
            out.append(r);
    return out;
}

// The largest index is the newest request, whatever order the pauses began in: held indices 3, 5
// and 4 give 5. Without a paused reply the result is -1.
int ScriptedServer::newestWaiting() const
{
    std::lock_guard lock(d->mutex);
    return d->held.empty() ? -1 : *std::max_element(d->held.begin(), d->held.end());
}

// The lock is left to requestsTo(); taking the non-recursive mutex here as well would deadlock.
int ScriptedServer::count(const QString &path) const
{
    return int(requestsTo(path).size());
}

// Port 0 lets the system pick a free port. Once the probe is closed, connections to it are refused
// for as long as nothing else takes that port.
int ScriptedServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}
