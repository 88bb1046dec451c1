// The client in its own window against a hostile service (the sample service's hostile mode):
// local-file, script and custom-scheme addresses in every address field, markup in every text,
// path tricks, device names, direction controls and shell metacharacters in titles, a 100 KB
// title and deep nesting. Through the offered update, the home feed, a title page and all its
// tabs, the player, the title's files handed to the download manager and the downloads section,
// nothing is run, opened or read outside http(s) (the process launcher and the desktop shell
// record, the folder the hostile addresses and commands point into is watched), nothing is
// written outside the client's own folders, no text is shown as markup and the window still
// answers.
#include "app/tarvio_app.h"
#include "ui/theme/app_theme.h"
#include "artifacts.h"
#include "core/storage/desktop_app_paths.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "app_window_parts.h"
#include "core/downloads/desktop_download_manager.h"
#include "features/home/views/home_screen.h"
#include "features/player/views/single_player_screen.h"
#include "features/title/views/media_single_screen.h"
#include "features/title/views/download_method_sheet.h"
#include "features/home/views/poster_rail.h"
#include "ui/cards/poster_tile.h"
#include "features/update/views/app_update_dialog.h"
#include "recording_desktop_shell.h"
#include "recording_launcher.h"
#include "run_task.h"
#include "wait_for.h"
#include "sample_api.h"
#include "test_home.h"
#include "title_fixtures.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/cards/network_cover_image.h"
#include "ui/network_image_loader.h"
#include "cover_loads.h"
#include "rail_titles.h"
#include "overlay_view.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <clocale>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Watches a folder for any opening, reading, making or changing of what is in it.
class FolderWatch
{
public:
    explicit FolderWatch(const QString &path)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_wd = inotify_add_watch(m_fd, path.toLocal8Bit().constData(),
                                     IN_OPEN | IN_ACCESS | IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_ATTRIB);
    }
    ~FolderWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool watching() const { return m_fd >= 0 && m_wd >= 0; }
    // The names touched since the watch began (the folder itself as ".").
    QStringList touched()
    {
        QStringList names;
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
                names.append(e->len ? QString::fromLocal8Bit(e->name) : QStringLiteral("."));
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return names;
    }

private:
    int m_fd = -1;
    int m_wd = -1;
};

// No label draws server text as markup, and no tooltip carries markup (tooltips read rich text).
void noMarkupShown(QWidget *root)
{
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->text().contains(u'<'))
            QVERIFY2(label->textFormat() == Qt::PlainText,
                     qPrintable(label->objectName() + u": " + label->text().left(80)));
    for (QWidget *w : root->findChildren<QWidget *>())
        QVERIFY2(!w->toolTip().contains(u"<h1") && !w->toolTip().contains(u"<img") && !w->toolTip().contains(u"<b>"),
                 qPrintable(w->objectName() + u": " + w->toolTip().left(80)));
}

void noScrollbars(QWidget *root)
{
    for (QScrollBar *bar : root->findChildren<QScrollBar *>())
        QVERIFY2(!bar->isVisible(),
                 qPrintable(bar->parentWidget()->objectName() + u" in "
                            + (bar->parentWidget()->parentWidget() ? bar->parentWidget()->parentWidget()->objectName()
                                                                   : QString())));
}

// The window answers: a queued call runs at once.
bool answers()
{
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    return TestTasks::waitUntil([&] { return ran; }, std::chrono::seconds(2));
}

// Files below the home folder that are neither the client's state, its downloads and updates,
// nor the toolkit's caches.
QStringList strayFiles(const QString &home)
{
    const QStringList allowed{
        QFileInfo(DesktopAppPaths::configFile()).absolutePath(), // config, download list, reports, updates
        QDir(home).filePath(QStringLiteral("Downloads/TarvioDownloads")),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
    };
    QStringList stray;
    QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (std::none_of(allowed.begin(), allowed.end(),
                         [&](const QString &a) { return !a.isEmpty() && path.startsWith(a + u'/'); }))
            stray.append(path);
    }
    return stray;
}

} // namespace

class TestHostileServiceWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qunsetenv("TARVIO_ADDRESS_URL");
        std::setlocale(LC_NUMERIC, "C");
        AppTheme::apply(*qApp);
    }
    void hostileAnswersRunAndOpenNothing();
};

void TestHostileServiceWindow::hostileAnswersRunAndOpenNothing()
{
    TestHome home;
    // What the hostile addresses point at exists and would work if anything read it.
    QTemporaryDir probe;
    QVERIFY(probe.isValid());
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(probe.filePath(QStringLiteral("probe.png"))));
    QVERIFY(QFile::copy(QStringLiteral(TARVIO_SOURCE_DIR "/.deps/media/sample-480.mp4"),
                        probe.filePath(QStringLiteral("probe.mp4"))));
    {
        QFile srt(probe.filePath(QStringLiteral("probe.srt")));
        QVERIFY(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:00,000 --> 00:00:05,000\nprobe\n");
    }
    FolderWatch watch(probe.path());
    QVERIFY(watch.watching());

    SampleApi::Options options;
    options.quiet = true;
    options.hostile = true;
    options.offerUpdate = true; // an installer address among the hostile ones
    options.hostileProbeDir = probe.path().toStdString();
    SampleApi::Server sample(options);
    QVERIFY(sample.start() > 0);
    qputenv("TARVIO_API_BASE", QByteArray::fromStdString(sample.baseUrl()));
    // Signed in, so that the download box and the play links are asked for.
    TitleFixtures::storeSampleSession(sample, 42, "tok-hostile");

    RecordingLauncher launcher;
    auto window = std::make_unique<TarvioApp>();
    RecordingDesktopShell shell; // after the window, so it takes the channel over
    const CoverLoads loads;
    window->resize(1440, 900);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    WAIT_FOR_WITH_LIMIT(gateOf(*window)->state().phase == AppBootstrapState::Phase::home, std::chrono::seconds(20));
    auto *screen = window->findChild<HomeScreen *>();
    QVERIFY(screen);

    // The offered update, asked for: its hostile installer address is refused, nothing is started.
    QPushButton *update = nullptr;
    WAIT_FOR((update = window->findChild<QPushButton *>(QStringLiteral("appUpdateStart"))) && update->isVisible());
    QTest::mouseClick(update, Qt::LeftButton);
    WAIT_FOR_CALL([&] {
        auto *error = window->findChild<QLabel *>(QStringLiteral("appUpdateError"));
        return !window->findChild<AppUpdateDialog *>() || (error && error->isVisible());
    });
    QVERIFY(answers());
    noMarkupShown(window.get());
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("hostile-update.png")).isNull());
    for (const char *name : {"appUpdateLater", "appUpdateOk"}) {
        auto *button = window->findChild<QPushButton *>(QLatin1String(name));
        if (button && button->isVisible())
            QTest::mouseClick(button, Qt::LeftButton);
    }
    WAIT_FOR(!window->findChild<AppUpdateDialog *>());
    WAIT_FOR(!screen->findChildren<PosterTile *>().isEmpty());
    // The posters' loads, hostile ones among them, have come to their end (a picture, a failure,
    // or an address that is never fetched).
    WAIT_FOR(loads.allSettled(screen));
    noMarkupShown(window.get());
    noScrollbars(window.get());
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("hostile-home.png")).isNull());

    // A film's title page: the 100 KB title, its hostile pictures, every tab.
    MediaSingleScreen *page = openRailTitle(window.get(), [](const HomeMediaItem &card) {
                                  return card.postId.value_or(0) > 100 && card.postId.value_or(0) < 200;
                              }).page;
    QVERIFY(page);
    WAIT_FOR(page->state().detail().has_value());
    QVERIFY(page->state().detail()->faName.value_or(QString()).size() >= 50'000);
    QVERIFY(answers());
    QTest::qWait(500); // a real window: the 100 KB title's frames reach the screen before it is read back
    noMarkupShown(window.get());
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("hostile-title.png")).isNull());
    for (const SingleTab tab : page->state().availableTabs()) {
        auto *button = page->findChild<QAbstractButton *>(QStringLiteral("singleTab%1").arg(int(tab)));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        WAIT_FOR(page->state().activeTab() == tab && page->content());
        QTest::qWait(400); // a real window: the tab's first frames reach the screen
        // The tabs sit below the 100 KB title: bring the tab band to the top of the view.
        auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("singleScroll"));
        auto *band = page->findChild<QWidget *>(QStringLiteral("singleTabBand"));
        QVERIFY(scroll && band);
        scroll->verticalScrollBar()->setValue(band->mapTo(scroll->widget(), QPoint(0, 0)).y());
        QVERIFY(answers());
        if (tab == SingleTab::download) {
            // The download box: every file row, through each of the method sheet's choices.
            const auto rows = [&] {
                QList<QWidget *> out;
                for (QWidget *w : page->findChildren<QWidget *>(QStringLiteral("movieDownloadRow")))
                    if (w->isVisibleTo(window.get()))
                        out.append(w);
                return out;
            };
            WAIT_FOR(rows().size() >= 2);
            scroll->verticalScrollBar()->setValue(band->mapTo(scroll->widget(), QPoint(0, 0)).y());
            noMarkupShown(window.get());
            QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("hostile-download-box.png")).isNull());
            OverlayHost *overlays = OverlayHost::of(page);
            for (const char *method : {"downloadMethodTarvio", "downloadMethodBrowser", "downloadMethodCopyLink"}) {
                for (int i = 0; i < rows().size(); ++i) {
                    QWidget *row = rows().at(i);
                    QTest::mouseClick(row->findChild<QAbstractButton *>(QStringLiteral("movieDownloadButton")),
                                      Qt::LeftButton);
                    WAIT_FOR(OverlayView::openCount(overlays) == 1);
                    auto *choice =
                        OverlayView::topContent(overlays)->findChild<DownloadMethodRow *>(QLatin1String(method));
                    QVERIFY(choice);
                    if (i == 0 && method == std::string_view("downloadMethodTarvio"))
                        QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("hostile-download-sheet.png"))
                                     .isNull());
                    QTest::mouseClick(choice, Qt::LeftButton);
                    WAIT_FOR(OverlayView::openCount(overlays) == 0);
                    QVERIFY(answers());
                }
            }
        }
        noMarkupShown(window.get());
        QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("hostile-title-tab-%1.png").arg(int(tab)))
                     .isNull());
    }

    // The player with the title's play links, then with its trailer: the hostile sources among
    // them are never opened.
    const SingleDetail detail = *page->state().detail();
    for (const PlayerLaunchMode mode : {PlayerLaunchMode::online, PlayerLaunchMode::trailer}) {
        SinglePlayerParams params;
        params.apiBase = QString::fromStdString(sample.baseUrl());
        params.postId = page->state().item().postId.value_or(0);
        params.title = detail.faName.value_or(QString());
        params.launchMode = mode;
        params.trailerUrl = detail.trailerUrl;
        MpvPlayer::Options playerOptions;
        playerOptions.audio = false;
        QPointer<SinglePlayerScreen> player = new SinglePlayerScreen(std::move(params), nullptr, playerOptions);
        const int depth = pagesOf(*window)->depth();
        auto popped = pagesOf(*window)->push(player);
        Q_UNUSED(popped);
        WAIT_FOR_WITH_LIMIT(!player || (!player->state().loading() && !player->state().openingSource()),
                            std::chrono::seconds(20));
        QTest::qWait(1500); // a real window: the video's frames reach the screen while it plays
        QVERIFY(answers());
        if (player && pagesOf(*window)->top() == player) {
            noMarkupShown(player);
            const QString name = mode == PlayerLaunchMode::online ? QStringLiteral("hostile-player.png")
                                                                  : QStringLiteral("hostile-trailer.png");
            QVERIFY(!Artifacts::saveWindowShot(window.get(), name).isNull());
            pagesOf(*window)->pop();
        }
        WAIT_FOR(pagesOf(*window)->depth() == depth);
    }

    // The title's files handed to the download manager as the download box does: under the 100 KB
    // title with its path tricks and device names, the hostile addresses fail and the real one
    // arrives, every file inside the download folder.
    DesktopDownloadManager &downloads = DesktopDownloadManager::instance();
    QStringList files;
    for (const std::string &a : SampleApi::Hostile::addresses(options.hostileProbeDir))
        files.append(QString::fromStdString(a));
    const QString real = QString::fromStdString(sample.baseUrl()) + QStringLiteral("/media/sample-480.mp4");
    files.append(real);
    QStringList ids;
    for (const QString &file : files) {
        const auto task = TestTasks::run(downloads.enqueue(detail.posterUrl, detail.faName.value_or(QString()), file));
        if (task)
            ids.append(task->taskId);
    }
    QCOMPARE(ids.size(), files.size());
    const auto finished = [&] {
        for (const auto &t : downloads.snapshot().tasks)
            if (ids.contains(t.taskId) && t.status != DesktopDownloadStatus::completed
                && t.status != DesktopDownloadStatus::failed)
                return false;
        return true;
    };
    WAIT_FOR_CALL_WITH_LIMIT(finished, std::chrono::seconds(30));
    const QString folder = QDir(downloads.snapshot().config.downloadDirectory).canonicalPath();
    for (const auto &t : downloads.snapshot().tasks) {
        if (!ids.contains(t.taskId))
            continue;
        QCOMPARE(t.status, t.url == real ? DesktopDownloadStatus::completed : DesktopDownloadStatus::failed);
        const QFileInfo stored(t.localPath.value_or(QString()));
        QCOMPARE(QFileInfo(stored.absolutePath()).canonicalFilePath(), folder);
        QVERIFY2(!stored.fileName().contains(u'/') && !stored.fileName().contains(u'\\'),
                 qPrintable(stored.fileName()));
    }
    QVERIFY(answers());

    // Back on the feed, the window still answers.
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("topBarBack")), Qt::LeftButton);
    WAIT_FOR(pagesOf(*window)->depth() == 1);
    QVERIFY(answers());

    // The downloads section lists those tasks under their hostile names.
    QWidget *downloadsEntry = nullptr;
    for (QWidget *w : screen->findChildren<QWidget *>(QStringLiteral("sidebarNav6")))
        if (w->isVisible())
            downloadsEntry = w;
    QVERIFY(downloadsEntry);
    QTest::mouseClick(downloadsEntry, Qt::LeftButton, {}, downloadsEntry->rect().center());
    WAIT_FOR_CALL([&] {
        auto *section = screen->findChild<QWidget *>(QStringLiteral("downloads-screen"));
        return section && section->isVisible();
    });
    QTest::qWait(500); // a real window: the section's frames reach the screen
    QVERIFY(answers());
    noMarkupShown(window.get());
    noScrollbars(window.get());
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("hostile-downloads.png")).isNull());

    // Nothing was started, opened or shown by the system, nothing outside http(s) went to the
    // browser, nothing in the probe folder was read, run or made, nothing stray was written.
    for (const auto &started : launcher.started)
        QFAIL(qPrintable(u"started " + started.program + u' ' + started.arguments.join(u' ')));
    QVERIFY2(launcher.opened.isEmpty(), qPrintable(launcher.opened.join(u", ")));
    QVERIFY2(launcher.shown.isEmpty(), qPrintable(launcher.shown.join(u", ")));
    for (const QString &address : shell.opened)
        QVERIFY2(address.startsWith(u"http://") || address.startsWith(u"https://"), qPrintable(address));
    const QStringList touched = watch.touched();
    QVERIFY2(touched.isEmpty(), qPrintable(touched.join(u", ")));
    const QStringList stray = strayFiles(home.path());
    QVERIFY2(stray.isEmpty(), qPrintable(stray.join(u", ")));

    window.reset();
    qunsetenv("TARVIO_API_BASE");
}

QTEST_MAIN(TestHostileServiceWindow)
#include "tst_hostile_service_window.moc"
