// The application quits while requests are still on their way: the shared network manager goes
// before the application object, with its replies, and nothing touches it afterwards. Each case
// runs in a child process of this program, since only a process's end shows it; under the
// sanitizers (the _asan run) a use of freed memory on the way out stops the child.
#include "core/network/http_client.h"
#include "core/network/tarvio_api_client.h"
#include "core/network/tarvio_api_exception.h"
#include "scripted_server.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;

namespace {

constexpr char kChildFlag[] = "--quit-in-flight";
constexpr int kManagerOutlivedTheApplication = 3;
constexpr int kRequestsNeverArrived = 4;

QCoro::Task<> swallow(QCoro::Task<HttpResponse> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

QCoro::Task<> swallowText(QCoro::Task<QString> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// The child: requests waiting for their head, one in the middle of its body, one streamed and a
// signed call, then the application quits and the process ends.
int quitWithRequestsInFlight(int argc, char **argv)
{
    ScriptedServer server;
    Reply held = Reply::json(200, "{}");
    held.delayBeforeHead = 60s;
    server.script(QStringLiteral("GET"), QStringLiteral("/held"), {held});
    server.script(QStringLiteral("POST"), QStringLiteral("/homePage"), {held});
    Reply trickle = Reply::json(200, "");
    trickle.chunks = {{"{\"a\":", 0ms}, {"1}", 60s}};
    server.script(QStringLiteral("GET"), QStringLiteral("/trickle"), {trickle});
    server.script(QStringLiteral("GET"), QStringLiteral("/stream"), {trickle});

    bool managerWentWithTheApplication = false;
    bool allArrived = false;
    {
        QCoreApplication app(argc, argv);
        // Heard only while the application lives.
        QObject::connect(&HttpClient::sharedManager(), &QObject::destroyed, &app, [&managerWentWithTheApplication] {
            managerWentWithTheApplication = QCoreApplication::instance() != nullptr;
        });
        auto *client = new HttpClient();
        std::vector<QCoro::Task<>> inFlight;
        for (const char *path : {"/held", "/held", "/trickle"})
            inFlight.push_back(
                swallow(client->send(QNetworkRequest(QUrl(server.baseUrl() + path)), "GET", QByteArray())));
        client->start(QNetworkRequest(QUrl(server.baseUrl() + "/stream")), "GET");
        // Never disposed, like the clients of the services that live as long as the process.
        auto *api = new TarvioApiClient();
        SignedRequestInput input;
        input.apiBase = server.baseUrl();
        input.path = QStringLiteral("/homePage");
        input.method = QStringLiteral("POST");
        inFlight.push_back(swallowText(api->signedRequest(input)));

        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&server, &app, &allArrived] {
            if (server.requests().size() < 5)
                return;
            allArrived = true;
            app.quit();
        });
        poll.start(5);
        QTimer::singleShot(20s, &app, &QCoreApplication::quit);
        app.exec();
    }
    if (!allArrived)
        return kRequestsNeverArrived;
    return managerWentWithTheApplication ? 0 : kManagerOutlivedTheApplication;
}

} // namespace

class TestHttpClientTeardown : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void quitWithRequestsInFlight();
    void clientGoneWhileWaitingToRetry_data();
    void clientGoneWhileWaitingToRetry();
};

void TestHttpClientTeardown::quitWithRequestsInFlight()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag)});
    QVERIFY(child.waitForFinished(60'000));
    const QByteArray errors = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, errors.constData());
    QVERIFY2(!errors.contains("AddressSanitizer") && !errors.contains("runtime error"), errors.constData());
    QCOMPARE(child.exitCode(), 0);
}

// A page closes while its request waits to be tried again (a busy service, or a connection that
// failed): the client goes with the page, and the request ends with the failure it had, touching
// nothing that went.
void TestHttpClientTeardown::clientGoneWhileWaitingToRetry_data()
{
    QTest::addColumn<bool>("busy");
    QTest::newRow("a busy service's answer") << true;
    QTest::newRow("a connection that failed") << false;
}

void TestHttpClientTeardown::clientGoneWhileWaitingToRetry()
{
    QFETCH(bool, busy);
    ScriptedServer server;
    Reply answer = Reply::json(503, "{}");
    if (!busy) {
        answer = Reply::json(200, "");
        answer.chunks = {{"{", 0ms}};
        answer.resetAfterChunks = true;
    }
    server.script(QStringLiteral("GET"), QStringLiteral("/busy"), {answer, answer, answer});
    auto *api = new TarvioApiClient();
    SignedRequestInput input;
    input.apiBase = server.baseUrl();
    input.path = QStringLiteral("/busy");
    input.method = QStringLiteral("GET");
    QString error;
    bool ended = false;
    auto run = [](TarvioApiClient *api, SignedRequestInput input, QString *error, bool *ended) -> QCoro::Task<> {
        try {
            co_await api->signedRequest(std::move(input));
        } catch (const TarvioApiException &e) {
            *error = e.code;
        }
        *ended = true;
    };
    QCoro::Task<> task = run(api, input, &error, &ended);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), qsizetype(1), 10'000);
    // The first answer is in and the request waits to try again.
    QTest::qWait(50);
    delete api;
    QTRY_VERIFY_WITH_TIMEOUT(ended, 10'000);
    QCOMPARE(server.requests().size(), qsizetype(1));
    QVERIFY(!error.isEmpty());
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], kChildFlag) == 0)
        return quitWithRequestsInFlight(argc, argv);
    QCoreApplication app(argc, argv);
    TestHttpClientTeardown test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_http_client_teardown.moc"
