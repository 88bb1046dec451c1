#include "core/json/format_error.h"
#include "core/storage/desktop_app_paths.h"
#include "features/update/app_update_service.h"
#include "manual_scheduler.h"
#include "recording_launcher.h"
#include "run_task.h"
#include "scripted_server.h"
#include "test_home.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;

namespace {

class FakeVerifier final : public InstallerVerifier
{
public:
    explicit FakeVerifier(Trust trust) : trust(trust) { InstallerVerifier::install(this); }
    ~FakeVerifier() override { InstallerVerifier::install(nullptr); }
    Trust verify(const QString &path) override
    {
        checked.append(path);
        return trust;
    }
    Trust trust;
    QStringList checked;
};

AppUpdateInfo offer(const QString &url, qint64 code = 10600)
{
    AppUpdateInfo info;
    info.updateAvailable = true;
    info.versionCode = code;
    info.updateUrl = url;
    return info;
}

QString failureMessage(QCoro::Task<QString> task)
{
    try {
        TestTasks::run(std::move(task));
    } catch (const AppUpdateException &e) {
        return e.message;
    }
    return QStringLiteral("<no update failure>");
}

QString updatesDir()
{
    return DesktopAppPaths::updatesDirectory();
}

QString makeFile(const QString &name)
{
    QDir().mkpath(updatesDir());
    const QString path = DesktopAppPaths::join(updatesDir(), name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("MZ");
    return path;
}

QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xff);
    return bytes;
}

} // namespace

class TestAppUpdateInstaller : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fileNames_data();
    void fileNames();
    void malformedPercentEncodingFails();
    void downloadsUnderServerNameReplacingStalePart();
    void downloadNamedFromAddress();
    void refusedAddresses_data();
    void refusedAddresses();
    void errorStatus();
    void brokenTransferRemovesPart();
    void stalledBodyEndsAfterIdleLimit();
    void launch_data();
    void launch();
    void untrustedInstallerIsRemoved();
    void noSignatureCheckShowsTheFile();

private:
    std::unique_ptr<TestHome> m_home;
};

void TestAppUpdateInstaller::init()
{
    HttpClient::setDefaultOptions(HttpClient::Options());
    DesktopSystemShell::setVariant(DesktopSystemShell::Variant::FreeDesktop);
    m_home = std::make_unique<TestHome>();
}

void TestAppUpdateInstaller::cleanup()
{
    m_home.reset();
    DesktopSystemShell::setVariant(std::nullopt);
}

void TestAppUpdateInstaller::fileNames_data()
{
    QTest::addColumn<QString>("disposition");
    QTest::addColumn<QString>("url");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("expected");
    const QString site = QStringLiteral("https://dl.example/");
    QTest::newRow("address name, query left out") << "" << site + "app/app-setup.exe?token=1#x" << qint64(10600) << "app-setup.exe";
    QTest::newRow("address ending in a slash") << "" << site + "latest/" << qint64(10600) << "Tarvio-win-1.6.exe";
    QTest::newRow("no path") << "" << "https://dl.example" << qint64(10503) << "Tarvio-win-1.5.3.exe";
    QTest::newRow("encoded address name") << "" << site + "%D9%86%D8%B5%D8%A8.exe" << qint64(1) << "نصب.exe";
    QTest::newRow("extended name wins")
        << "attachment; filename=\"plain.exe\"; filename*=UTF-8''%D8%AA%D8%B1%D9%88%DB%8C%D9%88%20%D9%86%D8%B3%D8%AE%D9%87%20%DB%B2.msi"
        << site + "x.exe" << qint64(1) << "ترویو نسخه ۲.msi";
    QTest::newRow("extended name with bidi and control characters")
        << "attachment; filename*=utf-8''Tarvio%E2%80%AEexe.%01msi" << site << qint64(1) << "Tarvioexe.msi";
    QTest::newRow("quoted name") << "inline; FILENAME=\" Tarvio Setup.exe \"" << site << qint64(1) << "Tarvio Setup.exe";
    QTest::newRow("plain name") << "attachment; filename=setup.msi; size=3" << site << qint64(1) << "setup.msi";
    QTest::newRow("colon, slash and white space") << "attachment; filename=\"a:b/c \t  d.exe\"" << site << qint64(1) << "a_b_c d.exe";
    QTest::newRow("path climbing") << "attachment; filename=\"..\\..\\evil.exe\"" << site << qint64(1) << ".._.._evil.exe";
    QTest::newRow("dot dot") << "attachment; filename=\"..\"" << site << qint64(10600) << "Tarvio-win-1.6.exe";
    QTest::newRow("ending in a dot") << "attachment; filename=setup.exe." << site << qint64(10600) << "Tarvio-win-1.6.exe";
    QTest::newRow("device name") << "attachment; filename=\"con.exe\"" << site << qint64(10600) << "Tarvio-win-1.6.exe";
    QTest::newRow("device name with digits") << "" << site + "LPT1" << qint64(10600) << "Tarvio-win-1.6.exe";
    QTest::newRow("empty extended name") << "attachment; filename*=UTF-8''%20" << site + "x.exe" << qint64(1) << "update.exe";
    QTest::newRow("blank header uses the address") << "   " << site + "b.msi" << qint64(1) << "b.msi";
}

void TestAppUpdateInstaller::fileNames()
{
    QFETCH(QString, disposition);
    QFETCH(QString, url);
    QFETCH(qint64, code);
    QList<QPair<QByteArray, QByteArray>> headers = {{"Content-Type", "application/octet-stream"}};
    if (!disposition.isEmpty())
        headers.append({"Content-Disposition", disposition.toUtf8()});
    QTEST(AppUpdateService::resolvedFileName(headers, QUrl(url), code), "expected");
}

void TestAppUpdateInstaller::malformedPercentEncodingFails()
{
    for (const QString &value : {QStringLiteral("attachment; filename*=UTF-8''bad%ZZ.exe"),
                                 QStringLiteral("attachment; filename*=UTF-8''cut%D"),
                                 QStringLiteral("attachment; filename*=UTF-8''%FF%FE.exe")})
        QVERIFY_THROWS_EXCEPTION(FormatError, AppUpdateService::fileNameFromContentDisposition(value));
}

void TestAppUpdateInstaller::downloadsUnderServerNameReplacingStalePart()
{
    ScriptedServer server;
    const QByteArray body = pattern(10 * 1024);
    Reply reply;
    reply.contentType = "application/octet-stream";
    reply.headers = {{"Content-Disposition", "attachment; filename*=UTF-8''%D9%86%D8%B5%D8%A8%20Tarvio%3A1.6.exe"}};
    for (int i = 0; i < 4; ++i)
        reply.chunks.append({body.mid(i * 2560, 2560), 5ms});
    reply.declaredLength = body.size();
    server.script(QStringLiteral("GET"), QStringLiteral("/dl/installer"), {reply});

    const QString target = DesktopAppPaths::join(updatesDir(), QStringLiteral("نصب Tarvio_1.6.exe"));
    const QString stale = makeFile(QStringLiteral("نصب Tarvio_1.6.exe.part"));
    makeFile(QStringLiteral("نصب Tarvio_1.6.exe")); // an older download of the same name
    QFile(stale).resize(50'000);

    AppUpdateService service;
    service.setApiBase(server.baseUrl());
    QList<AppUpdateDownloadProgress> progress;
    const auto onProgress = [&progress](AppUpdateDownloadProgress p) { progress.append(p); };
    const QString file = TestTasks::run(service.downloadUpdate(offer(server.baseUrl() + "/dl/installer"), onProgress));
    QCOMPARE(file, target);
    QFile result(file);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(result.readAll(), body);
    QCOMPARE(QDir(updatesDir()).entryList(QDir::Files), QStringList({QStringLiteral("نصب Tarvio_1.6.exe")}));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().receivedBytes, qint64(body.size()));
    for (int i = 0; i < progress.size(); ++i) {
        QCOMPARE(progress[i].totalBytes, qint64(body.size()));
        if (i > 0)
            QVERIFY(progress[i].receivedBytes > progress[i - 1].receivedBytes);
    }
    QVERIFY(server.requests()[0].header("x-qz-sign").isEmpty()); // a plain request, unsigned
}

void TestAppUpdateInstaller::downloadNamedFromAddress()
{
    ScriptedServer server;
    Reply reply;
    reply.contentType = "application/octet-stream";
    reply.chunks = {{"abc", 0ms}, {"def", 5ms}}; // chunked: no length
    server.script(QStringLiteral("GET"), QStringLiteral("/files/app-setup.exe"), {reply});
    AppUpdateService service;
    service.setApiBase(QStringLiteral("http://localhost:9/api"));
    QList<qint64> totals;
    const auto onProgress = [&totals](AppUpdateDownloadProgress p) { totals.append(p.totalBytes); };
    const QString file
        = TestTasks::run(service.downloadUpdate(offer(server.baseUrl() + "/files/app-setup.exe?sig=1"), onProgress));
    QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("app-setup.exe"));
    QVERIFY(!totals.isEmpty());
    for (qint64 t : totals)
        QCOMPARE(t, qint64(0));
}

void TestAppUpdateInstaller::refusedAddresses_data()
{
    QTest::addColumn<QString>("apiBase");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("message");
    const QString none = QStringLiteral("لینک دانلود نسخه جدید در دسترس نیست.");
    const QString invalid = QStringLiteral("لینک دانلود نسخه جدید معتبر نیست.");
    QTest::newRow("blank") << "https://api.example" << "   " << none;
    QTest::newRow("http from a remote base") << "https://api.example" << "http://127.0.0.1:9/a.exe" << invalid;
    QTest::newRow("file") << "http://127.0.0.1:9" << "file:///tmp/a.exe" << invalid;
    QTest::newRow("ftp") << "http://127.0.0.1:9" << "ftp://dl.example/a.exe" << invalid;
    QTest::newRow("not an address") << "http://127.0.0.1:9" << "https://" << invalid;
    QTest::newRow("unparsable") << "http://127.0.0.1:9" << "https://dl.example:99999/a.exe" << invalid;
}

void TestAppUpdateInstaller::refusedAddresses()
{
    QFETCH(QString, apiBase);
    QFETCH(QString, url);
    AppUpdateService service;
    service.setApiBase(apiBase);
    QTEST(failureMessage(service.downloadUpdate(offer(url), {})), "message");
    AppUpdateInfo noAddress = offer(QString());
    noAddress.updateUrl.reset();
    QCOMPARE(failureMessage(service.downloadUpdate(noAddress, {})), QStringLiteral("لینک دانلود نسخه جدید در دسترس نیست."));
}

void TestAppUpdateInstaller::errorStatus()
{
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/a.exe"), {Reply::text(404, "gone"), Reply::text(500, "down")});
    AppUpdateService service;
    service.setApiBase(server.baseUrl());
    QCOMPARE(failureMessage(service.downloadUpdate(offer(server.baseUrl() + "/a.exe"), {})),
             QStringLiteral("دانلود نسخه جدید با خطای 404 متوقف شد."));
    QCOMPARE(failureMessage(service.downloadUpdate(offer(server.baseUrl() + "/a.exe"), {})),
             QStringLiteral("دانلود نسخه جدید با خطای 500 متوقف شد."));
    QVERIFY(QDir(updatesDir()).entryList(QDir::Files).isEmpty());
}

void TestAppUpdateInstaller::brokenTransferRemovesPart()
{
    ScriptedServer server;
    Reply reply;
    reply.contentType = "application/octet-stream";
    reply.chunks = {{pattern(4096), 0ms}};
    reply.declaredLength = 100'000;
    reply.resetAfterChunks = true;
    server.script(QStringLiteral("GET"), QStringLiteral("/a.exe"), {reply});
    AppUpdateService service;
    service.setApiBase(server.baseUrl());
    QVERIFY_THROWS_EXCEPTION(HttpTransportError,
                             TestTasks::run(service.downloadUpdate(offer(server.baseUrl() + "/a.exe"), {})));
    QVERIFY(QDir(updatesDir()).entryList(QDir::Files).isEmpty());
}

void TestAppUpdateInstaller::stalledBodyEndsAfterIdleLimit()
{
    ManualScheduler clock;
    ScriptedServer server;
    Reply reply;
    reply.contentType = "application/octet-stream";
    reply.chunks = {{pattern(1000), 0ms}, {pattern(1000), 600s}};
    reply.declaredLength = 2000;
    server.script(QStringLiteral("GET"), QStringLiteral("/a.exe"), {reply});
    AppUpdateService service;
    service.setApiBase(server.baseUrl());
    int reports = 0;
    const auto onProgress = [&reports](AppUpdateDownloadProgress) { ++reports; };
    std::exception_ptr failure;
    bool done = false;
    auto task = [](AppUpdateService *s, AppUpdateInfo info, std::function<void(AppUpdateDownloadProgress)> cb,
                   std::exception_ptr *failure, bool *done) -> QCoro::Task<> {
        try {
            co_await s->downloadUpdate(info, cb);
        } catch (...) {
            *failure = std::current_exception();
        }
        *done = true;
    }(&service, offer(server.baseUrl() + "/a.exe"), onProgress, &failure, &done);
    QVERIFY(TestTasks::waitUntil([&reports] { return reports > 0; }));
    clock.advance(AppUpdateService::kIdleLimit - 1ms);
    QVERIFY(!done);
    clock.advance(1ms);
    QVERIFY(TestTasks::waitUntil([&done] { return done; }));
    QVERIFY(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const HttpTransportError &e) {
        QCOMPARE(e.kind, HttpTransportError::Kind::Timeout);
    } catch (...) {
        QFAIL("unexpected failure");
    }
    QVERIFY(QDir(updatesDir()).entryList(QDir::Files).isEmpty());
}

void TestAppUpdateInstaller::launch_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("program");  // started detached ("" none)
    QTest::addColumn<bool>("openedWithShell");
    QTest::addColumn<bool>("shownInFileManager");
    QTest::addColumn<bool>("exitApp");
    QTest::addColumn<bool>("withMessage");
    QTest::newRow("msi in capitals") << "Tarvio-1.6.MSI" << "msiexec" << false << false << true << false;
    QTest::newRow("exe") << "Tarvio-win-1.6.exe" << "<itself>" << false << false << true << false;
    QTest::newRow("msix") << "Tarvio.msix" << "" << true << false << true << false;
    QTest::newRow("appinstaller") << "Tarvio.AppInstaller" << "" << true << false << true << false;
    QTest::newRow("bat is never run") << "install & run.bat" << "" << false << true << false << true;
    QTest::newRow("cmd is never run") << "install.cmd" << "" << false << true << false << true;
    QTest::newRow("archive opens") << "Tarvio-1.6.zip" << "" << true << false << false << true;
}

void TestAppUpdateInstaller::launch()
{
    QFETCH(QString, name);
    QFETCH(QString, program);
    QFETCH(bool, openedWithShell);
    QFETCH(bool, shownInFileManager);
    FakeVerifier verifier(InstallerVerifier::Trust::Trusted);
    RecordingLauncher launcher;
    AppUpdateService service;
    const QString path = makeFile(name);
    const AppUpdateLaunchResult result = TestTasks::run(service.launchInstaller(QStringLiteral(" ") + path));
    QVERIFY(result.launched);
    QTEST(result.exitApp, "exitApp");
    QFETCH(bool, withMessage);
    QCOMPARE(result.message.value_or(QString()), withMessage ? AppUpdateService::kOpenedMessage : QString());
    if (program.isEmpty()) {
        QVERIFY(launcher.started.isEmpty());
    } else {
        QCOMPARE(launcher.started.size(), 1);
        if (program == u"msiexec") {
            QCOMPARE(launcher.started[0].program, QStringLiteral("msiexec"));
            QCOMPARE(launcher.started[0].arguments, QStringList({QStringLiteral("/i"), path}));
        } else {
            QCOMPARE(launcher.started[0].program, path);
            QVERIFY(launcher.started[0].arguments.isEmpty());
        }
    }
    QCOMPARE(launcher.opened, openedWithShell ? QStringList({path}) : QStringList());
    QCOMPARE(launcher.shown, shownInFileManager ? QStringList({path}) : QStringList());
    QCOMPARE(!verifier.checked.isEmpty(), result.exitApp);

    // A file that is gone, or a start that fails, launches nothing and asks for no exit.
    QVERIFY(QFile::remove(path));
    const AppUpdateLaunchResult gone = TestTasks::run(service.launchInstaller(path));
    QVERIFY(!gone.launched && !gone.exitApp && !gone.message);
    makeFile(name);
    launcher.canStart = false;
    launcher.hasFileManager = false;
    const AppUpdateLaunchResult failed = TestTasks::run(service.launchInstaller(path));
    QVERIFY(!failed.launched && !failed.exitApp);
}

void TestAppUpdateInstaller::untrustedInstallerIsRemoved()
{
    FakeVerifier verifier(InstallerVerifier::Trust::Untrusted);
    RecordingLauncher launcher;
    AppUpdateService service;
    const QString path = makeFile(QStringLiteral("Tarvio-win-1.6.exe"));
    const AppUpdateLaunchResult result = TestTasks::run(service.launchInstaller(path));
    QVERIFY(!result.launched && !result.exitApp);
    QCOMPARE(result.message.value_or(QString()), QStringLiteral("فایل بروزرسانی معتبر نیست."));
    QVERIFY(!QFile::exists(path));
    QVERIFY(launcher.started.isEmpty() && launcher.opened.isEmpty() && launcher.shown.isEmpty());
}

void TestAppUpdateInstaller::noSignatureCheckShowsTheFile()
{
    FakeVerifier verifier(InstallerVerifier::Trust::Unavailable);
    RecordingLauncher launcher;
    AppUpdateService service;
    const QString path = makeFile(QStringLiteral("Tarvio-win-1.6.msi"));
    const AppUpdateLaunchResult result = TestTasks::run(service.launchInstaller(path));
    QVERIFY(result.launched);
    QVERIFY(!result.exitApp);
    QCOMPARE(result.message.value_or(QString()), AppUpdateService::kOpenedMessage);
    QVERIFY(launcher.started.isEmpty() && launcher.opened.isEmpty());
    QCOMPARE(launcher.shown, QStringList({path}));
    QVERIFY(QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestAppUpdateInstaller)
#include "tst_app_update_installer.moc"
