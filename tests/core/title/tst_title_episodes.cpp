// The episode play starts from, the season the episodes sheet shows first, and what an episode
// tile reads, over small episode lists written as "season.episode:seconds:percent".
#include "episode_grid_rows.h"
#include "features/title/title_episodes.h"

#include <QtTest>

using namespace TitleEpisodes;

namespace {

// "1.2:300:0" is season 1, episode 2, 300 s watched, 0 %.
SingleSeriesEpisode episodeOf(const QString &text)
{
    // Parts that are left out read as 0: value() gives an empty string past the end of the list,
    // and toLongLong() turns that into 0. So "3.9" is season 3, episode 9 with 0 seconds and 0
    // percent.
    SingleSeriesEpisode e;
    const QStringList parts = text.split(u':');
    const QStringList numbers = parts.value(0).split(u'.');
    e.season = numbers.value(0).toLongLong();
    e.episode = numbers.value(1).toLongLong();
    e.currentSeconds = parts.value(1).toLongLong();
    e.percent = parts.value(2).toLongLong();
    return e;
}

QList<SingleSeriesEpisode> listOf(const QString &texts)
{
    QList<SingleSeriesEpisode> out;
    // Skipping empty parts makes "" an empty list; without it the empty text would come out as one
    // episode 0.0, and the rows for an empty list would test something else.
    for (const QString &text : texts.split(u' ', Qt::SkipEmptyParts))
        out.append(episodeOf(text));
    return out;
}

QString keyOf(const std::optional<SingleSeriesEpisode> &e)
{
    return e ? QString::number(e->season) + u'.' + QString::number(e->episode) : QStringLiteral("none");
}

} // namespace

class TestTitleEpisodes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void chooseEpisode_data()
    {
        QTest::addColumn<QString>("episodes");
        QTest::addColumn<QString>("played");
        // Season counts before episode number, and list order does not matter: 0.5 has the highest
        // episode number, but 1.1 is in the highest season and wins although 1.0 is listed after
        // it.
        QTest::newRow("no progress: last season's last episode") << "0.0 1.1 1.0 0.5"
                                                                 << "1.1";
        // 30 seconds at 0 percent win over 80 percent with no seconds, so percentages decide when
        // no episode has a position.
        QTest::newRow("position beats a higher percentage elsewhere") << "0.1:30:0 2.0:0:80"
                                                                      << "0.1";
        QTest::newRow("more seconds wins from an earlier season") << "0.3:500:0 1.0:100:0"
                                                                  << "0.3";
        QTest::newRow("equal positions: later season") << "0.1:100:0 1.0:100:0 0.9:100:0"
                                                       << "1.0";
        QTest::newRow("equal positions and season: later episode") << "1.0:100:0 1.2:100:0 1.1:100:0"
                                                                   << "1.2";
        QTest::newRow("percentages only: the highest") << "0.0:0:40 0.1:0:70 1.0:0:20"
                                                       << "0.1";
        // Falling back to the last episode needs a list without any progress; 5 percent on 0.0 is
        // enough to keep 3.9 from being chosen.
        QTest::newRow("progress beats the last episode") << "0.0:0:5 3.9"
                                                         << "0.0";
        QTest::newRow("full tie keeps the first") << "1.1:50:0 1.1:50:0"
                                                  << "1.1";
        QTest::newRow("empty list") << ""
                                    << "none";
    }
    void chooseEpisode()
    {
        QFETCH(QString, episodes);
        QFETCH(QString, played);
        QCOMPARE(keyOf(chooseEpisodeToPlay(listOf(episodes))), played);
    }

    // Percent 0 counts as no progress for the first season; linePercent reads the percentage.
    void initialSeason_data()
    {
        QTest::addColumn<QString>("episodes");
        QTest::addColumn<int>("current"); // -1: none given
        QTest::addColumn<int>("season"); // -1: none
        QTest::newRow("current season exists") << "0.0:0:100 1.0 2.0" << 1 << 1;
        // Season 7 is not in the list, so progress decides: season 1 with 10 percent is taken over
        // season 0 with 100, as the later season counts here and not the higher percentage.
        QTest::newRow("current season missing: latest progress") << "0.0:0:100 1.0:0:10 2.0" << 7 << 1;
        QTest::newRow("no current, no progress: highest") << "0.0 2.1 1.0" << -1 << 2;
        QTest::newRow("empty") << "" << 0 << -1;
    }
    void initialSeason()
    {
        QFETCH(QString, episodes);
        QFETCH(int, current);
        QFETCH(int, season);
        // The function is given the list in sorted order. A negative current stands for no season,
        // because season 0 is a real one, and a missing result is turned back into -1 the same
        // way.
        const auto got = resolveInitialSeason(sortedEpisodes(listOf(episodes)),
                                              current < 0 ? std::nullopt : std::optional<qint64>(current));
        QCOMPARE(got ? int(*got) : -1, season);
    }

    // The status chip and the caption. The current episode's chip wins; its caption still tells how
    // much was watched (in full at 90 % and more), and nothing before any progress.
    void tileTexts_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<EpisodeStatus>("status");
        // 89 and 90 lie on the two sides of the limit for a watched episode. From 90 on the
        // caption drops the number, so 140 does not show up as a percentage.
        QTest::newRow("89 %") << 89 << false << "ادامه پخش"
                              << "%89 مشاهده شده" << EpisodeStatus::inProgress;
        QTest::newRow("90 %") << 90 << false << "دیده شده"
                              << "مشاهده کامل" << EpisodeStatus::completed;
        QTest::newRow("not started") << 0 << false << "آماده پخش"
                                     << "هنوز پخش نشده" << EpisodeStatus::ready;
        QTest::newRow("over 100") << 140 << false << "دیده شده"
                                  << "مشاهده کامل" << EpisodeStatus::completed;
        QTest::newRow("current and watched") << 100 << true << "در حال پخش"
                                             << "مشاهده کامل" << EpisodeStatus::current;
        QTest::newRow("current at 90 %") << 90 << true << "در حال پخش"
                                         << "مشاهده کامل" << EpisodeStatus::current;
        QTest::newRow("current at 89 %") << 89 << true << "در حال پخش"
                                         << "%89 مشاهده شده" << EpisodeStatus::current;
        QTest::newRow("current, half watched") << 45 << true << "در حال پخش"
                                               << "%45 مشاهده شده" << EpisodeStatus::current;
        // At 0 percent a current episode has an empty caption, while one that is not current reads
        // the text of the "not started" row.
        QTest::newRow("current, not started") << 0 << true << "در حال پخش"
                                              << "" << EpisodeStatus::current;
    }
    void tileTexts()
    {
        QFETCH(int, percent);
        QFETCH(bool, current);
        QFETCH(QString, chip);
        QFETCH(QString, caption);
        QFETCH(EpisodeStatus, status);
        SingleSeriesEpisode e;
        e.percent = percent;
        QCOMPARE(episodeStatus(e, current), status);
        QCOMPARE(statusText(status), chip);
        QCOMPARE(progressCaption(e, current), caption);
    }

    // The rows come from a shared helper, which has to supply int columns named width and columns
    // for the fetches in gridColumns().
    void gridColumns_data() { EpisodeGridRows::addGridColumnRows(EpisodeGridRows::Widths::everyEdge); }
    void gridColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(TitleEpisodes::gridColumns(width), columns);
    }

    // Numbers are shown plus one; a blank season title falls back to the season's number; the
    // season title is isolated in the line.
    void texts()
    {
        SingleSeriesEpisode e = episodeOf(QStringLiteral("1.4"));
        QCOMPARE(episodeTitle(e), QStringLiteral("قسمت 5"));
        // The marks U+2068 and U+2069 keep the season title's own direction from reordering the
        // bullet and the episode number. Counted from 0, season 1 and episode 4 read as 2 and 5.
        QCOMPARE(episodeLine(e), QStringLiteral("\u2068فصل 2\u2069 • قسمت 5"));
        e.seasonTitle = QStringLiteral("  Season Two ");
        e.displayTitle = QStringLiteral(" Pilot ");
        QCOMPARE(episodeTitle(e), QStringLiteral("Pilot"));
        QCOMPARE(episodeLine(e), QStringLiteral("\u2068Season Two\u2069 • قسمت 5"));
        QCOMPARE(displaySeasonTitleForEpisodes({}, 2), QStringLiteral("فصل 3"));
        // The key is built from the stored numbers and ignores titles and the shift by one, so it
        // stays 1:4 for an episode numbered 5 on the page.
        QCOMPARE(pickKey(e), QStringLiteral("1:4"));
        QCOMPARE(sheetSummary(12, 2), QStringLiteral("12 قسمت در 2 فصل. یک قسمت را برای پخش انتخاب کنید."));
        QCOMPARE(sheetSummary(0, 0),
                 QStringLiteral(
                     "فصل و قسمت‌های این عنوان همینجا نمایش داده می‌شود."));
        QCOMPARE(sheetTitle(QStringLiteral("  ")), QStringLiteral("انتخاب قسمت"));
    }

    // Numbers counted from 0 are shown plus one; keys the service counts from 1 are shown as they
    // are, so "قسمت 1" carries the badge 1.
    void numbering_data()
    {
        QTest::addColumn<QString>("all");
        QTest::addColumn<QString>("season");
        QTest::addColumn<QString>("line"); // of the season's first episode
        QTest::newRow("positions from 0") << "0.0 0.1 1.0"
                                          << "0.0 0.1"
                                          << "\u2068فصل 1\u2069 • قسمت 1";
        QTest::newRow("keys from 1") << "1.1 1.2 2.1"
                                     << "1.1 1.2"
                                     << "\u2068فصل 1\u2069 • قسمت 1";
        // The shift is decided separately for seasons and episodes. The whole list holds a season
        // 0, so season 1 reads as 2; the season's own list, just 1.1, could not show that. Its
        // episodes start at 1 and keep their number.
        QTest::newRow("seasons from 0, episodes from 1") << "0.1 0.2 1.1"
                                                         << "1.1"
                                                         << "\u2068فصل 2\u2069 • قسمت 1";
    }
    void numbering()
    {
        QFETCH(QString, all);
        QFETCH(QString, season);
        QFETCH(QString, line);
        const QList<SingleSeriesEpisode> seasonEpisodes = listOf(season);
        const Numbering n = numberingOf(listOf(all), seasonEpisodes);
        QCOMPARE(episodeLine(seasonEpisodes.first(), n), line);
        // The expected title is the tail of the line from the episode word on; the season part
        // uses another word, so indexOf() does not stop there.
        QCOMPARE(episodeTitle(seasonEpisodes.first(), n), line.mid(line.indexOf(u"قسمت")));
    }
};

QTEST_GUILESS_MAIN(TestTitleEpisodes)
#include "tst_title_episodes.moc"
