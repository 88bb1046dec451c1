#include "app/tarvio_app.h"
#include "home_sections.h"
#include "ui/theme/app_theme.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "features/home/views/home_screen.h"
#include "features/title/views/media_single_screen.h"
#include "ui/cards/network_cover_image.h"
#include "features/home/views/poster_rail.h"
#include "ui/cards/poster_tile.h"
#include "features/home/views/top_hero_slider.h"
#include "features/home/views/updated_series_rail.h"
#include "features/home/views/live_search_dialog.h"
#include "features/update/views/app_update_dialog.h"
#include "app_window.h"
#include "artifacts.h"
#include "wait_for.h"
#include "sample_api.h"
#include "test_home.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/width_fitted_scroll_area.h"
#include "overlay_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

// The application's own window against the sample service: the splash gives way to the home
// feed, a poster opens its title page, and the caption bar closes the window. Screenshots go to
// the artifacts folder.
namespace {

// Rails below the hero whose covers in view have all arrived.
int railsWithPictures(QWidget *root)
{
    int count = 0;
    QList<QWidget *> rails;
    for (auto *r : root->findChildren<PosterRail *>())
        rails << r;
    for (auto *r : root->findChildren<UpdatedSeriesRail *>())
        rails << r;
    for (QWidget *r : rails) {
        const QList<NetworkCoverImage *> covers = r->findChildren<NetworkCoverImage *>();
        if (!covers.isEmpty() && std::all_of(covers.begin(), covers.end(), [](auto *c) { return c->hasPicture(); }))
            ++count;
    }
    return count;
}

} // namespace

class TestHomeWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qunsetenv("TARVIO_ADDRESS_URL"); }
    void splashHomeTitleAndClose();
    void liveSearchTakesTypingAtOnce();
};

void TestHomeWindow::splashHomeTitleAndClose()
{
    SampleServiceForWindow sample; // it offers an update, which this test sees
    QVERIFY(sample.started());

    auto owned = std::make_unique<TarvioApp>();
    TarvioApp *window = owned.get();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(gateOf(*window)->state().phase, AppBootstrapState::Phase::loading);
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("home-window-splash.png")).isNull());

    WAIT_FOR_WITH_LIMIT(gateOf(*window)->state().phase == AppBootstrapState::Phase::home, std::chrono::seconds(20));
    auto *screen = window->findChild<HomeScreen *>();
    QVERIFY(screen);
    QVERIFY(window->findChild<TopHeroSlider *>());
    WAIT_FOR2_WITH_LIMIT(railsWithPictures(screen) >= 4, qPrintable(QString::number(railsWithPictures(screen))),
                         std::chrono::seconds(20));
    // The sample service offers a newer version: the shell's own check shows the update dialog over
    // the feed once; "later" puts it away.
    QAbstractButton *later = nullptr;
    WAIT_FOR((later = window->findChild<QAbstractButton *>(QStringLiteral("appUpdateLater"))) && later->isVisible());
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("home-window-update-offer.png")).isNull());
    QTest::mouseClick(later, Qt::LeftButton);
    WAIT_FOR(!window->findChild<AppUpdateDialog *>());
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("home-window-feed.png")).isNull());

    // Further down the feed.
    auto *feed = screen->findChild<WidthFittedScrollArea *>(QStringLiteral("home-feed"));
    QVERIFY(feed);
    feed->verticalScrollBar()->setValue(feed->verticalScrollBar()->maximum() / 2);
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("home-window-feed-scrolled.png")).isNull());
    feed->verticalScrollBar()->setValue(0);

    // A poster of the first rail below the hero opens its title page over the shell.
    PosterRail *rail = screen->findChildren<PosterRail *>().value(0);
    QVERIFY(rail && !rail->items().isEmpty());
    PosterTile *tile = rail->findChild<PosterTile *>();
    QVERIFY(tile && tile->isVisible());
    const qint64 expectedId = rail->items().first().postId.value_or(-1);
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    WAIT_FOR(qobject_cast<MediaSingleScreen *>(pagesOf(*window)->top()));
    auto *page = qobject_cast<MediaSingleScreen *>(pagesOf(*window)->top());
    QCOMPARE(page->state().item().postId.value_or(-2), expectedId);
    WAIT_FOR(page->state().detail().has_value());
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("home-window-title-page.png")).isNull());
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("topBarBack")), Qt::LeftButton);
    WAIT_FOR(pagesOf(*window)->depth() == 1);

    // A hosted section in the shell's frame.
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("sidebarNav1")), Qt::LeftButton);
    QCOMPARE(HomeSections::shown(screen), Section::archive);
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("home-window-archive-section.png")).isNull());

    // The caption bar's close button closes the window.
    auto *close = window->findChild<QAbstractButton *>(QStringLiteral("captionClose"));
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    WAIT_FOR(!window->isVisible());
}

void TestHomeWindow::liveSearchTakesTypingAtOnce()
{
    SampleServiceForWindow sample;
    QVERIFY(sample.started());
    auto window = openHomeWindow();
    QVERIFY(window);
    auto *search = window->findChild<QAbstractButton *>(QStringLiteral("topBarSearch"));
    QVERIFY(search && search->isVisible());
    QTest::mouseClick(search, Qt::LeftButton);
    LiveSearchDialog *dialog = nullptr;
    WAIT_FOR_CALL([&] {
        dialog = qobject_cast<LiveSearchDialog *>(OverlayView::topContent(OverlayHost::of(window.get())));
        return dialog && dialog->isVisible();
    });
    // The user types as soon as the dialog is there, without clicking into its field: the keys go
    // to the window, which hands them to whatever has the keyboard focus.
    QCoreApplication::processEvents();
    for (const char key : QByteArray("Th"))
        QTest::keyClick(window->windowHandle(), key);
    QCOMPARE(dialog->state().query(), QStringLiteral("Th"));
    WAIT_FOR_CALL([dialog] { return !dialog->state().loading() && !dialog->state().results().isEmpty(); });
    QVERIFY(!Artifacts::saveWindowShot(window.get(), QStringLiteral("home-window-live-search-typed.png")).isNull());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestHomeWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_home_window.moc"
