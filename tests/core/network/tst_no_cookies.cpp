// A service (and the hosts of its files) that sets a cookie on every answer: the program keeps
// none, so no request of any of its network managers carries one, across a sign-in, the requests
// after it, a sign-out and the guest's requests that follow.
#include "core/downloads/desktop_download_manager.h"
#include "core/network/tarvio_api_client.h"
#include "core/services/update/app_update_service.h"
#include "../downloads/download_manager_fixture.h"
#include "wait_for.h"

#include <QtTest>

namespace {

// Every answer sets a new cookie (the first one as a session cookie would be named).
struct CookieCounter
{
    std::atomic<int> next{0};
    QByteArray cookie() { return "sid=s" + QByteArray::number(++next) + "; Path=/; HttpOnly"; }
};

ScriptedServer::Handler settingCookies(std::shared_ptr<CookieCounter> counter, ScriptedServer::Handler answer)
{
    return [counter, answer](const ScriptedServer::Request &request) {
        ScriptedServer::Reply reply = answer(request);
        reply.headers.append({"Set-Cookie", counter->cookie()});
        return reply;
    };
}

ScriptedServer::Handler json(const QByteArray &body)
{
    return [body](const ScriptedServer::Request &) { return ScriptedServer::Reply::json(200, body); };
}

SignedRequestInput call(const QString &base, const QString &path, const QString &method, const QString &token = {})
{
    SignedRequestInput in;
    in.apiBase = base;
    in.path = path;
    in.method = method;
    if (!token.isEmpty())
        in.headers.append({QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token});
    return in;
}

// The requests that carried a cookie, as "METHOD path: Cookie".
QStringList withCookies(const ScriptedServer &server)
{
    QStringList carried;
    for (const auto &r : server.requests())
        if (!r.header("Cookie").isEmpty())
            carried.append(r.method + u' ' + r.path + u": " + QString::fromLatin1(r.header("Cookie")));
    return carried;
}

} // namespace

class TestNoCookies : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { HttpClient::setDefaultOptions(HttpClient::Options()); }
    void apiCallsAndTheUpdateDownload();
    void downloadsAndTheirResumes();
};

void TestNoCookies::apiCallsAndTheUpdateDownload()
{
    TestHome home;
    ScriptedServer server;
    const auto counter = std::make_shared<CookieCounter>();
    server.handle("POST", "/login", settingCookies(counter, json("{\"token\":\"t1\"}")));
    server.handle("POST", "/easyLogin", settingCookies(counter, json("{\"token\":\"t2\"}")));
    server.handle("POST", "/logout", settingCookies(counter, json("{}")));
    server.handle("GET", "/subscribers", settingCookies(counter, json("{}")));
    server.handle("GET", "/homePage", settingCookies(counter, json("{}")));
    const auto installer = std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(20'000));
    server.handle("GET", "/dl/setup.exe", settingCookies(counter, [installer](const ScriptedServer::Request &r) {
                      return RangeReply::make(r, installer, 4096);
                  }));
    const QString base = server.baseUrl();

    // A client per call, as the services make them, over the one manager of the thread; and one
    // kept for the whole run.
    TarvioApiClient kept;
    const auto fresh = [](SignedRequestInput in) {
        TarvioApiClient client;
        return TestTasks::run(client.signedRequest(std::move(in)));
    };
    fresh(call(base, "/subscribers", "GET"));
    fresh(call(base, "/login", "POST"));
    fresh(call(base, "/subscribers", "GET", "t1"));
    TestTasks::run(kept.signedRequest(call(base, "/homePage", "GET", "t1")));
    fresh(call(base, "/logout", "POST", "t1"));
    fresh(call(base, "/subscribers", "GET"));
    fresh(call(base, "/easyLogin", "POST"));
    TestTasks::run(kept.signedRequest(call(base, "/subscribers", "GET", "t2")));
    // The installer comes through the same thread's manager.
    AppUpdateService update;
    update.setApiBase(base);
    AppUpdateInfo offer;
    offer.updateAvailable = true;
    offer.versionCode = 10600;
    offer.updateUrl = base + "/dl/setup.exe";
    const QString file = TestTasks::run(update.downloadUpdate(offer, {}));
    QCOMPARE(readFile(file), *installer);
    fresh(call(base, "/subscribers", "GET", "t2"));

    QCOMPARE(server.requests().size(), 10);
    QCOMPARE(counter->next.load(), 10); // every answer set one
    QCOMPARE(withCookies(server), QStringList());
}

void TestNoCookies::downloadsAndTheirResumes()
{
    // Each download thread has its own manager: a resume of a kept task (a range request), then
    // two downloads one after the other on the same thread.
    TestHome home;
    ScriptedServer server;
    ManualScheduler clock;
    const auto counter = std::make_shared<CookieCounter>();
    const auto content = std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(300'000));
    for (const char *route : {"/a.mkv", "/b.mkv", "/c.mkv"})
        server.handle("GET", route, settingCookies(counter, RangeReply::handler(content, 64 * 1024)));
    const QString dir = home.path() + "/dl";
    const QString kept = dir + "/c.mkv";
    writeFile(kept, content->left(128 * 1024));
    storeList(dir, server.baseUrl() + "/c.mkv", kept, "paused", 128 * 1024, content->size());
    DesktopDownloadManager m(shortOptions());
    QVERIFY(TestTasks::run(m.resumeTask("dl_1_000001")));
    WAIT_FOR(taskOf(m, "dl_1_000001")->status == Status::completed);
    QCOMPARE(readFile(kept), *content);
    for (const char *route : {"/a.mkv", "/b.mkv"}) {
        const auto task = TestTasks::run(m.enqueue(std::nullopt, QString::fromLatin1(route), server.baseUrl() + route));
        QVERIFY(task);
        WAIT_FOR(taskOf(m, task->taskId)->status == Status::completed);
        QCOMPARE(readFile(*task->localPath), *content);
    }
    TestTasks::run(m.waitForPendingWrites());

    QCOMPARE(server.requestsTo("/c.mkv").first().header("Range"), QByteArray("bytes=131072-"));
    QCOMPARE(server.requests().size(), 3);
    QCOMPARE(withCookies(server), QStringList());
}

QTEST_GUILESS_MAIN(TestNoCookies)
#include "tst_no_cookies.moc"
