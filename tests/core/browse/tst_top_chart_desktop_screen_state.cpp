/*
 * Checks two sides of a chart's state. The first is loading: inputs go in, page 1 is fetched from
 * the first path, and a second set of inputs either leaves the rows alone or fetches again, which
 * the scripted replies make visible by different ids and row counts. The second is a group of
 * static functions that turn paths or a row into display texts; they need neither server nor state
 * and are called directly. Nearly all cases are data rows, each paired with a test body that
 * states the rule once.
 */
#include "features/browse/top_chart_desktop_screen_state.h"

#include "core/services/desktop_api_service.h"
#include "run_task.h"
#include "scripted_server.h"
#include "settle.h"
#include "wait_for.h"

#include <QtTest>

using Reply = ScriptedServer::Reply;

// A chart's state: the inputs that start it over against a scripted server, and the rules of the
// hero and of what a card shows for each kind of row.
namespace {

// Builds a JSON array with ids running from the first number up: rows(11, 2) holds 11 and 12. A
// count of 0 gives "[]".
QByteArray rows(int from, int count)
{
    QByteArray out = "[";
    for (int i = from; i < from + count; ++i) {
        if (i > from)
            out += ",";
        // One arg call fills both places, since each occurrence of %1 is replaced.
        out += QStringLiteral(R"({"id":%1,"title":"Film %1"})").arg(i).toUtf8();
    }
    return out + "]";
}

// Leaves the other fields at their defaults, so a test sets just what it wants shown.
TopChartItem row(const QString &type)
{
    TopChartItem item;
    item.itemType = type;
    return item;
}

} // namespace

class TestTopChartDesktopScreenState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void inputsThatStartOver_data();
    void inputsThatStartOver();
    void heroSubtitle_data();
    void heroSubtitle();
    void valueLinesAndBadges_data();
    void valueLinesAndBadges();
    void episodes_data();
    void episodes();
    void titleDirection();
};

// The base column is not a whole address: blanks are put around the server's base and "/other" is
// appended to it. The paths count as an ordered list, so dropping the fallback or swapping the two
// starts over even though the same chart could come back.
void TestTopChartDesktopScreenState::inputsThatStartOver_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("startsOver");
    QTest::newRow("the same") << "" << QStringList{"/top250series", "/top250tv"} << false;
    QTest::newRow("the base with spaces") << "  " << QStringList{"/top250series", "/top250tv"} << false;
    QTest::newRow("another fallback") << "" << QStringList{"/top250series"} << true;
    QTest::newRow("the paths in another order") << "" << QStringList{"/top250tv", "/top250series"} << true;
    QTest::newRow("another base") << "/other" << QStringList{"/top250series", "/top250tv"} << true;
}

// Nothing is asked for before the first inputs; then the second ones start over (page 1 again, on
// the new base and paths) only when the trimmed base or the path list differs.
void TestTopChartDesktopScreenState::inputsThatStartOver()
{
    QFETCH(QString, base);
    QFETCH(QStringList, paths);
    QFETCH(bool, startsOver);
    ScriptedServer server;
    // Two replies, because the case with another fallback asks this path twice: 3 rows first, then
    // 2 with ids from 11. The other cases that start over reach one of the two paths below
    // instead.
    server.script("GET", "/top250series", {Reply::json(200, rows(1, 3)), Reply::json(200, rows(11, 2))});
    server.script("GET", "/top250tv", {Reply::json(200, rows(11, 2))});
    server.script("GET", "/other/top250series", {Reply::json(200, rows(11, 2))});
    DesktopApiService api;
    TopChartDesktopScreenState state;
    state.setView(nullptr, [] { return std::optional<int>(5000); });
    // A load without inputs has no base or path to ask, so it must send nothing.
    state.resetAndLoad();
    QVERIFY(TestTasks::settle());
    QCOMPARE(server.requests().size(), 0);

    state.setInputs(server.baseUrl(), &api, {"/top250series", "/top250tv"});
    WAIT_FOR(state.paging().items.size() == 3);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().last().path, QStringLiteral("/top250series"));

    // Blanks go on both sides to test the trimming; anything else becomes part of the address.
    const QString next =
        base.trimmed().isEmpty() ? QString(base + server.baseUrl() + base) : QString(server.baseUrl() + base);
    state.setInputs(next, &api, paths);
    QVERIFY(TestTasks::settle());
    // Exactly one more request: the first path answers, so its fallback is not tried.
    QCOMPARE(server.requests().size(), startsOver ? 2 : 1);
    if (startsOver) {
        WAIT_FOR(state.paging().items.size() == 2);
        // Joining the column as it stands works because the rows that start over have an empty
        // base or "/other", never blanks.
        QCOMPARE(server.requests().last().path, base + paths.first());
        QCOMPARE(server.requests().last().queryValue("page"), QStringLiteral("1"));
        QCOMPARE(state.paging().items.first().postId, 11);
    } else {
        QCOMPARE(state.paging().items.size(), 3);
    }
    // Holds in both cases: where nothing starts over, the given paths equal those already held.
    QCOMPARE(state.paths(), paths);
}

void TestTopChartDesktopScreenState::heroSubtitle_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("box office") << QStringList{"/BoxOffice"} << "پرفروش ترین آثار این هفته در گیشه جهانی";
    QTest::newRow("series") << QStringList{"/top250series", "/top250tv"}
                            << "لیست برترین سریال های جهان از نگاه کاربران";
    // A series chart is recognised by any of its paths, not just the first, and whatever the case
    // of the letters.
    QTest::newRow("tv alone") << QStringList{"/x", "/TOP250TV"} << "لیست برترین سریال های جهان از نگاه کاربران";
    QTest::newRow("films") << QStringList{"/top250movies", "/top250movie"}
                           << "لیست برترین فیلم های جهان از نگاه کاربران";
}

void TestTopChartDesktopScreenState::heroSubtitle()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, subtitle);
    QCOMPARE(TopChartDesktopScreenState::heroSubtitle(paths), subtitle);
}

// The test body fills the same fields for each row, so only the type decides what appears. Box
// office shows the weekend gross, the total with its label and the weeks; a series shows rating,
// votes, year, episodes and runtime; a film has the certificate in place of the episodes. An empty
// type is treated as a film.
void TestTopChartDesktopScreenState::valueLinesAndBadges_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("badges");
    QTest::newRow("box office") << " BoxOffice "
                                << "$12.5M"
                                << "فروش کل $300M" << QStringList{"3 هفته"};
    QTest::newRow("series") << "series"
                            << "8.7"
                            << "(12,000)" << QStringList{"2019", "10 قسمت", "55 min"};
    QTest::newRow("film") << "movie"
                          << "8.7"
                          << "(12,000)" << QStringList{"2019", "55 min", "PG-13"};
    QTest::newRow("no kind: film") << ""
                                   << "8.7"
                                   << "(12,000)" << QStringList{"2019", "55 min", "PG-13"};
}

void TestTopChartDesktopScreenState::valueLinesAndBadges()
{
    QFETCH(QString, type);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, badges);
    // All fields are filled so that the ones a type leaves out are tested too: a series must not
    // show the certificate, nor a film its episodes. The rating " 8.7/10 " loses its blanks and
    // its scale and becomes "8.7".
    TopChartItem item = row(type);
    item.weekendGross = QStringLiteral(" $12.5M ");
    item.totalGross = QStringLiteral("$300M");
    item.weeks = QStringLiteral("3");
    item.rating = QStringLiteral(" 8.7/10 ");
    item.votes = QStringLiteral("12,000");
    item.release = QStringLiteral("2019");
    item.episodes = QStringLiteral("10 eps");
    item.runtime = QStringLiteral("55 min");
    item.certificate = QStringLiteral("PG-13");
    const auto [a, b] = TopChartDesktopScreenState::valueLine(item);
    // A missing line would read as empty here and fail, since each row expects some text.
    QCOMPARE(a.value_or(QString()), first);
    QCOMPARE(b.value_or(QString()), second);
    QCOMPARE(TopChartDesktopScreenState::metaBadges(item), badges);

    // Only a total gross: only "فروش کل " and the total; blank texts give nothing.
    TopChartItem sparse = row(type);
    sparse.totalGross = QStringLiteral("$1M");
    sparse.votes = QStringLiteral("  ");
    // Neither a weekend gross nor a rating is set, so the first line is missing for each type. The
    // second exists for box office alone; for the others the votes are blank, and no empty
    // brackets may appear.
    const auto [c, d] = TopChartDesktopScreenState::valueLine(sparse);
    QVERIFY(!c);
    QCOMPARE(
        d, type.contains(QStringLiteral("Box")) ? std::optional<QString>(QStringLiteral("فروش کل $1M")) : std::nullopt);
    QVERIFY(TopChartDesktopScreenState::metaBadges(sparse).isEmpty());
}

// The first run of digits is kept and the word for episodes put after it: "S2 E16" gives 2, not 16
// or 216. Without digits, "EP" is replaced by the word, while other text such as "many" is kept
// before it.
void TestTopChartDesktopScreenState::episodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("digits and letters") << "10 eps"
                                        << "10 قسمت";
    QTest::newRow("first run of digits") << "S2 E16"
                                         << "2 قسمت";
    QTest::newRow("no digits") << "EP"
                               << "قسمت";
    // These digits do not count as a number, and the text already ends in the word, so it comes
    // back unchanged instead of with the word twice.
    QTest::newRow("persian digits are no digits") << "۱۰ قسمت"
                                                  << "۱۰ قسمت";
    QTest::newRow("words only") << "many"
                                << "many قسمت";
}

void TestTopChartDesktopScreenState::episodes()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(TopChartDesktopScreenState::formatEpisodes(text), shown);
}

void TestTopChartDesktopScreenState::titleDirection()
{
    QCOMPARE(TopChartDesktopScreenState::resolveTextDirection(QStringLiteral("The Godfather")), Qt::LeftToRight);
    // The mixed title has 9 Persian letters and 12 Latin ones and still reads right to left, so
    // the direction does not follow the majority of letters.
    QCOMPARE(TopChartDesktopScreenState::resolveTextDirection(QStringLiteral("پدرخوانده (The Godfather)")),
             Qt::RightToLeft);
}

// Runs the tests with an event loop but no GUI, which the network replies need. The include after
// it brings in the generated code for the Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(TestTopChartDesktopScreenState)
#include "tst_top_chart_desktop_screen_state.moc"
