// The libmpv controller without a picture (vo=null, no audio output): real playback of the sample
// service's clip, failed and refused opens, and teardown while a source is opening or playing.
#include "core/video/mpv_player.h"
#include "player_probe.h"
#include "quiet_sample.h"
#include "run_task.h"
#include "wait_for.h"
#include "sample_api.h"
#include "scripted_server.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>
#include <clocale>
#include <memory>

namespace {

MpvPlayer::Options headless()
{
    MpvPlayer::Options o;
    o.renderVideo = false;
    o.audio = false;
    return o;
}

// What an awaited open ended with: "ok" or the error's code.
QString openOutcome(MpvPlayer &player, const QString &url)
{
    try {
        TestTasks::run(player.open(url), std::chrono::seconds(30));
        return QStringLiteral("ok");
    } catch (const MpvError &e) {
        return e.code;
    }
}

QCoro::Task<> openAndRecord(MpvPlayer *player, QString url, QString *outcome)
{
    try {
        co_await player->open(url);
        *outcome = QStringLiteral("ok");
    } catch (const MpvError &e) {
        *outcome = e.code;
    }
}

} // namespace

class TestMpvPlayer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void playsTheSampleClip();
    void playAtTheEndStartsAgain();
    void pauseAfterAReplayPauses();
    void seekBackFromTheEndThenPlay();
    void failedAndRefusedOpens_data();
    void failedAndRefusedOpens();
    void closingWhileOpening();
    void closingWhilePlaying();
    void cleanupTestCase();

private:
    QString media(const char *name) const { return QString::fromStdString(m_server->baseUrl()) + "/media/" + name; }
    std::unique_ptr<SampleApi::Server> m_server;
};

void TestMpvPlayer::initTestCase()
{
    std::setlocale(LC_NUMERIC, "C");
    QVERIFY(startQuietSample(m_server));
}

void TestMpvPlayer::cleanupTestCase()
{
    m_server->stop();
}

void TestMpvPlayer::playsTheSampleClip()
{
    MpvPlayer player(headless());
    // Whatever the libmpv build defaults to, a playlist never reaches local files.
    QCOMPARE(player.propertyText("load-unsafe-playlists"), QStringLiteral("no"));
    QSignalSpy positions(&player, &MpvPlayer::positionChanged);
    QSignalSpy playing(&player, &MpvPlayer::playingChanged);
    QCOMPARE(openOutcome(player, media("sample-720.mp4")), QStringLiteral("ok"));
    QVERIFY(player.fileLoaded());
    WAIT_FOR_WITH_LIMIT(player.duration() > 5.5 && player.duration() < 6.5, std::chrono::seconds(10));
    WAIT_FOR_WITH_LIMIT(player.position() > 0.5, std::chrono::seconds(10));
    QVERIFY(positions.count() >= 3);
    QVERIFY(player.playing());
    QVERIFY(!playing.isEmpty() && playing.last().at(0).toBool());

    // Requests are answered from their reply events.
    TestTasks::run(player.pause());
    WAIT_FOR(!player.playing());
    TestTasks::run(player.setSpeed(1.5));
    QCOMPARE(player.propertyText("speed").toDouble(), 1.5);
    TestTasks::run(player.seek(4.0));
    WAIT_FOR(player.position() >= 3.9);
    TestTasks::run(player.play());
    WAIT_FOR(player.playing());
    // A request libmpv refuses fails with its reason.
    QVERIFY_THROWS_EXCEPTION(MpvError, TestTasks::run(player.setProperty("no-such-property", 1)));
}

void TestMpvPlayer::playAtTheEndStartsAgain()
{
    MpvPlayer player(headless());
    QCOMPARE(openOutcome(player, media("sample-480.mp4")), QStringLiteral("ok"));
    WAIT_FOR_WITH_LIMIT(player.duration() > 5.5, std::chrono::seconds(10));
    TestTasks::run(player.seek(player.duration() - 0.3));
    // The clip ends and stays on its last frame, no longer playing.
    WAIT_FOR_WITH_LIMIT(player.position() > 5.0 && !player.playing(), std::chrono::seconds(10));
    // The player runs on its own clock: a restart would come as a change of state within moments.
    QSignalSpy restarted(&player, &MpvPlayer::playingChanged);
    QVERIFY(!restarted.wait(300));
    QVERIFY(!player.playing());
    TestTasks::run(player.play());
    WAIT_FOR(player.playing());
    QVERIFY2(player.position() < 2.0, qPrintable(QString::number(player.position())));
    WAIT_FOR(player.position() > 0.3);
}

// A clip that played to its end and was started again pauses when asked, and stays where it was
// paused; played to the end once more, it starts again from its beginning.
void TestMpvPlayer::pauseAfterAReplayPauses()
{
    MpvPlayer player(headless());
    QCOMPARE(openOutcome(player, media("sample-480.mp4")), QStringLiteral("ok"));
    WAIT_FOR_WITH_LIMIT(player.duration() > 5.5, std::chrono::seconds(10));
    for (int round = 0; round < 2; ++round) {
        TestTasks::run(player.seek(player.duration() - 1.0));
        // Played through to the end: it stands on its last frame.
        WAIT_FOR_WITH_LIMIT(player.knownPosition() > player.knownDuration() - 0.3 && !player.playing(),
                            std::chrono::seconds(10));
        TestTasks::run(player.play());
        WAIT_FOR(player.playing());
        WAIT_FOR_WITH_LIMIT(std::abs(player.propertyText("time-pos").toDouble() - 2.0) < 0.8, std::chrono::seconds(10));
        TestTasks::run(player.pause());
        WAIT_FOR(!player.playing());
        QCOMPARE(player.propertyText("pause"), QStringLiteral("yes"));
        const double pausedAt = player.propertyText("time-pos").toDouble();
        QVERIFY2(pausedAt > 1.0, qPrintable(QString::number(pausedAt)));
        // Paused, it stays there: a player that went on would be seconds further by now.
        QSignalSpy moved(&player, &MpvPlayer::positionChanged);
        QVERIFY(!moved.wait(500));
        QVERIFY(std::abs(player.propertyText("time-pos").toDouble() - pausedAt) < 0.05);
        // Playing on from the pause goes on from there, not from the beginning.
        TestTasks::run(player.play());
        WAIT_FOR(player.playing());
        WAIT_FOR(player.position() > pausedAt + 0.2);
        QVERIFY2(player.position() < pausedAt + 2.0, qPrintable(QString::number(player.position())));
    }
}

// A clip at its end taken back (the time bar moved while it stands on its last frame) plays on
// from there, not from its beginning, and pauses when asked.
void TestMpvPlayer::seekBackFromTheEndThenPlay()
{
    MpvPlayer player(headless());
    QCOMPARE(openOutcome(player, media("sample-480.mp4")), QStringLiteral("ok"));
    WAIT_FOR_WITH_LIMIT(player.duration() > 5.5, std::chrono::seconds(10));
    TestTasks::run(player.seek(player.duration() - 0.5));
    WAIT_FOR_WITH_LIMIT(player.knownPosition() > player.knownDuration() - 0.3 && !player.playing(),
                        std::chrono::seconds(10));
    TestTasks::run(player.seek(2.0));
    WAIT_FOR(std::abs(player.propertyText("time-pos").toDouble() - 2.0) < 0.3);
    TestTasks::run(player.play());
    WAIT_FOR(player.playing());
    WAIT_FOR(player.position() > 2.3);
    QVERIFY2(player.position() < 4.0, qPrintable(QString::number(player.position())));
    TestTasks::run(player.pause());
    WAIT_FOR(!player.playing());
    QCOMPARE(player.propertyText("pause"), QStringLiteral("yes"));
    const double pausedAt = player.propertyText("time-pos").toDouble();
    QVERIFY2(pausedAt > 2.2, qPrintable(QString::number(pausedAt)));
}

void TestMpvPlayer::failedAndRefusedOpens_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("code");
    QTest::newRow("404") << "/media/missing.mp4" << MpvPlayer::kLoadFailed;
    QTest::newRow("not media") << "/health" << MpvPlayer::kLoadFailed;
    QTest::newRow("local file") << "file:///etc/passwd" << MpvPlayer::kUnsafeAddress;
    QTest::newRow("other protocol") << "lavfi://testsrc" << MpvPlayer::kUnsafeAddress;
    QTest::newRow("no host") << "http://" << MpvPlayer::kUnsafeAddress;
}

void TestMpvPlayer::failedAndRefusedOpens()
{
    QFETCH(QString, url);
    QFETCH(QString, code);
    MpvPlayer player(headless());
    const QString address = url.startsWith(u'/') ? QString::fromStdString(m_server->baseUrl()) + url : url;
    QCOMPARE(openOutcome(player, address), code);
    QVERIFY(!player.playing());
    // The player is still usable afterwards.
    QCOMPARE(openOutcome(player, media("sample-480.mp4")), QStringLiteral("ok"));
}

void TestMpvPlayer::closingWhileOpening()
{
    // A server that holds the answer back: the open is still waiting when the player goes.
    ScriptedServer slow;
    ScriptedServer::Reply held = ScriptedServer::Reply::text(200, QByteArray(4096, 'x'), "video/mp4");
    held.delayBeforeHead = std::chrono::milliseconds(1500);
    slow.script(QStringLiteral("GET"), QStringLiteral("/slow.mp4"), {held});
    QString outcome;
    {
        auto player = std::make_unique<MpvPlayer>(headless());
        auto task = openAndRecord(player.get(), slow.baseUrl() + "/slow.mp4", &outcome);
        WAIT_FOR(slow.count(QStringLiteral("/slow.mp4")) > 0);
        QVERIFY(outcome.isEmpty());
        player.reset();
        QVERIFY(outcome.isEmpty()); // never answered inside the destructor
        WAIT_FOR_COMPARE(outcome, MpvPlayer::kClosed);
    }
    WAIT_FOR_COMPARE(playerThreads(), 0);
}

void TestMpvPlayer::closingWhilePlaying()
{
    for (int round = 0; round < 3; ++round) {
        auto player = std::make_unique<MpvPlayer>(headless());
        QCOMPARE(openOutcome(*player, media("sample-720.mp4")), QStringLiteral("ok"));
        WAIT_FOR_WITH_LIMIT(player->position() > 0.2, std::chrono::seconds(10));
        QVERIFY(playerThreads() > 0);
        // A request in flight when the player goes fails later, as closed.
        bool failedClosed = false;
        auto pending = [](MpvPlayer *p, bool *closed) -> QCoro::Task<> {
            try {
                co_await p->seek(3);
            } catch (const MpvError &e) {
                *closed = e.code == MpvPlayer::kClosed;
            }
        };
        auto task = pending(player.get(), &failedClosed);
        player.reset();
        WAIT_FOR_WITH_LIMIT(failedClosed, std::chrono::seconds(10));
    }
    WAIT_FOR_COMPARE(playerThreads(), 0);
}

QTEST_GUILESS_MAIN(TestMpvPlayer)
#include "tst_mpv_player.moc"
