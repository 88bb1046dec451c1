#include "core/network/http_client.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "core/async/completion.h"
#include "core/async/guarded.h"

#include <QPointer>
#include <QTest>
#include <condition_variable>
#include <functional>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Keeps the server's answer back until the test opens it.
class Hold
{
public:
    ~Hold() { open(); }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_open; });
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

QCoro::Task<int> held(Completion<int> c)
{
    co_return co_await c;
}

QCoro::Task<int> failing(Completion<int> c)
{
    co_await c;
    throw std::runtime_error("late failure");
}

// A screen that loads something and writes into itself after the await.
class Screen : public QObject
{
public:
    std::vector<int> values; // written after each await: a use after free shows under the sanitizer
    // Counts the loads that ended because the screen was gone. Each load reads it into its own
    // frame first, since after the screen is gone nothing of it may be touched.
    int *ended = nullptr;

    QCoro::Task<> loadHeld(Completion<int> c)
    {
        const Guarded guard(this);
        int *const gone = ended;
        auto v = co_await guard(held(c));
        if (!v) {
            ++*gone;
            co_return;
        }
        values.push_back(*v);
    }

    QCoro::Task<> loadFailing(Completion<int> c)
    {
        const Guarded guard(this);
        int *const gone = ended;
        try {
            auto v = co_await guard(failing(c));
            if (!v) {
                ++*gone;
                co_return;
            }
            values.push_back(*v);
        } catch (const std::exception &) {
            values.push_back(-1);
        }
    }

    // A request through a client the screen owns: destroying the screen aborts it.
    QCoro::Task<> loadOwnRequest(QString url)
    {
        const Guarded guard(this);
        int *const gone = ended;
        auto *client = new HttpClient(this);
        QNetworkRequest request{QUrl(url)};
        auto response = co_await guard(client->send(request, "GET", QByteArray()));
        if (!response) {
            ++*gone;
            co_return;
        }
        values.push_back(response->status);
    }

    // A request through a client that outlives the screen: the answer arrives after it is gone.
    QCoro::Task<> loadSharedRequest(HttpClient *client, QString url)
    {
        const Guarded guard(this);
        int *const gone = ended;
        QNetworkRequest request{QUrl(url)};
        auto response = co_await guard(client->send(request, "GET", QByteArray()));
        if (!response) {
            ++*gone;
            co_return;
        }
        values.push_back(response->status);
    }

    QCoro::Task<> waitThen(Completion<int> c)
    {
        const Guarded guard(this);
        int *const gone = ended;
        if (!co_await guard.after(c)) {
            ++*gone;
            co_return;
        }
        values.push_back(1);
    }

    // A callback handed to someone who may call it after the screen is gone; it tells whether it
    // reached the screen.
    std::function<bool()> onPicked()
    {
        const Guarded self(this);
        return [self] {
            if (!self)
                return false;
            self->values.push_back(7);
            return true;
        };
    }
};

} // namespace

class TestGuarded : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void continuesWhileAlive()
    {
        int ended = 0;
        Screen screen;
        screen.ended = &ended;
        Completion<int> c;
        auto t = screen.loadHeld(c);
        c.complete(5);
        QCOMPARE(screen.values, std::vector<int>{5});
        QCOMPARE(ended, 0);
    }

    void destroyedDuringAHeldAwait()
    {
        int ended = 0;
        auto *screen = new Screen;
        screen->ended = &ended;
        Completion<int> value, failure, plain;
        auto t1 = screen->loadHeld(value);
        auto t2 = screen->loadFailing(failure);
        auto t3 = screen->waitThen(plain);
        delete screen;
        value.complete(1);
        failure.complete(2); // its exception is dropped with the screen
        plain.complete(3);
        QCOMPARE(ended, 3);
    }

    void exceptionReachesALivingScreen()
    {
        int ended = 0;
        Screen screen;
        screen.ended = &ended;
        Completion<int> c;
        auto t = screen.loadFailing(c);
        c.complete(1);
        QCOMPARE(screen.values, std::vector<int>{-1});
    }

    // The server holds both answers until the screens are gone: the one whose client dies with its
    // screen is aborted, the other arrives later; neither continuation may touch its screen.
    void destroyedDuringAHeldRequest()
    {
        ScriptedServer server;
        Hold hold; // after the server, so it opens before the server stops (also on a failed check)
        ScriptedServer::Reply held = ScriptedServer::Reply::json(200, QByteArray());
        held.chunks = {ScriptedServer::Chunk{"{}"}};
        held.chunkGate = [&hold] { return hold.wait(); };
        server.script("GET", "/held", {held});
        const QString url = server.baseUrl() + "/held";

        int ended = 0;
        HttpClient shared;
        auto *a = new Screen;
        auto *b = new Screen;
        a->ended = b->ended = &ended;
        auto ta = a->loadOwnRequest(url);
        auto tb = b->loadSharedRequest(&shared, url);
        WAIT_FOR_COMPARE(server.count("/held"), 2);
        delete a;
        delete b;
        hold.open();
        WAIT_FOR_COMPARE(ended, 2);
    }

    void callbackReachesOnlyALivingScreen_data()
    {
        QTest::addColumn<bool>("destroyFirst");
        QTest::newRow("alive") << false;
        QTest::newRow("destroyed") << true;
    }

    void callbackReachesOnlyALivingScreen()
    {
        QFETCH(bool, destroyFirst);
        auto *screen = new Screen;
        const std::function<bool()> picked = screen->onPicked();
        const std::function<bool()> copy = picked; // the guard goes along with each copy
        if (destroyFirst) {
            delete screen;
            screen = nullptr;
        }
        QCOMPARE(picked(), !destroyFirst);
        QCOMPARE(copy(), !destroyFirst);
        if (screen)
            QCOMPARE(screen->values, (std::vector<int>{7, 7}));
        delete screen;
    }
};

QTEST_GUILESS_MAIN(TestGuarded)
#include "tst_guarded.moc"
