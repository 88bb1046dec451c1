/*
 * Checks the archive's result rules on plain values, without a server or a window. Pages of rows
 * are merged into a held list, widths are turned into grid measures, and rows into tile items.
 * Taxonomy data goes through TaxonomyLists::fromTaxonomy, and those lists then decide which
 * selections of an ArchiveFilterState pruneSelections clears and which chips shownOptions offers.
 * The last test depends on order: seed the state, pick a value where the case asks for it, prune,
 * and only then read the values and chips.
 */
#include "features/browse/archive/archive_results.h"

#include <QtTest>

// The archive's result rules: merging pages under the row cap, the grid for a width, a row's tile
// data read from its subtitle, and the chip lists of a taxonomy with the selections it prunes.
Q_DECLARE_METATYPE(std::optional<QString>)
namespace {

// Both ends are included, so rows(39, 45) gives seven rows. Subtitle and poster stay unset because
// merging is judged by post id here.
QList<QueryMediaItem> rows(qint64 from, qint64 to)
{
    QList<QueryMediaItem> out;
    for (qint64 id = from; id <= to; ++id)
        out.append(QueryMediaItem{id, QStringLiteral("t%1").arg(id), std::nullopt, std::nullopt});
    return out;
}

TaxonomySection section(const QString &title, QList<TaxonomyOption> options)
{
    return TaxonomySection{title, std::move(options)};
}

TaxonomyOption option(std::optional<QString> slug, std::optional<QString> name)
{
    return TaxonomyOption{std::move(slug), std::move(name)};
}

// "-" stands for an option without a value, the "all" chip. An option holding an empty string
// would print nothing before the colon, so the two can be told apart.
QString labels(const QList<ArchiveChoiceOption> &options)
{
    QStringList out;
    for (const auto &o : options)
        out << o.value.value_or(QStringLiteral("-")) + u':' + o.label;
    return out.join(u',');
}

} // namespace

class TestArchiveResults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mergeSkipsDuplicatesAndCaps();
    void gridForWidth_data();
    void gridForWidth();
    void tileData_data();
    void tileData();
    void taxonomyLists();
    void pruning();
    void seededValuesOutliveTheTaxonomy_data();
    void seededValuesOutliveTheTaxonomy();
};

void TestArchiveResults::mergeSkipsDuplicatesAndCaps()
{
    using namespace ArchiveResults;
    QList<QueryMediaItem> held = rows(1, 40);
    // Repeats inside the page and rows already held are both skipped.
    QList<QueryMediaItem> page = rows(39, 45);
    page.append(rows(41, 41));
    // Of 39 to 45, the rows 39 and 40 are already held, and the second 41 repeats one from the
    // same page. Five are taken: 41 to 45.
    QCOMPARE(mergePage(held, page), 5);
    QCOMPARE(held.size(), 45);
    QCOMPARE(held.last().postId, 45);
    QVERIFY(hasMoreAfter(5, held.size()));

    // A page of rows all shown already: nothing taken, paging stops.
    QCOMPARE(mergePage(held, rows(1, 40)), 0);
    QVERIFY(!hasMoreAfter(0, held.size()));

    // 1,380 held and 40 new: the 20 oldest go, 1,400 remain, paging stops.
    held = rows(1, 1380);
    // The return value counts the rows taken from the page, not the growth of the list: 40 are
    // taken although the list only grows by 20.
    QCOMPARE(mergePage(held, rows(1381, 1420)), 40);
    QCOMPARE(held.size(), kMaxRows);
    QCOMPARE(held.first().postId, 21);
    QCOMPARE(held.last().postId, 1420);
    // Reaching the cap ends paging even though this page did bring new rows. Otherwise each
    // further page would push out rows from the front.
    QVERIFY(!hasMoreAfter(40, held.size()));
}

void TestArchiveResults::gridForWidth_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("tileWidth");
    // The tile width is what remains after a fixed 24 and 10 for each column after the first,
    // split evenly. For 400 that is 356 / 3, about 118.7.
    QTest::newRow("400") << 400.0 << 3 << (400.0 - 24 - 20) / 3;
    QTest::newRow("1000") << 1000.0 << 5 << (1000.0 - 24 - 40) / 5;
    QTest::newRow("2000") << 2000.0 << 7 << (2000.0 - 24 - 60) / 7;
    // With no width the grid keeps three columns and divides 1 instead of a negative remainder, so
    // tile sizes stay above zero.
    QTest::newRow("0") << 0.0 << 3 << 1.0 / 3;
}

void TestArchiveResults::gridForWidth()
{
    QFETCH(double, width);
    QFETCH(int, columns);
    QFETCH(double, tileWidth);
    const auto g = ArchiveResults::GridLayout::forWidth(width);
    QCOMPARE(g.columns, columns);
    QCOMPARE(g.tileWidth, tileWidth);
    QCOMPARE(g.posterHeight, tileWidth * 150 / 94);
    QCOMPARE(g.rowHeight, g.posterHeight + 34);
    // One item more than two full rows needs a third row, so there are three row heights and two
    // gaps of 14. At width 400 a row is about 223.4 high and the content about 724.1. QCOMPARE
    // allows for rounding in doubles.
    QCOMPARE(g.contentHeight(2 * columns + 1), 6 + 3 * g.rowHeight + 2 * 14 + 20);
}

// "none" in the expected columns means the optional must be unset.
void TestArchiveResults::tileData_data()
{
    QTest::addColumn<std::optional<QString>>("subtitle");
    QTest::addColumn<QString>("rating");
    QTest::addColumn<QString>("year");
    const auto s = [](const char *t) { return std::optional<QString>(QString::fromUtf8(t)); };
    QTest::newRow("both") << s("سال: 2010   IMDB: 8.8") << "8.8/10"
                          << "2010";
    QTest::newRow("rating only") << s("IMDB: 7.5") << "7.5/10"
                                 << "none";
    QTest::newRow("no subtitle") << std::optional<QString>() << "none"
                                 << "none";
    // Persian digits come out as ASCII ones, and the spaces around the colon may vary.
    QTest::newRow("Persian digits") << s("سال : ۱۳۹۹ IMDB:۶.۴") << "6.4/10"
                                    << "1399";
    QTest::newRow("Arabic-Indic digits are not read") << s("سال: ٢٠١٠ IMDB: ٧") << "none"
                                                      << "none";
    QTest::newRow("lower-case imdb is not read") << s("imdb: 7") << "none"
                                                 << "none";
}

void TestArchiveResults::tileData()
{
    QFETCH(std::optional<QString>, subtitle);
    QFETCH(QString, rating);
    QFETCH(QString, year);
    // The poster address has blanks on both sides to show that it is trimmed. The tile's id is the
    // post id with "archive-" before it, while postId keeps the number.
    const QueryMediaItem row{77, QStringLiteral("تلقین"), subtitle, QStringLiteral("  http://x/p.png ")};
    const HomeMediaItem item = ArchiveResults::toHomeMediaItem(row);
    QCOMPARE(item.id, QStringLiteral("archive-77"));
    QCOMPARE(item.postId, std::optional<qint64>(77));
    QCOMPARE(item.posterUrl, QStringLiteral("http://x/p.png"));
    QCOMPARE(item.ratingText.value_or(QStringLiteral("none")), rating);
    QCOMPARE(item.releaseYear.value_or(QStringLiteral("none")), year);
    QVERIFY(!item.genre && !item.faName && !item.description);
}

void TestArchiveResults::taxonomyLists()
{
    using ArchiveResults::TaxonomyLists;
    // Before any taxonomy has arrived, each section tested here already has a built-in title or
    // its "all" chip.
    const TaxonomyLists start;
    QCOMPARE(start.title(ArchiveTaxSection::category), QStringLiteral("دسته\u200Cبندی"));
    QCOMPARE(labels(start.optionsOf(ArchiveTaxSection::language)), QStringLiteral("-:همه"));

    TaxonomyData data;
    // Only the first option survives. Its slug is trimmed, the second repeats that slug and loses
    // to the first name, the third has no slug, and the fourth has a blank name. The blank section
    // title falls back to the built-in one.
    data.category = section(QStringLiteral("  "),
                            {option(QStringLiteral(" movies "), QStringLiteral("فیلم")),
                             option(QStringLiteral("movies"), QStringLiteral("دوباره")),
                             option(std::nullopt, QStringLiteral("بی‌نشان")),
                             option(QStringLiteral("series"), QStringLiteral(" "))});
    // Genres use the name as their value, not the slug. The first option is therefore valid
    // without a slug, the second counts as its duplicate despite slug "x", and the third has no
    // name to use.
    data.genre =
        section(QStringLiteral(" ژانرها "),
                {option(std::nullopt, QStringLiteral(" اکشن ")), option(QStringLiteral("x"), QStringLiteral("اکشن")),
                 option(QStringLiteral("y"), std::nullopt)});
    const TaxonomyLists lists = TaxonomyLists::fromTaxonomy(data);
    QCOMPARE(lists.title(ArchiveTaxSection::category), QStringLiteral("دسته\u200Cبندی"));
    QCOMPARE(lists.title(ArchiveTaxSection::genre), QStringLiteral("ژانرها"));
    QCOMPARE(lists.title(ArchiveTaxSection::country), QStringLiteral("کشور"));
    QCOMPARE(labels(lists.optionsOf(ArchiveTaxSection::category)), QStringLiteral("-:همه,movies:فیلم"));
    QCOMPARE(labels(lists.optionsOf(ArchiveTaxSection::genre)), QStringLiteral("-:همه,اکشن:اکشن"));
    QCOMPARE(labels(lists.optionsOf(ArchiveTaxSection::genreSeries)), QStringLiteral("-:همه"));
}

void TestArchiveResults::pruning()
{
    TaxonomyData data;
    data.category = section(QString(), {option(QStringLiteral("movies"), QStringLiteral("فیلم"))});
    data.country = section(QString(), {option(std::nullopt, QStringLiteral("ایران"))});
    const auto lists = ArchiveResults::TaxonomyLists::fromTaxonomy(data);

    ArchiveFilterState state;
    state.filters.categorySlug = QStringLiteral("korean_series");
    state.filters.country = QStringLiteral("ایران");
    state.filters.genre = QStringLiteral("درام");
    // An optional that holds an empty string, which is not the same as nullopt. Pruning leaves it
    // alone although no list contains it.
    state.filters.language = QString();
    QVERIFY(ArchiveResults::pruneSelections(state, lists));
    // The slug is not listed and the taxonomy has no genre section, so both are cleared. These
    // values were assigned directly, not seeded, so nothing keeps them.
    QCOMPARE(state.filters.categorySlug, std::optional<QString>());
    QCOMPARE(state.filters.genre, std::optional<QString>());
    QCOMPARE(state.filters.country, std::optional<QString>(QStringLiteral("ایران")));
    QCOMPARE(state.filters.language, std::optional<QString>(QString()));
    // A second pass finds nothing to clear and must report no change.
    QVERIFY(!ArchiveResults::pruneSelections(state, lists));
}

// A value that came with a launch seed stays applied when a taxonomy without it arrives, with a
// chip of its own; one picked from a sheet is pruned.
void TestArchiveResults::seededValuesOutliveTheTaxonomy_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("shownSection");
    QTest::addColumn<std::optional<QString>>("kept");
    QTest::addColumn<QString>("chips");
    const auto category = int(ArchiveTaxSection::category);
    const auto genre = int(ArchiveTaxSection::genre);
    const auto country = int(ArchiveTaxSection::country);
    // The kept value gets its chip right after "all", ahead of the taxonomy's own. Its label is
    // the value itself, as no listed option supplies a name.
    QTest::newRow("a rail's preset category")
        << "preset" << category << std::optional<QString>(QStringLiteral("korean_series"))
        << "-:همه,korean_series:korean_series,movies:فیلم";
    QTest::newRow("a title page's genre")
        << "genre" << genre << std::optional<QString>(QStringLiteral("وسترن")) << "-:همه,وسترن:وسترن,اکشن:اکشن";
    QTest::newRow("a country in a rail's raw parameters")
        << "raw" << country << std::optional<QString>(QStringLiteral("هند")) << "-:همه,هند:هند,ایران:ایران";
    QTest::newRow("picked from the sheet") << "picked" << genre << std::optional<QString>() << "-:همه,اکشن:اکشن";
    QTest::newRow("seeded, then another value picked")
        << "seededThenPicked" << genre << std::optional<QString>() << "-:همه,اکشن:اکشن";
}

void TestArchiveResults::seededValuesOutliveTheTaxonomy()
{
    QFETCH(QString, how);
    QFETCH(int, shownSection);
    QFETCH(std::optional<QString>, kept);
    QFETCH(QString, chips);
    TaxonomyData data;
    data.category = section(QString(), {option(QStringLiteral("movies"), QStringLiteral("فیلم"))});
    data.genre = section(QString(), {option(std::nullopt, QStringLiteral("اکشن"))});
    data.country = section(QString(), {option(std::nullopt, QStringLiteral("ایران"))});
    const auto lists = ArchiveResults::TaxonomyLists::fromTaxonomy(data);

    ArchiveFilterState state;
    ArchiveLaunchSeed seed = ArchiveLaunchSeed::cleared();
    if (how == "preset") {
        seed.categorySlug = QStringLiteral("korean_series");
        seed.section = ArchiveSeedSection::category;
    } else if (how == "raw") {
        // Key and value are matched by position in the two arrays. No section is set in this seed,
        // yet the state must end up on the country section.
        seed.rawParamsJson = QStringLiteral(R"({"meta_key":["country"],"meta_value":["هند"]})");
    } else {
        // Shared by the "genre", "picked" and "seededThenPicked" cases; the last two change the
        // state further below.
        seed.genre = QStringLiteral("وسترن");
        seed.section = ArchiveSeedSection::genre;
    }
    state.applyLaunchSeed(seed);
    if (how == "picked") {
        // The reset drops the seeded genre but leaves the genre section current, so the selection
        // below is still a genre and counts as picked.
        state.resetFilters();
        // Picked while an older taxonomy listed it.
        QVERIFY(state.applySectionSelection(QStringLiteral("درام")));
    } else if (how == "seededThenPicked") {
        // The pick replaces the seeded value and its protection with it. After pruning neither
        // value may remain, nor a chip for the seeded one.
        QVERIFY(state.applySectionSelection(QStringLiteral("درام")));
    }
    QCOMPARE(state.section, ArchiveTaxSection(shownSection));
    // Pruning must report a change exactly when no value is expected to be kept. It also has to
    // run before the two checks below, which read the state it leaves.
    QCOMPARE(ArchiveResults::pruneSelections(state, lists), !kept);
    // taxonomyValues() is indexed by the section enum's number, and it must also give the country
    // that came in through raw parameters.
    QCOMPARE(state.taxonomyValues()[size_t(shownSection)], kept);
    QCOMPARE(labels(ArchiveResults::shownOptions(lists, state)), chips);
}

QTEST_GUILESS_MAIN(TestArchiveResults)
#include "tst_archive_results.moc"
