/*
 * Drives the state behind the update dialog without a window: the texts it builds, the actions it
 * offers, and how it reacts when a download succeeds, fails, stalls or is retried. The state sits
 * on a real update service that talks to a scripted server, while a recording launcher notes what
 * would be opened or started. The download tests start the update, wait on the state's flags or
 * signals, and then compare what was announced and what stayed visible. Each test gets a new home,
 * and the shell variant set for it is cleared afterwards.
 */
#include "core/storage/desktop_app_paths.h"
#include "features/update/app_update_dialog_state.h"
#include "manual_scheduler.h"
#include "recording_launcher.h"
#include "scripted_server.h"
#include "test_home.h"
#include "update_fixtures.h"
#include "wait_for.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;
using Action = AppUpdateDialogState::Action;

// Lets a list of actions travel through the "actions" column of the offers table.
Q_DECLARE_METATYPE(QList<AppUpdateDialogState::Action>)

namespace {

using UpdateFixtures::offer;
using UpdateFixtures::TrustAll;

// Expected when a download ends without an HTTP error status that the message could name, as the
// stalled one does.
const QString kGenericFailure = QStringLiteral("دانلود یا اجرای بروزرسانی انجام نشد. دوباره تلاش کنید.");

} // namespace

class TestAppUpdateDialogState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void formatBytes_data();
    void formatBytes();
    void progressLabel_data();
    void progressLabel();
    void offers_data();
    void offers();
    void outcomes_data();
    void outcomes();
    void stalledDownloadKeepsItsProgressAfterTheIdleLimit();
    void retryStartsAfreshAndOneDownloadRunsAtATime();

private:
    // Held by pointer so that init can build a new home for each run and cleanup can destroy it
    // before the next.
    std::unique_ptr<TestHome> m_home;
};

// Qt Test calls this before each test function, and before each row of a table test, so no row
// sees files left by another.
void TestAppUpdateDialogState::init()
{
    DesktopSystemShell::setVariant(DesktopSystemShell::Variant::FreeDesktop);
    m_home = std::make_unique<TestHome>();
}

// Also runs after a failed check. The variant is set through a static call and would outlive the
// test if it were not cleared here.
void TestAppUpdateDialogState::cleanup()
{
    m_home.reset();
    DesktopSystemShell::setVariant(std::nullopt);
}

void TestAppUpdateDialogState::formatBytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << qint64(0) << "0 B";
    QTest::newRow("bytes") << qint64(512) << "512 B";
    // A value below 10 in its unit keeps one decimal and a larger one has none: 1536 / 1024 = 1.5
    // gives "1.5 KB", and 15360 / 1024 = 15 gives "15 KB". Plain bytes have no decimal.
    QTest::newRow("one and a half KB") << qint64(1536) << "1.5 KB";
    QTest::newRow("15 KB") << qint64(15360) << "15 KB";
    QTest::newRow("just below a KB") << qint64(1023) << "1023 B";
    QTest::newRow("5 MB") << qint64(5'242'880) << "5.0 MB";
    QTest::newRow("10 MB") << qint64(10'485'760) << "10 MB";
    // GB is the last unit: 3 * 1024^4 bytes stay 3072 GB instead of moving up to a further unit.
    QTest::newRow("3072 GB") << qint64(3) * 1024 * 1024 * 1024 * 1024 << "3072 GB";
}

void TestAppUpdateDialogState::formatBytes()
{
    QFETCH(qint64, bytes);
    // QTEST fetches the expected column by its name, so that column needs no QFETCH.
    QTEST(AppUpdateDialogState::formatBytes(bytes), "expected");
}

void TestAppUpdateDialogState::progressLabel_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("expected");
    QTest::newRow("half") << qint64(5'242'880) << qint64(10'485'760) << "در حال دانلود 50٪ • 5.0 MB از 10 MB";
    // A total of 0 means the length is unknown; no share can be worked out, so the label falls
    // back to the general text.
    QTest::newRow("no length") << qint64(4096) << qint64(0) << "در حال دانلود نسخه جدید...";
    // 5 of 1000 is 0.5 percent and must show as 1; rounding halves to even would give 0.
    QTest::newRow("half rounds away from zero") << qint64(5) << qint64(1000) << "در حال دانلود 1٪ • 5 B از 1000 B";
    // 3000 of 1000 would be 300 percent, so the share stops at 100, while the byte count stays as
    // received: 3000 / 1024 = 2.93, shown as 2.9 KB.
    QTest::newRow("clamped") << qint64(3000) << qint64(1000) << "در حال دانلود 100٪ • 2.9 KB از 1000 B";
}

void TestAppUpdateDialogState::progressLabel()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QTEST(AppUpdateDialogState::buildProgressLabel(AppUpdateDownloadProgress{received, total}), "expected");
    // Having no progress yet reads the same as an unknown length. This does not depend on the row.
    QCOMPARE(AppUpdateDialogState::buildProgressLabel(std::nullopt), QStringLiteral("در حال دانلود نسخه جدید..."));
}

void TestAppUpdateDialogState::offers_data()
{
    QTest::addColumn<std::optional<QString>>("url");
    QTest::addColumn<bool>("force");
    QTest::addColumn<qint64>("sizeMb");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QList<Action>>("actions");
    QTest::addColumn<bool>("dismissible");
    const std::optional<QString> url = QStringLiteral("https://dl.example/Tarvio.exe");
    // With nothing to download, a forced update leaves closing the application as the one action,
    // and the dialog cannot be dismissed.
    QTest::newRow("forced without an address")
        << std::optional<QString>() << true << qint64(0)
        << QStringLiteral("نسخه 1.6 آماده دانلود است.\nلینک دانلود این نسخه هنوز از سمت سرور در دسترس نیست.\n"
                          "این بروزرسانی اجباری است.")
        << QList<Action>{Action::closeApp} << false;
    // An address of blanks counts as missing. As the update is optional, the user just confirms,
    // and may dismiss the dialog. The size line appears for 45 and is left out in the rows with
    // size 0.
    QTest::newRow("optional with a blank address")
        << std::optional<QString>(QStringLiteral("   ")) << false << qint64(45)
        << QStringLiteral("نسخه 1.6 آماده دانلود است.\nحجم تقریبی: 45 مگابایت\n"
                          "لینک دانلود این نسخه هنوز از سمت سرور در دسترس نیست.")
        << QList<Action>{Action::ok} << true;
    QTest::newRow("forced with an address")
        << url << true << qint64(80)
        << QStringLiteral("نسخه 1.6 آماده دانلود است.\nحجم تقریبی: 80 مگابایت\nاین بروزرسانی اجباری است.")
        << QList<Action>{Action::update} << false;
    QTest::newRow("optional with an address, no size")
        << url << false << qint64(0) << QStringLiteral("نسخه 1.6 آماده دانلود است.")
        << QList<Action>{Action::update, Action::later} << true;
}

void TestAppUpdateDialogState::offers()
{
    QFETCH(std::optional<QString>, url);
    QFETCH(bool, force);
    QFETCH(qint64, sizeMb);
    // The state is given a pointer to the service, so the service is declared first and destroyed
    // last.
    AppUpdateService service;
    AppUpdateDialogState state(offer(url, force, sizeMb), &service);
    QTEST(AppUpdateDialogState::buildDescription(state.info()), "description");
    QTEST(state.actions(), "actions");
    QTEST(state.canDismiss(), "dismissible");
    QVERIFY(!state.downloading());
    QVERIFY(!state.showsProgress());
    QVERIFY(!state.errorMessage());
}

void TestAppUpdateDialogState::outcomes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<bool>("canStart");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("exits");
    QTest::addColumn<QString>("error");
    const QString opened = QStringLiteral("فایل بروزرسانی باز شد. نصب را کامل کنید و بعد برنامه را دوباره اجرا کنید.");
    QTest::newRow("archive opened: closes with its notice")
        << "/Tarvio-1.6.zip" << 200 << QByteArray() << true << opened << true << false << QString();
    // The address "/get" says nothing about the kind of file; the installer is recognised by the
    // name in the header, whatever the case of its extension. Ending the application comes without
    // a notice or a close request.
    QTest::newRow("installer started: the application ends")
        << "/get" << 200 << QByteArray("attachment; filename=\"Tarvio-1.6.MSI\"") << true << QString() << false << true
        << QString();
    // The download itself succeeds here and the launcher refuses, so the error names the launch
    // and not the download.
    QTest::newRow("archive not opened")
        << "/Tarvio-1.6.zip" << 200 << QByteArray() << false << QString() << false << false
        << QStringLiteral(
               "فایل بروزرسانی دانلود شد اما اجرای نصب‌کننده انجام نشد.");
    QTest::newRow("status 404") << "/Tarvio.exe" << 404 << QByteArray() << true << QString() << false << false
                                << QStringLiteral("دانلود نسخه جدید با خطای 404 متوقف شد.");
    QTest::newRow("status 500") << "/Tarvio.exe" << 500 << QByteArray() << true << QString() << false << false
                                << QStringLiteral("دانلود نسخه جدید با خطای 500 متوقف شد.");
}

void TestAppUpdateDialogState::outcomes()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, disposition);
    QFETCH(bool, canStart);
    QFETCH(QString, notice);
    QFETCH(bool, closes);
    QFETCH(bool, exits);
    QFETCH(QString, error);
    TrustAll trust;
    RecordingLauncher launcher;
    launcher.canStart = canStart;
    ScriptedServer server;
    Reply reply = Reply::text(status, "file-bytes", "application/octet-stream");
    // Without this header the file is named from the address, which is what the archive rows rely
    // on.
    if (!disposition.isEmpty())
        reply.headers = {{"Content-Disposition", disposition}};
    server.script(QStringLiteral("GET"), path, {reply});
    AppUpdateService service;
    service.setApiBase(server.baseUrl());
    AppUpdateDialogState state(offer(server.baseUrl() + path, true), &service);
    // The three signals share one list, so their order is checked as well as their number: the
    // notice has to come before the close request.
    QStringList events;
    connect(&state, &AppUpdateDialogState::noticeRequested, this,
            [&events](const QString &text) { events.append(QStringLiteral("notice: ") + text); });
    connect(&state, &AppUpdateDialogState::closeRequested, this, [&events] { events.append(QStringLiteral("close")); });
    connect(&state, &AppUpdateDialogState::exitRequested, this, [&events] { events.append(QStringLiteral("exit")); });
    QSignalSpy changes(&state, &AppUpdateDialogState::changed);

    state.startUpdate();
    // These checks run before the event loop gets a turn, so startUpdate itself must switch to
    // downloading and announce it exactly once.
    QVERIFY(state.downloading());
    QVERIFY(!state.canDismiss());
    QCOMPARE(changes.size(), 1);
    // A failure ends the download without any event, and a success is seen by its events, so the
    // wait has to accept either.
    WAIT_FOR(!state.downloading() || !events.isEmpty());

    QStringList expected;
    if (!notice.isEmpty())
        expected.append(QStringLiteral("notice: ") + notice);
    if (closes)
        expected.append(QStringLiteral("close"));
    if (exits)
        expected.append(QStringLiteral("exit"));
    QCOMPARE(events, expected);
    // A missing error counts as the empty text that the successful rows expect.
    QCOMPARE(state.errorMessage().value_or(QString()), error);
    if (!error.isEmpty()) {
        QVERIFY(!state.downloading());
        // Without progress (the answer carried no body worth counting before it failed) the
        // section goes away again.
        QCOMPARE(state.showsProgress(), state.progress().has_value());
    }
    if (exits) {
        QCOMPARE(launcher.started.size(), 1);
        QCOMPARE(launcher.started[0].program, QStringLiteral("msiexec"));
    }
}

void TestAppUpdateDialogState::stalledDownloadKeepsItsProgressAfterTheIdleLimit()
{
    // The idle limit follows this clock, which the test moves by hand, so nothing has to sleep
    // through it.
    ManualScheduler clock;
    ScriptedServer server;
    Reply stall;
    stall.contentType = "application/octet-stream";
    // The first chunk is exactly half of the declared 10,485,760 bytes. The next is due after 600
    // s, far beyond the idle limit, so the transfer falls silent at 50 percent.
    stall.chunks = {{QByteArray(5'242'880, 'x'), 0ms}, {QByteArray(10, 'x'), 600s}};
    stall.declaredLength = 10'485'760;
    server.script(QStringLiteral("GET"), QStringLiteral("/Tarvio.exe"), {stall});
    AppUpdateService service;
    service.setApiBase(server.baseUrl());
    AppUpdateDialogState state(offer(server.baseUrl() + QStringLiteral("/Tarvio.exe"), false), &service);
    QSignalSpy closes(&state, &AppUpdateDialogState::closeRequested);
    QSignalSpy exits(&state, &AppUpdateDialogState::exitRequested);

    state.startUpdate();
    QVERIFY(state.downloading());
    QVERIFY(state.showsProgress());
    QVERIFY(!state.canDismiss());
    // The clock may move only once the whole first chunk is counted; bytes still arriving later
    // would disturb the measured silence.
    WAIT_FOR(state.progress() && state.progress()->receivedBytes == 5'242'880);
    QCOMPARE(state.progress()->totalBytes, qint64(10'485'760));
    QCOMPARE(AppUpdateDialogState::buildProgressLabel(state.progress()),
             QStringLiteral("در حال دانلود 50٪ • 5.0 MB از 10 MB"));

    // One millisecond short of the limit the download must still run, and the next millisecond
    // ends it.
    clock.advance(AppUpdateService::kIdleLimit - 1ms);
    QVERIFY(state.downloading());
    clock.advance(1ms);
    WAIT_FOR(!state.downloading());
    QCOMPARE(state.errorMessage(), std::optional<QString>(kGenericFailure));
    // The last progress stays above the error, and the dialog may be dismissed again.
    QVERIFY(state.showsProgress());
    QCOMPARE(state.progress()->receivedBytes, qint64(5'242'880));
    QVERIFY(state.canDismiss());
    // A failed download leaves the dialog open and the application running.
    QCOMPARE(closes.size(), 0);
    QCOMPARE(exits.size(), 0);
}

void TestAppUpdateDialogState::retryStartsAfreshAndOneDownloadRunsAtATime()
{
    RecordingLauncher launcher;
    ScriptedServer server;
    // The replies are used in order: the first attempt gets the 500 and the second gets the
    // archive.
    server.script(QStringLiteral("GET"), QStringLiteral("/Tarvio-1.6.zip"),
                  {Reply::text(500, "down"), Reply::text(200, "PK-archive", "application/zip")});
    AppUpdateService service;
    service.setApiBase(server.baseUrl());
    AppUpdateDialogState state(offer(server.baseUrl() + QStringLiteral("/Tarvio-1.6.zip"), false), &service);
    QSignalSpy closes(&state, &AppUpdateDialogState::closeRequested);

    state.startUpdate();
    WAIT_FOR(!state.downloading());
    QCOMPARE(state.errorMessage(), std::optional<QString>(QStringLiteral("دانلود نسخه جدید با خطای 500 متوقف شد.")));

    // Another attempt clears the failure at once; a tap while it runs starts nothing more.
    state.startUpdate();
    QVERIFY(state.downloading());
    QVERIFY(!state.errorMessage());
    QVERIFY(!state.progress());
    // Must be ignored while the retry runs. The count of 2 below is the failed attempt plus one
    // retry; a further download would make it 3.
    state.startUpdate();
    WAIT_FOR(closes.size() == 1);
    QCOMPARE(server.count(QStringLiteral("/Tarvio-1.6.zip")), 2);
    QCOMPARE(launcher.opened.size(), 1);
}

QTEST_GUILESS_MAIN(TestAppUpdateDialogState)
#include "tst_app_update_dialog_state.moc"
