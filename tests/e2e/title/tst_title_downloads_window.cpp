// The title page's download tab in the application's own window against the sample service, for
// a signed-in user: a film's rows, the method sheet, "دانلود با Tarvio" downloading the sample file
// through the download manager (byte for byte, listed in "downloads.json" with title and poster),
// and a series' season and quality panels with the episode grid at 1099 and 1100 px. Screenshots go
// to the artifacts folder.
#include "app/tarvio_app.h"
#include "message_bar_view.h"
#include "ui/theme/app_theme.h"
#include "app_window.h"
#include "artifacts.h"
#include "core/json/json_text.h"
#include "core/downloads/desktop_download_manager.h"
#include "features/home/views/home_screen.h"
#include "features/title/views/media_single_screen.h"
#include "features/title/views/download_method_sheet.h"
#include "features/title/views/download_tab.h"
#include "ui/cards/network_cover_image.h"
#include "cover_loads.h"
#include "rail_titles.h"
#include "features/account/views/purchase_standalone_screen.h"
#include "title_fixtures.h"
#include "ui/message_bar.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "overlay_view.h"
#include "wait_for.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {

constexpr qint64 kUser = 42; // the sample service's demo account
// Stored together with kUser by openSignedIn; the guest test stores neither.
const char *const kToken = "downloads-session";

// Collects the widgets of that name that are shown within their window. Widgets scrolled out of
// view still count, so the sizes compared in the tests cover the whole page and not just the part
// on screen.
QList<QWidget *> visible(QWidget *root, const QString &name)
{
    QList<QWidget *> out;
    for (auto *w : root->findChildren<QWidget *>(name))
        if (w->isVisibleTo(root->window()))
            out.append(w);
    return out;
}

// QVERIFY2 returns only from this helper: a failure is recorded for the running test, but the
// caller goes on with its next line.
void noScrollbars(QWidget *root)
{
    for (QScrollBar *bar : root->findChildren<QScrollBar *>()) {
        QString chain;
        // Walks from the bar up through its parents and writes "class:name" for each, for example
        // "QScrollArea:singleScroll", so the failure message tells which area the bar belongs to.
        for (QObject *o = bar; o; o = o->parent())
            chain += QString::fromLatin1(o->metaObject()->className()) + u':' + o->objectName() + u' ';
        QVERIFY2(!bar->isVisible(), qPrintable(chain));
    }
}

// The digest is returned as hex text, so a mismatch can be read in the test output.
QByteArray sha256Of(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// Opens the first rail title of the wanted kind (films have post ids below 200 in the sample).
MediaSingleScreen *openTitle(TarvioApp *window, bool series)
{
    // A card without a post id is refused before the id is read. The comparison then serves both
    // kinds: id 102 with series false gives false == false and matches, while 102 with series true
    // does not.
    return openRailTitle(window,
                         [series](const HomeMediaItem &card) { return card.postId && (*card.postId >= 200) == series; })
        .page;
}

void scrollToTab(MediaSingleScreen *page)
{
    auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("singleScroll"));
    QWidget *tab = page->findChild<DownloadTab *>(QStringLiteral("downloadTab"));
    // The tab's position is taken within the scrolled content, so it does not depend on how far
    // the page is already scrolled. A tab at y 900 gives 876, which leaves 24 px above it; the
    // scroll bar itself limits values outside its range.
    if (scroll && tab)
        scroll->verticalScrollBar()->setValue(tab->mapTo(scroll->widget(), QPoint(0, 0)).y() - 24);
}

} // namespace

// Each test starts its own service and window, so they share no page. What they do share is the
// process, including the single download manager instance.
class TestTitleDownloadsWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qunsetenv("TARVIO_ADDRESS_URL");
        // With animations scaled to no time, clicks and screenshots do not fall in the middle of a
        // transition.
        Motion::setDurationScale(0);
    }
    void filmDownloadsWithTarvio();
    void seriesPanelsAndGrid();
    void lockedForAGuest();

private:
    // The window on the home feed for a signed-in user.
    static std::unique_ptr<TarvioApp> openSignedIn(SampleServiceForWindow &service)
    {
        // The session must be stored before the window opens. Without this step the page loads its
        // links as a guest, which is what lockedForAGuest relies on.
        TitleFixtures::storeSampleSession(service.server(), kUser, kToken);
        return openHomeWindow();
    }
};

// Follows one download through three places: the page that starts it, the manager that reports it
// completed, and the list on disk. The file's address ties the last two together.
void TestTitleDownloadsWindow::filmDownloadsWithTarvio()
{
    SampleServiceForWindow service;
    QVERIFY(service.started());
    auto window = openSignedIn(service);
    QVERIFY(window);
    const CoverLoads loads;
    window->resize(1500, 980);
    MediaSingleScreen *page = openTitle(window.get(), false);
    QVERIFY(page);
    WAIT_FOR(page->state().detail().has_value());
    WAIT_FOR(visible(page, QStringLiteral("movieDownloadRow")).size() == 2);
    // The key starts with the user's id, which shows that the links were loaded for the signed-in
    // account; for a guest it is "guest".
    QVERIFY(page->state().downloadLinksSessionKey().startsWith(QStringLiteral("42:")));
    WAIT_FOR_WITH_LIMIT(loads.allSettled(page, true), std::chrono::seconds(10));
    scrollToTab(page);
    noScrollbars(window.get());
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("title-download-film.png")).isNull());

    // The first row (the sample's 720p original): the sheet, then the built-in manager.
    QWidget *row = visible(page, QStringLiteral("movieDownloadRow")).first();
    QTest::mouseClick(row->findChild<QAbstractButton *>(QStringLiteral("movieDownloadButton")), Qt::LeftButton);
    // The sheet is not a child of the page's content, so it is reached through the overlay host. A
    // count of exactly one also rules out a second overlay opened by the same click.
    OverlayHost *overlays = OverlayHost::of(page);
    WAIT_FOR(OverlayView::openCount(overlays) == 1);
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("title-download-method-sheet.png")).isNull());
    auto *tarvio =
        OverlayView::topContent(overlays)->findChild<DownloadMethodRow *>(QStringLiteral("downloadMethodTarvio"));
    QVERIFY(tarvio);
    QCOMPARE(tarvio->text(), QStringLiteral("دانلود با Tarvio"));
    QTest::mouseClick(tarvio, Qt::LeftButton);
    // The message only confirms that the download has started; its end is awaited from the manager
    // further down.
    MessageBar *bar = MessageBar::of(window.get());
    WAIT_FOR(
        MessageBarView::shownText(bar)
        == QStringLiteral(
            "دانلود در Tarvio شروع شد. از بخش دانلودها می‌توانید مدیریت کنید."));
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("title-download-started.png")).isNull());

    // The manager finishes it: the file on disk is the sample file, byte for byte.
    const QString address = QString::fromStdString(service.baseUrl()) + QStringLiteral("/media/sample-720.mp4");
    DesktopDownloadManager &manager = DesktopDownloadManager::instance();
    // Holds a copy of the task, since each poll walks a fresh snapshot. Both address and status
    // must match, so the same task in an earlier state is passed over until it completes or 30 s
    // have gone by.
    std::optional<DesktopDownloadTask> done;
    WAIT_FOR_CALL_WITH_LIMIT(
        [&] {
            for (const DesktopDownloadTask &t : manager.snapshot().tasks)
                if (t.url == address && t.status == DesktopDownloadStatus::completed)
                    done = t;
            return done.has_value();
        },
        std::chrono::seconds(30));
    // Checked first because the next line dereferences the optional path.
    QVERIFY(done->localPath);
    QCOMPARE(sha256Of(*done->localPath), sha256Of(QStringLiteral(TARVIO_SOURCE_DIR "/.deps/media/sample-720.mp4")));
    const QString title = page->state().displayValues().displayTitle;
    // Only the beginning is fixed: the page's title, then " - 720p". Whatever the page adds after
    // the quality is left open.
    QVERIFY(done->title.startsWith(title + QStringLiteral(" - 720p")));

    // The list on disk names it with the title and the detail's poster.
    TestTasks::run(manager.waitForPendingWrites());
    // Opened only after the manager's pending writes are done. The completed state is seen in
    // memory first, and an earlier read could find the list as it was before.
    QFile list(QDir::homePath() + QStringLiteral("/.tarvio-desktop/downloads.json"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    const auto stored = JsonText::parse(QString::fromUtf8(list.readAll()));
    // Without this flag the loop would pass silently when no entry has the address, since the
    // checks inside it would never run.
    bool listed = false;
    for (const auto &task : JsonText::find(stored.get_object(), "tasks")->get_array()) {
        const auto &o = task.get_object();
        if (JsonText::find(o, "url")->get_string() != address.toStdString())
            continue;
        listed = true;
        QCOMPARE(QString::fromStdString(std::string(JsonText::find(o, "title")->get_string())), done->title);
        // A title without a poster is expected to be listed with an empty address. The page's
        // value is trimmed before the comparison, so the stored one must have no spaces around it.
        QCOMPARE(QString::fromStdString(std::string(JsonText::find(o, "posterUrl")->get_string())),
                 page->state().detail()->posterUrl.value_or(QString()).trimmed());
        QCOMPARE(QString::fromStdString(std::string(JsonText::find(o, "status")->get_string())),
                 QStringLiteral("completed"));
    }
    QVERIFY(listed);
}

// Opens the panels from the outside in: a season, then a quality within it, then the episode grid.
// Each level is searched for only after its parent has been clicked, and only inside that parent,
// so other seasons cannot supply a match.
void TestTitleDownloadsWindow::seriesPanelsAndGrid()
{
    SampleServiceForWindow service;
    QVERIFY(service.started());
    auto window = openSignedIn(service);
    QVERIFY(window);
    const CoverLoads loads;
    window->resize(1400, 1000);
    MediaSingleScreen *page = openTitle(window.get(), true);
    QVERIFY(page);
    WAIT_FOR(page->state().isSeriesSingle() && page->state().downloadLinks());
    WAIT_FOR(!visible(page, QStringLiteral("seasonDownloadPanel")).isEmpty());
    WAIT_FOR_WITH_LIMIT(loads.allSettled(page, true), std::chrono::seconds(10));
    scrollToTab(page);
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("title-download-series-closed.png")).isNull());

    QWidget *season = visible(page, QStringLiteral("seasonDownloadPanel")).first();
    QTest::mouseClick(season->findChild<QAbstractButton *>(QStringLiteral("downloadPanelHeader")), Qt::LeftButton);
    WAIT_FOR(!visible(season, QStringLiteral("seriesQualityPanel")).isEmpty());
    QWidget *quality = visible(season, QStringLiteral("seriesQualityPanel")).first();
    QTest::mouseClick(quality->findChild<QAbstractButton *>(QStringLiteral("downloadPanelHeader")), Qt::LeftButton);
    EpisodesGrid *grid = nullptr;
    // The assignment inside the condition keeps the grid found by the successful poll for use
    // below. Being found is not enough, as the grid could exist before it is shown.
    WAIT_FOR((grid = quality->findChild<EpisodesGrid *>()) && grid->isVisible());

    // The window is sized so that the grid itself is given 1100, then 1099 px.
    for (const int target : {1100, 1099}) {
        for (int attempt = 0; attempt < 3 && grid->width() != target; ++attempt) {
            // The window is changed by what the grid lacks: with a window of 1400 and a grid of
            // 1060, a target of 1100 asks for 1440. The space around the grid may itself change
            // with the window's width, so the step is repeated up to three times from the newly
            // measured widths.
            const int wanted = window->width() + target - grid->width();
            window->resize(wanted, window->height());
            TestTasks::waitUntil([&] { return grid->width() == target; }, std::chrono::seconds(2));
        }
        // The wait in the loop may run out unnoticed, so this is where a grid that never reached
        // the target fails the test.
        QCOMPARE(grid->width(), target);
        QCOMPARE(grid->columns(), target >= 1100 ? 4 : 3);
        WAIT_FOR_WITH_LIMIT(loads.allSettled(page, true), std::chrono::seconds(10));
        auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("singleScroll"));
        scroll->verticalScrollBar()->setValue(grid->mapTo(scroll->widget(), QPoint(0, 0)).y() - 260);
        noScrollbars(window.get());
        QVERIFY(
            !Artifacts::saveWindowShot(window.get(), QStringLiteral("title-download-series-grid-%1.png").arg(target))
                 .isNull());
    }
}

// A guest sees the series' versions locked: the notice and its purchase button, which shows the
// notice and opens the purchase page.
void TestTitleDownloadsWindow::lockedForAGuest()
{
    SampleServiceForWindow service;
    QVERIFY(service.started());
    auto window = openHomeWindow();
    QVERIFY(window);
    const CoverLoads loads;
    window->resize(1400, 1000);
    MediaSingleScreen *page = openTitle(window.get(), true);
    QVERIFY(page);
    WAIT_FOR(page->state().isSeriesSingle() && page->state().downloadLinks());
    QCOMPARE(page->state().downloadLinksSessionKey(), QStringLiteral("guest"));
    WAIT_FOR(!visible(page, QStringLiteral("seasonDownloadPanel")).isEmpty());
    QWidget *season = visible(page, QStringLiteral("seasonDownloadPanel")).first();
    QTest::mouseClick(season->findChild<QAbstractButton *>(QStringLiteral("downloadPanelHeader")), Qt::LeftButton);
    WAIT_FOR(visible(season, QStringLiteral("seriesQualityPanel")).size() == 2);

    // The list of panels is taken once, before the first click, so changes made by opening one
    // panel do not disturb the loop. Both are opened because the next wait expects a locked notice
    // in each.
    for (QWidget *quality : visible(season, QStringLiteral("seriesQualityPanel")))
        QTest::mouseClick(quality->findChild<QAbstractButton *>(QStringLiteral("downloadPanelHeader")), Qt::LeftButton);
    WAIT_FOR(visible(season, QStringLiteral("downloadLockedState")).size() == 2);
    WAIT_FOR_WITH_LIMIT(loads.allSettled(page, true), std::chrono::seconds(10));
    QWidget *locked = visible(season, QStringLiteral("downloadLockedState")).first();
    auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("singleScroll"));
    // The page grows with the open panels.
    WAIT_FOR_CALL([&] {
        QWidget *content = scroll->widget();
        // Waits until the content is at least as tall as its layout needs at the present width.
        // Before that the scroll range is still too short, and the bar would cut the value set
        // below.
        return content->height() >= content->layout()->totalHeightForWidth(content->width());
    });
    scroll->verticalScrollBar()->setValue(locked->mapTo(scroll->widget(), QPoint(0, 0)).y() - 420);
    noScrollbars(window.get());
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("title-download-series-locked.png")).isNull());

    QTest::mouseClick(locked->findChild<QAbstractButton *>(QStringLiteral("lockedPurchaseButton")), Qt::LeftButton);
    WAIT_FOR(MessageBarView::shownText(window.get()) == QStringLiteral("برای دانلود باید اشتراک تهیه کنید."));
    // The cast is null for a page of any other type, so the wait ends only when the purchase page
    // is on top of the stack.
    WAIT_FOR(qobject_cast<PurchaseStandaloneScreen *>(pagesOf(*window)->top()));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestTitleDownloadsWindow test;
    // qExec returns the number of failed checks, so the process ends with 0 only if the tests
    // pass.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_title_downloads_window.moc"
