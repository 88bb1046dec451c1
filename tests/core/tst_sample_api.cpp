#include "core/json/json_text.h"
#include "core/network/tarvio_api_client.h"
#include "run_task.h"
#include "sample_api.h"
#include "scripted_server.h"

#include <QNetworkReply>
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

QTEST_GUILESS_MAIN(TestSampleApi)
#include "tst_sample_api.moc"
