/*
 * Starts the sample API service, talks to it over HTTP and checks its answers: signing, catalogue
 * queries, accounts, sessions kept in a state file, and ranged downloads. Most cases go through
 * SampleCalls, which runs a service, signs each request with TarvioApiClient and hands back parsed
 * JSON; a plain HttpClient is used where the status, headers or bytes themselves matter. Three
 * cases start a child process instead or as well, either the stand-alone program or the drawing
 * script. Each case sets up its own service, so accounts and sessions do not pass from one case to
 * another. A service takes over earlier state just where a case gives it the same state file.
 */
#include "core/json/json_text.h"
#include "core/network/tarvio_api_client.h"
#include "core/network/tarvio_api_exception.h"
#include "run_task.h"
#include "wait_for.h"
#include "sample_api.h"
#include "scripted_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data is not a test: it fills the table for the slot of the same name without the ending, which
// then runs once for each row.
class TestSampleApi : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answersSignedRefusesUnsigned();
    void portInUseIsRefused();
    void readyFileOnlyFromTheProcessHoldingThePort();
    void hostileModeKeepsEveryAnswerReadable();
    void queryHonoursEachFilter_data();
    void queryHonoursEachFilter();
    void eachAccountHasItsOwnHistory_data();
    void eachAccountHasItsOwnHistory();
    void artistPhotosAreMadeWithThePosters();
    void sessionsSurviveARestart();
    void damagedStateFileIsSetAside_data();
    void damagedStateFileIsSetAside();
    void programKeepsItsStateWhereTold();
    void slowDownloadCanBeWatchedAndResumed();
    void pacedRangesStayInTheFile_data();
    void pacedRangesStayInTheFile();
    void eachEpisodeDownloadsFromItsOwnAddress_data();
    void eachEpisodeDownloadsFromItsOwnAddress();
    void commentsComeInTheirOrder_data();
    void commentsComeInTheirOrder();
    void topChartRanksFollowRatings_data();
    void topChartRanksFollowRatings();
};

namespace {

// Every address-like string in a value, by whether it is a web address.
void collectAddresses(const boost::json::value &v, int &web, int &other)
{
    if (v.is_string()) {
        // The length is passed along because a JSON string may contain a zero byte, and the text
        // must not be cut there.
        const QString s = QString::fromUtf8(v.get_string().data(), qsizetype(v.get_string().size()));
        if (s.startsWith(u"http://") || s.startsWith(u"https://"))
            ++web;
        else if (s.contains(u"://") || s.contains(u"javascript:", Qt::CaseInsensitive) || s.startsWith(u'/')
                 || s.startsWith(u"\\\\"))
            ++other;
    } else if (v.is_object()) {
        // Just the values are followed; an address used as a key would not be counted.
        for (const auto &kv : v.get_object())
            collectAddresses(kv.value(), web, other);
    } else if (v.is_array()) {
        for (const auto &e : v.get_array())
            collectAddresses(e, web, other);
    }
}

// Counts array levels along the first element alone: [[1], 2] gives 2, [] gives 1 and anything
// that is not an array gives 0. Each level takes one more recursive call.
int depth(const boost::json::value &v)
{
    if (v.is_array())
        return 1 + (v.get_array().empty() ? 0 : depth(v.get_array().front()));
    return 0;
}

// A sample service in the test's thread and signed calls to it, signed in or not.
SampleApi::Options quietOptions()
{
    // Also the starting point for cases that need more: they take this copy and set further fields
    // before the service is built from it.
    SampleApi::Options options;
    options.quiet = true;
    return options;
}

// The three members act together: server gives the address, client signs the request and signedIn
// adds the session's headers. A test may copy signedIn out and assign it to another SampleCalls,
// which is how a session is tried against a restarted service.
struct SampleCalls
{
    explicit SampleCalls(const SampleApi::Options &options = quietOptions())
    {
        server = std::make_unique<SampleApi::Server>(options);
        // No port is named here, so the address has to be asked from the server once it runs.
        server->start();
    }

    boost::json::value call(const QString &path, OrderedTextMap query = {},
                            const QString &method = QStringLiteral("GET"), std::optional<QString> body = std::nullopt)
    {
        // The request is sent and waited for here, so calls written one after another also reach
        // the service one after another. A refusal can leave as a TarvioApiException, which
        // status() turns into a number and other callers let through, ending the test.
        SignedRequestInput in;
        in.apiBase = QString::fromStdString(server->baseUrl());
        in.path = path;
        in.method = method;
        in.query = std::move(query);
        in.bodyJson = std::move(body);
        // While signedIn is empty the call is still signed, but belongs to no account.
        in.headers = signedIn;
        return JsonText::parse(TestTasks::run(client.signedRequest(in)));
    }

    // Signs in (registering the account first when asked to); later calls carry the session.
    void signIn(const QString &user, const QString &password, bool registerFirst)
    {
        // Cleared first so that registration and login go out without the earlier account's
        // session, and so that a refused login cannot leave that session in place.
        signedIn.clear();
        // One body serves both registration and login. The values are put into the JSON as they
        // are, so user and password must hold no quote or backslash.
        const QString fields =
            QStringLiteral(R"({"username":"%1","email":"%1@example.com","password":"%2"})").arg(user, password);
        if (registerFirst)
            call(QStringLiteral("/register"), {}, QStringLiteral("POST"), fields);
        const boost::json::value answer = call(QStringLiteral("/login"), {}, QStringLiteral("POST"), fields);
        // Success is told by the token in the answer. A caller learns of a refusal from signedIn
        // being empty, not from a return value.
        if (!answer.as_object().contains("session_token"))
            return; // refused: later calls go signed out
        // The order of the two entries matters: tests read the user id with first().second and the
        // token with last().second.
        signedIn = {{QStringLiteral("x-qz-user-id"), JsonText::textForm(answer.at("userID"))},
                    {QStringLiteral("x-qz-session"), JsonText::textForm(answer.at("session_token"))}};
    }

    // The HTTP status of a signed call (200, or the status of the refusal).
    int status(const QString &path)
    {
        try {
            call(path);
            return 200;
        } catch (const TarvioApiException &e) {
            // A failure that carries no HTTP status becomes -1, which equals none of the codes the
            // tests compare with.
            return e.statusCode.value_or(-1);
        }
    }

    // Declared before client, so it is destroyed after it: members go in reverse order, and the
    // service outlives the client that talks to it.
    std::unique_ptr<SampleApi::Server> server;
    TarvioApiClient client;
    OrderedTextMap signedIn;
};

// "a=1&b=2" as a query map.
OrderedTextMap queryOf(const QString &text)
{
    OrderedTextMap out;
    // Each pair is cut at its first "=": "meta_key[0]=genre" gives the key "meta_key[0]" and the
    // value "genre", and a further "=" stays in the value. A pair without "=" gets an empty value,
    // and empty pairs are dropped. Nothing is percent-decoded here.
    for (const QString &pair : text.split(u'&', Qt::SkipEmptyParts))
        out.append({pair.section(u'=', 0, 0), pair.section(u'=', 1)});
    return out;
}

// The value at a "/"-separated path of object keys, or null.
boost::json::value valueAt(const boost::json::value &root, const QString &path)
{
    // Walks by pointer and copies just the value found at the end, so the result stays usable
    // after root is gone. An empty path gives root itself.
    const boost::json::value *v = &root;
    for (const QString &key : path.split(u'/', Qt::SkipEmptyParts)) {
        // A step into something that is not an object, an array included, ends the walk like a
        // missing key. Both come out as JSON null, as does a null really stored there, so a caller
        // expecting a list checks is_array().
        const auto *o = v->if_object();
        v = o ? o->if_contains(key.toStdString()) : nullptr;
        if (!v)
            return nullptr;
    }
    return *v;
}

} // namespace

// Asks for the same path twice, once through the signing client and once as a bare request, so
// that the refusal points to the signature and not to the path.
void TestSampleApi::answersSignedRefusesUnsigned()
{
    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server server(options);
    QVERIFY(server.start() > 0);
    const QString base = QString::fromStdString(server.baseUrl());

    TarvioApiClient client;
    SignedRequestInput in;
    in.apiBase = base;
    in.path = QStringLiteral("/homePage");
    const QString body = TestTasks::run(client.signedRequest(in));
    QVERIFY(body.startsWith(u'{'));

    HttpClient http;
    QNetworkRequest unsignedRequest(QUrl(base + QStringLiteral("/homePage")));
    const HttpResponse response = TestTasks::run(http.send(unsignedRequest, "GET", QByteArray()));
    QCOMPARE(response.status, 401);
    QVERIFY(response.body.contains("bad_signature"));
}

void TestSampleApi::portInUseIsRefused()
{
    // A second server on a port in use does not start (two listeners would split the requests,
    // and with them the accounts and sessions each one holds).
    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server first(options);
    const int port = first.start();
    QVERIFY(port > 0);
    // The first server has to stay in scope, since it holds the port. The refusal is checked at
    // both entry points: start() answers -1 where it would give the port, and listen() answers
    // false.
    SampleApi::Server second(options);
    QCOMPARE(second.start(port), -1);
    QVERIFY(!second.listen(port));
}

void TestSampleApi::hostileModeKeepsEveryAnswerReadable()
{
    SampleApi::Options options;
    options.quiet = true;
    options.hostile = true;
    // This path comes back inside the hostile title, in the "$(touch" part looked for below. The
    // test itself neither creates nor reads the directory.
    options.hostileProbeDir = "/tmp/probe";
    SampleApi::Server server(options);
    QVERIFY(server.start() > 0);
    TarvioApiClient client;
    // Parsing is part of the check: an answer that JsonText::parse cannot read ends the test at
    // this point.
    const auto get = [&](const QString &path, OrderedTextMap query = {}) {
        SignedRequestInput in;
        in.apiBase = QString::fromStdString(server.baseUrl());
        in.path = path;
        in.query = std::move(query);
        return JsonText::parse(TestTasks::run(client.signedRequest(in)));
    };

    // Lists keep their real addresses and gain hostile ones; single address fields turn hostile.
    const boost::json::value home = get(QStringLiteral("/homePage"));
    int web = 0, other = 0;
    collectAddresses(home, web, other);
    // Without this check a page that held no address at all would pass the next one, as 0 >= 0.
    QVERIFY(web > 0);
    QVERIFY(other >= web);
    // Boost.JSON stops at 32 levels unless told otherwise, so reading this answer at all already
    // takes a higher limit.
    QCOMPARE(depth(home.at("x_unused_nesting")), 900);

    const boost::json::value single =
        get(QStringLiteral("/single"), {{QStringLiteral("postID"), QStringLiteral("101")}});
    const auto &detail = single.at("result").get_object();
    // The field's name is the failure message, which tells the three rounds of the loop apart.
    for (const char *field : {"wallpaper", "thumbnail", "trailer_url"}) {
        const std::string_view address = detail.at(field).get_string();
        QVERIFY2(!address.starts_with("http://") && !address.starts_with("https://"), field);
    }
    // As sent (the client's readers leave the direction controls out).
    const QString title = JsonText::toQString(detail.at("fa_name").get_string());
    // Counted in UTF-8 bytes, the size on the wire. QString::size() counts UTF-16 units, and a
    // Persian letter is one unit but two bytes, so it would give a smaller number.
    QVERIFY(title.toUtf8().size() >= 100 * 1024);
    // One sample of each kind of awkward text: a direction override, a path that climbs, a device
    // name reserved on Windows, a shell command and markup.
    for (const QString &part : {QStringLiteral("\u202E"), QStringLiteral("../"), QStringLiteral("CON"),
                                QStringLiteral("$(touch /tmp/probe/"), QStringLiteral("<b>")})
        QVERIFY2(title.contains(part), qPrintable(part));
    QVERIFY(JsonText::textForm(detail.at("fa_plot")).contains(u"<script>"));
    QCOMPARE(JsonText::textForm(detail.at("type")), QStringLiteral("post")); // words that carry meaning stay
}

void TestSampleApi::readyFileOnlyFromTheProcessHoldingThePort()
{
    // What scripts/run waits for before it points the client at the port: a second sample API
    // on a port in use says so and writes nothing, so the run never takes the other one for its own.
    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server first(options);
    const int taken = first.start();
    QVERIFY(taken > 0);
    QTemporaryDir dir;
    const QString program = QStringLiteral(TARVIO_SAMPLE_API_PATH);
    QProcess refused;
    refused.start(program,
                  {QStringLiteral("--port"), QString::number(taken), QStringLiteral("--quiet"),
                   QStringLiteral("--no-state"), QStringLiteral("--ready-file"),
                   dir.filePath(QStringLiteral("refused"))});
    // The program has to end by itself here; one that kept waiting for the port would use up the
    // ten seconds and fail.
    QVERIFY(refused.waitForFinished(10'000));
    QCOMPARE(refused.exitCode(), 1);
    QVERIFY(refused.readAllStandardError().contains("already in use"));
    // Looked for after the process has ended, so a file written late would be seen too.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("refused"))));

    // The number is settled before the program starts, so that the content of the ready file can
    // be compared with it.
    const int free = ScriptedServer::closedPort();
    QProcess serving;
    serving.start(program,
                  {QStringLiteral("--port"), QString::number(free), QStringLiteral("--quiet"),
                   QStringLiteral("--no-state"), QStringLiteral("--ready-file"),
                   dir.filePath(QStringLiteral("ready"))});
    // Until its start is noticed the process reads as starting, even once it has written the file.
    QVERIFY(serving.waitForStarted(10'000));
    WAIT_FOR_WITH_LIMIT(QFileInfo::exists(dir.filePath(QStringLiteral("ready"))), std::chrono::seconds(10));
    QFile ready(dir.filePath(QStringLiteral("ready")));
    QVERIFY(ready.open(QIODevice::ReadOnly));
    // The file is read as soon as it exists, so the program must have the whole number in it by
    // then. trimmed() lets a line end pass.
    QCOMPARE(ready.readAll().trimmed(), QByteArray::number(free));
    // The file has to appear while the program serves, not on its way out.
    QCOMPARE(serving.state(), QProcess::Running);
    serving.terminate();
    QVERIFY(serving.waitForFinished(10'000));
}

// Each row pairs a query text with the post ids expected, and the lists are compared in sequence,
// so a row fixes the order of the answer as well as its members.
void TestSampleApi::queryHonoursEachFilter_data()
{
    // Over the sample catalogue; without an order the newest come first (ties in catalogue order).
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<qint64>>("postIds");
    QTest::newRow("listID of a public list") << "listID=301" << QList<qint64>{202, 103, 101, 106};
    QTest::newRow("listID of a list a title page names") << "listID=7" << QList<qint64>{102, 201, 104, 107};
    // The archive sends its default kind beside a list id: a list opens with its series too.
    QTest::newRow("listID with the default kind") << "listID=301&post_type=post" << QList<qint64>{202, 103, 101, 106};
    QTest::newRow("listID of a title page's list with the default kind")
        << "listID=7&post_type=post" << QList<qint64>{102, 201, 104, 107};
    QTest::newRow("listID from a list's address") << "listID=303&post_type=post" << QList<qint64>{105, 108};
    // The archive's default kind ("post", sent by a cleared archive and a search) is every title;
    // "series" narrows to series, and "type" names films or series outright.
    QTest::newRow("the archive's default kind")
        << "post_type=post" << QList<qint64>{105, 202, 102, 203, 201, 103, 104, 101, 108, 106, 107};
    QTest::newRow("a search of every kind finds a series") << "post_type=post&str=dark" << QList<qint64>{202};
    QTest::newRow("series") << "post_type=series" << QList<qint64>{202, 203, 201};
    QTest::newRow("films by name") << "post_type=movie&str=the" << QList<qint64>{102, 106};
    // Adding type=post is what narrows the result to films: against the row for the archive's
    // default kind, the series 202, 203 and 201 are gone.
    QTest::newRow("a film list's title search")
        << "post_type=post&type=post" << QList<qint64>{105, 102, 103, 104, 101, 108, 106, 107};
    QTest::newRow("a series list's title search") << "post_type=series&type=series&str=the" << QList<qint64>{203};
    QTest::newRow("actor") << "actor=Leonardo DiCaprio" << QList<qint64>{101};
    QTest::newRow("actor from a director's card, any case") << "actor=christopher nolan" << QList<qint64>{103, 101};
    QTest::newRow("director") << "director=Asghar Farhadi" << QList<qint64>{102, 104};
    QTest::newRow("writer") << "writer=Jantje Friese" << QList<qint64>{202};
    QTest::newRow("min_yaer") << "min_yaer=2016" << QList<qint64>{105, 202, 102, 203};
    QTest::newRow("max_yaer") << "max_yaer=2001" << QList<qint64>{108, 106, 107};
    QTest::newRow("year range") << "min_yaer=2010&max_yaer=2011" << QList<qint64>{104, 101};
    // This row and the next split the catalogue without overlap: ten titles for up8 and the
    // remaining one, 102, for down8 make the eleven of the default kind.
    QTest::newRow("imdbRate up") << "imdbRate=up8" << QList<qint64>{105, 202, 203, 201, 103, 104, 101, 108, 106, 107};
    QTest::newRow("imdbRate down") << "imdbRate=down8&post_type=post" << QList<qint64>{102};
    QTest::newRow("dubbing") << "dubbing=1" << QList<qint64>{105, 202, 203, 103, 101, 108, 106};
    QTest::newRow("k4") << "k4=1" << QList<qint64>{105, 202, 203, 103, 101};
    QTest::newRow("rail's country and type") << "type=movie&country=ایران" << QList<qint64>{102, 104, 107};
    // The index in brackets ties a meta_key to its meta_value and is part of the key's text.
    // Against the row above, the series 201 joins the three films, because post_type=post means
    // every title here.
    QTest::newRow("meta country") << "post_type=post&compare=like&meta_key[0]=country&meta_value[0]=ایران"
                                  << QList<qint64>{102, 201, 104, 107};
    QTest::newRow("meta language") << "compare=like&meta_key[0]=language&meta_value[0]=فارسی"
                                   << QList<qint64>{102, 201, 104, 107};
    QTest::newRow("meta genre of series")
        << "post_type=series&compare=like&meta_key[0]=genre&meta_value[0]=درام" << QList<qint64>{203, 201};
    QTest::newRow("slug of a genre") << "slug=انیمیشن" << QList<qint64>{108};
    // The slug parameter takes a genre's name or this fixed word, which gives the same answer as
    // post_type=series.
    QTest::newRow("slug series") << "slug=series" << QList<qint64>{202, 203, 201};
    QTest::newRow("str, any case") << "str=inter" << QList<qint64>{103};
    QTest::newRow("str in Persian") << "str=فروشنده" << QList<qint64>{102};
    QTest::newRow("order oldest") << "order=oldest&post_type=series" << QList<qint64>{201, 203, 202};
    // The same seven titles as in the dubbing row, now in another sequence.
    QTest::newRow("order imdb_rate") << "order=imdb_rate&dubbing=1&post_type=post"
                                     << QList<qint64>{101, 103, 106, 202, 108, 203, 105};
    // This row and the two after it sort the five titles of the k4 row, so just the order tells
    // the three answers apart.
    QTest::newRow("order imdb_vote") << "order=imdb_vote&k4=1" << QList<qint64>{101, 103, 105, 202, 203};
    QTest::newRow("order tarvio_vote") << "order=tarvio_vote&k4=1" << QList<qint64>{103, 101, 202, 105, 203};
    QTest::newRow("order modified") << "order=modified&k4=1" << QList<qint64>{103, 202, 101, 105, 203};
    QTest::newRow("rail's sort under the default order")
        << "sort=imdb&type=series&order=newest" << QList<qint64>{202, 203, 201};
    // Three series at two to a page leave one for page 2. It is the last in newest-first order, so
    // sorting has to come before the cut into pages.
    QTest::newRow("paging") << "per_page=2&page=2&post_type=series" << QList<qint64>{201};
}

void TestSampleApi::queryHonoursEachFilter()
{
    QFETCH(QString, query);
    QFETCH(QList<qint64>, postIds);
    SampleCalls sample;
    OrderedTextMap map = queryOf(query);
    // Rows that do not test paging ask for 40 titles, more than the eleven of the longest list
    // expected, so that no answer is cut by a page size. The paging row brings its own value and
    // must not get a second one.
    if (!query.contains(u"per_page"))
        map.append({QStringLiteral("per_page"), QStringLiteral("40")});
    const boost::json::value answer = sample.call(QStringLiteral("/query"), map);
    QList<qint64> found;
    // to_number accepts a signed, unsigned or floating JSON number as long as the value fits
    // exactly, where as_int64 would insist on one kind.
    for (const auto &item : answer.at("data").as_array())
        found.append(item.at("postID").to_number<qint64>());
    QCOMPARE(found, postIds);
}

void TestSampleApi::eachAccountHasItsOwnHistory_data()
{
    QTest::addColumn<QString>("path");
    // The answers wrap their lists differently, so each row names the place of its list as a path
    // for valueAt.
    QTest::addColumn<QString>("at");
    QTest::newRow("tickets") << "/tickets"
                             << "data";
    QTest::newRow("content requests") << "/getRequests"
                                      << "items";
    QTest::newRow("payments") << "/paymentHistory"
                              << "data/items";
    QTest::newRow("notices") << "/userPanelData"
                             << "data/notifications/items";
}

void TestSampleApi::eachAccountHasItsOwnHistory()
{
    QFETCH(QString, path);
    QFETCH(QString, at);
    SampleCalls sample;
    sample.signIn(QStringLiteral("demo"), QStringLiteral("tarvio123"), false);
    const boost::json::value demo = valueAt(sample.call(path), at);
    // The demo account must have some history; with an empty one the comparison with the new
    // account would prove nothing.
    QVERIFY(demo.is_array() && !demo.as_array().empty());

    // Registered on the same running service, so both accounts exist side by side when the lists
    // are compared.
    sample.signIn(QStringLiteral("newcomer"), QStringLiteral("secret123"), true);
    const boost::json::value mine = valueAt(sample.call(path), at);
    QVERIFY(mine.is_array());
    QVERIFY2(mine != demo, boost::json::serialize(mine).c_str());
    // Notices are the exception to the empty list: a new account may have some from the start, so
    // the check is that the demo's text, Persian for "15 days", is missing.
    if (path == u"/userPanelData") // a notice of its own, not the demo's days left
        QVERIFY(boost::json::serialize(mine).find("۱۵ روز") == std::string::npos);
    else
        QVERIFY(mine.as_array().empty());

    // What the new account adds stays its own.
    if (path == u"/tickets") {
        // Of the four rows this one also writes, then looks from both sides: the new account sees
        // its one ticket, and the demo's list equals the copy taken before the ticket was sent.
        sample.call(QStringLiteral("/sendTickets"), {}, QStringLiteral("POST"),
                    QStringLiteral(R"({"titleTicket":"تیکت تازه","depart":1,"textTicket":"متن تیکت تازه"})"));
        QCOMPARE(valueAt(sample.call(path), at).as_array().size(), size_t(1));
        sample.signIn(QStringLiteral("demo"), QStringLiteral("tarvio123"), false);
        QCOMPARE(valueAt(sample.call(path), at), demo);
    }
}

void TestSampleApi::artistPhotosAreMadeWithThePosters()
{
    // The set-up's drawing script makes the photos the artists directory names, beside the posters.
    QTemporaryDir media;
    const QString catalogue = media.filePath(QStringLiteral("catalogue.json"));
    QFile file(catalogue);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The catalogue names one title and no artist, so the photos checked below cannot depend on
    // what it lists.
    file.write(R"({"titles": [{"id": 1, "title": "One"}]})");
    // Closed before the script starts, so that the text is in the file and no longer in QFile's
    // buffer.
    file.close();
    QProcess draw;
    draw.start(QStringLiteral(TARVIO_SOURCE_DIR "/tools/sample_api/make_posters.sh"),
               {catalogue, media.filePath(QStringLiteral("m"))});
    // Drawing gets two minutes, since QProcess would otherwise give up waiting after 30 seconds.
    QVERIFY(draw.waitForFinished(120'000));
    QCOMPARE(draw.exitCode(), 0);
    // It says that it draws only when it does: a second run finds every picture there.
    QCOMPARE(draw.readAllStandardOutput(),
             QByteArray("setup: drawing the sample catalogue's posters that are missing\n"));
    draw.start(QStringLiteral(TARVIO_SOURCE_DIR "/tools/sample_api/make_posters.sh"),
               {catalogue, media.filePath(QStringLiteral("m"))});
    QVERIFY(draw.waitForFinished(120'000));
    QCOMPARE(draw.exitCode(), 0);
    QCOMPARE(draw.readAllStandardOutput(), QByteArray());

    SampleApi::Options options;
    options.quiet = true;
    // The folder the script has just filled, so that the addresses in the directory's answer lead
    // to those pictures.
    options.mediaDir = media.filePath(QStringLiteral("m")).toStdString();
    SampleApi::Server server(options);
    QVERIFY(server.start() > 0);
    TarvioApiClient directory;
    SignedRequestInput in;
    in.apiBase = QString::fromStdString(server.baseUrl());
    in.path = QStringLiteral("/artistsApp");
    const boost::json::value artists = JsonText::parse(TestTasks::run(directory.signedRequest(in)));
    // A set, because the number of different photos counts and each needs to be fetched just once.
    QSet<QString> photos;
    for (const auto &a : artists.at("data").at("items").as_array())
        photos.insert(JsonText::textForm(a.at("profile")));
    QCOMPARE(photos.size(), 4);
    HttpClient http;
    for (const QString &photo : photos) {
        const HttpResponse response = TestTasks::run(http.send(QNetworkRequest(QUrl(photo)), "GET", QByteArray()));
        QCOMPARE(response.status, 200);
        // A PNG of 240 × 300: the signature, then the header chunk's width and height.
        QVERIFY2(response.body.startsWith("\x89PNG\r\n\x1a\n"), qPrintable(photo));
        // The signature takes 8 bytes, the chunk's length 4 and its type 4, so the width starts at
        // byte 16 and the height at byte 20. PNG stores both with the high byte first.
        QCOMPARE(qFromBigEndian<quint32>(response.body.constData() + 16), 240u);
        QCOMPARE(qFromBigEndian<quint32>(response.body.constData() + 20), 300u);
    }
}

// Four services run in turn. The first writes the state file, the second reads it and signs the
// demo account out, the third reads what that left, and the last one has no file at all.
void TestSampleApi::sessionsSurviveARestart()
{
    // A state file, as the sample_api program keeps in the build folder: what scripts/run signs in
    // with is still signed in after the next start.
    QTemporaryDir dir;
    SampleApi::Options options = quietOptions();
    options.stateFile = dir.filePath(QStringLiteral("state.json")).toStdString();
    OrderedTextMap demoSession, newcomerSession;
    QString newcomerId;
    {
        // The inner scope ends the first service before the file is examined and before the second
        // service opens it, so no two services use the file at once.
        SampleCalls first(options);
        first.signIn(QStringLiteral("demo"), QStringLiteral("tarvio123"), false);
        QCOMPARE(first.status(QStringLiteral("/userData")), 200);
        demoSession = first.signedIn;
        first.signIn(QStringLiteral("newcomer"), QStringLiteral("secret123"), true);
        QVERIFY(!first.signedIn.isEmpty());
        newcomerSession = first.signedIn;
        first.call(QStringLiteral("/editProfile"), {}, QStringLiteral("POST"),
                   QStringLiteral(R"({"email":"new@example.com","display_name":"تازه‌وارد"})"));
        first.server->stop();
    }
    const QFileInfo file(dir.filePath(QStringLiteral("state.json")));
    QVERIFY(file.exists());
    // The mask keeps just the read and write bits of the group and of others. An empty result
    // means that none of them is set.
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("state.json")}); // no part left over
    // Neither a password nor a session token is written as it is.
    QFile kept(file.filePath());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray keptText = kept.readAll();
    // last() is the session token, by the order in which signIn stores its two headers.
    for (const QByteArray &secret : {QByteArray("tarvio123"), QByteArray("secret123"),
                                     demoSession.last().second.toUtf8(), newcomerSession.last().second.toUtf8()})
        QVERIFY2(!keptText.contains(secret), secret.constData());

    SampleCalls second(options);
    // This service has seen no login, so the 200 can only come from what it read in the file.
    second.signedIn = demoSession;
    QCOMPARE(second.status(QStringLiteral("/userData")), 200);
    QCOMPARE(valueAt(second.call(QStringLiteral("/userData")), QStringLiteral("data/username")),
             boost::json::value("demo"));
    second.signedIn = newcomerSession;
    const boost::json::value newcomer = second.call(QStringLiteral("/userData"));
    QCOMPARE(valueAt(newcomer, QStringLiteral("data/username")), boost::json::value("newcomer"));
    QCOMPARE(valueAt(newcomer, QStringLiteral("data/display_name")), boost::json::value("تازه‌وارد"));
    QVERIFY(valueAt(newcomer, QStringLiteral("data/userID")).to_number<long long>() >= 1000);
    // The registration holds: the account signs in again, and a new one gets a user id of its own.
    second.signIn(QStringLiteral("newcomer"), QStringLiteral("secret123"), false);
    QVERIFY(!second.signedIn.isEmpty());
    const QString newcomerIdAgain = second.signedIn.first().second;
    // The id counter has to come through the restart along with the accounts: had it begun again,
    // this registration could be given the id that newcomer already holds.
    second.signIn(QStringLiteral("second"), QStringLiteral("secret456"), true);
    QVERIFY(!second.signedIn.isEmpty());
    QVERIFY(second.signedIn.first().second != newcomerIdAgain);
    // Signing out ends the session for the next start too.
    second.signedIn = demoSession;
    second.call(QStringLiteral("/logout"), {}, QStringLiteral("POST"), QStringLiteral("{}"));
    // Stopped before the third service opens the same file.
    second.server->stop();

    SampleCalls third(options);
    third.signedIn = demoSession;
    QCOMPARE(third.status(QStringLiteral("/userData")), 401);
    third.signedIn = newcomerSession;
    // Signing out removes one session and leaves the others: the demo's token is refused while
    // newcomer's still works.
    QCOMPARE(third.status(QStringLiteral("/userData")), 200);

    // Without a state file (the default of a service a test starts) nothing is kept.
    SampleCalls isolated;
    isolated.signedIn = newcomerSession;
    QCOMPARE(isolated.status(QStringLiteral("/userData")), 401);
    // The account is as unknown here as its session, so the login is refused and signIn leaves
    // signedIn empty.
    isolated.signIn(QStringLiteral("newcomer"), QStringLiteral("secret123"), false);
    QVERIFY(isolated.signedIn.isEmpty());
}

// The rows go from text that is not JSON at all to well-formed JSON with the wrong content, so a
// check of the syntax alone would not be enough to pass them.
void TestSampleApi::damagedStateFileIsSetAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << QByteArray(R"({"format":1,"nextUserId":1001,"accounts":[{"userId":10)");
    QTest::newRow("not an object") << QByteArray("[1, 2, 3]");
    // Complete in shape, with 9 as the format number where the rows below have 1.
    QTest::newRow("another format") << QByteArray(R"({"format":9,"nextUserId":1001,"accounts":[],"sessions":{}})");
    QTest::newRow("an account of another shape")
        << QByteArray(R"({"format":1,"nextUserId":1001,"accounts":[{"userId":"x","username":7}],"sessions":{}})");
    QTest::newRow("a session of another shape")
        << QByteArray(R"({"format":1,"nextUserId":1001,"accounts":[],"sessions":{"tok":[42]}})");
    // The length is given because the text begins with a zero byte. Without it QByteArray would
    // stop there, and this row would repeat the empty one.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\x01", 5);
}

void TestSampleApi::damagedStateFileIsSetAside()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    QFile damaged(path);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(content);
    // Closed first, so that the service finds all the bytes in the file when it starts.
    damaged.close();
    SampleApi::Options options = quietOptions();
    options.stateFile = path.toStdString();
    // The constructor starts the service, so the file has been dealt with by the time the next
    // line asks for the port.
    SampleCalls sample(options);
    QVERIFY(sample.server->port() > 0);
    // Set aside as it was; the service starts with the ready-made account and keeps afresh.
    QFile aside(path + QStringLiteral(".damaged"));
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), content);
    // The file is moved, not copied: its old path stays free until the service has something new
    // to keep, which the login below brings about.
    QVERIFY(!QFileInfo::exists(path));
    sample.signIn(QStringLiteral("demo"), QStringLiteral("tarvio123"), false);
    QCOMPARE(sample.status(QStringLiteral("/userData")), 200);
    // Read while the service still runs, so the login itself must have written the file, without
    // waiting for stop().
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The file holds the SHA-256 of the session token in hexadecimal. A session can be recognised
    // again by hashing the token a request brings, so the token itself need not be stored.
    QVERIFY(kept.readAll().contains(
        QCryptographicHash::hash(sample.signedIn.last().second.toUtf8(), QCryptographicHash::Sha256).toHex()));
}

void TestSampleApi::programKeepsItsStateWhereTold()
{
    // The program says on standard error that it set a damaged file aside, and serves.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.json"));
    QFile damaged(path);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // JSON cut off after its first field, the same kind of damage as the "cut short" row above.
    damaged.write("{\"format\":1,");
    damaged.close();
    QProcess serving;
    serving.start(QStringLiteral(TARVIO_SAMPLE_API_PATH),
                  {QStringLiteral("--port"), QString::number(ScriptedServer::closedPort()), QStringLiteral("--quiet"),
                   QStringLiteral("--state-file"), path, QStringLiteral("--ready-file"),
                   dir.filePath(QStringLiteral("ready"))});
    QVERIFY(serving.waitForStarted(10'000));
    WAIT_FOR_WITH_LIMIT(QFileInfo::exists(dir.filePath(QStringLiteral("ready"))), std::chrono::seconds(10));
    QCOMPARE(serving.state(), QProcess::Running);
    WAIT_FOR_WITH_LIMIT(QFileInfo::exists(path + QStringLiteral(".damaged")), std::chrono::seconds(10));
    serving.terminate();
    QVERIFY(serving.waitForFinished(10'000));
    // Read after the process has ended, so that everything it wrote to standard error has arrived.
    const QByteArray said = serving.readAllStandardError();
    const QByteArray named = path.toUtf8();
    // The path is part of the text looked for, so the message has to name the file it is about.
    QVERIFY2(said.contains(QByteArray("sample_api: the state file " + named + " cannot be read")), said.constData());
    QVERIFY2(said.contains(QByteArray("set aside as " + named + ".damaged")), said.constData());
}

// The three series of the catalogue, the same ids that post_type=series finds in the query table.
void TestSampleApi::eachEpisodeDownloadsFromItsOwnAddress_data()
{
    QTest::addColumn<int>("postId");
    QTest::newRow("Shahrzad") << 201;
    QTest::newRow("Dark") << 202;
    QTest::newRow("The Crown") << 203;
}

void TestSampleApi::eachEpisodeDownloadsFromItsOwnAddress()
{
    // A season's download box: "download every link" queues each episode by its address.
    QFETCH(int, postId);
    SampleCalls sample;
    sample.signIn(QStringLiteral("demo"), QStringLiteral("tarvio123"), false);
    const boost::json::value box = sample.call(QStringLiteral("/downloadLinks"), {}, QStringLiteral("POST"),
                                               QStringLiteral(R"({"postID":%1})").arg(postId));
    // Addresses are checked at two levels: within one quality against its number of episodes, and
    // over the whole box against links. unite() drops repeats, so two qualities of 8 episodes that
    // shared one address would give 15 in all against 16 links.
    QSet<QString> all;
    int links = 0;
    for (const auto &season : box.at("data").as_array()) {
        for (const auto &quality : season.at("qualities").as_array()) {
            const auto &episodes = quality.at("links").as_array();
            // With a single episode there would be nothing to tell apart.
            QVERIFY(episodes.size() > 1);
            QSet<QString> ofQuality;
            for (const auto &episode : episodes)
                ofQuality.insert(JsonText::textForm(episode.at("link")));
            QCOMPARE(ofQuality.size(), qsizetype(episodes.size()));
            links += int(episodes.size());
            all.unite(ofQuality);
        }
    }
    QCOMPARE(all.size(), links);
    // Each address still serves the clip.
    HttpClient http;
    // The const view keeps the loop from detaching the set, which would copy it if it were shared.
    for (const QString &link : std::as_const(all)) {
        QNetworkRequest request{QUrl(link)};
        // Both ends of a range count, so 0-1023 is 1024 bytes. Status 206 shows that the range was
        // honoured; 200 would mean the whole file.
        request.setRawHeader("Range", "bytes=0-1023");
        const HttpResponse part = TestTasks::run(http.send(request, "GET", QByteArray()));
        QCOMPARE(part.status, 206);
        QCOMPARE(part.body.size(), 1024);
    }
}

void TestSampleApi::slowDownloadCanBeWatchedAndResumed()
{
    // The 1080p row of one film's download box: a large file at a slow pace, with ranges.
    SampleCalls sample;
    sample.signIn(QStringLiteral("demo"), QStringLiteral("tarvio123"), false);
    const boost::json::value box = sample.call(QStringLiteral("/downloadLinks"), {}, QStringLiteral("POST"),
                                               QStringLiteral(R"({"postID":%1})").arg(SampleApi::kSlowDownloadTitle));
    const auto &rows = box.at("data").as_array();
    QCOMPARE(rows.size(), size_t(3));
    // The slow row comes last, after the two that the other films have as well.
    const auto &row = rows.back().as_object();
    QCOMPARE(JsonText::textForm(row.at("quality")), QStringLiteral("1080p"));
    QCOMPARE(JsonText::textForm(row.at("size")), QStringLiteral("48 MB"));
    const QString link = JsonText::textForm(row.at("link"));
    QCOMPARE(link, QString::fromStdString(sample.server->baseUrl()) + QStringLiteral("/paced/slow-1080.mp4"));
    // The other films keep their two rows.
    const boost::json::value other =
        sample.call(QStringLiteral("/downloadLinks"), {}, QStringLiteral("POST"), QStringLiteral(R"({"postID":101})"));
    QCOMPARE(other.at("data").as_array().size(), size_t(2));

    // The clip must already lie in the .deps folder; without it the test stops at the next line.
    QFile clipFile(QStringLiteral(TARVIO_SOURCE_DIR "/.deps/media/sample-long.mp4"));
    QVERIFY(clipFile.open(QIODevice::ReadOnly));
    const QByteArray clip = clipFile.readAll();
    const qint64 total = qint64(SampleApi::kSlowDownloadBytes);
    HttpClient http;
    // Both ends are included, as in HTTP, so a piece of n bytes ends at from + n - 1.
    const auto fetch = [&](qint64 from, qint64 to) {
        QNetworkRequest request{QUrl(link)};
        request.setRawHeader("Range", "bytes=" + QByteArray::number(from) + '-' + QByteArray::number(to));
        return TestTasks::run(http.send(request, "GET", QByteArray()));
    };
    // The file is the three-minute clip, then an MP4 "free" box to its end.
    const HttpResponse start = fetch(0, 4095);
    QCOMPARE(start.status, 206);
    QCOMPARE(start.header("Content-Range"), "bytes 0-4095/" + QByteArray::number(total));
    QCOMPARE(start.body, clip.left(4096));
    // Sixteen bytes across the seam: the last 8 of the clip, then the 8 of the box header that
    // follows it.
    const HttpResponse seam = fetch(clip.size() - 8, clip.size() + 7);
    QCOMPARE(seam.status, 206);
    // An MP4 box opens with its length in four bytes, high byte first, and then a four-letter
    // type. The length counts the header too, so it is everything from the clip's end to the end
    // of the file, and a player can step over the padding in one go.
    const quint32 freeBox = qToBigEndian(quint32(total - clip.size()));
    const QByteArray boxHeader = QByteArray(reinterpret_cast<const char *>(&freeBox), 4) + "free";
    QCOMPARE(seam.body, clip.right(8) + boxHeader);
    // At about 1 MiB a second (the whole in 30 s or more), so that progress and pause are seen.
    QElapsedTimer clock;
    // Started right before the request, so the time includes connecting as well as the paced
    // transfer.
    clock.start();
    const HttpResponse quarter = fetch(clip.size(), clip.size() + 256 * 1024 - 1);
    const qint64 ms = clock.elapsed();
    QCOMPARE(quarter.status, 206);
    // The box header takes the first 8 of the 262144 bytes and zeros fill the rest.
    QCOMPARE(quarter.body, boxHeader + QByteArray(256 * 1024 - 8, '\0'));
    // Scales the time for a quarter of a MiB up to the whole file. For 48 MiB that is 192
    // quarters: at 1 MiB a second each takes about 250 ms, which makes 48 s, and anything from 157
    // ms upwards passes. There is no upper limit, so a slow machine does not fail the test.
    QVERIFY2(ms * (total / (256 * 1024)) >= 30'000, qPrintable(QString::number(ms)));
    // A resumed download's range, in the padding and at the very end.
    const HttpResponse tail = fetch(total - 100, total - 1);
    QCOMPARE(tail.status, 206);
    QCOMPARE(tail.body, QByteArray(100, '\0'));
    QCOMPARE(tail.header("Content-Range"),
             "bytes " + QByteArray::number(total - 100) + '-' + QByteArray::number(total - 1) + '/'
                 + QByteArray::number(total));
}

void TestSampleApi::pacedRangesStayInTheFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("length");
    // Sizes are taken from the file and the service's constant, so the rows hold for a clip of
    // another length too.
    const qint64 clip = QFileInfo(QStringLiteral(TARVIO_SOURCE_DIR "/.deps/media/sample-480.mp4")).size();
    const qint64 large = qint64(SampleApi::kSlowDownloadBytes);
    const auto n = [](qint64 v) { return QByteArray::number(v); };
    // With a clip of 5000 bytes this asks for "bytes=4900-" and expects "bytes 4900-4999/5000",
    // 100 bytes long.
    QTest::newRow("the last bytes") << "sample-480.mp4"
                                    << "bytes=" + n(clip - 100) + '-' << 206
                                    << "bytes " + n(clip - 100) + '-' + n(clip - 1) + '/' + n(clip) << qint64(100);
    QTest::newRow("a range that ends past the end")
        << "sample-480.mp4"
        << "bytes=" + n(clip - 100) + '-' + n(clip + 1'000'000) << 206
        << "bytes " + n(clip - 100) + '-' + n(clip - 1) + '/' + n(clip) << qint64(100);
    QTest::newRow("from the end: nothing left") << "sample-480.mp4"
                                                << "bytes=" + n(clip) + '-' << 416 << "bytes */" + n(clip) << qint64(0);
    QTest::newRow("past the end") << "sample-480.mp4"
                                  << "bytes=" + n(clip + 10) + '-' << 416 << "bytes */" + n(clip) << qint64(0);
    // Asks for 5011 bytes, of which the last 10 of the file exist.
    QTest::newRow("large file, ends past the end")
        << SampleApi::kSlowDownloadName << "bytes=" + n(large - 10) + '-' + n(large + 5000) << 206
        << "bytes " + n(large - 10) + '-' + n(large - 1) + '/' + n(large) << qint64(10);
    QTest::newRow("large file, from its end")
        << SampleApi::kSlowDownloadName << "bytes=" + n(large) + '-' << 416 << "bytes */" + n(large) << qint64(0);
}

// A paced file's range is answered within the file: a range that runs past the end is cut there, and
// one that starts at the end or later is refused with the file's size (a download that was whole
// already when it was resumed), never answered with bytes from beyond the file.
void TestSampleApi::pacedRangesStayInTheFile()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, length);
    SampleCalls sample;
    HttpClient http;
    QNetworkRequest request{QUrl(QString::fromStdString(sample.server->baseUrl()) + QStringLiteral("/paced/") + file)};
    request.setRawHeader("Range", range);
    const HttpResponse answer = TestTasks::run(http.send(request, "GET", QByteArray()), std::chrono::seconds(20));
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.header("Content-Range"), contentRange);
    // Checked for refusals too: a 416 must announce a length of 0 and bring no body.
    QCOMPARE(answer.header("Content-Length"), QByteArray::number(length));
    QCOMPARE(answer.body.size(), length);
    // Just the small clip is compared byte by byte; each of its rows with a body ends at the
    // clip's last byte, so right(length) is the part expected.
    if (file == u"sample-480.mp4" && length > 0) {
        QFile clip(QStringLiteral(TARVIO_SOURCE_DIR "/.deps/media/sample-480.mp4"));
        QVERIFY(clip.open(QIODevice::ReadOnly));
        QCOMPARE(answer.body, clip.readAll().right(length));
    }
}

void TestSampleApi::commentsComeInTheirOrder_data()
{
    QTest::addColumn<QString>("sort");
    QTest::newRow("newest") << "newest";
    QTest::newRow("oldest") << "oldest";
}

void TestSampleApi::commentsComeInTheirOrder()
{
    // «جدیدترین» newest first by date, «قدیمی ترین» the other way; a comment sent now is the newest.
    QFETCH(QString, sort);
    SampleCalls sample;
    sample.signIn(QStringLiteral("demo"), QStringLiteral("tarvio123"), false);
    sample.call(QStringLiteral("/SendComments"), {}, QStringLiteral("POST"),
                QStringLiteral(R"({"postID":102,"content":"دیدگاه امروز","parent_id":0})"));
    QStringList dates, texts;
    // Thirteen comments at ten to a page fill the first page and leave three for the second.
    // Joining both pages lets the order be checked across the page break as well.
    for (int page = 1; page <= 2; ++page) {
        const boost::json::value answer = sample.call(
            QStringLiteral("/SingleComments"),
            queryOf(QStringLiteral("postID=102&parent_id=0&sort=%1&page=%2&per_page=10").arg(sort).arg(page)));
        for (const auto &c : answer.at("data").as_array()) {
            dates.append(JsonText::textForm(c.at("comment_date")));
            texts.append(JsonText::textForm(c.at("comment_text")));
        }
    }
    QCOMPARE(dates.size(), 13);
    QStringList ordered = dates;
    // The dates are text with year, month and day in that order and padded to a fixed width, so
    // sorting them as text sorts them by time.
    std::sort(ordered.begin(), ordered.end());
    if (sort == u"newest")
        std::reverse(ordered.begin(), ordered.end());
    QCOMPARE(dates, ordered);
    QCOMPARE(QSet<QString>(dates.begin(), dates.end()).size(), 13); // no two on one day
    // The comment sent above stands at the end where the newest belongs: first for newest, last
    // for oldest.
    const QString sent = sort == u"newest" ? texts.first() : texts.last();
    QCOMPARE(sent, QStringLiteral("دیدگاه امروز"));
    // Today's Persian date, past every sample comment's year.
    const QString today = sort == u"newest" ? dates.first() : dates.last();
    QVERIFY2(QRegularExpression(QStringLiteral("^14\\d\\d/\\d\\d/\\d\\d$")).match(today).hasMatch(), qPrintable(today));
    // "1404/" is shorter than any full date of that year and so sorts before "1404/01/01": dates
    // from 1404 on pass, and those of 1403 or earlier fail.
    QVERIFY2(today > QStringLiteral("1404/"), qPrintable(today));
}

void TestSampleApi::topChartRanksFollowRatings_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("type");
    QTest::newRow("top 250 films") << "/top250movie"
                                   << "movie";
    QTest::newRow("top 250 series") << "/top250series"
                                    << "series";
}

void TestSampleApi::topChartRanksFollowRatings()
{
    QFETCH(QString, path);
    QFETCH(QString, type);
    SampleCalls sample;
    const boost::json::value chart = sample.call(path);
    const auto &rows = chart.at("data").at("items").as_array();
    QVERIFY(rows.size() >= 3);
    // Above the highest rating on IMDb's ten-point scale, so that the first row has nothing to
    // fall behind.
    double previous = 11;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Ranks start at 1 and have no gaps, even where two titles share a rating.
        QCOMPARE(rows[i].at("rank").to_number<qint64>(), qint64(i + 1));
        QCOMPARE(JsonText::textForm(rows[i].at("type")), type);
        const double rating = JsonText::textForm(rows[i].at("imdb_rate")).toDouble();
        // Equal neighbours are allowed: 9.0, 8.7, 8.7 passes, while 8.8 after 8.7 fails.
        QVERIFY2(rating <= previous,
                 qPrintable(QStringLiteral("rank %1: %2 after %3").arg(i + 1).arg(rating).arg(previous)));
        previous = rating;
    }
}

// Runs the tests under QCoreApplication, which gives the network calls an event loop and needs no
// display. The class with Q_OBJECT is defined in a .cpp file, so the generated .moc has to be
// included after it.
QTEST_GUILESS_MAIN(TestSampleApi)
#include "tst_sample_api.moc"
