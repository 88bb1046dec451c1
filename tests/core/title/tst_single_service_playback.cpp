// Requests of the link, episode and player operations, their failures, play settings, position
// reports and the trailer; and one pass of every operation against the sample service.
#include "core/json/json_text.h"
#include "core/network/http_client.h"
#include "core/storage/persisted_state_store.h"
#include "core/services/title/single_service.h"
#include "title_fixtures.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "sample_api.h"
#include "scripted_server.h"
#include "test_home.h"

#include <QtTest>

using Reply = ScriptedServer::Reply;

// Reaches the two payload readers directly, without a server. An absent result means the body gave
// no usable settings or trailer address; the slots print that as "none".
struct SingleServiceProbe
{
    static std::optional<SinglePlaysetData> playset(const QString &body)
    {
        return SingleService::_parsePlaysetPayload(body);
    }
    static OptionalText trailer(const QString &body) { return SingleService::_parseTrailerLinkPayload(body); }
};

namespace {

using TitleFixtures::checkFailure;
using TitleFixtures::countHandBacks;
using TitleFixtures::storeSession;

// Runs one of the operations that read a record, returning a short text of what came back.
QString runOperation(SingleService &service, const QString &op, const QString &base)
{
    // The post id 7 is fixed here and reappears in the expected request bodies. The operation is
    // picked by its text, and whatever matches none of the three names runs the trailer request,
    // so a misspelt name in a table is not reported as such.
    if (op == u"downloads")
        return TestTasks::run(service.fetchDownloadLinks(base, false, 7)).isEmpty() ? "empty" : "items";
    if (op == u"playlinks")
        return TestTasks::run(service.fetchPlayLinks(base, 7, QStringLiteral("series"))).isEmpty() ? "empty" : "items";
    if (op == u"episodes")
        return QString::number(TestTasks::run(service.fetchSeriesEpisodes(base, 7)).episodes.size());
    return TestTasks::run(service.fetchTrailerLink(base, 7)).value_or(QStringLiteral("none"));
}

// Prints quality|subtitle size|colour|background, for example 2|45|#FFFFFF|rgba(0, 0, 0, 0.5), or
// "none" when no settings came back.
QString playsetText(const std::optional<SinglePlaysetData> &p)
{
    if (!p)
        return QStringLiteral("none");
    return QStringLiteral("%1|%2|%3|%4").arg(p->quality).arg(p->subtitleSize, p->subtitleColor, p->subtitleBackground);
}

} // namespace

// Slots with a scripted server check the exact requests, what a failing answer does and how often
// the client is handed back; payload slots call the readers alone; the last slot runs the
// operations in sequence against the sample service.
class TestSingleServicePlayback : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requestBodies_data();
    void requestBodies();
    void failures_data();
    void failures();
    void playsetFallsBackOnlyOn404_data();
    void playsetFallsBackOnlyOn404();
    void withoutSessionNothingIsSent();
    void savePlayData_data();
    void savePlayData();
    void savePlaysetByKeySwallowsErrors();
    void playsetPayload_data();
    void playsetPayload();
    void trailerPayload_data();
    void trailerPayload();
    void sampleApiContract();
};

void TestSingleServicePlayback::requestBodies_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<bool>("session");
    QTest::addColumn<QByteArray>("expected");
    // Bodies are compared byte for byte, so key order counts. The ids go out under two spellings
    // each, and without a session the user id is 0 rather than left out.
    QTest::newRow("download box, no session")
        << "downloads" << false << QByteArray("{\"userID\":0,\"userId\":0,\"postID\":7,\"postId\":7}");
    QTest::newRow("download box, session")
        << "downloads" << true << QByteArray("{\"userID\":42,\"userId\":42,\"postID\":7,\"postId\":7}");
    QTest::newRow("play links") << "playlinks" << true
                                << QByteArray(
                                       "{\"userID\":42,\"userId\":42,\"postID\":7,\"postId\":7,\"type\":\"series\"}");
    QTest::newRow("episodes") << "episodes" << false
                              << QByteArray(
                                     "{\"userID\":0,\"userId\":0,\"postID\":7,\"postId\":7,\"type\":\"series\"}");
    // The trailer has no endpoint of its own: it goes to /PlayLinks and is told apart by its type.
    QTest::newRow("trailer") << "trailer" << false
                             << QByteArray(
                                    "{\"userID\":0,\"userId\":0,\"postID\":7,\"postId\":7,\"type\":\"trailer\"}");
}

void TestSingleServicePlayback::requestBodies()
{
    QFETCH(QString, op);
    QFETCH(bool, session);
    QFETCH(QByteArray, expected);
    TestHome home;
    if (session)
        storeSession(42, QStringLiteral("tok"));
    ScriptedServer server;
    // Both paths are scripted so that a request sent to the wrong one is still answered and then
    // fails on the path comparison.
    server.script("POST", "/downloadLinks", {Reply::json(200, "{}")});
    server.script("POST", "/PlayLinks", {Reply::json(200, "{}")});
    SingleService service;
    int disposed = 0;
    // The counting owner is installed before the operation runs, and the operation is expected to
    // hand its client back exactly once.
    service.ownApi = countHandBacks([&disposed] { ++disposed; });
    runOperation(service, op, server.baseUrl());
    QCOMPARE(disposed, 1);
    const auto reqs = server.requests();
    QCOMPARE(reqs.size(), 1);
    QCOMPARE(reqs[0].method, QStringLiteral("POST"));
    QCOMPARE(reqs[0].path, op == u"downloads" ? QStringLiteral("/downloadLinks") : QStringLiteral("/PlayLinks"));
    QCOMPARE(reqs[0].rawQuery, QString());
    QCOMPARE(reqs[0].body, expected);
    QCOMPARE(reqs[0].header("x-qz-session"), session ? QByteArray("tok") : QByteArray());
}

void TestSingleServicePlayback::failures_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    // U+200C is invisible in an editor, yet the messages must contain it for the comparison to
    // hold.
    const QString zwnj = QStringLiteral("\u200C");
    QTest::newRow("download box not JSON") << "downloads" << 200 << "DOWNLOAD_PARSE_ERROR"
                                           << "پاسخ باکس دانلود قابل پردازش نبود.";
    QTest::newRow("play links not JSON") << "playlinks" << 200 << "PLAYLINKS_PARSE_ERROR"
                                         << "پاسخ نمایش قسمت" + zwnj + "ها قابل پردازش نبود.";
    QTest::newRow("episodes not JSON") << "episodes" << 200 << "EPISODES_PARSE_ERROR"
                                       << "پاسخ لیست قسمت" + zwnj + "ها قابل پردازش نبود.";
    QTest::newRow("trailer not JSON") << "trailer" << 200 << "TRAILER_PARSE_ERROR"
                                      << "پاسخ لینک تریلر قابل پردازش نبود.";
    QTest::newRow("download box 500") << "downloads" << 500 << "HTTP_500"
                                      << "سرور در دریافت باکس دانلود پاسخ مناسب نداد.";
    // The status goes into the code, but the text for an HTTP failure is shared: a refused trailer
    // request gives the same message as the download box.
    QTest::newRow("trailer 403") << "trailer" << 403 << "HTTP_403"
                                 << "سرور در دریافت باکس دانلود پاسخ مناسب نداد.";
}

void TestSingleServicePlayback::failures()
{
    QFETCH(QString, op);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, message);
    TestHome home;
    ScriptedServer server;
    // Status 200 gets broken JSON to reach the parse failure; other statuses get a valid body, so
    // that the status alone causes the failure.
    const Reply reply = Reply::json(status, status == 200 ? QByteArray("{not json") : QByteArray("{}"));
    server.script("POST", "/downloadLinks", {reply});
    server.script("POST", "/PlayLinks", {reply});
    checkFailure([&](SingleService &service) { runOperation(service, op, server.baseUrl()); }, code, message);
}

// fallbackCalls is how often /userData is asked after /getPlaySet. It is tried after a 404 and not
// after the 400 or 500 rows, which give "none" at once although usable settings are waiting there.
void TestSingleServicePlayback::playsetFallsBackOnlyOn404_data()
{
    QTest::addColumn<int>("firstStatus");
    QTest::addColumn<int>("secondStatus");
    QTest::addColumn<QByteArray>("secondBody");
    QTest::addColumn<int>("fallbackCalls");
    QTest::addColumn<QString>("expected");
    const QByteArray settings("{\"data\":{\"quality\":\"2\",\"size_subtitle\":\"45\"}}");
    QTest::newRow("404 then settings") << 404 << 200 << settings << 1 << "2|45|#FFFFFF|rgba(0, 0, 0, 0.5)";
    // The 403 answer carries valid settings and still gives "none": a failed status rules out the
    // body.
    QTest::newRow("404 then 403") << 404 << 403 << settings << 1 << "none";
    QTest::newRow("404 then not JSON") << 404 << 200 << QByteArray("<html>") << 1 << "none";
    QTest::newRow("500 gives none at once") << 500 << 200 << settings << 0 << "none";
    QTest::newRow("400 gives none at once") << 400 << 200 << settings << 0 << "none";
}

void TestSingleServicePlayback::playsetFallsBackOnlyOn404()
{
    QFETCH(int, firstStatus);
    QFETCH(int, secondStatus);
    QFETCH(QByteArray, secondBody);
    QFETCH(int, fallbackCalls);
    QFETCH(QString, expected);
    TestHome home;
    ManualScheduler clock(true);
    storeSession(42, QStringLiteral("tok"));
    ScriptedServer server;
    server.script("GET", "/getPlaySet", {Reply::json(firstStatus, "{}")});
    server.script("GET", "/userData", {Reply::json(secondStatus, secondBody)});
    SingleService service;
    int disposed = 0;
    service.ownApi = countHandBacks([&disposed] { ++disposed; });
    QCOMPARE(playsetText(TestTasks::run(service.fetchPlayset(server.baseUrl()))), expected);
    QCOMPARE(server.count("/userData"), fallbackCalls);
    // One hand-back is expected even when two requests were made, so it belongs to the whole
    // operation and not to a single request.
    QCOMPARE(disposed, 1);
    // The fallback request must carry the same user query and header as the first one.
    for (const auto &r : server.requests()) {
        QCOMPARE(r.method, QStringLiteral("GET"));
        QCOMPARE(r.rawQuery, QStringLiteral("userID=42&userId=42"));
        QCOMPARE(r.header("x-qz-user-id"), QByteArray("42"));
    }
}

void TestSingleServicePlayback::withoutSessionNothingIsSent()
{
    TestHome home;
    ScriptedServer server;
    server.script("*", "*", {Reply::json(200, "{}")});
    SingleService service;
    int disposed = 0;
    service.ownApi = countHandBacks([&disposed] { ++disposed; });
    QVERIFY(!TestTasks::run(service.fetchPlayset(server.baseUrl())));
    TestTasks::run(service.savePlaysetByKey(server.baseUrl(), QStringLiteral("size_subtitle"), QStringLiteral("45")));
    TestTasks::run(service.savePlayData(server.baseUrl(), 10, 100, 1, 101, 0, 1));
    QCOMPARE(server.requests().size(), 0);
    // A client that was taken would have been handed back, so 0 means the session is checked
    // before one is taken.
    QCOMPARE(disposed, 0);
}

void TestSingleServicePlayback::savePlayData_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("postId");
    QTest::addColumn<QByteArray>("expected");
    // Position 0 with duration 1 is the smallest report that is sent. Position and duration travel
    // as JSON text, the other values as numbers.
    QTest::newRow("first second") << qint64(0) << qint64(1) << qint64(101)
                                  << QByteArray(
                                         "{\"userID\":42,\"postID\":101,\"current_time\":\"0\",\"duration\":\"1\","
                                         "\"season\":2,\"part\":5,\"quality\":1}");
    // An empty expectation means that no request may be made: a post id of 0, a negative position
    // or a duration of 0 each stop the report.
    QTest::newRow("post id 0") << qint64(10) << qint64(100) << qint64(0) << QByteArray();
    QTest::newRow("negative position") << qint64(-1) << qint64(100) << qint64(101) << QByteArray();
    QTest::newRow("no duration") << qint64(10) << qint64(0) << qint64(101) << QByteArray();
}

void TestSingleServicePlayback::savePlayData()
{
    QFETCH(qint64, position);
    QFETCH(qint64, duration);
    QFETCH(qint64, postId);
    QFETCH(QByteArray, expected);
    TestHome home;
    storeSession(42, QStringLiteral("tok"));
    ScriptedServer server;
    // The server answers 500 on purpose; the call must still finish normally, without an exception
    // reaching the slot.
    server.script("POST", "/SavePlayData", {Reply::json(500, "{}")});
    SingleService service;
    // The arguments after the duration are part, post id, quality and season: 5, 101, 1, 2 become
    // "part":5, "postID":101, "quality":1, "season":2. They are plain numbers, so a swapped pair
    // would still compile.
    TestTasks::run(service.savePlayData(server.baseUrl(), position, duration, 5, postId, 1, 2));
    const auto reqs = server.requestsTo("/SavePlayData");
    QCOMPARE(reqs.size(), expected.isEmpty() ? 0 : 1);
    if (!expected.isEmpty()) {
        QCOMPARE(reqs[0].body, expected);
        QCOMPARE(reqs[0].rawQuery, QString());
        QCOMPARE(reqs[0].header("x-qz-session"), QByteArray("tok"));
    }
}

void TestSingleServicePlayback::savePlaysetByKeySwallowsErrors()
{
    TestHome home;
    storeSession(42, QStringLiteral("tok"));
    ScriptedServer server;
    server.script("POST", "/SavePlaysetByKey", {Reply::json(500, "oops")});
    SingleService service;
    int disposed = 0;
    service.ownApi = countHandBacks([&disposed] { ++disposed; });
    TestTasks::run(
        service.savePlaysetByKey(server.baseUrl(), QStringLiteral("color_subtitle"), QStringLiteral("#FF0")));
    QCOMPARE(disposed, 1);
    const auto reqs = server.requestsTo("/SavePlaysetByKey");
    QCOMPARE(reqs.size(), 1);
    // Here the user id goes out in the query and in the body, unlike savePlayData, which leaves
    // the query empty.
    QCOMPARE(reqs[0].rawQuery, QStringLiteral("userID=42&userId=42"));
    QCOMPARE(reqs[0].body, QByteArray("{\"userID\":42,\"userId\":42,\"key\":\"color_subtitle\",\"value\":\"#FF0\"}"));
    // A bad address is swallowed as well.
    TestTasks::run(service.savePlaysetByKey(QStringLiteral("file:///tmp"), QStringLiteral("k"), QStringLiteral("v")));
    // The rejected address raises the total to 2, so the client is handed back even when no
    // request can be sent.
    QCOMPARE(disposed, 2);
}

void TestSingleServicePlayback::playsetPayload_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("data holds settings") << "{\"data\":{\"quality\":\"2\",\"size_subtitle\":\"45\"}}"
                                         << "2|45|#FFFFFF|rgba(0, 0, 0, 0.5)";
    // A lone setting is enough; the missing ones take the defaults 28.96, #FFFFFF and rgba(0, 0,
    // 0, 0.5).
    QTest::newRow("app quality at root") << "{\"app_quality\":1}"
                                         << "1|28.96|#FFFFFF|rgba(0, 0, 0, 0.5)";
    QTest::newRow("quality 3") << "{\"quality\":3}"
                               << "0|28.96|#FFFFFF|rgba(0, 0, 0, 0.5)";
    QTest::newRow("quality word") << "{\"quality\":\"high\"}"
                                  << "0|28.96|#FFFFFF|rgba(0, 0, 0, 0.5)";
    // A word cannot be read as quality, so the next key, app_quality, is tried before falling back
    // to 0.
    QTest::newRow("quality word, app quality read") << "{\"quality\":\"high\",\"app_quality\":2}"
                                                    << "2|28.96|#FFFFFF|rgba(0, 0, 0, 0.5)";
    // Once a playset object is found, the values beside it are ignored: quality 1 at the root is
    // not used and the result is 0. The colour also loses its blanks.
    QTest::newRow("playset object first")
        << "{\"quality\":1,\"playset\":{\"subtitle_color\":\" #000 \",\"bg_subtitle\":\"none\"}}"
        << "0|28.96|#000|none";
    QTest::newRow("playset under result") << "{\"result\":{\"playset\":{\"app_size_subtitle\":\"65\"}}}"
                                          << "0|65|#FFFFFF|rgba(0, 0, 0, 0.5)";
    // An object with no setting key gives no result at all instead of a record of defaults, so a
    // caller can tell the two apart.
    QTest::newRow("no setting key") << "{\"status\":true,\"data\":{\"name\":\"x\"}}"
                                    << "none";
    QTest::newRow("not an object") << "[1]"
                                   << "none";
}

void TestSingleServicePlayback::playsetPayload()
{
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QCOMPARE(playsetText(SingleServiceProbe::playset(body)), expected);
}

void TestSingleServicePlayback::trailerPayload_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("protocol-relative text") << "{\"data\":\" //cdn.example/t.mp4 \"}"
                                            << "https://cdn.example/t.mp4";
    // An object under data without an address does not end the search; the root key is tried as
    // well.
    QTest::newRow("root trailer") << "{\"data\":{\"title\":\"x\"},\"trailer\":\"https://cdn.example/r.mp4\"}"
                                  << "https://cdn.example/r.mp4";
    QTest::newRow("result object") << "{\"result\":{\"src\":\"https://cdn.example/s.mp4\"}}"
                                   << "https://cdn.example/s.mp4";
    QTest::newRow("status false") << "{\"status\":false,\"data\":\"https://cdn.example/t.mp4\"}"
                                  << "none";
    QTest::newRow("bare text") << "\"https://cdn.example/b.mp4\""
                               << "https://cdn.example/b.mp4";
    // A file address is refused, and the relative address in the next row is not completed against
    // a base.
    QTest::newRow("file address") << "{\"data\":{\"url\":\"file:///etc/passwd\"}}"
                                  << "none";
    QTest::newRow("relative") << "{\"url\":\"/t.mp4\"}"
                              << "none";
    QTest::newRow("nothing") << "{}"
                             << "none";
}

void TestSingleServicePlayback::trailerPayload()
{
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QCOMPARE(SingleServiceProbe::trailer(body).value_or(QStringLiteral("none")), expected);
}

// The steps build on each other: one server keeps the session, the saved positions and the
// settings, so moving a block changes what later ones see.
void TestSingleServicePlayback::sampleApiContract()
{
    TestHome home;
    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server server(options);
    QVERIFY(server.start() > 0);
    const QString base = QString::fromStdString(server.baseUrl());
    SingleService service;

    // Signed out: links are offered but closed, and the player's services send nothing.
    const SingleDownloadsData closed = TestTasks::run(service.fetchDownloadLinks(base, false, 101));
    QCOMPARE(closed.movieItems.size(), 2);
    QVERIFY(!closed.movieItems[0].access);
    QVERIFY(closed.topMessage);
    QVERIFY(!TestTasks::run(service.fetchPlayset(base)));

    // The same service object is used before and after this line, so the session is looked up at
    // call time and not fixed at construction.
    TitleFixtures::storeSampleSession(server, 42, "contract-token");

    const SingleDownloadsData film = TestTasks::run(service.fetchDownloadLinks(base, false, 101));
    QCOMPARE(film.movieItems.size(), 2);
    QVERIFY(film.movieItems[0].access);
    QCOMPARE(film.movieItems[0].versionLabel, QStringLiteral("انکود اختصاصی"));
    QCOMPARE(film.movieItems[1].versionLabel, QStringLiteral("دوبله"));
    QVERIFY(film.movieItems[0].faSubtitle && film.movieItems[0].faSubtitle->startsWith(base));

    const SingleDownloadsData box = TestTasks::run(service.fetchDownloadLinks(base, true, 201));
    QCOMPARE(box.seasons.size(), 2);
    QCOMPARE(box.seasons[0].items.size(), 2);
    QCOMPARE(box.seasons[0].items[0].links.size(), 4);
    QVERIFY(box.seasons[0].items[1].dubbed);

    // Positions reported by the player come back with the links and the episodes.
    TestTasks::run(service.savePlayData(base, 42, 6, 0, 101, 0, 0));
    const SingleDownloadsData streams = TestTasks::run(service.fetchPlayLinks(base, 101, QStringLiteral("post")));
    QCOMPARE(streams.movieItems.size(), 2);
    QCOMPARE(streams.movieItems[0].quality, OptionalText(QStringLiteral("720p")));
    QCOMPARE(streams.movieItems[1].quality, OptionalText(QStringLiteral("480p")));
    // Position 42 was reported with a duration of 6 and is still expected as 42, so it is not cut
    // to the duration on this path.
    QCOMPARE(streams.resumeSeconds, qint64(42));

    // Part 2 of season 1 gets 3 of 6 seconds, so the episode list below must show 50 percent for
    // that episode and position 0 for its neighbour.
    TestTasks::run(service.savePlayData(base, 3, 6, 2, 201, 0, 1));
    const SingleDownloadsData seasons = TestTasks::run(service.fetchPlayLinks(base, 201, QStringLiteral("series")));
    QCOMPARE(seasons.seasons.size(), 2);
    QCOMPARE(seasons.seasons[0].items.size(), 2);
    QCOMPARE(seasons.seasons[0].items[0].quality, OptionalText(QStringLiteral("720p")));
    QCOMPARE(seasons.seasons[0].items[0].links.size(), 4);

    const SingleSeriesEpisodesData episodes = TestTasks::run(service.fetchSeriesEpisodes(base, 201));
    // The list is flat and ordered by season: index 1 is season 1, episode 2, and index 4 already
    // carries the title of season 2.
    QCOMPARE(episodes.episodes.size(), 8);
    QCOMPARE(episodes.episodes[1].season, qint64(1));
    QCOMPARE(episodes.episodes[1].episode, qint64(2));
    QCOMPARE(episodes.episodes[1].currentSeconds, qint64(3));
    QCOMPARE(episodes.episodes[1].percent, qint64(50));
    QCOMPARE(episodes.episodes[0].currentSeconds, qint64(0));
    QCOMPARE(episodes.episodes[4].seasonTitle, QStringLiteral("فصل 2"));

    const OptionalText trailer = TestTasks::run(service.fetchTrailerLink(base, 201));
    QVERIFY(trailer && trailer->startsWith(base));

    // Nothing has been saved yet, so the defaults are expected; after the save below, the size
    // alone changes to 45.
    QCOMPARE(playsetText(TestTasks::run(service.fetchPlayset(base))),
             QStringLiteral("0|28.96|#FFFFFF|rgba(0, 0, 0, 0.5)"));
    TestTasks::run(service.savePlaysetByKey(base, QStringLiteral("size_subtitle"), QStringLiteral("45")));
    QCOMPARE(playsetText(TestTasks::run(service.fetchPlayset(base))),
             QStringLiteral("0|45|#FFFFFF|rgba(0, 0, 0, 0.5)"));

    // The media the links point at are served with ranges.
    HttpClient http;
    QNetworkRequest range{QUrl(film.movieItems[0].url)};
    // Both ends of a byte range are included, so 0-99 asks for 100 bytes, and 206 marks a partial
    // answer.
    range.setRawHeader("Range", "bytes=0-99");
    const HttpResponse part = TestTasks::run(http.send(range, "GET", QByteArray()));
    QCOMPARE(part.status, 206);
    QCOMPARE(part.body.size(), 100);
}

QTEST_GUILESS_MAIN(TestSingleServicePlayback)
#include "tst_single_service_playback.moc"
