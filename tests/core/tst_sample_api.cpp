#include "core/network/tarvio_api_client.h"
#include "run_task.h"
#include "sample_api.h"

#include <QNetworkReply>
#include <QtTest>

class TestSampleApi : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answersSignedRefusesUnsigned();
    void portInUseIsRefused();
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

QTEST_GUILESS_MAIN(TestSampleApi)
#include "tst_sample_api.moc"
