#pragma once

#include "core/downloads/download_transfer.h"

#include <QHash>
#include <QNetworkRequest>
#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class HttpClient;
class QThread;

// The threads that download files: each running transfer lives on one of a few threads (each with
// its own HTTP client and network manager), so the bodies' bytes never pass through the thread
// that owns the download list. Used from that one thread only; every report of a transfer reaches
// its listener there, in order, until the transfer is released.
// A network manager runs at most HttpClient::kRequestsPerHost requests to one host at a time and queues the
// rest where nothing shows when their work begins: each thread hands it no more than that, and
// the transfers beyond wait here, in order, until one to the same host ends. A transfer reports
// Started when its request goes to the network layer.
class DownloadThreads
{
public:
    using Listener = std::function<void(const DownloadTransferEvent &)>;

    // At most maxThreads threads, started as they are needed.
    explicit DownloadThreads(int maxThreads);
    ~DownloadThreads();
    DownloadThreads(const DownloadThreads &) = delete;
    DownloadThreads &operator=(const DownloadThreads &) = delete;

    // The thread count for this machine.
    static int defaultThreadCount();

    // Starts a GET on the least busy thread. lastActivityMs receives the scheduler's time of each
    // piece of the body that has been written.
    quint64 start(QNetworkRequest request, qint64 readBufferBytes, std::shared_ptr<std::atomic<qint64>> lastActivityMs,
                  Listener listener);
    void beginBody(quint64 id, DownloadBodyPlan plan);
    // Aborts the connection and closes the file; the transfer reports its end.
    void stop(quint64 id);
    // Abandons the transfer (aborted and deleted on its thread); nothing more is reported.
    void release(quint64 id);

    // Abandons every transfer and ends the threads, waiting for them. Nothing can start afterwards.
    void shutdown();

private:
    struct Worker
    {
        std::unique_ptr<QThread> thread;
        HttpClient *client = nullptr; // lives on the thread
        int transfers = 0;
        QHash<QString, int> running; // per host: handed to the network layer and not ended
        QHash<QString, std::deque<quint64>> waiting; // per host, in the order started
    };
    enum class Stage { Waiting, Running, Ended };
    struct Entry
    {
        DownloadTransfer *transfer; // lives on its worker's thread
        size_t worker;
        Listener listener;
        QString host;
        QNetworkRequest request;
        qint64 readBufferBytes;
        Stage stage;
    };
    size_t pickWorker();
    void deliver(quint64 id, const DownloadTransferEvent &event);
    // Hands the worker's waiting transfers to the host to the network layer while it has room.
    void admit(size_t worker, const QString &host);
    // The transfer no longer holds a place (it ended, was stopped or released).
    void leave(quint64 id, Entry &entry);

    int m_maxThreads;
    std::vector<Worker> m_workers;
    QHash<quint64, Entry> m_entries;
    quint64 m_nextId = 1;
    bool m_shutDown = false;
    // Receives the transfers' reports on this thread; outlives every worker thread.
    QObject m_inbox;
};
