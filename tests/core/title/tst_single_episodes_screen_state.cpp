// The episodes sheet's state over a scripted service: the load and the season it shows first, one
// answer for a repeated pick, a reload that forgets the pick, the unusable title that asks nothing,
// and an answer that lands after the state is gone.
#include "features/title/single_episodes_screen_state.h"
#include "features/title/title_episodes.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "test_home.h"
#include "title_fixtures.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using Reply = ScriptedServer::Reply;
using namespace std::chrono_literals;

namespace {

SingleEpisodesStateParams params(const QString &base, qint64 postId)
{
    return SingleEpisodesStateParams{base, postId, std::nullopt, std::nullopt};
}

} // namespace

class TestSingleEpisodesScreenState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Loading, then the sorted list with the season of the latest progress; a season chosen again
    // changes nothing.
    void loadsAndShowsTheLatestSeason()
    {
        TestHome home;
        ScriptedServer server;
        server.script("POST", "/PlayLinks",
                      {Reply::json(200, TitleFixtures::titleFixture(QStringLiteral("series-episodes.json")))});
        SingleEpisodesScreenState state(params(server.baseUrl(), 201));
        QList<bool> loadingSeen;
        connect(&state, &SingleEpisodesScreenState::changed, this, [&] { loadingSeen << state.loading(); });
        TestTasks::run(state.loadEpisodes());
        QCOMPARE(loadingSeen, (QList<bool>{true, false}));
        QVERIFY(!state.error());
        QCOMPARE(state.episodes().size(), 5);
        QStringList order;
        for (const SingleSeriesEpisode &e : state.episodes())
            order << TitleEpisodes::pickKey(e);
        QStringList sorted;
        for (const SingleSeriesEpisode &e : TitleEpisodes::sortedEpisodes(state.episodes()))
            sorted << TitleEpisodes::pickKey(e);
        QCOMPARE(order, sorted);
        QCOMPARE(state.groupedEpisodes().size(), size_t(2));
        QCOMPARE(state.selectedSeason(), std::optional<qint64>(state.episodes().last().season));

        QSignalSpy changed(&state, &SingleEpisodesScreenState::changed);
        state.selectSeason(*state.selectedSeason());
        QCOMPARE(changed.size(), 0);
        state.selectSeason(state.episodes().first().season);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(state.selectedSeason(), std::optional<qint64>(state.episodes().first().season));
    }

    // The same episode picked twice answers once; a reload forgets the pick.
    void onePickPerEpisode()
    {
        TestHome home;
        ScriptedServer server;
        const QByteArray body = TitleFixtures::titleFixture(QStringLiteral("series-episodes.json"));
        server.script("POST", "/PlayLinks", {Reply::json(200, body), Reply::json(200, body)});
        SingleEpisodesScreenState state(params(server.baseUrl(), 201));
        TestTasks::run(state.loadEpisodes());
        QStringList picks;
        connect(&state, &SingleEpisodesScreenState::episodePicked, this,
                [&](const SingleSeriesEpisode &picked) { picks << TitleEpisodes::pickKey(picked); });
        const SingleSeriesEpisode e = state.episodes()[1];
        state.selectEpisode(e);
        state.selectEpisode(e);
        QCOMPARE(picks, QStringList{TitleEpisodes::pickKey(e)});
        QCOMPARE(state.pendingPickKey(), std::optional<QString>(TitleEpisodes::pickKey(e)));

        TestTasks::run(state.loadEpisodes());
        QVERIFY(!state.pendingPickKey());
        state.selectEpisode(e);
        QCOMPARE(picks.size(), 2);
    }

    // Without a post id or an API base nothing is asked and the sheet shows why.
    void unusableTitle_data()
    {
        QTest::addColumn<bool>("blankBase");
        QTest::addColumn<qint64>("postId");
        QTest::newRow("no post id") << false << qint64(0);
        QTest::newRow("blank base") << true << qint64(201);
    }
    void unusableTitle()
    {
        QFETCH(bool, blankBase);
        QFETCH(qint64, postId);
        TestHome home;
        ScriptedServer server;
        SingleEpisodesScreenState state(params(blankBase ? QStringLiteral("  ") : server.baseUrl(), postId));
        QSignalSpy changed(&state, &SingleEpisodesScreenState::changed);
        TestTasks::run(state.loadEpisodes());
        QCOMPARE(changed.size(), 1);
        QVERIFY(!state.loading());
        QCOMPARE(state.error(), std::optional<QString>(QStringLiteral("شناسه عنوان معتبر نیست.")));
        QCOMPARE(server.count(QStringLiteral("/PlayLinks")), 0);
    }

    // The sheet closed while the list was on its way: the late answer changes nothing.
    void answerAfterTheStateIsGone()
    {
        TestHome home;
        ScriptedServer server;
        Reply slow = Reply::json(200, TitleFixtures::titleFixture(QStringLiteral("series-episodes.json")));
        slow.delayBeforeHead = 300ms;
        server.script("POST", "/PlayLinks", {slow});
        auto *state = new SingleEpisodesScreenState(params(server.baseUrl(), 201));
        QPointer<SingleEpisodesScreenState> guard(state);
        int changes = 0;
        connect(state, &SingleEpisodesScreenState::changed, this, [&] { ++changes; });
        bool done = false;
        auto load = [](SingleEpisodesScreenState *s, bool *flag) -> QCoro::Task<> {
            co_await s->loadEpisodes();
            *flag = true;
        };
        QCoro::Task<> task = load(state, &done);
        WAIT_FOR(server.count(QStringLiteral("/PlayLinks")) == 1);
        QCOMPARE(changes, 1);
        delete state;
        QVERIFY(!guard);
        WAIT_FOR(done);
        QCOMPARE(changes, 1);
    }
};

QTEST_MAIN(TestSingleEpisodesScreenState)
#include "tst_single_episodes_screen_state.moc"
