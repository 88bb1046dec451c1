#pragma once

// What the download manager's tests share: a scripted server, the manager on a manual clock, the
// files on disk.
#include "core/json/json_text.h"
#include "core/downloads/desktop_download_manager.h"
#include "core/downloads/download_errors.h"
#include "fault_server.h"
#include "manual_scheduler.h"
#include "range_reply.h"
#include "run_task.h"
#include "scripted_server.h"
#include "test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <mutex>
#include <tuple>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;
using Status = DesktopDownloadStatus;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

inline std::optional<DesktopDownloadTask> taskOf(const DesktopDownloadManager &m, const QString &id)
{
    for (const auto &t : m.snapshot().tasks)
        if (t.taskId == id)
            return t;
    return std::nullopt;
}

inline qint64 fileSize(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A stored list with one task; what the manager reads at start.
void storeList(const QString &downloadDir, const QString &url, const QString &localPath, const QString &status,
               qint64 downloaded = 0, qint64 total = -1)
{
    DesktopDownloadSnapshot s;
    s.config.downloadDirectory = downloadDir;
    s.lastUpdatedAt = DesktopDownloadFiles::nowLocal();
    DesktopDownloadTask t;
    t.taskId = QStringLiteral("dl_1_000001");
    t.url = url;
    t.title = QStringLiteral("Stored");
    t.localPath = localPath;
    t.fileName = QFileInfo(localPath).fileName();
    t.status = status == u"downloading" ? Status::downloading
        : status == u"completed"        ? Status::completed
        : status == u"failed"           ? Status::failed
                                        : Status::paused;
    t.downloadedBytes = downloaded;
    t.totalBytes = total;
    t.updatedAt = s.lastUpdatedAt;
    s.tasks.append(t);
    writeFile(DesktopDownloadFiles::stateFile(), s.encodeFile());
}

// Threads of this process that download: the download threads and their network managers' own.
inline int downloadThreadCount()
{
    int n = 0;
    for (const QFileInfo &task : QDir("/proc/self/task").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task.filePath() + "/comm");
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        if (name == "download worker" || name.startsWith("QNetworkAccess"))
            ++n;
    }
    return n;
}

// A listener whose queue of connections is already full: a connection to it stays in its
// handshake for as long as the listener lives.
struct UnansweredListener
{
    UnansweredListener()
    {
        listening = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listening, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(listening, 0);
        socklen_t len = sizeof addr;
        ::getsockname(listening, reinterpret_cast<sockaddr *>(&addr), &len);
        port = ntohs(addr.sin_port);
        // The one connection the queue holds.
        filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(filler, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    }
    ~UnansweredListener()
    {
        ::close(filler);
        ::close(listening);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    int listening = -1;
    int filler = -1;
    int port = 0;
};

// A file on the scripted server that may change between two answers: served with ranges in chunks
// that pass a gate, with its ETag and Last-Modified when it has them (on every answer, or on whole
// answers only), and with If-Range honoured (a range of another version is answered with the whole
// file, 200) or ignored.
struct ChangingFile
{
    struct Version
    {
        std::shared_ptr<const QByteArray> content;
        QByteArray etag;
        QByteArray lastModified;
    };

    ChangingFile(Version first, bool honoursIfRange, qint64 chunk, bool namesParts = true)
        : m_version(std::move(first)), m_honours(honoursIfRange), m_chunk(chunk), m_namesParts(namesParts)
    { }

    void change(Version next)
    {
        const std::lock_guard lock(m_mutex);
        m_version = std::move(next);
    }

    ScriptedServer::Handler handler()
    {
        return [this](const ScriptedServer::Request &request) {
            Version v;
            {
                const std::lock_guard lock(m_mutex);
                v = m_version;
            }
            ScriptedServer::Request asked = request;
            const QByteArray ifRange = request.header("If-Range");
            if (m_honours && !ifRange.isEmpty() && ifRange != v.etag && ifRange != v.lastModified)
                asked.headers.removeIf(
                    [](const auto &h) { return h.first.compare("Range", Qt::CaseInsensitive) == 0; });
            Reply r = RangeReply::make(asked, v.content, m_chunk, gate.gate());
            const bool named = m_namesParts || r.status != 206;
            if (named && !v.etag.isEmpty())
                r.headers.append({"ETag", v.etag});
            if (named && !v.lastModified.isEmpty())
                r.headers.append({"Last-Modified", v.lastModified});
            return r;
        };
    }

    ChunkGate gate;

private:
    std::mutex m_mutex;
    Version m_version;
    const bool m_honours;
    const qint64 m_chunk;
    const bool m_namesParts;
};

inline DesktopDownloadManager::Options shortOptions()
{
    return DesktopDownloadManager::Options();
}

// One file on the scripted server, in chunks the test lets through the gate, and a manager on the
// worker clock of the test; start() enqueues it.
struct GatedDownload
{
    GatedDownload(const char *route, qint64 size, qint64 chunk)
        : route(QString::fromLatin1(route)), chunk(chunk),
          content(std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(size)))
    {
        server.handle("GET", route, RangeReply::handler(content, chunk, gate.gate()));
        manager.emplace(shortOptions());
    }

    // Enqueues the file and waits until its length is known; false when it was not taken or no
    // length came.
    bool start(const QString &title, std::optional<QString> posterUrl = std::nullopt)
    {
        const auto task = TestTasks::run(manager->enqueue(std::move(posterUrl), title, server.baseUrl() + route));
        if (!task)
            return false;
        id = task->taskId;
        if (!TestTasks::waitUntil([&] { return taskOf(*manager, id)->totalBytes == content->size(); }))
            return false;
        path = *taskOf(*manager, id)->localPath;
        return true;
    }

    // Lets the first chunks through and waits until the file holds them.
    bool receiveFirstChunks(int count)
    {
        gate.release(count);
        return TestTasks::waitUntil([&] { return fileSize(path) == count * chunk; });
    }

    TestHome home;
    ScriptedServer server;
    ChunkGate gate;
    ManualScheduler clock;
    const QString route;
    const qint64 chunk;
    const std::shared_ptr<const QByteArray> content;
    std::optional<DesktopDownloadManager> manager;
    QString id;
    QString path;
};

} // namespace
