#include "core/json/json_text.h"
#include "core/network/tarvio_api_client.h"
#include "run_task.h"
#include "sample_api.h"
#include "scripted_server.h"

#include <QNetworkReply>
#include <QSet>
#include <QtEndian>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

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
};

namespace {

// Every address-like string in a value, by whether it is a web address.
void collectAddresses(const boost::json::value &v, int &web, int &other)
{
    if (v.is_string()) {
        const QString s = QString::fromUtf8(v.get_string().data(), qsizetype(v.get_string().size()));
        if (s.startsWith(u"http://") || s.startsWith(u"https://"))
            ++web;
        else if (s.contains(u"://") || s.contains(u"javascript:", Qt::CaseInsensitive) || s.startsWith(u'/') || s.startsWith(u"\\\\"))
            ++other;
    } else if (v.is_object()) {
        for (const auto &kv : v.get_object())
            collectAddresses(kv.value(), web, other);
    } else if (v.is_array()) {
        for (const auto &e : v.get_array())
            collectAddresses(e, web, other);
    }
}

int depth(const boost::json::value &v)
{
    if (v.is_array())
        return 1 + (v.get_array().empty() ? 0 : depth(v.get_array().front()));
    return 0;
}

// A sample service in the test's thread and signed calls to it, signed in or not.
struct SampleCalls
{
    SampleCalls()
    {
        SampleApi::Options options;
        options.quiet = true;
        server = std::make_unique<SampleApi::Server>(options);
        server->start();
    }

    boost::json::value call(const QString &path, OrderedTextMap query = {}, const QString &method = QStringLiteral("GET"),
                            std::optional<QString> body = std::nullopt)
    {
        SignedRequestInput in;
        in.apiBase = QString::fromStdString(server->baseUrl());
        in.path = path;
        in.method = method;
        in.query = std::move(query);
        in.bodyJson = std::move(body);
        in.headers = signedIn;
        return JsonText::parse(TestTasks::run(client.signedRequest(in)));
    }

    // Signs in (registering the account first when asked to); later calls carry the session.
    void signIn(const QString &user, const QString &password, bool registerFirst)
    {
        signedIn.clear();
        const QString fields = QStringLiteral(R"({"username":"%1","email":"%1@example.com","password":"%2"})").arg(user, password);
        if (registerFirst)
            call(QStringLiteral("/register"), {}, QStringLiteral("POST"), fields);
        const boost::json::value answer = call(QStringLiteral("/login"), {}, QStringLiteral("POST"), fields);
        signedIn = {{QStringLiteral("x-qz-user-id"), JsonText::textForm(answer.at("userID"))},
                    {QStringLiteral("x-qz-session"), JsonText::textForm(answer.at("session_token"))}};
    }

    std::unique_ptr<SampleApi::Server> server;
    TarvioApiClient client;
    OrderedTextMap signedIn;
};

// "a=1&b=2" as a query map.
OrderedTextMap queryOf(const QString &text)
{
    OrderedTextMap out;
    for (const QString &pair : text.split(u'&', Qt::SkipEmptyParts))
        out.append({pair.section(u'=', 0, 0), pair.section(u'=', 1)});
    return out;
}

// The value at a "/"-separated path of object keys, or null.
boost::json::value valueAt(const boost::json::value &root, const QString &path)
{
    const boost::json::value *v = &root;
    for (const QString &key : path.split(u'/', Qt::SkipEmptyParts)) {
        const auto *o = v->if_object();
        v = o ? o->if_contains(key.toStdString()) : nullptr;
        if (!v)
            return nullptr;
    }
    return *v;
}

} // namespace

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
    SampleApi::Server second(options);
    QCOMPARE(second.start(port), -1);
    QVERIFY(!second.listen(port));
}

void TestSampleApi::hostileModeKeepsEveryAnswerReadable()
{
    SampleApi::Options options;
    options.quiet = true;
    options.hostile = true;
    options.hostileProbeDir = "/tmp/probe";
    SampleApi::Server server(options);
    QVERIFY(server.start() > 0);
    TarvioApiClient client;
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
    QVERIFY(web > 0);
    QVERIFY(other >= web);
    QCOMPARE(depth(home.at("x_unused_nesting")), 900);

    const boost::json::value single = get(QStringLiteral("/single"), {{QStringLiteral("postID"), QStringLiteral("101")}});
    const auto &detail = single.at("result").get_object();
    for (const char *field : {"wallpaper", "thumbnail", "trailer_url"}) {
        const std::string_view address = detail.at(field).get_string();
        QVERIFY2(!address.starts_with("http://") && !address.starts_with("https://"), field);
    }
    const QString title = JsonText::textForm(detail.at("fa_name"));
    QVERIFY(title.toUtf8().size() >= 100 * 1024);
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
    refused.start(program, {QStringLiteral("--port"), QString::number(taken), QStringLiteral("--quiet"),
                            QStringLiteral("--ready-file"), dir.filePath(QStringLiteral("refused"))});
    QVERIFY(refused.waitForFinished(10'000));
    QCOMPARE(refused.exitCode(), 1);
    QVERIFY(refused.readAllStandardError().contains("already in use"));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("refused"))));

    const int free = ScriptedServer::closedPort();
    QProcess serving;
    serving.start(program, {QStringLiteral("--port"), QString::number(free), QStringLiteral("--quiet"),
                            QStringLiteral("--ready-file"), dir.filePath(QStringLiteral("ready"))});
    // Until its start is noticed the process reads as starting, even once it has written the file.
    QVERIFY(serving.waitForStarted(10'000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath(QStringLiteral("ready"))), 10'000);
    QFile ready(dir.filePath(QStringLiteral("ready")));
    QVERIFY(ready.open(QIODevice::ReadOnly));
    QCOMPARE(ready.readAll().trimmed(), QByteArray::number(free));
    QCOMPARE(serving.state(), QProcess::Running);
    serving.terminate();
    QVERIFY(serving.waitForFinished(10'000));
}

void TestSampleApi::queryHonoursEachFilter_data()
{
    // Over the sample catalogue; without an order the newest come first (ties in catalogue order).
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<qint64>>("postIds");
    QTest::newRow("listID of a public list") << "listID=301" << QList<qint64>{202, 103, 101, 106};
    QTest::newRow("listID of a list a title page names") << "listID=7" << QList<qint64>{102, 201, 104, 107};
    QTest::newRow("actor") << "actor=Leonardo DiCaprio" << QList<qint64>{101};
    QTest::newRow("actor from a director's card, any case") << "actor=christopher nolan" << QList<qint64>{103, 101};
    QTest::newRow("director") << "director=Asghar Farhadi" << QList<qint64>{102, 104};
    QTest::newRow("writer") << "writer=Jantje Friese" << QList<qint64>{202};
    QTest::newRow("min_yaer") << "min_yaer=2016" << QList<qint64>{105, 202, 102, 203};
    QTest::newRow("max_yaer") << "max_yaer=2001" << QList<qint64>{108, 106, 107};
    QTest::newRow("year range") << "min_yaer=2010&max_yaer=2011" << QList<qint64>{104, 101};
    QTest::newRow("imdbRate up") << "imdbRate=up8" << QList<qint64>{105, 202, 203, 201, 103, 104, 101, 108, 106, 107};
    QTest::newRow("imdbRate down") << "imdbRate=down8&post_type=post" << QList<qint64>{102};
    QTest::newRow("dubbing") << "dubbing=1" << QList<qint64>{105, 202, 203, 103, 101, 108, 106};
    QTest::newRow("k4") << "k4=1" << QList<qint64>{105, 202, 203, 103, 101};
    QTest::newRow("rail's country and type") << "type=movie&country=ایران" << QList<qint64>{102, 104, 107};
    QTest::newRow("meta country") << "post_type=post&compare=like&meta_key[0]=country&meta_value[0]=ایران"
                                  << QList<qint64>{102, 104, 107};
    QTest::newRow("meta language") << "compare=like&meta_key[0]=language&meta_value[0]=فارسی"
                                   << QList<qint64>{102, 201, 104, 107};
    QTest::newRow("meta genre of series") << "post_type=series&compare=like&meta_key[0]=genre&meta_value[0]=درام"
                                          << QList<qint64>{203, 201};
    QTest::newRow("slug of a genre") << "slug=انیمیشن" << QList<qint64>{108};
    QTest::newRow("slug series") << "slug=series" << QList<qint64>{202, 203, 201};
    QTest::newRow("str, any case") << "str=inter" << QList<qint64>{103};
    QTest::newRow("str in Persian") << "str=فروشنده" << QList<qint64>{102};
    QTest::newRow("order oldest") << "order=oldest&post_type=series" << QList<qint64>{201, 203, 202};
    QTest::newRow("order imdb_rate") << "order=imdb_rate&dubbing=1&post_type=post" << QList<qint64>{101, 103, 106, 108, 105};
    QTest::newRow("order imdb_vote") << "order=imdb_vote&k4=1" << QList<qint64>{101, 103, 105, 202, 203};
    QTest::newRow("order tarvio_vote") << "order=tarvio_vote&k4=1" << QList<qint64>{103, 101, 202, 105, 203};
    QTest::newRow("order modified") << "order=modified&k4=1" << QList<qint64>{103, 202, 101, 105, 203};
    QTest::newRow("rail's sort under the default order") << "sort=imdb&type=series&order=newest" << QList<qint64>{202, 203, 201};
    QTest::newRow("paging") << "per_page=2&page=2&post_type=series" << QList<qint64>{201};
}

void TestSampleApi::queryHonoursEachFilter()
{
    QFETCH(QString, query);
    QFETCH(QList<qint64>, postIds);
    SampleCalls sample;
    OrderedTextMap map = queryOf(query);
    if (!query.contains(u"per_page"))
        map.append({QStringLiteral("per_page"), QStringLiteral("40")});
    const boost::json::value answer = sample.call(QStringLiteral("/query"), map);
    QList<qint64> found;
    for (const auto &item : answer.at("data").as_array())
        found.append(item.at("postID").to_number<qint64>());
    QCOMPARE(found, postIds);
}

void TestSampleApi::eachAccountHasItsOwnHistory_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("at");
    QTest::newRow("tickets") << "/tickets" << "data";
    QTest::newRow("content requests") << "/getRequests" << "items";
    QTest::newRow("payments") << "/paymentHistory" << "data/items";
    QTest::newRow("notices") << "/userPanelData" << "data/notifications/items";
}

void TestSampleApi::eachAccountHasItsOwnHistory()
{
    QFETCH(QString, path);
    QFETCH(QString, at);
    SampleCalls sample;
    sample.signIn(QStringLiteral("demo"), QStringLiteral("tarvio123"), false);
    const boost::json::value demo = valueAt(sample.call(path), at);
    QVERIFY(demo.is_array() && !demo.as_array().empty());

    sample.signIn(QStringLiteral("newcomer"), QStringLiteral("secret123"), true);
    const boost::json::value mine = valueAt(sample.call(path), at);
    QVERIFY(mine.is_array());
    QVERIFY2(mine != demo, boost::json::serialize(mine).c_str());
    if (path == u"/userPanelData") // a notice of its own, not the demo's days left
        QVERIFY(boost::json::serialize(mine).find("۱۵ روز") == std::string::npos);
    else
        QVERIFY(mine.as_array().empty());

    // What the new account adds stays its own.
    if (path == u"/tickets") {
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
    file.write(R"({"titles": [{"id": 1, "title": "One"}]})");
    file.close();
    QProcess draw;
    draw.start(QStringLiteral(TARVIO_SOURCE_DIR "/tools/sample_api/make_posters.sh"), {catalogue, media.filePath(QStringLiteral("m"))});
    QVERIFY(draw.waitForFinished(120'000));
    QCOMPARE(draw.exitCode(), 0);

    SampleApi::Options options;
    options.quiet = true;
    options.mediaDir = media.filePath(QStringLiteral("m")).toStdString();
    SampleApi::Server server(options);
    QVERIFY(server.start() > 0);
    TarvioApiClient directory;
    SignedRequestInput in;
    in.apiBase = QString::fromStdString(server.baseUrl());
    in.path = QStringLiteral("/artistsApp");
    const boost::json::value artists = JsonText::parse(TestTasks::run(directory.signedRequest(in)));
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
        QCOMPARE(qFromBigEndian<quint32>(response.body.constData() + 16), 240u);
        QCOMPARE(qFromBigEndian<quint32>(response.body.constData() + 20), 300u);
    }
}

QTEST_GUILESS_MAIN(TestSampleApi)
#include "tst_sample_api.moc"
