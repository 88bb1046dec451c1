#include "env_scope.h"
#include "core/async/detached.h"
#include "core/json/json_text.h"
#include "core/logging/bug_report_service.h"
#include "core/network/http_client.h"
#include "core/storage/desktop_app_paths.h"
#include "core/storage/persisted_state_store.h"
#include "features/bootstrap/bootstrap_service.h"
#include "manual_scheduler.h"
#include "reply_hold.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "test_home.h"
#include "untrusted_tls_server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <atomic>
#include <exception>
#include <mutex>

#include <cstdio>

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;

namespace {

const QStringList kRoutes = {QStringLiteral("/clientLog"), QStringLiteral("/clientErrorLog"),
                             QStringLiteral("/mobileErrorLog"), QStringLiteral("/bugReport")};

void storeState(const std::optional<QString> &base, bool signedIn = false)
{
    PersistedState state;
    state.apiBase = base;
    if (signedIn)
        state.session = Session{42, QStringLiteral("tok-secret-123"), std::nullopt};
    PersistedStateStore().saveNow(state);
}

QByteArray pending()
{
    QFile f(DesktopAppPaths::pendingBugReportsFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool pendingExists()
{
    return QFile::exists(DesktopAppPaths::pendingBugReportsFile());
}

void writePending(const QByteArray &bytes)
{
    QFile f(DesktopAppPaths::pendingBugReportsFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

std::exception_ptr error(const char *text)
{
    return std::make_exception_ptr(std::runtime_error(text));
}

QCoro::Task<> report(const char *text, QString stack = QStringLiteral("0# top\n1# caller"), bool persist = false)
{
    co_await BugReportService::instance().captureError(error(text), stack, QStringLiteral("error"),
                                                       QStringLiteral("update_check"), std::nullopt, persist);
}

// Every route acknowledges.
void acknowledgeAll(ScriptedServer &server)
{
    for (const QString &r : kRoutes)
        server.script(QStringLiteral("POST"), r, {Reply::json(200, "{\"status\":true}")});
}

// Every route refuses the lines that contain `marker`, and acknowledges the rest.
void refuseLinesWith(ScriptedServer &server, const QByteArray &marker)
{
    for (const QString &r : kRoutes)
        server.handle(QStringLiteral("POST"), r, [marker](const ScriptedServer::Request &req) {
            return req.body.contains(marker) ? Reply::json(503, "{}") : Reply::json(200, "{\"message\":\"ok\"}");
        });
}

boost::json::object parseLine(const QByteArray &line)
{
    return JsonText::parse(QString::fromUtf8(line.trimmed())).as_object();
}

// Whether a request carried the stored session or named its user, in its headers or in the report.
bool namesTheUser(const ScriptedServer::Request &r)
{
    const boost::json::object p = parseLine(r.body);
    return !r.header("x-qz-session").isEmpty() || !r.header("x-qz-user-id").isEmpty() || !p.at("user_id").is_null()
        || !p.at("session_id").is_null() || r.body.contains("tok-secret-123");
}

QCoro::Task<> flagWhenDone(QCoro::Task<> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

} // namespace

class TestBugReportService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void acknowledgement_data();
    void acknowledgement();
    void payloadKeysAndSession();
    void repeatsWithinThreeSecondsAreDropped();
    void differentTopFramesAreBothReported();
    void routesAreTriedInOrder();
    void undeliveredReportIsKeptAndFlushedLater();
    void flushKeepsUnacknowledgedAndLaterLines();
    void flushOfBlankLinesAndWithoutBase();
    void flushKeepsTheNewestReportsAtAPace();
    void fatalReportIsStoredFirstPostedThenFlushed();
    void fatalLineAppendedDuringFlushSurvives();
    void flushCutShortSendsNoReportTwice_data();
    void flushCutShortSendsNoReportTwice();
    void longReportsAreHeldWithinTheirBytes();
    void noHomeFolderDropsSilently();
    void frameworkHookChainsAndFilters();
    void terminateStoresOneFatalReport();
    void sessionOnlyWhereTheClientUsesIt_data();
    void sessionOnlyWhereTheClientUsesIt();
    void startUpFailureReportedWithoutTheSession();

private:
    std::unique_ptr<TestHome> m_home;
};

void TestBugReportService::cleanup()
{
    m_home.reset();
}

void TestBugReportService::init()
{
    HttpClient::setDefaultOptions(HttpClient::Options());
    m_home.reset(); // the old home restores HOME first
    m_home = std::make_unique<TestHome>();
    // The reporter drops a report that repeats the one before it: a report of the test's own comes
    // first, so the test's first report is no repeat of the last test's (the file it went to is
    // removed).
    const QByteArray name =
        QByteArray("start of ") + QTest::currentTestFunction() + ' ' + QByteArray(QTest::currentDataTag());
    BugReportService::instance().storeFatalNow(error(name.constData()), QString(), QStringLiteral("test_start"));
    QFile::remove(DesktopAppPaths::pendingBugReportsFile());
}

void TestBugReportService::acknowledgement_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("ack");
    QTest::newRow("plain OK with blanks") << " \tOK \n" << true;
    QTest::newRow("plain saved") << "Saved" << true;
    QTest::newRow("plain other") << "done" << false;
    QTest::newRow("status on") << "{\"status\":\"on\"}" << true;
    QTest::newRow("logged 1") << "{\"logged\":1}" << true;
    QTest::newRow("logged 1.0") << "{\"logged\":1.0}" << false;
    QTest::newRow("flag 0, message Saved") << "{\"flag\":0,\"message\":\"  Saved \"}" << true;
    QTest::newRow("flag false only") << "{\"flag\":false}" << false;
    QTest::newRow("flag false, status true") << "{\"flag\":false,\"status\":true}" << true;
    QTest::newRow("message failed") << "{\"status\":false,\"message\":\"failed\"}" << false;
    QTest::newRow("array") << "[\"ok\"]" << false;
    QTest::newRow("empty") << "   " << false;
    QTest::newRow("JSON text ok") << "\"ok\"" << false;
}

void TestBugReportService::acknowledgement()
{
    QFETCH(QString, body);
    QFETCH(bool, ack);
    QCOMPARE(BugReportService::isAckSuccess(body), ack);
}

void TestBugReportService::payloadKeysAndSession()
{
    ScriptedServer server;
    acknowledgeAll(server);
    storeState(server.baseUrl(), true);
    TestTasks::run(BugReportService::instance().captureError(
        error("  خطای\nدو خطی  "), QStringLiteral("  0# f\n1# g  "), QStringLiteral("error"),
        QStringLiteral("splash_bootstrap"), QStringLiteral("  bootstrap "), false));
    const auto requests = server.requestsTo(QStringLiteral("/clientLog"));
    QCOMPARE(requests.size(), 1);
    const QByteArray body = requests[0].body;
    QVERIFY(!body.contains('\n'));
    QVERIFY(!body.contains("tok-secret-123"));
    QCOMPARE(requests[0].header("x-qz-user-id"), QByteArray("42"));
    QCOMPARE(requests[0].header("x-qz-session"), QByteArray("tok-secret-123"));

    const boost::json::object p = parseLine(body);
    QStringList keys;
    for (const auto &kv : p)
        keys.append(QString::fromUtf8(kv.key().data(), int(kv.key().size())));
    QCOMPARE(keys, QStringList({"platform",     "source",     "type",         "message",        "stack",
                                "severity",     "event_id",   "session_id",   "user_id",        "screen",
                                "route",        "action",     "thread",       "is_main_thread", "version_name",
                                "version_code", "os_version", "device_model", "network_type",   "timestamp_ms"}));
    const auto text = [&p](const char *key) { return JsonText::textForm(p.at(key)); };
    QCOMPARE(text("platform"), QStringLiteral("win"));
    QCOMPARE(text("type"), QStringLiteral("std::runtime_error"));
    QCOMPARE(text("message"), QStringLiteral("خطای\nدو خطی"));
    QCOMPARE(text("stack"), QStringLiteral("0# f\n1# g"));
    QCOMPARE(text("action"), QStringLiteral("bootstrap"));
    QCOMPARE(text("session_id"),
             QString::fromLatin1(QCryptographicHash::hash("tok-secret-123", QCryptographicHash::Sha256).toHex()));
    QCOMPARE(p.at("user_id").as_int64(), 42);
    QVERIFY(p.at("screen").is_null() && p.at("route").is_null());
    QCOMPARE(text("version_name"), QStringLiteral("1.5.3"));
    QCOMPARE(p.at("version_code").as_int64(), 10503);
    QVERIFY(text("os_version").startsWith(QStringLiteral("windows ")));
    QVERIFY(text("device_model").endsWith(QStringLiteral(" (windows)")) || text("device_model") == u"windows");
    QCOMPARE(text("network_type"), QStringLiteral("unknown"));
    QVERIFY(QRegularExpression(QStringLiteral("^desktop-\\d+-[0-9a-f]+$")).match(text("event_id")).hasMatch());
    QVERIFY(p.at("is_main_thread").as_bool());
    QVERIFY(!pendingExists());

    // Without a session, no session headers and null ids.
    storeState(server.baseUrl(), false);
    TestTasks::run(report("another"));
    const auto second = server.requestsTo(QStringLiteral("/clientLog")).last();
    QVERIFY(second.header("x-qz-session").isEmpty());
    const boost::json::object q = parseLine(second.body);
    QVERIFY(q.at("session_id").is_null() && q.at("user_id").is_null() && q.at("action").is_null());
    QCOMPARE(JsonText::textForm(q.at("message")), QStringLiteral("another"));
}

void TestBugReportService::repeatsWithinThreeSecondsAreDropped()
{
    ManualScheduler clock;
    ScriptedServer server;
    acknowledgeAll(server);
    storeState(server.baseUrl());
    for (int i = 0; i < 4; ++i) {
        TestTasks::run(report("same error"));
        clock.advance(1000ms);
    }
    QCOMPARE(server.count(QStringLiteral("/clientLog")), 2);
    QVERIFY(!pendingExists());
}

void TestBugReportService::differentTopFramesAreBothReported()
{
    ManualScheduler clock;
    ScriptedServer server;
    acknowledgeAll(server);
    storeState(server.baseUrl());
    TestTasks::run(report("same error", QStringLiteral("\r\n  0# here\r\n1# x")));
    TestTasks::run(report("same error", QStringLiteral("0# there\n1# x")));
    TestTasks::run(report("same error", QStringLiteral("0# there\n1# y"))); // same top frame: a repeat
    QCOMPARE(server.count(QStringLiteral("/clientLog")), 2);
}

void TestBugReportService::routesAreTriedInOrder()
{
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/clientLog"), {Reply::json(200, "{\"flag\":false}")});
    server.script(QStringLiteral("POST"), QStringLiteral("/clientErrorLog"), {Reply::json(500, "{}")});
    server.script(QStringLiteral("POST"), QStringLiteral("/mobileErrorLog"), {Reply::text(200, "  Success ")});
    server.script(QStringLiteral("POST"), QStringLiteral("/bugReport"), {Reply::json(200, "{\"status\":true}")});
    storeState(server.baseUrl());
    TestTasks::run(report("fallback"));
    QStringList paths;
    for (const auto &r : server.requests())
        paths.append(r.path);
    QCOMPARE(paths, QStringList({"/clientLog", "/clientErrorLog", "/mobileErrorLog"}));
    const auto all = server.requests();
    QCOMPARE(all[0].body, all[2].body);
    QCOMPARE(all[0].method, QStringLiteral("POST"));
    QVERIFY(!pendingExists());
}

void TestBugReportService::undeliveredReportIsKeptAndFlushedLater()
{
    ManualScheduler clock(true); // the pauses between the reports a flush sends cost no time
    ScriptedServer server;
    for (const QString &r : kRoutes)
        server.script(QStringLiteral("POST"), r, {Reply::json(200, "{\"status\":false}")});
    storeState(server.baseUrl());
    TestTasks::run(report("kept"));
    QCOMPARE(server.requests().size(), 4);
    const QByteArray kept = pending();
    QCOMPARE(kept.count('\n'), 1);
    QVERIFY(kept.endsWith('\n'));
    QCOMPARE(JsonText::textForm(parseLine(kept).at("message")), QStringLiteral("kept"));

    // No base at all: stored too, nothing sent.
    storeState(std::nullopt);
    TestTasks::run(report("no base"));
    QCOMPARE(server.requests().size(), 4);
    QCOMPARE(pending().count('\n'), 2);

    // The next flush with the service reachable sends both, in order, and deletes the file.
    server.reset();
    acknowledgeAll(server);
    TestTasks::run(
        BugReportService::instance().flushPending(QStringLiteral("  ") + server.baseUrl() + QStringLiteral(" ")));
    const auto sent = server.requests();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].body, kept.trimmed());
    QVERIFY(sent[1].body.contains("no base"));
    QVERIFY(!pendingExists());
}

void TestBugReportService::flushKeepsUnacknowledgedAndLaterLines()
{
    ManualScheduler clock(true); // the pauses between the reports a flush sends cost no time
    ScriptedServer server;
    refuseLinesWith(server, "L2");
    storeState(server.baseUrl());
    writePending("{\"m\":\"L1\"}\n\n  {\"m\":\"L2\"}  \n{\"m\":\"L3\"}\n");
    TestTasks::run(BugReportService::instance().flushPending(QString()));
    int l1 = 0, l2 = 0, l3 = 0;
    for (const auto &r : server.requests()) {
        l1 += r.body.contains("L1");
        l2 += r.body.contains("L2");
        l3 += r.body.contains("L3");
    }
    QCOMPARE(l1, 1);
    QCOMPARE(l2, 4); // every route tried
    QCOMPARE(l3, 0); // not attempted after the failure
    QCOMPARE(pending(), QByteArray("{\"m\":\"L2\"}\n{\"m\":\"L3\"}\n"));
}

void TestBugReportService::flushOfBlankLinesAndWithoutBase()
{
    ManualScheduler clock(true); // the pauses between the reports a flush sends cost no time
    ScriptedServer server;
    acknowledgeAll(server);
    storeState(std::nullopt);
    writePending("{\"m\":\"L1\"}\n");
    TestTasks::run(BugReportService::instance().flushPending(QStringLiteral("   ")));
    QCOMPARE(pending(), QByteArray("{\"m\":\"L1\"}\n")); // no base: untouched

    writePending("\n  \n\t\n");
    TestTasks::run(BugReportService::instance().flushPending(server.baseUrl()));
    QVERIFY(!pendingExists());
    QCOMPARE(server.requests().size(), 0);
}

// A pending file that grew large while the service was away: the flush reads it piece by piece,
// keeps only the newest reports (a line too long to be one of ours is dropped) and sends them one
// at a time with a pause between, not all at once.
void TestBugReportService::flushKeepsTheNewestReportsAtAPace()
{
    ManualScheduler clock(true);
    const int newest = 300; // the reports a flush keeps
    QByteArray file;
    for (int i = 0; i < 40; ++i)
        file += "{\"m\":\"old-" + QByteArray::number(i) + "\"}\n";
    for (int i = 0; i < newest; ++i) {
        file += "{\"m\":\"r-" + QByteArray::number(i) + "\"}\n";
        if (i == newest / 2)
            file += "{\"m\":\"" + QByteArray(BugReportService::kMaxPendingLineBytes, 'x') + "\"}\n";
    }

    // The service refuses: one report tried, and the file keeps the newest reports only.
    ScriptedServer server;
    for (const QString &r : kRoutes)
        server.script(QStringLiteral("POST"), r, {Reply::json(503, "{}")});
    storeState(server.baseUrl());
    writePending(file);
    TestTasks::run(BugReportService::instance().flushPending(QString()));
    QCOMPARE(server.requests().size(), kRoutes.size());
    QVERIFY(server.requests()[0].body.contains("\"r-0\""));
    QStringList expected;
    for (int i = 0; i < newest; ++i)
        expected << QStringLiteral("{\"m\":\"r-%1\"}").arg(i);
    QCOMPARE(BugReportService::pendingLines(pending()), expected);
    QCOMPARE(pending().count('\n'), newest);

    // The service is back: every kept report goes, in order, one every kFlushSpacing.
    server.reset();
    acknowledgeAll(server);
    clock.requestedDelays.clear();
    TestTasks::run(BugReportService::instance().flushPending(QString()));
    const auto sent = server.requests();
    QCOMPARE(sent.size(), newest);
    for (int i = 0; i < newest; ++i)
        QCOMPARE(QString::fromUtf8(sent[i].body), expected[i]);
    QCOMPARE(clock.requestedDelays, QList<qint64>(newest - 1, 250));
    QVERIFY(!pendingExists());
}

void TestBugReportService::fatalReportIsStoredFirstPostedThenFlushed()
{
    ManualScheduler clock(true); // the pauses between the reports a flush sends cost no time
    ScriptedServer server;
    const QString file = DesktopAppPaths::pendingBugReportsFile();
    auto storedWhenPosted = std::make_shared<std::atomic<int>>(0);
    server.handle(QStringLiteral("POST"), QStringLiteral("/clientLog"),
                  [file, storedWhenPosted](const ScriptedServer::Request &req) {
                      QFile f(file);
                      if (f.open(QIODevice::ReadOnly) && f.readAll().contains(req.body))
                          ++*storedWhenPosted;
                      return Reply::json(200, "{\"status\":true}");
                  });
    storeState(server.baseUrl());
    TestTasks::run(BugReportService::instance().captureError(error("fatal crash"), QStringLiteral("0# main"),
                                                             QStringLiteral("fatal"),
                                                             QStringLiteral("run_zoned_guarded"), std::nullopt, true));
    const auto posts = server.requestsTo(QStringLiteral("/clientLog"));
    QCOMPARE(posts.size(), 2); // the send, then the flush
    QCOMPARE(posts[0].body, posts[1].body);
    QCOMPARE(JsonText::textForm(parseLine(posts[0].body).at("severity")), QStringLiteral("fatal"));
    QCOMPARE(storedWhenPosted->load(), 2);
    QVERIFY(!pendingExists());
}

void TestBugReportService::fatalLineAppendedDuringFlushSurvives()
{
    ManualScheduler clock(true); // the pauses between the reports a flush sends cost no time
    ScriptedServer server;
    // The answer is held until the fatal report is stored: the flush is still sending then.
    auto hold = std::make_shared<ReplyHold>();
    for (const QString &r : kRoutes)
        server.handle(QStringLiteral("POST"), r, ReplyHold::answer(hold, Reply::json(200, "{\"status\":true}")));
    storeState(server.baseUrl());
    writePending("{\"m\":\"L1\"}\n");
    bool done = false;
    auto flushing = flagWhenDone(BugReportService::instance().flushPending(QString()), &done);
    WAIT_FOR(hold->arrived() == 1);
    QVERIFY(!done);
    // The process is ending: the last-resort hook stores its report at once.
    BugReportService::instance().storeFatalNow(error("terminating"), QStringLiteral("0# abort"),
                                               QStringLiteral("platform_dispatcher"));
    hold->open();
    WAIT_FOR(done);
    QCOMPARE(server.count(QStringLiteral("/clientLog")), 1);
    const QByteArray left = pending();
    QCOMPARE(left.count('\n'), 1);
    const boost::json::object p = parseLine(left);
    QCOMPARE(JsonText::textForm(p.at("source")), QStringLiteral("platform_dispatcher"));
    QCOMPARE(JsonText::textForm(p.at("severity")), QStringLiteral("fatal"));
}

void TestBugReportService::flushCutShortSendsNoReportTwice_data()
{
    // The answer the service holds while the client is killed: before the first second of the
    // flush has passed (the reports delivered leave the file one by one) and after it.
    QTest::addColumn<int>("heldAnswer");
    QTest::newRow("at the third answer") << 3;
    QTest::newRow("at the sixth answer") << 6;
}

// A client that quits (here: is killed) while a flush is sending: the service holds one of its
// answers. The file then holds only the reports not delivered, and the next start sends none of the
// delivered ones again.
void TestBugReportService::flushCutShortSendsNoReportTwice()
{
    QFETCH(int, heldAnswer);
    struct Deliveries
    {
        std::mutex mutex;
        QList<QByteArray> bodies;
        bool holding = true;
    };
    auto delivered = std::make_shared<Deliveries>();
    auto hold = std::make_shared<ReplyHold>();
    const Reply ack = Reply::json(200, "{\"status\":true}");
    const ScriptedServer::Handler held = ReplyHold::answer(hold, ack);
    ScriptedServer server;
    // The held answer goes before the server stops, whichever way the test ends.
    const auto letGo = qScopeGuard([hold] { hold->open(); });
    server.handle(QStringLiteral("POST"), QStringLiteral("/clientLog"),
                  [delivered, held, ack, heldAnswer](const ScriptedServer::Request &r) {
                      {
                          const std::lock_guard lock(delivered->mutex);
                          if (!delivered->holding || delivered->bodies.size() < heldAnswer - 1) {
                              delivered->bodies.append(r.body);
                              return ack;
                          }
                      }
                      return held(r);
                  });
    storeState(server.baseUrl());
    QByteArray file;
    QStringList all;
    for (int i = 1; i <= 12; ++i) {
        all << QStringLiteral("{\"m\":\"L%1\"}").arg(i);
        file += all.last().toUtf8() + '\n';
    }
    writePending(file);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home->path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--flush-child"), server.baseUrl()});
    QVERIFY(child.waitForStarted());
    WAIT_FOR_WITH_LIMIT(hold->arrived() == 1, 20s);
    child.kill();
    QVERIFY(child.waitForFinished(10'000));
    QCOMPARE(BugReportService::pendingLines(pending()), all.mid(heldAnswer - 1));
    {
        const std::lock_guard lock(delivered->mutex);
        delivered->holding = false;
    }
    hold->open();

    // The next start.
    ManualScheduler clock(true); // the pauses between the reports a flush sends cost no time
    TestTasks::run(BugReportService::instance().flushPending(QString()));
    QVERIFY(!pendingExists());
    QStringList bodies;
    {
        const std::lock_guard lock(delivered->mutex);
        for (const QByteArray &body : std::as_const(delivered->bodies))
            bodies << QString::fromUtf8(body);
    }
    QCOMPARE(bodies, all);
}

// A start with a pending file of 50 MB whose newest reports are long lines: the flush holds the
// newest reports up to kMaxPendingBytes, not 300 of them whatever their length, so the process
// stays near what a file of short lines takes. Each flush runs in a process of its own (the
// service refuses, so the flush writes the file back), which tells its peak resident size.
void TestBugReportService::longReportsAreHeldWithinTheirBytes()
{
    ScriptedServer server;
    for (const QString &r : kRoutes)
        server.script(QStringLiteral("POST"), r, {Reply::json(503, "{}")});
    storeState(server.baseUrl());
    constexpr qint64 kFileBytes = 50'700'000;
    constexpr qint64 kLongLine = 150'000;
    const auto peakOfFlush = [&](const QByteArray &file) -> qint64 {
        writePending(file);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home->path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--flush-peak-child")});
        if (!child.waitForFinished(120'000) || child.exitCode() != 0)
            return -1;
        const QByteArray out = child.readAllStandardOutput();
        const qsizetype at = out.indexOf("peak-kib ");
        return at < 0 ? -1 : out.mid(at + 9).trimmed().toLongLong();
    };
    const auto line = [](const char *kind, int i, qint64 size) -> QByteArray {
        QByteArray l = "{\"m\":\"" + QByteArray(kind) + '-' + QByteArray::number(i) + "\",\"stack\":\"";
        l += QByteArray(std::max<qint64>(0, size - l.size() - 3), 's');
        return l + "\"}\n";
    };

    QByteArray shortLines;
    for (int i = 0; shortLines.size() < kFileBytes; ++i)
        shortLines += line("short", i, 170);
    const qint64 shortPeak = peakOfFlush(shortLines);
    QVERIFY(shortPeak > 0);
    QCOMPARE(BugReportService::pendingLines(pending()).size(), BugReportService::kMaxPendingReports);

    QByteArray longLines;
    QStringList newest;
    for (int i = 0; longLines.size() < kFileBytes - 300 * kLongLine; ++i)
        longLines += line("old", i, 170);
    for (int i = 0; i < 300; ++i) {
        const QByteArray l = line("long", i, kLongLine);
        longLines += l;
        newest << QString::fromUtf8(l.trimmed());
    }
    const qint64 longPeak = peakOfFlush(longLines);
    QVERIFY(longPeak > 0);
    // What was kept: the newest long reports that fit in the bound, in order.
    const qsizetype fit = qsizetype(BugReportService::kMaxPendingBytes / (kLongLine - 1));
    QCOMPARE(BugReportService::pendingLines(pending()), newest.mid(newest.size() - fit));
    QVERIFY(pending().size() <= BugReportService::kMaxPendingBytes + fit);
    // Near the figure of short lines: a few times the bound at most (the reports as text, the file
    // written back), not the 45 MB of the long reports held several times over.
    QVERIFY2(longPeak - shortPeak < 32 * 1024,
             qPrintable(QStringLiteral("peak %1 KiB against %2 KiB with short lines").arg(longPeak).arg(shortPeak)));
}

void TestBugReportService::noHomeFolderDropsSilently()
{
    m_home.reset();
    const QByteArray home = qgetenv("HOME");
    qunsetenv("HOME");
    qunsetenv("USERPROFILE");
    TestTasks::run(report("nowhere"));
    TestTasks::run(BugReportService::instance().flushPending(QStringLiteral("http://127.0.0.1:1")));
    BugReportService::instance().storeFatalNow(error("x"), QString(), QStringLiteral("platform_dispatcher"));
    qputenv("HOME", home);
    m_home = std::make_unique<TestHome>();
}

void TestBugReportService::frameworkHookChainsAndFilters()
{
    ScriptedServer server;
    acknowledgeAll(server);
    storeState(server.baseUrl());
    QStringList previousSaw;
    FrameworkErrors::setHandler([&previousSaw](const FrameworkErrors::Details &d) { previousSaw.append(d.context); });
    BugReportService &service = BugReportService::instance();
    const std::terminate_handler before = std::get_terminate();
    TestTasks::run(service.installGlobalHandlers());
    const std::terminate_handler installed = std::get_terminate();
    QVERIFY(installed != before);
    TestTasks::run(service.installGlobalHandlers()); // changes nothing: no second link in the chain
    QVERIFY(std::get_terminate() == installed);

    const auto reset = std::make_exception_ptr(
        HttpTransportError(HttpTransportError::Kind::Other, QStringLiteral("Connection reset by peer")));
    FrameworkErrors::report({reset, QStringLiteral("0# img"), QStringLiteral("  Resolving an image codec ")});
    FrameworkErrors::report({reset, QStringLiteral("0# img"), QStringLiteral("dispatching a paint event")});
    WAIT_FOR(server.count(QStringLiteral("/clientLog")) == 1);
    QCOMPARE(previousSaw, QStringList({"  Resolving an image codec ", "dispatching a paint event"}));
    const boost::json::object p = parseLine(server.requestsTo(QStringLiteral("/clientLog"))[0].body);
    QCOMPARE(JsonText::textForm(p.at("source")), BugReportService::kFrameworkSource);
    QCOMPARE(JsonText::textForm(p.at("action")), QStringLiteral("dispatching a paint event"));
    QCOMPARE(JsonText::textForm(p.at("type")), QStringLiteral("HttpTransportError"));
    QCOMPARE(JsonText::textForm(p.at("severity")), QStringLiteral("error"));

    // The error guard of unawaited work reports as fatal and stores first.
    Detached::report(error("escaped"));
    WAIT_FOR(server.count(QStringLiteral("/clientLog")) == 3);
    const boost::json::object g = parseLine(server.requestsTo(QStringLiteral("/clientLog"))[1].body);
    QCOMPARE(JsonText::textForm(g.at("source")), QStringLiteral("run_zoned_guarded"));
    QCOMPARE(JsonText::textForm(g.at("severity")), QStringLiteral("fatal"));
    WAIT_FOR(!pendingExists());
}

void TestBugReportService::terminateStoresOneFatalReport()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home->path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--terminate-child")});
    QVERIFY(child.waitForFinished(20'000));
    QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
    const QByteArray lines = pending();
    QCOMPARE(lines.count('\n'), 1);
    const boost::json::object p = parseLine(lines);
    QCOMPARE(JsonText::textForm(p.at("source")), QStringLiteral("platform_dispatcher"));
    QCOMPARE(JsonText::textForm(p.at("severity")), QStringLiteral("fatal"));
    QCOMPARE(JsonText::textForm(p.at("type")), QStringLiteral("std::logic_error"));
    QCOMPARE(JsonText::textForm(p.at("message")), QStringLiteral("nobody caught this"));
    QVERIFY(!JsonText::textForm(p.at("stack")).isEmpty());
}

void TestBugReportService::sessionOnlyWhereTheClientUsesIt_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("send");
    QTest::addColumn<QString>("base");
    // send: "report" (to the stored base), "flush" (to the stored base), "flush to" (the base the
    // home shell gives). base: "refused" is the stored plain http base while the https override
    // fails on its certificate; "other origin" is a base of another origin than the stored one.
    for (const QString &route : kRoutes) {
        for (const char *send : {"report", "flush", "flush to"})
            QTest::addRow("%s, %s, refused", qPrintable(route), send) << route << send << "refused";
        QTest::addRow("%s, flush to, other origin", qPrintable(route)) << route << "flush to"
                                                                       << "other origin";
        for (const char *send : {"report", "flush", "flush to"})
            QTest::addRow("%s, %s, accepted", qPrintable(route), send) << route << send << "accepted";
    }
}

// The session headers and the user's id go only to a base the client itself uses with that
// session; elsewhere every route, and the pending flush, get the report without them.
void TestBugReportService::sessionOnlyWhereTheClientUsesIt()
{
    QFETCH(QString, route);
    QFETCH(QString, send);
    QFETCH(QString, base);
    UntrustedTlsServer tls;
    ScriptedServer stored;
    ScriptedServer other;
    // The routes before `route` do not acknowledge, so each of them is posted to in turn.
    for (ScriptedServer *server : {&stored, &other}) {
        bool acknowledging = false;
        for (const QString &r : kRoutes) {
            acknowledging = acknowledging || r == route;
            server->script(QStringLiteral("POST"), r,
                           {Reply::json(200, acknowledging ? "{\"status\":true}" : "{\"status\":false}")});
        }
    }
    EnvScope api("TARVIO_API_BASE", base == u"refused" ? tls.baseUrl() : QString());
    if (send == u"report") {
        storeState(stored.baseUrl(), true);
        TestTasks::run(report("reported"));
    } else {
        // Kept while signed in with no base to send to, so the line names the user.
        storeState(std::nullopt, true);
        TestTasks::run(report("kept"));
        QVERIFY(parseLine(pending()).at("user_id").is_int64());
        storeState(stored.baseUrl(), true);
        const QString target = send == u"flush" ? QString()
            : base == u"other origin"           ? other.baseUrl()
                                                : stored.baseUrl();
        TestTasks::run(BugReportService::instance().flushPending(target));
        QVERIFY(!pendingExists()); // delivered all the same
    }
    ScriptedServer &reached = base == u"other origin" ? other : stored;
    const QList<ScriptedServer::Request> requests = reached.requests();
    QCOMPARE(requests.size(), int(kRoutes.indexOf(route)) + 1);
    for (int i = 0; i < requests.size(); ++i) {
        const ScriptedServer::Request &r = requests[i];
        QCOMPARE(r.path, kRoutes[i]);
        if (base == u"accepted") {
            QCOMPARE(r.header("x-qz-session"), QByteArray("tok-secret-123"));
            QCOMPARE(r.header("x-qz-user-id"), QByteArray("42"));
            QCOMPARE(parseLine(r.body).at("user_id").as_int64(), 42);
        } else {
            QVERIFY2(!namesTheUser(r), r.body.constData());
        }
    }
    QCOMPARE(tls.requestCount(), 0);
    if (base == u"other origin")
        QCOMPARE(stored.requests().size(), 0);
}

// As at a start whose https base has a certificate nobody trusts and whose stored base is plain
// http: the start fails, and its report reaches the stored base without the session.
void TestBugReportService::startUpFailureReportedWithoutTheSession()
{
    ManualScheduler clock(true);
    UntrustedTlsServer tls;
    ScriptedServer stored;
    acknowledgeAll(stored);
    EnvScope api("TARVIO_API_BASE", tls.baseUrl());
    EnvScope address("TARVIO_ADDRESS_URL", QString());
    storeState(stored.baseUrl(), true);
    std::exception_ptr failure;
    try {
        TestTasks::run(BootstrapService().loadHome());
    } catch (const TarvioApiException &) {
        failure = std::current_exception();
    }
    QVERIFY(failure);
    TestTasks::run(BugReportService::instance().reportBootstrapError(failure, QStringLiteral("0# load")));
    const auto posts = stored.requests();
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts[0].path, QStringLiteral("/clientLog"));
    QCOMPARE(JsonText::textForm(parseLine(posts[0].body).at("source")), QStringLiteral("splash_bootstrap"));
    QVERIFY2(!namesTheUser(posts[0]), posts[0].body.constData());
    QCOMPARE(tls.requestCount(), 0);
}

namespace {
// The child of terminateStoresOneFatalReport: installs the hooks, then lets an exception escape.
[[noreturn]] void terminateChild()
{
    TestTasks::run(BugReportService::instance().installGlobalHandlers());
    try {
        throw std::logic_error("nobody caught this");
    } catch (...) {
        std::terminate();
    }
}
// The child of flushCutShortSendsNoReportTwice: flushes the pending file to the given base until
// it is killed.
int flushChild(const QString &base)
{
    ManualScheduler clock(true);
    TestTasks::run(BugReportService::instance().flushPending(base));
    return 0;
}
// The child of longReportsAreHeldWithinTheirBytes: flushes the pending file to the stored base and
// tells its peak resident size (VmHWM: this program's own, not what the process held before it
// started this program, as getrusage's would be).
int flushPeakChild()
{
    ManualScheduler clock(true);
    TestTasks::run(BugReportService::instance().flushPending(QString()));
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            std::printf("peak-kib %lld\n", line.mid(6).trimmed().split(' ').value(0).toLongLong());
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--terminate-child") == 0)
        terminateChild();
    if (argc > 1 && qstrcmp(argv[1], "--flush-peak-child") == 0)
        return flushPeakChild();
    if (argc > 2 && qstrcmp(argv[1], "--flush-child") == 0)
        return flushChild(QString::fromLocal8Bit(argv[2]));
    TestBugReportService test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_bug_report_service.moc"
