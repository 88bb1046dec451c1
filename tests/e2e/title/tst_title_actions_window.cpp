// The title page's hero actions in the application's own window against the sample service, signed
// in with the ready-made account: a film's vote and bookmark, play to moving frames of the sample
// clip; a series' episodes sheet, and the episode picked there playing from its stored position.
// Screenshots of the hero panel's states, the player and the sheet go to the artifacts folder.
#include "app/tarvio_app.h"
#include "ui/theme/app_theme.h"
#include "app_window.h"
#include "artifacts.h"
#include "core/storage/persisted_state_store.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "features/home/views/home_screen.h"
#include "video_frames.h"
#include "features/player/views/single_player_screen.h"
#include "features/title/views/media_single_screen.h"
#include "features/player/services/player_texts.h"
#include "features/title/title_episodes.h"
#include "features/title/views/episodes_sheet.h"
#include "episodes_sheet_probe.h"
#include "features/title/views/title_controls.h"
#include "ui/cards/network_cover_image.h"
#include "cover_loads.h"
#include "demo_session.h"
#include "core/services/desktop_api_service.h"
#include "features/update/views/app_update_dialog.h"
#include "player_probe.h"
#include "run_task.h"
#include "wait_for.h"
#include "sample_api.h"
#include "test_home.h"
#include "ui/message_bar.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "overlay_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QtTest>
#include <clocale>

namespace {

// Not in the ready-made account's watchlist.
constexpr qint64 kFilm = 102;
// Must differ from the film's id, since openTitle builds its card from the id. The stored position
// is saved under this id before the window opens.
constexpr qint64 kSeries = 201;
// The episode with a stored position: the second season's third episode, half of the 6 s clip.
constexpr qint64 kStoredSeason = 2;
constexpr qint64 kStoredPart = 3;
// Saved together with a length of 6 s, so the episode counts as begun but not finished. The player
// check at the end accepts any position from 2.5 s on.
constexpr qint64 kStoredSeconds = 3;

// Callers poll this while pages change, so they treat null as "no title page on top yet".
MediaSingleScreen *topTitle(TarvioApp *window)
{
    return topPageOf<MediaSingleScreen>(*window);
}

// Looks a button up by its exact label, first among the action buttons and then among the vote
// buttons, because the two are separate classes that share only the returned base. Hidden buttons
// with the same label are passed over. Null means that no visible button has the label.
TitleControls::PaintedTap *heroButton(MediaSingleScreen *page, const QString &text)
{
    for (auto *b : page->findChildren<TitleControls::ActionButton *>())
        if (b->text() == text && b->isVisible())
            return b;
    for (auto *b : page->findChildren<TitleControls::VoteButton *>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

// Opens a title through the home screen with a hand-made card, so the test does not depend on
// which titles the rails show. Returns null if the detail does not arrive. The wait for covers is
// only a courtesy to the screenshots: its result is ignored, and the page is returned even if some
// cover is still loading after 10 s.
MediaSingleScreen *openTitle(TarvioApp *window, const CoverLoads &loads, qint64 postId, const QString &title)
{
    auto *screen = window->findChild<HomeScreen *>();
    HomeMediaItem item;
    item.id = QStringLiteral("rail-%1").arg(postId);
    item.title = title;
    item.postId = postId;
    screen->openTitle(TitleRef::ofCard(item));
    // The page on top is looked up again on each poll, because it may not be there yet, and
    // state() may only be asked once it is.
    if (!TestTasks::waitUntil([&] { return topTitle(window) && topTitle(window)->state().detail(); }))
        return nullptr;
    MediaSingleScreen *page = topTitle(window);
    TestTasks::waitUntil([&] { return loads.allSettled(page, true); }, std::chrono::seconds(10));
    return page;
}

// Waits for the player on top to show moving frames; the player, or nullptr.
SinglePlayerScreen *playingPlayer(TarvioApp *window)
{
    SinglePlayerScreen *player = nullptr;
    std::optional<VideoFrames> frames;
    if (!TestTasks::waitUntil(
            [&] {
                // While a page of another kind is on top the cast gives null, which equals the
                // initial value of player, so no frame counter is made for it. When a player
                // appears, the counter is built anew for that player's view, since a counter
                // belongs to one view.
                auto *top = qobject_cast<SinglePlayerScreen *>(pagesOf(*window)->top());
                if (top != player) {
                    player = top;
                    frames.emplace(VideoFrames::viewOf(player));
                }
                // The order of the conditions matters: frames is empty until a player has been
                // seen. The playing state alone is not enough, so at least six rendered frames are
                // asked for too.
                return player && player->state().playing() && frames->rendered() > 5;
            },
            std::chrono::seconds(25)))
        return nullptr;
    return player;
}

// Compares two pictures taken with a wait for 3 new frames between them. Both must pass
// hasPicture, so a change from an empty view to a first picture does not count as movement.
bool framesMove(SinglePlayerScreen *player)
{
    const VideoFrames frames(VideoFrames::viewOf(player));
    const QImage first = frames.picture();
    if (!waitForNewFrames([&frames] { return frames.rendered(); }, 3))
        return false;
    const QImage second = frames.picture();
    return hasPicture(first) && hasPicture(second) && first != second;
}

} // namespace

// One slot holds the whole scenario, because its steps build on each other in a single window: the
// film's pages must be closed before the series is opened.
class TestTitleActionsWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before the test slot, so the variable is gone from the process before the
    // service and the window are created.
    void initTestCase() { qunsetenv("TARVIO_ADDRESS_URL"); }
    void playFilmAndPickedEpisode();
};

void TestTitleActionsWindow::playFilmAndPickedEpisode()
{
    // Declared before the window, so it is destroyed after it: the window has its service for as
    // long as it lives.
    SampleServiceForWindow service;
    QVERIFY(service.started());
    const QString base = QString::fromStdString(service.baseUrl());
    QVERIFY(storeDemoSession(base));
    // A position watched earlier, as the player reports it.
    TestTasks::run(SingleService().savePlayData(base, kStoredSeconds, 6, kStoredPart, kSeries, 0, kStoredSeason));

    const std::unique_ptr<TarvioApp> owned = showHomeWindow(QSize(1440, 900));
    QVERIFY(owned);
    TarvioApp *window = owned.get();
    // A dialog left open would lie over the page in the clicks and screenshots that follow.
    QVERIFY(dismissUpdateOffer(window));
    const CoverLoads loads;

    // The film: its hero panel, then liked and bookmarked.
    MediaSingleScreen *film = openTitle(window, loads, kFilm, QStringLiteral("فیلم"));
    QVERIFY(film);
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("title-actions-film-hero.png")).isNull());
    // Read before the click, so the check is relative and does not depend on the sample's starting
    // number of likes.
    const qint64 likesBefore = film->state().displayValues().likes;
    QTest::mouseClick(heroButton(film, QStringLiteral("پسندیدم")), Qt::LeftButton);
    // Waits for the busy flag to clear as well as for the vote to be set, so the like count is not
    // compared while the vote is still under way.
    WAIT_FOR(film->state().votes().postVote == true && !film->state().votes().postVoteBusy);
    QCOMPARE(film->state().displayValues().likes, likesBefore + 1);
    // The button is a toggle: if the film were already bookmarked, the click below would take the
    // bookmark away.
    QVERIFY(!film->state().displayValues().inWatchlist);
    QTest::mouseClick(film->findChild<QWidget *>(QStringLiteral("watchlistToggle")), Qt::LeftButton);
    WAIT_FOR(film->state().votes().inWatchlist == true && !film->state().votes().watchlistBusy);
    QVERIFY(
        !Artifacts::saveWindowShot(window, QStringLiteral("title-actions-film-liked-bookmarked.png"), 500).isNull());

    // Play: the player over the page shows moving frames of the sample clip.
    QTest::mouseClick(heroButton(film, QStringLiteral("پخش آنلاین")), Qt::LeftButton);
    SinglePlayerScreen *player = playingPlayer(window);
    QVERIFY(player);
    QCOMPARE(player->state().params().postId, kFilm);
    // The title page has to hand its play links over with the parameters; a player opened without
    // them fails here even if it plays.
    QVERIFY(player->state().params().preloadedPlayLinks.has_value());
    QVERIFY(framesMove(player));
    QVERIFY(hasPicture(Artifacts::saveWindowShot(window, QStringLiteral("title-actions-film-player.png"))));
    // Two pops, first the player and then the film's page, each awaited. The first wait compares
    // pointers, so the very page that was left must come back. The stack has to be down to the
    // home page before the series opens, because openTitle's wait accepts any title page on top
    // that has its detail.
    pagesOf(*window)->pop();
    WAIT_FOR(topTitle(window) == film);
    pagesOf(*window)->pop();
    WAIT_FOR(pagesOf(*window)->depth() == 1);

    // The series: its hero panel, the episodes sheet on the season of the stored position.
    MediaSingleScreen *series = openTitle(window, loads, kSeries, QStringLiteral("Shahrzad"));
    QVERIFY(series);
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("title-actions-series-hero.png")).isNull());
    QTest::mouseClick(heroButton(series, QStringLiteral("نمایش قسمت‌ها")), Qt::LeftButton);
    SingleEpisodesSheet *sheet = nullptr;
    WAIT_FOR_CALL([&] {
        // The overlay's content is fetched on each poll, and the cast gives null for anything
        // other than the episodes sheet. The grid is asked for only after loading has ended.
        sheet = qobject_cast<SingleEpisodesSheet *>(OverlayView::topContent(OverlayHost::of(window)));
        return sheet && !sheet->state().loading() && EpisodesSheetProbe::grid(sheet);
    });
    // The test has not touched the season choice, so season 2 can only have been preselected by
    // the page itself.
    QCOMPARE(sheet->state().selectedSeason(), std::optional<qint64>(kStoredSeason));
    EpisodeSheetTile *stored = nullptr;
    // The tile is found by its episode number and not by its place in the grid, so the order of
    // the tiles does not matter.
    for (EpisodeSheetTile *tile : EpisodesSheetProbe::grid(sheet)->tiles())
        if (tile->episode().episode == kStoredPart)
            stored = tile;
    QVERIFY(stored);
    QCOMPARE(TitleEpisodes::statusText(TitleEpisodes::episodeStatus(stored->episode(), false)),
             QStringLiteral("ادامه پخش"));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("title-actions-episodes-sheet.png"), 500).isNull());
    // The sheet in narrower windows: two columns, then one.
    window->resize(1000, 900);
    // The grid is looked up anew and tested for null on each poll, so no pointer to it is kept
    // across a resize. The widths used here give 3 columns at 1440, 2 at 1000 and 1 at 900.
    WAIT_FOR(EpisodesSheetProbe::grid(sheet) && EpisodesSheetProbe::columns(EpisodesSheetProbe::grid(sheet)) == 2);
    QVERIFY(
        !Artifacts::saveWindowShot(window, QStringLiteral("title-actions-episodes-sheet-narrow.png"), 500).isNull());
    window->resize(900, 900);
    WAIT_FOR(EpisodesSheetProbe::grid(sheet) && EpisodesSheetProbe::columns(EpisodesSheetProbe::grid(sheet)) == 1);
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("title-actions-episodes-sheet-one-column.png"), 500)
                 .isNull());
    window->resize(1440, 900);
    WAIT_FOR(EpisodesSheetProbe::grid(sheet) && EpisodesSheetProbe::columns(EpisodesSheetProbe::grid(sheet)) == 3);

    // This tile was found before the resizes, so the click relies on the grid keeping its tiles
    // when the number of columns changes.
    QTest::mouseClick(stored, Qt::LeftButton);
    player = playingPlayer(window);
    QVERIFY(player);
    QCOMPARE(player->state().params().season, std::optional<qint64>(kStoredSeason));
    QCOMPARE(player->state().params().part, std::optional<qint64>(kStoredPart));
    // The file that plays is the picked episode's own, and the top bar names that episode.
    const QString episodeQuery = QStringLiteral("?season=%1&part=%2").arg(kStoredSeason).arg(kStoredPart);
    // With the constants above the path must end in "?season=2&part=3". The path is what the
    // player reports as open, while the next check looks at the source the screen has chosen; both
    // must agree on the episode.
    QVERIFY2(player->state().player()->propertyText("path").endsWith(episodeQuery),
             qPrintable(player->state().player()->propertyText("path")));
    QVERIFY(player->state().currentSource() && player->state().currentSource()->url.endsWith(episodeQuery));
    QVERIFY2(PlayerTexts::playerEpisodeMetaLine(player->state().params())
                 .contains(QStringLiteral("قسمت %1").arg(kStoredPart)),
             qPrintable(PlayerTexts::playerEpisodeMetaLine(player->state().params())));
    // Only a lower limit is checked, because playback has gone on since the start. The half second
    // of slack lets the start land a little before the stored 3 s.
    QVERIFY2(player->state().positionSeconds() >= kStoredSeconds - 0.5,
             qPrintable(QString::number(player->state().positionSeconds())));
    QVERIFY(framesMove(player));
    QVERIFY(hasPicture(Artifacts::saveWindowShot(window, QStringLiteral("title-actions-episode-player.png"))));
    pagesOf(*window)->pop();
    WAIT_FOR(topTitle(window) == series);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Has to follow the QApplication constructor, which on Unix sets the locale from the
    // environment and would undo an earlier call. In a locale with a decimal comma, C functions
    // would otherwise not read "2.5" as two and a half.
    std::setlocale(LC_NUMERIC, "C");
    AppTheme::apply(app);
    TestTitleActionsWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_title_actions_window.moc"
