// An episode picked from the episode list plays its own file: the list and the play links are read
// from the same "/PlayLinks" answer, and the player finds the episode's links by the numbers the
// list gives, whether the answer counts from 1, from 0, with gaps, or gives plain lists.
#include "features/player/services/player_sources.h"
#include "features/title/services/single_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

struct SingleServiceProbe
{
    static SingleSeriesEpisodesData episodes(const QString &body) { return SingleService::_parseSeriesEpisodesPayload(body); }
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

// Seasons keyed by the given numbers, each with episodes keyed by the given numbers; as lists
// (positions) when the keys are none.
QString answer(const std::optional<Keys> &seasons, const std::optional<Keys> &episodes, int seasonCount = 2,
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
    QJsonObject seasonsByKey;
    QJsonArray seasonList;
    for (const int s : keysOr(seasons, seasonCount)) {
        QJsonObject byKey;
        QJsonArray list;
        for (const int e : keysOr(episodes, episodeCount)) {
            byKey.insert(QString::number(e), episodeNode(s, e));
            list.append(episodeNode(s, e));
        }
        const QJsonObject season{{"seasonTitle", QJsonValue(QStringLiteral("فصل %1").arg(s))},
                                 {"episodes", episodes ? QJsonValue(byKey) : QJsonValue(list)}};
        seasonsByKey.insert(QString::number(s), season);
        seasonList.append(season);
    }
    const QJsonValue data = seasons ? QJsonValue(seasonsByKey) : QJsonValue(seasonList);
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"status", true}, {"data", data}}).toJson(QJsonDocument::Compact));
}

// One season whose episodes are the answer's top-level keys.
QString oneSeasonAnswer(const Keys &episodes)
{
    QJsonObject byKey;
    for (const int e : episodes)
        byKey.insert(QString::number(e), QJsonObject{{"link", QJsonValue(QStringLiteral("http://h/0-%1-hd.mp4").arg(e))},
                                                     {"quality", 720}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"status", true}, {"data", byKey}}).toJson(QJsonDocument::Compact));
}

} // namespace

class TestPlayerEpisodeLinks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyListedEpisodePlaysItsOwnFile_data();
    void everyListedEpisodePlaysItsOwnFile();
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
    QTest::newRow("lists: positions") << answer(std::nullopt, std::nullopt, 2, 2)
                                      << QStringList{"0:0", "0:1", "1:0", "1:1"};
    QTest::newRow("numbered seasons, listed episodes") << answer(Keys{1, 3}, std::nullopt, 2, 2)
                                                       << QStringList{"1:0", "1:1", "3:0", "3:1"};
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
        const auto sources =
            PlayerSources::resolveSeriesSources(links, PlayerSources::Context{kBase, e.season, e.episode, 0, std::nullopt});
        QVERIFY2(!sources.isEmpty(), qPrintable(listed.join(u' ')));
        const QString file = QStringLiteral("http://h/%1-%2-").arg(e.season).arg(e.episode);
        for (const DesktopPlayerSource &source : sources)
            QVERIFY2(source.url.startsWith(file), qPrintable(source.url + QStringLiteral(" for ") + file));
    }
}

void TestPlayerEpisodeLinks::episodeMissingFromTheLinksPlaysNothing()
{
    // Numbered links: a season or an episode they do not hold gives no source, never another
    // episode's file (neither the last season nor a quality's first link).
    const SingleDownloadsData links = SingleServiceProbe::playLinks(answer(Keys{1, 2}, Keys{1, 2}));
    QCOMPARE(links.seasons.size(), 2);
    for (const auto &[season, part] : {std::pair{3, 1}, std::pair{0, 1}, std::pair{2, 3}, std::pair{2, 0}}) {
        const auto sources = PlayerSources::resolveSeriesSources(links, PlayerSources::Context{kBase, season, part, 0, std::nullopt});
        QVERIFY2(sources.isEmpty(), qPrintable(QStringLiteral("%1:%2 gave %3").arg(season).arg(part).arg(sources.size())));
    }
    // Without an episode, the first season's first episode.
    const auto first = PlayerSources::resolveSeriesSources(links, PlayerSources::Context{kBase, std::nullopt, std::nullopt, 0, std::nullopt});
    QVERIFY(!first.isEmpty());
    QVERIFY(first.first().url.startsWith(QStringLiteral("http://h/1-1-")));
}

QTEST_GUILESS_MAIN(TestPlayerEpisodeLinks)
#include "tst_player_episode_links.moc"
