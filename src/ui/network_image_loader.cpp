#include "ui/network_image_loader.h"

#include "core/async/detached.h"
#include "core/network/http_client.h"
#include "core/time/scheduler.h"
#include "core/async/completion.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include <QCoroFuture>
#include <QCoroNetworkReply>

namespace {
QPointer<NetworkImageLoader> g_override;
NetworkImageLoader *g_default = nullptr;
constexpr int kTransferTimeoutMs = 30000;
using ResultImage = Completion<QImage>;
} // namespace

NetworkImageLoader::NetworkImageLoader(const QString &diskCacheDir, qint64 memoryBytes, QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_memory(qMax<qint64>(1, memoryBytes / 1024))
{
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!diskCacheDir.isEmpty()) {
        auto *cache = new QNetworkDiskCache(m_network);
        cache->setCacheDirectory(diskCacheDir);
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
        g_default = new NetworkImageLoader(dir.isEmpty() ? QString() : QDir(dir).filePath(QStringLiteral("images")),
                                           192ll * 1024 * 1024, QCoreApplication::instance());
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

QImage NetworkImageLoader::cached(const QString &url) const
{
    if (const QImage *img = m_memory.object(url))
        return *img;
    return QImage();
}

void NetworkImageLoader::load(const QString &url, const QObject *context, Callback done)
{
    if (const QImage *img = m_memory.object(url)) {
        if (done)
            done(*img);
        return;
    }
    if (!isFetchable(url)) {
        if (done)
            done(QImage());
        return;
    }
    auto &waiters = m_waiting[url];
    const bool first = waiters.empty();
    waiters.push_back(Waiter{context, context != nullptr, std::move(done)});
    if (first)
        start(url);
}

void NetworkImageLoader::start(const QString &url)
{
    auto waiters = m_waiting.find(url);
    if (waiters == m_waiting.end())
        return;
    // Nobody left to show it (every view that asked has gone while the back-off ran): no request.
    std::erase_if(*waiters, [](const Waiter &w) { return w.hasContext && w.context.isNull(); });
    if (waiters->empty()) {
        m_waiting.erase(waiters);
        return;
    }
    const auto backoff = m_backoff.constFind(url);
    const qint64 now = Scheduler::current().monotonicMs();
    if (backoff != m_backoff.cend() && backoff->retryAtMs > now) {
        Scheduler::current().singleShot(std::chrono::milliseconds(backoff->retryAtMs - now), this,
                                        [this, url] { start(url); });
        return;
    }
    ++m_requestsStarted;
    Detached::run(this, run(url));
}

QCoro::Task<QImage> NetworkImageLoader::fetch(QString url)
{
    if (const QImage *img = m_memory.object(url))
        co_return *img;
    if (!isFetchable(url))
        co_return QImage();
    ResultImage result;
    load(url, this, [result](const QImage &img) { result.complete(img); });
    co_return co_await result;
}

QImage NetworkImageLoader::decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return QImage();
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

QCoro::Task<> NetworkImageLoader::run(QString url)
{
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
    const bool unreachable = (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
                             (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    if (bytes.isEmpty() && unreachable)
        bytes = co_await cachedCopy(url);
    QImage image;
    if (!bytes.isEmpty()) {
        QFuture<QImage> decoding = QtConcurrent::run(&NetworkImageLoader::decode, bytes);
        image = co_await decoding;
    }
    finish(url, image);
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

void NetworkImageLoader::finish(const QString &url, const QImage &image)
{
    if (!image.isNull()) {
        m_memory.insert(url, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
        m_backoff.remove(url);
    } else {
        const auto last = m_backoff.constFind(url);
        const std::chrono::milliseconds delay =
            last == m_backoff.cend() ? kFirstRetryDelay : std::min(last->delay * 2, kLongestRetryDelay);
        m_backoff.insert(url, Backoff{Scheduler::current().monotonicMs() + delay.count(), delay});
    }
    const std::vector<Waiter> waiters = m_waiting.take(url);
    for (const Waiter &w : waiters) {
        if (w.hasContext && w.context.isNull())
            continue;
        if (w.done)
            w.done(image);
    }
    Q_EMIT finished(url, !image.isNull());
}

void NetworkImageLoader::clearMemory()
{
    m_memory.clear();
}
