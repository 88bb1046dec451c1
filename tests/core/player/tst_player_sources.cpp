// How the play links become the player's ordered sources, and which one opens first.
#include "features/player/services/player_sources.h"

#include <QtTest>

using namespace PlayerSources;

// Runs the PlayerSources functions on links built by hand and compares the addresses, labels,
// ranks and resume points that come back, with no network or player. The single steps are tested
// first: completing an address, reading a quality text, merging duplicates and choosing by
// preference. The film, series and trailer tests then check those steps together on whole sets of
// links. OptionalText is declared as a metatype because Qt Test keeps the values of a data row by
// type, and several tables have columns of it.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// Ends in a slash and has a path, so the tests show that joining keeps "/api" and does not double
// the slash.
const QString kBase = QStringLiteral("http://127.0.0.1:9/api/");

// A null quality leaves the field unset, which is the case where the resolver has to make up a
// label itself.
SingleMovieDownloadItem film(const char *quality, const char *url, bool dubbed = false, bool access = true)
{
    SingleMovieDownloadItem item;
    if (quality)
        item.quality = QString::fromUtf8(quality);
    item.url = QString::fromUtf8(url);
    item.dubbed = dubbed;
    item.access = access;
    return item;
}

DesktopPlayerSource source(int rank, bool dubbed, const char *url = nullptr)
{
    DesktopPlayerSource s;
    s.qualityRank = rank;
    s.label = QString::number(rank);
    s.dubbed = dubbed;
    s.url = url ? QString::fromUtf8(url) : QStringLiteral("http://h/%1%2").arg(rank).arg(dubbed ? "d" : "");
    return s;
}

// Each address becomes one link without season or episode numbers, so in the series tests an
// episode is found by its place in the list.
SingleSeriesQualityItem qualityItem(const char *quality, QStringList urls, bool access = true)
{
    SingleSeriesQualityItem item;
    item.quality = QString::fromUtf8(quality);
    item.access = access;
    for (const QString &u : urls)
        item.links.append(SingleEpisodeDownloadLink{QString(), std::nullopt, std::nullopt, u});
    return item;
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
QStringList urlsOf(const QList<DesktopPlayerSource> &list)
{
    QStringList out;
    for (const auto &s : list)
        out << s.url;
    return out;
}

} // namespace

// The slots share no changing state; each builds its own links and lists, so one can be run or
// changed alone.
class TestPlayerSources : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void playableUrl_data();
    void playableUrl();
    void qualityTexts_data();
    void qualityTexts();
    void dedupeAndOrder();
    void preference_data();
    void preference();
    void filmSources();
    void filmSourcesFromSeasons();
    void seriesSources_data();
    void seriesSources();
    void episodeResumePoint_data();
    void episodeResumePoint();
    void trailer();
};

void TestPlayerSources::playableUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("base");
    QTest::addColumn<OptionalText>("expected");
    QTest::newRow("blank") << "  " << kBase << OptionalText();
    // An address that starts with two slashes gets https, whatever scheme the base has.
    QTest::newRow("two slashes") << "//cdn.example/v.mp4" << kBase << OptionalText("https://cdn.example/v.mp4");
    QTest::newRow("absolute") << " https://cdn.example/v.mp4 " << kBase << OptionalText("https://cdn.example/v.mp4");
    // The scheme is recognised in capitals, but the address is returned as it was written.
    QTest::newRow("scheme in capitals") << "HTTP://cdn.example/v.mp4" << kBase
                                        << OptionalText("HTTP://cdn.example/v.mp4");
    QTest::newRow("relative with slash") << "/media/v.mp4" << kBase
                                         << OptionalText("http://127.0.0.1:9/api/media/v.mp4");
    QTest::newRow("relative without slash")
        << "media/v.mp4" << QStringLiteral("http://h///") << OptionalText("http://h/media/v.mp4");
    // Only web addresses count as absolute here. A file address is treated as a relative path, so
    // it ends up under the base, or gives nothing when there is no base, and is never returned as
    // a local file.
    QTest::newRow("other scheme joins the base")
        << "file:///etc/passwd" << QStringLiteral("http://h") << OptionalText("http://h/file:///etc/passwd");
    QTest::newRow("relative without a base") << "media/v.mp4" << QString() << OptionalText();
    QTest::newRow("other scheme without a base") << "file:///etc/passwd" << QString() << OptionalText();
}

void TestPlayerSources::playableUrl()
{
    QFETCH(QString, text);
    QFETCH(QString, base);
    QFETCH(OptionalText, expected);
    QCOMPARE(resolvePlayableUrl(text, base), expected);
}

// Label and rank are read from the same text but can differ. A known number among words shortens
// the label to that number, while a text without a number keeps its words and gets rank 0.
void TestPlayerSources::qualityTexts_data()
{
    QTest::addColumn<OptionalText>("quality");
    QTest::addColumn<OptionalText>("label");
    QTest::addColumn<int>("rank");
    QTest::newRow("absent") << OptionalText() << OptionalText() << 0;
    QTest::newRow("1080 among words") << OptionalText(" Full HD 1080p x265 ") << OptionalText("1080") << 1080;
    // Persian digits count for the rank, yet the label stays whole instead of being cut down to
    // the number.
    QTest::newRow("Persian digits") << OptionalText("کیفیت ۱۰۸۰") << OptionalText("کیفیت ۱۰۸۰") << 1080;
    QTest::newRow("no number") << OptionalText("HD") << OptionalText("HD") << 0;
    QTest::newRow("4K") << OptionalText("2160p") << OptionalText("2160") << 2160;
}

void TestPlayerSources::qualityTexts()
{
    QFETCH(OptionalText, quality);
    QFETCH(OptionalText, label);
    QFETCH(int, rank);
    QCOMPARE(compactPlayerQualityLabel(quality), label);
    QCOMPARE(sourceQualityRank(quality), rank);
}

void TestPlayerSources::dedupeAndOrder()
{
    // One address, dubbed and not at the same rank: the one not dubbed stays.
    auto same = dedupePlayerSources({source(1080, true, "http://h/a"), source(1080, false, "http://h/a")});
    // The dubbed source comes first in the input, so the other one wins by the rule and not by its
    // place.
    QCOMPARE(same.size(), 1);
    QVERIFY(!same[0].dubbed);
    // One address at 720 and at 1080: the 1080 one, in the first one's place.
    auto ranks = dedupePlayerSources({source(720, false, "http://h/a"), source(1080, false, "http://h/a")});
    QCOMPARE(ranks.size(), 1);
    QCOMPARE(ranks[0].qualityRank, 1080);
    // A lower rank later never replaces; blank addresses are dropped; dubbed last, highest first.
    auto order = dedupePlayerSources({source(480, true), source(720, false, " "), source(480, false),
                                      source(1080, false), source(720, true), source(1080, false, "http://h/480")});
    QCOMPARE(urlsOf(order), QStringList({"http://h/480", "http://h/1080", "http://h/720d", "http://h/480d"}));
    // Shows that the first entry is the replacement with rank 1080 and not the old 480 source,
    // which had the same address.
    QCOMPARE(order[0].qualityRank, 1080);
}

// Preference 0 asks for 1080, 1 for 720 and 2 for 480; the expected value is an index into the
// list as given.
void TestPlayerSources::preference_data()
{
    QTest::addColumn<QList<int>>("ranks");
    QTest::addColumn<QList<bool>>("dubbed");
    QTest::addColumn<int>("preference");
    QTest::addColumn<int>("expected");
    // An empty list also gives 0, which is no valid index into it, so a caller must check for an
    // empty list before using the result.
    QTest::newRow("empty") << QList<int>() << QList<bool>() << 1 << 0;
    // The only 720 is dubbed and is passed over while there are sources that are not. Among those
    // left, 480 at index 1 is chosen ahead of 1080.
    QTest::newRow("1: dubbed 720 is no candidate")
        << QList<int>{1080, 480, 720} << QList<bool>{false, false, true} << 1 << 1;
    QTest::newRow("0: 1080 first") << QList<int>{720, 1080} << QList<bool>{false, false} << 0 << 1;
    QTest::newRow("2: 480 first") << QList<int>{1080, 720, 480} << QList<bool>{false, false, false} << 2 << 2;
    // 7 is treated as 2, so 480 at index 1 is chosen.
    QTest::newRow("clamped above 2") << QList<int>{1080, 480} << QList<bool>{false, false} << 7 << 1;
    // With nothing but dubbed sources they do become candidates, and preference 1 finds 720 at
    // index 1.
    QTest::newRow("all dubbed") << QList<int>{1080, 720} << QList<bool>{true, true} << 1 << 1;
    QTest::newRow("no listed quality: first") << QList<int>{2160, 360} << QList<bool>{false, false} << 0 << 0;
}

void TestPlayerSources::preference()
{
    QFETCH(QList<int>, ranks);
    QFETCH(QList<bool>, dubbed);
    QFETCH(int, preference);
    QFETCH(int, expected);
    QList<DesktopPlayerSource> list;
    // The two columns run in parallel, so a row needs as many dubbed flags as ranks.
    for (int i = 0; i < ranks.size(); ++i)
        list << source(ranks[i], dubbed[i]);
    QCOMPARE(sourceIndexForQualityPreference(list, preference), expected);
}

void TestPlayerSources::filmSources()
{
    SingleDownloadsData links;
    SingleMovieDownloadItem hd = film("720p", "/media/720.mp4");
    // The item's own time wins over the 7 given in the Context below; the item without a time gets
    // the 7.
    hd.currentTime = 42;
    hd.faSubtitle = QStringLiteral("/media/fa.srt");
    hd.enSubtitle = QStringLiteral("  ");
    hd.subtitleColor = QStringLiteral("#FF0");
    // The dubbed flag stays false here. The subtitle type alone marks the item as dubbed, and its
    // capital letter makes no difference.
    SingleMovieDownloadItem dubbedByType = film("480", "http://h/480.mp4");
    dubbedByType.subtitleType = QStringLiteral("Dubbed");
    // The locked item and the one with a blank address must both disappear from the result.
    links.movieItems = {hd, dubbedByType, film("1080", "http://h/locked.mp4", false, false),
                        film(nullptr, "http://h/x"), film("360", "  ")};
    const auto list = resolvePostSources(links, Context{kBase, std::nullopt, std::nullopt, 7, std::nullopt});
    // Being dubbed weighs more than rank: the 480 source comes after the one with rank 0.
    QCOMPARE(urlsOf(list), QStringList({"http://127.0.0.1:9/api/media/720.mp4", "http://h/x", "http://h/480.mp4"}));
    QCOMPARE(list[0].resumeSeconds, 42);
    QCOMPARE(list[0].faSubtitleUrl, OptionalText("http://127.0.0.1:9/api/media/fa.srt"));
    // A subtitle address of blanks counts as none and is not joined to the base.
    QCOMPARE(list[0].enSubtitleUrl, OptionalText());
    QCOMPARE(list[0].subtitleColor, OptionalText("#FF0"));
    // No quality text: numbered by the sources built before it; its report names that number.
    QCOMPARE(list[1].label, QStringLiteral("کیفیت 3"));
    QCOMPARE(list[1].qualityRank, 0);
    QCOMPARE(reportedQuality(list[1]), 3);
    QCOMPARE(list[1].resumeSeconds, 7);
    QVERIFY(list[2].dubbed);
}

// With no film items, the film's sources come from the qualities of all the seasons together. The
// blank first link is passed over for the next one, the locked 1080 and the 480 without links give
// nothing, and the 1080 of the second season sorts ahead of the 720 of the first.
void TestPlayerSources::filmSourcesFromSeasons()
{
    SingleDownloadsData links;
    links.seasons = {
        SingleSeasonDownloadGroup{QStringLiteral("فصل 1"),
                                  {qualityItem("720", {" ", "http://h/a.mp4"}),
                                   qualityItem("1080", {"http://h/b.mp4"}, false), qualityItem("480", {})}},
        SingleSeasonDownloadGroup{QStringLiteral("فصل 2"), {qualityItem("1080", {"http://h/c.mp4"})}}};
    const auto list = resolvePostSources(links, Context{kBase, std::nullopt, std::nullopt, 0, std::nullopt});
    QCOMPARE(urlsOf(list), QStringList({"http://h/c.mp4", "http://h/a.mp4"}));
}

// These links carry no numbers, so season and part are places counted from 0: season 0 with part 1
// is the second episode of the first season, "s1e2".
void TestPlayerSources::seriesSources_data()
{
    QTest::addColumn<std::optional<qint64>>("season");
    QTest::addColumn<std::optional<qint64>>("part");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("season 0, part 1") << std::optional<qint64>(0) << std::optional<qint64>(1)
                                      << QStringList({"http://h/s1e2-hd", "http://h/s1e2-sd"});
    QTest::newRow("none: first season and episode")
        << std::optional<qint64>() << std::optional<qint64>() << QStringList({"http://h/s1e1-hd", "http://h/s1e1-sd"});
    // A season outside the list falls back to the last one, on either side: both 9 and -1 give the
    // second season. Its 1080 is locked, so only the 720 address is left.
    QTest::newRow("season past the end: the last")
        << std::optional<qint64>(9) << std::optional<qint64>(0) << QStringList({"http://h/s2e1-hd"});
    QTest::newRow("negative season: the last")
        << std::optional<qint64>(-1) << std::optional<qint64>(0) << QStringList({"http://h/s2e1-hd"});
    // The dubbed quality lacks episode 3: it is skipped, never replaced by another episode's link.
    QTest::newRow("episode missing in one quality")
        << std::optional<qint64>(0) << std::optional<qint64>(2) << QStringList({"http://h/s1e3-hd"});
    // A part has no such fallback: place 8 exists in neither quality, so the list is empty.
    QTest::newRow("episode past every quality")
        << std::optional<qint64>(0) << std::optional<qint64>(8) << QStringList();
}

void TestPlayerSources::seriesSources()
{
    QFETCH(std::optional<qint64>, season);
    QFETCH(std::optional<qint64>, part);
    QFETCH(QStringList, expected);
    // The dubbed quality is put first in the season, so the expected order, hd before sd, has to
    // come from sorting.
    SingleSeriesQualityItem dubbed = qualityItem("480p", {"http://h/s1e1-sd", "http://h/s1e2-sd"});
    dubbed.version = QStringLiteral("dubbed");
    SingleSeriesQualityItem hd = qualityItem("720p", {"http://h/s1e1-hd", "http://h/s1e2-hd", "http://h/s1e3-hd"});
    // A link's own subtitle wins over the one of its quality. The second episode gets
    // "/fa-e2.srt", and the first, which has none, gets "/fa-all.srt" from the quality.
    hd.links[1].faSubtitleUrl = QStringLiteral("/fa-e2.srt");
    hd.faSubtitle = QStringLiteral("/fa-all.srt");
    // A time of 0 counts as no time, so the 15 from the Context must show up in each source.
    hd.currentTime = 0;
    SingleDownloadsData links;
    links.seasons = {SingleSeasonDownloadGroup{QStringLiteral("فصل 1"), {dubbed, hd}},
                     SingleSeasonDownloadGroup{QStringLiteral("فصل 2"),
                                               {qualityItem("720", {"http://h/s2e1-hd"}),
                                                qualityItem("1080", {"http://h/s2e1-locked"}, false)}}};
    const auto list = resolveSeriesSources(links, Context{kBase, season, part, 15, std::nullopt});
    QCOMPARE(urlsOf(list), expected);
    for (const auto &s : list) {
        QCOMPARE(s.dubbed, s.url.endsWith(u"-sd"));
        QCOMPARE(s.resumeSeconds, 15);
        if (s.url == u"http://h/s1e2-hd")
            QCOMPARE(s.faSubtitleUrl, OptionalText("http://127.0.0.1:9/api/fa-e2.srt"));
        if (s.url == u"http://h/s1e1-hd")
            QCOMPARE(s.faSubtitleUrl, OptionalText("http://127.0.0.1:9/api/fa-all.srt"));
    }
    // Links without seasons give an empty list for each row, even where the fallback to the last
    // season would apply.
    QVERIFY(resolveSeriesSources(SingleDownloadsData(), Context{kBase, season, part, 0, std::nullopt}).isEmpty());
}

// Three values compete, in this order: the episode's own progress, the quality item's time, and
// the resume point of the links. The first one known is used.
void TestPlayerSources::episodeResumePoint_data()
{
    QTest::addColumn<qint64>("itemTime"); // the quality item's own time (its first episode's)
    QTest::addColumn<qint64>("linksResume"); // the play links' resume point of the title
    QTest::addColumn<std::optional<qint64>>("episodeProgress");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("no progress known: the item's time")
        << qint64(40) << qint64(7) << std::optional<qint64>() << qint64(40);
    QTest::newRow("no progress known, no item time: the links'")
        << qint64(0) << qint64(7) << std::optional<qint64>() << qint64(7);
    QTest::newRow("the episode's own progress") << qint64(40) << qint64(7) << std::optional<qint64>(12) << qint64(12);
    // A progress of 0 is a known value, unlike an absent one. It must not fall through to the
    // item's 40, which would start an unwatched episode in the middle.
    QTest::newRow("never watched: from the start") << qint64(40) << qint64(7) << std::optional<qint64>(0) << qint64(0);
    QTest::newRow("under a second counts as never")
        << qint64(40) << qint64(7) << std::optional<qint64>(-3) << qint64(0);
    // Five seconds above the limit comes back as the limit itself.
    QTest::newRow("bounded") << qint64(0) << qint64(0) << std::optional<qint64>(kMaxSeconds + 5) << kMaxSeconds;
}

void TestPlayerSources::episodeResumePoint()
{
    QFETCH(qint64, itemTime);
    QFETCH(qint64, linksResume);
    QFETCH(std::optional<qint64>, episodeProgress);
    QFETCH(qint64, expected);
    SingleSeriesQualityItem hd = qualityItem("720p", {"http://h/s1e1-hd", "http://h/s1e2-hd"});
    hd.currentTime = itemTime;
    SingleSeriesQualityItem sd = qualityItem("480p", {"http://h/s1e1-sd", "http://h/s1e2-sd"});
    SingleDownloadsData links;
    links.seasons = {SingleSeasonDownloadGroup{QStringLiteral("فصل 1"), {hd, sd}}};
    // Season 0 and part 1 choose the second episode, while the item's time belongs to the first;
    // the rows show when that time still applies.
    const auto list = resolveSeriesSources(links, Context{kBase, 0, 1, linksResume, episodeProgress});
    QCOMPARE(list.size(), 2);
    // The 720 source sorts first, and it is the only one given an item time, so the expected value
    // is checked on it for each row.
    QCOMPARE(list[0].resumeSeconds, expected);
    // The episode's progress is the same for every quality of it.
    if (episodeProgress)
        QCOMPARE(list[1].resumeSeconds, expected);
}

void TestPlayerSources::trailer()
{
    // When both addresses are present the first one wins, and only one source is made. The second
    // is used when the first is absent, and with neither the list is empty.
    const auto fromService = trailerSources(OptionalText("//cdn/t.mp4"), OptionalText("http://h/d.mp4"), kBase);
    QCOMPARE(urlsOf(fromService), QStringList({"https://cdn/t.mp4"}));
    QCOMPARE(fromService[0].label, QStringLiteral("تریلر"));
    QCOMPARE(urlsOf(trailerSources(std::nullopt, OptionalText("http://h/d.mp4"), kBase)),
             QStringList({"http://h/d.mp4"}));
    QVERIFY(trailerSources(std::nullopt, std::nullopt, kBase).isEmpty());
}

QTEST_GUILESS_MAIN(TestPlayerSources)
#include "tst_player_sources.moc"
