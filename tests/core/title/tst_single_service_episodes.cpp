// Series episodes by season and the watch progress of one episode.
#include "core/json/json_text.h"
#include "core/services/title/single_service.h"
#include "title_fixtures.h"

#include <QFile>
#include <QtTest>

// Checks how SingleService turns a series body into a flat episode list and how it reads one
// episode's position, length, percent and watched mark. The probe forwards to the service's static
// readers, a formatter flattens each record into one line, and table slots compare such lines with
// expected text. Where a table has a "name" column, that name is also the key of a case in a JSON
// fixture, so the two must be renamed together. The sibling tests define the probe struct again
// with other members, which works because each test source has its own main and is its own
// program.
struct SingleServiceProbe
{
    static SingleSeriesEpisodesData episodes(const QString &body)
    {
        return SingleService::_parseSeriesEpisodesPayload(body);
    }
    static QString progress(const boost::json::value &value, qint64 episode, qint64 season)
    {
        const auto p = SingleService::_extractEpisodeProgress(&value, episode, season);
        return QStringLiteral("%1/%2/%3/%4/%5")
            .arg(p.currentSeconds)
            .arg(p.durationSeconds)
            .arg(p.percent)
            .arg(p.watched ? QStringLiteral("T") : QStringLiteral("F"))
            .arg(p.title.value_or(QStringLiteral("-")));
    }
    static SingleSeriesEpisode merge(const SingleSeriesEpisode &a, const SingleSeriesEpisode &b)
    {
        return SingleService::_mergeSeriesEpisode(a, b);
    }
    static std::optional<qint64> seasonKey(const QString &key)
    {
        return SingleService::_parseSeriesSeasonKeyIndex(key);
    }
};

namespace {

using TitleFixtures::fixtureCase;

// Gives the message or "-", a space, then
// season:episode:seasonTitle:displayTitle:position/duration/percent/watched per episode, joined by
// "|". With no episodes the text still ends in the space, hence the none + " " rows.
QString summary(const SingleSeriesEpisodesData &d)
{
    QStringList out;
    for (const auto &e : d.episodes)
        out << QStringLiteral("%1:%2:%3:%4:%5/%6/%7/%8")
                   .arg(e.season)
                   .arg(e.episode)
                   .arg(e.seasonTitle, e.displayTitle)
                   .arg(e.currentSeconds)
                   .arg(e.durationSeconds)
                   .arg(e.percent)
                   .arg(e.watched ? QStringLiteral("T") : QStringLiteral("F"));
    return d.message.value_or(QStringLiteral("-")) + u' ' + out.join(u'|');
}

} // namespace

class TestSingleServiceEpisodes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void episodes_data();
    void episodes();
    void progress_data();
    void progress();
    void mergeKeepsTheLarger();
    void linePercent_data();
    void linePercent();
    void seasonKeys_data();
    void seasonKeys();
    void hugePositions_data();
    void hugePositions();
};

void TestSingleServiceEpisodes::episodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString none = QStringLiteral("لیست فصل و قسمت پیدا نشد.");
    const auto row = [](const char *name, const QString &expected) {
        QTest::newRow(name) << QString::fromUtf8(name) << expected;
    };
    row("status false", none + " ");
    row("status false with msg", "later ");
    // Seasons and episodes from an array are stored by position from 0 but titled from 1, so 0:1
    // reads قسمت 2.
    row("array season", "- 0:0:فصل 1:قسمت 1:0/0/0/F|0:1:فصل 1:قسمت 2:0/0/0/F");
    // Keys 0 and 1 are titled فصل 1 and فصل 2, while keys 1 and 2 in the next row keep their own
    // numbers as titles.
    row("zero-based keys", "- 0:0:فصل 1:قسمت 1:0/0/0/F|1:0:فصل 2:قسمت 1:0/0/0/F");
    row("one-based keys", "- 1:0:فصل 1:قسمت 1:0/0/0/F|2:0:فصل 2:قسمت 1:0/0/0/F");
    row("one season of numbered episodes", "- 0:1:فصل 1:قسمت 1:0/0/0/F|0:2:فصل 1:قسمت 2:0/0/0/F");
    row("named season keys", "- 1:0:فصل 1:قسمت 1:0/0/0/F|2:0:extra:X:0/0/0/F");
    row("numeric title first", "- 0:0:فصل 1:قسمت 1:0/0/0/F");
    row("named season", "- 0:0:Finale:قسمت 1:0/0/0/F");
    row("Persian and padded keys", "- 0:1:فصل 1:قسمت 1:0/0/0/F|0:2:فصل 1:قسمت 2:0/0/0/F");
    // No episode is playable: every one is listed; a title found in an episode names the season.
    row("none playable", "- 0:0:a:قسمت 1:0/0/0/F|0:1:a:قسمت 2:0/0/0/F");
    row("some playable", "- 0:1:x:قسمت 1:0/0/0/F");
    // The stored index runs 0, 1, 2, but a titled episode does not use up a display number: after
    // Pilot the next one is قسمت 1.
    row("titles and counter", "- 0:0:فصل 1:Pilot:0/0/0/F|0:1:فصل 1:قسمت 1:0/0/0/F|0:2:فصل 1:قسمت 2:0/0/0/F");
    row("progress", "- 1:1:Season One:قسمت 1:120/2400/5/F|1:2:Season One:قسمت 2:2160/2400/90/T");
    row("root fallback", "- 0:0:فصل 1:قسمت 1:0/0/0/F");
    row("nothing", none + " ");
}

void TestSingleServiceEpisodes::episodes()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString body = JsonText::compact(fixtureCase(QStringLiteral("series-episodes.json"), name));
    QCOMPARE(summary(SingleServiceProbe::episodes(body)), expected);
}

void TestSingleServiceEpisodes::progress_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *name, const char *expected) {
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(expected);
    };
    row("texts 120 of 2400", "120/2400/5/F/-");
    // Watched starts at 90 percent: 2160 of 2400 is exactly 90, while 2159 gives 89.96, is cut to
    // 89 and stays unwatched.
    row("2160 of 2400", "2160/2400/90/T/-");
    row("2159 of 2400", "2159/2400/89/F/-");
    row("past the end", "2400/2400/100/T/-");
    row("percent 50 over 3000", "1500/3000/50/F/-");
    row("percent 0.4 over 100", "0/100/0/F/-");
    // A percent alone can mark the episode watched; the position stays 0 since there is no
    // duration to apply it to.
    row("percent 95 without duration", "0/0/95/T/-");
    row("first flag decides", "0/10/0/F/-");
    row("unknown word passes on", "0/0/0/T/-");
    row("larger position wins", "900/0/0/F/-");
    row("position beats duration", "10/0/0/F/-");
    row("other season and Persian part", "5/0/0/F/-");
    row("default title wins", "0/0/0/F/Later");
    // The search through nested values stops at a fixed depth: a position at depth 6 is found, one
    // at depth 7 leaves zeros.
    row("depth 6", "7/0/0/F/-");
    row("depth 7", "0/0/0/F/-");
    row("not finite", "0/0/0/F/-");
    row("null", "0/0/0/F/-");
}

void TestSingleServiceEpisodes::progress()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // Looks for episode 3 of season 1, so the cases in episode-progress.json have to be written
    // around that pair.
    QCOMPARE(SingleServiceProbe::progress(fixtureCase(QStringLiteral("episode-progress.json"), name), 3, 1), expected);
}

// The first argument keeps its identity, so season 1 and episode 2 stay although 9 and 9 are
// larger. Position, duration and percent each take the larger value on their own, and one watched
// side is enough.
void TestSingleServiceEpisodes::mergeKeepsTheLarger()
{
    SingleSeriesEpisode a{1, 2, QStringLiteral("A"), 300, 0, false, 10, QStringLiteral("First"), QString()};
    SingleSeriesEpisode b{9, 9, QStringLiteral(" "), 100, 2400, true, 4, std::nullopt, QString()};
    const SingleSeriesEpisode m = SingleServiceProbe::merge(a, b);
    QCOMPARE(m.season, qint64(1));
    QCOMPARE(m.episode, qint64(2));
    QCOMPARE(m.seasonTitle, QStringLiteral("A"));
    QCOMPARE(m.currentSeconds, qint64(300));
    QCOMPARE(m.durationSeconds, qint64(2400));
    // The percent is not worked out again from the merged numbers: 300 of 2400 would give 12, yet
    // the larger stored value 10 remains.
    QCOMPARE(m.percent, qint64(10));
    QVERIFY(m.watched);
    QCOMPARE(m.rawTitle, OptionalText(QStringLiteral("First")));
}

void TestSingleServiceEpisodes::linePercent_data()
{
    QTest::addColumn<qint64>("current");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("percent");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("30 of 90") << qint64(30) << qint64(90) << qint64(0) << qint64(33);
    QTest::newRow("percent without position") << qint64(0) << qint64(90) << qint64(40) << qint64(40);
    QTest::newRow("nothing") << qint64(0) << qint64(0) << qint64(0) << qint64(0);
    // Multiplying this position by 100 would overflow qint64, so the calculation must avoid that
    // and still cap the result at 100.
    QTest::newRow("huge position") << qint64(9'000'000'000'000'000'000LL) << qint64(10) << qint64(0) << qint64(100);
}

void TestSingleServiceEpisodes::linePercent()
{
    QFETCH(qint64, current);
    QFETCH(qint64, duration);
    QFETCH(qint64, percent);
    QFETCH(qint64, expected);
    SingleSeriesEpisode e;
    e.currentSeconds = current;
    e.durationSeconds = duration;
    e.percent = percent;
    QCOMPARE(e.linePercent(), expected);
}

void TestSingleServiceEpisodes::seasonKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("3") << "3"
                       << "3";
    QTest::newRow("-1") << "-1"
                        << "-1";
    QTest::newRow("season 2") << " season 2 "
                              << "2";
    QTest::newRow("S03") << "S03"
                         << "3";
    QTest::newRow("season_4") << "season_4"
                              << "4";
    QTest::newRow("فصل Persian 5") << "فصل \u06F5"
                                   << "5";
    QTest::newRow("specials") << "specials"
                              << "-";
    QTest::newRow("season two") << "season two"
                                << "-";
    // Twenty digits do not fit a signed 64-bit number, so the key counts as having no season
    // number, which "-" stands for.
    QTest::newRow("too large") << "99999999999999999999"
                               << "-";
}

void TestSingleServiceEpisodes::seasonKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const auto n = SingleServiceProbe::seasonKey(key);
    QCOMPARE(n ? QString::number(*n) : QStringLiteral("-"), expected);
}

void TestSingleServiceEpisodes::hugePositions_data()
{
    // Positions and durations are read up to what the player accepts (99,999,999 s).
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    // 4e44 is beyond any 64-bit integer, so the limit has to be applied before conversion to
    // qint64. The percent stays 0 because no duration is known.
    QTest::newRow("current time 4e44") << R"({"":[{"current_time":4e44}]})"
                                       << "- 0:0:فصل 1:قسمت 1:99999999/0/0/F";
    QTest::newRow("duration 4e44") << R"({"":[{"duration":4e44}]})"
                                   << "- 0:0:فصل 1:قسمت 1:0/99999999/0/F";
    // The first number is the largest unsigned 64-bit value and 1e400 overflows a double. Both end
    // at 99999999, so the position equals the duration, giving 100 percent and watched.
    QTest::newRow("both largest") << R"({"":[{"current_time":18446744073709551615,"duration":1e400}]})"
                                  << "- 0:0:فصل 1:قسمت 1:99999999/99999999/100/T";
}

void TestSingleServiceEpisodes::hugePositions()
{
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QCOMPARE(summary(SingleServiceProbe::episodes(body)), expected);
}

QTEST_GUILESS_MAIN(TestSingleServiceEpisodes)
#include "tst_single_service_episodes.moc"
