/*
 * Checks how the app's start finds a service base, fetches the home feed, saves it and falls back
 * to a stored copy or a message. A base can come from the environment override, the stored state
 * or the address object; tests set these through EnvScope, storeState and a scripted address
 * reply. load() runs the service and turns its API exception into an Outcome that can be compared.
 * Afterwards the request logs and the stored state show which sources were asked and what was
 * kept. Where ManualScheduler is used, retry waits are read from its records instead of being
 * waited for.
 */
#include "env_scope.h"
#include "core/network/tarvio_api_client.h"
#include "core/storage/desktop_app_paths.h"
#include "core/storage/persisted_state_store.h"
#include "features/bootstrap/bootstrap_service.h"
#include "manual_scheduler.h"
#include "reply_hold.h"
#include "run_task.h"
#include "wait_for.h"
#include "sample_api.h"
#include "scripted_server.h"
#include "test_home.h"
#include "untrusted_tls_server.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;

namespace {

// Ends the whole program when the file is missing, because an empty body would otherwise look like
// a bad server answer and fail far from the cause.
QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(TARVIO_FIXTURES_DIR "/home/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll().trimmed();
}

// These texts are written out here and not taken from the service, so a change of wording there
// fails the tests.
const QString kServerBusy = QStringLiteral(
    "سرور موقتا پاسخ‌گو نیست. لطفا کمی بعد دوباره تلاش کنید.");
const QString kNoAddress = QStringLiteral("آدرس سرور در دسترس نیست. چند دقیقه دیگر تلاش کنید.");
const QString kNoSecureConnection = QStringLiteral("اتصال امن به سرور برقرار نشد.");

Session demoSession()
{
    Session s;
    s.userId = 42;
    s.sessionToken = QStringLiteral("tok-42");
    s.expires = QStringLiteral("2030-01-01");
    return s;
}

// Writes a complete state, so std::nullopt means the field is absent, not left as it was. Without
// the last argument the start is that of a signed-in user. Call it after TestHome is built, since
// that provides the folder the store writes to.
void storeState(std::optional<QString> apiBase, std::optional<QString> payload,
                std::optional<Session> session = demoSession())
{
    PersistedState state;
    state.apiBase = std::move(apiBase);
    state.homePayload = std::move(payload);
    state.session = std::move(session);
    PersistedStateStore().saveNow(state);
}

// Either data is set, or code and message are. After a successful load the code is empty, which is
// why tests print it when data is missing.
struct Outcome
{
    std::optional<HomeViewData> data;
    QString code;
    QString message;
};

// Catches the API exception alone; others, such as HomeDirNotFound, pass through to the caller.
Outcome load()
{
    Outcome out;
    try {
        // The temporary service lives until the end of the full expression, so it is still there
        // while run() drives the coroutine to its end.
        out.data = TestTasks::run(BootstrapService().loadHome());
    } catch (const TarvioApiException &f) {
        out.code = f.code;
        out.message = f.message;
    }
    return out;
}

// Gives a placeholder for a failed load or an empty feed, so that a comparison fails with readable
// text instead of reading a missing element.
QString firstRailTitle(const Outcome &o)
{
    return o.data && !o.data->rails.isEmpty() ? o.data->rails[0].title : QStringLiteral("<none>");
}

} // namespace

// Qt Test runs the private slots in the order declared here, not in the order of the definitions.
// A slot ending in _data fills the rows for the slot it is named after and is not a test itself.
class TestBootstrapService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and each data row. The options are shared by the whole process, so
    // without the reset one test's settings would reach the next.
    void init() { HttpClient::setDefaultOptions(HttpClient::Options()); }
    void storedBaseThatAnswersSkipsAddress();
    void answerCharsets_data();
    void answerCharsets();
    void overrideIsTriedFirst();
    void overrideThatFailsFallsToStoredThenAddress();
    void noPlainHttpAfterHttps_data();
    void noPlainHttpAfterHttps();
    void certificateNobodyTrusts_data();
    void certificateNobodyTrusts();
    void addressObjectAnswers_data();
    void addressObjectAnswers();
    void addressObjectRequestIsPlain();
    void addressObjectUnreachable();
    void addressObjectStallsThreeTimes();
    void addressObjectRedirectStaysOnItsHost();
    void quotedAddressEndingInHome();
    void homeServerErrors_data();
    void homeServerErrors();
    void noAddressSource_data();
    void noAddressSource();
    void unusableAnswerKeepsGoodCopy_data();
    void unusableAnswerKeepsGoodCopy();
    void snapshotSaveFailureStillShowsFeed();
    void sessionChangedDuringHomeFetchIsKept_data();
    void sessionChangedDuringHomeFetchIsKept();
    void missingHomeFolderPasses();
    void sampleApiFeedThroughAddressObject();
    void friendlyMessages_data();
    void friendlyMessages();
};

void TestBootstrapService::storedBaseThatAnswersSkipsAddress()
{
    ManualScheduler clock(true);
    TestHome home;
    ScriptedServer server;
    server.script("GET", "/homePage", {Reply::json(200, fixture("small_feed.json"))});
    // Would answer with a good address if asked, so the zero count below shows that the stored
    // base alone was enough.
    server.script("GET", "/address", {Reply::text(200, server.baseUrl().toUtf8())});
    // Set even though empty, so that a value from the environment of whoever runs the tests cannot
    // take part.
    EnvScope api("TARVIO_API_BASE", QString());
    EnvScope address("TARVIO_ADDRESS_URL", server.baseUrl() + "/address");
    // Stored with a final slash, while the result and the saved base are expected without it: the
    // base is normalised before use and written back in that form.
    storeState(server.baseUrl() + "/", fixture("stored_feed.json"));

    const Outcome o = load();
    QVERIFY(o.data);
    QCOMPARE(o.data->apiBase, server.baseUrl());
    // The first rail has a different title in the two feeds, which tells the fetched feed from the
    // stored one.
    QCOMPARE(firstRailTitle(o), QStringLiteral("تازه‌ها"));
    QCOMPARE(o.data->sections.size(), 1);
    QCOMPARE(server.count("/address"), 0);
    // The home request is signed and carries no session.
    const auto req = server.requestsTo("/homePage").first();
    QVERIFY(!req.header("x-qz-sign").isEmpty());
    QVERIFY(req.header("x-qz-session").isEmpty());

    // Base and payload are replaced; the session is kept as it was.
    const PersistedState saved = PersistedStateStore().loadNow();
    QCOMPARE(saved.apiBase, std::optional<QString>(server.baseUrl()));
    QCOMPARE(saved.homePayload, std::optional<QString>(QString::fromUtf8(fixture("small_feed.json"))));
    QCOMPARE(saved.session, std::optional<Session>(demoSession()));
}

void TestBootstrapService::answerCharsets_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    const QByteArray feed = fixture("small_feed.json");
    const QString text = QString::fromUtf8(feed);
    QTest::newRow("utf-8, no charset") << feed << QByteArray("application/json");
    QTest::newRow("utf-8 after a byte order mark")
        << QByteArray("\xEF\xBB\xBF") + feed << QByteArray("application/json; charset=utf-8");
    // utf16() exposes the string in the machine's byte order, so the label fits on a little-endian
    // host. size() counts 16-bit units, hence two bytes for each. No byte order mark is sent, so
    // the charset has to come from the header.
    QTest::newRow("utf-16le") << QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)
                              << QByteArray("application/json; charset=UTF-16LE");
}

// The feed is read from the answer's bytes; whatever charset they came in, the user sees the same
// feed and the kept copy is the decoded text, as before.
void TestBootstrapService::answerCharsets()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    ManualScheduler clock(true);
    TestHome home;
    ScriptedServer server;
    server.script("GET", "/homePage", {Reply::text(200, body, contentType)});
    EnvScope api("TARVIO_API_BASE", server.baseUrl());
    EnvScope address("TARVIO_ADDRESS_URL", QString());

    const Outcome o = load();
    QVERIFY2(o.data, qPrintable(o.code));
    QCOMPARE(firstRailTitle(o), QStringLiteral("تازه‌ها"));
    QCOMPARE(o.data->rails.size(), 1);
    QCOMPARE(o.data->rails[0].items.size(), 1);
    QCOMPARE(o.data->rails[0].items[0].title, QStringLiteral("Inception"));
    QCOMPARE(PersistedStateStore().loadNow().homePayload,
             std::optional<QString>(QString::fromUtf8(fixture("small_feed.json"))));
}

void TestBootstrapService::overrideIsTriedFirst()
{
    ManualScheduler clock(true);
    TestHome home;
    ScriptedServer stored;
    ScriptedServer override;
    stored.script("GET", "/homePage", {Reply::json(200, fixture("stored_feed.json"))});
    override.script("GET", "/homePage", {Reply::json(200, fixture("small_feed.json"))});
    EnvScope api("TARVIO_API_BASE", QStringLiteral("\"%1/home/\"").arg(override.baseUrl()));
    EnvScope address("TARVIO_ADDRESS_URL", QString());
    storeState(stored.baseUrl(), std::nullopt);

    const Outcome o = load();
    QVERIFY(o.data);
    QCOMPARE(o.data->apiBase, override.baseUrl());
    // The stored server would have answered too; its empty log shows that a working override ends
    // the search.
    QCOMPARE(stored.requests().size(), 0);
    // The base that worked replaces the stored one, so a later start without the override begins
    // there.
    QCOMPARE(PersistedStateStore().loadNow().apiBase, std::optional<QString>(override.baseUrl()));
}

void TestBootstrapService::overrideThatFailsFallsToStoredThenAddress()
{
    ManualScheduler clock(true);
    TestHome home;
    ScriptedServer server;
    // Nothing listens on this port, so the override fails at the connection and leaves no trace in
    // the server's log. The order checked below therefore begins with the stored base.
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(ScriptedServer::closedPort());
    // The stored base is the service under another path, which answers 404; the address object
    // names the working one.
    server.script("GET", "/old/homePage", {Reply::json(404, "{}")});
    // The newline after the address has to be trimmed before the text is used as a base.
    server.script("GET", "/address", {Reply::text(200, server.baseUrl().toUtf8() + "\n")});
    server.script("GET", "/homePage", {Reply::json(200, fixture("small_feed.json"))});
    EnvScope api("TARVIO_API_BASE", dead);
    EnvScope address("TARVIO_ADDRESS_URL", server.baseUrl() + "/address");
    storeState(server.baseUrl() + "/old", std::nullopt);

    const Outcome o = load();
    QVERIFY2(o.data, qPrintable(o.code));
    QCOMPARE(o.data->apiBase, server.baseUrl());
    QStringList order;
    for (const auto &r : server.requests())
        order << r.path;
    // The 404 path appears once: such an answer moves on to the next source without a retry,
    // unlike the 500 in homeServerErrors, which is asked three times.
    QCOMPARE(order, (QStringList{"/old/homePage", "/address", "/homePage"}));
}

void TestBootstrapService::noPlainHttpAfterHttps_data()
{
    QTest::addColumn<bool>("httpsOverride");
    QTest::addColumn<bool>("httpsStored");
    QTest::addColumn<bool>("addressObject");
    QTest::addColumn<QString>("code");
    // An https base that fails (a refused certificate looks like this) never leads to a plain one:
    // the start fails as for an unreachable service, or goes on offline with the https base.
    QTest::newRow("stored http base after an https override") << true << false << false << "BOOTSTRAP_UNAVAILABLE";
    QTest::newRow("discovered http base after an https override")
        << true << false << true << "BOOTSTRAP_ADDRESS_INVALID";
    // An empty code means that the load should succeed. Here the copy was stored along with the
    // https base, so it may be shown offline; in the first two rows the copy belongs to an http
    // base and is not used.
    QTest::newRow("discovered http base after an https stored one") << false << true << true << "";
}

void TestBootstrapService::noPlainHttpAfterHttps()
{
    QFETCH(bool, httpsOverride);
    QFETCH(bool, httpsStored);
    QFETCH(bool, addressObject);
    QFETCH(QString, code);
    ManualScheduler clock(true);
    TestHome home;
    ScriptedServer server;
    const QString refused = QStringLiteral("https://127.0.0.1:%1").arg(ScriptedServer::closedPort());
    server.script("GET", "/address", {Reply::text(200, server.baseUrl().toUtf8())});
    // The plain server is ready to serve the feed, so a load that fails, or shows the refused
    // base, can only mean that it was not asked.
    server.handle("GET", "/homePage",
                  [](const ScriptedServer::Request &) { return Reply::json(200, fixture("small_feed.json")); });
    EnvScope api("TARVIO_API_BASE", httpsOverride ? refused : QString());
    EnvScope address("TARVIO_ADDRESS_URL", addressObject ? server.baseUrl() + "/address" : QString());
    // With a session and a stored copy of the feed, as a signed-in user's last start left them.
    const QString stored = httpsStored ? refused : server.baseUrl();
    storeState(stored, QString::fromUtf8(fixture("small_feed.json")));

    const Outcome o = load();
    if (code.isEmpty()) {
        QVERIFY(o.data);
        QCOMPARE(o.data->apiBase, refused);
    } else {
        QVERIFY2(!o.data, qPrintable(o.data ? o.data->apiBase : QString()));
        QCOMPARE(o.code, code);
        QCOMPARE(o.message, kNoAddress);
    }
    // The address object itself may be read over http, but a feed request here would be the step
    // down that is ruled out. With no address object the log is empty and the loop checks nothing.
    for (const auto &r : server.requests())
        QCOMPARE(r.path, QStringLiteral("/address"));
    // Neither the override nor the discovered base may replace the stored one when no feed was
    // fetched.
    QCOMPARE(TestTasks::run(PersistedStateStore().load()).apiBase, std::optional<QString>(stored));
}

// An empty string leaves that source out. The other words are turned into the address of one of
// the two servers by the test.
void TestBootstrapService::certificateNobodyTrusts_data()
{
    QTest::addColumn<QString>("override");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("address");
    // "tls": the https server whose certificate nobody trusts; "http": a plain server that answers.
    QTest::newRow("https override, stored http base") << "tls"
                                                      << "http"
                                                      << "";
    QTest::newRow("https override alone") << "tls"
                                          << ""
                                          << "";
    QTest::newRow("stored https base") << ""
                                       << "tls"
                                       << "";
    QTest::newRow("address object over https") << ""
                                               << ""
                                               << "tls";
    QTest::newRow("https override, discovered http base") << "tls"
                                                          << ""
                                                          << "http";
}

// A certificate that is not trusted (what a TLS interceptor looks like) is told as such, not as an
// unreachable service; the plain http bases after it stay unused.
void TestBootstrapService::certificateNobodyTrusts()
{
    QFETCH(QString, override);
    QFETCH(QString, stored);
    QFETCH(QString, address);
    ManualScheduler clock(true);
    TestHome home;
    UntrustedTlsServer tls;
    ScriptedServer server;
    server.script("GET", "/address", {Reply::text(200, server.baseUrl().toUtf8())});
    server.handle("GET", "/homePage",
                  [](const ScriptedServer::Request &) { return Reply::json(200, fixture("small_feed.json")); });
    // The servers get their ports when they are built, so the rows can hold just a word, which is
    // resolved here. An unknown word gives a null string, the same as no source.
    const auto base = [&](const QString &which) {
        return which == u"tls" ? tls.baseUrl() : which == u"http" ? server.baseUrl() : QString();
    };
    EnvScope api("TARVIO_API_BASE", base(override));
    EnvScope addressUrl("TARVIO_ADDRESS_URL", address.isEmpty() ? QString() : base(address) + "/address");
    // A stored copy only with the plain base: it is not taken up while https is asked for.
    const std::optional<QString> storedBase = stored.isEmpty() ? std::nullopt : std::optional<QString>(base(stored));
    storeState(storedBase,
               stored == u"http" ? std::optional<QString>(QString::fromUtf8(fixture("small_feed.json")))
                                 : std::nullopt);

    const Outcome o = load();
    QVERIFY2(!o.data, qPrintable(o.data ? o.data->apiBase : QString()));
    // The certificate error outranks what follows it. With an https override that merely refuses
    // the connection, a discovered http base ends in BOOTSTRAP_ADDRESS_INVALID; here the same
    // order of sources still reports the TLS failure.
    QCOMPARE(o.code, QStringLiteral("NETWORK_TLS_ERROR"));
    QCOMPARE(o.message, kNoSecureConnection);
    // The handshake fails before HTTP begins, so no path or header was handed to that server.
    QCOMPARE(tls.requestCount(), 0);
    for (const auto &r : server.requests())
        QCOMPARE(r.path, QStringLiteral("/address"));
    QCOMPARE(TestTasks::run(PersistedStateStore().load()).apiBase, storedBase);
}

// A row gives the statuses served, the number of requests they should cause and the lowest value
// for each wait between them. The last status repeats once the list is used up, so a single 503
// can answer three attempts.
void TestBootstrapService::addressObjectAnswers_data()
{
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QList<qint64>>("waitsAtLeast");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    // A 404 or 403 is final: one attempt, no wait, and the status becomes the end of the code.
    QTest::newRow("404 once") << QList<int>{404} << QByteArray("gone") << QByteArray() << 1 << QList<qint64>{}
                              << "BOOTSTRAP_ADDRESS_FAIL_404" << kServerBusy;
    // The waits grow. With the 140 ms window checked below, the first must be from 470 to 609 ms
    // and the second from 1020 to 1159 ms.
    QTest::newRow("503 three times") << QList<int>{503} << QByteArray("busy") << QByteArray() << 3
                                     << QList<qint64>{470, 1020} << "BOOTSTRAP_ADDRESS_FAIL_503" << kServerBusy;
    // The server's hint of 3 seconds sets both waits to at least 3000 ms in place of the growing
    // ones.
    QTest::newRow("429 with a hint") << QList<int>{429} << QByteArray("slow down") << QByteArray("3") << 3
                                     << QList<qint64>{3000, 3000} << "BOOTSTRAP_ADDRESS_FAIL_429" << kServerBusy;
    // A 200 whose text is no web address is not retried either, as asking again is for failing
    // statuses and not for bad content.
    QTest::newRow("ftp address") << QList<int>{200} << QByteArray("ftp://files.example/api") << QByteArray() << 1
                                 << QList<qint64>{} << "BOOTSTRAP_ADDRESS_INVALID" << kNoAddress;
    QTest::newRow("empty text") << QList<int>{200} << QByteArray("  \n") << QByteArray() << 1 << QList<qint64>{}
                                << "BOOTSTRAP_ADDRESS_INVALID" << kNoAddress;
    QTest::newRow("403 once") << QList<int>{403} << QByteArray() << QByteArray() << 1 << QList<qint64>{}
                              << "BOOTSTRAP_ADDRESS_FAIL_403" << kServerBusy;
    // The retry gets through, but its text is then judged like a first answer: two requests, one
    // wait and the code for an invalid address, with no mark of the earlier 502.
    QTest::newRow("502 then an address") << QList<int>{502, 200} << QByteArray("ftp://x") << QByteArray() << 2
                                         << QList<qint64>{470} << "BOOTSTRAP_ADDRESS_INVALID" << kNoAddress;
}

void TestBootstrapService::addressObjectAnswers()
{
    QFETCH(QList<int>, statuses);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, attempts);
    QFETCH(QList<qint64>, waitsAtLeast);
    QFETCH(QString, code);
    QFETCH(QString, message);
    ManualScheduler clock(true);
    TestHome home;
    ScriptedServer server;
    QList<Reply> replies;
    for (int status : statuses) {
        Reply r = Reply::text(status, body);
        if (!retryAfter.isEmpty())
            r.headers.append({"Retry-After", retryAfter});
        replies << r;
    }
    server.script("GET", "/address", replies);
    EnvScope api("TARVIO_API_BASE", QString());
    // The blanks around the URL have to be trimmed, or no request would reach the server and the
    // count below would be 0.
    EnvScope address("TARVIO_ADDRESS_URL", "  " + server.baseUrl() + "/address  ");

    const Outcome o = load();
    QVERIFY(!o.data);
    QCOMPARE(o.code, code);
    QCOMPARE(o.message, message);
    QCOMPARE(server.count("/address"), attempts);
    QCOMPARE(server.count("/homePage"), 0);
    // There is one wait fewer than there are attempts. A mismatch leaves the test here, so the
    // loop below cannot index past the recorded waits.
    QCOMPARE(clock.requestedDelays.size(), waitsAtLeast.size());
    // The upper bound matters as much as the lower one: for 470 a wait of 610 ms already fails, so
    // a back-off that starts too high is noticed.
    for (qsizetype i = 0; i < waitsAtLeast.size(); ++i)
        QVERIFY2(clock.requestedDelays[i] >= waitsAtLeast[i] && clock.requestedDelays[i] < waitsAtLeast[i] + 140,
                 qPrintable(QString::number(clock.requestedDelays[i])));
}

void TestBootstrapService::addressObjectRequestIsPlain()
{
    ManualScheduler clock(true);
    TestHome home;
    ScriptedServer server;
    // The 503 comes first so that the retry is covered too: both attempts must go to the same path
    // before the address is accepted.
    server.script("GET", "/cfg/address", {Reply::text(503, ""), Reply::text(200, server.baseUrl().toUtf8())});
    server.script("GET", "/homePage", {Reply::json(200, fixture("small_feed.json"))});
    EnvScope api("TARVIO_API_BASE", QString());
    // The query belongs to the configured URL and has to reach the server unchanged, as checked by
    // rawQuery below.
    EnvScope address("TARVIO_ADDRESS_URL", server.baseUrl() + "/cfg/address?v=2");

    const Outcome o = load();
    QVERIFY2(o.data, qPrintable(o.code));
    const auto reqs = server.requestsTo("/cfg/address");
    QCOMPARE(reqs.size(), 2);
    QCOMPARE(reqs[0].rawQuery, QStringLiteral("v=2"));
    // The home request is signed, but the address object is fetched without the signing headers or
    // the app's own client name.
    for (const QByteArray name : {"x-qz-sign", "x-qz-app-id", "x-qz-ts", "X-Tarvio-Client"})
        QVERIFY2(reqs[0].header(name).isEmpty(), name.constData());
    QVERIFY(!reqs[0].header("User-Agent").contains("TarvioDesktop"));
}

void TestBootstrapService::addressObjectUnreachable()
{
    ManualScheduler clock(true);
    TestHome home;
    EnvScope api("TARVIO_API_BASE", QString());
    EnvScope address("TARVIO_ADDRESS_URL",
                     QStringLiteral("http://127.0.0.1:%1/address").arg(ScriptedServer::closedPort()));
    // Nothing was stored in this home folder, so there is no copy to fall back on and the network
    // error comes out as it is.
    const Outcome o = load();
    QCOMPARE(o.code, QStringLiteral("NETWORK_SOCKET_ERROR"));
    QCOMPARE(o.message, QStringLiteral("ارتباط با سرور برقرار نشد. اینترنت یا VPN را بررسی کنید و دوباره تلاش کنید."));
    // No server is there to count requests; two waits show that a refused connection is tried
    // three times.
    QCOMPARE(clock.requestedDelays.size(), 2);
}

void TestBootstrapService::quotedAddressEndingInHome()
{
    ManualScheduler clock(true);
    TestHome home;
    ScriptedServer server;
    // Blanks, quotes and the /home/ ending are all removed, but the rest of the path stays: a base
    // ending in /api/home/ becomes one ending in /api, and the feed is then asked for at
    // /api/homePage.
    server.script("GET", "/address", {Reply::text(200, " \"" + server.baseUrl().toUtf8() + "/api/home/\" ")});
    server.script("GET", "/api/homePage", {Reply::json(200, fixture("small_feed.json"))});
    EnvScope api("TARVIO_API_BASE", QString());
    EnvScope address("TARVIO_ADDRESS_URL", server.baseUrl() + "/address");

    const Outcome o = load();
    QVERIFY2(o.data, qPrintable(o.code));
    QCOMPARE(o.data->apiBase, server.baseUrl() + "/api");
    QCOMPARE(server.count("/api/homePage"), 1);
}

void TestBootstrapService::homeServerErrors_data()
{
    QTest::addColumn<bool>("hasCopy");
    QTest::newRow("stored copy") << true;
    QTest::newRow("no stored copy") << false;
}

void TestBootstrapService::homeServerErrors()
{
    QFETCH(bool, hasCopy);
    ManualScheduler clock(true);
    TestHome home;
    ScriptedServer server;
    server.script("GET", "/address", {Reply::text(200, server.baseUrl().toUtf8())});
    // One scripted reply answers all the attempts: a 500 is retried, and the count of 3 below is
    // the whole budget for this base.
    server.script("GET", "/homePage", {Reply::json(500, "{\"message\":\"down\"}")});
    EnvScope api("TARVIO_API_BASE", QString());
    EnvScope address("TARVIO_ADDRESS_URL", server.baseUrl() + "/address");
    // Without a stored base the address object has to supply one, so the failing feed request goes
    // to a discovered base.
    storeState(std::nullopt,
               hasCopy ? std::optional<QString>(QString::fromUtf8(fixture("stored_feed.json"))) : std::nullopt);
    // The raw bytes are kept, not the parsed state, so that even a rewrite with other formatting
    // would be seen at the end.
    const QByteArray before = home.read(".tarvio-desktop/config.json");

    const Outcome o = load();
    QCOMPARE(server.count("/homePage"), 3);
    if (hasCopy) {
        QVERIFY(o.data);
        // The discovered base did not deliver a feed, so it is not reported either; the copy comes
        // with the base stored beside it.
        QCOMPARE(o.data->apiBase, QString()); // no stored base
        QCOMPARE(firstRailTitle(o), QStringLiteral("نسخه ذخیره‌شده"));
    } else {
        QVERIFY(!o.data);
        QCOMPARE(o.code, QStringLiteral("HTTP_500"));
        QCOMPARE(o.message, kServerBusy);
    }
    QCOMPARE(home.read(".tarvio-desktop/config.json"), before); // nothing saved, the session untouched
}

void TestBootstrapService::noAddressSource_data()
{
    QTest::addColumn<bool>("hasCopy");
    QTest::newRow("no stored copy") << false;
    QTest::newRow("stored copy") << true;
}

void TestBootstrapService::noAddressSource()
{
    QFETCH(bool, hasCopy);
    ManualScheduler clock(true);
    TestHome home;
    EnvScope api("TARVIO_API_BASE", QString());
    // Blanks alone count as no address at all, so this must end like a missing setting and not as
    // a failed request.
    EnvScope address("TARVIO_ADDRESS_URL", QStringLiteral("   "));
    // This base cannot be asked for a feed, yet it does not spoil the copy stored with it: the
    // load goes offline and hands back the text unchanged.
    if (hasCopy)
        storeState(QStringLiteral("not a web address"), QString::fromUtf8(fixture("stored_feed.json")));

    const Outcome o = load();
    if (hasCopy) {
        QVERIFY(o.data);
        QCOMPARE(o.data->apiBase, QStringLiteral("not a web address")); // the stored base as kept
        QCOMPARE(firstRailTitle(o), QStringLiteral("نسخه ذخیره‌شده"));
    } else {
        QCOMPARE(o.code, QStringLiteral("BOOTSTRAP_UNAVAILABLE"));
        QCOMPARE(o.message, kNoAddress);
    }
    // No source gave anything to ask, so there was nothing to retry and the answer comes without
    // delay.
    QCOMPARE(clock.requestedDelays.size(), 0);
}

void TestBootstrapService::unusableAnswerKeepsGoodCopy_data()
{
    QTest::addColumn<bool>("hasCopy");
    QTest::newRow("previous copy") << true;
    QTest::newRow("no previous copy") << false;
}

void TestBootstrapService::unusableAnswerKeepsGoodCopy()
{
    QFETCH(bool, hasCopy);
    ManualScheduler clock(true);
    TestHome home;
    ScriptedServer server;
    // The status is 200, so the failure appears when the body is read as a feed. Saving before
    // that point would replace a good copy with this page.
    server.script("GET", "/homePage", {Reply::text(200, "<html>maintenance</html>", "text/html")});
    EnvScope api("TARVIO_API_BASE", QString());
    EnvScope address("TARVIO_ADDRESS_URL", QString());
    storeState(server.baseUrl(),
               hasCopy ? std::optional<QString>(QString::fromUtf8(fixture("stored_feed.json"))) : std::nullopt);
    const PersistedState before = PersistedStateStore().loadNow();

    Outcome o = load();
    if (hasCopy) {
        QVERIFY(o.data);
        QCOMPARE(firstRailTitle(o), QStringLiteral("نسخه ذخیره‌شده"));
        QCOMPARE(o.data->apiBase, server.baseUrl());
    } else {
        // Without a copy the load fails with a code of its own, as neither the network nor the
        // status was at fault.
        QCOMPARE(o.code, QStringLiteral("BOOTSTRAP_UNKNOWN"));
        QCOMPARE(o.message, BootstrapService::kUnknownMessage);
    }
    // The unusable answer is not kept: the next offline start still has the good copy.
    QCOMPARE(PersistedStateStore().loadNow(), before);
    if (hasCopy) {
        // This second load asks a server that now fails outright, so the title can only come from
        // the copy that survived the first load.
        server.script("GET", "/homePage", {Reply::json(503, "{}")});
        o = load();
        QCOMPARE(firstRailTitle(o), QStringLiteral("نسخه ذخیره‌شده"));
    }
}

void TestBootstrapService::snapshotSaveFailureStillShowsFeed()
{
    ManualScheduler clock(true);
    TestHome home;
    ScriptedServer server;
    server.script("GET", "/homePage", {Reply::json(200, fixture("small_feed.json"))});
    EnvScope api("TARVIO_API_BASE", QString());
    EnvScope address("TARVIO_ADDRESS_URL", QString());
    // config.json cannot be written (a folder stands in its place); the stored base comes from the
    // legacy properties file.
    QVERIFY(QDir(home.path()).mkpath(".tarvio-desktop/config.json"));
    home.write(".tarvio-windows/config.properties", "api.base=" + server.baseUrl().toUtf8() + "\n");

    // The save error has to stay inside the load: the user gets the fetched feed, and the copy is
    // simply missing at the next start.
    const Outcome o = load();
    QVERIFY2(o.data, qPrintable(o.code));
    QCOMPARE(firstRailTitle(o), QStringLiteral("تازه‌ها"));
    QCOMPARE(o.data->apiBase, server.baseUrl());
}

// The rows cover the three ways a session can change: none to user 42, user 42 to none, and user
// 42 to user 7.
void TestBootstrapService::sessionChangedDuringHomeFetchIsKept_data()
{
    QTest::addColumn<std::optional<Session>>("before");
    QTest::addColumn<std::optional<Session>>("meanwhile");
    Session other;
    other.userId = 7;
    other.sessionToken = QStringLiteral("tok-7");
    QTest::newRow("signed in meanwhile") << std::optional<Session>() << std::optional<Session>(demoSession());
    QTest::newRow("signed out meanwhile") << std::optional<Session>(demoSession()) << std::optional<Session>();
    QTest::newRow("another account meanwhile")
        << std::optional<Session>(demoSession()) << std::optional<Session>(other);
}

// While the home answer is on its way another writer (a second window, the home shell) changes the
// session in config.json. The load then writes its base and payload over the file as it is now:
// the session the other writer left stays, the one read before the network does not come back.
void TestBootstrapService::sessionChangedDuringHomeFetchIsKept()
{
    QFETCH(std::optional<Session>, before);
    QFETCH(std::optional<Session>, meanwhile);
    TestHome home;
    ScriptedServer server;
    // Keeps the home answer back until open() is called, which leaves a fixed moment for the other
    // write. It is shared because the server's handler needs it as well.
    auto hold = std::make_shared<ReplyHold>();
    server.handle("GET", "/homePage", ReplyHold::answer(hold, Reply::json(200, fixture("small_feed.json"))));
    EnvScope api("TARVIO_API_BASE", QString());
    EnvScope address("TARVIO_ADDRESS_URL", QString());
    storeState(server.baseUrl() + "/", fixture("stored_feed.json"), before);

    // A named object, unlike the temporary in load(): the task is kept across several statements
    // and the service has to outlive it.
    BootstrapService service;
    QCoro::Task<HomeViewData> running = service.loadHome();
    // The request having arrived means the load is past reading the stored state. Changing the
    // file earlier would let the load read the new session, and the test would prove nothing.
    QVERIFY(TestTasks::waitUntil([&] { return hold->arrived() == 1; }));
    // Read, change and write back, so that the session is the one field that differs when the load
    // comes to save.
    PersistedState other = PersistedStateStore().loadNow();
    other.session = meanwhile;
    PersistedStateStore().saveNow(other);
    hold->open();

    // The task cannot be copied, so it is moved into run(), which waits for the rest of the load.
    const HomeViewData data = TestTasks::run(std::move(running));
    QCOMPARE(firstRailTitle(Outcome{data, {}, {}}), QStringLiteral("تازه‌ها"));
    const PersistedState saved = PersistedStateStore().loadNow();
    QCOMPARE(saved.session, meanwhile);
    // The stored base still had its final slash; the saved one does not, which shows that the load
    // did write after the other writer.
    QCOMPARE(saved.apiBase, std::optional<QString>(server.baseUrl()));
    QCOMPARE(saved.homePayload, std::optional<QString>(QString::fromUtf8(fixture("small_feed.json"))));
}

void TestBootstrapService::missingHomeFolderPasses()
{
    TestHome home;
    // HOME is the usual variable on Unix and USERPROFILE on Windows. Both are emptied so that the
    // lookup fails on either platform.
    EnvScope h("HOME", QString());
    EnvScope p("USERPROFILE", QString());
    // Called directly and not through load(), so the macro sees the exception itself. It must
    // arrive as it is, not turned into an API error with a code.
    QVERIFY_THROWS_EXCEPTION(HomeDirNotFound, TestTasks::run(BootstrapService().loadHome()));
}

void TestBootstrapService::sampleApiFeedThroughAddressObject()
{
    // Real clock: the sample service checks the signature's time stamp.
    TestHome home;
    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server sample(options);
    // start() gives a number above zero on success; the base is read after it, when the server is
    // running.
    QVERIFY(sample.start() > 0);
    const QString base = QString::fromStdString(sample.baseUrl());
    EnvScope api("TARVIO_API_BASE", QString());
    EnvScope address("TARVIO_ADDRESS_URL", base + "/address");

    const Outcome o = load();
    QVERIFY2(o.data, qPrintable(o.code));
    QCOMPARE(o.data->apiBase, base);
    QVERIFY(o.data->rails.size() >= 6);
    QCOMPARE(o.data->rails[0].id, QStringLiteral("slider-0"));
    QCOMPARE(o.data->sections[1].type, HomeFeedSectionType::text);
    // One rail with this layout anywhere in the feed is enough; its position is left open, as is
    // the exact number of rails above.
    bool grid = false;
    for (const HomeRail &rail : o.data->rails) {
        grid = grid || rail.layout == HomeRailLayout::updatedSeriesGrid;
        for (const HomeMediaItem &card : rail.items) {
            // Poster addresses must be complete and start with the base that was reached, since a
            // bare path could not be loaded by itself.
            QVERIFY2(card.posterUrl.startsWith(base + "/media/poster-"), qPrintable(card.posterUrl));
            QVERIFY(card.postId);
        }
    }
    QVERIFY(grid);
    sample.stop();
}

// Covers the codes by family: exact network and address codes, then prefixes that carry a status,
// then codes that match nothing.
void TestBootstrapService::friendlyMessages_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    const QString network =
        QStringLiteral("ارتباط با سرور برقرار نشد. اینترنت یا VPN را بررسی کنید و دوباره تلاش کنید.");
    QTest::newRow("permission") << "NETWORK_PERMISSION_DENIED"
                                << "دسترسی شبکه برای اپ غیرفعال است. لطفا اپ را کامل ببندید و دوباره اجرا کنید.";
    for (const char *c : {"NETWORK_TIMEOUT", "NETWORK_SOCKET_ERROR", "NETWORK_HTTP_ERROR", "NETWORK_RETRY_EXHAUSTED"})
        QTest::newRow(c) << c << network;
    for (const char *c : {"BOOTSTRAP_UNAVAILABLE", "BOOTSTRAP_ADDRESS_UNAVAILABLE", "BOOTSTRAP_ADDRESS_INVALID"})
        QTest::newRow(c) << c << kNoAddress;
    QTest::newRow("HTTP_404") << "HTTP_404" << kServerBusy;
    QTest::newRow("secure connection refused") << "NETWORK_TLS_ERROR" << kNoSecureConnection;
    // The status at the end is not listed one by one: 502 here gets the same text as the 403, 404,
    // 429 and 503 that the address tests produce.
    QTest::newRow("address fail") << "BOOTSTRAP_ADDRESS_FAIL_502" << kServerBusy;
    QTest::newRow("API_BASE_REQUIRED") << "API_BASE_REQUIRED" << BootstrapService::kUnknownMessage;
    // The match needs the underscore and the exact case, so these near misses fall through to the
    // general message instead of borrowing one that may not fit.
    QTest::newRow("no underscore") << "HTTP404" << BootstrapService::kUnknownMessage;
    QTest::newRow("lower case") << "network_timeout" << BootstrapService::kUnknownMessage;
}

void TestBootstrapService::friendlyMessages()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QCOMPARE(BootstrapService::friendlyMessageForCode(code), message);
}

// The generated file needs the complete class, which is declared above. The member functions after
// this point belong to the same translation unit, so they are still found.
QTEST_GUILESS_MAIN(TestBootstrapService)
#include "tst_bootstrap_service.moc"

void TestBootstrapService::addressObjectStallsThreeTimes()
{
    // Each attempt has 10 s of the clock for the whole answer; three stalled attempts give up.
    ManualScheduler clock(true);
    ScriptedServer server;
    Reply stalled = Reply::text(200, "http://127.0.0.1:1/api");
    // Longer than the three limits of 10 s together, so no attempt can get its answer before it is
    // given up.
    stalled.delayBeforeHead = 60s;
    server.script("GET", "/address", {stalled});
    EnvScope api("TARVIO_API_BASE", QString());
    EnvScope address("TARVIO_ADDRESS_URL", server.baseUrl() + "/address");
    // The client is called without the service around it, so the exception's own code is compared
    // and no stored copy can hide the failure.
    TarvioApiClient client;
    QCoro::Task<BootstrapResult> task = client.bootstrapHome(std::nullopt);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        WAIT_FOR(server.count("/address") == attempt);
        // The whole-answer limit and the HTTP client's own head limit, both 10 s.
        QCOMPARE(clock.requestedDeadlines.size(), 2 * attempt);
        QCOMPARE(clock.requestedDeadlines.last(), 10'000);
        QCOMPARE(clock.requestedDeadlines.at(2 * attempt - 2), 10'000);
        // Stops one millisecond short of the limit and lets pending events run: the number of
        // requests must not have grown yet. The last millisecond then ends the attempt.
        clock.advance(9'999ms);
        QCoreApplication::processEvents();
        QCOMPARE(server.count("/address"), attempt);
        // Only the limit is moved by hand. The wait before the next attempt passes without a
        // further advance, so the next turn of the loop just waits for the request.
        clock.advance(1ms);
    }
    QString code;
    try {
        TestTasks::run(std::move(task));
    } catch (const TarvioApiException &e) {
        code = e.code;
    }
    // Three timeouts end in a code of their own, while refused connections keep
    // NETWORK_SOCKET_ERROR.
    QCOMPARE(code, QStringLiteral("BOOTSTRAP_ADDRESS_UNAVAILABLE"));
    QCOMPARE(clock.requestedDelays.size(), 2); // the back-off waits between attempts
}

void TestBootstrapService::addressObjectRedirectStaysOnItsHost()
{
    ManualScheduler clock(true);
    TestHome home;
    ScriptedServer server;
    ScriptedServer other;
    Reply moved = Reply::text(302, "");
    moved.headers.append({"Location", (other.baseUrl() + "/address").toUtf8()});
    server.script("GET", "/address", {moved});
    // This server offers a valid address, so a redirect that was followed would show both in its
    // log and in a different result.
    other.script("GET", "/address", {Reply::text(200, other.baseUrl().toUtf8() + "/api")});
    EnvScope api("TARVIO_API_BASE", QString());
    EnvScope address("TARVIO_ADDRESS_URL", server.baseUrl() + "/address");
    const Outcome o = load();
    // The redirect is treated as a failed status like any other, with 302 at the end of the code,
    // so the configured host alone decides which base is used.
    QCOMPARE(o.code, QStringLiteral("BOOTSTRAP_ADDRESS_FAIL_302"));
    QCOMPARE(other.requests().size(), 0);
}
