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
};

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
