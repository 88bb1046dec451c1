// The player page's state without its widgets, against the sample service and a headless libmpv:
// the error it shows and the retry, the quality preference and the resume point, the controls'
// timer while playing, paused and dragging, a source handed over, closing, the subtitles' style,
// and the move to the next episode.
#include "core/platform/desktop_shell.h"
#include "core/services/title/single_service.h"
#include "features/player/single_player_screen_state.h"
#include "manual_scheduler.h"
#include "player_fixtures.h"
#include "quiet_sample.h"
#include "run_task.h"
#include "wait_for.h"
#include "sample_api.h"
#include "single_data.h"
#include "scripted_server.h"
#include "settle.h"
#include "test_home.h"
#include "title_fixtures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>
#include <clocale>
#include <memory>

namespace {

constexpr qint64 kUser = 1000;
const char *const kToken = "player-state-session";

// No picture and no sound: the state needs neither to play.
MpvPlayer::Options headless()
{
    MpvPlayer::Options options;
    options.renderVideo = false;
    options.audio = false;
    return options;
}

using PlayerFixtures::filmItem;

// The desktop host: the browser's answer, and the window's full screen as it is asked to set it.
class FakeShell final : public MethodChannelHandler
{
public:
    FakeShell() { MethodChannels::registerHandler(DesktopShell::kChannel, this); }
    ~FakeShell() override { MethodChannels::unregisterHandler(DesktopShell::kChannel, this); }

    bool opens = false;
    bool fullscreen = false;
    QStringList launched;

    QCoro::Task<QVariant> handleMethodCall(QString method, QVariant argument) override
    {
        if (method == u"launchExternalUrl") {
            launched.append(argument.toString());
            co_return QVariant(opens);
        }
        if (method == u"isFullscreen")
            co_return QVariant(fullscreen);
        if (method == u"setFullscreen") {
            fullscreen = argument.toBool();
            co_return QVariant(fullscreen);
        }
        co_return QVariant();
    }
};

} // namespace

class TestSinglePlayerState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void errorAndRetry_data();
    void errorAndRetry();
    void preferredQualityAndResume();
    void controlsHideOnlyWhilePlaying();
    void pauseAfterTheEndPauses();
    void pauseRightAfterAReplay();
    void unopenableSourceIsHandedOver_data();
    void unopenableSourceIsHandedOver();
    void closingReportsAndLeavesFullScreen();
    void subtitleStyle_data();
    void subtitleStyle();
    void nextEpisode_data();
    void nextEpisode();
    void cleanupTestCase();

private:
    QString base() const { return QString::fromStdString(m_server->baseUrl()); }
    QString media(const char *name) const { return base() + "/media/" + name; }
    SinglePlayerParams film(QList<SingleMovieDownloadItem> items) const;

    std::unique_ptr<SampleApi::Server> m_server;
    std::unique_ptr<TestHome> m_home;
};

void TestSinglePlayerState::initTestCase()
{
    std::setlocale(LC_NUMERIC, "C");
    QVERIFY(startQuietSample(m_server));
    QVERIFY2(QFile::exists(QStringLiteral(TARVIO_SOURCE_DIR "/.deps/media/sample-long.mp4")),
             "the three-minute sample clip is missing: run scripts/setup");
    std::lock_guard lock(m_server->state().mutex);
    m_server->state().sessions[kToken] = kUser;
}

void TestSinglePlayerState::cleanupTestCase()
{
    m_server->stop();
}

void TestSinglePlayerState::init()
{
    m_home = std::make_unique<TestHome>();
    TitleFixtures::storeSession(kUser, QString::fromUtf8(kToken));
}

void TestSinglePlayerState::cleanup()
{
    QVERIFY(TestTasks::settle());
    m_home.reset();
}

SinglePlayerParams TestSinglePlayerState::film(QList<SingleMovieDownloadItem> items) const
{
    return PlayerFixtures::film(base(), std::move(items));
}

void TestSinglePlayerState::errorAndRetry_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("no title id") << "invalid" << QStringLiteral("اطلاعات پخش معتبر نیست.");
    QTest::newRow("blank address") << "blank" << QStringLiteral("اطلاعات پخش معتبر نیست.");
    QTest::newRow("no playable link") << "empty" << QStringLiteral("لینک پخش پیدا نشد.");
    QTest::newRow("server failure") << "server" << QStringLiteral("سرور در دریافت باکس دانلود پاسخ مناسب نداد.");
}

// Each failure leaves its message, nothing loading and no source; the retry asks again.
void TestSinglePlayerState::errorAndRetry()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    ScriptedServer scripted;
    scripted.script(QStringLiteral("GET"), QStringLiteral("/getPlaySet"), {ScriptedServer::Reply::json(200, "{}")});
    scripted.script(QStringLiteral("POST"), QStringLiteral("/PlayLinks"), {ScriptedServer::Reply::json(500, "{}")});
    SinglePlayerParams p = film({});
    p.apiBase = scripted.baseUrl();
    if (kind == u"invalid")
        p.postId = 0;
    if (kind == u"blank")
        p.apiBase = QStringLiteral("  ");
    if (kind == u"server")
        p.preloadedPlayLinks.reset();
    SinglePlayerScreenState state(p, headless());
    QSignalSpy changed(&state, &SinglePlayerScreenState::changed);
    state.start();
    WAIT_FOR_COMPARE_WITH_LIMIT(state.errorMessage().value_or(QString()), message, std::chrono::seconds(20));
    WAIT_FOR(!state.loading());
    QVERIFY(!state.openingSource() && !state.currentSource());
    QVERIFY(!changed.isEmpty());
    QCOMPARE(scripted.count(QStringLiteral("/PlayLinks")) > 0, kind == u"server");
    QCOMPARE(scripted.count(QStringLiteral("/getPlaySet")) > 0, kind == u"server" || kind == u"empty");

    const int before = scripted.count(QStringLiteral("/PlayLinks"));
    TestTasks::run(state.loadAndPlay());
    QCOMPARE(state.errorMessage().value_or(QString()), message);
    QVERIFY(!state.loading());
    QCOMPARE(scripted.count(QStringLiteral("/PlayLinks")), before + (kind == u"server" ? 1 : 0));
}

void TestSinglePlayerState::preferredQualityAndResume()
{
    TestTasks::run(SingleService().savePlaysetByKey(base(), QStringLiteral("quality"), QStringLiteral("1")));
    const auto restore = qScopeGuard([this] {
        TestTasks::run(SingleService().savePlaysetByKey(base(), QStringLiteral("quality"), QStringLiteral("0")));
    });
    // Quality 1 over 1080, 480 and a dubbed 720: the 480 source opens, at its resume point.
    SinglePlayerScreenState state(
        film({filmItem("1080p", media("sample-720.mp4")), filmItem("480p", media("sample-long.mp4"), false, 120),
              filmItem("720p", media("sample-long.mp4") + "?v=dubbed", true)}),
        headless());
    state.start();
    WAIT_FOR_WITH_LIMIT(state.playing() && !state.openingSource() && !state.loading(), std::chrono::seconds(20));
    QCOMPARE(state.sources().size(), 3);
    QCOMPARE(state.currentIndex(), 1);
    QCOMPARE(state.currentSource()->label, QStringLiteral("480"));
    QVERIFY(state.player()->propertyText("path").endsWith(u"sample-long.mp4"));
    QVERIFY2(state.player()->propertyText("time-pos").toDouble() >= 120.0,
             qPrintable(state.player()->propertyText("time-pos")));
    WAIT_FOR(state.positionSeconds() >= 120.0);
    QVERIFY(!state.errorMessage());

    // A switch of quality keeps the position and the speed.
    TestTasks::run(state.chooseSpeed(4));
    QCOMPARE(state.speed(), 1.5);
    const double before = state.positionSeconds();
    TestTasks::run(state.chooseSource(2), std::chrono::seconds(20));
    QCOMPARE(state.currentIndex(), 2);
    QVERIFY(!state.openingSource());
    QVERIFY(state.player()->propertyText("path").endsWith(u"sample-long.mp4?v=dubbed"));
    // The new file takes a moment to report where it stands after the seek.
    WAIT_FOR2(state.player()->propertyText("time-pos").toDouble() >= before - 0.5,
              qPrintable(state.player()->propertyText("time-pos")));
    QCOMPARE(state.player()->propertyText("speed").toDouble(), 1.5);
}

void TestSinglePlayerState::controlsHideOnlyWhilePlaying()
{
    ManualScheduler clock;
    SinglePlayerScreenState state(film({filmItem("720", media("sample-long.mp4"))}), headless());
    QSignalSpy visibility(&state, &SinglePlayerScreenState::controlsVisibilityChanged);
    state.start();
    WAIT_FOR_WITH_LIMIT(state.playing() && !state.openingSource(), std::chrono::seconds(20));
    QVERIFY(state.controlsVisible());

    state.showControls(); // the 4 s count from here
    clock.advance(std::chrono::milliseconds(3999));
    QVERIFY(state.controlsVisible());
    visibility.clear();
    clock.advance(std::chrono::milliseconds(1));
    QVERIFY(!state.controlsVisible());
    QCOMPARE(visibility.size(), 1);

    // A click on the picture brings them back; they hide again 4 s later; a second click hides
    // them at once.
    state.toggleControls();
    QVERIFY(state.controlsVisible());
    clock.advance(SinglePlayerScreenState::kHideControlsAfter);
    QVERIFY(!state.controlsVisible());
    state.toggleControls();
    state.toggleControls();
    QVERIFY(!state.controlsVisible());
    QCOMPARE(clock.pendingOf(SinglePlayerScreenState::kHideControlsAfter), 0);

    // Paused, they come back and stay.
    TestTasks::run(state.togglePlayPause());
    WAIT_FOR(!state.playing());
    QVERIFY(state.controlsVisible());
    clock.advance(std::chrono::seconds(30));
    QVERIFY(state.controlsVisible());

    // Dragging keeps them up and the position still; after the release the player seeks and they
    // hide 4 s later.
    TestTasks::run(state.togglePlayPause());
    WAIT_FOR(state.playing());
    state.startDrag(state.positionSeconds() * 1000);
    QVERIFY(state.dragging());
    state.moveDrag(90'000);
    QCOMPARE(state.dragValueMs(), 90'000.0);
    const double held = state.positionSeconds();
    QSignalSpy reports(state.player(), &MpvPlayer::positionChanged);
    WAIT_FOR(reports.size() >= 3);
    QCOMPARE(state.positionSeconds(), held);
    clock.advance(std::chrono::seconds(30));
    QVERIFY(state.controlsVisible());
    const qsizetype armed = clock.requestedDelays.size();
    state.endDrag();
    QVERIFY(!state.dragging());
    QCOMPARE(state.positionSeconds(), 90.0);
    WAIT_FOR(state.player()->propertyText("time-pos").toDouble() >= 89.0);
    WAIT_FOR(state.positionSeconds() >= 89.0);
    // The hide timer starts once the seek has been answered.
    WAIT_FOR(clock.requestedDelays.size() > armed && clock.requestedDelays.last() == 4000);
    clock.advance(std::chrono::seconds(4));
    QVERIFY(!state.controlsVisible());
}

// After the clip has played to its end, the toggle starts it again from the beginning, and the
// next toggle pauses it there: it stays paused, where it was, with the controls up; the toggle
// after that plays on from that place.
void TestSinglePlayerState::pauseAfterTheEndPauses()
{
    ManualScheduler clock;
    SinglePlayerScreenState state(film({filmItem("480", media("sample-480.mp4"))}), headless());
    state.start();
    WAIT_FOR_WITH_LIMIT(state.playing() && !state.openingSource(), std::chrono::seconds(20));
    WAIT_FOR_WITH_LIMIT(state.durationSeconds() > 5.5, std::chrono::seconds(10));
    TestTasks::run(state.player()->seek(state.durationSeconds() - 1.0));
    WAIT_FOR_WITH_LIMIT(!state.playing(), std::chrono::seconds(10));
    QVERIFY(state.player()->knownPosition() > state.durationSeconds() - 0.5);

    TestTasks::run(state.togglePlayPause());
    WAIT_FOR(state.playing());
    // (Played a second from the beginning, as libmpv tells now: the page's last report may still
    // be the end's.)
    WAIT_FOR_WITH_LIMIT(std::abs(state.player()->propertyText("time-pos").toDouble() - 2.0) < 0.8,
                        std::chrono::seconds(10));
    TestTasks::run(state.togglePlayPause());
    WAIT_FOR(!state.playing());
    QCOMPARE(state.player()->propertyText("pause"), QStringLiteral("yes"));
    QVERIFY(state.controlsVisible());
    const double pausedAt = state.player()->propertyText("time-pos").toDouble();
    QVERIFY2(pausedAt > 1.0, qPrintable(QString::number(pausedAt)));
    QSignalSpy moved(state.player(), &MpvPlayer::positionChanged);
    QVERIFY(!moved.wait(500));
    QVERIFY(std::abs(state.player()->propertyText("time-pos").toDouble() - pausedAt) < 0.05);

    TestTasks::run(state.togglePlayPause());
    WAIT_FOR(state.playing());
    WAIT_FOR(state.positionSeconds() > pausedAt + 0.2);
    QVERIFY2(state.positionSeconds() < pausedAt + 2.0, qPrintable(QString::number(state.positionSeconds())));
}

// A toggle right after the one that started a finished clip again pauses it: it is not started
// over a second time because the end it stood at had not been reported as left yet.
void TestSinglePlayerState::pauseRightAfterAReplay()
{
    ManualScheduler clock;
    SinglePlayerScreenState state(film({filmItem("480", media("sample-480.mp4"))}), headless());
    state.start();
    WAIT_FOR_WITH_LIMIT(state.playing() && !state.openingSource(), std::chrono::seconds(20));
    WAIT_FOR_WITH_LIMIT(state.durationSeconds() > 5.5, std::chrono::seconds(10));
    TestTasks::run(state.player()->seek(state.durationSeconds() - 1.0));
    WAIT_FOR_WITH_LIMIT(!state.playing(), std::chrono::seconds(10));

    TestTasks::run(state.togglePlayPause());
    TestTasks::run(state.togglePlayPause());
    QVERIFY(TestTasks::settle());
    QSignalSpy moved(state.player(), &MpvPlayer::positionChanged);
    moved.wait(500);
    QVERIFY(!state.playing());
    QCOMPARE(state.player()->propertyText("pause"), QStringLiteral("yes"));
    QVERIFY2(state.player()->propertyText("time-pos").toDouble() < 1.0,
             qPrintable(state.player()->propertyText("time-pos")));
}

void TestSinglePlayerState::unopenableSourceIsHandedOver_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("notice");
    QTest::newRow("browser opens it") << true << QStringLiteral("این لینک در پلیر سیستم باز شد.");
    QTest::newRow("browser declines: clipboard") << false << QStringLiteral("لینک پخش کپی شد.");
}

// A source libmpv cannot open goes to the browser, else to the clipboard; the state keeps no error.
void TestSinglePlayerState::unopenableSourceIsHandedOver()
{
    QFETCH(bool, opens);
    QFETCH(QString, notice);
    FakeShell shell;
    shell.opens = opens;
    QVERIFY(qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const QString missing = media("missing-clip.mp4");
    SinglePlayerScreenState state(film({filmItem("720", missing)}), headless());
    QSignalSpy notices(&state, &SinglePlayerScreenState::noticeRequested);
    state.start();
    WAIT_FOR_COMPARE_WITH_LIMIT(notices.size(), 1, std::chrono::seconds(20));
    QCOMPARE(notices.first().first().toString(), notice);
    WAIT_FOR(!state.openingSource() && !state.loading());
    QVERIFY(!state.errorMessage());
    QVERIFY(!state.awaitingPicture());
    QCOMPARE(shell.launched, QStringList{missing});
    QCOMPARE(QGuiApplication::clipboard()->text(), opens ? QStringLiteral("before") : missing);
}

// Closing while playing in full screen sends the final report and leaves full screen.
void TestSinglePlayerState::closingReportsAndLeavesFullScreen()
{
    FakeShell shell;
    {
        std::lock_guard lock(m_server->state().mutex);
        SampleApi::SingleData::bucket(m_server->state(), "positions", std::to_string(kUser) + "/101").clear();
    }
    auto state =
        std::make_unique<SinglePlayerScreenState>(film({filmItem("720", media("sample-long.mp4"))}), headless());
    state->start();
    state->afterFirstFrame();
    WAIT_FOR_WITH_LIMIT(state->playing() && state->positionSeconds() > 1.0 && state->durationSeconds() > 0,
                        std::chrono::seconds(20));
    QVERIFY(!state->windowFullscreen());
    TestTasks::run(state->toggleWindowFullscreen());
    QVERIFY(state->windowFullscreen() && shell.fullscreen);
    state.reset();
    WAIT_FOR(!shell.fullscreen);
    const auto positionSaved = [this] {
        std::lock_guard lock(m_server->state().mutex);
        const auto &p = SampleApi::SingleData::bucket(m_server->state(), "positions", std::to_string(kUser) + "/101");
        return p.contains("0:0");
    };
    WAIT_FOR_CALL(positionSaved);
}

void TestSinglePlayerState::subtitleStyle_data()
{
    QTest::addColumn<QByteArray>("settings"); // the play settings' answer; empty: none to be had
    QTest::addColumn<QString>("shown"); // size|colour|background|font as the state holds them
    QTest::addColumn<bool>("locked");
    // The source proposes 45 (in Persian digits), green, black and a font of its own.
    QTest::newRow("no play settings: the source's style") << QByteArray() << "45|#00FF00|#000000|Vazir" << false;
    QTest::newRow("play settings win, with a decimal comma, and keep the source's out") << QByteArray(
        R"({"data":{"quality":"0","size_subtitle":"40,5","color_subtitle":" #FFFF00 ","bg_subtitle":"none"}})")
                                                                                        << "40.5|#FFFF00|none|" << true;
    QTest::newRow("blank and unreadable settings keep the defaults")
        << QByteArray(R"({"data":{"quality":"0","size_subtitle":"big","color_subtitle":" ","bg_subtitle":""}})")
        << "28.96|#FFFFFF|rgba(0, 0, 0, 0.5)|" << true;
}

// Where the subtitles' style comes from when a source opens, and what the user's own choices do.
void TestSinglePlayerState::subtitleStyle()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, shown);
    QFETCH(bool, locked);
    ScriptedServer scripted;
    scripted.script(
        QStringLiteral("GET"), QStringLiteral("/getPlaySet"),
        {settings.isEmpty() ? ScriptedServer::Reply::json(500, "{}") : ScriptedServer::Reply::json(200, settings)});
    SingleMovieDownloadItem item = filmItem("720", media("sample-720.mp4"));
    item.subtitleSize = QStringLiteral("۴۵");
    item.subtitleColor = QStringLiteral("#00FF00");
    item.subtitleBackground = QStringLiteral("#000000");
    item.subtitleFont = QStringLiteral(" Vazir ");
    SinglePlayerParams p = film({item});
    p.apiBase = scripted.baseUrl();
    SinglePlayerScreenState state(p, headless());
    const auto style = [&state]() -> QString {
        return QString::number(state.subtitleSize()) + u'|' + state.subtitleColor() + u'|' + state.subtitleBackground()
            + u'|' + state.subtitleFont().value_or(QString());
    };
    state.start();
    WAIT_FOR_WITH_LIMIT(!state.loading() && !state.openingSource(), std::chrono::seconds(20));
    QCOMPARE(style(), shown);
    QCOMPARE(state.subtitleStyleLocked(), locked);
    // No external file: the stream's own subtitles are on.
    QCOMPARE(state.subtitleChoice(), PlayerSubtitles::Choice::fa);

    // The user's choices lock the style whatever it came from; each is drawn again.
    QSignalSpy restyled(&state, &SinglePlayerScreenState::subtitleStyleChanged);
    QSignalSpy moved(&state, &SinglePlayerScreenState::subtitleOffsetApplied);
    state.chooseSubtitleColor(QStringLiteral("#00FFFF"));
    state.chooseSubtitleSize(QStringLiteral("not a size"));
    state.chooseSubtitleSize(QStringLiteral("65"));
    state.setSubtitleOffset(40);
    state.chooseSubtitle(PlayerSubtitles::Choice::off);
    QVERIFY(state.subtitleStyleLocked());
    QCOMPARE(state.subtitleColor(), QStringLiteral("#00FFFF"));
    QCOMPARE(state.subtitleSize(), 65.0);
    QCOMPARE(state.subtitleBottomOffset(), 40);
    QCOMPARE(state.subtitleChoice(), PlayerSubtitles::Choice::off);
    QCOMPARE(restyled.size(), 3);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.first().first().toBool(), true);
    // Once touched, the choice stays off on the next source too.
    state.normalizeSubtitleChoiceForSource(*state.currentSource());
    QCOMPARE(state.subtitleChoice(), PlayerSubtitles::Choice::off);
}

void TestSinglePlayerState::nextEpisode_data()
{
    QTest::addColumn<QByteArray>("answer"); // the episode list's answer; empty: the client fails
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("season");
    QTest::addColumn<qint64>("part");
    QTest::addColumn<QString>("notice"); // empty: the page is replaced
    QTest::addColumn<qint64>("nextSeason");
    QTest::addColumn<qint64>("nextPart");
    // The sample service's series ends with the fourth part of its second season.
    QTest::newRow("next part of the season")
        << QByteArray("sample") << 200 << qint64(1) << qint64(1) << QString() << qint64(1) << qint64(2);
    QTest::newRow("last episode") << QByteArray("sample") << 200 << qint64(2) << qint64(4)
                                  << QStringLiteral("قسمت بعدی موجود نیست.") << qint64(0) << qint64(0);
    QTest::newRow("no episodes") << QByteArray(R"({"status":true,"data":[]})") << 200 << qint64(0) << qint64(0)
                                 << QStringLiteral("قسمت بعدی پیدا نشد.") << qint64(0) << qint64(0);
    QTest::newRow("service failure: its message")
        << QByteArray("{}") << 500 << qint64(0) << qint64(0)
        << QStringLiteral("سرور در دریافت باکس دانلود پاسخ مناسب نداد.") << qint64(0) << qint64(0);
    QTest::newRow("any other failure") << QByteArray() << 200 << qint64(0) << qint64(0)
                                       << QStringLiteral("رفتن به قسمت بعدی انجام نشد.") << qint64(0) << qint64(0);
}

void TestSinglePlayerState::nextEpisode()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(qint64, season);
    QFETCH(qint64, part);
    QFETCH(QString, notice);
    QFETCH(qint64, nextSeason);
    QFETCH(qint64, nextPart);
    ScriptedServer scripted;
    scripted.script(QStringLiteral("POST"), QStringLiteral("/PlayLinks"),
                    {ScriptedServer::Reply::json(status, answer.isEmpty() ? QByteArray("{}") : answer)});
    SinglePlayerParams p;
    p.apiBase = answer == "sample" ? base() : scripted.baseUrl();
    p.postId = 201;
    p.title = QStringLiteral("سریال نمونه");
    p.postType = QStringLiteral("series");
    p.season = season;
    p.part = part;
    p.episodeTitle = QStringLiteral("آغاز");
    p.preloadedPlayLinks = SingleDownloadsData();
    SinglePlayerScreenState state(p, headless());
    if (answer.isEmpty())
        state.service().ownApi = TitleFixtures::countHandBacks([] { throw std::runtime_error("unexpected"); });
    QSignalSpy notices(&state, &SinglePlayerScreenState::noticeRequested);
    QSignalSpy replaced(&state, &SinglePlayerScreenState::replaceRequested);
    QSignalSpy controls(&state, &SinglePlayerScreenState::controlsChanged);

    auto lookup = state.openNextEpisode();
    QVERIFY(state.openingNextEpisode());
    QVERIFY(!controls.isEmpty());
    // A second click while the lookup runs is ignored.
    TestTasks::run(state.openNextEpisode());
    TestTasks::run(std::move(lookup), std::chrono::seconds(10));
    QVERIFY(!state.openingNextEpisode());
    if (notice.isEmpty()) {
        QCOMPARE(notices.size(), 0);
        QCOMPARE(replaced.size(), 1);
        const auto next = replaced.first().first().value<SinglePlayerParams>();
        QCOMPARE(next.postId, p.postId);
        QCOMPARE(next.season, std::optional<qint64>(nextSeason));
        QCOMPARE(next.part, std::optional<qint64>(nextPart));
        QVERIFY(!next.preloadedPlayLinks);
    } else {
        QCOMPARE(replaced.size(), 0);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), notice);
    }
    if (p.apiBase == scripted.baseUrl())
        QCOMPARE(scripted.count(QStringLiteral("/PlayLinks")), 1);
}

QTEST_MAIN(TestSinglePlayerState)
#include "tst_single_player_state.moc"
