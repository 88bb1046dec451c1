#include "ui/cards/network_cover_image.h"
#include "image_bytes.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "ui/network_image_loader.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {

QByteArray png(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A one-bit picture (small in memory and on the wire) in the given format.
QByteArray encoded(QSize size, const char *format)
{
    QImage image(size, QImage::Format_Mono);
    image.fill(1);
    return imageBytes(image, format);
}

ScriptedServer::Reply image(const QByteArray &bytes)
{
    ScriptedServer::Reply r = ScriptedServer::Reply::text(200, bytes, "image/png");
    r.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
    return r;
}

struct Result
{
    int calls = 0;
    QImage image;
};

} // namespace

class TestNetworkImageLoader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<ScriptedServer>();
        m_server->script("GET", "/poster.png", {image(png(QSize(40, 60), Qt::red))});
        m_server->script("GET", "/missing.png", {ScriptedServer::Reply::text(404, "not found")});
        m_server->script("GET", "/broken.png", {image("not a picture")});
    }
    void cleanup() { m_server.reset(); }

    void decodesForItsBoxWithinBounds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("decoded"); // empty: refused
        // A 5600 x 5600 picture in a file of a few kilobytes: 120 MiB decoded.
        QTest::newRow("bomb") << encoded(QSize(5600, 5600), "PNG") << QSize(128, 192) << QSize();
        QTest::newRow("bomb without a box") << encoded(QSize(5600, 5600), "PNG") << QSize() << QSize();
        QTest::newRow("over 40 megapixels") << encoded(QSize(10000, 4100), "PNG") << QSize(128, 192) << QSize();
        QTest::newRow("large picture for a poster")
            << encoded(QSize(3000, 2000), "PNG") << QSize(128, 192) << QSize(288, 192);
        QTest::newRow("jpeg for a poster") << encoded(QSize(2400, 3600), "JPEG") << QSize(128, 192) << QSize(128, 192);
        QTest::newRow("never enlarged") << encoded(QSize(40, 60), "PNG") << QSize(400, 600) << QSize(40, 60);
        QTest::newRow("own size without a box") << encoded(QSize(300, 200), "PNG") << QSize() << QSize(300, 200);
        QTest::newRow("not a picture") << QByteArray("GIF89a not really") << QSize(64, 64) << QSize();
        // A chunk after the header that claims 1.8 GB in a file of a few hundred bytes.
        QByteArray lying = encoded(QSize(8, 8), "PNG");
        lying.insert(33, QByteArray("\x6e\x00\x00\x00tEXtTitle", 13));
        QTest::newRow("chunk longer than the file") << lying << QSize(64, 64) << QSize();
    }

    void decodesForItsBoxWithinBounds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, box);
        QFETCH(QSize, decoded);
        const QImage image = NetworkImageLoader::decode(bytes, box);
        QCOMPARE(image.isNull(), decoded.isEmpty());
        if (!image.isNull())
            QCOMPARE(image.size(), decoded);
        if (!image.isNull())
            QVERIFY(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied);
    }

    void coverKeepsOnlyTheCopyForItsSize()
    {
        NetworkImageLoader loader{QString()};
        NetworkImageLoader::setShared(&loader);
        const auto restore = qScopeGuard([] { NetworkImageLoader::setShared(nullptr); });
        m_server->script("GET", "/large.png", {image(encoded(QSize(3000, 2000), "PNG"))});
        const QString url = m_server->baseUrl() + "/large.png";
        NetworkCoverImage cover(url, CornerRadii::all(0), nullptr, Qt::AlignCenter);
        cover.resize(60, 90);
        WAIT_FOR(cover.hasPicture());
        // Decoded for its box (rounded up to 64-pixel steps), not at 3000 x 2000.
        QVERIFY(loader.cached(url).isNull());
        const QImage kept = loader.cached(url, QSize(64, 128));
        QCOMPARE(kept.size(), QSize(192, 128));
        // A larger cover, as shown, asks for its own copy.
        cover.show();
        cover.resize(300, 450);
        WAIT_FOR_COMPARE(loader.cached(url, QSize(320, 512)).size(), QSize(768, 512));
        QCOMPARE(m_server->count("/large.png"), 2);
    }

    // Pictures are decoded on threads that give way to the window thread: on Linux each thread has
    // its own nice value, and the decoding threads' is above the window thread's.
    void decodingGivesWayToTheWindowThread()
    {
#ifndef Q_OS_LINUX
        QSKIP("per-thread nice values are Linux's");
#else
        NetworkImageLoader loader{QString()};
        Result result;
        loader.load(m_server->baseUrl() + "/poster.png", this, [&result](const QImage &img) {
            ++result.calls;
            result.image = img;
        });
        WAIT_FOR_COMPARE(result.calls, 1);
        QVERIFY(!result.image.isNull());
        // Field 19 of a thread's stat line (after the name in parentheses, field 2) is its nice.
        const auto niceOf = [](const QString &task) {
            QFile stat(task + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                return -100;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            return fields.size() > 16 ? fields.at(16).toInt() : -100;
        };
        const auto nameOf = [](const QString &task) {
            QFile comm(task + QStringLiteral("/comm"));
            return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
        };
        const int windowNice = niceOf(QStringLiteral("/proc/self/task/%1").arg(gettid()));
        QList<int> decoders;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (nameOf(tasks.filePath(tid)).startsWith("picture decodin"))
                decoders.append(niceOf(tasks.filePath(tid)));
        QVERIFY(!decoders.isEmpty());
        for (int nice : std::as_const(decoders))
            QVERIFY2(nice > windowNice, qPrintable(QStringLiteral("%1 against %2").arg(nice).arg(windowNice)));
#endif
    }

    void memoryHitAfterFirstLoad()
    {
        NetworkImageLoader loader{QString()};
        const QString url = m_server->baseUrl() + "/poster.png";
        QVERIFY(loader.cached(url).isNull());
        QSignalSpy requests(&loader, &NetworkImageLoader::requestStarted);
        Result first, second, third;
        loader.load(url, this, [&first](const QImage &img) {
            ++first.calls;
            first.image = img;
        });
        // A second load while the first is in flight shares its request.
        loader.load(url, this, [&second](const QImage &img) {
            ++second.calls;
            second.image = img;
        });
        QCOMPARE(first.calls, 0);
        WAIT_FOR_COMPARE(first.calls, 1);
        QCOMPARE(second.calls, 1);
        QCOMPARE(first.image.size(), QSize(40, 60));
        QCOMPARE(first.image.pixelColor(10, 10), QColor(Qt::red));
        QCOMPARE(first.image.format(), QImage::Format_ARGB32_Premultiplied);

        // From memory: answered before load returns, no new request.
        loader.load(url, this, [&third](const QImage &img) {
            ++third.calls;
            third.image = img;
        });
        QCOMPARE(third.calls, 1);
        QCOMPARE(third.image.size(), QSize(40, 60));
        QCOMPARE(loader.cached(url).size(), QSize(40, 60));
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.first().first().toString(), url);
        QCOMPARE(m_server->count("/poster.png"), 1);

        // The awaitable form takes the same cache.
        QCOMPARE(TestTasks::run(loader.fetch(url)).size(), QSize(40, 60));
        QCOMPARE(m_server->count("/poster.png"), 1);
    }

    // A picture whose every waiter has gone by the time a decoding thread is free for it (covers
    // that scrolled by and show other pictures) is not decoded: nothing lands in memory, the load
    // ends without a picture, and the next load asks again. One waiter left is enough to decode it.
    void picturesNobodyWaitsForAreNotDecoded_data()
    {
        QTest::addColumn<int>("waiters");
        QTest::addColumn<int>("gone");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("the only waiter gone") << 1 << 1 << false;
        QTest::newRow("every waiter gone") << 3 << 3 << false;
        QTest::newRow("one of two left") << 2 << 1 << true;
        QTest::newRow("none gone") << 1 << 0 << true;
    }

    void picturesNobodyWaitsForAreNotDecoded()
    {
        QFETCH(int, waiters);
        QFETCH(int, gone);
        QFETCH(bool, decoded);
        NetworkImageLoader loader{QString()};
        const QString url = m_server->baseUrl() + "/poster.png";
        const QSize box(64, 64);
        QSignalSpy ended(&loader, &NetworkImageLoader::finished);
        std::vector<std::unique_ptr<QObject>> contexts;
        std::vector<Result> results;
        results.resize(size_t(waiters));
        for (int i = 0; i < waiters; ++i) {
            contexts.push_back(std::make_unique<QObject>());
            loader.load(
                url, contexts.back().get(),
                [&results, i](const QImage &img) {
                    ++results[size_t(i)].calls;
                    results[size_t(i)].image = img;
                },
                box);
        }
        for (int i = 0; i < gone; ++i)
            contexts[size_t(i)].reset();
        WAIT_FOR_COMPARE(ended.count(), 1);
        QCOMPARE(ended.first().at(1).toBool(), decoded);
        QCOMPARE(loader.cached(url, box).isNull(), !decoded);
        for (int i = 0; i < waiters; ++i) {
            QCOMPARE(results[size_t(i)].calls, i < gone ? 0 : 1);
            if (i >= gone)
                QCOMPARE(results[size_t(i)].image.size(), QSize(40, 60));
        }
        // Asked again: a new request (no back-off held against it), decoded for its waiter.
        if (!decoded) {
            QCOMPARE(TestTasks::run(loader.fetch(url, box)).size(), QSize(40, 60));
            QCOMPARE(m_server->count("/poster.png"), 2);
        }
    }

    // A cover given another picture while the first is on its way lets the first one go.
    void coverLetsGoOfThePictureItNoLongerShows()
    {
        NetworkImageLoader loader{QString()};
        NetworkImageLoader::setShared(&loader);
        const auto restore = qScopeGuard([] { NetworkImageLoader::setShared(nullptr); });
        ScriptedServer::Reply slow = image(png(QSize(40, 60), Qt::red));
        slow.delayBeforeHead = std::chrono::milliseconds(300);
        m_server->script("GET", "/slow.png", {slow});
        m_server->script("GET", "/next.png", {image(png(QSize(40, 60), Qt::blue))});
        const QString first = m_server->baseUrl() + "/slow.png";
        const QString next = m_server->baseUrl() + "/next.png";
        QSignalSpy ended(&loader, &NetworkImageLoader::finished);
        NetworkCoverImage cover(first, CornerRadii::all(0), nullptr, Qt::AlignCenter);
        cover.resize(60, 90);
        WAIT_FOR_COMPARE(m_server->count("/slow.png"), 1);
        cover.setImageUrl(next);
        WAIT_FOR(cover.hasPicture());
        WAIT_FOR_COMPARE(ended.count(), 2);
        QVERIFY(loader.cached(first, QSize(64, 128)).isNull());
        QCOMPARE(loader.cached(next, QSize(64, 128)).size(), QSize(40, 60));
    }

    void memoryCacheKeepsItsBoundInBytes_data()
    {
        QTest::addColumn<int>("room"); // in pictures of 40 x 60 (9,600 bytes decoded)
        QTest::addColumn<QList<int>>("kept"); // of the four loaded in turn
        QTest::newRow("room for three") << 3 << QList<int>{1, 2, 3};
        QTest::newRow("room for one") << 1 << QList<int>{3};
        QTest::newRow("no room for one") << 0 << QList<int>{};
    }

    // The bound counts bytes, a picture used lately outlives older ones, and a picture that was
    // let go is loaded again (from the disk cache or the network) when it is asked for.
    void memoryCacheKeepsItsBoundInBytes()
    {
        QFETCH(int, room);
        QFETCH(QList<int>, kept);
        const qint64 picture = 40 * 60 * 4;
        const qint64 bound = room * picture + picture / 2;
        NetworkImageLoader loader(QString(), bound);
        QStringList urls;
        // What the memory cache holds: the pictures of the addresses loaded so far that it answers
        // (looked at in the order they were loaded, so the order they go in stays as it was).
        const auto bytesHeld = [&loader, &urls] {
            qint64 bytes = 0;
            for (const QString &url : urls)
                bytes += loader.cached(url).sizeInBytes();
            return bytes;
        };
        for (int i = 0; i < 4; ++i) {
            const QString path = QStringLiteral("/bound-%1.png").arg(i);
            m_server->script("GET", path, {image(png(QSize(40, 60), Qt::blue))});
            urls.append(m_server->baseUrl() + path);
            // Each is delivered whether it is kept or not.
            QCOMPARE(TestTasks::run(loader.fetch(urls.last())).size(), QSize(40, 60));
            QVERIFY(bytesHeld() <= bound);
        }
        for (int i = 0; i < 4; ++i)
            QCOMPARE(!loader.cached(urls[i]).isNull(), kept.contains(i));
        QCOMPARE(bytesHeld(), kept.size() * picture);

        // Looked at again, the oldest kept one outlives a new picture that needs room.
        if (kept.size() > 1) {
            QVERIFY(!loader.cached(urls[kept.first()]).isNull());
            m_server->script("GET", "/bound-4.png", {image(png(QSize(40, 60), Qt::blue))});
            QVERIFY(!TestTasks::run(loader.fetch(m_server->baseUrl() + "/bound-4.png")).isNull());
            QVERIFY(!loader.cached(urls[kept.first()]).isNull());
            QVERIFY(loader.cached(urls[kept[1]]).isNull());
        }
        const int before = m_server->count("/bound-0.png");
        QVERIFY(!TestTasks::run(loader.fetch(urls[0])).isNull());
        QCOMPARE(m_server->count("/bound-0.png"), before + 1);
    }

    void diskCacheServesANewLoader()
    {
        QTemporaryDir dir;
        const QString url = m_server->baseUrl() + "/poster.png";
        {
            NetworkImageLoader loader(dir.path());
            QVERIFY(!TestTasks::run(loader.fetch(url)).isNull());
        }
        NetworkImageLoader fresh(dir.path());
        QVERIFY(fresh.cached(url).isNull());
        QCOMPARE(TestTasks::run(fresh.fetch(url)).size(), QSize(40, 60));
        QCOMPARE(m_server->count("/poster.png"), 1);
    }

    void refusedAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("file, relative") << QStringLiteral("file:poster.png");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/poster.png");
        QTest::newRow("data") << QStringLiteral("data:image/png;base64,AAAA");
        QTest::newRow("qrc") << QStringLiteral("qrc:/assets/icons/ic_bottom_home.svg");
        QTest::newRow("no host") << QStringLiteral("http:///poster.png");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("   ");
    }
    void refusedAddresses()
    {
        QFETCH(QString, url);
        NetworkImageLoader loader{QString()};
        QSignalSpy requests(&loader, &NetworkImageLoader::requestStarted);
        Result r;
        loader.load(url, this, [&r](const QImage &img) {
            ++r.calls;
            r.image = img;
        });
        QCOMPARE(r.calls, 1);
        QVERIFY(r.image.isNull());
        QCOMPARE(requests.count(), 0);
        QVERIFY(TestTasks::run(loader.fetch(url)).isNull());
    }

    void failuresGiveANullImage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("404") << QStringLiteral("/missing.png");
        QTest::newRow("not a picture") << QStringLiteral("/broken.png");
    }
    void failuresGiveANullImage()
    {
        QFETCH(QString, path);
        ManualScheduler clock(true);
        NetworkImageLoader loader{QString()};
        const QString url = m_server->baseUrl() + path;
        QVERIFY(TestTasks::run(loader.fetch(url)).isNull());
        QVERIFY(loader.cached(url).isNull());
        // A failure is not remembered: the next load asks again, after the back-off.
        QVERIFY(TestTasks::run(loader.fetch(url)).isNull());
        QCOMPARE(m_server->count(path), 2);
        QCOMPARE(clock.requestedDelays, QList<qint64>{NetworkImageLoader::kFirstRetryDelay.count()});
    }

    void failedAddressIsAskedAgainAfterBackOff()
    {
        using namespace std::chrono_literals;
        ManualScheduler clock;
        m_server->script("GET", "/flaky.png",
                         {ScriptedServer::Reply::text(503, "down"), ScriptedServer::Reply::text(503, "down"),
                          image(png(QSize(40, 60), Qt::green))});
        NetworkImageLoader loader{QString()};
        const QString url = m_server->baseUrl() + "/flaky.png";
        QVERIFY(TestTasks::run(loader.fetch(url)).isNull());

        // Two views ask at once after the failure: held back, then one request for both.
        Result a, b;
        loader.load(url, this, [&a](const QImage &img) {
            ++a.calls;
            a.image = img;
        });
        loader.load(url, this, [&b](const QImage &img) {
            ++b.calls;
            b.image = img;
        });
        clock.advance(NetworkImageLoader::kFirstRetryDelay - 1ms);
        QCoreApplication::processEvents();
        QCOMPARE(m_server->count("/flaky.png"), 1);
        clock.advance(1ms);
        WAIT_FOR_COMPARE(a.calls, 1);
        QCOMPARE(b.calls, 1);
        QVERIFY(a.image.isNull());
        QCOMPARE(m_server->count("/flaky.png"), 2);

        // A second failure in a row doubles the wait; then the picture comes.
        Result c;
        loader.load(url, this, [&c](const QImage &img) {
            ++c.calls;
            c.image = img;
        });
        clock.advance(NetworkImageLoader::kFirstRetryDelay);
        QCoreApplication::processEvents();
        QCOMPARE(m_server->count("/flaky.png"), 2);
        clock.advance(NetworkImageLoader::kFirstRetryDelay);
        WAIT_FOR_COMPARE(c.calls, 1);
        QCOMPARE(c.image.size(), QSize(40, 60));
        QCOMPARE(m_server->count("/flaky.png"), 3);
        QCOMPARE(loader.cached(url).size(), QSize(40, 60));
    }

    void outageShowsTheDiskCopy_data()
    {
        QTest::addColumn<int>("status"); // 0: the server is gone
        QTest::addColumn<bool>("copyShown");
        QTest::newRow("server gone") << 0 << true;
        QTest::newRow("server error") << 503 << true;
        QTest::newRow("picture removed") << 404 << false;
    }
    void outageShowsTheDiskCopy()
    {
        QFETCH(int, status);
        QFETCH(bool, copyShown);
        QTemporaryDir dir;
        // Served without any freshness: the disk copy is stale at once, so a load asks the network.
        m_server->script("GET", "/stale.png",
                         {ScriptedServer::Reply::text(200, png(QSize(30, 45), Qt::cyan), "image/png")});
        const QString url = m_server->baseUrl() + "/stale.png";
        {
            NetworkImageLoader first(dir.path());
            QCOMPARE(TestTasks::run(first.fetch(url)).size(), QSize(30, 45));
        }
        QCOMPARE(m_server->count("/stale.png"), 1);
        if (status == 0)
            m_server.reset();
        else
            m_server->script("GET", "/stale.png", {ScriptedServer::Reply::text(status, "no")});

        NetworkImageLoader later(dir.path());
        const QImage shown = TestTasks::run(later.fetch(url));
        if (m_server)
            QCOMPARE(m_server->count("/stale.png"), 2);
        QCOMPARE(!shown.isNull(), copyShown);
        if (copyShown) {
            QCOMPARE(shown.size(), QSize(30, 45));
            QCOMPARE(shown.pixelColor(5, 5), QColor(Qt::cyan));
        }
    }

    void failedCoverAsksAgainWhenShown()
    {
        ManualScheduler clock;
        NetworkImageLoader loader{QString()};
        NetworkImageLoader::setShared(&loader);
        const auto restore = qScopeGuard([] { NetworkImageLoader::setShared(nullptr); });
        m_server->script("GET", "/later.png",
                         {ScriptedServer::Reply::text(503, "down"), image(png(QSize(40, 60), Qt::blue))});
        NetworkCoverImage cover(m_server->baseUrl() + "/later.png", CornerRadii::all(0), nullptr, Qt::AlignCenter);
        QSignalSpy loadsEnded(&cover, &NetworkCoverImage::pictureChanged);
        cover.resize(60, 90);
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        // The first load ends with no picture.
        WAIT_FOR(loadsEnded.count() == 1);
        QVERIFY(!cover.hasPicture());

        // Left alone, a failed cover asks nothing more, however long.
        clock.advance(NetworkImageLoader::kLongestRetryDelay);
        QCoreApplication::processEvents();
        QCOMPARE(m_server->count("/later.png"), 1);

        // Painted again (scrolled back into view) once the service is back: the picture comes.
        cover.repaint();
        WAIT_FOR(cover.hasPicture());
        QCOMPARE(loadsEnded.count(), 2);
        QCOMPARE(m_server->count("/later.png"), 2);
        QCOMPARE(cover.grab().toImage().pixelColor(30, 45).rgb(), QColor(Qt::blue).rgb());
    }

    void closedPortFailsQuietly()
    {
        NetworkImageLoader loader{QString()};
        const QString url = QStringLiteral("http://127.0.0.1:%1/p.png").arg(ScriptedServer::closedPort());
        QVERIFY(TestTasks::run(loader.fetch(url)).isNull());
    }

    void goneReceiverIsNotCalled()
    {
        NetworkImageLoader loader{QString()};
        const QString url = m_server->baseUrl() + "/poster.png";
        auto *receiver = new QObject;
        int calls = 0;
        loader.load(url, receiver, [&calls](const QImage &) { ++calls; });
        delete receiver;
        QVERIFY(!TestTasks::run(loader.fetch(url)).isNull());
        QCOMPARE(calls, 0);
    }

    void cookiesAreNeitherKeptNorSent()
    {
        // A poster host that sets a cookie on every answer.
        NetworkImageLoader loader{QString()};
        for (const char *path : {"/c1.png", "/c2.png", "/c3.png"}) {
            ScriptedServer::Reply r = image(png(QSize(8, 12), Qt::green));
            r.headers.append({"Set-Cookie", QByteArray("poster=") + (path + 1) + "; Path=/"});
            m_server->script("GET", path, {r});
            QVERIFY(!TestTasks::run(loader.fetch(m_server->baseUrl() + path)).isNull());
        }
        QCOMPARE(m_server->requests().size(), 3);
        for (const auto &request : m_server->requests())
            QVERIFY2(request.header("Cookie").isEmpty(), qPrintable(request.path + ": " + request.header("Cookie")));
    }

private:
    std::unique_ptr<ScriptedServer> m_server;
};

QTEST_MAIN(TestNetworkImageLoader)
#include "tst_network_image_loader.moc"
