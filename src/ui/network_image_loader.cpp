#include "ui/network_image_loader.h"

#include "core/async/detached.h"
#include "core/network/cookieless_jar.h"
#include "core/network/http_client.h"
#include "core/platform/thread_priority.h"
#include "core/storage/atomic_file.h"
#include "core/storage/file_system_error.h"
#include "core/time/scheduler.h"
#include "core/async/completion.h"
#include "ui/image_decode.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include <QCoroNetworkReply>

namespace {
QPointer<NetworkImageLoader> g_override;
NetworkImageLoader *g_default = nullptr;
constexpr int kTransferTimeoutMs = 30000;
using ResultImage = Completion<QImage>;

// The threads that decode pictures: half the cores at most, so that a burst of pictures (a page of
// posters scrolled into view) leaves the window thread a core to paint the scroll on, and below the
// window thread, so that on a machine whose cores are all taken the scroll still goes first.
QThreadPool &decodeThreads()
{
    struct Threads : QThreadPool
    {
        Threads()
        {
            setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
            setObjectName(QStringLiteral("picture decoding"));
        }
    };
    static Threads threads;
    return threads;
}

QImage decodeBelowWindowThread(const QByteArray &bytes, QSize box)
{
    thread_local const bool lowered = [] {
        ThreadPriority::lowerCurrentThread();
        return true;
    }();
    Q_UNUSED(lowered);
    return ImageDecode::decode(bytes, box);
}

// A cache that cannot be made private still works.
void keepPrivate(const QString &folder, AtomicFile::Below below)
{
    try {
        AtomicFile::makePrivateFolder(folder, below);
    } catch (const FileSystemError &) {
    }
}
} // namespace

NetworkImageLoader::NetworkImageLoader(const QString &diskCacheDir, qint64 memoryBytes, QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_memory(qMax<qint64>(1, memoryBytes))
{
    CookielessJar::install(*m_network);
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!diskCacheDir.isEmpty()) {
        auto *cache = new QNetworkDiskCache(m_network);
        cache->setCacheDirectory(diskCacheDir);
        // The pictures a user looked at are theirs alone: the cache's folders (made just now) are
        // private; its files are so already (temporary files renamed into place).
        keepPrivate(diskCacheDir, AtomicFile::Below::everyFolder);
        cache->setMaximumCacheSize(256ll * 1024 * 1024);
        m_network->setCache(cache);
    }
}

NetworkImageLoader::~NetworkImageLoader()
{
    if (g_default == this)
        g_default = nullptr;
}

NetworkImageLoader &NetworkImageLoader::shared()
{
    if (g_override)
        return *g_override;
    if (!g_default) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (!dir.isEmpty())
            keepPrivate(dir, AtomicFile::Below::nothing);
        g_default = new NetworkImageLoader(dir.isEmpty() ? QString() : QDir(dir).filePath(QStringLiteral("images")),
                                           kDefaultMemoryBytes, QCoreApplication::instance());
    }
    return *g_default;
}

void NetworkImageLoader::setShared(NetworkImageLoader *loader)
{
    g_override = loader;
}

bool NetworkImageLoader::isFetchable(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    return u.isValid() && HttpClient::isWebAddress(u);
}

QString NetworkImageLoader::keyOf(const QString &url, const QSize &box)
{
    // A fetchable address holds no line break.
    return box.isEmpty() ? url : url + QStringLiteral("\n%1x%2").arg(box.width()).arg(box.height());
}

QString NetworkImageLoader::urlOf(const QString &key)
{
    return key.section(u'\n', 0, 0);
}

QSize NetworkImageLoader::boxOf(const QString &key)
{
    const QStringList sides = key.section(u'\n', 1, 1).split(u'x');
    return sides.size() == 2 ? QSize(sides[0].toInt(), sides[1].toInt()) : QSize();
}

const QImage *NetworkImageLoader::find(const QString &url, const QSize &box) const
{
    // The copy for the box, else one at the picture's own size (decoded for a caller without a box).
    if (const QImage *img = m_memory.object(keyOf(url, box)))
        return img;
    return box.isEmpty() ? nullptr : m_memory.object(url);
}

QImage NetworkImageLoader::cached(const QString &url, const QSize &box) const
{
    const QImage *img = find(url, box);
    return img ? *img : QImage();
}

void NetworkImageLoader::load(const QString &url, const QObject *context, Callback done, const QSize &box)
{
    const QString key = keyOf(url, box);
    if (const QImage *img = find(url, box)) {
        if (done)
            done(*img);
        return;
    }
    if (!isFetchable(url)) {
        if (done)
            done(QImage());
        return;
    }
    auto &waiters = m_waiting[key];
    const bool first = waiters.empty();
    waiters.push_back(Waiter{context, context != nullptr, std::move(done)});
    if (first)
        start(key);
}

void NetworkImageLoader::start(const QString &key)
{
    auto waiters = m_waiting.find(key);
    if (waiters == m_waiting.end())
        return;
    // Nobody left to show it (every view that asked has gone while the back-off ran): no request.
    std::erase_if(*waiters, [](const Waiter &w) { return w.hasContext && w.context.isNull(); });
    if (waiters->empty()) {
        m_waiting.erase(waiters);
        return;
    }
    const auto backoff = m_backoff.constFind(key);
    const qint64 now = Scheduler::current().monotonicMs();
    if (backoff != m_backoff.cend() && backoff->retryAtMs > now) {
        Scheduler::current().singleShot(std::chrono::milliseconds(backoff->retryAtMs - now), this,
                                        [this, key] { start(key); });
        return;
    }
    Q_EMIT requestStarted(urlOf(key));
    Detached::run(this, run(key));
}

QCoro::Task<QImage> NetworkImageLoader::fetch(QString url, QSize box)
{
    if (const QImage *img = find(url, box))
        co_return *img;
    if (!isFetchable(url))
        co_return QImage();
    ResultImage result;
    load(
        url, this, [result](const QImage &img) { result.complete(img); }, box);
    co_return co_await result;
}

QImage NetworkImageLoader::decode(const QByteArray &bytes, const QSize &box)
{
    return ImageDecode::decode(bytes, box);
}

QCoro::Task<> NetworkImageLoader::run(QString key)
{
    const QString url = urlOf(key);
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    co_await reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    QByteArray bytes;
    if (error == QNetworkReply::NoError && status >= 200 && status < 300)
        bytes = reply->readAll();
    reply->deleteLater();
    // No answer (connection, proxy or time-out errors) or a failing server (5xx): the service is
    // out of reach, not the picture gone. The status attribute may still be the cached entry's, so
    // the error code tells.
    const bool unreachable = (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    if (bytes.isEmpty() && unreachable)
        bytes = co_await cachedCopy(url);
    QImage image;
    if (!bytes.isEmpty()) {
        const Completion<std::optional<QImage>> decoded;
        m_decodeQueue.push_back(DecodeTurn{key, std::move(bytes), decoded});
        decodeNext();
        const std::optional<QImage> result = co_await decoded;
        if (!result) {
            letGo(key);
            co_return;
        }
        image = *result;
    }
    finish(key, image);
}

bool NetworkImageLoader::wanted(const QString &key) const
{
    const auto waiters = m_waiting.constFind(key);
    return waiters != m_waiting.cend() && std::any_of(waiters->cbegin(), waiters->cend(), [](const Waiter &w) {
               return !w.hasContext || !w.context.isNull();
           });
}

void NetworkImageLoader::decodeNext()
{
    std::vector<Completion<std::optional<QImage>>> unwanted;
    while (m_decoding <= decodeThreads().maxThreadCount() && !m_decodeQueue.empty()) {
        DecodeTurn turn = std::move(m_decodeQueue.front());
        m_decodeQueue.pop_front();
        if (!wanted(turn.key)) {
            unwanted.push_back(turn.done);
            continue;
        }
        ++m_decoding;
        QtConcurrent::run(&decodeThreads(), &decodeBelowWindowThread, std::move(turn.bytes), boxOf(turn.key))
            .then(this, [this, done = turn.done](const QImage &image) {
                --m_decoding;
                done.complete(image);
                decodeNext();
            });
    }
    // Resumed once the queue is settled: each lets its load go.
    for (const auto &done : unwanted)
        done.complete(std::nullopt);
}

void NetworkImageLoader::letGo(const QString &key)
{
    // The next load of the address sends a new request, answered from the disk cache.
    m_waiting.remove(key);
    Q_EMIT finished(urlOf(key), false);
}

QCoro::Task<QByteArray> NetworkImageLoader::cachedCopy(QString url)
{
    if (!m_network->cache())
        co_return QByteArray();
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysCache);
    QNetworkReply *reply = m_network->get(request);
    co_await reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray bytes;
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        bytes = reply->readAll();
    reply->deleteLater();
    co_return bytes;
}

void NetworkImageLoader::finish(const QString &key, const QImage &image)
{
    if (!image.isNull()) {
        m_memory.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
        m_backoff.remove(key);
    } else {
        const auto last = m_backoff.constFind(key);
        const std::chrono::milliseconds delay =
            last == m_backoff.cend() ? kFirstRetryDelay : std::min(last->delay * 2, kLongestRetryDelay);
        m_backoff.insert(key, Backoff{Scheduler::current().monotonicMs() + delay.count(), delay});
    }
    const std::vector<Waiter> waiters = m_waiting.take(key);
    for (const Waiter &w : waiters) {
        if (w.hasContext && w.context.isNull())
            continue;
        if (w.done)
            w.done(image);
    }
    Q_EMIT finished(urlOf(key), !image.isNull());
}
