// An episode picked from the episode list plays its own file: the list and the play links are read
// from the same "/PlayLinks" answer, and the player finds the episode's links by the numbers the
// list gives, whether the answer counts from 1, from 0, with gaps, or gives plain lists.
#include "features/player/services/player_sources.h"
#include "core/services/title/single_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

struct SingleServiceProbe
{
    static SingleSeriesEpisodesData episodes(const QString &body)
    {
        return SingleService::_parseSeriesEpisodesPayload(body);
    }
    static SingleDownloadsData playLinks(const QString &body)
    {
        return SingleService::_parsePlayLinksPayload(body, QStringLiteral("series"));
    }
};

namespace {

const QString kBase = QStringLiteral("http://127.0.0.1:9/");

using Keys = QList<int>;

// One episode's qualities; the address names the season and episode it belongs to.
QJsonObject episodeNode(int season, int episode)
{
    const QString file = QStringLiteral("http://h/%1-%2").arg(season).arg(episode);
    QJsonObject hd{{"quality", 720}};
    hd.insert(QStringLiteral("link"), QString(file + QStringLiteral("-hd.mp4")));
    QJsonObject sd{{"quality", "480"}, {"type", "dubbed"}};
    sd.insert(QStringLiteral("link"), QString(file + QStringLiteral("-sd.mp4")));
    return QJsonObject{{"qualities", QJsonArray{hd, sd}}};
}

// Season keys as the answer spells them, each with the season number it stands for.
using SeasonKeys = QList<std::pair<QString, int>>;

// Seasons under the given keys, each with episodes keyed by the given numbers; as lists
// (positions) when the keys are none.
QString answer(const std::optional<SeasonKeys> &seasons, const std::optional<Keys> &episodes, int seasonCount = 2,
               int episodeCount = 3)
{
    const auto keysOr = [](const std::optional<Keys> &keys, int count) {
        if (keys)
            return *keys;
        Keys positions;
        for (int i = 0; i < count; ++i)
            positions << i;
        return positions;
    };
    SeasonKeys seasonKeys;
    if (seasons) {
        seasonKeys = *seasons;
    } else {
        for (int s = 0; s < seasonCount; ++s)
            seasonKeys.append({QString::number(s), s});
    }
    QJsonObject seasonsByKey;
    QJsonArray seasonList;
    for (const auto &[key, s] : seasonKeys) {
        QJsonObject byKey;
        QJsonArray list;
        for (const int e : keysOr(episodes, episodeCount)) {
            byKey.insert(QString::number(e), episodeNode(s, e));
            list.append(episodeNode(s, e));
        }
        const QJsonObject season{{"seasonTitle", QJsonValue(QStringLiteral("فصل %1").arg(s))},
                                 {"episodes", episodes ? QJsonValue(byKey) : QJsonValue(list)}};
        seasonsByKey.insert(key, season);
        seasonList.append(season);
    }
    const QJsonValue data = seasons ? QJsonValue(seasonsByKey) : QJsonValue(seasonList);
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"status", true}, {"data", data}}).toJson(QJsonDocument::Compact));
}

// Seasons keyed by their numbers.
QString answer(const Keys &seasons, const std::optional<Keys> &episodes, int episodeCount = 3)
{
    SeasonKeys keys;
    for (const int s : seasons)
        keys.append({QString::number(s), s});
    return answer(keys, episodes, int(seasons.size()), episodeCount);
}

// One season whose episodes are the answer's top-level keys.
QString oneSeasonAnswer(const Keys &episodes)
{
    QJsonObject byKey;
    for (const int e : episodes)
        byKey.insert(
            QString::number(e),
            QJsonObject{{"link", QJsonValue(QStringLiteral("http://h/0-%1-hd.mp4").arg(e))}, {"quality", 720}});
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"status", true}, {"data", byKey}}).toJson(QJsonDocument::Compact));
}

} // namespace

class TestPlayerEpisodeLinks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyListedEpisodePlaysItsOwnFile_data();
    void everyListedEpisodePlaysItsOwnFile();
    void episodeMissingFromTheLinksPlaysNothing_data();
    void episodeMissingFromTheLinksPlaysNothing();
};

void TestPlayerEpisodeLinks::everyListedEpisodePlaysItsOwnFile_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("episodes"); // season:episode as the list gives them
    QTest::newRow("keys from 1") << answer(Keys{1, 2}, Keys{1, 2, 3})
                                 << QStringList{"1:1", "1:2", "1:3", "2:1", "2:2", "2:3"};
    QTest::newRow("keys from 0") << answer(Keys{0, 1}, Keys{0, 1}) << QStringList{"0:0", "0:1", "1:0", "1:1"};
    QTest::newRow("keys with gaps") << answer(Keys{2, 5}, Keys{3, 7, 10})
                                    << QStringList{"2:3", "2:7", "2:10", "5:3", "5:7", "5:10"};
    QTest::newRow("lists: positions") << answer(std::optional<SeasonKeys>(), std::nullopt, 2, 2)
                                      << QStringList{"0:0", "0:1", "1:0", "1:1"};
    QTest::newRow("numbered seasons, listed episodes")
        << answer(Keys{1, 3}, std::nullopt, 2) << QStringList{"1:0", "1:1", "3:0", "3:1"};
    // Season keys are read by one rule for the list and the links: numbers in any form, and words
    // with a number ("season 1", "S03", "فصل ۵").
    QTest::newRow("keys: season 1, season 2")
        << answer(SeasonKeys{{"season 1", 1}, {"season 2", 2}}, Keys{1, 2}) << QStringList{"1:1", "1:2", "2:1", "2:2"};
    QTest::newRow("keys: S03, S01") << answer(SeasonKeys{{"S03", 3}, {"S01", 1}}, Keys{1, 2})
                                    << QStringList{"1:1", "1:2", "3:1", "3:2"};
    QTest::newRow("keys: Season_4, فصل ۵, s 6")
        << answer(SeasonKeys{{"Season_4", 4}, {"فصل ۵", 5}, {" s 6 ", 6}}, Keys{1}) << QStringList{"4:1", "5:1", "6:1"};
    QTest::newRow("keys: season 0, listed episodes")
        << answer(SeasonKeys{{"season 0", 0}, {"season 1", 1}}, std::nullopt, 2, 2)
        << QStringList{"0:0", "0:1", "1:0", "1:1"};
    QTest::newRow("keys: numbers with blanks, Persian digits, zeros")
        << answer(SeasonKeys{{" 1 ", 1}, {"۲", 2}, {"03", 3}}, Keys{1}) << QStringList{"1:1", "2:1", "3:1"};
    QTest::newRow("keys: words and numbers")
        << answer(SeasonKeys{{"2", 2}, {"season 1", 1}}, Keys{1}) << QStringList{"1:1", "2:1"};
    // A key without a number stands at its place among the sorted keys, in the list and the links.
    QTest::newRow("keys: a word without a number")
        << answer(SeasonKeys{{"3", 3}, {"specials", 1}}, Keys{1}) << QStringList{"1:1", "3:1"};
    QTest::newRow("one season keyed by episode") << oneSeasonAnswer(Keys{1, 2, 4}) << QStringList{"0:1", "0:2", "0:4"};
}

void TestPlayerEpisodeLinks::everyListedEpisodePlaysItsOwnFile()
{
    QFETCH(QString, body);
    QFETCH(QStringList, episodes);
    const SingleSeriesEpisodesData list = SingleServiceProbe::episodes(body);
    const SingleDownloadsData links = SingleServiceProbe::playLinks(body);
    QStringList listed;
    for (const SingleSeriesEpisode &e : list.episodes)
        listed << QStringLiteral("%1:%2").arg(e.season).arg(e.episode);
    QCOMPARE(listed, episodes);
    for (const SingleSeriesEpisode &e : list.episodes) {
        const auto sources = PlayerSources::resolveSeriesSources(
            links, PlayerSources::Context{kBase, e.season, e.episode, 0, std::nullopt});
        QVERIFY2(!sources.isEmpty(), qPrintable(listed.join(u' ')));
        const QString file = QStringLiteral("http://h/%1-%2-").arg(e.season).arg(e.episode);
        for (const DesktopPlayerSource &source : sources)
            QVERIFY2(source.url.startsWith(file), qPrintable(source.url + QStringLiteral(" for ") + file));
    }
}

void TestPlayerEpisodeLinks::episodeMissingFromTheLinksPlaysNothing_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("seasons");
    QTest::addColumn<QStringList>("missing"); // season:episode the links do not hold
    QTest::addColumn<QString>("first"); // the file played without an episode
    QTest::newRow("numbered") << answer(Keys{1, 2}, Keys{1, 2}) << 2 << QStringList{"3:1", "0:1", "2:3", "2:0"}
                              << QStringLiteral("http://h/1-1-");
    // A season keyed by a word that holds episode 1 only: episode 2 of it plays nothing, and
    // neither does its episode 1 under another season.
    QTest::newRow("keyed by a word") << answer(SeasonKeys{{"S02", 2}}, Keys{1}) << 1
                                     << QStringList{"2:2", "2:0", "0:1", "1:1", "3:1"}
                                     << QStringLiteral("http://h/2-1-");
}

void TestPlayerEpisodeLinks::episodeMissingFromTheLinksPlaysNothing()
{
    // Numbered links: a season or an episode they do not hold gives no source, never another
    // episode's file (neither the last season nor a quality's first link).
    QFETCH(QString, body);
    QFETCH(int, seasons);
    QFETCH(QStringList, missing);
    QFETCH(QString, first);
    const SingleDownloadsData links = SingleServiceProbe::playLinks(body);
    QCOMPARE(links.seasons.size(), seasons);
    for (const QString &pair : missing) {
        const qint64 season = pair.section(u':', 0, 0).toLongLong();
        const qint64 part = pair.section(u':', 1, 1).toLongLong();
        const auto sources =
            PlayerSources::resolveSeriesSources(links, PlayerSources::Context{kBase, season, part, 0, std::nullopt});
        QVERIFY2(sources.isEmpty(), qPrintable(QStringLiteral("%1 gave %2").arg(pair).arg(sources.size())));
    }
    // Without an episode, the first season's first episode.
    const auto played = PlayerSources::resolveSeriesSources(
        links, PlayerSources::Context{kBase, std::nullopt, std::nullopt, 0, std::nullopt});
    QVERIFY(!played.isEmpty());
    QVERIFY2(played.first().url.startsWith(first), qPrintable(played.first().url));
}

QTEST_GUILESS_MAIN(TestPlayerEpisodeLinks)
#include "tst_player_episode_links.moc"
