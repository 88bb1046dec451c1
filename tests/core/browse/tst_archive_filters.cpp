/*
 * Checks how an archive filter state takes in launch seeds, raw JSON parameters, chip choices and
 * edited drafts. Most cases come from data tables: a row gives the input, the expected change flag
 * and the expected state as one line of text. describe() writes that line, so a field that changed
 * by mistake shows up in the comparison even if the row was about another one. The later tests
 * call the state step by step, and there each step builds on what the one before left.
 */
#include "features/browse/archive/archive_filters.h"

#include <QtTest>

// The archive's filter state as the openers write into it: launch seeds, a home rail's raw
// parameters and the filter bar's choices, each with the change flag the screen reloads by.
Q_DECLARE_METATYPE(ArchiveLaunchSeed)

namespace {

// The section's number is the index into the names, so their order has to follow the enum, and a
// new section needs its name here.
const char *sectionName(ArchiveTaxSection s)
{
    static const char *const names[] = {"category", "genre", "genreSeries", "country", "language"};
    return names[int(s)];
}

// The fields that differ from a reset, in the record's order, then the raw parameters and section.
QString describe(const ArchiveFilterState &state)
{
    // Optional fields are written whenever they hold a value, even an empty one, while plain text
    // fields are written when they differ from the default. A stray empty optional therefore shows
    // as "genre=" and fails the comparison.
    const ExploreFilters &f = state.filters;
    // Supplies the default order and post type, so the tests need not repeat them.
    const ExploreFilters reset;
    QStringList parts;
    const auto opt = [&parts](const char *name, const std::optional<QString> &v) {
        if (v)
            parts << QStringLiteral("%1=%2").arg(QLatin1String(name), *v);
    };
    const auto text = [&parts](const char *name, const QString &v, const QString &def) {
        if (v != def)
            parts << QStringLiteral("%1=%2").arg(QLatin1String(name), v);
    };
    if (f.listId)
        parts << QStringLiteral("listId=%1").arg(*f.listId);
    opt("slug", f.categorySlug);
    text("order", f.order, reset.order);
    opt("imdbRate", f.imdbRate);
    text("postType", f.postType, reset.postType);
    text("str", f.str, QString());
    text("actor", f.actor, QString());
    text("director", f.director, QString());
    text("writer", f.writer, QString());
    opt("genre", f.genre);
    opt("genreSeries", f.genreSeries);
    opt("country", f.country);
    opt("language", f.language);
    text("minYear", f.minYear, QString());
    text("maxYear", f.maxYear, QString());
    if (f.dubbed)
        parts << QStringLiteral("dubbed");
    if (f.k4)
        parts << QStringLiteral("k4");
    // Says just that raw parameters are present; tests that care about their text compare it
    // separately.
    if (state.rawParamsJson)
        parts << QStringLiteral("raw");
    // Always written, so an untouched state reads "section=category" and not an empty string.
    parts << QStringLiteral("section=") + QLatin1String(sectionName(state.section));
    return parts.join(u' ');
}

ArchiveLaunchSeed seed(bool clear = false)
{
    ArchiveLaunchSeed s;
    s.clearFilters = clear;
    return s;
}

// A state that a title page's detail field left: a list, a genre, an actor and a year.
ArchiveFilterState filtered()
{
    // In describe()'s words this is "listId=7 actor=Tom Hardy genre=درام minYear=2010
    // section=genre", the text that rows starting filtered are measured against.
    ArchiveFilterState st;
    st.filters.listId = 7;
    st.filters.genre = QStringLiteral("درام");
    st.filters.actor = QStringLiteral("Tom Hardy");
    st.filters.minYear = QStringLiteral("2010");
    st.section = ArchiveTaxSection::genre;
    return st;
}

// The seed also clears, so applying it reports a change whatever the JSON holds.
ArchiveLaunchSeed rawSeed(const QString &json)
{
    ArchiveLaunchSeed s = seed(true);
    s.rawParamsJson = json;
    return s;
}

} // namespace

class TestArchiveFilters : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void launchSeed_data();
    void launchSeed();
    void sameSeedTwice_data();
    void sameSeedTwice();
    void absentSeedChangesNothing();
    void rawParameters_data();
    void rawParameters();
    void normalisers();
    void chipsAndDrafts();
    void appliedFlags();
    void equalityAndHash();
};

void TestArchiveFilters::launchSeed_data()
{
    // Values are streamed into a row in the order of these columns. The seed can be a column
    // because its type is declared as a metatype above.
    QTest::addColumn<bool>("startFiltered");
    QTest::addColumn<ArchiveLaunchSeed>("seed");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("after");

    ArchiveLaunchSeed both = seed(true);
    both.genre = QStringLiteral("اکشن");
    both.genreSeries = QStringLiteral("انیمیشن");
    QTest::newRow("genre and genreSeries: the series genre wins")
        << false << both << true << "genreSeries=انیمیشن section=category";

    // Starts from the filtered state, so the result also shows that list, actor and year are
    // cleared. The genre is trimmed, and "post" is not in the expected text because it equals the
    // default post type.
    ArchiveLaunchSeed menu = seed(true);
    menu.postType = QStringLiteral("post");
    menu.genre = QStringLiteral(" اکشن ");
    menu.section = ArchiveSeedSection::genre;
    QTest::newRow("mega menu film genre") << true << menu << true << "genre=اکشن section=genre";

    // Trimmed and put in lower case before it is matched.
    ArchiveLaunchSeed series = seed();
    series.postType = QStringLiteral(" Series");
    QTest::newRow("\"Series\" with a capital") << false << series << true << "postType=series section=category";
    ArchiveLaunchSeed movie = seed();
    movie.postType = QStringLiteral("movie");
    QTest::newRow("another post type word is ignored") << false << movie << false << "section=category";

    // Zero is an order to remove the list, unlike an absent id, which leaves it. Here list 7 goes
    // and the other filters stay.
    ArchiveLaunchSeed noList = seed();
    noList.listId = 0;
    QTest::newRow("listId 0 removes the list filter")
        << true << noList << true << "actor=Tom Hardy genre=درام minYear=2010 section=genre";
    QTest::newRow("listId 0 without a list is no change") << false << noList << false << "section=category";

    ArchiveLaunchSeed search = seed();
    search.str = QStringLiteral("  matrix ");
    QTest::newRow("search without clearing keeps the rest")
        << true << search << true << "listId=7 str=matrix actor=Tom Hardy genre=درام minYear=2010 section=genre";
    // A copy of the search seed with the flag set. The reset has to come before the seed's own
    // fields are written, or the search text would be lost with the rest.
    ArchiveLaunchSeed clearSearch = search;
    clearSearch.clearFilters = true;
    QTest::newRow("search with clearing resets the rest")
        << true << clearSearch << true << "str=matrix section=category";

    // The digits of "1999-2003" are joined and cut to four, which gives 1999. Persian digits are
    // not counted as digits, so nothing is left for the last year and it stays unset.
    ArchiveLaunchSeed years = seed();
    years.minYear = QStringLiteral("1999-2003");
    years.maxYear = QStringLiteral("۲۰۰۳");
    QTest::newRow("hyphenated year keeps the first; Persian digits are dropped")
        << true << years << true << "listId=7 actor=Tom Hardy genre=درام minYear=1999 section=genre";

    // Fields the seed does not name keep their values, so the result mixes old and new. The
    // section is given by the seed and is not worked out from the country.
    ArchiveLaunchSeed field = seed();
    field.writer = QStringLiteral("Nolan");
    field.country = QStringLiteral("آمریکا");
    field.section = ArchiveSeedSection::country;
    QTest::newRow("title page field with its section")
        << true << field << true
        << "listId=7 actor=Tom Hardy writer=Nolan genre=درام country=آمریکا minYear=2010 section=country";

    // A blank field counts as not given. It must not erase a value, so the actor from the starting
    // state survives a seed with a single space.
    ArchiveLaunchSeed blanks = seed();
    blanks.categorySlug = QStringLiteral("  ");
    blanks.actor = QStringLiteral(" ");
    blanks.genre = QString();
    blanks.rawParamsJson = QStringLiteral("   ");
    QTest::newRow("blank fields change nothing")
        << true << blanks << false << "listId=7 actor=Tom Hardy genre=درام minYear=2010 section=genre";

    ArchiveLaunchSeed preset = seed(true);
    preset.categorySlug = QStringLiteral("korean_series");
    preset.section = ArchiveSeedSection::category;
    QTest::newRow("rail preset") << true << preset << true << "slug=korean_series section=category";

    // Valid JSON, but a list. The change comes from the clearing and the kept text, not from a
    // parameter that was read.
    ArchiveLaunchSeed badRaw = rawSeed(QStringLiteral("[1, 2]"));
    QTest::newRow("raw parameters that are no object are kept but set nothing")
        << false << badRaw << true << "raw section=category";
}

void TestArchiveFilters::launchSeed()
{
    QFETCH(bool, startFiltered);
    QFETCH(ArchiveLaunchSeed, seed);
    QFETCH(bool, changed);
    QFETCH(QString, after);
    ArchiveFilterState state = startFiltered ? filtered() : ArchiveFilterState();
    QCOMPARE(state.applyLaunchSeed(seed), changed);
    QCOMPARE(describe(state), after);
}

void TestArchiveFilters::sameSeedTwice_data()
{
    QTest::addColumn<ArchiveLaunchSeed>("seed");
    QTest::addColumn<bool>("secondChanged");
    ArchiveLaunchSeed genre = seed();
    genre.genre = QStringLiteral("اکشن");
    genre.section = ArchiveSeedSection::genre;
    QTest::newRow("without clearing: no change the second time") << genre << false;
    ArchiveLaunchSeed raw = seed();
    raw.rawParamsJson = QStringLiteral("{\"post_type\":\"series\"}");
    QTest::newRow("raw parameters: no change the second time") << raw << false;
    // The rows above already hold their own copies, so changing the seed here affects just the
    // next row.
    genre.clearFilters = true;
    QTest::newRow("a clearing seed always reports a change") << genre << true;
}

void TestArchiveFilters::sameSeedTwice()
{
    QFETCH(ArchiveLaunchSeed, seed);
    QFETCH(bool, secondChanged);
    ArchiveFilterState state;
    // The first application has to report a change in each row; just the second differs between
    // rows.
    QVERIFY(state.applyLaunchSeed(seed));
    const QString first = describe(state);
    QCOMPARE(state.applyLaunchSeed(seed), secondChanged);
    // Even when a clearing seed reports a change again, the state it leaves is the same as after
    // the first time.
    QCOMPARE(describe(state), first);
}

void TestArchiveFilters::absentSeedChangesNothing()
{
    ArchiveFilterState state = filtered();
    QVERIFY(!state.applyLaunchSeed(std::nullopt));
    // The text is compared too, because a false flag alone would not show a silent write.
    QCOMPARE(describe(state), describe(filtered()));
    // A seed without raw parameters drops those of the seed before it.
    QVERIFY(state.applyLaunchSeed(rawSeed(QStringLiteral("{\"slug\":\"x\"}"))));
    QVERIFY(state.rawParamsJson);
    // This seed has no fields and does not clear. Dropping the old raw text is the change it
    // reports, since the query would no longer be built from it.
    QVERIFY(state.applyLaunchSeed(seed()));
    QVERIFY(!state.rawParamsJson);
}

void TestArchiveFilters::rawParameters_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("after");

    // The key "genre" is the same for films and series; the post type in the same object decides
    // whether the value goes to genreSeries or genre, and the section follows.
    QTest::newRow("series genre list") << R"({"post_type":"series","meta_key":["genre"],"meta_value":["انیمیشن"]})"
                                       << true << "postType=series genreSeries=انیمیشن section=genreSeries";
    QTest::newRow("film genre list") << R"({"post_type":"post","meta_key":["genre"],"meta_value":["انیمیشن"]})" << true
                                     << "genre=انیمیشن section=genre";
    // Index 0 is read before index 1, although it stands later in the text. The section follows
    // the last pair, here country. Key 2 has no value and value 3 has no key, so neither is used.
    QTest::newRow("indexed pairs by index; a lone key or value is skipped")
        << R"({"meta_key[1]":"country","meta_value[1]":"ژاپن","meta_key[0]":"genre","meta_value[0]":"درام","meta_key[2]":"language","meta_value[3]":"x"})"
        << true << "genre=درام country=ژاپن section=country";
    // Indexed entries are added behind the lists: the keys become language, genre, country and the
    // values فارسی, ایران. Pairing by position gives language=فارسی and genre=ایران, and country
    // is left without a value.
    QTest::newRow("list pairs come before indexed ones and pair up to the shorter list")
        << R"({"meta_key":["language","genre"],"meta_value":["فارسی"],"meta_key[0]":"country","meta_value[0]":"ایران"})"
        << true << "genre=ایران language=فارسی section=genre";
    // The misspelt key wins over "min_year" when both are given, so 1800 is not used. A number is
    // accepted as well as text, and a range keeps its first year.
    QTest::newRow("years as the service spells them") << R"({"min_yaer":"1990-1999","max_yaer":2005,"min_year":"1800"})"
                                                      << true << "minYear=1990 maxYear=2005 section=category";
    // Words match in any case, and the number 0 counts as no.
    QTest::newRow("yes/no words") << R"({"dubbing":"YES","k4":0})" << true << "dubbed section=category";
    QTest::newRow("an unknown yes/no word leaves dubbed alone")
        << R"({"dubbing":"maybe","k4":"no"})" << false << "section=category";
    QTest::newRow("listID 0 is ignored") << R"({"listID":0})" << false << "section=category";
    // The text is trimmed and read as a number.
    QTest::newRow("listID as text") << R"({"listID":" 12 "})" << true << "listId=12 section=category";
    QTest::newRow("slug sets the category section, keys are trimmed")
        << R"({" slug ":"new-films","order":"imdb_rate","imdbRate":"up8","str":"ab"})" << true
        << "slug=new-films order=imdb_rate imdbRate=up8 str=ab section=category";
    QTest::newRow("lists and objects are no scalar values")
        << R"({"str":["a"],"actor":{"a":1},"director":null})" << false << "section=category";
    // A JSON string parses or not, but it is no object, so it has no parameters to give.
    QTest::newRow("not an object") << "\"genre\"" << false << "section=category";
    QTest::newRow("not JSON") << "{genre:" << false << "section=category";
}

void TestArchiveFilters::rawParameters()
{
    QFETCH(QString, json);
    QFETCH(bool, changed);
    QFETCH(QString, after);
    ArchiveFilterState state;
    // Called directly, the reader reports a change just when a filter or the section changed.
    QCOMPARE(state.applyRawQueryParamsToFilters(json), changed);
    QCOMPARE(describe(state), after);
    // Read through a seed, the raw text is kept as well.
    ArchiveFilterState seeded;
    // The change is reported for each row, even for text that is not JSON, because the seed
    // clears.
    QVERIFY(seeded.applyLaunchSeed(rawSeed(QStringLiteral("  ") + json + QStringLiteral(" "))));
    // Blanks around the text are cut, and the rest is kept letter for letter, readable or not.
    QCOMPARE(seeded.rawParamsJson, std::optional<QString>(json));
}

void TestArchiveFilters::normalisers()
{
    using namespace ArchiveSeedRules;
    // Just the digits 0 to 9 are kept: the Persian 1399 disappears and 2020 remains.
    QCOMPARE(normalizeYear(QStringLiteral("سال ۱۳۹۹ / 2020")), QStringLiteral("2020"));
    QCOMPARE(normalizeYear(QStringLiteral("20211")), QStringLiteral("2021"));
    // There is no least length, so two digits pass as a year.
    QCOMPARE(normalizeYear(QStringLiteral("-12")), QStringLiteral("12"));
    // Arabic-Indic digits are dropped as Persian ones are, which leaves an empty string.
    QCOMPARE(normalizeYear(QStringLiteral("٢٠٢٠")), QString());
    QCOMPARE(normalizePostType(QStringLiteral(" POST ")), std::optional<QString>(QStringLiteral("post")));
    QCOMPARE(normalizePostType(std::nullopt), std::optional<QString>());
    // The nullable form turns blank text into an absent value, while the plain form below turns an
    // absent value into an empty string.
    QCOMPARE(normalizeNullableSeed(QStringLiteral(" \t")), std::optional<QString>());
    QCOMPARE(normalizeSeed(std::nullopt), QString());
}

void TestArchiveFilters::chipsAndDrafts()
{
    // One state runs through the whole test, so the order of the steps matters.
    ArchiveFilterState state;
    state.applyLaunchSeed(rawSeed(QStringLiteral("{\"meta_key\":[\"genre\"],\"meta_value\":[\"درام\"]}")));
    QCOMPARE(describe(state), QStringLiteral("genre=درام raw section=genre"));
    QVERIFY(state.isOptionSelected(QStringLiteral("درام")));

    // The chip already selected: nothing, the raw parameters stay.
    QVERIFY(!state.applySectionSelection(QStringLiteral("درام")));
    QVERIFY(state.rawParamsJson);
    // The sort order keeps the raw parameters (their query carries it); the same order is no change.
    QVERIFY(state.applyOrder(QStringLiteral("oldest")));
    QVERIFY(!state.applyOrder(QStringLiteral("oldest")));
    QVERIFY(state.rawParamsJson);
    // A rating band joins the raw query; the raw parameters stay in force.
    QVERIFY(state.applyImdbRate(QStringLiteral("up7")));
    // Compared as exact text: the new key is written last and without spaces. A QJsonObject writes
    // its keys sorted, which would put imdbRate before meta_key.
    QCOMPARE(state.rawParamsJson,
             std::optional<QString>(
                 QStringLiteral("{\"meta_key\":[\"genre\"],\"meta_value\":[\"درام\"],\"imdbRate\":\"up7\"}")));
    QVERIFY(!state.applyImdbRate(QStringLiteral("up7")));

    // A series genre chip clears the film genre; "all" of the film genre section clears only it.
    state.section = ArchiveTaxSection::genreSeries;
    QVERIFY(state.applySectionSelection(QStringLiteral("انیمیشن")));
    // The raw parameters are gone with the new chip, or they would go on asking for the old genre.
    // The order and the rating chosen before stay.
    QCOMPARE(describe(state), QStringLiteral("order=oldest imdbRate=up7 genreSeries=انیمیشن section=genreSeries"));
    state.section = ArchiveTaxSection::genre;
    // No film genre is set, so "all" has nothing to clear; the series genre does not count as a
    // choice in this section.
    QVERIFY(!state.applySectionSelection(std::nullopt));
    // Set directly, to have both genres at once, which a chip choice would not allow.
    state.filters.genre = QStringLiteral("درام");
    QVERIFY(state.applySectionSelection(std::nullopt));
    QCOMPARE(state.filters.genreSeries, std::optional<QString>(QStringLiteral("انیمیشن")));

    // An unchanged draft keeps the raw parameters; a changed one drops them and is taken whole.
    state.rawParamsJson = QStringLiteral("{\"slug\":\"x\"}");
    QVERIFY(!state.applyDraft(state.filters));
    QVERIFY(state.rawParamsJson);
    // The draft starts as a copy of the filters in force, so k4 is the single difference that
    // makes it count as changed.
    ExploreFilters draft = state.filters;
    draft.k4 = true;
    QVERIFY(state.applyDraft(draft));
    QVERIFY(!state.rawParamsJson);
    QCOMPARE(state.filters, draft);

    // Resetting keeps the section; a clearing seed sets it back to category.
    state.resetFilters();
    // The order, the rating, both genres and k4 are gone in one step.
    QCOMPARE(describe(state), QStringLiteral("section=genre"));
    state.clearFiltersForLaunchSeed();
    QCOMPARE(state.section, ArchiveTaxSection::category);
}

void TestArchiveFilters::appliedFlags()
{
    ArchiveFilterState state;
    QVERIFY(!state.hasAnyFilterApplied());
    state.filters.postType = QStringLiteral("series");
    state.rawParamsJson = QStringLiteral("{\"a\":1}");
    QVERIFY2(!state.hasAnyFilterApplied(), "the post type and raw parameters do not count");
    state.filters.str = QStringLiteral(" a ");
    // The search text is trimmed before it is measured, so " a " has length one. Two letters are
    // enough, as the next step shows.
    QVERIFY2(!state.hasAdvancedFilters() && !state.hasAnyFilterApplied(), "a one-letter search is no filter");
    state.filters.str = QStringLiteral("ab");
    QVERIFY(state.hasAdvancedFilters() && state.hasAnyFilterApplied());
    // Back to the defaults before each probe, so that one field alone has to raise the flag.
    state.filters = ExploreFilters();
    state.filters.writer = QStringLiteral("x");
    QVERIFY(state.hasAdvancedFilters());
    state.filters = ExploreFilters();
    state.filters.order = QStringLiteral("oldest");
    // A sort order counts as an applied filter but not as an advanced one, so the two flags can
    // differ.
    QVERIFY(!state.hasAdvancedFilters() && state.hasAnyFilterApplied());
    state.filters = ExploreFilters();
    state.filters.listId = 3;
    QVERIFY(state.hasAnyFilterApplied());
}

void TestArchiveFilters::equalityAndHash()
{
    ExploreFilters a, b;
    QCOMPARE(qHash(a), qHash(b));
    // This puts a value into the optional, an empty string, so the field is no longer absent.
    b.genre = QString();
    QVERIFY2(a != b, "an empty value is not an absent one");
    a.genre = QString();
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    b.maxYear = QStringLiteral("2001");
    QVERIFY(a != b);
    // Unequal values may share a hash in general; for this pair the check shows that maxYear takes
    // part in it.
    QVERIFY(qHash(a) != qHash(b));
}

// The include below brings in the moc output, needed because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestArchiveFilters)
#include "tst_archive_filters.moc"
