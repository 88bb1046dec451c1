/*
 * Tests the update service from naming the file, through downloading it, to starting, showing or
 * refusing it. Downloads come from a scripted server and land in the updates directory of a home
 * made for each test. Launches go through a fake signature verifier and a recording launcher,
 * which must both be alive during the call, so the tests can compare what was checked, marked,
 * opened or started. The static rules for names, installer kinds, steps and verify results have
 * tables of their own, and the launch tests then check that the service acts by them.
 */
#include "core/json/format_error.h"
#include "core/storage/desktop_app_paths.h"
#include "core/services/update/app_update_service.h"
#include "manual_scheduler.h"
#include "recording_launcher.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "test_home.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;

namespace {

// Registers itself as the verifier in use for as long as it lives, answers with a fixed result and
// records the paths it is asked about. Use one at a time: the destructor clears the registration,
// whoever holds it.
class FakeVerifier final : public InstallerVerifier
{
public:
    // In the initialiser the outer name is the member and the inner one the parameter.
    // Registration happens in the body, when all members are ready for use.
    explicit FakeVerifier(Trust trust) : trust(trust) { InstallerVerifier::install(this); }
    // Clears the registration so that no pointer to a destroyed verifier stays behind.
    ~FakeVerifier() override { InstallerVerifier::install(nullptr); }
    // The path is recorded before answering, so a test can tell "not asked" from any answer, and
    // can count the calls.
    Trust verify(const QString &path) override
    {
        checked.append(path);
        return trust;
    }
    // Follows from the fixed answer, so the two can't contradict each other: a verifier set to
    // Unavailable also reports that it can't check.
    bool available() const override { return trust != Trust::Unavailable; }
    // Records the request even when canMark is false, so the list tells what was asked for and not
    // what succeeded.
    bool markFromInternet(const QString &path) override
    {
        marked.append(path);
        return canMark;
    }
    Trust trust;
    bool canMark = true;
    QStringList checked;
    QStringList marked;
};

using Kind = AppUpdateService::InstallerKind;
using Step = AppUpdateService::InstallerStep;
using Trust = InstallerVerifier::Trust;

// Builds the smallest offer a download needs. The default code 10600 stands for version 1.6, which
// shows in the names made from the version.
AppUpdateInfo offer(const QString &url, qint64 code = 10600)
{
    AppUpdateInfo info;
    info.updateAvailable = true;
    info.versionCode = code;
    info.updateUrl = url;
    return info;
}

// Runs the task to its end and returns the message of the API exception it throws. Other
// exceptions pass through to the test, and a task that doesn't throw gives a marker text that
// equals none of the expected messages.
QString failureMessage(QCoro::Task<QString> task)
{
    try {
        // A QCoro task can be moved but not copied, so it is handed on with std::move.
        TestTasks::run(std::move(task));
    } catch (const TarvioApiException &e) {
        return e.message;
    }
    return QStringLiteral("<no update failure>");
}

// Asked anew on each call, because the home, and with it this directory, changes from test to
// test.
QString updatesDir()
{
    return DesktopAppPaths::updatesDirectory();
}

// Creates the directory first, since a new home need not have it, and empties a file that is
// already there. Two bytes of content are enough, because the signature result comes from the fake
// verifier.
QString makeFile(const QString &name)
{
    QDir().mkpath(updatesDir());
    const QString path = DesktopAppPaths::join(updatesDir(), name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("MZ");
    return path;
}

// Byte i is (i * 7 + 3) modulo 256, so the data runs 3, 10, 17 and so on. The same size gives the
// same bytes each time, which lets a test compare a download with what was sent.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xff);
    return bytes;
}

} // namespace

// The tables below hold these types in columns, so each has to be a declared meta-type first.
Q_DECLARE_METATYPE(AppUpdateService::InstallerKind)
Q_DECLARE_METATYPE(AppUpdateService::InstallerStep)
Q_DECLARE_METATYPE(std::optional<InstallerVerifier::Trust>)
Q_DECLARE_METATYPE(InstallerVerifier::Trust)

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
    void installerSteps_data();
    void installerSteps();
    void verifyResults_data();
    void verifyResults();
    void launchBySignature_data();
    void launchBySignature();

private:
    // Replaced for each test and row, so a file left in the updates directory can't affect a later
    // check.
    std::unique_ptr<TestHome> m_home;
};

// HTTP options and shell variant are set through static calls and could carry over from an earlier
// test, so both are set again before the new home is made.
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
    // The name is the last part of the path; the query and the fragment don't belong to it.
    QTest::newRow("address name, query left out")
        << "" << site + "app/app-setup.exe?token=1#x" << qint64(10600) << "app-setup.exe";
    // Without a last path part the name is made from the version code: 10600 gives 1.6, and 10503
    // gives 1.5.3, so two digits each hold the minor and patch numbers and a zero patch is left
    // out.
    QTest::newRow("address ending in a slash") << "" << site + "latest/" << qint64(10600) << "Tarvio-win-1.6.exe";
    QTest::newRow("no path") << ""
                             << "https://dl.example" << qint64(10503) << "Tarvio-win-1.5.3.exe";
    // Percent escapes in the address are decoded as UTF-8 before the name is used.
    QTest::newRow("encoded address name") << "" << site + "%D9%86%D8%B5%D8%A8.exe" << qint64(1) << "نصب.exe";
    // "filename*" wins over "filename" although it stands second in the header.
    QTest::newRow("extended name wins")
        << "attachment; filename=\"plain.exe\"; filename*=UTF-8''%D8%AA%D8%B1%D9%88%DB%8C%D9%88%20%D9%86%D8%B3%D8%AE%D9%87%20%DB%B2.msi"
        << site + "x.exe" << qint64(1) << "ترویو نسخه ۲.msi";
    // %E2%80%AE is the right-to-left override, which can make the end of a name display in another
    // order, and %01 is a control character. Both are dropped, so the name reads as its real
    // characters do.
    QTest::newRow("extended name with bidi and control characters")
        << "attachment; filename*=utf-8''Tarvio%E2%80%AEexe.%01msi" << site << qint64(1) << "Tarvioexe.msi";
    // The parameter name is matched whatever its case, and blanks just inside the quotes are
    // trimmed.
    QTest::newRow("quoted name") << "inline; FILENAME=\" Tarvio Setup.exe \"" << site << qint64(1)
                                 << "Tarvio Setup.exe";
    QTest::newRow("plain name") << "attachment; filename=setup.msi; size=3" << site << qint64(1) << "setup.msi";
    // The colon and the slash each become an underscore, while the run of blanks and tab shrinks
    // to a single space.
    QTest::newRow("colon, slash and white space")
        << "attachment; filename=\"a:b/c \t  d.exe\"" << site << qint64(1) << "a_b_c d.exe";
    // Each backslash becomes an underscore, so the dots no longer lead out of the updates
    // directory and the result is one plain file name.
    QTest::newRow("path climbing") << "attachment; filename=\"..\\..\\evil.exe\"" << site << qint64(1)
                                   << ".._.._evil.exe";
    // A name that is nothing but a step to the parent directory can't be repaired, so the name
    // made from the version takes its place.
    QTest::newRow("dot dot") << "attachment; filename=\"..\"" << site << qint64(10600) << "Tarvio-win-1.6.exe";
    // Windows drops a dot at the end of a file name, so the file would not keep the name it was
    // given. The name from the version is used instead.
    QTest::newRow("ending in a dot") << "attachment; filename=setup.exe." << site << qint64(10600)
                                     << "Tarvio-win-1.6.exe";
    // Windows reserves device names such as CON even when an extension follows, so neither this
    // name nor LPT1 below can serve as a file.
    QTest::newRow("device name") << "attachment; filename=\"con.exe\"" << site << qint64(10600) << "Tarvio-win-1.6.exe";
    QTest::newRow("device name with digits") << "" << site + "LPT1" << qint64(10600) << "Tarvio-win-1.6.exe";
    // The extended name decodes to a single blank. The result is a fixed name, neither the one
    // from the address nor the one from the version.
    QTest::newRow("empty extended name") << "attachment; filename*=UTF-8''%20" << site + "x.exe" << qint64(1)
                                         << "update.exe";
    QTest::newRow("blank header uses the address") << "   " << site + "b.msi" << qint64(1) << "b.msi";
}

void TestAppUpdateInstaller::fileNames()
{
    QFETCH(QString, disposition);
    QFETCH(QString, url);
    QFETCH(qint64, code);
    // An unrelated header comes first, so the disposition has to be found by its name and not by
    // its place.
    QList<QPair<QByteArray, QByteArray>> headers = {{"Content-Type", "application/octet-stream"}};
    // An empty column means no header at all, which differs from the row whose header is there but
    // blank.
    if (!disposition.isEmpty())
        headers.append({"Content-Disposition", disposition.toUtf8()});
    QTEST(AppUpdateService::resolvedFileName(headers, QUrl(url), code), "expected");
}

void TestAppUpdateInstaller::malformedPercentEncodingFails()
{
    // Three ways to be malformed: characters that are no hex digits, an escape cut off after one
    // digit, and bytes that can't occur in UTF-8. Each must throw a FormatError instead of falling
    // back to another name.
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
    // The escapes decode to a name with a space and, from %3A, a colon. The colon turns into an
    // underscore, which gives the target name below.
    reply.headers = {{"Content-Disposition", "attachment; filename*=UTF-8''%D9%86%D8%B5%D8%A8%20Tarvio%3A1.6.exe"}};
    // Four chunks of 2560 bytes make up the 10,240 of the body, with pauses that let progress be
    // reported along the way.
    for (int i = 0; i < 4; ++i)
        reply.chunks.append({body.mid(i * 2560, 2560), 5ms});
    reply.declaredLength = body.size();
    server.script(QStringLiteral("GET"), QStringLiteral("/dl/installer"), {reply});

    const QString target = DesktopAppPaths::join(updatesDir(), QStringLiteral("نصب Tarvio_1.6.exe"));
    // Takes the name the download uses while it runs. At 50,000 bytes the leftover is longer than
    // the new body, so appending to it, or writing over it without emptying it, would show in the
    // comparison below.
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
    // One file is left: the partial file has taken the final name and the older download has been
    // replaced.
    QCOMPARE(QDir(updatesDir()).entryList(QDir::Files), QStringList({QStringLiteral("نصب Tarvio_1.6.exe")}));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().receivedBytes, qint64(body.size()));
    // Each report must carry the declared length as its total and a higher count than the one
    // before, so a report without new bytes would fail.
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
    // Nothing is requested from this base; the file comes from the scripted server's own address.
    // The base matters for its scheme: an http download is accepted here, while refusedAddresses
    // shows one refused under an https base.
    service.setApiBase(QStringLiteral("http://localhost:9/api"));
    QList<qint64> totals;
    const auto onProgress = [&totals](AppUpdateDownloadProgress p) { totals.append(p.totalBytes); };
    const QString file =
        TestTasks::run(service.downloadUpdate(offer(server.baseUrl() + "/files/app-setup.exe?sig=1"), onProgress));
    QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("app-setup.exe"));
    QVERIFY(!totals.isEmpty());
    // Without a declared length each report has a total of 0, the value for which the dialog shows
    // no percentage.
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
    // An address of blanks counts as missing and gets the first message; the rows below have an
    // address that can't be used and get the second.
    QTest::newRow("blank") << "https://api.example"
                           << "   " << none;
    // The API base uses https, so a download over plain http is refused even though its host is
    // the local machine.
    QTest::newRow("http from a remote base") << "https://api.example"
                                             << "http://127.0.0.1:9/a.exe" << invalid;
    QTest::newRow("file") << "http://127.0.0.1:9"
                          << "file:///tmp/a.exe" << invalid;
    QTest::newRow("ftp") << "http://127.0.0.1:9"
                         << "ftp://dl.example/a.exe" << invalid;
    // The scheme is accepted elsewhere, but there is no host to connect to.
    QTest::newRow("not an address") << "http://127.0.0.1:9"
                                    << "https://" << invalid;
    // Port numbers end at 65535, so 99999 leaves no valid address to parse.
    QTest::newRow("unparsable") << "http://127.0.0.1:9"
                                << "https://dl.example:99999/a.exe" << invalid;
}

void TestAppUpdateInstaller::refusedAddresses()
{
    QFETCH(QString, apiBase);
    QFETCH(QString, url);
    AppUpdateService service;
    service.setApiBase(apiBase);
    QTEST(failureMessage(service.downloadUpdate(offer(url), {})), "message");
    AppUpdateInfo noAddress = offer(QString());
    // offer always sets an address, so it is removed here to cover the missing one, which must
    // give the same message as a blank one.
    noAddress.updateUrl.reset();
    QCOMPARE(failureMessage(service.downloadUpdate(noAddress, {})),
             QStringLiteral("لینک دانلود نسخه جدید در دسترس نیست."));
}

void TestAppUpdateInstaller::errorStatus()
{
    ScriptedServer server;
    // The two calls below ask for the same address and get these replies in order, which shows
    // that the status in the message is the one received.
    server.script(QStringLiteral("GET"), QStringLiteral("/a.exe"),
                  {Reply::text(404, "gone"), Reply::text(500, "down")});
    AppUpdateService service;
    service.setApiBase(server.baseUrl());
    QCOMPARE(failureMessage(service.downloadUpdate(offer(server.baseUrl() + "/a.exe"), {})),
             QStringLiteral("دانلود نسخه جدید با خطای 404 متوقف شد."));
    QCOMPARE(failureMessage(service.downloadUpdate(offer(server.baseUrl() + "/a.exe"), {})),
             QStringLiteral("دانلود نسخه جدید با خطای 500 متوقف شد."));
    // The body of an error reply must not be kept as if it were an update.
    QVERIFY(QDir(updatesDir()).entryList(QDir::Files).isEmpty());
}

void TestAppUpdateInstaller::brokenTransferRemovesPart()
{
    ScriptedServer server;
    Reply reply;
    reply.contentType = "application/octet-stream";
    reply.chunks = {{pattern(4096), 0ms}};
    // Promises 100,000 bytes but sends 4096 and then resets the connection, so the transfer breaks
    // after part of the body has been sent.
    reply.declaredLength = 100'000;
    reply.resetAfterChunks = true;
    server.script(QStringLiteral("GET"), QStringLiteral("/a.exe"), {reply});
    AppUpdateService service;
    service.setApiBase(server.baseUrl());
    // A broken connection reaches the caller as a transport error, unlike an error status, which
    // becomes an API exception with a message of its own.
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
    // The second chunk is due only after 600 s, so the body falls silent after its first 1000
    // bytes.
    reply.chunks = {{pattern(1000), 0ms}, {pattern(1000), 600s}};
    reply.declaredLength = 2000;
    server.script(QStringLiteral("GET"), QStringLiteral("/a.exe"), {reply});
    AppUpdateService service;
    service.setApiBase(server.baseUrl());
    int reports = 0;
    const auto onProgress = [&reports](AppUpdateDownloadProgress) { ++reports; };
    // Keeps what the task throws, because the test looks at it only after the clock has been
    // moved.
    std::exception_ptr failure;
    bool done = false;
    // The task has to run alongside the test, which moves the clock meanwhile; running it to its
    // end here would block. The lambda captures nothing and takes all it needs as parameters:
    // those are kept in the coroutine's frame, while captures would vanish with the temporary
    // lambda at the end of this statement.
    auto task = [](AppUpdateService *s, AppUpdateInfo info, std::function<void(AppUpdateDownloadProgress)> cb,
                   std::exception_ptr *failure, bool *done) -> QCoro::Task<> {
        try {
            co_await s->downloadUpdate(info, cb);
        } catch (...) {
            *failure = std::current_exception();
        }
        *done = true;
    }(&service, offer(server.baseUrl() + "/a.exe"), onProgress, &failure, &done);
    // Progress shows that the first bytes are in, so the silence is measured from within the body
    // and not from the connection.
    WAIT_FOR(reports > 0);
    // The limit at its number, not at whatever the constant says.
    clock.advance(44'999ms);
    // Gives the event loop up to one real second to end the download too early. At 44,999 ms it
    // must still be waiting.
    QVERIFY2(!TestTasks::waitUntil([&done] { return done; }, 1s), "ended before 45 s of silence");
    // Completes 45,000 ms of silence, at which the download has to end by itself.
    clock.advance(1ms);
    WAIT_FOR(done);
    QVERIFY(failure);
    try {
        // Rethrowing is how the stored exception's type can be examined; anything but a transport
        // error of kind Timeout fails the test.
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
    QTest::addColumn<QString>("program"); // started detached ("" none)
    QTest::addColumn<bool>("openedWithShell");
    QTest::addColumn<bool>("shownInFileManager");
    QTest::addColumn<bool>("exitApp");
    QTest::addColumn<bool>("withMessage");
    QTest::addColumn<bool>("signatureChecked");
    // The kind goes by the extension whatever its case. An msi is not a program itself, so msiexec
    // is started with it.
    QTest::newRow("msi in capitals") << "Tarvio-1.6.MSI"
                                     << "msiexec" << false << false << true << false << true;
    // "<itself>" stands for the downloaded file being the program that is started.
    QTest::newRow("exe") << "Tarvio-win-1.6.exe"
                         << "<itself>" << false << false << true << false << true;
    // An msix is handed to the system's open action instead of being started, yet its signature is
    // checked first, as for msi and exe.
    QTest::newRow("msix") << "Tarvio.msix"
                          << "" << true << false << true << false << true;
    // An App Installer file has no signature of its own: the system's App Installer checks the
    // package it names.
    QTest::newRow("appinstaller") << "Tarvio.AppInstaller"
                                  << "" << true << false << true << false << false;
    // A script is shown in the file manager and not run, the application stays open, and a message
    // tells the user. The blank and the ampersand in the name must reach the launcher unchanged.
    QTest::newRow("bat is never run") << "install & run.bat"
                                      << "" << false << true << false << true << false;
    QTest::newRow("cmd is never run") << "install.cmd"
                                      << "" << false << true << false << true << false;
    QTest::newRow("archive opens") << "Tarvio-1.6.zip"
                                   << "" << true << false << false << true << false;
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
    // The blank before the path must be trimmed; the launcher and verifier lists below are
    // compared with the path without it.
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
            // The path is an argument of its own, so blanks in it need no quoting.
            QCOMPARE(launcher.started[0].arguments, QStringList({QStringLiteral("/i"), path}));
        } else {
            QCOMPARE(launcher.started[0].program, path);
            QVERIFY(launcher.started[0].arguments.isEmpty());
        }
    }
    QCOMPARE(launcher.opened, openedWithShell ? QStringList({path}) : QStringList());
    QCOMPARE(launcher.shown, shownInFileManager ? QStringList({path}) : QStringList());
    QFETCH(bool, signatureChecked);
    QCOMPARE(verifier.checked, signatureChecked ? QStringList({path}) : QStringList());
    // Marking a file as downloaded is kept for unsigned installers; with a valid signature it must
    // not be asked for.
    QVERIFY(verifier.marked.isEmpty());

    // A file that is gone, or a start that fails, launches nothing and asks for no exit.
    QVERIFY(QFile::remove(path));
    const AppUpdateLaunchResult gone = TestTasks::run(service.launchInstaller(path));
    QVERIFY(!gone.launched && !gone.exitApp && !gone.message);
    // The file was just removed, so it has to be made again; otherwise the missing file would
    // explain the result and not the refusing launcher.
    makeFile(name);
    launcher.canStart = false;
    // Showing the file is a way out when it can't be started, so that has to be shut too before a
    // launch fails completely.
    launcher.hasFileManager = false;
    const AppUpdateLaunchResult failed = TestTasks::run(service.launchInstaller(path));
    QVERIFY(!failed.launched && !failed.exitApp);
}

// A broken signature does more than stop the launch: the file is deleted, so it can't be started
// by hand from the updates directory later.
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

// Where signatures can't be checked, the service neither starts nor deletes the installer. It
// shows the file and leaves the decision to the user, which counts as launched but doesn't end the
// application.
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

void TestAppUpdateInstaller::installerSteps_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<Trust>>("trust"); // none: the file's own signature is not read
    QTest::addColumn<Step>("step");
    // An absent value means the signature was not read, which is a different input from
    // Unavailable, where the platform has no check.
    const std::optional<Trust> none;
    const auto row = [](const QByteArray &tag, const char *name, std::optional<Trust> trust, Step step) {
        QTest::newRow(tag.constData()) << QString::fromUtf8(name) << trust << step;
    };
    // The three kinds with a signature of their own follow the same rules, so the loop gives 3 * 5
    // = 15 rows.
    for (const char *name : {"a.msi", "a.exe", "a.msix"}) {
        const QByteArray n(name);
        row(n + ", valid signature", name, Trust::Trusted, Step::Run);
        row(n + ", broken signature", name, Trust::Untrusted, Step::Refuse);
        row(n + ", no signature", name, Trust::Unsigned, Step::RunMarkedFromInternet);
        row(n + ", no check on this platform", name, Trust::Unavailable, Step::Show);
        // An unread signature is treated like a missing check: such a file is shown and not run.
        row(n + ", not checked", name, none, Step::Show);
    }
    // For this kind an unread signature is the normal case and does not hold the file back. A
    // platform without a check still leads to Show, and a broken signature to Refuse.
    row("appinstaller, not checked", "Tarvio.appinstaller", none, Step::HandToAppInstaller);
    row("appinstaller, no signature", "Tarvio.AppInstaller", Trust::Unsigned, Step::HandToAppInstaller);
    row("appinstaller, no check on this platform", "Tarvio.appinstaller", Trust::Unavailable, Step::Show);
    row("appinstaller, broken signature", "Tarvio.appinstaller", Trust::Untrusted, Step::Refuse);
    // A valid signature doesn't make a script runnable; it gets the same step as an archive. In
    // the launch table such a script ends up in the file manager.
    row("script, valid signature", "install.cmd", Trust::Trusted, Step::Open);
    row("script, not checked", "install.bat", none, Step::Open);
    row("archive", "Tarvio.zip", none, Step::Open);
    // The last extension decides, so ".exe" in the middle of a name doesn't make an installer.
    row("installer name inside another", "a.exe.txt", none, Step::Open);
}

void TestAppUpdateInstaller::installerSteps()
{
    QFETCH(QString, name);
    QFETCH(std::optional<Trust>, trust);
    QFETCH(Step, step);
    const Kind kind = AppUpdateService::installerKindOf(name);
    // Compares with case, which is enough here: the one name with capitals in its extension is an
    // App Installer file, which has no signature check of its own.
    QCOMPARE(AppUpdateService::checksOwnSignature(kind),
             name.endsWith(QLatin1String(".msi")) || name.endsWith(QLatin1String(".exe"))
                 || name.endsWith(QLatin1String(".msix")));
    QCOMPARE(AppUpdateService::installerStep(kind, trust), step);
}

void TestAppUpdateInstaller::verifyResults_data()
{
    QTest::addColumn<quint32>("status");
    QTest::addColumn<quint32>("lastError");
    QTest::addColumn<Trust>("trust");
    // These three codes are the ones that can mean "unsigned". The first does so only together
    // with a fitting last error, the other two by themselves.
    const quint32 noSignature = 0x800B0100, formUnknown = 0x800B0003, providerUnknown = 0x800B0001;
    // Status 0 is the one result in this table that gives Trusted.
    QTest::newRow("valid") << quint32(0) << quint32(0) << Trust::Trusted;
    // The status alone doesn't settle it: the last error must be one of the three codes above for
    // the file to count as unsigned.
    QTest::newRow("no signature") << noSignature << noSignature << Trust::Unsigned;
    QTest::newRow("no signature: a kind without one") << noSignature << formUnknown << Trust::Unsigned;
    QTest::newRow("no signature: no provider") << noSignature << providerUnknown << Trust::Unsigned;
    QTest::newRow("subject form unknown") << formUnknown << quint32(0) << Trust::Unsigned;
    QTest::newRow("provider unknown") << providerUnknown << quint32(0) << Trust::Unsigned;
    // A signature that is there but cannot be read also answers "no signature".
    QTest::newRow("no signature: unreadable file") << noSignature << quint32(0x80092003) << Trust::Untrusted;
    // From here on the signature exists but was rejected, for different reasons. All give
    // Untrusted, so the file is refused and not treated as merely unsigned.
    QTest::newRow("bad digest") << quint32(0x80096010) << quint32(0) << Trust::Untrusted;
    QTest::newRow("subject not trusted") << quint32(0x800B0004) << quint32(0) << Trust::Untrusted;
    QTest::newRow("explicit distrust") << quint32(0x800B0111) << quint32(0) << Trust::Untrusted;
    QTest::newRow("revoked") << quint32(0x800B010C) << quint32(0) << Trust::Untrusted;
    QTest::newRow("expired") << quint32(0x800B0101) << quint32(0) << Trust::Untrusted;
    QTest::newRow("untrusted root") << quint32(0x800B0109) << quint32(0) << Trust::Untrusted;
}

void TestAppUpdateInstaller::verifyResults()
{
    QFETCH(quint32, status);
    QFETCH(quint32, lastError);
    // The rule takes two numbers and no file, so it can be tested where the system has no
    // signature check.
    QTEST(InstallerVerifier::trustOfVerifyResult(status, lastError), "trust");
}

void TestAppUpdateInstaller::launchBySignature_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Trust>("trust"); // what the check answers, if it is asked
    QTest::addColumn<bool>("canMark");
    QTest::addColumn<QString>("outcome"); // refused | opened | shown
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("marked");
    // Whatever the check would say of it, an App Installer file is not checked by it and goes to
    // the App Installer (opened through the system's open action).
    QTest::newRow("appinstaller") << "Tarvio-1.6.appinstaller" << Trust::Untrusted << true << "opened" << false
                                  << false;
    // The verifier is not asked about the file, but whether a check is available still counts:
    // without one the file is shown instead of being handed on.
    QTest::newRow("appinstaller, no check on this platform")
        << "Tarvio-1.6.appinstaller" << Trust::Unavailable << true << "shown" << false << false;
    // The file could be marked, but isn't: a broken signature ends the matter before marking is
    // considered.
    QTest::newRow("exe, broken signature")
        << "Tarvio-win-1.6.exe" << Trust::Untrusted << true << "refused" << true << false;
    QTest::newRow("msi, broken signature")
        << "Tarvio-win-1.6.msi" << Trust::Untrusted << true << "refused" << true << false;
    // Without a signature the file is marked as downloaded and opened through the system, whose
    // own check asks the user.
    QTest::newRow("exe, no signature") << "Tarvio-win-1.6.exe" << Trust::Unsigned << true << "opened" << true << true;
    QTest::newRow("msi, no signature") << "Tarvio-win-1.6.msi" << Trust::Unsigned << true << "opened" << true << true;
    QTest::newRow("msix, no signature") << "Tarvio.msix" << Trust::Unsigned << true << "opened" << true << true;
    // A file that cannot be marked is never started unmarked: the user is shown it.
    QTest::newRow("exe, no signature, cannot mark")
        << "Tarvio-win-1.6.exe" << Trust::Unsigned << false << "shown" << true << true;
}

void TestAppUpdateInstaller::launchBySignature()
{
    QFETCH(QString, name);
    QFETCH(Trust, trust);
    QFETCH(bool, canMark);
    QFETCH(QString, outcome);
    FakeVerifier verifier(trust);
    // Has to be set before the launch, since marking is part of it.
    verifier.canMark = canMark;
    RecordingLauncher launcher;
    AppUpdateService service;
    const QString path = makeFile(name);
    const AppUpdateLaunchResult result = TestTasks::run(service.launchInstaller(path));
    QFETCH(bool, checked);
    // The lists must hold the path exactly once or be empty, so a second check or mark of the same
    // file would fail too.
    QCOMPARE(verifier.checked, checked ? QStringList({path}) : QStringList());
    QFETCH(bool, marked);
    QCOMPARE(verifier.marked, marked ? QStringList({path}) : QStringList());
    QVERIFY(launcher.started.isEmpty()); // nothing is started past the system's open action
    // A refused file is the one that gets deleted; an opened or shown one is still needed.
    QCOMPARE(QFile::exists(path), outcome != u"refused");
    if (outcome == u"refused") {
        QVERIFY(!result.launched && !result.exitApp);
        QCOMPARE(result.message, std::optional<QString>(AppUpdateService::kUntrustedMessage));
        QVERIFY(launcher.opened.isEmpty() && launcher.shown.isEmpty());
    } else if (outcome == u"opened") {
        // Once the system has taken over the file, the application ends so that the update can
        // proceed, and there is no message to show.
        QVERIFY(result.launched && result.exitApp && !result.message);
        QCOMPARE(launcher.opened, QStringList({path}));
        QVERIFY(launcher.shown.isEmpty());
    } else {
        // Showing the file counts as launched, but the user has to go on from there, so the
        // application stays and the message explains it.
        QVERIFY(result.launched && !result.exitApp);
        QCOMPARE(result.message, std::optional<QString>(AppUpdateService::kOpenedMessage));
        QVERIFY(launcher.opened.isEmpty());
        QCOMPARE(launcher.shown, QStringList({path}));
    }
}

// Runs the tests under a QCoreApplication, which gives the network and the coroutines an event
// loop without needing a display.
QTEST_GUILESS_MAIN(TestAppUpdateInstaller)
#include "tst_app_update_installer.moc"
