/*
 * Tests the update dialog from outside, with synthetic clicks and keys, against a real
 * AppUpdateService that downloads from a scripted local server. openDialog() starts a coroutine
 * that waits for the dialog's answer and puts it in a result slot, while the exit handler
 * installed once in initTestCase() notes exit codes instead of ending the process. A test
 * therefore reads three outcomes: the widgets, its slot and the list of exit codes. init() builds
 * window, service, home and slots anew for each test, and cleanup() takes them down with the
 * window first, because the dialog in it works with the service.
 */
#include "ui/theme/app_theme.h"
#include "core/storage/desktop_app_paths.h"
#include "features/update/views/app_update_dialog.h"
#include "manual_scheduler.h"
#include "recording_launcher.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "test_home.h"
#include "update_fixtures.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "overlay_view.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <numeric>
#include <semaphore>

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;

namespace {

using UpdateFixtures::offer;
using UpdateFixtures::TrustAll;

using Answer = std::optional<std::optional<QString>>;

// Answer has two levels of optional: the outer one is empty until the dialog has answered, the
// inner one is empty when it closed without a message. The slot is shared, so the coroutine can
// still write to it after the test that opened the dialog has returned.
QCoro::Task<> showInto(QWidget *window, AppUpdateInfo info, AppUpdateService *service, std::shared_ptr<Answer> out)
{
    const std::optional<QString> answer = co_await showAppUpdateDialog(window, info, service);
    out->emplace(answer);
}

// Lists hidden and disabled buttons as well, in the order of the dialog's child tree, so
// comparisons with it check both which buttons exist and their order.
QStringList buttonLabels(AppUpdateDialog *dialog)
{
    QStringList labels;
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        labels.append(b->text());
    return labels;
}

// Gives an empty text both for a label that does not exist and for one that is hidden, so an empty
// result means only that the user sees no such text. Visibility is judged relative to the dialog,
// not to the screen.
QString textOf(AppUpdateDialog *dialog, const char *name)
{
    auto *label = dialog->findChild<QLabel *>(QString::fromLatin1(name));
    // Without the isolation marks put around left-to-right parts for display.
    return label && label->isVisibleTo(dialog) ? QString(label->text()).remove(QChar(0x2066)).remove(QChar(0x2069))
                                               : QString();
}

// Whether the dialog shows a download under way: its update button (like all its buttons) is off
// from the tap until the download and the installer's start end or fail.
bool downloading(AppUpdateDialog *dialog)
{
    // A dialog without this button, such as one offered no address, counts as not downloading.
    const auto *start = dialog->findChild<QPushButton *>(QStringLiteral("appUpdateStart"));
    return start && !start->isEnabled();
}

} // namespace

// One object serves all tests, so what one test leaves in the fields reaches the next unless
// init() or cleanup() renews it.
class TestAppUpdateDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void forcedWithoutAddressOnlyClosesTheApplication();
    void optionalWithoutAddressClosesWithNone();
    void optionalWithAddressCannotBeDismissedWhileDownloading();
    void errorStatusLeavesTheDialogUsable();
    void geometryHoldsWhileTheProgressChanges();
    void openedFileClosesWithItsMessage();
    void installerEndsTheApplication();
    void installerStartedAfterTheDialogWentStillEndsTheApplication();

private:
    // Returns the dialog found in the window, or null if none came up. The slot, 0 or 1, chooses
    // where its answer lands, so a test that opens two dialogs can tell their answers apart.
    AppUpdateDialog *openDialog(AppUpdateInfo info, int slot = 0);
    void clickOutside();
    void pressEscape();

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<AppUpdateService> m_service;
    // Exit codes in the order they were asked for. An empty list means that nothing tried to end
    // the application.
    QList<int> m_exits;
    // Where the dialogs' answers land: new for every test, so that an answer given when a window
    // goes away after its test lands in that test's slot.
    std::shared_ptr<Answer> m_results[2];
};

void TestAppUpdateDialog::initTestCase()
{
    AppTheme::apply(*qApp);
    // Without animation time, a geometry read right after the events are processed is the final
    // one, which the layout test depends on.
    Motion::setDurationScale(0);
    // The handler is set for the class and not for one dialog, so it also catches an exit asked
    // for after the dialog is gone. It captures this, which lives as long as the test run.
    AppUpdateDialog::setExitHandler([this](int code) { m_exits.append(code); });
}

void TestAppUpdateDialog::init()
{
    m_home = std::make_unique<TestHome>();
    m_window = std::make_unique<QWidget>();
    // A fixed size keeps the place of the dialog, and of the click at its outside, the same from
    // run to run.
    m_window->resize(1100, 720);
    m_window->show();
    m_service = std::make_unique<AppUpdateService>();
    m_exits.clear();
    // The slots are replaced, not emptied: a coroutine left from an earlier test holds the old
    // object and cannot fill the new one.
    m_results[0] = std::make_shared<Answer>();
    m_results[1] = std::make_shared<Answer>();
    DesktopSystemShell::setVariant(DesktopSystemShell::Variant::FreeDesktop);
}

void TestAppUpdateDialog::cleanup()
{
    // The window goes before the service, since the dialog was given a bare pointer to it. After a
    // test that has already dropped the window this reset does nothing.
    m_window.reset();
    m_service.reset();
    m_home.reset();
    DesktopSystemShell::setVariant(std::nullopt);
}

AppUpdateDialog *TestAppUpdateDialog::openDialog(AppUpdateInfo info, int slot)
{
    // The returned task is dropped on purpose. A QCoro task starts running at the call and goes on
    // without its handle, so the dialog is being shown when this line returns and the answer comes
    // later through the slot.
    showInto(m_window.get(), info, m_service.get(), m_results[slot]);
    QApplication::processEvents();
    return m_window->findChild<AppUpdateDialog *>();
}

void TestAppUpdateDialog::clickOutside()
{
    OverlayHost *host = OverlayHost::of(m_window.get());
    // The layer around the top content is what takes the click, and there is none when no overlay
    // is open. QVERIFY then marks the test as failed, but it returns only from this helper and the
    // calling test goes on.
    QWidget *layer = OverlayView::topContent(host) ? OverlayView::topContent(host)->parentWidget() : nullptr;
    QVERIFY(layer);
    // The point lies 5 pixels in from the layer's top left corner, which the card must not reach
    // for this to count as outside.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
}

void TestAppUpdateDialog::pressEscape()
{
    // The key goes to the focused widget, as a real one would, so it travels up through the
    // dialog. With no focus the window itself gets it.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get();
    QTest::keyClick(target, Qt::Key_Escape);
    QApplication::processEvents();
}

void TestAppUpdateDialog::forcedWithoutAddressOnlyClosesTheApplication()
{
    Answer &result = *m_results[0];
    // The changelog has blanks around it and a tag in it: the blanks must be gone from the label,
    // while the tag must show as typed and not turn the text bold. The size of 0 must give no size
    // line in the description.
    AppUpdateDialog *dialog = openDialog(offer(std::nullopt, true, 0, QStringLiteral("  <b>تغییرات</b>\n  ")));
    QVERIFY(dialog);
    QCOMPARE(textOf(dialog, "appUpdateDescription"),
             QStringLiteral("نسخه 1.6 آماده دانلود است.\nلینک دانلود این نسخه هنوز از سمت سرور در دسترس نیست.\n"
                            "این بروزرسانی اجباری است."));
    QCOMPARE(textOf(dialog, "appUpdateChangelog"), QStringLiteral("<b>تغییرات</b>"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("appUpdateChangelog"))->textFormat(), Qt::PlainText);
    QCOMPARE(buttonLabels(dialog), QStringList({QStringLiteral("بستن برنامه")}));
    clickOutside();
    pressEscape();
    // Only the outer optional is tested here: neither the click nor Escape may have produced an
    // answer, not even an empty one.
    QVERIFY(!result);
    QVERIFY(m_window->findChild<AppUpdateDialog *>());
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("appUpdateCloseApp")), Qt::LeftButton);
    QCOMPARE(m_exits, QList<int>({0}));
}

void TestAppUpdateDialog::optionalWithoutAddressClosesWithNone()
{
    Answer &result = *m_results[0];
    // An address made only of spaces must count as no address, so the dialog offers a plain OK and
    // no download. The size of 45 is still shown.
    AppUpdateDialog *dialog = openDialog(offer(QStringLiteral("   "), false, 45));
    QCOMPARE(textOf(dialog, "appUpdateDescription"),
             QStringLiteral("نسخه 1.6 آماده دانلود است.\nحجم تقریبی: 45 مگابایت\n"
                            "لینک دانلود این نسخه هنوز از سمت سرور در دسترس نیست."));
    QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("appUpdateChangelogPanel")));
    QCOMPARE(buttonLabels(dialog), QStringList({QStringLiteral("باشه")}));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("appUpdateOk")), Qt::LeftButton);
    WAIT_FOR(result.has_value());
    // The outer value is known to be there after the wait, so this compares the inner one: closed,
    // with no message.
    QCOMPARE(*result, std::nullopt);

    // Tapping outside closes an optional dialog too.
    Answer &second = *m_results[1];
    // The first dialog may outlive its answer for a moment. Opening the second only after it is
    // gone keeps the outside click from reaching the wrong layer.
    WAIT_FOR(!m_window->findChild<AppUpdateDialog *>());
    openDialog(offer(std::nullopt, false), 1);
    clickOutside();
    WAIT_FOR(second.has_value());
    QCOMPARE(m_exits, QList<int>());
}

void TestAppUpdateDialog::optionalWithAddressCannotBeDismissedWhileDownloading()
{
    ManualScheduler clock;
    ScriptedServer server;
    Reply stall;
    stall.contentType = "application/octet-stream";
    // The first chunk is 5 × 1,048,576 bytes, exactly half of the declared 10,485,760, which gives
    // the 50 percent and 5.0 of 10 MB checked below. The second is held for 600 seconds, so the
    // download stands still in the meantime.
    stall.chunks = {{QByteArray(5'242'880, 'x'), 0ms}, {QByteArray(10, 'x'), 600s}};
    stall.declaredLength = 10'485'760;
    server.script(QStringLiteral("GET"), QStringLiteral("/Tarvio.exe"), {stall});
    m_service->setApiBase(server.baseUrl());
    Answer &result = *m_results[0];
    AppUpdateDialog *dialog = openDialog(offer(server.baseUrl() + QStringLiteral("/Tarvio.exe"), false, 0));
    QCOMPARE(textOf(dialog, "appUpdateDescription"), QStringLiteral("نسخه 1.6 آماده دانلود است."));
    QCOMPARE(buttonLabels(dialog), QStringList({QStringLiteral("بروزرسانی"), QStringLiteral("بعدا")}));
    // The progress section exists from the start but stays hidden until a download begins.
    QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("appUpdateProgress"))->isVisibleTo(dialog));

    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("appUpdateStart")), Qt::LeftButton);
    QVERIFY(downloading(dialog));
    WAIT_FOR_CALL([dialog] { return textOf(dialog, "appUpdateProgressLabel").contains(QStringLiteral("50٪")); });
    QCOMPARE(textOf(dialog, "appUpdateProgressLabel"), QStringLiteral("در حال دانلود 50٪ • 5.0 MB از 10 MB"));
    // The bar counts finer than the label: half of the download is 500 here, against 50 percent in
    // the text.
    QCOMPARE(dialog->findChild<QProgressBar *>()->value(), 500);
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        QVERIFY(!b->isEnabled());
    clickOutside();
    pressEscape();
    QVERIFY(!result);

    // The stall ends after the idle limit; the dialog is usable again and keeps the last progress.
    clock.advance(AppUpdateService::kIdleLimit);
    WAIT_FOR_CALL([dialog] { return !downloading(dialog); });
    QCOMPARE(textOf(dialog, "appUpdateError"),
             QStringLiteral("دانلود یا اجرای بروزرسانی انجام نشد. دوباره تلاش کنید."));
    QCOMPARE(textOf(dialog, "appUpdateProgressLabel"), QStringLiteral("در حال دانلود 50٪ • 5.0 MB از 10 MB"));
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        QVERIFY(b->isEnabled());
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("appUpdateLater")), Qt::LeftButton);
    WAIT_FOR(result.has_value());
    QCOMPARE(*result, std::nullopt);
}

void TestAppUpdateDialog::errorStatusLeavesTheDialogUsable()
{
    ScriptedServer server;
    // The replies are used up in order, one per request, so the first tap meets the 404 and the
    // second the 500. The loop below must keep the same order.
    server.script(QStringLiteral("GET"), QStringLiteral("/Tarvio.exe"),
                  {Reply::text(404, "no"), Reply::text(500, "down")});
    m_service->setApiBase(server.baseUrl());
    Answer &result = *m_results[0];
    AppUpdateDialog *dialog = openDialog(offer(server.baseUrl() + QStringLiteral("/Tarvio.exe"), true, 80));
    // A forced offer has no button for later, only the one that starts the update.
    QCOMPARE(buttonLabels(dialog), QStringList({QStringLiteral("بروزرسانی")}));
    for (const int status : {404, 500}) {
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("appUpdateStart")), Qt::LeftButton);
        WAIT_FOR_CALL([dialog] { return !downloading(dialog); });
        // The number in the message also proves that the second round ran: a text left over from
        // the first would still say 404.
        QCOMPARE(textOf(dialog, "appUpdateError"), QStringLiteral("دانلود نسخه جدید با خطای %1 متوقف شد.").arg(status));
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("appUpdateStart"))->isEnabled());
        // The progress section is hidden again after an error status, unlike after a stall, where
        // part of the body had arrived and the last progress stays.
        QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("appUpdateProgress"))->isVisibleTo(dialog));
    }
    clickOutside(); // forced: stays
    QVERIFY(!result);
    QVERIFY(m_exits.isEmpty());
}

void TestAppUpdateDialog::geometryHoldsWhileTheProgressChanges()
{
    // The body comes a chunk at a time, each when the test lets it go (the label goes from
    // "preparing" through bytes, kilobytes and megabytes, one and two digits of percent); the last
    // chunk never comes, the connection closes instead.
    auto gate = std::make_shared<std::counting_semaphore<64>>(0);
    // Set before the gate is released, so that the server's wait, once over, reads the new value
    // and closes the connection.
    auto cut = std::make_shared<std::atomic<bool>>(false);
    ScriptedServer server;
    Reply body;
    body.contentType = "application/octet-stream";
    const QList<qint64> sizes = {10, 90'000, 2'000'000, 5'000'000, 3'000'000, 1'010'000};
    for (const qint64 n : sizes)
        body.chunks.append({QByteArray(n, 'x'), 0ms});
    // The sizes add up to 11,100,010 and one more byte is declared, so the body could not be
    // complete even if each chunk were sent.
    body.declaredLength = std::accumulate(sizes.begin(), sizes.end(), qint64(0)) + 1;
    body.chunkGate = [gate, cut] {
        gate->acquire();
        return !cut->load();
    };
    server.script(QStringLiteral("GET"), QStringLiteral("/Tarvio.exe"), {body});
    // However the test ends, the held answer is let go before the server stops.
    const auto letGo = qScopeGuard([gate, cut] {
        cut->store(true);
        gate->release(2);
    });
    m_service->setApiBase(server.baseUrl());
    AppUpdateDialog *dialog =
        openDialog(offer(server.baseUrl() + QStringLiteral("/Tarvio.exe"), false, 0, QStringLiteral("رفع چند اشکال")));
    QVERIFY(dialog);
    // The position and width before the tap are the reference for all later checks; the height may
    // grow.
    const QRect offered = dialog->geometry();
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("appUpdateStart")), Qt::LeftButton);
    QVERIFY(downloading(dialog));
    QApplication::processEvents();
    // The progress section comes below what the user was reading: the card grows at its bottom.
    const QRect shown = dialog->geometry();
    QCOMPARE(shown.topLeft(), offered.topLeft());
    QCOMPARE(shown.width(), offered.width());
    QVERIFY(shown.height() > offered.height());
    QStringList labels{textOf(dialog, "appUpdateProgressLabel")};
    // Lets go all chunks but the last, one per round. Each round waits for a label that differs
    // from the one before and then checks that the card has not moved or changed size, whatever
    // the length of the text.
    for (int i = 0; i < sizes.size() - 1; ++i) {
        gate->release();
        WAIT_FOR(textOf(dialog, "appUpdateProgressLabel") != labels.last());
        labels.append(textOf(dialog, "appUpdateProgressLabel"));
        QVERIFY2(dialog->geometry() == shown, qPrintable(labels.last()));
    }
    // A chunk may be read in parts, so the label may pass through a value on its way to the last one.
    WAIT_FOR2(textOf(dialog, "appUpdateProgressLabel").contains(QStringLiteral("91")),
              qPrintable(textOf(dialog, "appUpdateProgressLabel")));
    QCOMPARE(dialog->geometry(), shown);
    // The cut download adds its error line, again below.
    cut->store(true);
    gate->release();
    WAIT_FOR_CALL([dialog] { return !downloading(dialog); });
    QVERIFY(!textOf(dialog, "appUpdateError").isEmpty());
    QCOMPARE(dialog->geometry().topLeft(), offered.topLeft());
}

void TestAppUpdateDialog::openedFileClosesWithItsMessage()
{
    RecordingLauncher launcher;
    ScriptedServer server;
    // An archive is opened for the user and not run as an installer, so the dialog closes with a
    // message, the launcher notes an opened file and the application goes on.
    Reply zip = Reply::text(200, "PK-archive", "application/zip");
    server.script(QStringLiteral("GET"), QStringLiteral("/Tarvio-1.6.zip"), {zip});
    m_service->setApiBase(server.baseUrl());
    Answer &result = *m_results[0];
    AppUpdateDialog *dialog = openDialog(offer(server.baseUrl() + QStringLiteral("/Tarvio-1.6.zip"), false));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("appUpdateStart")), Qt::LeftButton);
    WAIT_FOR(result.has_value());
    QCOMPARE(*result,
             std::optional<QString>(
                 QStringLiteral("فایل بروزرسانی باز شد. نصب را کامل کنید و بعد برنامه را دوباره اجرا کنید.")));
    // The file is saved in the updates directory under the last part of the address.
    QCOMPARE(
        launcher.opened,
        QStringList({DesktopAppPaths::join(DesktopAppPaths::updatesDirectory(), QStringLiteral("Tarvio-1.6.zip"))}));
    QVERIFY(m_exits.isEmpty());
}

void TestAppUpdateDialog::installerEndsTheApplication()
{
    TrustAll trust;
    RecordingLauncher launcher;
    ScriptedServer server;
    Reply msi = Reply::text(200, "msi-bytes", "application/octet-stream");
    // The address ends in "get" and says nothing about the type, so the name must come from this
    // header. Its upper-case ending checks that an installer is recognised whatever the case.
    msi.headers = {{"Content-Disposition", "attachment; filename=\"Tarvio-1.6.MSI\""}};
    server.script(QStringLiteral("GET"), QStringLiteral("/get"), {msi});
    m_service->setApiBase(server.baseUrl());
    Answer &result = *m_results[0];
    AppUpdateDialog *dialog = openDialog(offer(server.baseUrl() + QStringLiteral("/get"), true));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("appUpdateStart")), Qt::LeftButton);
    // The exit is what to wait for here, since the dialog gives no answer on this path.
    WAIT_FOR(!m_exits.isEmpty());
    QCOMPARE(m_exits, QList<int>({0}));
    QCOMPARE(launcher.started.size(), 1);
    QCOMPARE(launcher.started[0].program, QStringLiteral("msiexec"));
    QCOMPARE(launcher.started[0].arguments.value(0), QStringLiteral("/i"));
    QVERIFY(launcher.started[0].arguments.value(1).endsWith(QStringLiteral("Tarvio-1.6.MSI")));
    QVERIFY(!result); // the dialog is not closed first
}

void TestAppUpdateDialog::installerStartedAfterTheDialogWentStillEndsTheApplication()
{
    TrustAll trust;
    RecordingLauncher launcher;
    ScriptedServer server;
    Reply msi = Reply::text(200, "msi-bytes", "application/octet-stream");
    msi.headers = {{"Content-Disposition", "attachment; filename=\"Tarvio-1.6.MSI\""}};
    // Holds back even the headers, so the window is destroyed while the request is still open.
    msi.delayBeforeHead = 200ms;
    server.script(QStringLiteral("GET"), QStringLiteral("/get"), {msi});
    m_service->setApiBase(server.baseUrl());
    AppUpdateDialog *dialog = openDialog(offer(server.baseUrl() + QStringLiteral("/get"), true));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("appUpdateStart")), Qt::LeftButton);
    // The window goes while the installer is on its way, and the dialog with it.
    QPointer<AppUpdateDialog> gone(dialog);
    m_window.reset();
    // The guarded pointer turns null when the dialog is deleted. This proves that the exit below
    // comes without it, from work that the still living service carries on.
    QVERIFY(!gone);
    WAIT_FOR(!m_exits.isEmpty());
    QCOMPARE(m_exits, QList<int>({0}));
    QCOMPARE(launcher.started.size(), 1);
    QCOMPARE(launcher.started[0].program, QStringLiteral("msiexec"));
}

// Makes the application object that initTestCase() needs for the theme, then runs the slots in the
// order of their declaration.
QTEST_MAIN(TestAppUpdateDialog)
#include "tst_app_update_dialog.moc"
