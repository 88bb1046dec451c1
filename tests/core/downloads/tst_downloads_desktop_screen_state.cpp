/*
 * Runs the downloads screen's state against controls that record each engine call as a short text
 * such as "pause:t", so a test can compare what was asked of the engine and which notices came
 * back. The state is started first and the test waits until loading ends; where later calls are
 * compared, those made by the start-up are usually cleared beforehand. Snapshots flow the other
 * way: a test publishes one through the controls and waits until the state has counted it as
 * applied. The folder dialog and the delete question are callbacks that answer from the data row.
 */
#include "features/downloads/downloads_desktop_screen_state.h"

#include "downloads_fixtures.h"
#include "recording_launcher.h"
#include "run_task.h"
#include "wait_for.h"
#include "settle.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The downloads screen's state over recording controls: the start-up and its failure, following the
// snapshots, the filters, what each task operation asks of the engine, and the notices of false
// answers and refused folders.
namespace {

using Filter = DownloadsDesktopScreenState::Filter;
using Status = DesktopDownloadStatus;

using namespace DownloadsFixtures;

// The typed-path dialog's answer.
QCoro::Task<std::optional<QString>> answer(std::optional<QString> typed)
{
    // The co_return turns this into a coroutine, so a plain value comes back as the task that the
    // folder dialog callback has to return.
    co_return typed;
}

// The order of the members matters: the state is given the address of the controls, so they must
// be built before it and, as members are destroyed in reverse, outlive it.
struct Fixture
{
    RecordingControls controls;
    DownloadsDesktopScreenState state;
    QStringList notices;

    // The notices are connected before start() can be called, so one raised during the start-up
    // would be recorded too. The lambda captures this, so the fixture has to stay where it was
    // built.
    explicit Fixture(DesktopDownloadSnapshot s = snapshotOf({})) : controls(std::move(s)), state(&controls)
    {
        QObject::connect(&state, &DownloadsDesktopScreenState::noticeRequested, &state,
                         [this](const QString &t) { notices << t; });
    }
    // Suits only a start-up that succeeds: after a failed one loading() stays true, as
    // failedStartUpAndRetry shows, and the wait would not be met. Callers wrap it in QVERIFY to
    // stop there.
    bool started()
    {
        state.start();
        return TestTasks::waitUntil([&] { return !state.loading(); });
    }
    // Keeps the order of shownTasks(), so comparing the ids checks the order of the list as well
    // as what is in it.
    QStringList shownIds() const
    {
        QStringList ids;
        for (const DesktopDownloadTask &t : state.shownTasks())
            ids << t.taskId;
        return ids;
    }
};

} // namespace

class TestDownloadsDesktopScreenState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startUpAndSnapshots();
    void failedStartUpAndRetry();
    void filters_data();
    void filters();
    void toggleByStatus_data();
    void toggleByStatus();
    void pathlessTasks();
    void changeFolder_data();
    void changeFolder();
    void deleteAsksBeforeAFinishedFileGoes_data();
    void deleteAsksBeforeAFinishedFileGoes();
};

void TestDownloadsDesktopScreenState::startUpAndSnapshots()
{
    Fixture f(snapshotOf({task("a", Status::paused)}));
    QVERIFY(f.state.loading());
    // Nothing is listed while loading; the hero reads the engine's snapshot all the same.
    QVERIFY(f.state.shownTasks().isEmpty());
    QCOMPARE(f.state.currentSnapshot().tasks.size(), 1);
    QVERIFY(f.started());
    // The order counts: unfinished downloads are resumed after the engine has been initialised.
    QCOMPARE(f.controls.calls, (QStringList{"init", "autoResume"}));
    QCOMPARE(f.shownIds(), QStringList{"a"});
    // The spy is made after the start-up, so the changes the start-up signals are not counted.
    QSignalSpy changed(&f.state, &DownloadsDesktopScreenState::changed);
    // The new task stands before the old one and the folder differs, so the checks below show that
    // order, tasks and configuration are all taken from the new snapshot.
    f.controls.publish(snapshotOf({task("b", Status::downloading), task("a", Status::paused)}, QStringLiteral("/x")));
    // The count reaches one with this first published snapshot, so the one the controls held at
    // the start is not part of it.
    WAIT_FOR(f.state.appliedSnapshots() == 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.shownIds(), (QStringList{"b", "a"}));
    QCOMPARE(f.state.snapshot().config.downloadDirectory, QStringLiteral("/x"));
}

void TestDownloadsDesktopScreenState::failedStartUpAndRetry()
{
    Fixture f;
    // One failure is scripted: the first init fails and the one made by retry() goes through.
    f.controls.initFailures = 1;
    f.state.start();
    WAIT_FOR(f.state.initFailed());
    // A failure does not end the loading state; initFailed() is what tells a failed start from one
    // still under way.
    QVERIFY(f.state.loading());
    f.state.retry();
    WAIT_FOR(!f.state.loading());
    QVERIFY(!f.state.initFailed());
    // There is a single autoResume after two inits: the failed attempt stopped before resuming
    // anything.
    QCOMPARE(f.controls.calls, (QStringList{"init", "init", "autoResume"}));
}

void TestDownloadsDesktopScreenState::filters_data()
{
    // The shared rows have to supply the "filter" and "shown" columns that filters() fetches.
    DownloadsFixtures::addFilterRows("all");
}

void TestDownloadsDesktopScreenState::filters()
{
    QFETCH(int, filter);
    QFETCH(QStringList, shown);
    // Four tasks with four different statuses, so a filter for one status has something to show
    // and something to hide.
    Fixture f(snapshotOf({task("d", Status::downloading), task("c", Status::completed), task("p", Status::paused),
                          task("f", Status::failed)}));
    QVERIFY(f.started());
    QSignalSpy changed(&f.state, &DownloadsDesktopScreenState::changed);
    f.state.setFilter(Filter(filter));
    QCOMPARE(f.shownIds(), shown);
    // A new state already has the filter "all", and setting the filter in force again signals
    // nothing; another filter signals exactly one change.
    QCOMPARE(changed.count(), filter == int(Filter::all) ? 0 : 1);
    // The filter survives a snapshot.
    f.controls.publish(f.controls.snapshot());
    WAIT_FOR(f.state.appliedSnapshots() == 1);
    QCOMPARE(int(f.state.filter()), filter);
}

void TestDownloadsDesktopScreenState::toggleByStatus_data()
{
    // The status decides what a toggle asks for: pause while downloading, resume when paused or
    // failed. In the last row the engine answers false to the resume, so the call is still
    // recorded and a notice follows.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("resumeAnswer");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("notices");
    QTest::newRow("downloading pauses") << int(Status::downloading) << true << QStringList{"pause:t"} << QStringList{};
    QTest::newRow("paused resumes") << int(Status::paused) << true << QStringList{"resume:t"} << QStringList{};
    QTest::newRow("failed resumes") << int(Status::failed) << true << QStringList{"resume:t"} << QStringList{};
    QTest::newRow("an unknown task is not resumed") << int(Status::paused) << false << QStringList{"resume:t"}
                                                    << QStringList{QStringLiteral("ادامه دانلود ممکن نشد.")};
}

void TestDownloadsDesktopScreenState::toggleByStatus()
{
    QFETCH(int, status);
    QFETCH(bool, resumeAnswer);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, notices);
    Fixture f(snapshotOf({task("t", Status(status))}));
    QVERIFY(f.started());
    // Drops "init" and "autoResume", so that the list holds just what the toggle asks for.
    f.controls.calls.clear();
    f.controls.resumeAnswer = resumeAnswer;
    TestTasks::run(f.state.togglePauseResume(QStringLiteral("t")));
    QCOMPARE(f.controls.calls, calls);
    QCOMPARE(f.notices, notices);
    // Restart and delete go straight to the engine for each status used here. None of them is a
    // finished task, so no question is needed and no delete confirmation is set.
    TestTasks::run(f.state.restartTask(QStringLiteral("t")));
    TestTasks::run(f.state.deleteTask(QStringLiteral("t")));
    // mid() skips the calls already compared: after one "pause:t" it starts at index 1 and leaves
    // the two new ones.
    QCOMPARE(f.controls.calls.mid(calls.size()), (QStringList{"restart:t", "delete:t"}));
    QCOMPARE(f.notices, notices);
}

// A task without a local path: opening it or showing it in its folder says so and starts nothing.
void TestDownloadsDesktopScreenState::pathlessTasks()
{
    // Has to live through the whole test, as its two lists are checked at the end.
    RecordingLauncher launcher;
    // The path is two blanks rather than absent: a blank path counts as no path.
    Fixture f(snapshotOf({task("c", Status::completed, QStringLiteral("  "))}));
    QVERIFY(f.started());
    // For a finished task the toggle means opening its file. It gives the first notice below (the
    // file was not found) and revealTask the second (its path cannot be reached).
    TestTasks::run(f.state.togglePauseResume(QStringLiteral("c")));
    TestTasks::run(f.state.revealTask(QStringLiteral("c")));
    QCOMPARE(f.notices,
             (QStringList{QStringLiteral("فایل دانلود شده پیدا نشد."), QStringLiteral("مسیر فایل قابل دسترس نیست.")}));
    QVERIFY(launcher.started.isEmpty());
    QVERIFY(launcher.opened.isEmpty());
}

void TestDownloadsDesktopScreenState::changeFolder_data()
{
    // An invalid QVariant stands for a cancelled picker or dialog, which a blank text must stay
    // distinct from. A null refusal means that the engine accepts the folder.
    QTest::addColumn<QVariant>("picked");
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QStringList>("asked");
    // The zero-width non-joiner is written as an escape because it cannot be seen in the source;
    // the notice must contain it to compare equal.
    const QString stored = QStringLiteral("مسیر دانلود به\u200Cروزرسانی شد.");
    // The picked path is trimmed before it goes to the engine, and the typed-path dialog is not
    // asked.
    QTest::newRow("picked") << QVariant(QStringLiteral(" /media/new ")) << QVariant() << QString()
                            << QStringList{"folder:/media/new"} << QStringList{stored} << QStringList{};
    // Without a pick the dialog is asked and is handed the folder now in use, "/tmp/dl" in the
    // fixture's snapshot.
    QTest::newRow("picker cancelled: typed")
        << QVariant() << QVariant(QStringLiteral("/typed")) << QString() << QStringList{"folder:/typed"}
        << QStringList{stored} << QStringList{"/tmp/dl"};
    QTest::newRow("picker cancelled, dialog cancelled")
        << QVariant() << QVariant() << QString() << QStringList{} << QStringList{} << QStringList{"/tmp/dl"};
    // A blank pick is treated as a cancelled one and leads to the dialog; a blank typed path then
    // ends the change with no call and no notice.
    QTest::newRow("blank pick, blank typed") << QVariant(QStringLiteral("  ")) << QVariant(QStringLiteral(" "))
                                             << QString() << QStringList{} << QStringList{} << QStringList{"/tmp/dl"};
    QTest::newRow("refused") << QVariant(QStringLiteral("/bad")) << QVariant()
                             << QStringLiteral(" مسیر انتخاب\u200Cشده معتبر نیست. ") << QStringList{"folder:/bad"}
                             << QStringList{QStringLiteral("مسیر انتخاب\u200Cشده معتبر نیست.")} << QStringList{};
    // The refusal is a blank but not a null text: the engine still refuses, and a general notice
    // takes the place of the missing reason.
    QTest::newRow("refused without a reason")
        << QVariant(QStringLiteral("/bad")) << QVariant() << QStringLiteral(" ") << QStringList{"folder:/bad"}
        << QStringList{QStringLiteral("ذخیره مسیر دانلود انجام نشد.")} << QStringList{};
}

void TestDownloadsDesktopScreenState::changeFolder()
{
    QFETCH(QVariant, picked);
    QFETCH(QVariant, typed);
    QFETCH(QString, refusal);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, notices);
    QFETCH(QStringList, asked);
    ScriptedPicker picker;
    if (picked.isValid())
        picker.answer = picked.toString();
    Fixture f;
    QVERIFY(f.started());
    f.controls.calls.clear();
    // Tests for null and not for empty, so that the " " row still sets a refusal.
    if (!refusal.isNull())
        f.controls.folderRefusal = refusal;
    QStringList dialogAsked;
    // The list is captured by reference to be read after the run, the typed answer by value. Both
    // are used only while changeDirectory() runs.
    f.state.setFolderDialog([&dialogAsked, typed](QString current) {
        dialogAsked << current;
        return answer(typed.isValid() ? std::optional<QString>(typed.toString()) : std::nullopt);
    });
    TestTasks::run(f.state.changeDirectory());
    QCOMPARE(f.controls.calls, calls);
    QCOMPARE(f.notices, notices);
    QCOMPARE(dialogAsked, asked);
}

// Deleting loses a finished file only once the user said so; a task under way or stopped (its
// partial file), a finished one whose file is gone and one without a path go at once.
void TestDownloadsDesktopScreenState::deleteAsksBeforeAFinishedFileGoes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("file"); // "there", "gone" or "none"
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("finished, kept") << int(Status::completed) << "there" << false << true << QStringList{};
    QTest::newRow("finished, deleted") << int(Status::completed) << "there" << true << true << QStringList{"delete:t"};
    // The question depends on the disk as well as on the status: with the file gone nothing can be
    // lost, so the task goes at once.
    QTest::newRow("finished, its file gone")
        << int(Status::completed) << "gone" << false << false << QStringList{"delete:t"};
    QTest::newRow("finished, no path") << int(Status::completed) << "none" << false << false << QStringList{"delete:t"};
    // In the rows for unfinished tasks "confirmed" is false and the delete still happens, which
    // shows that the answer was not asked for.
    QTest::newRow("downloading") << int(Status::downloading) << "there" << false << false << QStringList{"delete:t"};
    QTest::newRow("paused") << int(Status::paused) << "there" << false << false << QStringList{"delete:t"};
    QTest::newRow("failed") << int(Status::failed) << "there" << false << false << QStringList{"delete:t"};
}

void TestDownloadsDesktopScreenState::deleteAsksBeforeAFinishedFileGoes()
{
    QFETCH(int, status);
    QFETCH(QString, file);
    QFETCH(bool, confirmed);
    QFETCH(bool, asked);
    QFETCH(QStringList, calls);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.mp4"));
    if (file == u"there") {
        // The file is closed at the end of this block, so it is complete on the disk before the
        // state looks for it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("video");
    }
    // "none" gives a task with no path at all; "gone" gives one whose path names a file that was
    // not created.
    Fixture f(snapshotOf({task("t", Status(status), file == u"none" ? std::nullopt : std::optional<QString>(path))}));
    QVERIFY(f.started());
    f.controls.calls.clear();
    QStringList questions;
    f.state.setDeleteConfirmation([&questions, confirmed](DesktopDownloadTask t) -> QCoro::Task<bool> {
        questions << t.taskId;
        // The inner lambda takes the answer as a parameter and captures nothing: a coroutine keeps
        // its parameters in its own frame, while captures would go away with the temporary lambda.
        return [](bool answer) -> QCoro::Task<bool> { co_return answer; }(confirmed);
    });
    TestTasks::run(f.state.deleteTask(QStringLiteral("t")));
    QCOMPARE(questions, asked ? QStringList{"t"} : QStringList{});
    QCOMPARE(f.controls.calls, calls);
    // Neither a declined question nor a delete raises a notice.
    QVERIFY(f.notices.isEmpty());
}

// The guiless main gives an event loop without needing a display. The moc include below it is
// needed because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDownloadsDesktopScreenState)
#include "tst_downloads_desktop_screen_state.moc"
