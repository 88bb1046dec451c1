// The signed API client against a peer that misbehaves in every way a server or the network can:
// each call ends with its code within the time its limits allow (reached on the manual clock), and
// the next call works once the service is back.

#include "clock_driven_run.h"
#include "core/json/format_error.h"
#include "core/network/tarvio_api_client.h"
#include "fault_server.h"
#include "manual_scheduler.h"
#include "peer_stall.h"
#include "settle.h"
#include "wait_for.h"

#include <QtTest>

#include <optional>
#include <vector>

using namespace std::chrono_literals;
using Script = FaultServer::Script;

Q_DECLARE_METATYPE(FaultServer::Script)
Q_DECLARE_METATYPE(QList<FaultServer::Script>)

namespace {

const QByteArray kGoodBody = R"({"ok":true})";

Script good()
{
    return {FaultServer::write(FaultServer::answer(200, kGoodBody))};
}

QByteArray chunkedHead()
{
    return "HTTP/1.1 200 X\r\nContent-Type: application/json; charset=utf-8\r\nTransfer-Encoding: chunked\r\n\r\n";
}

// Outcome of a call: its text, its error code, or "FORMAT_ERROR" for an undecodable answer.
struct Outcome
{
    QString text;
    QString code;
    qint64 virtualMs = 0;
};

// The real time a call may take. The client's shortest real wait would be a 25 s head limit, so
// a call that ends within this took its limits from the manual clock; on a busy machine a call
// that only reads and retries takes a second or two.
constexpr auto kRealCeiling = std::chrono::seconds(24);

// The body limit of these calls, set through the client's own setting: a flood ends once this much
// has arrived, as it would at the client's 64 MiB, without reading 64 MiB three times over on a
// loaded machine. No other row's answer comes near it. (Were the limit not kept, the flood's
// endless tail would leave the call unended.)
constexpr qint64 kBodyLimit = 1 << 20;

Outcome call(const FaultServer &server, const QString &method, ManualScheduler &clock)
{
    SignedRequestInput in;
    in.apiBase = server.baseUrl();
    in.path = QStringLiteral("/x");
    in.method = method;
    TarvioApiClient client;
    Outcome out;
    try {
        // The clock moves only while the peer stalls the attempt now on its way: no virtual time
        // passes after a limit has ended a request, during a back-off, or while the next attempt
        // has not reached the peer yet.
        out.text = TestTasks::runAdvancing(client.signedRequest(in), clock, 5s, &out.virtualMs, PeerStall(server),
                                           kRealCeiling);
    } catch (const TarvioApiException &e) {
        out.code = e.code;
    } catch (const FormatError &) {
        out.code = QStringLiteral("FORMAT_ERROR");
    }
    return out;
}

} // namespace

class TestServerFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { HttpClient::setDefaultOptions(HttpClient::Options()); }
    void everyCallEnds_data();
    void everyCallEnds();
    void requestOutlivesItsClock();
};

void TestServerFaults::everyCallEnds_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QList<Script>>("scripts");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("maxVirtualMs"); // the limits' and back-offs' sum, plus the clock's steps

    using F = FaultServer;
    const QByteArray partialHead = "HTTP/1.1 200 OK\r\nContent-Type: applica";
    const QByteArray headOf100 = "HTTP/1.1 200 X\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n";
    const QByteArray flood = "10000\r\n" + QByteArray(0x10000, 'a') + "\r\n";
    const Script busy{F::write(F::answer(503, R"({"message":"busy"})"))};
    // Back-offs after attempts 1 and 2 are at most 609 + 1,159 ms; 25 s head and idle limits; 300 s
    // for a whole body; the clock moves only while the peer stalls, in 5 s steps, so each limit
    // may be overshot by a step or two.
    const int backOffs = 1'768;

    QTest::newRow("503 storm, GET tried three times") << "GET" << QList<Script>{busy} << "HTTP_503" << 3 << backOffs;
    QTest::newRow("503 storm, POST tried once") << "POST" << QList<Script>{busy} << "HTTP_503" << 1 << 0;
    QTest::newRow("503 storm with a long Retry-After")
        << "GET" << QList<Script>{{F::write(F::answer(503, "{}", "Retry-After: 3600\r\n"))}} << "HTTP_503" << 3
        << 16'000;
    QTest::newRow("reset before the head")
        << "GET" << QList<Script>{{F::reset()}} << "NETWORK_SOCKET_ERROR" << 3 << backOffs;
    QTest::newRow("reset mid-head") << "GET" << QList<Script>{{F::write(partialHead), F::pause(20ms), F::reset()}}
                                    << "NETWORK_SOCKET_ERROR" << 3 << backOffs;
    QTest::newRow("reset mid-body") << "GET"
                                    << QList<Script>{{F::write(headOf100 + "{\"ok\":"), F::pause(20ms), F::reset()}}
                                    << "NETWORK_SOCKET_ERROR" << 3 << backOffs;
    QTest::newRow("truncated body, connection closed")
        << "GET" << QList<Script>{{F::write(headOf100 + "{\"ok\":")}} << "NETWORK_SOCKET_ERROR" << 3 << backOffs;
    QTest::newRow("head stall, GET") << "GET" << QList<Script>{{F::hold()}} << "NETWORK_TIMEOUT" << 3
                                     << 3 * 35'000 + backOffs;
    QTest::newRow("head stall, POST sent twice")
        << "POST" << QList<Script>{{F::hold()}} << "NETWORK_TIMEOUT" << 2 << 2 * 35'000 + 609;
    QTest::newRow("stall in the first bytes of the head")
        << "GET" << QList<Script>{{F::write("HTTP/1.1 200"), F::hold()}} << "NETWORK_TIMEOUT" << 3
        << 3 * 35'000 + backOffs;
    QTest::newRow("body stall") << "GET" << QList<Script>{{F::write(headOf100 + "{\"ok\":"), F::hold()}}
                                << "NETWORK_TIMEOUT" << 3 << 3 * 35'000 + backOffs;
    QTest::newRow("a body that trickles on forever")
        << "POST" << QList<Script>{{F::write(chunkedHead()), F::trickle("1\r\na\r\n", 2ms)}} << "NETWORK_TIMEOUT" << 2
        << 2 * 310'000 + 609;
    QTest::newRow("a body that floods past the limit")
        << "GET" << QList<Script>{{F::write(chunkedHead()), F::flood(flood, 2 * kBodyLimit)}} << "NETWORK_HTTP_ERROR"
        << 3 << backOffs;
    QTest::newRow("one byte over the limit announced")
        << "GET"
        << QList<Script>{{F::write("HTTP/1.1 200 X\r\nContent-Type: application/json\r\nContent-Length: "
                                   + QByteArray::number(kBodyLimit + 1) + "\r\n\r\n"),
                          F::flood(QByteArray(0x10000, 'a'), 2 * kBodyLimit)}}
        << "NETWORK_HTTP_ERROR" << 3 << backOffs;
    // The network layer reads a peer that speaks no HTTP as a connection closed on it.
    QTest::newRow("not HTTP at all") << "GET" << QList<Script>{{F::write("SSH-2.0-OpenSSH_9.2\r\n\r\n")}}
                                     << "NETWORK_SOCKET_ERROR" << 3 << backOffs;
    QTest::newRow("redirect to another host")
        << "GET" << QList<Script>{{F::write(F::answer(302, "", "Location: {OTHER}/x\r\n", ""))}} << "HTTP_302" << 1
        << 0;
    QTest::newRow("redirect loop") << "GET" << QList<Script>{{F::write(F::answer(302, "", "Location: /x\r\n", ""))}}
                                   << "HTTP_302" << HttpClient::kMaxSameOriginRedirects + 1 << 0;
    QTest::newRow("invalid UTF-8 under a UTF-8 charset")
        << "GET" << QList<Script>{{F::write(F::answer(200, "{\"t\":\"\xff\xfe\"}"))}} << "FORMAT_ERROR" << 1 << 0;
    QTest::newRow("odd bytes under a UTF-16 charset")
        << "GET" << QList<Script>{{F::write(F::answer(200, "{}x", "", "application/json; charset=utf-16"))}}
        << "FORMAT_ERROR" << 1 << 0;
}

void TestServerFaults::everyCallEnds()
{
    QFETCH(QString, method);
    QFETCH(QList<Script>, scripts);
    QFETCH(QString, code);
    QFETCH(int, attempts);
    QFETCH(int, maxVirtualMs);

    HttpClient::Options limits;
    limits.maxBodyBytes = kBodyLimit;
    HttpClient::setDefaultOptions(limits);
    ManualScheduler clock(true);
    FaultServer server;
    FaultServer other; // "another host": the same peer kind under the name "localhost"
    for (Script &script : scripts)
        for (FaultServer::Step &step : script)
            step.bytes.replace("{OTHER}", QStringLiteral("http://localhost:%1").arg(other.port()).toLatin1());
    server.setScripts(scripts);
    const Outcome failed = call(server, method, clock);
    QCOMPARE(failed.code, code);
    // The network layer itself may send a request once more on a connection that closed before
    // any answer.
    QVERIFY2(server.connections() >= attempts && server.connections() <= 2 * attempts,
             qPrintable(QString::number(server.connections())));
    QVERIFY2(failed.virtualMs <= maxVirtualMs, qPrintable(QString::number(failed.virtualMs)));
    QCOMPARE(other.connections(), 0);

    server.comeBack(good());
    const Outcome back = call(server, method, clock);
    QCOMPARE(back.code, QString());
    QCOMPARE(back.text, QString::fromUtf8(kGoodBody));
}

namespace {

// A clock that counts what is asked of it once it is gone.
int g_callsAfterGone = 0;
bool g_clockGone = false;

class ProbeClock final : public Scheduler
{
public:
    ProbeClock()
    {
        g_clockGone = false;
        g_callsAfterGone = 0;
        Scheduler::install(this);
    }
    ~ProbeClock() override
    {
        Scheduler::install(nullptr);
        g_clockGone = true;
    }
    qint64 monotonicMs() const override
    {
        g_callsAfterGone += g_clockGone ? 1 : 0;
        return 0;
    }
    QDateTime nowUtc() const override
    {
        g_callsAfterGone += g_clockGone ? 1 : 0;
        return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    }

protected:
    void arm(Duration, bool, std::shared_ptr<Entry> entry) override
    {
        g_callsAfterGone += g_clockGone ? 1 : 0;
        m_armed.push_back(std::move(entry));
    }

private:
    std::vector<std::shared_ptr<Entry>> m_armed;
};

} // namespace

// A request still on its way when the clock it started under is gone (a test's clock that ended
// before the answer came) ends with its answer and never asks that clock for anything again.
void TestServerFaults::requestOutlivesItsClock()
{
    FaultServer server;
    server.setScripts({{FaultServer::pause(300ms), FaultServer::write(FaultServer::answer(200, kGoodBody))}});
    std::optional<ProbeClock> clock(std::in_place);
    SignedRequestInput in;
    in.apiBase = server.baseUrl();
    in.path = QStringLiteral("/x");
    in.method = QStringLiteral("GET");
    TarvioApiClient client;
    QCoro::Task<QString> request = client.signedRequest(in);
    WAIT_FOR(server.connections() > 0);
    clock.reset();
    QCOMPARE(TestTasks::run(std::move(request)), QString::fromUtf8(kGoodBody));
    QCOMPARE(g_callsAfterGone, 0);
}

QTEST_GUILESS_MAIN(TestServerFaults)
#include "tst_server_faults.moc"
