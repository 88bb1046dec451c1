#include "core/downloads/download_threads.h"

#include "core/network/http_client.h"

#include <QMetaObject>
#include <QThread>
#include <algorithm>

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
    if (m_shutDown)
        return 0;
    const size_t worker = pickWorker();
    ++m_workers[worker].transfers;
    const quint64 id = m_nextId++;
    QObject *inbox = &m_inbox;
    DownloadTransfer::Report report = [this, inbox, id](DownloadTransferEvent event) {
        QMetaObject::invokeMethod(
            inbox, [this, id, event = std::move(event)] { deliver(id, event); }, Qt::QueuedConnection);
    };
    auto *transfer = new DownloadTransfer(m_workers[worker].client, std::move(report), std::move(lastActivityMs));
    transfer->moveToThread(m_workers[worker].thread.get());
    m_entries.insert(id, Entry{transfer, worker, std::move(listener)});
    QMetaObject::invokeMethod(
        transfer, [transfer, request, readBufferBytes] { transfer->start(request, readBufferBytes); },
        Qt::QueuedConnection);
    return id;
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
    const auto it = m_entries.constFind(id);
    if (it == m_entries.cend())
        return;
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
    --m_workers[it->worker].transfers;
    m_entries.erase(it);
    QMetaObject::invokeMethod(
        transfer, [transfer] { transfer->abandon(); }, Qt::QueuedConnection);
}

void DownloadThreads::deliver(quint64 id, const DownloadTransferEvent &event)
{
    const auto it = m_entries.constFind(id);
    if (it == m_entries.cend())
        return;
    // The listener may release the transfer (and so its entry) while it runs.
    const Listener listener = it->listener;
    listener(event);
}

void DownloadThreads::shutdown()
{
    if (m_shutDown)
        return;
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
    m_workers.clear();
}
