// The episodes sheet over a scripted service: its grid's columns by width, the seasons and tiles it
// shows for a stored progress, the current episode, one answer for a double click, no answer for
// the close button and the barrier, and the messages of an empty or unusable answer.
#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "features/title/title_episodes.h"
#include "features/title/views/episodes_sheet.h"
#include "episode_grid_rows.h"
#include "episodes_sheet_probe.h"
#include "ui/state_view.h"
#include "page_test_env.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "test_home.h"
#include "title_fixtures.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "settle.h"
#include "overlay_view.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QtTest>

using Reply = ScriptedServer::Reply;

namespace {

using TitleFixtures::titleFixture;

SingleSeriesEpisode episode(qint64 season, qint64 number, qint64 percent = 0)
{
    SingleSeriesEpisode e;
    e.season = season;
    e.episode = number;
    e.percent = percent;
    return e;
}

// A window the sheet opens over, and the sheet's answer once it has one.
struct Host
{
    bool answered = false;
    std::optional<SingleSeriesEpisode> answer;
    int answers = 0;
    // Last, so it goes first: a sheet still open when the host goes closes with the window, and
    // the answer it gives then lands in members that still live.
    QWidget window;

    Host()
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1400, 900);
        window.show();
    }
    void open(const QString &base, qint64 postId, std::optional<qint64> season = {}, std::optional<qint64> part = {})
    {
        Detached::run(&window, run(this, base, postId, season, part));
    }
    static QCoro::Task<> run(Host *host, QString base, qint64 postId, std::optional<qint64> season,
                             std::optional<qint64> part)
    {
        host->answer = co_await showSingleEpisodesSheet(&host->window, base, postId, QStringLiteral("Northern Lights"),
                                                        season, part);
        host->answered = true;
        ++host->answers;
    }
    // The sheet open now (a closed one lingers until it is deleted).
    SingleEpisodesSheet *sheet() const
    {
        return qobject_cast<SingleEpisodesSheet *>(
            OverlayView::topContent(OverlayHost::of(const_cast<QWidget *>(&window))));
    }
    bool loaded() const { return sheet() && !sheet()->state().loading(); }
};

QStringList chips(EpisodesSheetGrid *grid)
{
    QStringList out;
    for (EpisodeSheetTile *t : grid->tiles())
        out << EpisodesSheetProbe::chip(t);
    return out;
}

} // namespace

class TestEpisodesSheet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PageTestEnv::stillRightToLeft(); }

    // One to three columns by the grid's width, the tiles 176 px high and 16 px apart, from the right.
    void gridColumns_data() { EpisodeGridRows::addGridColumnRows(EpisodeGridRows::Widths::firstOfEachCount); }
    void gridColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QList<SingleSeriesEpisode> list;
        for (int i = 0; i < 7; ++i)
            list << episode(0, i);
        EpisodesSheetGrid grid(0, list, TitleEpisodes::Numbering(), std::nullopt, std::nullopt, std::nullopt, {});
        grid.setLayoutDirection(Qt::RightToLeft);
        grid.resize(width, grid.heightForWidth(width));
        grid.show();
        QSet<int> xs;
        for (EpisodeSheetTile *t : grid.tiles()) {
            xs.insert(t->x());
            QCOMPARE(t->height(), 176);
        }
        QCOMPARE(xs.size(), columns);
        EpisodeSheetTile *first = grid.tiles()[0];
        QCOMPARE(first->geometry().right(), width - 1);
        if (columns > 1)
            QCOMPARE(first->x() - grid.tiles()[1]->geometry().right() - 1, 16);
        const int rows = (7 + columns - 1) / columns;
        QCOMPARE(grid.tiles().last()->y() - first->y(), (rows - 1) * (176 + 16));
    }

    // The season of the latest progress is shown first; its tiles read their progress; choosing
    // the other season shows its episodes; a double click answers one episode, once.
    void pickOneEpisode()
    {
        TestHome home;
        ScriptedServer server;
        server.script("POST", "/PlayLinks", {Reply::json(200, titleFixture(QStringLiteral("series-episodes.json")))});
        Host host;
        host.open(server.baseUrl(), 201);
        WAIT_FOR(host.loaded());
        SingleEpisodesSheet *sheet = host.sheet();
        SingleEpisodesScreenState &state = sheet->state();
        QCOMPARE(state.episodes().size(), 5);
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("episodesSheetSummary"))->text(),
                 QStringLiteral("5 قسمت در 2 فصل. یک قسمت را برای پخش انتخاب کنید."));
        QCOMPARE(state.selectedSeason(), std::optional<qint64>(state.episodes().last().season));
        QCOMPARE(chips(EpisodesSheetProbe::grid(sheet)),
                 (QStringList{QStringLiteral("دیده شده"), QStringLiteral("آماده پخش")}));

        const qint64 first = state.episodes().first().season;
        state.selectSeason(first);
        QCOMPARE(chips(EpisodesSheetProbe::grid(sheet)),
                 (QStringList{QStringLiteral("دیده شده"), QStringLiteral("ادامه پخش"), QStringLiteral("آماده پخش")}));
        EpisodeSheetTile *tile = EpisodesSheetProbe::grid(sheet)->tiles()[1];
        const SingleSeriesEpisode expected = tile->episode();
        WAIT_FOR(tile->isVisible() && tile->width() > 300);
        // The two clicks of a double click, the second while the sheet closes.
        QPointer<EpisodeSheetTile> guard(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        QVERIFY(guard && EpisodesSheetProbe::picked(guard));
        QCOMPARE(state.pendingPickKey(), std::optional<QString>(TitleEpisodes::pickKey(expected)));
        QTest::mouseClick(guard, Qt::LeftButton);
        WAIT_FOR(host.answered);
        QVERIFY(TestTasks::settle());
        QCOMPARE(host.answers, 1);
        QVERIFY(host.answer);
        QCOMPARE(TitleEpisodes::pickKey(*host.answer), TitleEpisodes::pickKey(expected));
        WAIT_FOR(OverlayView::openCount(OverlayHost::of(&host.window)) == 0);
    }

    // Opened for the episode the player plays: its season first and its tile reads "در حال پخش",
    // even fully watched (its caption then reads "مشاهده کامل").
    void currentEpisode()
    {
        TestHome home;
        ScriptedServer server;
        server.script("POST", "/PlayLinks", {Reply::json(200, titleFixture(QStringLiteral("series-episodes.json")))});
        Host host;
        const SingleSeriesEpisode watched = [&] {
            host.open(server.baseUrl(), 201);
            TestTasks::waitUntil([&] { return host.loaded(); });
            const SingleSeriesEpisode e = host.sheet()->state().episodes().first();
            OverlayHost::of(&host.window)->dismissTop();
            return e;
        }();
        WAIT_FOR(host.answered);
        host.answered = false;
        host.open(server.baseUrl(), 201, watched.season, watched.episode);
        WAIT_FOR(host.loaded() && EpisodesSheetProbe::grid(host.sheet()));
        QCOMPARE(host.sheet()->state().selectedSeason(), std::optional<qint64>(watched.season));
        EpisodeSheetTile *tile = EpisodesSheetProbe::grid(host.sheet())->tiles().first();
        QCOMPARE(chips(EpisodesSheetProbe::grid(host.sheet())).first(), QStringLiteral("در حال پخش"));
        QCOMPARE(EpisodesSheetProbe::caption(tile), QStringLiteral("مشاهده کامل"));
    }

    // The chip tells the tile's state; the caption how much was watched. The playing episode's
    // caption is empty before any progress: never "not played yet" beside "playing".
    void oneStatePerTile_data()
    {
        QTest::addColumn<bool>("current");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("caption");
        QTest::newRow("playing, not started") << true << 0 << "در حال پخش"
                                              << "";
        QTest::newRow("playing, half watched") << true << 50 << "در حال پخش"
                                               << "%50 مشاهده شده";
        QTest::newRow("playing, watched") << true << 95 << "در حال پخش"
                                          << "مشاهده کامل";
        QTest::newRow("not started") << false << 0 << "آماده پخش"
                                     << "هنوز پخش نشده";
        QTest::newRow("half watched") << false << 50 << "ادامه پخش"
                                      << "%50 مشاهده شده";
        QTest::newRow("watched") << false << 95 << "دیده شده"
                                 << "مشاهده کامل";
    }
    void oneStatePerTile()
    {
        QFETCH(bool, current);
        QFETCH(int, percent);
        QFETCH(QString, chip);
        QFETCH(QString, caption);
        const SingleSeriesEpisode e = episode(0, 3, percent);
        EpisodesSheetGrid grid(0, {e}, TitleEpisodes::Numbering(), current ? std::optional<qint64>(0) : std::nullopt,
                               current ? std::optional<qint64>(3) : std::nullopt, std::nullopt, {});
        QCOMPARE(grid.tiles().size(), 1);
        EpisodeSheetTile *tile = grid.tiles().first();
        QCOMPARE(EpisodesSheetProbe::chip(tile), chip);
        QCOMPARE(EpisodesSheetProbe::caption(tile), caption);
    }

    // The close button and the barrier answer no episode.
    void closedWithoutPick_data()
    {
        QTest::addColumn<bool>("barrier");
        QTest::newRow("close button") << false;
        QTest::newRow("barrier") << true;
    }
    void closedWithoutPick()
    {
        QFETCH(bool, barrier);
        TestHome home;
        ScriptedServer server;
        server.script("POST", "/PlayLinks", {Reply::json(200, titleFixture(QStringLiteral("series-episodes.json")))});
        Host host;
        host.open(server.baseUrl(), 201);
        WAIT_FOR(host.loaded());
        if (barrier) {
            QVERIFY(OverlayHost::of(&host.window)->dismissTop());
        } else {
            QWidget *close = host.sheet()->findChild<QWidget *>(QStringLiteral("episodesSheetClose"));
            QCOMPARE(close->toolTip(), QStringLiteral("بستن"));
            QTest::mouseClick(close, Qt::LeftButton);
        }
        WAIT_FOR(host.answered);
        QVERIFY(!host.answer);
    }

    // An answer without episodes shows its message (or the fixed text) in the retry box, and the
    // summary its no-episode text; an unusable title asks nothing; the retry loads again.
    void messages_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("postId");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("requests");
        QTest::newRow("server message") << QByteArray(R"({"status":false,"message":" فعلا قسمتی نیست "})")
                                        << qint64(201) << QStringLiteral("فعلا قسمتی نیست") << 1;
        QTest::newRow("no message") << QByteArray(R"({"status":true,"data":{}})") << qint64(201)
                                    << QStringLiteral("لیست فصل و قسمت پیدا نشد.") << 1;
        QTest::newRow("server error") << QByteArray("oops") << qint64(201) << QString() << 1;
        QTest::newRow("no post id") << QByteArray("{}") << qint64(0) << QStringLiteral("شناسه عنوان معتبر نیست.") << 0;
    }
    void messages()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, postId);
        QFETCH(QString, shown);
        QFETCH(int, requests);
        TestHome home;
        ScriptedServer server;
        server.script("POST", "/PlayLinks", {Reply::json(body == "oops" ? 500 : 200, body)});
        Host host;
        host.open(server.baseUrl(), postId);
        WAIT_FOR(host.loaded() && host.sheet()->state().error());
        SingleEpisodesSheet *sheet = host.sheet();
        SingleEpisodesScreenState &state = sheet->state();
        if (!shown.isEmpty())
            QCOMPARE(*state.error(), shown);
        QVERIFY(sheet->findChild<StateView *>(QStringLiteral("retryTabBox")));
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("episodesSheetSummary"))->text(),
                 QStringLiteral(
                     "فصل و قسمت‌های این عنوان همینجا نمایش داده می‌شود."));
        QCOMPARE(server.count(QStringLiteral("/PlayLinks")), requests);
        QTest::mouseClick(sheet->findChild<QAbstractButton *>(QStringLiteral("retryButton")), Qt::LeftButton);
        WAIT_FOR(!state.loading() && server.count(QStringLiteral("/PlayLinks")) == 2 * requests);
        QVERIFY(state.error());
    }
};

QTEST_MAIN(TestEpisodesSheet)
#include "tst_episodes_sheet.moc"
