// The network manager runs six requests to one host at a time and queues the rest. A request's
// limits count from when it goes out: one that waits behind six held answers has used none of
// them, and one that went out and gets no answer still fails at its limit to the millisecond.
#include "core/network/http_client.h"
#include "core/services/update/app_update_service.h"
#include "manual_scheduler.h"
#include "range_reply.h"
#include "reply_hold.h"
#include "scripted_server.h"
#include "test_home.h"
#include "update_fixtures.h"
#include "wait_for.h"

#include <QtTest>

#include <QCoroTask>

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;

namespace {

struct Outcome
{
    bool done = false;
    int status = 0;
    std::optional<HttpTransportError::Kind> failure;
};

QCoro::Task<> sendInto(HttpClient *client, QString url, std::shared_ptr<Outcome> outcome)
{
    try {
        const HttpResponse response = co_await client->send(QNetworkRequest(QUrl(url)), "GET", QByteArray());
        outcome->status = response.status;
    } catch (const HttpTransportError &e) {
        outcome->failure = e.kind;
    }
    outcome->done = true;
}

int countDone(const std::vector<std::shared_ptr<Outcome>> &outcomes, size_t from, size_t to)
{
    int n = 0;
    for (size_t i = from; i < to; ++i)
        n += outcomes[i]->done ? 1 : 0;
    return n;
}

QCoro::Task<> downloadInto(AppUpdateService *service, AppUpdateInfo info, std::shared_ptr<QString> file,
                           std::shared_ptr<bool> failed)
{
    try {
        *file = co_await service->downloadUpdate(info, {});
    } catch (...) {
        *failed = true;
    }
}

} // namespace

class TestHttpClientTurns : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { HttpClient::setDefaultOptions(HttpClient::Options()); }
    void queuedRequestsHaveNoClockUntilTheyGoOut();
    void closedWhileWaitingEndsAtOnceAndGivesNoPlaceAway();
    void updateDownloadWaitsForItsPlaceWithoutItsIdleLimit();
};

void TestHttpClientTurns::queuedRequestsHaveNoClockUntilTheyGoOut()
{
    // Six requests to one host reach the server, which keeps their answers back while the clock
    // runs to a millisecond short of the head limit; two more to the same host wait meanwhile.
    // When the six are answered the two go out, and the server never answers them: they fail 25 s
    // after going out, not 25 s after they were asked for.
    ManualScheduler clock;
    ScriptedServer server;
    const auto first = std::make_shared<ReplyHold>();
    const auto late = std::make_shared<ReplyHold>();
    // The server ends only once no handler waits.
    const auto openOnExit = qScopeGuard([&] {
        first->open();
        late->open();
    });
    HttpClient client;
    QCOMPARE(client.options().headTimeout, 25'000ms);
    constexpr size_t kFirst = HttpClient::kRequestsPerHost;
    constexpr size_t kAll = kFirst + 2;
    std::vector<std::shared_ptr<Outcome>> outcomes;
    std::vector<QCoro::Task<>> tasks;
    for (size_t i = 0; i < kAll; ++i) {
        outcomes.push_back(std::make_shared<Outcome>());
        const QString path = (i < kFirst ? QStringLiteral("/first/%1") : QStringLiteral("/late/%1")).arg(i);
        server.handle("GET", path, ReplyHold::answer(i < kFirst ? first : late, Reply::json(200, "{}")));
        tasks.push_back(sendInto(&client, server.baseUrl() + path, outcomes.back()));
    }
    WAIT_FOR(first->arrived() == int(kFirst));
    // The manager has no room for more: none of the two reaches the server.
    QTest::qWait(200);
    QCOMPARE(late->arrived(), 0);
    clock.advance(24'999ms);
    QTest::qWait(100);
    QCOMPARE(countDone(outcomes, 0, kAll), 0);

    first->open();
    WAIT_FOR(countDone(outcomes, 0, kFirst) == int(kFirst));
    for (size_t i = 0; i < kFirst; ++i) {
        QCOMPARE(outcomes[i]->status, 200);
        QVERIFY(!outcomes[i]->failure);
    }
    WAIT_FOR(late->arrived() == 2);
    // The old clock (from when they were asked for) has passed; theirs has not.
    clock.advance(24'999ms);
    QTest::qWait(200);
    QCOMPARE(countDone(outcomes, kFirst, kAll), 0);
    clock.advance(1ms);
    WAIT_FOR(countDone(outcomes, kFirst, kAll) == 2);
    for (size_t i = kFirst; i < kAll; ++i)
        QCOMPARE(outcomes[i]->failure, std::optional(HttpTransportError::Kind::Timeout));
    QCOMPARE(server.requests().size(), qsizetype(kAll));
}

void TestHttpClientTurns::closedWhileWaitingEndsAtOnceAndGivesNoPlaceAway()
{
    // A client closed while its request waits for a place: that request ends as closed and is never
    // sent, and the next one in line (of another client) takes the place when it frees.
    ManualScheduler clock;
    ScriptedServer server;
    const auto hold = std::make_shared<ReplyHold>();
    const auto openOnExit = qScopeGuard([&] { hold->open(); });
    server.handle("GET", "/held", ReplyHold::answer(hold, Reply::json(200, "{}")));
    server.script("GET", "/next", {Reply::json(200, "{}")});
    server.script("GET", "/closed", {Reply::json(200, "{}")});
    HttpClient holder;
    std::vector<std::shared_ptr<Outcome>> held;
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < HttpClient::kRequestsPerHost; ++i) {
        held.push_back(std::make_shared<Outcome>());
        tasks.push_back(sendInto(&holder, server.baseUrl() + "/held", held.back()));
    }
    WAIT_FOR(hold->arrived() == HttpClient::kRequestsPerHost);
    auto closing = std::make_unique<HttpClient>();
    HttpClient other;
    const auto closed = std::make_shared<Outcome>();
    const auto next = std::make_shared<Outcome>();
    tasks.push_back(sendInto(closing.get(), server.baseUrl() + "/closed", closed));
    tasks.push_back(sendInto(&other, server.baseUrl() + "/next", next));
    closing.reset();
    WAIT_FOR(closed->done);
    QCOMPARE(closed->failure, std::optional(HttpTransportError::Kind::Aborted));
    QVERIFY(!next->done);
    hold->open();
    WAIT_FOR(next->done);
    QCOMPARE(next->status, 200);
    WAIT_FOR(countDone(held, 0, held.size()) == int(held.size()));
    QCOMPARE(server.count("/closed"), 0);
    QCOMPARE(server.count("/next"), 1);
}

void TestHttpClientTurns::updateDownloadWaitsForItsPlaceWithoutItsIdleLimit()
{
    // The update comes from the service's own host while six calls to it wait for their answers
    // past the update download's idle limit: the download has not started, so it does not stall.
    TestHome home;
    ManualScheduler clock;
    ScriptedServer server;
    const auto hold = std::make_shared<ReplyHold>();
    const auto openOnExit = qScopeGuard([&] { hold->open(); });
    server.handle("GET", "/held", ReplyHold::answer(hold, Reply::json(200, "{}")));
    const auto installer = std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(40'000));
    server.handle("GET", "/dl/setup.exe",
                  [installer](const ScriptedServer::Request &r) { return RangeReply::make(r, installer, 4096); });
    HttpClient api(HttpClient::Options{.headTimeout = 600s});
    std::vector<std::shared_ptr<Outcome>> held;
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < HttpClient::kRequestsPerHost; ++i) {
        held.push_back(std::make_shared<Outcome>());
        tasks.push_back(sendInto(&api, server.baseUrl() + "/held", held.back()));
    }
    WAIT_FOR(hold->arrived() == HttpClient::kRequestsPerHost);
    AppUpdateService service;
    service.setApiBase(server.baseUrl());
    const auto file = std::make_shared<QString>();
    const auto failed = std::make_shared<bool>(false);
    auto download =
        downloadInto(&service, UpdateFixtures::offer(server.baseUrl() + "/dl/setup.exe", false), file, failed);
    QTest::qWait(200);
    clock.advance(AppUpdateService::kIdleLimit + 1s);
    QTest::qWait(100);
    QVERIFY(!*failed);
    QCOMPARE(server.count("/dl/setup.exe"), 0);
    hold->open();
    WAIT_FOR(!file->isEmpty() || *failed);
    QVERIFY(!*failed);
    QFile saved(*file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), *installer);
}

QTEST_GUILESS_MAIN(TestHttpClientTurns)
#include "tst_http_client_turns.moc"
