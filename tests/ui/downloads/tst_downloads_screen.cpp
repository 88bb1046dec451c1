/*
 * A Qt Test program that drives a real DownloadsDesktopScreen against test doubles. Task snapshots
 * go in through RecordingControls, either at construction or by publish(), and come out as cards,
 * texts and body pages that the tests find by object name. Clicks go the other way and end as
 * recorded calls, launcher or picker requests, or text in the message bar. Much of this arrives
 * through the event loop, so the tests wait for a condition before they compare. Process-wide
 * settings such as the motion scale are made once, before the first test, and a test that changes
 * one must put it back.
 */
#include "ui/theme/app_theme.h"
#include "message_bar_view.h"
#include "core/downloads/download_progress_texts.h"
#include "ui/browse_controls.h"
#include "ui/browse_painted.h"
#include "features/downloads/views/download_task_card.h"
#include "features/downloads/views/downloads_desktop_screen.h"
#include "downloads_fixtures.h"
#include "fake_opener.h"
#include "recording_launcher.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "wait_for.h"
#include "test_home.h"
#include "ui/message_bar.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "ui/rtl.h"
#include "settle.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtTest>

// The downloads screen over recording controls: what it shows for the tasks of a snapshot, which
// operation each button asks for, and the messages of false answers and refused folders.
namespace {

using Filter = DownloadsDesktopScreenState::Filter;
using Status = DesktopDownloadStatus;

using namespace DownloadsFixtures;

// One shown window with a screen over its own controls, built anew by the tests that use it so
// that no calls or cards carry over. The helpers look widgets up by object name at the moment of
// the call, so they follow a list that changes under them.
struct Window
{
    QWidget window;
    RecordingControls controls;
    DownloadsDesktopScreen *screen;

    // The snapshot is in the controls before the screen is made over them, so it is what the
    // screen loads first. With no argument the list is empty.
    explicit Window(DesktopDownloadSnapshot s = snapshotOf({})) : controls(std::move(s))
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1200, 900);
        auto *layout = new QVBoxLayout(&window);
        screen = new DownloadsDesktopScreen(&controls);
        layout->addWidget(screen);
        window.show();
    }
    // The body of a destructor runs before the members go, so the window and its screen still
    // exist while the message bar is emptied.
    ~Window() { MessageBar::of(&window)->clear(); }
    // Hands back what the wait reports, so the caller has to check it with QVERIFY. Looking at
    // cards before this is true could find none.
    bool loaded() const
    {
        return TestTasks::waitUntil([&] { return !screen->state().loading(); });
    }
    // The cards the list shows, top to bottom, by the task each names (a card that left is hidden
    // until it goes).
    QStringList shownIds() const
    {
        QStringList ids;
        QLayout *list = screen->findChild<QScrollArea *>(QStringLiteral("downloadsList"))->widget()->layout();
        // A card counts as gone only if it is hidden and was hidden by an explicit call. A newly
        // made widget that nobody has shown yet is also hidden in Qt, but lacks the explicit mark,
        // so it still counts as part of the list.
        for (int i = 0; i < list->count(); ++i)
            if (auto *card = qobject_cast<DownloadTaskCard *>(list->itemAt(i)->widget());
                card && !(card->isHidden() && card->testAttribute(Qt::WA_WState_ExplicitShowHide)))
                ids << card->objectName().mid(QStringLiteral("downloadTask-").size());
        return ids;
    }
    // The task of a card as the screen's state shows it.
    DesktopDownloadTask shownTask(const QString &id) const
    {
        // An id that is not among the shown tasks gives a default-constructed task instead of a
        // failure, so a check on the result should expect a value that a default task would not
        // have.
        for (const DesktopDownloadTask &t : screen->state().shownTasks())
            if (t.taskId == id)
                return t;
        return {};
    }
    DownloadTaskCard *card(const QString &id) const
    {
        return screen->findChild<DownloadTaskCard *>(QStringLiteral("downloadTask-") + id);
    }
    QWidget *bodyPage() const { return screen->findChild<QStackedWidget *>()->currentWidget(); }
    // QVERIFY returns from this helper alone: a missing or hidden widget marks the test failed,
    // but the caller's next lines still run. The events are processed afterwards so that work the
    // click queued gets a first turn; results that take longer need a wait of their own.
    void click(QWidget *w) const
    {
        QVERIFY(w && w->isVisible());
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QCoreApplication::processEvents();
    }
    QString snack() const
    {
        // The result of the wait is dropped on purpose: if no message comes within the second, the
        // empty text is returned and the caller's comparison reports it against the expected one.
        TestTasks::waitUntil([&] { return !MessageBarView::shownText(screen).isEmpty(); }, std::chrono::seconds(1));
        return MessageBarView::shownText(screen);
    }
};

// The names of a path in the order a line shows them, left to right, as the one-line texts lay
// them out (a left-to-right paragraph).
QStringList namesLeftToRight(const QString &shown, const QStringList &names)
{
    // The line is laid out as the widget would, then each name is asked for the x of a cursor in
    // its middle, and sorting by x gives the order the eye sees. In a plain "/home/sara", "home"
    // is found at 1 and measured at 3, and "sara" is found at 6 and measured at 8.
    QTextLayout layout(shown, QApplication::font());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    QList<QPair<qreal, QString>> placed;
    qsizetype from = 0;
    for (const QString &name : names) {
        // The search starts after the previous name, so the names must be given in the order the
        // text stores them, and a repeated name finds its next occurrence. A name that is not
        // there gives an empty list, which cannot equal an expected list with names in it.
        const qsizetype at = shown.indexOf(name, from);
        if (at < 0)
            return {};
        from = at + name.size();
        placed.append({line.cursorToX(int(at + name.size() / 2)), name}); // inside the name: no run edge
    }
    // Pairs compare by their first part, so this sorts by x position; the name would decide only
    // between equal positions.
    std::sort(placed.begin(), placed.end());
    QStringList out;
    for (const auto &p : placed)
        out << p.second;
    return out;
}

// The ids are the first letters of the statuses, and the test rows refer to the cards by them. The
// order matters too, as the list shows the tasks in the order of the snapshot.
QList<DesktopDownloadTask> oneOfEach(const QString &folder)
{
    // Paths are only named here, no file is written: a test that opens c.mp4 has to create it
    // first. The failed task has no path at all.
    return {task(QStringLiteral("d"), Status::downloading, folder + QStringLiteral("/d.mp4")),
            task(QStringLiteral("c"), Status::completed, folder + QStringLiteral("/c.mp4")),
            task(QStringLiteral("p"), Status::paused, folder + QStringLiteral("/p.mp4")),
            task(QStringLiteral("f"), Status::failed)};
}

} // namespace

// Qt Test runs the private slots one after another and calls a slot once per row of its "_data"
// partner. The class lives in a .cpp file, so the moc output has to be included at the end of it
// for Q_OBJECT to link.
class TestDownloadsScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // With a scale of zero the waits do not have to outlast animations, and pictures of
        // widgets are compared at rest. The test for running bars needs real motion and turns it
        // on for itself.
        Motion::setDurationScale(0);
        // Fixed for the whole run, so the expected opener calls do not depend on the desktop the
        // tests happen to run on.
        DesktopSystemShell::setVariant(DesktopSystemShell::Variant::FreeDesktop);
        // No session bus: showing an item in its folder goes to the desktop opener.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvio-test-bus");
    }

    void chipsSelectStatuses_data();
    void chipsSelectStatuses();
    void emptyStatePerFilter_data();
    void emptyStatePerFilter();
    void buttonsCallTheirOperation_data();
    void buttonsCallTheirOperation();
    void deletingAFinishedFileAsksFirst_data();
    void deletingAFinishedFileAsksFirst();
    void falseAnswersShowTheirText_data();
    void falseAnswersShowTheirText();
    void cancelledPickerOpensTypedPathDialog_data();
    void cancelledPickerOpensTypedPathDialog();
    void pickedFolderIsSavedWithoutDialog();
    void systemOpenersVerdictReachesTheUser_data();
    void systemOpenersVerdictReachesTheUser();
    void pathPreview_data();
    void pathPreview();
    void pathsKeepTheirOrder_data();
    void pathsKeepTheirOrder();
    void snapshotsUpdateCardsInPlace();
    void listFollowsEachSnapshot_data();
    void listFollowsEachSnapshot();
    void cardsInPlaceStayWhereTheyAre_data();
    void cardsInPlaceStayWhereTheyAre();
    void runningBarsOutOfViewAskForNoPaint();
    void aGrowingListDrawsNoCardInViewAgain();
    void changedLinesRepaintAlone_data();
    void changedLinesRepaintAlone();
    void failedInitialisationOffersRetry();
    void hoverFollowsTheCardUnderAStillPointer_data();
    void hoverFollowsTheCardUnderAStillPointer();
};

void TestDownloadsScreen::chipsSelectStatuses_data()
{
    // The rows come from the shared fixtures and must supply the columns "filter" and "shown" that
    // the test fetches.
    DownloadsFixtures::addFilterRows("all, newest first");
}

void TestDownloadsScreen::chipsSelectStatuses()
{
    QFETCH(int, filter);
    QFETCH(QStringList, shown);
    TestHome home;
    Window w(snapshotOf(oneOfEach(home.path())));
    QVERIFY(w.loaded());
    // This exact pair is what a successful load records. Other tests build on it, either by
    // counting two calls before their own or by clearing the list first.
    QCOMPARE(w.controls.calls, (QStringList{"init", "autoResume"}));
    // A chip tap; tapping the selected chip again changes nothing.
    w.click(w.screen->findChild<QWidget *>(QStringLiteral("downloadsFilter%1").arg(filter)));
    w.click(w.screen->findChild<QWidget *>(QStringLiteral("downloadsFilter%1").arg(filter)));
    QCOMPARE(int(w.screen->state().filter()), filter);
    QCOMPARE(w.shownIds(), shown);
    // Each filter has something to show here, since the four tasks cover downloading, completed,
    // paused and failed; the empty page would therefore be wrong for any chip.
    QCOMPARE(w.bodyPage()->objectName(), QStringLiteral("downloadsList"));
    // The hero counts every task, whatever the filter.
    QCOMPARE(w.screen->findChild<BrowseParts::OneLineText *>(QStringLiteral("downloadsSummary"))->text(),
             QStringLiteral("1 دانلود فعال • 1 دانلود تکمیل شده • 2 متوقف"));
}

void TestDownloadsScreen::emptyStatePerFilter_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("text");
    QTest::newRow("all")
        << int(Filter::all) << "دانلودی وجود ندارد"
        << "از بخش دانلود در صفحه عنوان‌ها، آیتم جدید اضافه کنید.";
    QTest::newRow("downloading")
        << int(Filter::downloading) << "دانلود فعالی ندارید"
        << "اگر دانلودی را متوقف کرده‌اید از تب «متوقف شده» ادامه بدهید.";
    QTest::newRow("done")
        << int(Filter::done) << "دانلود تکمیل‌شده‌ای پیدا نشد"
        << "بعد از تکمیل دانلودها، این بخش به‌صورت خودکار پر می‌شود.";
    QTest::newRow("stopped")
        << int(Filter::stopped) << "دانلود متوقف‌شده‌ای وجود ندارد"
        << "دانلودهای متوقف یا خطادار اینجا نمایش داده می‌شوند.";
}

void TestDownloadsScreen::emptyStatePerFilter()
{
    QFETCH(int, filter);
    QFETCH(QString, heading);
    QFETCH(QString, text);
    Window w;
    QVERIFY(w.loaded());
    QCOMPARE(w.screen->findChild<BrowseParts::OneLineText *>(QStringLiteral("downloadsSummary"))->text(),
             QStringLiteral("هنوز دانلودی شروع نشده است."));
    // Set on the state directly, without a chip. The page is compared on the next line with no
    // wait between, so the screen has to follow a filter change at once.
    w.screen->state().setFilter(Filter(filter));
    QCOMPARE(w.bodyPage()->objectName(), QStringLiteral("downloadsEmpty"));
    QCOMPARE(w.screen->findChild<QLabel *>(QStringLiteral("downloadsEmptyHeading"))->text(), heading);
    QCOMPARE(w.screen->findChild<QLabel *>(QStringLiteral("downloadsEmptyText"))->text(), text);
    // With tasks that the filter does not show, the hero still counts them.
    if (Filter(filter) != Filter::all) {
        // Picks a status the filter leaves out: a paused task for the finished tab, a completed
        // one for the downloading and stopped tabs. The tab for all is skipped because no status
        // is left out there.
        const Status other = Filter(filter) == Filter::done ? Status::paused : Status::completed;
        w.controls.publish(snapshotOf({task(QStringLiteral("x"), other)}));
        // The counter covers published snapshots and not the one the screen loaded with, so the
        // first publish brings it to 1. Waiting for it matters here because the page stays the
        // empty one before and after, and so could not show that the snapshot arrived.
        WAIT_FOR(w.screen->state().appliedSnapshots() == 1);
        QCOMPARE(w.bodyPage()->objectName(), QStringLiteral("downloadsEmpty"));
        // With no running download the summary has no part for active ones and begins with the
        // finished count, even when that count is 0.
        QCOMPARE(w.screen->findChild<BrowseParts::OneLineText *>(QStringLiteral("downloadsSummary"))->text(),
                 other == Status::paused ? QStringLiteral("0 دانلود تکمیل شده • 1 متوقف")
                                         : QStringLiteral("1 دانلود تکمیل شده • 0 متوقف"));
    }
}

void TestDownloadsScreen::buttonsCallTheirOperation_data()
{
    // The id selects a card from oneOfEach and the button is an object name inside that card. The
    // inline button and the circle have separate rows, as both must lead to the same operation for
    // a status.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected"); // the recorded call, "open" or "shown"
    QTest::newRow("downloading: inline pause") << "d"
                                               << "taskPrimary"
                                               << "pause:d";
    QTest::newRow("downloading: circle pause") << "d"
                                               << "taskToggle"
                                               << "pause:d";
    QTest::newRow("downloading: delete") << "d"
                                         << "taskDelete"
                                         << "delete:d";
    QTest::newRow("completed: inline opens") << "c"
                                             << "taskPrimary"
                                             << "open";
    QTest::newRow("completed: circle opens") << "c"
                                             << "taskToggle"
                                             << "open";
    QTest::newRow("completed: show in folder") << "c"
                                               << "taskReveal"
                                               << "shown";
    QTest::newRow("paused: inline resume") << "p"
                                           << "taskPrimary"
                                           << "resume:p";
    QTest::newRow("paused: circle resume") << "p"
                                           << "taskToggle"
                                           << "resume:p";
    QTest::newRow("paused: restart") << "p"
                                     << "taskRestart"
                                     << "restart:p";
    QTest::newRow("failed: inline resume") << "f"
                                           << "taskPrimary"
                                           << "resume:f";
    QTest::newRow("failed: restart") << "f"
                                     << "taskRestart"
                                     << "restart:f";
    QTest::newRow("failed: delete, no question") << "f"
                                                 << "taskDelete"
                                                 << "delete:f";
    QTest::newRow("paused: delete, no question") << "p"
                                                 << "taskDelete"
                                                 << "delete:p";
}

void TestDownloadsScreen::buttonsCallTheirOperation()
{
    QFETCH(QString, id);
    QFETCH(QString, button);
    QFETCH(QString, expected);
    TestHome home;
    // This is the path oneOfEach gives to task "c", so the launcher is expected to receive exactly
    // this string.
    const QString completedFile = home.write(QStringLiteral("c.mp4"), "video");
    // Declared before the window and therefore destroyed after it, so the launcher is there for as
    // long as the screen can ask for one.
    RecordingLauncher launcher;
    Window w(snapshotOf(oneOfEach(home.path())));
    QVERIFY(w.loaded());
    DownloadTaskCard *card = w.card(id);
    QVERIFY(card);
    w.click(card->findChild<QWidget *>(button));
    // Opening and showing go to the launcher and leave no call in the controls; the other rows
    // expect one named call there. The wait is needed because a click only starts the operation.
    if (expected == "open")
        WAIT_FOR(launcher.opened == QStringList{completedFile});
    else if (expected == "shown")
        WAIT_FOR(launcher.shown == QStringList{completedFile});
    else
        WAIT_FOR(w.controls.calls.contains(expected));
    // Two calls come from loading. A row such as "pause:d" must end at 3 and one such as "open" at
    // 2, so an operation sent twice, or a second one sent along with it, fails here.
    QCOMPARE(w.controls.calls.size(), 2 + (expected == "open" || expected == "shown" ? 0 : 1));
    QVERIFY(MessageBarView::shownText(w.screen).isEmpty());
}

// «حذف» on a finished download asks once, over the window, before its file leaves the disk: each way
// of saying no keeps the task and its file; the delete button deletes it.
void TestDownloadsScreen::deletingAFinishedFileAsksFirst_data()
{
    QTest::addColumn<QString>("answer"); // "cancel", "beside", "escape" or "delete"
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("a click beside it") << "beside";
    QTest::newRow("escape") << "escape";
    QTest::newRow("delete") << "delete";
}

void TestDownloadsScreen::deletingAFinishedFileAsksFirst()
{
    QFETCH(QString, answer);
    TestHome home;
    home.write(QStringLiteral("c.mp4"), "video");
    Window w(snapshotOf(oneOfEach(home.path())));
    QVERIFY(w.loaded());
    // Drops the two loading calls, so that an empty list below means the question itself asked the
    // controls for nothing.
    w.controls.calls.clear();
    w.click(w.card(QStringLiteral("c"))->findChild<QWidget *>(QStringLiteral("taskDelete")));
    QWidget *dialog = nullptr;
    // The search starts at the window because the question lies over it and is not a child of the
    // card. The pointer is assigned inside the condition, so it is set once the wait succeeds.
    WAIT_FOR((dialog = w.window.findChild<QWidget *>(QStringLiteral("downloadDeleteDialog"))) && dialog->isVisible());
    QVERIFY(w.controls.calls.isEmpty());
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("downloadDeleteTitle"))->text(), QStringLiteral("حذف عنوان c"));
    // Plain text keeps markup in the warning from being interpreted: what the label is given is
    // shown as characters.
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("downloadDeleteWarning"))->textFormat(), Qt::PlainText);
    // The whole question stands inside the window.
    QVERIFY(QRect(QPoint(), w.window.size()).contains(QRect(dialog->mapTo(&w.window, QPoint()), dialog->size())));
    if (answer == u"cancel") {
        w.click(dialog->findChild<QWidget *>(QStringLiteral("downloadDeleteCancel")));
    } else if (answer == u"beside") {
        // The dialog's parent covers the area around it. A point 20 pixels from the left edge at
        // half height lies beside the dialog, so the click reaches the parent and not a button.
        QWidget *barrier = dialog->parentWidget();
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(20, barrier->height() / 2));
    } else if (answer == u"escape") {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
        w.click(dialog->findChild<QWidget *>(QStringLiteral("downloadDeleteConfirm")));
    }
    // findChild also finds hidden widgets, so this waits until the dialog is destroyed and not
    // merely out of sight.
    WAIT_FOR(!w.window.findChild<QWidget *>(QStringLiteral("downloadDeleteDialog")));
    // For the three refusals the expected result is that nothing happens, which can only be
    // checked after pending work has had its chance to run.
    QVERIFY(TestTasks::settle());
    QCOMPARE(w.controls.calls, answer == u"delete" ? QStringList{"delete:c"} : QStringList{});
    // The file is still there even after "delete", because the recording controls only note the
    // request. The screen must leave the removal to the controls and not touch the disk itself.
    QVERIFY(QFile::exists(home.path() + QStringLiteral("/c.mp4")));
}

void TestDownloadsScreen::falseAnswersShowTheirText_data()
{
    // "resumeFalse" makes the controls refuse to resume and "noStart" keeps the launcher from
    // starting anything; an empty setup leaves both willing, and the task itself is the cause. An
    // empty id means the button belongs to the screen and not to a card.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("resume refused") << "resumeFalse"
                                    << "p"
                                    << "taskPrimary"
                                    << "ادامه دانلود ممکن نشد.";
    QTest::newRow("completed without a path") << ""
                                              << "n"
                                              << "taskPrimary"
                                              << "فایل دانلود شده پیدا نشد.";
    QTest::newRow("program did not start") << "noStart"
                                           << "c"
                                           << "taskPrimary"
                                           << "امکان باز کردن فایل وجود ندارد.";
    QTest::newRow("file gone from disk") << ""
                                         << "g"
                                         << "taskToggle"
                                         << "امکان باز کردن فایل وجود ندارد.";
    QTest::newRow("file manager did not start") << "noStart"
                                                << "c"
                                                << "taskReveal"
                                                << "امکان باز کردن پوشه وجود ندارد.";
    // A page the server's address named is shown in its folder, not opened.
    QTest::newRow("not a kind to open") << ""
                                        << "h"
                                        << "taskPrimary"
                                        << "این نوع فایل از برنامه باز نمی\u200cشود؛ پوشه آن نشان داده شد.";
    QTest::newRow("download folder did not open") << "noStart"
                                                  << ""
                                                  << "downloadsOpenFolder"
                                                  << "امکان باز کردن پوشه دانلود وجود ندارد.";
}

void TestDownloadsScreen::falseAnswersShowTheirText()
{
    QFETCH(QString, setup);
    QFETCH(QString, id);
    QFETCH(QString, button);
    QFETCH(QString, message);
    TestHome home;
    home.write(QStringLiteral("c.mp4"), "video");
    const QString page = home.write(QStringLiteral("h.html"), "<script>");
    RecordingLauncher launcher;
    // Both ways have to be closed: with a file manager still available, the rows for showing a
    // folder would not reach their failure message.
    if (setup == "noStart") {
        launcher.canStart = false;
        launcher.hasFileManager = false;
    }
    QList<DesktopDownloadTask> tasks = oneOfEach(home.path());
    // Three more finished tasks, each with its own obstacle: "n" has no path, "g" names a file
    // that was never written, and "h" is an existing HTML page.
    tasks << task(QStringLiteral("n"), Status::completed)
          << task(QStringLiteral("g"), Status::completed, home.path() + QStringLiteral("/gone.mp4"))
          << task(QStringLiteral("h"), Status::completed, page);
    Window w(snapshotOf(tasks, home.path()));
    // Answers false in the "resumeFalse" row and true in the others. It has to be set before the
    // click that asks for the resume.
    w.controls.resumeAnswer = setup != "resumeFalse";
    QVERIFY(w.loaded());
    // A completed task without a path offers no "show in folder" and no path preview.
    QVERIFY(!w.card(QStringLiteral("n"))->findChild<QWidget *>(QStringLiteral("taskReveal"))->isVisible());
    QVERIFY(!w.card(QStringLiteral("n"))->findChild<QWidget *>(QStringLiteral("taskPath"))->isVisible());
    // The buttons have the same object names on each card, so the search must begin at the right
    // card. Started from the screen, it could return the button of another task.
    QWidget *owner = id.isEmpty() ? static_cast<QWidget *>(w.screen) : w.card(id);
    w.click(owner->findChild<QWidget *>(button));
    QCOMPARE(w.snack(), message);
    // Holds for all rows, but it matters for "h", where the message alone would not prove that the
    // page stayed unopened.
    QVERIFY(!launcher.opened.contains(page));
}

void TestDownloadsScreen::cancelledPickerOpensTypedPathDialog_data()
{
    // "refusal" steers the controls: "other" makes them throw a different kind of failure, other
    // non-empty text is the message of a refusal, and empty means the folder is accepted. An empty
    // "call" means that nothing may be saved and no message may appear.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("message");
    QTest::newRow("cancel") << "/srv/x"
                            << "downloadDirectoryCancel"
                            << ""
                            << ""
                            << "";
    // Spaces alone count as no entry: the dialog closes as it does on cancel, and the controls are
    // not asked.
    QTest::newRow("blank entry") << "   "
                                 << "downloadDirectorySave"
                                 << ""
                                 << ""
                                 << "";
    // The spaces around the entry are removed before the controls see it, so "  /srv/films  " is
    // recorded as "folder:/srv/films".
    QTest::newRow("saved") << "  /srv/films  "
                           << "downloadDirectorySave"
                           << ""
                           << "folder:/srv/films"
                           << "مسیر دانلود به‌روزرسانی شد.";
    QTest::newRow("refused with its message") << "/proc/x"
                                              << "downloadDirectorySave"
                                              << "مسیر انتخاب‌شده معتبر نیست."
                                              << "folder:/proc/x"
                                              << "مسیر انتخاب‌شده معتبر نیست.";
    // A refusal whose message is only spaces has nothing to show the user, so the general text
    // takes its place, the same one as for other failures.
    QTest::newRow("refused without a message") << "/proc/x"
                                               << "downloadDirectorySave"
                                               << "  "
                                               << "folder:/proc/x"
                                               << "ذخیره مسیر دانلود انجام نشد.";
    QTest::newRow("other failure") << "/proc/x"
                                   << "downloadDirectorySave"
                                   << "other"
                                   << "folder:/proc/x"
                                   << "ذخیره مسیر دانلود انجام نشد.";
}

void TestDownloadsScreen::cancelledPickerOpensTypedPathDialog()
{
    QFETCH(QString, typed);
    QFETCH(QString, press);
    QFETCH(QString, refusal);
    QFETCH(QString, call);
    QFETCH(QString, message);
    ScriptedPicker picker; // answers none: cancelled
    Window w(snapshotOf({}, QStringLiteral("/home/u/Downloads/TarvioDownloads")));
    // The word "other" has to be tested first, or it would be passed on as the text of a refusal.
    if (refusal == "other")
        w.controls.folderThrowsOther = true;
    else if (!refusal.isEmpty())
        w.controls.folderRefusal = refusal;
    QVERIFY(w.loaded());
    w.click(w.screen->findChild<QWidget *>(QStringLiteral("downloadsChangeFolder")));
    QLineEdit *field = nullptr;
    WAIT_FOR((field = w.window.findChild<QLineEdit *>(QStringLiteral("downloadDirectoryField"))));
    QCOMPARE(picker.asked, 1);
    // The dialog starts from the folder in the snapshot, so the user edits the current path and
    // does not begin with an empty field.
    QCOMPARE(field->text(), QStringLiteral("/home/u/Downloads/TarvioDownloads"));
    QCOMPARE(field->placeholderText(), QStringLiteral("مسیر پوشه را وارد کنید"));
    field->setText(typed);
    w.click(w.window.findChild<QWidget *>(press));
    // The dialog closes whether the folder is then accepted or refused. A refusal is told in the
    // message bar, not in the dialog.
    WAIT_FOR(!w.window.findChild<QLineEdit *>(QStringLiteral("downloadDirectoryField")));
    // Absence is checked after the pending work has settled: the calls must still be the two from
    // loading, with no folder among them.
    if (call.isEmpty()) {
        QVERIFY(TestTasks::settle());
        QCOMPARE(w.controls.calls, (QStringList{"init", "autoResume"}));
        QVERIFY(MessageBarView::shownText(w.screen).isEmpty());
        return;
    }
    WAIT_FOR(w.controls.calls.contains(call));
    QCOMPARE(w.snack(), message);
}

void TestDownloadsScreen::pickedFolderIsSavedWithoutDialog()
{
    TestHome home;
    const QString current = home.path() + QStringLiteral("/Downloads/TarvioDownloads");
    // The current folder is made on disk, so the picker is asked to start in a directory that
    // exists.
    QVERIFY(QDir().mkpath(current));
    ScriptedPicker picker;
    // The spaces are there to show that a picked folder is trimmed like a typed one; the call
    // recorded below has none.
    picker.answer = QStringLiteral(" /media/films ");
    Window w(snapshotOf({}, current));
    QVERIFY(w.loaded());
    w.click(w.screen->findChild<QWidget *>(QStringLiteral("downloadsChangeFolder")));
    WAIT_FOR(w.controls.calls.contains(QStringLiteral("folder:/media/films")));
    // The picker opens where the downloads go now.
    QCOMPARE(picker.startFolders, QStringList{current});
    QVERIFY(!w.window.findChild<QLineEdit *>(QStringLiteral("downloadDirectoryField")));
    QCOMPARE(w.snack(), QStringLiteral("مسیر دانلود به‌روزرسانی شد."));
}

void TestDownloadsScreen::systemOpenersVerdictReachesTheUser_data()
{
    QTest::addColumn<QString>("button"); // on the completed task's card, or the screen's
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("target"); // below the download folder
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("late"); // the opener answers only after a long while
    // An exit code of 0 must leave the message bar empty, while 3 and 4 bring a message. The
    // button decides the wording: one text for a file, one for a task's folder and one for the
    // download folder.
    QTest::newRow("open file: opened") << "taskPrimary" << 0 << "c.mp4"
                                       << "" << false;
    QTest::newRow("open file: nothing opens it") << "taskPrimary" << 3 << "c.mp4"
                                                 << "امکان باز کردن فایل وجود ندارد." << false;
    QTest::newRow("circle: the program failed") << "taskToggle" << 4 << "c.mp4"
                                                << "امکان باز کردن فایل وجود ندارد." << false;
    // The target is empty because the opener gets the folder and not the file. Without a session
    // bus there is no file manager to ask to select the item, so showing it comes down to opening
    // its folder.
    QTest::newRow("show in folder: shown") << "taskReveal" << 0 << ""
                                           << "" << false;
    QTest::newRow("show in folder: no file manager") << "taskReveal" << 3 << ""
                                                     << "امکان باز کردن پوشه وجود ندارد." << false;
    QTest::newRow("open folder: shown") << "downloadsOpenFolder" << 0 << ""
                                        << "" << false;
    QTest::newRow("open folder: no file manager") << "downloadsOpenFolder" << 3 << ""
                                                  << "امکان باز کردن پوشه دانلود وجود ندارد." << false;
    // An opener that fails only after a long while (here no handler, after an hour of the clock):
    // its failure still reaches the user when it comes.
    QTest::newRow("open file: nothing opens it, late") << "taskPrimary" << 3 << "c.mp4"
                                                       << "امکان باز کردن فایل وجود ندارد." << true;
    QTest::newRow("open file: opened, late") << "taskPrimary" << 0 << "c.mp4"
                                             << "" << true;
    QTest::newRow("open folder: no file manager, late") << "downloadsOpenFolder" << 3 << ""
                                                        << "امکان باز کردن پوشه دانلود وجود ندارد." << true;
}

// The system's own launcher with an opener of the test's on PATH: its exit decides the message.
void TestDownloadsScreen::systemOpenersVerdictReachesTheUser()
{
    QFETCH(QString, button);
    QFETCH(int, exitCode);
    QFETCH(QString, target);
    QFETCH(QString, message);
    QFETCH(bool, late);
    // Only the late rows replace the clock; the others run on real time. It is created before the
    // opener and the window and so outlives both, which keeps it in force for anything they still
    // have scheduled.
    std::optional<ManualScheduler> clock;
    if (late)
        clock.emplace();
    TestHome home;
    home.write(QStringLiteral("c.mp4"), "video");
    FakeOpener opener(exitCode, late);
    Window w(snapshotOf(oneOfEach(home.path()), home.path()));
    QVERIFY(w.loaded());
    // The folder button is on the screen itself; the other buttons are looked up on the finished
    // task's card, as each card has its own of the same name.
    QWidget *owner = button == u"downloadsOpenFolder" ? static_cast<QWidget *>(w.screen) : w.card(QStringLiteral("c"));
    w.click(owner->findChild<QWidget *>(button));
    if (late) {
        // The clock may move only once the opener runs. Moved earlier, the hour would have passed
        // before there was anything to wait for, and the row would prove nothing about a slow
        // opener.
        WAIT_FOR(opener.running());
        // An hour passes while the opener is still held. No message may appear in that time,
        // neither a failure by timeout nor any other, since the outcome is not known until
        // release().
        clock->advance(std::chrono::hours(1));
        QCoreApplication::processEvents();
        QVERIFY(MessageBarView::shownText(w.screen).isEmpty());
        opener.release();
    }
    // The opener ran once; its run is over when its process is gone.
    WAIT_FOR(opener.runs().size() == 1);
    // The process object goes after its exit has been handled. Without this wait, the check for an
    // empty message bar could run too early and pass before a message came.
    WAIT_FOR(qApp->findChildren<QProcess *>().isEmpty());
    const QString expected = target.isEmpty() ? home.path() : home.path() + u'/' + target;
    // One run with one argument. With target "c.mp4" that is the file inside the home folder, and
    // with an empty target it is the home folder itself.
    QCOMPARE(opener.runs(), QList<QStringList>{{expected}});
    if (message.isEmpty()) {
        QCoreApplication::processEvents();
        QVERIFY(MessageBarView::shownText(w.screen).isEmpty());
    } else {
        QCOMPARE(w.snack(), message);
    }
}

void TestDownloadsScreen::pathPreview_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("preview");
    // A path is cut at both kinds of separator, and from three parts on only the last two are kept
    // behind "...", joined by slashes. Here the parts are D:, Media, Films and a.mkv, which leaves
    // ".../Films/a.mkv".
    QTest::newRow("four parts") << "D:\\Media\\Films\\a.mkv"
                                << ".../Films/a.mkv";
    QTest::newRow("two parts unchanged") << "D:\\a.mkv"
                                         << "D:\\a.mkv";
    QTest::newRow("posix path") << "/home/u/Downloads/TarvioDownloads/film.mp4"
                                << ".../TarvioDownloads/film.mp4";
    // The empty pieces between doubled slashes do not count, so this has two parts, a and b. That
    // is too few to shorten, and the text comes back exactly as it was, doubled slashes included.
    QTest::newRow("empty parts dropped") << "//a//b"
                                         << "//a//b";
    // Three parts are the smallest number that is shortened: C:, x and y.mp4 lose the drive. The
    // backslash becomes a slash, since the preview is joined anew.
    QTest::newRow("three parts, mixed separators") << "C:/x\\y.mp4"
                                                   << ".../x/y.mp4";
    QTest::newRow("one part") << "film.mp4"
                              << "film.mp4";
}

void TestDownloadsScreen::pathPreview()
{
    QFETCH(QString, path);
    QFETCH(QString, preview);
    QCOMPARE(downloadPathPreview(path), preview);
}

void TestDownloadsScreen::pathsKeepTheirOrder_data()
{
    // The download folder and a file's path, with Persian names between the separators.
    QTest::addColumn<QString>("folder");
    // Both lists are in the stored order of the path, from the root to the file. Each one serves
    // as the names to look for and also as the order expected on screen.
    QTest::addColumn<QStringList>("folderNames");
    QTest::addColumn<QStringList>("fileNames"); // of the file's path preview
    QTest::newRow("posix, Persian folders") << QStringLiteral("/home/sara/دانلودها/فیلم‌ها")
                                            << QStringList{"home", "sara", "دانلودها", "فیلم‌ها"}
                                            << QStringList{"...", "فیلم‌ها", "قسمت اول.mp4"};
    QTest::newRow("windows, Persian and Latin")
        << QStringLiteral("D:\\فیلم\\Tarvio\\سریال") << QStringList{"D:", "فیلم", "Tarvio", "سریال"}
        << QStringList{"...", "سریال", "قسمت اول.mp4"};
    // The hardest case: a separator between two right-to-left names takes their direction, so
    // plain text would lay them out as one run, with the later name to the left of the earlier
    // one.
    QTest::newRow("Persian next to Persian")
        << QStringLiteral("/media/کاربر/پوشه/زیر پوشه") << QStringList{"media", "کاربر", "پوشه", "زیر پوشه"}
        << QStringList{"...", "زیر پوشه", "قسمت اول.mp4"};
}

void TestDownloadsScreen::pathsKeepTheirOrder()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, folderNames);
    QFETCH(QStringList, fileNames);
    // The file path continues with the separator its folder uses, so the Windows row is a Windows
    // path from end to end.
    const QString separator = folder.contains(u'\\') ? QStringLiteral("\\") : QStringLiteral("/");
    Window w(snapshotOf(
        {task(QStringLiteral("c"), Status::completed, folder + separator + QStringLiteral("قسمت اول.mp4"))}, folder));
    QVERIFY(w.loaded());
    const auto *shownFolder = w.screen->findChild<BrowseParts::OneLineText *>(QStringLiteral("downloadsFolder"));
    // An empty result, meaning that a name was missing from the shown text, fails here as well as
    // a wrong order does.
    QCOMPARE(namesLeftToRight(shownFolder->text(), folderNames), folderNames);
    const auto *shownFile =
        w.card(QStringLiteral("c"))->findChild<BrowseParts::OneLineText *>(QStringLiteral("taskPath"));
    QCOMPARE(namesLeftToRight(shownFile->text(), fileNames), fileNames);
}

void TestDownloadsScreen::snapshotsUpdateCardsInPlace()
{
    TestHome home;
    DesktopDownloadTask running =
        task(QStringLiteral("d"), Status::downloading, home.path() + QStringLiteral("/d.mp4"));
    running.totalBytes = -1; // size unknown: the bar runs
    Window w(snapshotOf({running}));
    QVERIFY(w.loaded());
    DownloadTaskCard *card = w.card(QStringLiteral("d"));
    QVERIFY(card->findChild<DownloadProgressBar *>());
    // With an unknown total there is no fraction to give, so the state must report none, which is
    // different from a progress of zero.
    QCOMPARE(w.shownTask(QStringLiteral("d")).progress(), std::nullopt);

    // These four numbers make the texts below: 1 of 4 MiB is 0.25 or 25%, 2 MiB per second is "2.0
    // M/s", and 75 seconds are 1 minute and 15 seconds, shown as "01:15".
    running.totalBytes = 4 * 1024 * 1024;
    running.downloadedBytes = 1024 * 1024;
    running.speedBytesPerSec = 2 * 1024 * 1024;
    running.etaSeconds = 75;
    DesktopDownloadTask added = task(QStringLiteral("n"), Status::paused);
    // The new task comes first in the snapshot, so the existing card has to move down while
    // keeping its identity.
    w.controls.publish(snapshotOf({added, running}));
    WAIT_FOR(w.screen->state().appliedSnapshots() == 1);
    QCOMPARE(w.card(QStringLiteral("d")), card); // the same card, updated
    QCOMPARE(w.shownIds(), (QStringList{"n", "d"}));
    // The fallback of -1 lets a missing progress show up as a plain mismatch instead of an access
    // to an empty optional.
    QCOMPARE(w.shownTask(QStringLiteral("d")).progress().value_or(-1), 0.25);
    // Sizes and times keep their left-to-right order inside the right-to-left line.
    QCOMPARE(card->findChild<BrowseParts::OneLineText *>(QStringLiteral("taskInfo"))->text(),
             Rtl::isolateLeftToRight(QStringLiteral("2.0 M/s + 25%")) + QStringLiteral("   ")
                 + Rtl::isolateLeftToRight(QStringLiteral("01:15")));

    // Paused by the manager: the buttons follow.
    running.status = Status::paused;
    w.controls.publish(snapshotOf({added, running}));
    WAIT_FOR(w.screen->state().appliedSnapshots() == 2);
    // The pointer taken before the first publish is still used here, which holds only because the
    // card is updated and not replaced.
    QVERIFY(card->findChild<QWidget *>(QStringLiteral("taskRestart"))->isVisible());
    QCOMPARE(static_cast<BrowseParts::LabelButton *>(card->findChild<QWidget *>(QStringLiteral("taskPrimary")))->text(),
             QStringLiteral("ادامه دانلود"));

    // Deleted: the card leaves with the snapshot that no longer holds it.
    w.controls.publish(snapshotOf({added}));
    // From here on the old card may be destroyed at any turn of the event loop, so the pointer to
    // it is not used again; the ids are read from the list.
    WAIT_FOR(w.screen->state().appliedSnapshots() == 3);
    QCOMPARE(w.shownIds(), (QStringList{"n"}));
}

namespace {

// Tasks n0 … n(count - 1), paused, each in the folder.
QList<DesktopDownloadTask> numberedTasks(int count, const QString &prefix = QStringLiteral("n"))
{
    // The number in the id is the task's position when the list is made, which lets a test tell
    // from an id where a card came from. Two lists that are joined need different prefixes, or
    // their ids would collide.
    QList<DesktopDownloadTask> tasks;
    for (int i = 0; i < count; ++i)
        tasks.append(task(prefix + QString::number(i), Status::paused));
    return tasks;
}

// What goes wrong in the list is a card left out, one in another's place or one that shows
// another task: every card shown is the one of its task, with that task's title and status.
QString mismatch(const Window &w, const QList<DesktopDownloadTask> &tasks, bool whole)
{
    // Walks the shown cards and the tasks together and returns the first difference as text, or an
    // empty string if there is none. With tasks n0, n1, n2, the cards n0, n2 pass as a list still
    // being built and fail only when "whole" is set; the cards n2, n0 fail either way.
    const QStringList ids = w.shownIds();
    qsizetype at = 0;
    for (const QString &id : ids) {
        // Cards still to be made may be missing; those shown keep the snapshot's order.
        while (at < tasks.size() && tasks[at].taskId != id)
            ++at;
        // The search ran off the end: the card's task either is not in the snapshot or stands
        // before one already passed. The same happens to a card that is shown twice, because the
        // position moves on after each match.
        if (at == tasks.size())
            return QStringLiteral("card %1 out of the snapshot's order (shown: %2)").arg(id, ids.join(u' '));
        const DesktopDownloadTask &t = tasks[at];
        DownloadTaskCard *card = w.card(id);
        const QString title = card->findChild<BrowseParts::OneLineText *>(QStringLiteral("taskTitle"))->text();
        // The status is read from the label of the main button, since that is what the user sees
        // of it. It must be the label that the look of the task's status prescribes.
        const QString primary =
            static_cast<BrowseParts::LabelButton *>(card->findChild<QWidget *>(QStringLiteral("taskPrimary")))->text();
        if (title != t.title || primary != DownloadStatusLook::of(t.status).primaryLabel)
            return QStringLiteral("card %1 shows %2 / %3").arg(id, title, primary);
        // A card can be in the layout before it is shown; that is fine while the list is still
        // growing, but not once it has to be complete.
        if (whole && !card->isVisible())
            return QStringLiteral("card %1 not shown yet").arg(id);
        ++at;
    }
    // The walk skips tasks without a card silently, so cards that are still missing at the end are
    // only noticed by this count.
    if (whole && ids.size() != tasks.size())
        return QStringLiteral("%1 of %2 cards shown").arg(ids.size()).arg(tasks.size());
    return QString();
}

} // namespace

void TestDownloadsScreen::listFollowsEachSnapshot_data()
{
    // The list before, then the snapshot that follows it; more tasks than one turn makes cards for.
    QTest::addColumn<QList<DesktopDownloadTask>>("before");
    QTest::addColumn<QList<DesktopDownloadTask>>("after");
    const QList<DesktopDownloadTask> twenty = numberedTasks(20);
    QList<DesktopDownloadTask> removed = twenty;
    // The higher index goes first. Removing 0 before 7 would shift the list and take away n8
    // instead of n7.
    removed.removeAt(7);
    removed.removeAt(0);
    QList<DesktopDownloadTask> moved = twenty;
    // The second move works on the list the first one left: with n13 now in front, index 5 holds
    // n4, so n4 goes to the end.
    moved.move(13, 0);
    moved.move(5, 19);
    QList<DesktopDownloadTask> reversed;
    for (const DesktopDownloadTask &t : twenty)
        reversed.prepend(t);
    QList<DesktopDownloadTask> onePaused = twenty;
    // Task n9 is downloading in the list before, then completed under a new title in the one
    // after, so one card has to change both its buttons and its text.
    onePaused[9].status = Status::downloading;
    QList<DesktopDownloadTask> oneChanged = onePaused;
    oneChanged[9].status = Status::completed;
    oneChanged[9].title = QStringLiteral("قسمت نهم");
    QList<DesktopDownloadTask> added = numberedTasks(200, QStringLiteral("s")) + twenty;
    QList<DesktopDownloadTask> mixed = added;
    // The indexes again depend on the steps before. Of 220 tasks s150 goes, so index 210 is then
    // n11, which moves to place 3; after that index 40 holds s39, and that is the one marked as
    // failed.
    mixed.removeAt(150);
    mixed.move(210, 3);
    mixed[40].status = Status::failed;
    QTest::newRow("two removed") << twenty << removed;
    QTest::newRow("two moved") << twenty << moved;
    QTest::newRow("reversed") << twenty << reversed;
    QTest::newRow("one task's state changed") << onePaused << oneChanged;
    QTest::newRow("200 added at once above") << twenty << added;
    QTest::newRow("200 at once from none") << QList<DesktopDownloadTask>() << numberedTasks(200);
    QTest::newRow("removed, moved and changed at once") << added << mixed;
    QTest::newRow("all removed") << twenty << QList<DesktopDownloadTask>();
}

void TestDownloadsScreen::listFollowsEachSnapshot()
{
    QFETCH(QList<DesktopDownloadTask>, before);
    QFETCH(QList<DesktopDownloadTask>, after);
    Window w(snapshotOf(before));
    QVERIFY(w.loaded());
    // The first list has to be complete before its cards are noted, as w.card() would give null
    // for one that is not made yet.
    WAIT_FOR(mismatch(w, before, true).isEmpty());
    // A QPointer turns null when its card is deleted, so the comparison below would see a card
    // that was thrown away and rebuilt, instead of comparing with a stale address.
    QHash<QString, QPointer<DownloadTaskCard>> cards;
    for (const DesktopDownloadTask &t : before)
        cards.insert(t.taskId, w.card(t.taskId));

    w.controls.publish(snapshotOf(after));
    // Many new tasks come over several turns, not in the snapshot's own: the window goes on
    // painting and taking input meanwhile.
    const auto isNew = [&](const DesktopDownloadTask &t) { return !cards.contains(t.taskId); };
    // Read straight after the publish, before the event loop runs again. It applies to the rows
    // that bring 200 new tasks; a row with few or no new ones may be complete at once.
    if (std::count_if(after.begin(), after.end(), isNew) >= 200)
        QVERIFY(w.screen->findChildren<DownloadTaskCard *>().size() < after.size());
    // In every turn until the last card comes, what is shown is right as far as it goes.
    QElapsedTimer waited;
    waited.start();
    // The events are processed one round at a time so that the states in between can be looked at,
    // which a plain wait would hide. The first look comes with no wait after the publish, so a
    // list still in its old order fails. The ten seconds end the loop if a card never comes, and
    // the comparison after it then names the problem.
    while (!mismatch(w, after, true).isEmpty() && waited.elapsed() < 10000) {
        const QString wrong = mismatch(w, after, false);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCoreApplication::processEvents();
    }
    QCOMPARE(mismatch(w, after, true), QString());
    QCOMPARE(w.bodyPage()->objectName(),
             after.isEmpty() ? QStringLiteral("downloadsEmpty") : QStringLiteral("downloadsList"));
    // A task still there keeps its card; only the cards of tasks that left are gone.
    for (const DesktopDownloadTask &t : after)
        if (cards.contains(t.taskId))
            QCOMPARE(w.card(t.taskId), cards.value(t.taskId).data());
    // Cards of tasks that left are hidden first and destroyed later, so the number of card objects
    // reaches that of the tasks only after a while.
    WAIT_FOR(w.screen->findChildren<DownloadTaskCard *>().size() == after.size());
    // The cards stand one under the other in the list's order.
    const QStringList ids = w.shownIds();
    // A card may start below the end of the one above it, as with spacing, but must not overlap
    // it. Lists of none or one pass without a comparison. The caller waits for this because
    // positions change only when the layout runs.
    const auto inOrder = [&] {
        for (qsizetype i = 1; i < ids.size(); ++i)
            if (w.card(ids[i])->y() < w.card(ids[i - 1])->y() + w.card(ids[i - 1])->height())
                return false;
        return true;
    };
    WAIT_FOR(inOrder());
}

namespace {

// Counts the moves and resizes each card of the list receives, by its task.
class CardGeometryEvents final : public QObject
{
public:
    // A filter on the application sees the events of all its widgets, including cards made later,
    // which a filter on single cards would miss. Counting starts here, so create it after the list
    // has settled unless the first layout is meant to count.
    CardGeometryEvents() { qApp->installEventFilter(this); }
    ~CardGeometryEvents() override { qApp->removeEventFilter(this); }
    // Read the counts with value(), which gives 0 for a card that received no such event.
    QHash<QString, int> moves;
    QHash<QString, int> resizes;
    QHash<QString, int> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (auto *card = qobject_cast<DownloadTaskCard *>(watched)) {
            const QString id = card->objectName().mid(QStringLiteral("downloadTask-").size());
            if (event->type() == QEvent::Move)
                ++moves[id];
            else if (event->type() == QEvent::Resize)
                ++resizes[id];
            else if (event->type() == QEvent::Paint)
                ++paints[id];
        }
        // The events are only counted; returning true would swallow them, and the cards would no
        // longer move, resize or paint.
        return false;
    }
};

} // namespace

void TestDownloadsScreen::cardsInPlaceStayWhereTheyAre_data()
{
    // The list before (all of it shown), the snapshot that follows it, and the tasks of the
    // list before whose cards move (by a row each); no card of the list before is resized.
    QTest::addColumn<QList<DesktopDownloadTask>>("before");
    QTest::addColumn<QList<DesktopDownloadTask>>("after");
    QTest::addColumn<QStringList>("moving");
    const QList<DesktopDownloadTask> many = numberedTasks(200);
    QStringList all;
    for (const DesktopDownloadTask &t : many)
        all << t.taskId;
    QList<DesktopDownloadTask> oneChanged = many;
    oneChanged[3].status = Status::failed; // its badge and buttons change size
    QList<DesktopDownloadTask> oneGone = many;
    // Only n198 and n199 lie below the removed n197, so these two are the cards expected to move
    // up.
    oneGone.removeAt(197);
    QTest::newRow("200 built over several turns") << QList<DesktopDownloadTask>() << many << QStringList();
    // Nothing may move here although the card's contents change size: the card itself has to keep
    // its height, or the 196 below it would shift.
    QTest::newRow("one of 200 changes its state") << many << oneChanged << QStringList();
    QTest::newRow("one added above 200") << many
                                         << (QList<DesktopDownloadTask>{task(QStringLiteral("new"), Status::paused)}
                                             + many)
                                         << all;
    QTest::newRow("one near the end of 200 removed") << many << oneGone << QStringList{"n198", "n199"};
}

void TestDownloadsScreen::cardsInPlaceStayWhereTheyAre()
{
    // Every card of the list is of one height: a card that comes, goes or changes moves the ones
    // below it by a row and leaves the others alone, and a list built over several turns places
    // each card once, however many come after it.
    QFETCH(QList<DesktopDownloadTask>, before);
    QFETCH(QList<DesktopDownloadTask>, after);
    QFETCH(QStringList, moving);
    Window w(snapshotOf(before));
    QVERIFY(w.loaded());
    WAIT_FOR(mismatch(w, before, true).isEmpty());
    // The last moves and resizes of the first list have to be over before counting begins, or they
    // would be charged to the new snapshot.
    QVERIFY(TestTasks::settle());
    CardGeometryEvents events;
    w.controls.publish(snapshotOf(after));
    WAIT_FOR(mismatch(w, after, true).isEmpty());
    QVERIFY(TestTasks::settle());

    QSet<QString> old;
    for (const DesktopDownloadTask &t : before)
        old.insert(t.taskId);
    for (const DesktopDownloadTask &t : after) {
        const QString id = t.taskId;
        if (old.contains(id)) {
            QVERIFY2(events.resizes.value(id) == 0, qPrintable(id));
            // Exactly one move for a card that has to go elsewhere: none would leave it in the old
            // place, and two would mean it was laid out at a position in between.
            QVERIFY2(events.moves.value(id) == (moving.contains(id) ? 1 : 0), qPrintable(id));
        } else {
            // A new card gets its place once, as it is shown.
            QVERIFY2(events.resizes.value(id) <= 1 && events.moves.value(id) <= 1, qPrintable(id));
        }
    }
    // One under the other, each a row of the same height.
    const QStringList ids = w.shownIds();
    // The loop below only compares neighbours, so the number of cards is checked separately.
    QCOMPARE(ids.size(), after.size());
    for (qsizetype i = 1; i < ids.size(); ++i) {
        QCOMPARE(w.card(ids[i])->height(), w.card(ids[0])->height());
        QVERIFY(w.card(ids[i])->y() >= w.card(ids[i - 1])->y() + w.card(ids[i - 1])->height());
    }
}

void TestDownloadsScreen::runningBarsOutOfViewAskForNoPaint()
{
    // A season's queued downloads run their bars (their size is not known yet), most of them far
    // below the view: the window paints nothing for them until they are scrolled into it.
    Motion::setDurationScale(1);
    // A failing QVERIFY returns from the middle of the test. The guard restores the scale on that
    // way out too, so the tests that follow still run without motion.
    const auto still = qScopeGuard([] { Motion::setDurationScale(0); });
    QList<DesktopDownloadTask> tasks;
    // Eleven finished tasks without motion of their own fill more than the height of the window,
    // which puts the one running bar below the visible part.
    for (int i = 0; i < 11; ++i)
        tasks.append(task(QStringLiteral("c%1").arg(i), Status::completed));
    DesktopDownloadTask queued = task(QStringLiteral("q"), Status::downloading);
    queued.totalBytes = -1;
    queued.downloadedBytes = 0;
    tasks.append(queued);
    Window w(snapshotOf(tasks));
    QVERIFY(w.loaded());
    WAIT_FOR(mismatch(w, tasks, true).isEmpty());
    QVERIFY(TestTasks::settle());
    // Counts the paint requests that reach the window within a span of real time. Qt gathers the
    // updates of all child widgets into an UpdateRequest event of their top-level window, so one
    // filter there is enough, whichever widget asked.
    const auto paintRequestsOver = [&w](std::chrono::milliseconds span) {
        struct Counter final : QObject
        {
            int requests = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                requests += event->type() == QEvent::UpdateRequest ? 1 : 0;
                return false;
            }
        } counter;
        w.window.installEventFilter(&counter);
        QElapsedTimer t;
        t.start();
        // The events are handled in short rounds of at most 10 milliseconds, so the span is kept
        // even while an animation goes on producing new ones.
        while (t.elapsed() < span.count())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        w.window.removeEventFilter(&counter);
        return counter.requests;
    };
    // Zero leaves no room for other motion: anything else in the window that asks for a repaint
    // during these 400 milliseconds fails this as well.
    QCOMPARE(paintRequestsOver(std::chrono::milliseconds(400)), 0);
    // Scrolled into the view, it runs there.
    QScrollBar *bar = w.screen->findChild<QScrollArea *>(QStringLiteral("downloadsList"))->verticalScrollBar();
    bar->setValue(bar->maximum());
    // The bound is far below what an animation asks for in 400 milliseconds, so a slow machine
    // still passes, while a single repaint caused by the scrolling does not.
    QVERIFY(paintRequestsOver(std::chrono::milliseconds(400)) > 3);
}

void TestDownloadsScreen::aGrowingListDrawsNoCardInViewAgain()
{
    // A season's cards come over many turns below the ones in view: those are drawn once, as
    // they come, not again in every turn that adds cards under them.
    Window w;
    QVERIFY(w.loaded());
    QVERIFY(TestTasks::settle());
    // Set up before the publish and after the empty screen has settled, so the first drawing of a
    // card is part of its count.
    CardGeometryEvents events;
    const QList<DesktopDownloadTask> many = numberedTasks(200);
    w.controls.publish(snapshotOf(many));
    WAIT_FOR(mismatch(w, many, true).isEmpty());
    QVERIFY(TestTasks::settle());
    // Fifty turns: drawn as they came, and at most once more as the list's scroll bar came.
    QVERIFY2(events.paints.value(QStringLiteral("n0")) <= 2, qPrintable(QString::number(events.paints.value("n0"))));
    // The first two cards stand for those in view; they are in their place from the beginning and
    // only have cards added below them.
    QVERIFY2(events.paints.value(QStringLiteral("n1")) <= 2, qPrintable(QString::number(events.paints.value("n1"))));
}

void TestDownloadsScreen::changedLinesRepaintAlone_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("onTheHero");
    // The lines a running download changes several times a second: they repaint over their box
    // without the box's border.
    QTest::newRow("status line") << QStringLiteral("taskInfo") << false;
    QTest::newRow("title") << QStringLiteral("taskTitle") << false;
    QTest::newRow("summary") << QStringLiteral("downloadsSummary") << true;
}

void TestDownloadsScreen::changedLinesRepaintAlone()
{
    QFETCH(QString, line);
    QFETCH(bool, onTheHero);
    DesktopDownloadTask running = task(QStringLiteral("d"), Status::downloading);
    // The speed gives the status line something to show, so the comparison covers real text.
    running.speedBytesPerSec = 3 * 1024 * 1024;
    Window w(snapshotOf({running}));
    QVERIFY(w.loaded());
    // The box is the surface that draws the background behind the line: the hero for the summary,
    // the card for the other two.
    QWidget *box =
        onTheHero ? w.screen->findChild<QWidget *>(QStringLiteral("downloadsHero")) : w.card(QStringLiteral("d"));
    QVERIFY(box);
    auto *text = box->findChild<BrowseParts::OneLineText *>(line);
    QVERIFY(text && text->isVisible());

    // The line's part of the box painted alone, over a spoiled picture of the whole box, gives
    // the picture of the whole box.
    const QImage whole = box->grab().toImage();
    // A copy of the full picture, so everything outside the line's rectangle is already equal and
    // a difference can only come from painting that part.
    QImage parted = whole;
    const QRect part(text->mapTo(box, QPoint(0, 0)), text->size());
    {
        QPainter p(&parted);
        // A colour that stands out marks the area: a pixel the partial painting does not cover
        // stays magenta and breaks the comparison.
        p.fillRect(part, Qt::magenta);
    }
    // Only the region of the line is rendered, placed at the same position in the picture.
    // DrawChildren is given without DrawWindowBackground, so the box's own painting has to supply
    // what lies behind the text.
    box->render(&parted, part.topLeft(), QRegion(part), QWidget::DrawChildren);
    QCOMPARE(parted, whole);
}

void TestDownloadsScreen::failedInitialisationOffersRetry()
{
    QWidget window;
    RecordingControls controls(snapshotOf({task(QStringLiteral("p"), Status::paused)}));
    // Has to be set before the screen exists, since the screen starts the initialisation. The
    // Window helper builds the controls and the screen in one go and leaves no room for this, so
    // the parts are put together by hand.
    controls.initFailures = 1;
    auto *layout = new QVBoxLayout(&window);
    auto *screen = new DownloadsDesktopScreen(&controls);
    layout->addWidget(screen);
    window.show();
    auto *body = screen->findChild<QStackedWidget *>();
    WAIT_FOR(body->currentWidget()->objectName() == u"downloadsFailure");
    // A failed start is not the end of loading: the state stays in it until a retry succeeds, so
    // the failure page has to be told apart by its name.
    QVERIFY(screen->state().loading());
    auto *retry = body->currentWidget()->findChild<QWidget *>(QStringLiteral("stateAction"));
    QVERIFY(retry);
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    WAIT_FOR(!screen->state().loading());
    QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("downloadsList"));
    // The failed attempt and the retry each record "init"; resuming follows only the one that
    // succeeded.
    QCOMPARE(controls.calls, (QStringList{"init", "init", "autoResume"}));
}

namespace {

// The strip along a card's top edge, where the hover border and shadow show (the card's parts
// start below it): the same on every card that is not hovered.
QImage topEdge(QWidget *card)
{
    // Leaves out 24 pixels at either end, so a card 1000 wide gives a strip of 952 by 10. It holds
    // none of the task's own text, which is why strips of different cards can be compared, as long
    // as the cards are equally wide.
    return card->grab(QRect(24, 0, card->width() - 48, 10)).toImage();
}

} // namespace

void TestDownloadsScreen::hoverFollowsTheCardUnderAStillPointer_data()
{
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("the list scrolls one card down") << true;
    QTest::newRow("the card above leaves the list") << false;
}

void TestDownloadsScreen::hoverFollowsTheCardUnderAStillPointer()
{
    QFETCH(bool, scrolls);
    QList<DesktopDownloadTask> tasks;
    for (int i = 0; i < 10; ++i)
        tasks.append(task(QStringLiteral("t%1").arg(i), Status::paused));
    Window w(snapshotOf(tasks));
    QVERIFY(w.loaded());
    // The pointer checks need a window that is really on the screen, not just one that show() was
    // called on.
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    WAIT_FOR(w.shownIds().size() == 10);
    auto *list = w.screen->findChild<QScrollArea *>(QStringLiteral("downloadsList"));
    DownloadTaskCard *first = w.card(QStringLiteral("t0"));
    DownloadTaskCard *second = w.card(QStringLiteral("t1"));
    DownloadTaskCard *third = w.card(QStringLiteral("t2"));
    // Makes sure the list can scroll by a whole card. With a shorter range the scroll bar would
    // stop early, and the third card would not come under the pointer.
    QVERIFY(list->verticalScrollBar()->maximum() > 2 * first->height());
    // Taken before the pointer is placed, as the reference for a card without hover.
    const QImage plain = topEdge(third);

    // The pointer comes to rest on the second card.
    const QPoint rest = second->rect().center();
    // Both calls are needed: the first sets the position that QCursor::pos() reports later on, and
    // the second delivers a move event to the card.
    QCursor::setPos(second->mapToGlobal(rest));
    QTest::mouseMove(second, rest);
    WAIT_FOR(topEdge(second) != plain);
    QCOMPARE(topEdge(first), plain);

    // The cards move under it: the second goes up by one place and the third comes under it.
    if (scrolls) {
        // The distance between the tops of two neighbours is one full row with its spacing, so the
        // third card ends up exactly where the second was.
        list->verticalScrollBar()->setValue(third->y() - second->y());
    } else {
        tasks.removeFirst();
        w.controls.publish(snapshotOf(tasks));
        // The count alone is not enough: the removed card can be gone from the list before the
        // layout has moved the others, and the second card has arrived only when it is at the top.
        WAIT_FOR(w.shownIds().size() == 9 && second->y() == 0);
    }
    QCoreApplication::processEvents();
    // No mouse event is sent after the cards moved. This confirms that the third card now lies
    // under the unmoved pointer, so the hover it is about to show can only come from the screen's
    // own tracking.
    QVERIFY(third->rect().contains(third->mapFromGlobal(QCursor::pos())));
    WAIT_FOR(topEdge(third) != plain);
    // The hover has to leave the old card as well; otherwise two cards would appear hovered at
    // once.
    QCOMPARE(topEdge(second), plain);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Direction and theme are set before any widget is created, so each window is built with them,
    // including the one that is made without the Window helper.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(app);
    TestDownloadsScreen test;
    // The result of the run becomes the exit code, so whatever started the program can tell that a
    // test failed.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_downloads_screen.moc"
