#pragma once

#include "core/async/completion.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QCoroTask>

class QNetworkAccessManager;

// The one loader of network pictures: "http://" and "https://" addresses only, Qt's disk cache
// below a memory cache of decoded images, decoding in worker threads (half the cores at most) so
// the UI thread only paints. A picture is decoded at the size that covers the box its caller draws it in (the memory
// cache keeps that copy, one per address and box), and one whose header passes the bounds of
// ImageDecode is refused. The memory cache is bounded in bytes and lets the pictures used longest
// ago go first: a long scroll keeps the pictures near the view in memory, while the ones far out
// of it are read again from the disk cache when they come back. Every failure (another scheme, a bad address, an error status, undecodable bytes) ends
// in a null image and nothing else: the views keep their placeholder.
//
// A picture is decoded only while someone still waits for it: a load whose every context has gone
// by the time a decoding thread is free for it (a cover that scrolled away and shows another
// picture now) ends without a picture and keeps nothing in memory; its bytes stay in the disk
// cache for the next load, which asks again.
//
// A failure is not kept: the next load of the address asks again, though not before a short
// back-off that grows while the address keeps failing (loads in that time wait for its end and
// share one request). When the service cannot be reached (no answer, or a server error), the copy
// in the disk cache is shown, however old.
class NetworkImageLoader final : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void(const QImage &)>;

    // The wait before an address that failed is asked again, doubled on each further failure up
    // to the longest.
    static constexpr std::chrono::milliseconds kFirstRetryDelay{2'000};
    static constexpr std::chrono::milliseconds kLongestRetryDelay{60'000};

    // The decoded images kept by default: a few screens of posters at the size they are drawn at,
    // with the home page's wide pictures.
    static constexpr qint64 kDefaultMemoryBytes = 40ll * 1024 * 1024;

    // diskCacheDir empty: no disk cache. memoryBytes bounds the bytes of the decoded images kept.
    explicit NetworkImageLoader(const QString &diskCacheDir, qint64 memoryBytes = kDefaultMemoryBytes,
                                QObject *parent = nullptr);
    ~NetworkImageLoader() override;

    // The process's loader (disk cache under the user's cache folder), made on first use.
    static NetworkImageLoader &shared();
    // Replaces the process's loader (tests); nullptr goes back to the default. Not owned.
    static void setShared(NetworkImageLoader *loader);

    static bool isFetchable(const QString &url);

    // The decoded image for the box (device pixels; empty: the picture's own size) when it is in
    // memory (a null image otherwise).
    QImage cached(const QString &url, const QSize &box = QSize()) const;
    // Loads the image for the box and calls done with it (null on failure) while context lives. A
    // memory hit calls done before this returns; otherwise done runs later on the UI thread. Loads
    // of one address and box share one request.
    void load(const QString &url, const QObject *context, Callback done, const QSize &box = QSize());
    // The same as an awaitable.
    QCoro::Task<QImage> fetch(QString url, QSize box = QSize());

    // Decodes bytes into a premultiplied image covering box (null when they are no picture or
    // pass the bounds). Thread-safe.
    static QImage decode(const QByteArray &bytes, const QSize &box = QSize());

Q_SIGNALS:
    // A request for the address goes out to the network (or the disk cache): one for all the loads
    // that share it, none for a memory hit or a refused address. What a log of the loader's traffic
    // counts.
    void requestStarted(const QString &url);
    // The request ended: with a picture, or without one (a failure, or nobody waited any more).
    void finished(const QString &url, bool ok);

private:
    struct Waiter
    {
        QPointer<const QObject> context;
        bool hasContext;
        Callback done;
    };
    struct Backoff
    {
        qint64 retryAtMs;
        std::chrono::milliseconds delay;
    };
    // Fetched bytes waiting for a decoding thread; done gets no value when nobody waits any more.
    struct DecodeTurn
    {
        QString key;
        QByteArray bytes;
        Completion<std::optional<QImage>> done;
    };
    // One entry of the memory cache and of the loads under way: an address and a box.
    static QString keyOf(const QString &url, const QSize &box);
    static QString urlOf(const QString &key);
    static QSize boxOf(const QString &key);
    const QImage *find(const QString &url, const QSize &box) const;
    void start(const QString &key);
    QCoro::Task<> run(QString key);
    QCoro::Task<QByteArray> cachedCopy(QString url);
    void finish(const QString &key, const QImage &image);
    // Whether a waiter for the key is left: one without a context, or one whose context lives.
    bool wanted(const QString &key) const;
    // Hands the waiting bytes to the decoding threads as they free up (one more than the threads,
    // so that none waits for the window thread between two pictures).
    void decodeNext();
    // The load ends without a picture, nothing kept: nobody waited for it any more.
    void letGo(const QString &key);

    QNetworkAccessManager *m_network;
    QCache<QString, QImage> m_memory; // cost: bytes
    QHash<QString, std::vector<Waiter>> m_waiting;
    QHash<QString, Backoff> m_backoff;
    std::deque<DecodeTurn> m_decodeQueue;
    int m_decoding = 0;
};
