/*
 * Spreads downloads over a few worker threads and limits how many requests to one host each thread
 * runs at once. A new transfer is assigned to a worker, queued under its host and started once
 * that host has room; its events come back through a queued call to the inbox and on to the
 * listener. The tables of workers and entries are touched only on the owner's thread, so they need
 * no lock, and calls to a transfer are posted to its own thread. A place is freed when End arrives
 * or the transfer is released, and the next in line is admitted then.
 */
#include "core/downloads/download_threads.h"

#include "core/network/http_client.h"

#include <QMetaObject>
#include <QThread>
#include <QUrl>
#include <algorithm>

// At least one thread must be allowed: with zero, pickWorker would return index 0 into an empty
// vector.
DownloadThreads::DownloadThreads(int maxThreads) : m_maxThreads(std::max(1, maxThreads))
{ }

DownloadThreads::~DownloadThreads()
{
    shutdown();
}

int DownloadThreads::defaultThreadCount()
{
    // One download keeps a thread and its network manager's own thread busy at loopback speed.
    return std::clamp(QThread::idealThreadCount() / 2, 1, 4);
}

// Picks the worker with the fewest unreleased transfers, the lowest index on a tie. A thread is
// added only when none is idle and the limit allows: with loads {2, 1} and a limit of 4 a third is
// made and index 2 returned, while {0, 1} returns 0.
size_t DownloadThreads::pickWorker()
{
    size_t best = m_workers.size();
    for (size_t i = 0; i < m_workers.size(); ++i)
        if (best == m_workers.size() || m_workers[i].transfers < m_workers[best].transfers)
            best = i;
    if ((best == m_workers.size() || m_workers[best].transfers > 0) && int(m_workers.size()) < m_maxThreads) {
        Worker w;
        w.thread = std::make_unique<QThread>();
        w.thread->setObjectName(QStringLiteral("download worker"));
        w.client = new HttpClient();
        w.client->moveToThread(w.thread.get());
        w.thread->start();
        m_workers.push_back(std::move(w));
        best = m_workers.size() - 1;
    }
    return best;
}

quint64 DownloadThreads::start(QNetworkRequest request, qint64 readBufferBytes,
                               std::shared_ptr<std::atomic<qint64>> lastActivityMs, Listener listener)
{
    // Ids begin at 1, so 0 can mean that nothing was started.
    if (m_shutDown)
        return 0;
    const size_t worker = pickWorker();
    ++m_workers[worker].transfers;
    const quint64 id = m_nextId++;
    QObject *inbox = &m_inbox;
    // The report is called on the worker's thread, so it only posts; deliver then runs on the
    // inbox's thread, in the order posted.
    DownloadTransfer::Report report = [this, inbox, id](DownloadTransferEvent event) {
        QMetaObject::invokeMethod(
            inbox, [this, id, event = std::move(event)] { deliver(id, event); }, Qt::QueuedConnection);
    };
    auto *transfer = new DownloadTransfer(m_workers[worker].client, std::move(report), std::move(lastActivityMs));
    transfer->moveToThread(m_workers[worker].thread.get());
    const QString host = HttpClient::hostKey(request.url());
    // The entry must be stored before admit runs, since admit looks the id up and drops it if
    // there is none.
    m_entries.insert(id, Entry{transfer, worker, std::move(listener), host, request, readBufferBytes, Stage::Waiting});
    m_workers[worker].waiting[host].push_back(id);
    admit(worker, host);
    return id;
}

void DownloadThreads::admit(size_t worker, const QString &host)
{
    Worker &w = m_workers[worker];
    auto queue = w.waiting.find(host);
    while (queue != w.waiting.end() && !queue->empty() && w.running.value(host) < HttpClient::kRequestsPerHost) {
        const quint64 id = queue->front();
        queue->pop_front();
        const auto it = m_entries.find(id);
        if (it == m_entries.end() || it->stage != Stage::Waiting)
            continue;
        it->stage = Stage::Running;
        ++w.running[host];
        DownloadTransfer *transfer = it->transfer;
        const QNetworkRequest request = it->request;
        const qint64 readBufferBytes = it->readBufferBytes;
        // Posted calls keep their order, so a stop or release made later reaches the transfer
        // after this start.
        QMetaObject::invokeMethod(
            transfer, [transfer, request, readBufferBytes] { transfer->start(request, readBufferBytes); },
            Qt::QueuedConnection);
    }
    if (queue != w.waiting.end() && queue->empty())
        w.waiting.erase(queue);
}

// Undoes whatever the stage holds, a running place or a spot in the queue. Ended holds nothing, so
// a second call cannot lower the count twice. Admitting the next transfer is left to the caller.
void DownloadThreads::leave(quint64 id, Entry &entry)
{
    Worker &w = m_workers[entry.worker];
    if (entry.stage == Stage::Running) {
        if (--w.running[entry.host] <= 0)
            w.running.remove(entry.host);
    } else if (entry.stage == Stage::Waiting) {
        const auto queue = w.waiting.find(entry.host);
        if (queue != w.waiting.end())
            std::erase(*queue, id);
    }
    entry.stage = Stage::Ended;
}

void DownloadThreads::beginBody(quint64 id, DownloadBodyPlan plan)
{
    const auto it = m_entries.constFind(id);
    if (it == m_entries.cend())
        return;
    DownloadTransfer *transfer = it->transfer;
    QMetaObject::invokeMethod(
        transfer, [transfer, plan = std::move(plan)] { transfer->beginBody(plan); }, Qt::QueuedConnection);
}

void DownloadThreads::stop(quint64 id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    // One still waiting for its turn never starts; it reports its end all the same.
    if (it->stage == Stage::Waiting)
        leave(id, *it);
    // A running transfer keeps its place until its End arrives in deliver, when its connection has
    // been let go.
    DownloadTransfer *transfer = it->transfer;
    QMetaObject::invokeMethod(
        transfer, [transfer] { transfer->stop(); }, Qt::QueuedConnection);
}

void DownloadThreads::release(quint64 id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    DownloadTransfer *transfer = it->transfer;
    const size_t worker = it->worker;
    // Copied because the entry is erased before admit needs the host.
    const QString host = it->host;
    leave(id, *it);
    --m_workers[worker].transfers;
    m_entries.erase(it);
    // Posted before admit posts the next start to the same thread, so the old request is aborted
    // before its successor begins.
    QMetaObject::invokeMethod(
        transfer, [transfer] { transfer->abandon(); }, Qt::QueuedConnection);
    admit(worker, host);
}

void DownloadThreads::deliver(quint64 id, const DownloadTransferEvent &event)
{
    // Reports still queued when a transfer is released find no entry and are dropped here.
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    // The listener may release the transfer (and so its entry) while it runs.
    const Listener listener = it->listener;
    if (event.kind == DownloadTransferEvent::Kind::End && it->stage != Stage::Ended) {
        const size_t worker = it->worker;
        const QString host = it->host;
        leave(id, *it);
        admit(worker, host);
    }
    listener(event);
}

void DownloadThreads::shutdown()
{
    if (m_shutDown)
        return;
    // Set first so that start refuses from here on; the destructor's later call then returns at
    // once.
    m_shutDown = true;
    for (const Entry &e : std::as_const(m_entries)) {
        DownloadTransfer *transfer = e.transfer;
        QMetaObject::invokeMethod(
            transfer, [transfer] { transfer->abandon(); }, Qt::QueuedConnection);
    }
    m_entries.clear();
    for (Worker &w : m_workers) {
        // Runs after everything posted to the thread before it; what it deletes goes when the
        // thread ends (its network manager last, with the thread's own storage).
        HttpClient *client = w.client;
        // The blocking call would deadlock if made from the worker's own thread. It returns once
        // the client is closed, and only then is the thread told to quit.
        QMetaObject::invokeMethod(
            client,
            [client] {
                client->close();
                client->deleteLater();
            },
            Qt::BlockingQueuedConnection);
        w.thread->quit();
        w.thread->wait();
    }
    // Destroys the QThread objects, which is allowed only after wait has seen each thread finish.
    m_workers.clear();
}
