#include "app/tarvio_app.h"
#include "ui/theme/app_theme.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "core/downloads/desktop_download_manager.h"
#include "features/home/views/home_screen.h"
#include "features/downloads/views/download_task_card.h"
#include "features/downloads/views/downloads_desktop_screen.h"
#include "app_window.h"
#include "artifacts.h"
#include "run_task.h"
#include "wait_for.h"
#include "sample_api.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QtTest>

// The downloads section of the application's own window against the sample service: a download
// handed to the manager as the title page hands it (poster, title, file address) appears, moves,
// pauses, resumes and completes; then one task of each status. Screenshots go to the artifacts
// folder.
namespace {

using Status = DesktopDownloadStatus;

std::optional<DesktopDownloadTask> taskOf(const QString &id)
{
    for (const auto &t : DesktopDownloadManager::instance().snapshot().tasks)
        if (t.taskId == id)
            return t;
    return std::nullopt;
}

bool statusIs(const QString &id, Status status)
{
    const auto t = taskOf(id);
    return t && t->status == status;
}

} // namespace

class TestDownloadsWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qunsetenv("TARVIO_ADDRESS_URL"); }
    void downloadFromTitleHandOff();
};

void TestDownloadsWindow::downloadFromTitleHandOff()
{
    SampleServiceForWindow service;
    QVERIFY(service.started());
    const QString base = QString::fromStdString(service.baseUrl());

    const std::unique_ptr<TarvioApp> owned = openHomeWindow(QSize(1500, 980));
    QVERIFY(owned);
    TarvioApp *window = owned.get();

    auto *shell = window->findChild<HomeScreen *>();
    QVERIFY(shell);
    auto *nav = window->findChild<QAbstractButton *>(QStringLiteral("sidebarNav6"));
    QVERIFY(nav);
    QTest::mouseClick(nav, Qt::LeftButton, {}, nav->rect().center());
    auto *screen = window->findChild<DownloadsDesktopScreen *>();
    QVERIFY(screen);
    WAIT_FOR(screen->isVisible() && !screen->state().loading());
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("downloads-empty.png")).isNull());

    // The title page's hand-off.
    DesktopDownloadManager &manager = DesktopDownloadManager::instance();
    const auto film = TestTasks::run(manager.enqueue(base + QStringLiteral("/media/poster-101.png"),
                                                     QStringLiteral("Inception - 480p"),
                                                     base + QStringLiteral("/paced/sample-480.mp4")));
    QVERIFY(film);
    const QString id = film->taskId;
    DownloadTaskCard *card = nullptr;
    WAIT_FOR((card = screen->findChild<DownloadTaskCard *>(QStringLiteral("downloadTask-") + id)));
    // The task the card shows, as the screen's state has it.
    const auto shown = [&] {
        for (const DesktopDownloadTask &t : screen->state().shownTasks())
            if (t.taskId == id)
                return t;
        return DesktopDownloadTask{};
    };
    // It progresses.
    WAIT_FOR(shown().status == Status::downloading && shown().downloadedBytes > 0 && shown().totalBytes > 0);
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("downloads-progress.png")).isNull());

    // Pause from the card.
    auto *primary = card->findChild<QAbstractButton *>(QStringLiteral("taskPrimary"));
    QTest::mouseClick(primary, Qt::LeftButton, {}, primary->rect().center());
    WAIT_FOR(shown().status == Status::paused);
    WAIT_FOR(!manager.isRunning(id));
    const qint64 pausedAt = taskOf(id)->downloadedBytes;
    QVERIFY(pausedAt > 0 && pausedAt < taskOf(id)->totalBytes);
    // The card shows it once the screen has drawn the paused task (a moment after the state has it).
    WAIT_FOR(card->findChild<QWidget *>(QStringLiteral("taskRestart"))->isVisible());
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("downloads-paused.png")).isNull());

    // Resume from the circular button; it goes on from where it stopped and completes.
    auto *toggle = card->findChild<QAbstractButton *>(QStringLiteral("taskToggle"));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    WAIT_FOR(shown().status == Status::downloading);
    WAIT_FOR_WITH_LIMIT(shown().status == Status::completed, std::chrono::seconds(30));
    const DesktopDownloadTask done = *taskOf(id);
    QCOMPARE(done.downloadedBytes, done.totalBytes);
    QCOMPARE(QFileInfo(done.localPath.value_or(QString())).size(), done.totalBytes);

    // One task of each status: a running one, one paused by the user and one the server refuses.
    const auto running = TestTasks::run(manager.enqueue(base + QStringLiteral("/media/poster-201.png"),
                                                        QStringLiteral("سریال نمونه - قسمت ۲"),
                                                        base + QStringLiteral("/paced/sample-480.mp4?copy=3")));
    const auto paused = TestTasks::run(manager.enqueue(base + QStringLiteral("/media/poster-103.png"),
                                                       QStringLiteral("Interstellar - 720p"),
                                                       base + QStringLiteral("/paced/sample-480.mp4?copy=2")));
    const auto failed = TestTasks::run(manager.enqueue(std::nullopt, QStringLiteral("A Separation - 1080p"),
                                                       base + QStringLiteral("/paced/missing.mp4")));
    QVERIFY(running && paused && failed);
    WAIT_FOR(taskOf(paused->taskId) && taskOf(paused->taskId)->downloadedBytes > 0);
    TestTasks::run(manager.pauseTask(paused->taskId));
    WAIT_FOR(statusIs(paused->taskId, Status::paused));
    WAIT_FOR(statusIs(failed->taskId, Status::failed));
    WAIT_FOR_CALL([&] {
        const auto t = taskOf(running->taskId);
        return t && t->status == Status::downloading && t->downloadedBytes > 0;
    });
    WAIT_FOR(screen->state().shownTasks().size() == 4);
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("downloads-each-status.png")).isNull());

    // The stopped chip: the paused and the failed task.
    auto *stopped = screen->findChild<QAbstractButton *>(QStringLiteral("downloadsFilter3"));
    QTest::mouseClick(stopped, Qt::LeftButton, {}, stopped->rect().center());
    QCOMPARE(screen->state().shownTasks().size(), 2);
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("downloads-stopped-filter.png")).isNull());

    // Nothing runs on once the test ends.
    // The ids first: each delete runs the event loop, and the manager's list changes under it.
    QStringList taskIds;
    for (const auto &t : manager.snapshot().tasks)
        taskIds << t.taskId;
    for (const QString &taskId : std::as_const(taskIds))
        TestTasks::run(manager.deleteTask(taskId));
    WAIT_FOR(manager.snapshot().tasks.isEmpty());
    TestTasks::run(manager.waitForPendingWrites());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestDownloadsWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_downloads_window.moc"
