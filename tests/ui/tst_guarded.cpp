/*
 * Checks how a widget's coroutine goes on after a guarded await: with the result or the exception
 * while the widget lives, and with an empty result once it has been destroyed. Screen has a
 * coroutine for each sort of await, and each writes into values on success or counts in ended on
 * the empty result. The tests start a coroutine, let it suspend, delete the screen or keep it, and
 * only then let the awaited work finish.
 */
#include "core/network/http_client.h"
#include "run_task.h"
#include "scripted_server.h"
#include "ui/completion.h"
#include "ui/guarded.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> held(Completion<int> c)
{
    co_return co_await c;
}

// Waits before it throws, so the exception comes when the test completes c, by which time the
// caller is already suspended.
QCoro::Task<int> failing(Completion<int> c)
{
    co_await c;
    throw std::runtime_error("late failure");
}

// A screen that loads something and writes into itself after the await.
class Screen : public QWidget
{
public:
    std::vector<int> values; // written after each await: a use after free shows under the sanitizer
    // Has to be set before a coroutine is started: the empty branches write through it without a
    // check for null.
    int *ended = nullptr;

    QCoro::Task<> loadHeld(Completion<int> c)
    {
        // Made before the first suspension, while this is still known to be valid.
        const Guarded guard(this);
        auto v = co_await guard(held(c));
        if (!v) {
            ++*ended;
            co_return;
        }
        values.push_back(*v);
    }

    QCoro::Task<> loadFailing(Completion<int> c)
    {
        const Guarded guard(this);
        try {
            auto v = co_await guard(failing(c));
            if (!v) {
                ++*ended;
                co_return;
            }
            values.push_back(*v);
        } catch (const std::exception &) {
            // Writes to a member, so an exception may arrive here only while the screen lives; for
            // a destroyed one the guard has to give the empty result instead.
            values.push_back(-1);
        }
    }

    // A request through a client the screen owns: destroying the screen aborts it.
    QCoro::Task<> loadOwnRequest(QString url)
    {
        const Guarded guard(this);
        auto *client = new HttpClient(this);
        QNetworkRequest request{QUrl(url)};
        auto response = co_await guard(client->send(request, "GET", QByteArray()));
        if (!response) {
            ++*ended;
            co_return;
        }
        values.push_back(response->status);
    }

    // A request through a client that outlives the screen: the answer arrives after it is gone.
    QCoro::Task<> loadSharedRequest(HttpClient *client, QString url)
    {
        const Guarded guard(this);
        QNetworkRequest request{QUrl(url)};
        auto response = co_await guard(client->send(request, "GET", QByteArray()));
        if (!response) {
            ++*ended;
            co_return;
        }
        values.push_back(response->status);
    }

    QCoro::Task<> waitThen(Completion<int> c)
    {
        const Guarded guard(this);
        // Waits on the completion directly, without a task around it, and learns only whether the
        // screen is still there. The 1 stored below is a mark, not the completed value.
        if (!co_await guard.after(c)) {
            ++*ended;
            co_return;
        }
        values.push_back(1);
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
        // The coroutine has run up to its await by now and resumes inside this call, so the result
        // can be compared at once, without an event loop.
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
        // Comes before the three completions, so that all three awaits are still open when the
        // screen goes.
        delete screen;
        value.complete(1);
        failure.complete(2); // its exception is dropped with the screen
        plain.complete(3);
        // One for each coroutine. Had the exception been delivered, loadFailing would have gone to
        // its catch and the count would stop at 2.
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
        // The -1 comes from the catch; a plain result would have stored the completed 1.
        QCOMPARE(screen.values, std::vector<int>{-1});
    }

    void destroyedDuringAHeldRequest()
    {
        ScriptedServer server;
        ScriptedServer::Reply slow = ScriptedServer::Reply::json(200, "{}");
        // Holds the answers back long enough for both screens to be deleted while their requests
        // are open.
        slow.delayBeforeHead = 300ms;
        server.script("GET", "/slow", {slow});
        const QString url = server.baseUrl() + "/slow";

        int ended = 0;
        HttpClient shared;
        auto *a = new Screen;
        auto *b = new Screen;
        a->ended = b->ended = &ended;
        auto ta = a->loadOwnRequest(url);
        auto tb = b->loadSharedRequest(&shared, url);
        // Both requests must have reached the server first, or the deletes would test requests
        // that were not yet under way.
        QTRY_COMPARE(server.count("/slow"), 2);
        delete a;
        delete b;
        // Needs the event loop, since the shared client's answer comes over the network after the
        // delay.
        QTRY_COMPARE_WITH_TIMEOUT(ended, 2, 5000);
    }
};

QTEST_MAIN(TestGuarded)
#include "tst_guarded.moc"
