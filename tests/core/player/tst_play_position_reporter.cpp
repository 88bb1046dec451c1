// Watch-position reports on the manual clock: when they are due, what they carry, and the body the
// title service sends for them.
#include "core/json/json_text.h"
#include "features/player/services/play_position_reporter.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "test_home.h"
#include "title_fixtures.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Checks when a playback position is reported and which numbers go with it, without a real player.
// A Rig gives the reporter a reading that the test changes with at(), and its sender stores the
// numbers in sent instead of posting them. Tests either call maybeSave directly, with true for a
// final report, or start the timer and move a ManualScheduler forward. The last test sets no
// sender, so the reporter posts to a scripted local server and the request body can be compared.
struct Sent
{
    // The sender fills these by position and they share one type, so a changed order would swap
    // values without a compile error. Note that part comes before postId, and quality before
    // season.
    qint64 current, duration, part, postId, quality, season;
};

// A reporter over a reading the test moves, recording what it would send.
struct Rig
{
    // The lambda reads the member at each call, so a later at() is seen by the reporter. It holds
    // this, so a Rig must stay where it was built and not be copied or moved.
    explicit Rig(SinglePlayerParams params) : reporter(std::move(params), [this] { return reading; })
    {
        // A fixed seed makes the drawn delays repeatable; the timer test compares two rigs that
        // rely on sharing it.
        reporter.setRandomSeed(7);
        // The first argument is dropped. The co_return makes the lambda a coroutine, and with no
        // wait inside it the entry is recorded as soon as it runs.
        reporter.setSender(
            [this](QString, qint64 c, qint64 d, qint64 part, qint64 post, qint64 q, qint64 s) -> QCoro::Task<> {
                sent.append(Sent{c, d, part, post, q, s});
                co_return;
            });
    }
    void at(double position) { reading.positionSeconds = position; }
    PlayPositionReporter::Reading reading{0, 300, std::nullopt};
    QList<Sent> sent;
    PlayPositionReporter reporter;
};

// A film that may be reported, since its postId is not 0. Tests for trailers, series or a missing
// title change their own copy.
SinglePlayerParams film()
{
    SinglePlayerParams p;
    p.apiBase = QStringLiteral("http://127.0.0.1:9");
    p.postId = 101;
    return p;
}

// Label and rank are set apart so that a row can make them disagree. The label is read as UTF-8
// because some rows use Persian text.
DesktopPlayerSource sourceLabelled(const char *label, int rank)
{
    DesktopPlayerSource s;
    s.url = QStringLiteral("http://h/v.mp4");
    s.label = QString::fromUtf8(label);
    s.qualityRank = rank;
    return s;
}

} // namespace

class TestPlayPositionReporter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void thresholds_data();
    void thresholds();
    void timerFiresBetween600And615Seconds();
    void finalReportEvenWithin30Seconds();
    void trailersAndUnknownDurationsAreNeverReported();
    void seriesNumbersAndQuality_data();
    void seriesNumbersAndQuality();
    void serviceBody();
};

// Progress counts forward from the last position sent, not the last one seen. After 10, 39.9 is
// only 29.9 s on and is skipped, while 40 is sent; 69 is then 29 s on and skipped, and 70.2 goes
// out as 70.
void TestPlayPositionReporter::thresholds_data()
{
    QTest::addColumn<QList<double>>("positions");
    QTest::addColumn<QList<qint64>>("reported");
    QTest::newRow("nothing before 1 s") << QList<double>{0.4, 0.99} << QList<qint64>{};
    QTest::newRow("first at 1 s") << QList<double>{1.0} << QList<qint64>{1};
    QTest::newRow("none within 30 s") << QList<double>{10, 39.9, 40, 69, 70.2} << QList<qint64>{10, 40, 70};
    QTest::newRow("a jump back is within 30 s") << QList<double>{100, 20, 131} << QList<qint64>{100, 131};
}

// One rig takes the whole row, because each position is judged against what the earlier ones sent.
void TestPlayPositionReporter::thresholds()
{
    QFETCH(QList<double>, positions);
    QFETCH(QList<qint64>, reported);
    Rig rig(film());
    for (const double p : positions) {
        rig.at(p);
        TestTasks::run(rig.reporter.maybeSave(false));
    }
    QList<qint64> got;
    for (const Sent &s : rig.sent)
        got << s.current;
    QCOMPARE(got, reported);
}

void TestPlayPositionReporter::timerFiresBetween600And615Seconds()
{
    ManualScheduler clock;
    Rig rig(film());
    rig.at(50);
    rig.reporter.start();
    // One second short of the shortest delay, so no draw may have fired yet.
    clock.advance(599s);
    QVERIFY(rig.sent.isEmpty());
    // 599 + 16 = 615 s, the longest delay, so the timer has fired whatever was drawn.
    clock.advance(16s);
    QCOMPARE(rig.sent.size(), 1);
    QCOMPARE(rig.sent[0].current, 50);
    const qint64 first = clock.requestedDelays.value(0);
    QVERIFY2(first >= 600'000 && first <= 615'000, qPrintable(QString::number(first)));
    // The next one is drawn anew and sends only with 30 s of progress.
    QCOMPARE(clock.requestedDelays.size(), 2);
    // Only 10 s past the reported 50, so the timer fires here without sending.
    rig.at(60);
    clock.advance(615s);
    QCOMPARE(rig.sent.size(), 1);
    // 650 s past the last report, so the next firing sends. Advancing by 615 s again covers the
    // longest delay.
    rig.at(700);
    clock.advance(615s);
    QCOMPARE(rig.sent.size(), 2);
    for (const qint64 delay : clock.requestedDelays)
        QVERIFY(delay >= 600'000 && delay <= 615'000);
    // A seeded draw is repeatable, and drawn anew at each start.
    const int before = int(clock.requestedDelays.size());
    Rig first7(film()), second7(film());
    first7.reporter.start();
    second7.reporter.start();
    QCOMPARE(clock.requestedDelays[before], clock.requestedDelays[before + 1]);
    // Each further start must request a fresh delay. Six draws are compared as a set, so a few
    // equal ones do no harm as long as not all are the same.
    for (int i = 0; i < 6; ++i)
        first7.reporter.start();
    const QList<qint64> drawn = clock.requestedDelays.mid(before + 2);
    QVERIFY(QSet<qint64>(drawn.begin(), drawn.end()).size() > 1);
    rig.reporter.stop();
    QVERIFY(!rig.reporter.running());
}

// A final report passes over both limits: 105 is only 5 s after 100, and 0.3 s is below the first
// second and goes out as 0.
void TestPlayPositionReporter::finalReportEvenWithin30Seconds()
{
    Rig rig(film());
    rig.at(100);
    TestTasks::run(rig.reporter.maybeSave(false));
    rig.at(105);
    TestTasks::run(rig.reporter.maybeSave(false));
    QCOMPARE(rig.sent.size(), 1);
    TestTasks::run(rig.reporter.maybeSave(true));
    QCOMPARE(rig.sent.size(), 2);
    QCOMPARE(rig.sent[1].current, 105);
    // Even below 1 s.
    rig.at(0.3);
    TestTasks::run(rig.reporter.maybeSave(true));
    QCOMPARE(rig.sent.size(), 3);
    QCOMPARE(rig.sent[2].current, 0);
}

void TestPlayPositionReporter::trailersAndUnknownDurationsAreNeverReported()
{
    ManualScheduler clock;
    SinglePlayerParams trailer = film();
    trailer.launchMode = PlayerLaunchMode::trailer;
    Rig rigTrailer(trailer);
    // 200 s would pass the ordinary limits, so an empty list here can only come from the launch
    // mode.
    rigTrailer.at(200);
    rigTrailer.reporter.start();
    QVERIFY(!rigTrailer.reporter.running());
    TestTasks::run(rigTrailer.reporter.maybeSave(true));
    QVERIFY(rigTrailer.sent.isEmpty());

    Rig unknown(film());
    unknown.reading.durationSeconds = 0.7; // under a whole second: not known
    unknown.at(200);
    TestTasks::run(unknown.reporter.maybeSave(true));
    QVERIFY(unknown.sent.isEmpty());

    SinglePlayerParams noTitle = film();
    // A postId of 0 means there is no title to report for, even in a final report.
    noTitle.postId = 0;
    Rig untitled(noTitle);
    untitled.at(200);
    TestTasks::run(untitled.reporter.maybeSave(true));
    QVERIFY(untitled.sent.isEmpty());
}

// The number in the label wins over the rank, and the rank is used when the label has none. Season
// and part are sent for a series but become 0 for a film, and 123456 is cut to 99999.
void TestPlayPositionReporter::seriesNumbersAndQuality_data()
{
    QTest::addColumn<QString>("postType");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("rank");
    QTest::addColumn<qint64>("quality");
    QTest::addColumn<qint64>("season");
    QTest::addColumn<qint64>("part");
    QTest::newRow("series 720") << "series"
                                << "720" << 720 << qint64(720) << qint64(2) << qint64(5);
    QTest::newRow("unnamed quality: its position") << "series"
                                                   << "کیفیت 2" << 0 << qint64(2) << qint64(2) << qint64(5);
    QTest::newRow("film: no season or part") << "post"
                                             << "1080" << 1080 << qint64(1080) << qint64(0) << qint64(0);
    QTest::newRow("label without a number: the rank") << "post"
                                                      << "تریلر" << 480 << qint64(480) << qint64(0) << qint64(0);
    QTest::newRow("capped") << "post"
                            << "123456" << 0 << qint64(99999) << qint64(0) << qint64(0);
}

void TestPlayPositionReporter::seriesNumbersAndQuality()
{
    QFETCH(QString, postType);
    QFETCH(QString, label);
    QFETCH(int, rank);
    QFETCH(qint64, quality);
    QFETCH(qint64, season);
    QFETCH(qint64, part);
    SinglePlayerParams p = film();
    p.postType = postType;
    p.season = 2;
    p.part = 5;
    Rig rig(p);
    // The temporary UTF-8 bytes live until the end of this statement, which is enough because
    // sourceLabelled copies them into a QString.
    rig.reading.source = sourceLabelled(label.toUtf8().constData(), rank);
    // Both readings lie beyond the limit, and the position lies beyond the duration too; each must
    // come out as kMaxSeconds.
    rig.reading.durationSeconds = 2e9;
    rig.at(3e9);
    TestTasks::run(rig.reporter.maybeSave(false));
    QCOMPARE(rig.sent.size(), 1);
    QCOMPARE(rig.sent[0].quality, quality);
    QCOMPARE(rig.sent[0].season, season);
    QCOMPARE(rig.sent[0].part, part);
    QCOMPARE(rig.sent[0].current, PlayerSources::kMaxSeconds);
    QCOMPARE(rig.sent[0].duration, PlayerSources::kMaxSeconds);
}

void TestPlayPositionReporter::serviceBody()
{
    TestHome home;
    // The userID of 42 in the expected body comes from this session, so it is stored before the
    // report is made.
    TitleFixtures::storeSession(42, QStringLiteral("tok"));
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/SavePlayData"), {ScriptedServer::Reply::json(200, "{}")});
    SinglePlayerParams p = film();
    p.apiBase = server.baseUrl();
    p.postType = QStringLiteral("series");
    p.season = 1;
    p.part = 3;
    PlayPositionReporter reporter(p, [] {
        return PlayPositionReporter::Reading{125.8, 1500.4, sourceLabelled("720", 720)};
    });
    TestTasks::run(reporter.maybeSave(false));
    // The request is counted on the server's side, so the test waits for it before reading the
    // body.
    WAIT_FOR_COMPARE(server.count(QStringLiteral("/SavePlayData")), 1);
    // The comparison is byte for byte, so key order and value types matter: position and duration
    // are strings with the fraction cut off (125.8 becomes "125"), while the rest are plain
    // numbers.
    QCOMPARE(server.requestsTo(QStringLiteral("/SavePlayData")).first().body,
             QByteArray("{\"userID\":42,\"postID\":101,\"current_time\":\"125\",\"duration\":\"1500\","
                        "\"season\":1,\"part\":3,\"quality\":720}"));
}

QTEST_GUILESS_MAIN(TestPlayPositionReporter)
#include "tst_play_position_reporter.moc"
