/*
 * Runs table-driven checks that turn an ArchiveFilterState into an ordered list of key and value
 * pairs and compare the result as one flat string, so a missing, extra or misplaced entry fails
 * alike. States are filled either field by field or through an ArchiveLaunchSeed, and
 * ArchiveQuery::buildQueryMap turns both kinds into the map. The later tests carry that map
 * further, first into a URL from TarvioApiClient::buildUri and then through DesktopApiService to a
 * scripted local server, and expect the decoded items to equal the map they began with. Each test
 * builds its own state, so none depends on another having run.
 */
#include "core/network/tarvio_api_client.h"
#include "features/browse/archive/archive_query.h"
#include "core/services/desktop_api_service.h"
#include "run_task.h"
#include "scripted_server.h"

#include <QUrlQuery>
#include <QtTest>

// The "/query" map the archive sends for its filter state, entry by entry and in order, and what
// the service client makes of hostile seed values: query values only, never a path.
Q_DECLARE_METATYPE(ArchiveFilterState)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Nothing is percent-encoded here, so the expected strings can be read as typed. The price is that
// an "&" or "=" inside a key or value looks like a separator, which is why the tests with such
// values also compare the pairs themselves.
QString joined(const OrderedTextMap &map)
{
    QStringList parts;
    for (const auto &[k, v] : map)
        parts << k + u'=' + v;
    return parts.join(u'&');
}

// Every other field keeps its default, so what a row expects beyond newest order and post type
// "post" comes from the slug.
ArchiveFilterState withSlug(const QString &slug)
{
    ArchiveFilterState s;
    s.filters.categorySlug = slug;
    return s;
}

} // namespace

class TestArchiveQuery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name plus _data: it runs the _data slot first,
    // then the test once for each row. Renaming one of the two breaks the pair.
    void buildQueryMap_data();
    void buildQueryMap();
    void presets_data();
    void presets();
    void rawEntries();
    void ratingBandOverARailsRawQuery_data();
    void ratingBandOverARailsRawQuery();
    void choiceLists();
    void hostileValuesStayQueryValues();
    void hostileValuesReachTheServerAsSent();
};

void TestArchiveQuery::buildQueryMap_data()
{
    QTest::addColumn<ArchiveFilterState>("state");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("query");

    // The preset forces post_type=series and brings two conditions of its own. Each condition is a
    // meta_key[i] and meta_value[i] pair sharing an index, and compare=like appears only when
    // there is at least one pair.
    QTest::newRow("anime, page 2")
        << withSlug(QStringLiteral("anime")) << 2
        << "page=2&per_page=40&order=newest&post_type=series&compare=like&meta_key[0]=genre&meta_value[0]=انیمیشن"
           "&meta_key[1]=country&meta_value[1]=ژاپن";

    // A series genre alone asks for series, as the next row shows, but this preset forces "post"
    // and wins. It also yields dubbing=1 although the filter's own dubbed flag is not set. The
    // genre is trimmed before it is sent.
    ArchiveFilterState dubbed = withSlug(QStringLiteral("dubbed_movies"));
    dubbed.filters.genreSeries = QStringLiteral(" درام ");
    QTest::newRow("dubbed films with a series genre")
        << dubbed << 1
        << "page=1&per_page=40&order=newest&post_type=post&compare=like&meta_key[0]=genre&meta_value[0]=درام&dubbing=1";

    ArchiveFilterState seriesGenre;
    seriesGenre.filters.genreSeries = QStringLiteral("کمدی");
    QTest::newRow("a series genre without preset asks for series")
        << seriesGenre << 1
        << "page=1&per_page=40&order=newest&post_type=series&compare=like&meta_key[0]=genre&meta_value[0]=کمدی";

    // Indices run on across both sources: the preset takes 0 and 1, the chip gets 2. The key
    // "genre" therefore occurs twice, and neither pair replaces the other.
    ArchiveFilterState animeGenre = withSlug(QStringLiteral("anime"));
    animeGenre.filters.genre = QStringLiteral("اکشن");
    QTest::newRow("preset pairs before the genre chip")
        << animeGenre << 1
        << "page=1&per_page=40&order=newest&post_type=series&compare=like&meta_key[0]=genre&meta_value[0]=انیمیشن"
           "&meta_key[1]=country&meta_value[1]=ژاپن&meta_key[2]=genre&meta_value[2]=اکشن";

    QTest::newRow("documents keep the filter's post type")
        << withSlug(QStringLiteral("documents")) << 1
        << "page=1&per_page=40&order=newest&post_type=post&compare=like&meta_key[0]=genre&meta_value[0]=مستند";

    // An unknown slug switches to a query by slug: post type, genre, country and language are all
    // set here and all left out, while k4 still goes along. The slug is trimmed first.
    ArchiveFilterState taxonomy = withSlug(QStringLiteral(" new-films "));
    taxonomy.filters.postType = QStringLiteral("series");
    taxonomy.filters.genre = QStringLiteral("اکشن");
    taxonomy.filters.country = QStringLiteral("ایران");
    taxonomy.filters.language = QStringLiteral("فارسی");
    taxonomy.filters.k4 = true;
    QTest::newRow("a slug that is no preset is asked for alone")
        << taxonomy << 3 << "page=3&per_page=40&order=newest&slug=new-films&k4=1";

    ArchiveFilterState everything;
    // A reference, so the assignments below fill the state that is passed to the row.
    ExploreFilters &f = everything.filters;
    f.listId = 12;
    f.order = QStringLiteral("imdb_rate");
    f.imdbRate = QStringLiteral(" up8 ");
    f.str = QStringLiteral(" ab ");
    f.actor = QStringLiteral(" Tom ");
    f.director = QStringLiteral("Nolan");
    // Blank after trimming, so no writer entry is expected at all, not an empty one.
    f.writer = QStringLiteral("  ");
    // Years keep the first four ASCII digits. "19995" becomes 1999, and in the next value the
    // Persian digits are skipped, not converted, which leaves 2010.
    f.minYear = QStringLiteral("19995");
    f.maxYear = QStringLiteral("۲۰۰۰ 2010");
    f.language = QStringLiteral("فارسی");
    f.dubbed = true;
    QTest::newRow("filter form in order")
        << everything << 1
        << "page=1&per_page=40&order=imdb_rate&imdbRate=up8&listID=12&str=ab&actor=Tom&director=Nolan&min_yaer=1999"
           "&max_yaer=2010&post_type=post&compare=like&meta_key[0]=language&meta_value[0]=فارسی&dubbing=1";

    // The search text is trimmed before its length is judged: " a " leaves one letter and is
    // dropped, while " ab " in the row above is sent. List id 0 counts as no list.
    ArchiveFilterState oneLetter;
    oneLetter.filters.str = QStringLiteral(" a ");
    oneLetter.filters.listId = 0;
    QTest::newRow("one letter and list 0 are not sent")
        << oneLetter << 1 << "page=1&per_page=40&order=newest&post_type=post";

    // Page, both spellings of the page size, and order are ignored in raw parameters. Nothing is
    // left of this object, so the filters make the query, and its page 4 and "oldest" do not leak
    // into it.
    ArchiveFilterState pagingOnly;
    pagingOnly.rawParamsJson = QStringLiteral(R"({"page":4,"per_page":"12","perPage":3,"order":"oldest"})");
    pagingOnly.filters.genre = QStringLiteral("درام");
    QTest::newRow("raw form with only paging and order falls back to the filters")
        << pagingOnly << 1
        << "page=1&per_page=40&order=newest&post_type=post&compare=like&meta_key[0]=genre&meta_value[0]=درام";

    // The blank array element is dropped but its index is not reused, so "country" stays at 2. The
    // null entry goes too. The raw order is taken out of its place, and the order at the end comes
    // from the filters, whose rating and genre are ignored.
    ArchiveFilterState raw;
    raw.rawParamsJson =
        QStringLiteral(R"({"post_type":"post","meta_key":["genre","  ","country"],"x":null,"order":"oldest","n":5})");
    raw.filters.order = QStringLiteral("oldest");
    raw.filters.imdbRate = QStringLiteral("up9");
    raw.filters.genre = QStringLiteral("درام");
    QTest::newRow("raw form: raw entries, then page, size and order only")
        << raw << 2 << "post_type=post&meta_key[0]=genre&meta_key[2]=country&n=5&page=2&per_page=40&order=oldest";
}

void TestArchiveQuery::buildQueryMap()
{
    QFETCH(ArchiveFilterState, state);
    QFETCH(int, page);
    QFETCH(QString, query);
    QCOMPARE(joined(ArchiveQuery::buildQueryMap(state, page)), query);
}

// A preset is written as four fields split by "|": the forced post type or "-", the dubbed flag as
// 0 or 1, the slug to query by, and the condition pairs as key:value.
void TestArchiveQuery::presets_data()
{
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QString>("preset");
    QTest::newRow("empty") << "  "
                           << "-|0||";
    QTest::newRow("all") << "all"
                         << "-|0||";
    QTest::newRow("post") << "post"
                          << "post|0||";
    QTest::newRow("animations") << "animations"
                                << "post|0||genre:انیمیشن";
    // This slug forces nothing and is passed on as a slug query, the same path an unknown slug
    // takes.
    QTest::newRow("suggestions") << "suggestions"
                                 << "-|0|suggestions|";
    QTest::newRow("dubbed_series") << "dubbed_series"
                                   << "series|1||";
    QTest::newRow("indian_movies") << "indian_movies"
                                   << "post|0||country:هند";
    QTest::newRow("korean_series") << "korean_series"
                                   << "series|0||country:کره";
    QTest::newRow("korean_movies") << "korean_movies"
                                   << "post|0||country:کره";
    QTest::newRow("turkish_series") << "turkish_series"
                                    << "series|0||country:ترکیه";
    // Slugs match exactly: "anime" is a preset, "Anime" is unknown and becomes a slug query with
    // its capital kept.
    QTest::newRow("case matters") << "Anime"
                                  << "-|0|Anime|";
}

void TestArchiveQuery::presets()
{
    QFETCH(QString, slug);
    QFETCH(QString, preset);
    const ArchiveCategoryPreset p = ArchiveQuery::resolveCategoryPreset(slug);
    QStringList meta;
    for (const auto &[k, v] : p.metaLikePairs)
        meta << k + u':' + v;
    // A missing slug and an empty one both print as nothing here. The last arg() call takes two
    // strings and fills both places in one pass, so a "%" in the slug cannot be taken for a place
    // marker.
    QCOMPARE(QStringLiteral("%1|%2|%3|%4")
                 .arg(p.forcePostType.value_or(QStringLiteral("-")))
                 .arg(int(p.forceDubbed))
                 .arg(p.slugQueryMode.value_or(QString()), meta.join(u',')),
             preset);
}

void TestArchiveQuery::rawEntries()
{
    using ArchiveQuery::buildQueryMapFromRawParamsJson;
    // Keys and values are trimmed and an entry with an empty key is dropped. In the array, null
    // and "" vanish while 1 and 2.5 keep their positions 0 and 3. A nested object becomes one text
    // value in braces, without quotes.
    QCOMPARE(joined(buildQueryMapFromRawParamsJson(
                 QStringLiteral(R"({" a ":" x ","":"y","b":[1,null,"",2.5],"c":true,"d":{"e":1}})"))),
             QStringLiteral("a=x&b[0]=1&b[3]=2.5&c=true&d={e: 1}"));
    // A root that is not an object, broken JSON and no value at all each give an empty map.
    QVERIFY(buildQueryMapFromRawParamsJson(QStringLiteral("[1]")).isEmpty());
    QVERIFY(buildQueryMapFromRawParamsJson(QStringLiteral("{")).isEmpty());
    QVERIFY(buildQueryMapFromRawParamsJson(std::nullopt).isEmpty());
}

void TestArchiveQuery::ratingBandOverARailsRawQuery_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<std::optional<QString>>("band");
    QTest::addColumn<QString>("query");
    const QString tail = QStringLiteral("&page=1&per_page=40&order=newest");
    QTest::newRow("keys the filters cannot hold stay, the band joins them")
        << R"({"type":"movie","sort":"new","country":"ایران"})" << std::optional<QString>(QStringLiteral("up7"))
        << "type=movie&sort=new&country=ایران&imdbRate=up7" + tail;
    // The key has a leading space in the raw text and must still be recognised as the rating. Its
    // new value stays between type and listID instead of moving to the end.
    QTest::newRow("the rail's own rating is replaced in its place")
        << R"({"type":"movie"," imdbRate":"up5","listID":3})" << std::optional<QString>(QStringLiteral("up8"))
        << "type=movie&imdbRate=up8&listID=3" + tail;
    QTest::newRow("every rating drops only the rail's rating")
        << R"({"type":"movie","imdbRate":"up5"})" << std::optional<QString>() << "type=movie" + tail;
    // Raw parameters with no query of their own are not in force: the filters make the query.
    QTest::newRow("raw parameters not in force")
        << R"({"page":"2"})" << std::optional<QString>(QStringLiteral("up7"))
        << QStringLiteral("page=1&per_page=40&order=newest&imdbRate=up7&post_type=post");
}

// The seed has to come first, because the band is applied to the raw parameters it brings.
// applyImdbRate must report a change in every row, also where the band is nullopt, and the filters
// must hold the band even while the raw parameters make the query.
void TestArchiveQuery::ratingBandOverARailsRawQuery()
{
    QFETCH(QString, raw);
    QFETCH(std::optional<QString>, band);
    QFETCH(QString, query);
    ArchiveFilterState state;
    ArchiveLaunchSeed rail = ArchiveLaunchSeed::cleared();
    rail.rawParamsJson = raw;
    state.applyLaunchSeed(rail);
    QVERIFY(state.applyImdbRate(band));
    QCOMPARE(state.filters.imdbRate, band);
    QCOMPARE(joined(ArchiveQuery::buildQueryMap(state, 1)), query);
}

void TestArchiveQuery::choiceLists()
{
    QCOMPARE(ArchiveQuery::sortOptions().size(), 6);
    QCOMPARE(ArchiveQuery::sortLabel(QStringLiteral("oldest")), QStringLiteral("قدیمی\u200Cترین"));
    // An unknown sort value gets the label for newest rather than an empty one.
    QCOMPARE(ArchiveQuery::sortLabel(QStringLiteral("random")), QStringLiteral("جدیدترین"));
    QCOMPARE(ArchiveQuery::ratingOptions().first().value, std::optional<QString>());
    QCOMPARE(ArchiveQuery::ratingLabel(QStringLiteral("down5")), QStringLiteral("زیر 5"));
    QCOMPARE(ArchiveQuery::ratingLabel(std::nullopt), QStringLiteral("همه امتیازها"));
}

void TestArchiveQuery::hostileValuesStayQueryValues()
{
    ArchiveLaunchSeed seed = ArchiveLaunchSeed::cleared();
    seed.genre = QString(10000, u'ژ');
    seed.str = QStringLiteral("<script>alert(1)</script>&page=99#x");
    seed.actor = QStringLiteral("../../admin?x=1");
    seed.director = QStringLiteral("%2e%2e/%00");
    // The minus sign and the Persian and Arabic-Indic digits are skipped, leaving 1987. The long
    // run of nines below is cut to 9999. Both are already reduced in the filters once the seed is
    // applied.
    seed.minYear = QStringLiteral("-۱۹۹۹٢٠1987");
    seed.maxYear = QStringLiteral("99999999999999999999");
    seed.language = QStringLiteral(" /query/../taxTv ");
    ArchiveFilterState state;
    state.applyLaunchSeed(seed);
    const OrderedTextMap map = ArchiveQuery::buildQueryMap(state, 1);
    QCOMPARE(state.filters.minYear, QStringLiteral("1987"));
    QCOMPARE(state.filters.maxYear, QStringLiteral("9999"));

    // The base ends in a slash and the path starts with one; the result must hold just one between
    // them.
    const QUrl url =
        TarvioApiClient::buildUri(QStringLiteral("https://api.example.com/v2/"), QStringLiteral("/query"), map);
    QCOMPARE(url.host(), QStringLiteral("api.example.com"));
    QCOMPARE(url.path(), QStringLiteral("/v2/query"));
    QVERIFY(!url.hasFragment());
    // The query is split at its literal separators and decoded afterwards. An "&" left unencoded
    // in a value would add an item and break the size check, and "%2e" must come back as those
    // three characters, not as a dot.
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // QCOMPARE leaves the test on a mismatch, so the loop below never reads past the end of items.
    QCOMPARE(items.size(), map.size());
    for (qsizetype i = 0; i < map.size(); ++i) {
        QCOMPARE(items.at(i).first, map.at(i).first);
        QCOMPARE(items.at(i).second, map.at(i).second);
    }

    // Raw parameters with hostile keys and values: the same.
    ArchiveFilterState raw;
    raw.applyLaunchSeed([] {
        ArchiveLaunchSeed s = ArchiveLaunchSeed::cleared();
        s.rawParamsJson = QStringLiteral(R"({"a&b=c":"d#e","../x":["?y", "<i>z</i>"]})");
        return s;
    }());
    const OrderedTextMap rawMap = ArchiveQuery::buildQueryMap(raw, 1);
    // The first key is "a&b=c" and its value "d#e"; the flat text cannot show that, the list
    // comparison below can.
    QCOMPARE(joined(rawMap), QStringLiteral("a&b=c=d#e&../x[0]=?y&../x[1]=<i>z</i>&page=1&per_page=40&order=newest"));
    const QUrl rawUrl =
        TarvioApiClient::buildUri(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("/query"), rawMap);
    QCOMPARE(rawUrl.path(), QStringLiteral("/query"));
    const QList<QPair<QString, QString>> sentItems = QUrlQuery(rawUrl).queryItems(QUrl::FullyDecoded);
    QCOMPARE(sentItems, rawMap);
}

void TestArchiveQuery::hostileValuesReachTheServerAsSent()
{
    ScriptedServer server;
    // An empty data array is enough, since this test looks at the request and not at the rows.
    server.script(QStringLiteral("GET"), QStringLiteral("/query"), {ScriptedServer::Reply::json(200, "{\"data\":[]}")});
    DesktopApiService service;
    ArchiveLaunchSeed seed = ArchiveLaunchSeed::cleared();
    seed.genre = QStringLiteral("<b>اکشن</b>&meta_key[9]=x");
    seed.actor = QStringLiteral("../taxTv");
    // Free text keeps its mixed digits and its slash, unlike the year fields, which drop other
    // digits.
    seed.str = QStringLiteral("۱۲٣ 45 /");
    ArchiveFilterState state;
    state.applyLaunchSeed(seed);
    const OrderedTextMap map = ArchiveQuery::buildQueryMap(state, 1);
    QVERIFY(TestTasks::run(service.fetchArchiveQuery(server.baseUrl(), map)).isEmpty());
    // One call must cause exactly one request.
    QCOMPARE(server.requests().size(), 1);
    const ScriptedServer::Request sent = server.requests().first();
    QCOMPARE(sent.path, QStringLiteral("/query"));
    QCOMPARE(sent.queryItems, map);
    // The text after "&" has to stay inside the genre value and not arrive as a meta_key[9] entry.
    QCOMPARE(sent.queryValue(QStringLiteral("meta_value[0]")), QStringLiteral("<b>اکشن</b>&meta_key[9]=x"));
}

// Starts a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestArchiveQuery)
#include "tst_archive_query.moc"
