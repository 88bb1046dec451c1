// Pause after a replay, through the player page's state, with libmpv's report that the clip has
// left its end coming at once, late, or not at all. libmpv tells of a property only when it looks
// at it again (on a pause or a seek of its own); one it looked at just before the seek back from
// the end took effect still read "at the end", and the next look may come much later. The libmpv
// of this test is the system's own, with that one report held back (tests/support/mpv_relay).
#include "features/player/single_player_screen_state.h"
#include "player_fixtures.h"
#include "quiet_sample.h"
#include "run_task.h"
#include "sample_api.h"
#include "settle.h"
#include "test_home.h"
#include "title_fixtures.h"
#include "wait_for.h"

#include <QLibrary>
#include <QSignalSpy>
#include <QtTest>
#include <clocale>
#include <memory>

namespace {

constexpr qint64 kUser = 1000;
const char *const kToken = "pause-after-replay-session";

MpvPlayer::Options headless()
{
    MpvPlayer::Options options;
    options.renderVideo = false;
    options.audio = false;
    return options;
}

} // namespace

class TestPauseAfterReplay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void pauseAfterAReplayPauses_data();
    void pauseAfterAReplayPauses();
    void cleanupTestCase();

private:
    QString base() const { return QString::fromStdString(m_server->baseUrl()); }

    std::unique_ptr<SampleApi::Server> m_server;
    std::unique_ptr<TestHome> m_home;
    QLibrary m_relay;
    void (*m_setEndLeftDelay)(int) = nullptr;
};

void TestPauseAfterReplay::initTestCase()
{
#ifndef TARVIO_MPV_RELAY_PATH
    QSKIP("the relaying libmpv is built on Linux only");
#else
    std::setlocale(LC_NUMERIC, "C");
    // The player loads this libmpv, and only it, for the whole run.
    qputenv("LIBMPV_LIBRARY_PATH", QByteArray(TARVIO_MPV_RELAY_PATH));
    m_relay.setFileName(QStringLiteral(TARVIO_MPV_RELAY_PATH));
    QVERIFY2(m_relay.load(), qPrintable(m_relay.errorString()));
    m_setEndLeftDelay = reinterpret_cast<void (*)(int)>(m_relay.resolve("tarvio_mpv_relay_set_end_left_delay"));
    QVERIFY(m_setEndLeftDelay);
    QVERIFY(startQuietSample(m_server));
    std::lock_guard lock(m_server->state().mutex);
    m_server->state().sessions[kToken] = kUser;
#endif
}

void TestPauseAfterReplay::cleanupTestCase()
{
    if (m_server)
        m_server->stop();
}

void TestPauseAfterReplay::init()
{
    m_home = std::make_unique<TestHome>();
    TitleFixtures::storeSession(kUser, QString::fromUtf8(kToken));
}

void TestPauseAfterReplay::cleanup()
{
    QVERIFY(TestTasks::settle());
    m_home.reset();
}

void TestPauseAfterReplay::pauseAfterAReplayPauses_data()
{
    QTest::addColumn<int>("reportDelayMs");
    QTest::newRow("left the end: told at once") << 0;
    QTest::newRow("told 3 s late") << 3000;
    QTest::newRow("never told") << -1;
}

// The clip plays to its end; the toggle (the play button, Space) starts it again from the
// beginning, and the toggle about 1.5 s later pauses it there: it stays paused, not back at 0:00.
void TestPauseAfterReplay::pauseAfterAReplayPauses()
{
    QFETCH(int, reportDelayMs);
    m_setEndLeftDelay(reportDelayMs);
    const auto restore = qScopeGuard([this] { m_setEndLeftDelay(0); });
    SinglePlayerScreenState state(
        PlayerFixtures::film(base(), {PlayerFixtures::filmItem("480", base() + "/media/sample-480.mp4")}), headless());
    state.start();
    WAIT_FOR_WITH_LIMIT(state.playing() && !state.openingSource(), std::chrono::seconds(20));
    WAIT_FOR_WITH_LIMIT(state.durationSeconds() > 5.5, std::chrono::seconds(10));
    TestTasks::run(state.player()->seek(state.durationSeconds() - 1.0));
    WAIT_FOR_WITH_LIMIT(!state.playing(), std::chrono::seconds(10));
    QCOMPARE(state.player()->propertyText("eof-reached"), QStringLiteral("yes"));

    TestTasks::run(state.togglePlayPause());
    // libmpv itself says where the clip is (what it reported last may lag behind).
    WAIT_FOR_WITH_LIMIT(state.player()->propertyText("time-pos").toDouble() >= 1.5, std::chrono::seconds(10));
    QCOMPARE(state.player()->propertyText("pause"), QStringLiteral("no"));
    TestTasks::run(state.togglePlayPause());
    QVERIFY(TestTasks::settle());
    QCOMPARE(state.player()->propertyText("pause"), QStringLiteral("yes"));
    const double pausedAt = state.player()->propertyText("time-pos").toDouble();
    QVERIFY2(pausedAt >= 1.4, qPrintable(QString::number(pausedAt)));
    // Paused, it stays there: a player that went on would be half a second further.
    QSignalSpy moved(state.player(), &MpvPlayer::positionChanged);
    QVERIFY(!moved.wait(500));
    QCOMPARE(state.player()->propertyText("pause"), QStringLiteral("yes"));
    QVERIFY(std::abs(state.player()->propertyText("time-pos").toDouble() - pausedAt) < 0.05);
    WAIT_FOR(!state.playing());
    QVERIFY(state.controlsVisible());
}

QTEST_MAIN(TestPauseAfterReplay)
#include "tst_pause_after_replay.moc"
