// The title service's request frame, its failures and the title detail.
#include "core/json/json_text.h"
#include "core/storage/persisted_state_store.h"
#include "core/services/title/single_service.h"
#include "manual_scheduler.h"
#include "title_fixtures.h"
#include "run_task.h"
#include "sample_api.h"
#include "scripted_server.h"
#include "test_home.h"

#include <QFile>
#include <QtTest>

using Reply = ScriptedServer::Reply;

// Checks the title service in three ways: real requests against a scripted local server, failure
// codes turned into Persian messages, and JSON bodies parsed into a SingleDetail. The request
// tests set up a TestHome, script the routes, count through ownApi how often a client is handed
// back, and drive each coroutine to its end with TestTasks::run. The message and parsing tables
// need no network: they go through this probe, which calls the message lookup and the parser
// directly. There field() renders one member of the parsed detail as text, so a single table can
// hold expectations of many types. One further test walks through the titles of the sample API.
struct SingleServiceProbe
{
    // Turns the word in a table's function column into a message topic. Words without a branch of
    // their own, such as "download", end at the downloads topic.
    static QString friendly(const QString &function, const QString &code)
    {
        if (function == u"detail")
            return FailureMessages::forTitleCode(FailureMessages::TitleTopic::detail, code);
        if (function == u"comments")
            return FailureMessages::forTitleCode(FailureMessages::TitleTopic::comments, code);
        if (function == u"vote")
            return FailureMessages::forTitleCode(FailureMessages::TitleTopic::vote, code);
        return FailureMessages::forTitleCode(FailureMessages::TitleTopic::downloads, code);
    }
    static SingleDetail parseSingle(const QString &body) { return SingleService::_parseSingle(body); }
};

namespace {

using TitleFixtures::countHandBacks;
using TitleFixtures::fixture;
using TitleFixtures::storeSession;

// Renders an absent text as a visible marker, so a row can tell "no value" from a value that is
// present but empty.
QString opt(const OptionalText &t)
{
    return t ? *t : QStringLiteral("<none>");
}

// One field of the detail as text, for the table below.
QString field(const SingleDetail &d, const QString &name)
{
    if (name == u"type")
        return opt(d.type);
    if (name == u"title")
        return opt(d.title);
    if (name == u"faName")
        return opt(d.faName);
    if (name == u"plot")
        return opt(d.plot);
    if (name == u"backdropUrl")
        return opt(d.backdropUrl);
    // The pieces are joined in their stored order with nothing removed, so a row sees repeats and
    // ordering. An empty list gives an empty text, not the marker for an absent value.
    if (name == u"genres")
        return d.genres.join(u'|');
    if (name == u"genresText")
        return opt(d.genresText);
    if (name == u"director")
        return opt(d.director);
    if (name == u"writer")
        return opt(d.writer);
    if (name == u"stars")
        return opt(d.stars);
    if (name == u"notices")
        return opt(d.notice1) + u'/' + opt(d.notice2);
    if (name == u"seriesStatus")
        return opt(d.seriesStatus);
    if (name == u"network")
        return opt(d.network);
    if (name == u"broadcastDays")
        return opt(d.broadcastDays);
    // Likes, dislikes, total and satisfaction go into one text, because the last two depend on the
    // first two. "3/1/4/75" reads as 3 likes and 1 dislike, 4 votes, 75 percent.
    if (name == u"votes")
        return QStringLiteral("%1/%2/%3/%4")
            .arg(d.likedCount)
            .arg(d.dislikedCount)
            .arg(d.totalVote)
            .arg(d.satisfaction);
    if (name == u"inWatchlist")
        return d.inWatchlist ? QStringLiteral("true") : QStringLiteral("false");
    if (name == u"seasonLabel")
        return opt(d.seasonLabel);
    if (name == u"episodeLabel")
        return opt(d.episodeLabel);
    if (name == u"commentCount")
        return QString::number(d.commentCount);
    if (name == u"lastComment")
        return opt(d.lastCommentAuthor) + u'/' + opt(d.lastCommentText);
    // Each person becomes name, role and photo with colons between, and people are separated by
    // bars. A missing role or photo shows as the marker, so a person with only a name is still
    // visible.
    if (name == u"cast") {
        QStringList out;
        for (const auto &c : d.cast)
            out << c.name + u':' + opt(c.role) + u':' + opt(c.photoUrl);
        return out.join(u'|');
    }
    if (name == u"related") {
        QStringList out;
        for (const auto &r : d.related)
            out << QString::number(r.postId) + u':' + r.title + u':' + opt(r.genre);
        return out.join(u'|');
    }
    if (name == u"lists") {
        QStringList out;
        for (const auto &l : d.includedLists) {
            QStringList previews;
            for (const auto &p : l.previews)
                previews << opt(p.posterUrl);
            out << QString::number(l.listId) + u':' + l.title + u':' + previews.join(u',');
        }
        return out.join(u'|');
    }
    // Ends the whole run on a misspelt name, which could otherwise look like an ordinary mismatch.
    // As qFatal does not return, the function needs no return value after it.
    qFatal("unknown field %s", qPrintable(name));
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs the tests in the order they are
// declared. A _data slot is matched by name, so it need not stand directly before its test.
class TestSingleService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sessionDecidesUserIdAndHeaders_data();
    void sessionDecidesUserIdAndHeaders();
    void failuresAreMappedAndClientDisposed_data();
    void failuresAreMappedAndClientDisposed();
    void serviceDestroyedWhileRequestRuns();
    void sharedApiServiceCarriesTheRequests();
    void friendlyMessages_data();
    void hugeVoteCounts_data();
    void hugeVoteCounts();
    void friendlyMessages();
    void detailFields_data();
    void detailFields();
    void sampleApiServesEveryTitle();
};

void TestSingleService::sessionDecidesUserIdAndHeaders_data()
{
    QTest::addColumn<qint64>("storedUser");
    QTest::addColumn<QString>("expectedUser");
    QTest::addColumn<bool>("headers");
    // User 0 means that no session is stored. The query is still expected to carry userID, with
    // the value 0, while the two session headers stay empty.
    QTest::newRow("no stored session") << qint64(0) << "0" << false;
    QTest::newRow("valid session") << qint64(42) << "42" << true;
}

void TestSingleService::sessionDecidesUserIdAndHeaders()
{
    QFETCH(qint64, storedUser);
    QFETCH(QString, expectedUser);
    QFETCH(bool, headers);
    TestHome home;
    // The session is written after TestHome has been set up and before the service exists, so the
    // request below already finds it.
    if (storedUser > 0)
        storeSession(storedUser, QStringLiteral("tok-1"));
    ScriptedServer server;
    server.script("GET", "/single", {Reply::json(200, R"({"result":{"title":"T"}})")});
    SingleService service;
    int disposed = 0;
    // Replaces the service's source of clients with one that counts hand-backs. A successful call
    // must give back its client exactly once: 0 would mean a client left open, 2 a double
    // disposal.
    service.ownApi = countHandBacks([&disposed] { ++disposed; });
    const SingleDetail d = TestTasks::run(service.fetchSingle(server.baseUrl(), 101));
    QCOMPARE(d.title, OptionalText(QStringLiteral("T")));
    QCOMPARE(disposed, 1);

    const auto reqs = server.requestsTo("/single");
    QCOMPARE(reqs.size(), 1);
    QCOMPARE(reqs[0].method, QStringLiteral("GET"));
    QCOMPARE(reqs[0].body, QByteArray());
    // The count and the positions are both fixed: userID first, postID second and nothing else. A
    // further parameter or a changed order fails here.
    QCOMPARE(reqs[0].queryItems.size(), 2);
    QCOMPARE(reqs[0].queryItems[0], qMakePair(QStringLiteral("userID"), expectedUser));
    QCOMPARE(reqs[0].queryItems[1], qMakePair(QStringLiteral("postID"), QStringLiteral("101")));
    // The header value must be the same user id as in the query. Without a session the expected
    // value is an empty byte array.
    QCOMPARE(reqs[0].header("x-qz-user-id"), headers ? QByteArray("42") : QByteArray());
    QCOMPARE(reqs[0].header("x-qz-session"), headers ? QByteArray("tok-1") : QByteArray());
}

void TestSingleService::failuresAreMappedAndClientDisposed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("badBase");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    // Every row names both the code and the message, because the same code can carry different
    // messages, as the parse failures below do.
    QTest::newRow("server error") << 500 << QByteArray("{}") << false << "HTTP_500"
                                  << "سرور در دریافت اطلاعات سینگل پاسخ مناسب نداد.";
    // A body that is no JSON at all and valid JSON of the wrong shape share one code but differ in
    // message: the first could not be processed, the second held no complete title.
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << "SINGLE_PARSE_ERROR"
                              << "پاسخ سینگل قابل پردازش نبود.";
    QTest::newRow("JSON array") << 200 << QByteArray("[1,2]") << false << "SINGLE_PARSE_ERROR"
                                << "اطلاعات کامل عنوان دریافت نشد.";
    QTest::newRow("JSON text") << 200 << QByteArray("\"x\"") << false << "SINGLE_PARSE_ERROR"
                               << "اطلاعات کامل عنوان دریافت نشد.";
    // The status and body in this row play no part, since the base does not point at the scripted
    // server. What counts is that a refused base still ends in a mapped failure.
    QTest::newRow("bad base") << 200 << QByteArray("{}") << true << "API_BASE_REQUIRED"
                              << "دریافت اطلاعات کامل عنوان انجام نشد.";
}

void TestSingleService::failuresAreMappedAndClientDisposed()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, badBase);
    QFETCH(QString, code);
    QFETCH(QString, message);
    TestHome home;
    ManualScheduler clock(true); // retries of the GET cost no real time
    ScriptedServer server;
    server.script("GET", "/single", {Reply::json(status, body)});
    SingleService service;
    int disposed = 0;
    service.ownApi = countHandBacks([&disposed] { ++disposed; });
    // The ftp scheme makes the base unusable although it is otherwise a well-formed address.
    const QString base = badBase ? QStringLiteral("ftp://127.0.0.1") : server.baseUrl();
    try {
        TestTasks::run(service.fetchSingle(base, 5));
        // QFAIL records the failure and leaves the test, so a fetch that wrongly succeeds does not
        // go on to the checks after the block.
        QFAIL("no failure");
    } catch (const TarvioApiException &f) {
        QCOMPARE(f.code, code);
        QCOMPARE(f.message, message);
    }
    // The client must also go back when the call throws, and that includes the row where the base
    // itself is refused.
    QCOMPARE(disposed, 1);
    // The service is unchanged and can be called again.
    server.script("GET", "/single", {Reply::json(200, "{}")});
    // A refused base would throw again, this time outside the try block, so that row skips the
    // second call. For the others an empty JSON object is enough to succeed, unlike the array and
    // the text above.
    if (!badBase) {
        TestTasks::run(service.fetchSingle(base, 5));
        QCOMPARE(disposed, 2);
    }
}

// A title page closed while its request is on its way destroys its service: the request still ends
// with its answer and disposes its client.
void TestSingleService::serviceDestroyedWhileRequestRuns()
{
    TestHome home;
    ScriptedServer server;
    ScriptedServer::Reply slow = Reply::json(200, R"({"result":{"title":"Late"}})");
    // The delay holds the answer back long enough for the service to be destroyed while the
    // request is still open.
    slow.delayBeforeHead = std::chrono::milliseconds(150);
    server.script("GET", "/single", {slow});
    int disposed = 0;
    auto service = std::make_unique<SingleService>();
    service->ownApi = countHandBacks([&disposed] { ++disposed; });
    // A QCoro task starts running as soon as it is created, so the call is already under way when
    // the service goes away on the next line.
    QCoro::Task<SingleDetail> pending = service->fetchSingle(server.baseUrl(), 5);
    service.reset();
    // The coroutine now has to finish without its service. Whatever it needs after its first
    // suspension, including the hand-back of the client, must therefore not be reached through the
    // destroyed object.
    const SingleDetail detail = TestTasks::run(std::move(pending));
    QCOMPARE(detail.title, OptionalText(QStringLiteral("Late")));
    QCOMPARE(disposed, 1);
}

// Given the screen's shared API service, the operations send through its client: no client of their
// own is made or disposed, the requests and failures are the same, and the shared client stays open.
void TestSingleService::sharedApiServiceCarriesTheRequests()
{
    TestHome home;
    storeSession(42, QStringLiteral("tok-1"));
    ManualScheduler clock(true);
    ScriptedServer server;
    // The first call gets the title and the second the server error, so success and failure both
    // pass through the shared client.
    server.script("GET", "/single", {Reply::json(200, R"({"result":{"title":"T"}})"), Reply::json(500, "{}")});
    server.script("GET", "/getPlaySet", {Reply::json(404, "{}")});
    server.script("GET", "/userData", {Reply::json(200, R"({"quality":"720"})")});
    // Kept as a plain pointer so that the test can still ask isClosed() once the client built
    // around it has been moved into the API service.
    auto *http = new HttpClient();
    auto client = std::make_unique<TarvioApiClient>(http);
    auto api = std::make_shared<DesktopApiService>(std::move(client));
    // The test and the service both hold the API service. The test's own reference lets it look at
    // the shared client after the title service is gone.
    auto service = std::make_unique<SingleService>(PersistedStateStore(), api);
    int disposed = 0;
    // The counter is installed although it must never move: any hand-back would show that an
    // operation had made a client of its own despite the shared one.
    service->ownApi = countHandBacks([&disposed] { ++disposed; });

    QCOMPARE(TestTasks::run(service->fetchSingle(server.baseUrl(), 101)).title, OptionalText(QStringLiteral("T")));
    // The failure must look the same as with a client of the service's own: the same code and the
    // same message as the server error row above.
    try {
        TestTasks::run(service->fetchSingle(server.baseUrl(), 101));
        QFAIL("no failure");
    } catch (const TarvioApiException &f) {
        QCOMPARE(f.code, QStringLiteral("HTTP_500"));
        QCOMPARE(f.message, QStringLiteral("سرور در دریافت اطلاعات سینگل پاسخ مناسب نداد."));
    }
    // The play settings move to the second route on the same client.
    QVERIFY(TestTasks::run(service->fetchPlayset(server.baseUrl())).has_value());
    // Exactly one request per route: the 404 is not asked again but sends the call on to
    // /userData. That second request must carry the session header as well.
    QCOMPARE(server.requestsTo("/getPlaySet").size(), 1);
    QCOMPARE(server.requestsTo("/userData").size(), 1);
    QCOMPARE(server.requestsTo("/userData")[0].header("x-qz-session"), QByteArray("tok-1"));

    const auto reqs = server.requestsTo("/single");
    // Only a lower bound, because a GET that meets a server error may be repeated. The checks
    // below look at the first request, which is the successful one.
    QVERIFY(reqs.size() >= 2);
    QCOMPARE(reqs[0].method, QStringLiteral("GET"));
    QCOMPARE(reqs[0].queryItems[0], qMakePair(QStringLiteral("userID"), QStringLiteral("42")));
    QCOMPARE(reqs[0].queryItems[1], qMakePair(QStringLiteral("postID"), QStringLiteral("101")));
    QCOMPARE(reqs[0].header("x-qz-user-id"), QByteArray("42"));

    // A page closed while its request runs: the shared service lives on with the request.
    server.script("GET", "/single", {Reply::json(200, R"({"result":{"title":"Late"}})")});
    // The task is started before the service is destroyed, as in the test above, but here the
    // client belongs to an API service that outlives the page.
    QCoro::Task<SingleDetail> pending = service->fetchSingle(server.baseUrl(), 5);
    service.reset();
    QCOMPARE(TestTasks::run(std::move(pending)).title, OptionalText(QStringLiteral("Late")));
    // After two finished fetches, one failed fetch and the play settings, nothing was handed back
    // and the client is still open. Closing it is left to the owner of the API service, which the
    // test does next.
    QCOMPARE(disposed, 0);
    QVERIFY(!http->isClosed());
    TestTasks::run(api->dispose());
    // The client given is the one the requests went through: disposing the service closes it.
    QVERIFY(http->isClosed());
}

void TestSingleService::friendlyMessages_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    // The zero-width non-joiner is invisible in an editor, so it is written as an escape and
    // joined in. The messages are compared exactly, and leaving it out would fail the row.
    const QString zwnj = QStringLiteral("\u200C");
    // A timeout belongs to the network group, whose message asks the user to try again. Each topic
    // has its own wording for the same group.
    QTest::newRow("comments timeout") << "comments"
                                      << "NETWORK_TIMEOUT"
                                      << "ارتباط با بخش دیدگاه" + zwnj + "ها برقرار نشد. دوباره تلاش کنید.";
    QTest::newRow("comments 500") << "comments"
                                  << "HTTP_500"
                                  << "سرور در دریافت/ارسال دیدگاه پاسخ مناسب نداد.";
    // The code begins with NETWORK_ like the timeout, yet it gets the general message of the
    // topic. The prefix alone therefore does not decide the group.
    QTest::newRow("comments permission") << "comments"
                                         << "NETWORK_PERMISSION_DENIED"
                                         << "عملیات دیدگاه" + zwnj + "ها انجام نشد.";
    QTest::newRow("vote retry") << "vote"
                                << "NETWORK_RETRY_EXHAUSTED"
                                << "ثبت رای با خطای شبکه مواجه شد. دوباره تلاش کنید.";
    // A failed secure connection counts as a network failure and gets the retry wording, not the
    // general one.
    QTest::newRow("detail secure connection refused")
        << "detail"
        << "NETWORK_TLS_ERROR"
        << "دریافت اطلاعات سینگل با خطای شبکه مواجه شد. دوباره تلاش کنید.";
    QTest::newRow("vote 404") << "vote"
                              << "HTTP_404"
                              << "سرور در ثبت رای پاسخ مناسب نداد.";
    QTest::newRow("vote permission") << "vote"
                                     << "NETWORK_PERMISSION_DENIED"
                                     << "ثبت رای انجام نشد.";
    QTest::newRow("download socket") << "download"
                                     << "NETWORK_SOCKET_ERROR"
                                     << "دریافت باکس دانلود با خطای شبکه مواجه شد. دوباره تلاش کنید.";
    // Together with the 500 and 404 rows this shows that different HTTP statuses lead to the same
    // kind of message, the one that blames the server's answer.
    QTest::newRow("download 502") << "download"
                                  << "HTTP_502"
                                  << "سرور در دریافت باکس دانلود پاسخ مناسب نداد.";
    // A code that is neither a network nor an HTTP failure ends at the general message of its
    // topic.
    QTest::newRow("download base") << "download"
                                   << "API_BASE_REQUIRED"
                                   << "دریافت لینک" + zwnj + "های دانلود انجام نشد.";
    QTest::newRow("detail http layer") << "detail"
                                       << "NETWORK_HTTP_ERROR"
                                       << "دریافت اطلاعات سینگل با خطای شبکه مواجه شد. دوباره تلاش کنید.";
    QTest::newRow("detail permission") << "detail"
                                       << "NETWORK_PERMISSION_DENIED"
                                       << "دریافت اطلاعات کامل عنوان انجام نشد.";
    // The lower-case spelling of the timeout code is not recognised and falls through to the
    // general message, so callers must pass codes exactly as they are defined.
    QTest::newRow("codes compare exactly") << "detail"
                                           << "network_timeout"
                                           << "دریافت اطلاعات کامل عنوان انجام نشد.";
}

void TestSingleService::friendlyMessages()
{
    QFETCH(QString, function);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QCOMPARE(SingleServiceProbe::friendly(function, code), message);
}

void TestSingleService::detailFields_data()
{
    QTest::addColumn<QString>("fixtureName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The Persian comma and a space, the separator expected wherever several names are joined into
    // one text.
    const QString sep = QStringLiteral("\u060C ");
    // "result" wins over "data"; key chains take the first non-blank text.
    QTest::newRow("result: kind") << "detail-result.json"
                                  << "type"
                                  << "series";
    QTest::newRow("result: title chain") << "detail-result.json"
                                         << "title"
                                         << "Dark";
    QTest::newRow("result: Persian name") << "detail-result.json"
                                          << "faName"
                                          << "دارک";
    QTest::newRow("result: plot") << "detail-result.json"
                                  << "plot"
                                  << "A plot";
    QTest::newRow("result: backdrop") << "detail-result.json"
                                      << "backdropUrl"
                                      << "https://img.example/bg.jpg";
    // The repeated genre is expected to survive here, while the detail-data.json rows below expect
    // repeats to be gone. The joined genre text follows the list in both cases.
    QTest::newRow("result: genres keep repeats") << "detail-result.json"
                                                 << "genres"
                                                 << "Drama|Crime|Drama";
    QTest::newRow("result: genres text") << "detail-result.json"
                                         << "genresText"
                                         << "Drama" + sep + "Crime" + sep + "Drama";
    QTest::newRow("result: directors joined") << "detail-result.json"
                                              << "director"
                                              << "Baran bo Odar" + sep + "Jantje Friese";
    // No writers must give an absent value. An empty text would be present and show up here as
    // nothing at all instead of the marker.
    QTest::newRow("result: empty writers") << "detail-result.json"
                                           << "writer"
                                           << "<none>";
    // A status that ends the search gives no status at all. This differs from the containers rows
    // further down, where an unusable value is passed over and the next key is tried.
    QTest::newRow("result: status null stops") << "detail-result.json"
                                               << "seriesStatus"
                                               << "<none>";
    QTest::newRow("result: network dash stops") << "detail-result.json"
                                                << "network"
                                                << "<none>";
    QTest::newRow("result: days list") << "detail-result.json"
                                       << "broadcastDays"
                                       << "Friday";
    // No rounding is needed here: 3 likes out of 3 + 1 votes make 75 percent.
    QTest::newRow("result: 3 likes 1 dislike") << "detail-result.json"
                                               << "votes"
                                               << "3/1/4/75";
    QTest::newRow("result: Watchlist yes") << "detail-result.json"
                                           << "inWatchlist"
                                           << "true";
    // A Persian digit gives no season label at all, whereas the plain number in the data rows
    // becomes one. The episode row below keeps the leading zero of its number.
    QTest::newRow("result: Persian season digit") << "detail-result.json"
                                                  << "seasonLabel"
                                                  << "<none>";
    QTest::newRow("result: episode token") << "detail-result.json"
                                           << "episodeLabel"
                                           << "قسمت 08";
    QTest::newRow("result: comment count") << "detail-result.json"
                                           << "commentCount"
                                           << "4";
    QTest::newRow("result: last comment") << "detail-result.json"
                                          << "lastComment"
                                          << "Sara/Great";
    QTest::newRow("result: cast") << "detail-result.json"
                                  << "cast"
                                  << "Louis:Jonas:https://img.example/l.jpg";
    // The second entry has a genre of "5", so a number in that place is shown as text and not
    // dropped.
    QTest::newRow("result: related") << "detail-result.json"
                                     << "related"
                                     << "7:Seven:Drama" + sep + "Crime|10:Ten:5";
    QTest::newRow("result: lists") << "detail-result.json"
                                   << "lists"
                                   << "3:Mine:p1,<none>";
    // "result" is a text: "data" is read.
    QTest::newRow("data: title") << "detail-data.json"
                                 << "title"
                                 << "Inception";
    QTest::newRow("data: genres de-duplicated") << "detail-data.json"
                                                << "genres"
                                                << "Drama|Crime|Sci-Fi";
    QTest::newRow("data: genres text") << "detail-data.json"
                                       << "genresText"
                                       << "Drama" + sep + "Crime" + sep + "Sci-Fi";
    QTest::newRow("data: no directors") << "detail-data.json"
                                        << "director"
                                        << "<none>";
    QTest::newRow("data: status 1 stops") << "detail-data.json"
                                          << "seriesStatus"
                                          << "<none>";
    // One like out of 1 + 7 votes is 12.5 percent, and the half goes up to 13. Cutting off the
    // fraction would give 12.
    QTest::newRow("data: 12.5 rounds up") << "detail-data.json"
                                          << "votes"
                                          << "1/7/8/13";
    QTest::newRow("data: season number") << "detail-data.json"
                                         << "seasonLabel"
                                         << "فصل 2";
    QTest::newRow("data: Watchlist true") << "detail-data.json"
                                          << "inWatchlist"
                                          << "true";
    // Neither wrapper: the root.
    QTest::newRow("root: title") << "detail-root.json"
                                 << "title"
                                 << "Root title";
    // One like out of 3 votes could never give 250, so this figure is taken from the body as it
    // stands and not limited to 100. A share worked out from the counts behaves differently, as
    // the huge vote rows show.
    QTest::newRow("root: satisfaction unclamped") << "detail-root.json"
                                                  << "votes"
                                                  << "1/2/3/250";
    // The spelling of the key matters: the lower-case form is not read, and the flag stays false.
    QTest::newRow("root: lower-case watchlist") << "detail-root.json"
                                                << "inWatchlist"
                                                << "false";
    QTest::newRow("root: last comment text") << "detail-root.json"
                                             << "lastComment"
                                             << "<none>/<none>";
    QTest::newRow("root: status dash") << "detail-root.json"
                                       << "seriesStatus"
                                       << "<none>";
    // A list, an object or a flag where a text belongs is no text: the key counts as absent (a key
    // chain goes on to its next key), a list's pieces that are no texts are left out.
    QTest::newRow("containers: kind") << "detail-containers.json"
                                      << "type"
                                      << "<none>";
    // The unusable title is passed over and a later key of the chain supplies the text, so one odd
    // value does not leave the page without a title.
    QTest::newRow("containers: title chain goes on") << "detail-containers.json"
                                                     << "title"
                                                     << "Player title";
    QTest::newRow("containers: Persian name") << "detail-containers.json"
                                              << "faName"
                                              << "<none>";
    QTest::newRow("containers: plot chain goes on") << "detail-containers.json"
                                                    << "plot"
                                                    << "The plot";
    // Only the piece that is a text remains; the other pieces vanish without emptying the whole
    // list.
    QTest::newRow("containers: genres") << "detail-containers.json"
                                        << "genres"
                                        << "Crime";
    QTest::newRow("containers: director") << "detail-containers.json"
                                          << "director"
                                          << "<none>";
    QTest::newRow("containers: writers") << "detail-containers.json"
                                         << "writer"
                                         << "Writer One";
    QTest::newRow("containers: stars") << "detail-containers.json"
                                       << "stars"
                                       << "<none>";
    QTest::newRow("containers: network chain goes on") << "detail-containers.json"
                                                       << "network"
                                                       << "Channel 4";
    QTest::newRow("containers: notices") << "detail-containers.json"
                                         << "notices"
                                         << "<none>/<none>";
    // Author and text are judged separately: losing the author does not discard the comment
    // itself.
    QTest::newRow("containers: last comment") << "detail-containers.json"
                                              << "lastComment"
                                              << "<none>/Fine";
    // A name is enough to keep a person in the cast. The unusable role and photo become absent
    // instead of removing the entry.
    QTest::newRow("containers: cast") << "detail-containers.json"
                                      << "cast"
                                      << "Louis:<none>:<none>";
    QTest::newRow("containers: related") << "detail-containers.json"
                                         << "related"
                                         << "10:Ten:Drama";
    // With no votes the satisfaction is 0, so the empty total must not be used as a divisor.
    QTest::newRow("empty: votes") << "detail-empty.json"
                                  << "votes"
                                  << "0/0/0/0";
    QTest::newRow("empty: genres text") << "detail-empty.json"
                                        << "genresText"
                                        << "<none>";
    // An empty cast joins to an empty text, since there is no entry that could show the marker.
    QTest::newRow("empty: cast") << "detail-empty.json"
                                 << "cast"
                                 << "";
}

void TestSingleService::detailFields()
{
    QFETCH(QString, fixtureName);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // Each row parses its fixture afresh and looks at one member only, so a failing row names
    // exactly the value that is wrong.
    const SingleDetail d = SingleServiceProbe::parseSingle(QString::fromUtf8(fixture(fixtureName)));
    QCOMPARE(field(d, name), expected);
}

void TestSingleService::sampleApiServesEveryTitle()
{
    TestHome home;
    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server server(options);
    // The port is chosen at run time, so the base address can only be asked for after the start.
    QVERIFY(server.start() > 0);
    const QString base = QString::fromStdString(server.baseUrl());
    // The session is stored for this very server, so it has to be running first, and the service
    // created below then finds the session.
    TitleFixtures::storeSampleSession(server, 42, "sample-token");
    SingleService service;
    // Ids up to 108 are films and those from 201 are series; the comparisons with 200 in the loop
    // rest on that split.
    for (qint64 id : {101, 102, 103, 104, 105, 106, 107, 108, 201, 202, 203}) {
        const SingleDetail d = TestTasks::run(service.fetchSingle(base, id));
        QVERIFY(d.title);
        // The picture must have a full address on the sample server itself. The optional is tested
        // first, because reading an absent one is undefined.
        QVERIFY(d.posterUrl && d.posterUrl->startsWith(base));
        QVERIFY(!d.cast.isEmpty());
        QVERIFY(d.cast[0].photoUrl && d.cast[0].photoUrl->startsWith(base));
        QVERIFY(!d.related.isEmpty());
        // Prints the id, as the loop runs inside a single test and a bare failure would not tell
        // which title it was.
        QVERIFY2(!d.includedLists.isEmpty(), qPrintable(QString::number(id)));
        QCOMPARE(d.type, OptionalText(id > 200 ? QStringLiteral("series") : QStringLiteral("post")));
        if (id > 200)
            QCOMPARE(d.seasonLabel, OptionalText(QStringLiteral("فصل 2")));
    }
    // An id outside the list must end in a mapped 404 failure, not in an empty detail.
    try {
        TestTasks::run(service.fetchSingle(base, 999));
        QFAIL("unknown title");
    } catch (const TarvioApiException &f) {
        QCOMPARE(f.code, QStringLiteral("HTTP_404"));
    }
}

void TestSingleService::hugeVoteCounts_data()
{
    // Counts are read within 0..1,000,000,000; the total adds likes and dislikes only when absent.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("votes");
    // The largest 64-bit value is cut to 1,000,000,000 on both sides before they are added. The
    // sum of 2,000,000,000 is not cut again and still fits a 32-bit int, and equal sides give 50.
    QTest::newRow("largest integers") << R"({"likedCount": 9223372036854775807, "dislikedCount": 9223372036854775807})"
                                      << "1000000000/1000000000/2000000000/50";
    // The total of 2 is given and therefore kept, though it is smaller than the likes. The share
    // worked out from the two would be far above 100 and is held at 100.
    QTest::newRow("huge likes, small total") << R"({"likedCount": 9223372036854775807, "totalVote": 2})"
                                             << "1000000000/0/2/100";
    // The given total is cut like the counts and not replaced by their sum. Three likes out of
    // 1,000,000,000 round to 0 percent.
    QTest::newRow("huge total given")
        << R"({"likedCount": 3, "dislikedCount": 9223372036854775807, "totalVote": 9223372036854775807})"
        << "3/1000000000/1000000000/0";
    // A negative count becomes 0 before the sum is made, so the total is 0 + 2 = 2 and not -2.
    QTest::newRow("negative counts") << R"({"likedCount": -4, "dislikedCount": 2})"
                                     << "0/2/2/0";
}

void TestSingleService::hugeVoteCounts()
{
    QFETCH(QString, body);
    QFETCH(QString, votes);
    // The bodies have neither wrapper, so the counts are read from the root object, and all four
    // figures are compared at once through field().
    QCOMPARE(field(SingleServiceProbe::parseSingle(body), QStringLiteral("votes")), votes);
}

// The service tests need an event loop for their requests but no window system, so a core
// application is enough.
QTEST_GUILESS_MAIN(TestSingleService)
#include "tst_single_service.moc"
