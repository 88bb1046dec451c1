/*
 * Checks how version text becomes a display string and a comparable number, and how an update
 * check uses that number. The table tests feed the pure conversions row by row, then the later
 * tests run the asynchronous loaders and the update service to completion through TestTasks::run,
 * against a scripted server and a sample service. They share one piece of global state, the
 * package info source, which is swapped for a scope and then cleared. Tests that install nothing
 * there rely on the build's own version being reported.
 */
#include "core/json/json_text.h"
#include "core/version/app_versioning.h"
#include "core/services/update/app_update_service.h"
#include "run_task.h"
#include "sample_api.h"
#include "scripted_server.h"

#include <QtTest>

using Reply = ScriptedServer::Reply;

namespace {

// Installs a fixed platform report for the test's lifetime.
class FixedVersion
{
public:
    // The lambda keeps its own copy of the report, so the source stays valid however often it is
    // called. An empty optional stands for a platform that can report no version.
    explicit FixedVersion(std::optional<PackageInfo> info)
    {
        AppVersioning::setPackageInfoSource([info] { return info; });
    }
    // Clears the source instead of putting back the previous one, so two overlapping instances
    // would not nest: the inner one's end would also drop the outer one's report. Later tests
    // count on this reset to see the build's own version again.
    ~FixedVersion() { AppVersioning::setPackageInfoSource({}); }
};

// Runs the answer reader without any network. The JSON has to be an object at the top level, and
// the running code is passed in directly, so the package info source plays no part.
AppUpdateInfo readAnswer(const QByteArray &json, qint64 runningCode)
{
    return AppUpdateService::readUpdateInfo(JsonText::parse(QString::fromUtf8(json)).as_object(), runningCode);
}

} // namespace

// Qt Test runs the private slots in declaration order and pairs each slot with the one of the same
// name ending in _data, which supplies its rows. A renamed test therefore has to be renamed
// together with its data slot.
class TestAppVersioning : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void displayVersion_data();
    void displayVersion();
    void parseVersionCode_data();
    void parseVersionCode();
    void formatVersionCode_data();
    void formatVersionCode();
    void packageInfo_data();
    void packageInfo();
    void buildVersionAndLabel();
    void readsAnswers_data();
    void readsAnswers();
    void checkSendsRunningVersion();
    void checkFailures();
    void checkAgainstSampleApi();
};

void TestAppVersioning::displayVersion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Everything from the plus sign on is dropped, while a pre-release suffix after a hyphen
    // stays, as the next row shows.
    QTest::newRow("build metadata") << "1.5.3+12"
                                    << "1.5.3";
    QTest::newRow("pre-release") << "1.5.3-beta.2+7"
                                 << "1.5.3-beta.2";
    // Empty groups between dots vanish, so the remaining numbers close up.
    QTest::newRow("empty piece") << "1..5"
                                 << "1.5";
    QTest::newRow("only metadata") << "+5"
                                   << "";
    // A suffix needs a number in front of it; without one the result is empty, not the bare
    // suffix.
    QTest::newRow("only suffix") << "-rc1"
                                 << "";
    QTest::newRow("blank") << "   "
                           << "";
    // Only the first hyphen separates number and suffix. Later ones belong to the suffix and have
    // to survive.
    QTest::newRow("trimmed") << "  2.0-rc-1  "
                             << "2.0-rc-1";
}

void TestAppVersioning::displayVersion()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(AppVersioning::displayVersion(text), expected);
}

void TestAppVersioning::parseVersionCode_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("expected");
    // Two or three dotted groups are weighted 10000, 100 and 1: 1 * 10000 + 5 * 100 + 3 = 10503. A
    // missing third group counts as 0.
    QTest::newRow("dotted text") << "\"1.5.3\"" << qint64(10503);
    QTest::newRow("two groups") << "\"1.6\"" << qint64(10600);
    // Groups are not capped at 99, so a large patch carries into the minor's range: 10000 + 500 +
    // 123 = 10623, the same code that 1.6.23 would give.
    QTest::newRow("unbounded group") << "\"1.5.123\"" << qint64(10623);
    // A whole number is taken as a finished code, not as a major version. The same holds for
    // integer text, with blanks and a plus sign allowed.
    QTest::newRow("integer") << "10600" << qint64(10600);
    QTest::newRow("integer text signed") << "\" +20000 \"" << qint64(20000);
    QTest::newRow("negative") << "-5" << qint64(0);
    // An unquoted 1.6 reads like the text "1.6", giving 10000 + 600, and is not truncated to 1.
    QTest::newRow("real number") << "1.6" << qint64(10600);
    QTest::newRow("four groups") << "\"1.5.3.4\"" << qint64(1534);
    QTest::newRow("letter in front") << "\"v1.5.3\"" << qint64(153);
    QTest::newRow("no digits") << "\"beta\"" << qint64(0);
    QTest::newRow("null") << "null" << qint64(0);
    // QChar::isDigit accepts these characters, so a reader built on it would find digits here. The
    // expected 0 rules that out.
    QTest::newRow("Persian digits are not digits") << "\"۱.۶\"" << qint64(0);
}

void TestAppVersioning::parseVersionCode()
{
    QFETCH(QString, json);
    QFETCH(qint64, expected);
    QCOMPARE(AppVersioning::parseVersionCode(JsonText::parse(json)), expected);
}

void TestAppVersioning::formatVersionCode_data()
{
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("negative") << qint64(-4) << "0";
    QTest::newRow("small") << qint64(7) << "7";
    // Codes below 10000 have no major part and are printed as plain numbers; 10000 is the first
    // one split into groups.
    QTest::newRow("largest small") << qint64(9999) << "9999";
    QTest::newRow("major only") << qint64(10000) << "1";
    // A zero minor must be kept when a patch follows, otherwise 10010 would print as 1.10.
    // Trailing zero groups are left out, so 10500 prints as 1.5.
    QTest::newRow("patch without minor") << qint64(10010) << "1.0.10";
    QTest::newRow("full") << qint64(10503) << "1.5.3";
    QTest::newRow("minor") << qint64(10500) << "1.5";
    QTest::newRow("two") << qint64(20000) << "2";
}

void TestAppVersioning::formatVersionCode()
{
    QFETCH(qint64, code);
    QFETCH(QString, expected);
    QCOMPARE(AppVersioning::formatVersionCode(code), expected);
}

void TestAppVersioning::packageInfo_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("display");
    QTest::addColumn<qint64>("code");
    QTest::newRow("no build number") << " 1.5.3 "
                                     << ""
                                     << "1.5.3" << qint64(10503);
    // The code is the larger of the build number and the code read from the version: 20000 beats
    // 10503 here, while 12, a negative number or unreadable text leaves 10503 in place.
    QTest::newRow("larger build number") << "1.5.3"
                                         << "20000"
                                         << "1.5.3" << qint64(20000);
    QTest::newRow("smaller build number") << "1.5.3"
                                          << " 12 "
                                          << "1.5.3" << qint64(10503);
    QTest::newRow("negative build number") << "1.5.3"
                                           << "-1"
                                           << "1.5.3" << qint64(10503);
    QTest::newRow("text build number") << "1.5.3"
                                       << "x7"
                                       << "1.5.3" << qint64(10503);
    QTest::newRow("unreadable version") << "dev"
                                        << ""
                                        << "dev" << qint64(0);
    // The code is read from the whole version text, not from the display form. The text is not
    // plainly dotted, so its digits are joined, build metadata included: 1, 5, 3, 2, 7 give 15327.
    QTest::newRow("pre-release") << "1.5.3-beta.2+7"
                                 << ""
                                 << "1.5.3-beta.2" << qint64(15327);
}

void TestAppVersioning::packageInfo()
{
    QFETCH(QString, version);
    QFETCH(QString, build);
    QFETCH(QString, display);
    QFETCH(qint64, code);
    const AppPackageVersion v = AppVersioning::fromPackageInfo(PackageInfo{version, build});
    // The stored version is only trimmed and keeps its metadata; just the display form loses it.
    QCOMPARE(v.version, version.trimmed());
    QCOMPARE(v.displayVersion, display);
    QCOMPARE(v.versionCode, code);
}

void TestAppVersioning::buildVersionAndLabel()
{
    // The build's own version (1.5.3, as the client headers send it).
    const auto v = TestTasks::run(AppVersioning::loadPackageVersion());
    // Has to come before the dereferences below, since the loader may return nothing.
    QVERIFY(v);
    QCOMPARE(v->version, QStringLiteral("1.5.3"));
    QCOMPARE(v->versionCode, qint64(10503));
    QCOMPARE(TestTasks::run(AppVersioning::loadDisplayLabel()), std::optional<QString>(QStringLiteral("نسخه 1.5.3")));
    {
        FixedVersion unknown(std::nullopt);
        QCOMPARE(TestTasks::run(AppVersioning::loadDisplayVersion()), std::nullopt);
        QCOMPARE(TestTasks::run(AppVersioning::loadDisplayLabel()), std::nullopt);
    }
    {
        // A report exists here, but "+5" has an empty display form, and an empty form must give no
        // label instead of the bare prefix.
        FixedVersion blank(PackageInfo{QStringLiteral("+5"), QString()});
        QCOMPARE(TestTasks::run(AppVersioning::loadDisplayLabel()), std::nullopt);
    }
}

void TestAppVersioning::readsAnswers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("running");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("force");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("url");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("changelog");
    QTest::newRow("same version") << QByteArray(R"({"version":"1.5.3"})") << qint64(10503) << false << false
                                  << qint64(10503) << "" << qint64(0) << "";
    QTest::newRow("newer, force Yes, size text") << QByteArray(
        "{\"version\":\"1.6\",\"force\":\"Yes\",\"update_url\":\" https://u.example/a.exe \",\"size\":\"120\",\"changelog\":\" x \\n\"}")
                                                 << qint64(10503) << true << true << qint64(10600)
                                                 << "https://u.example/a.exe" << qint64(120) << "x";
    // The force flag is reported as sent, even when the offered version is older and no update is
    // available.
    QTest::newRow("older") << QByteArray(R"({"version":"1.4.9","force":true})") << qint64(10503) << false << true
                           << qint64(10409) << "" << qint64(0) << "";
    QTest::newRow("zero version") << QByteArray(R"({"version":0})") << qint64(0) << false << false << qint64(0) << ""
                                  << qint64(0) << "";
    QTest::newRow("missing version") << QByteArray(R"({"force":1,"size":120})") << qint64(0) << false << true
                                     << qint64(0) << "" << qint64(120) << "";
    // With the running code unknown as 0, even 0.0.1, which is code 1, counts as newer. The text
    // "2" is not among the accepted spellings of a true force flag.
    QTest::newRow("unknown running version") << QByteArray(R"({"version":"0.0.1","force":"2"})") << qint64(0) << true
                                             << false << qint64(1) << "" << qint64(0) << "";
    // The text "2" is integer text and so code 2, not 20000, which puts it below 10503. A negative
    // size becomes 0 and a blank address counts as none.
    QTest::newRow("negative size, blank address")
        << QByteArray(R"({"version":"2","size":-3,"update_url":"   "})") << qint64(10503) << false << false << qint64(2)
        << "" << qint64(0) << "";
    // A size that is not a whole number is dropped to 0, not rounded.
    QTest::newRow("fractional size, force on")
        << QByteArray(R"({"version":"1.7.0","size":45.5,"force":" ON "})") << qint64(10503) << true << true
        << qint64(10700) << "" << qint64(0) << "";
    QTest::newRow("wrapped answer is not looked into") << QByteArray(R"({"data":{"version":"9.9.9"}})") << qint64(10503)
                                                       << false << false << qint64(0) << "" << qint64(0) << "";
}

void TestAppVersioning::readsAnswers()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, running);
    const AppUpdateInfo info = readAnswer(json, running);
    QTEST(info.updateAvailable, "available");
    QTEST(info.force, "force");
    QTEST(info.versionCode, "code");
    // value_or makes an absent address and an empty one look alike, so the rows cannot tell them
    // apart.
    QTEST(info.updateUrl.value_or(QString()), "url");
    QTEST(info.sizeMb, "size");
    QTEST(info.changelog.value_or(QString()), "changelog");
    QFETCH(QString, url);
    QCOMPARE(info.hasDownloadUrl(), !url.isEmpty());
}

void TestAppVersioning::checkSendsRunningVersion()
{
    // The joined digits of 1.5.3-beta give only 153, so the build number 10504 wins and is the
    // code expected in the query below.
    FixedVersion version(PackageInfo{QStringLiteral("1.5.3-beta"), QStringLiteral("10504")});
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/updateapp"),
                  {Reply::json(200, "{\"version\":\"1.6.0\",\"update_url\":\"https://u.example/T.exe\",\"size\":80}")});
    AppUpdateService service;
    const AppUpdateInfo info = TestTasks::run(service.checkForUpdate(server.baseUrl()));
    QVERIFY(info.updateAvailable);
    // The answer said 1.6.0; the expected text is the shortened form that code 10600 formats to.
    QCOMPARE(info.targetDisplayVersion(), QStringLiteral("1.6"));
    const auto requests = server.requestsTo(QStringLiteral("/updateapp"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QStringLiteral("GET"));
    // Compares the raw query, so parameter order and encoding are fixed as well as the values.
    QCOMPARE(requests[0].rawQuery,
             QStringLiteral("platform=win&version=1.5.3-beta&version_code=10504&version_name=1.5.3-beta"));
    QVERIFY(requests[0].header("x-qz-session").isEmpty());
    QVERIFY(requests[0].header("x-qz-user-id").isEmpty());
    // Disposal is itself a task and has to be run to its end while the service still exists.
    TestTasks::run(service.dispose());
}

void TestAppVersioning::checkFailures()
{
    ScriptedServer server;
    // Replies are used up in order, one per check: a JSON array, text that is not JSON, then an
    // error status. The first two arrive with status 200 and must still fail as invalid answers.
    server.script(QStringLiteral("GET"), QStringLiteral("/updateapp"),
                  {Reply::json(200, "[1,2]"), Reply::text(200, "maintenance"), Reply::json(404, "{}")});
    AppUpdateService service;
    for (int i = 0; i < 2; ++i) {
        try {
            TestTasks::run(service.checkForUpdate(server.baseUrl()));
            // QFAIL records the failure and returns from the test, so a check that wrongly
            // succeeds cannot slip through to the next round.
            QFAIL("no failure");
        } catch (const TarvioApiException &e) {
            QCOMPARE(e.message, QStringLiteral("پاسخ بررسی بروزرسانی نامعتبر است."));
        }
    }
    QVERIFY_THROWS_EXCEPTION(TarvioApiException, TestTasks::run(service.checkForUpdate(server.baseUrl())));

    FixedVersion unknown(std::nullopt);
    try {
        TestTasks::run(service.checkForUpdate(server.baseUrl()));
        QFAIL("no failure");
    } catch (const TarvioApiException &e) {
        QCOMPARE(e.message, QStringLiteral("نسخه فعلی برنامه قابل تشخیص نیست."));
    }
    // Still three, one for each scripted reply: the check with an unknown version has to fail
    // before any request is sent.
    QCOMPARE(server.count(QStringLiteral("/updateapp")), 3);
}

void TestAppVersioning::checkAgainstSampleApi()
{
    {
        // By default the sample service has nothing newer than the running version.
        SampleApi::Options plain;
        plain.quiet = true;
        SampleApi::Server api(plain);
        QVERIFY(api.start() > 0);
        // The temporary service lives until the end of the full expression, which covers the whole
        // run of its task. No version is installed, so the build's own one is compared.
        QVERIFY(
            !TestTasks::run(AppUpdateService().checkForUpdate(QString::fromStdString(api.baseUrl()))).updateAvailable);
    }
    SampleApi::Options options;
    options.quiet = true;
    options.offerUpdate = true;
    SampleApi::Server api(options);
    QVERIFY(api.start() > 0);
    const QString base = QString::fromStdString(api.baseUrl());
    AppUpdateService service;
    const AppUpdateInfo offer = TestTasks::run(service.checkForUpdate(base));
    QVERIFY(offer.updateAvailable);
    QCOMPARE(offer.versionCode, qint64(10600));
    QCOMPARE(offer.updateUrl.value_or(QString()), base + QStringLiteral("/updates/Tarvio-win-1.6.0.exe"));
    QVERIFY(offer.sizeMb > 0);
    QVERIFY(offer.changelog);

    // The same server still offers 1.6.0, but the running code is now 10600 too, and an equal code
    // is no update.
    FixedVersion current(PackageInfo{QStringLiteral("1.6.0"), QString()});
    QVERIFY(!TestTasks::run(service.checkForUpdate(base)).updateAvailable);
}

// Supplies a main with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestAppVersioning)
#include "tst_app_versioning.moc"
