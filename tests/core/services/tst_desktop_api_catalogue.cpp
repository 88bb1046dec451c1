/*
 * Exercises the catalogue side of DesktopApiService: artists, top charts, questions with answers,
 * and the archive of lists. Most cases hand JSON text straight to the static parsers, which need
 * neither a server nor a service object. Where the request itself matters, a ScriptedServer
 * supplies the reply and records the query while TestTasks::run drives the call to its end. Page
 * sizes recur throughout, 40 artists, 24 chart rows and 12 lists, and a full page is taken to mean
 * that more follows. The last case repeats the fetches against the in-process sample service.
 */
#include "core/services/desktop_api_service.h"
#include "run_task.h"
#include "sample_api.h"
#include "scripted_server.h"

#include <QtTest>

using Reply = ScriptedServer::Reply;

class TestDesktopApiCatalogue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void artistQuery_data();
    void artistQuery();
    void artistNamesAndCareers();
    void careerLine_data();
    void careerLine();
    void artistPages_data();
    void artistPages();
    void chartRanks();
    void chartShapes_data();
    void chartShapes();
    void chartRouteFallback();
    void faqShapes();
    void listIds_data();
    void listIds();
    void listsArchivePage();
    void againstSampleApi();
};

void TestDesktopApiCatalogue::artistQuery_data()
{
    QTest::addColumn<QString>("career");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("rawQuery");
    QTest::addColumn<QStringList>("keys");
    // A search made of spaces and a filter of any add no keys. The page size goes out twice, as
    // per_page and postsperpage.
    QTest::newRow("blank search, any filters")
        << "any"
        << "   "
        << "page=3&per_page=40&postsperpage=40" << QStringList{"page", "per_page", "postsperpage"};
    // The search is trimmed before it is percent-encoded: the outer spaces leave no trace, and the
    // five Persian letters become ten UTF-8 bytes.
    QTest::newRow("director") << "director"
                              << " نولان "
                              << "page=3&per_page=40&postsperpage=40&str=%D9%86%D9%88%D9%84%D8%A7%D9%86&career=director"
                              << QStringList{"page", "per_page", "postsperpage", "str", "career"};
    // An empty career gives the same query as any, not a key with an empty value.
    QTest::newRow("empty career: no key on the wire")
        << ""
        << ""
        << "page=3&per_page=40&postsperpage=40" << QStringList{"page", "per_page", "postsperpage"};
}

void TestDesktopApiCatalogue::artistQuery()
{
    QFETCH(QString, career);
    QFETCH(QString, search);
    QFETCH(QString, rawQuery);
    QFETCH(QStringList, keys);
    ScriptedServer server;
    server.script("GET", "/artistsApp", {Reply::json(200, R"({"flag":true,"data":{"items":[]}})")});
    DesktopApiService api;
    // Only career and search vary between the rows. The second filter stays at any and the page at
    // 3, hence page=3 in each expected query.
    TestTasks::run(api.fetchArtists(server.baseUrl(), career, QStringLiteral("any"), 3, search));
    const auto req = server.requests().value(0);
    QCOMPARE(req.rawQuery, rawQuery);
    // The keys are compared again as a list, so that a failure points at the stray, missing or
    // misplaced key.
    QStringList sent;
    for (const auto &q : req.queryItems)
        sent << q.first;
    QCOMPARE(sent, keys);
    // fetchArtists is given no session, so no session header may go out.
    QVERIFY(req.header("x-qz-session").isEmpty());
}

void TestDesktopApiCatalogue::artistNamesAndCareers()
{
    const auto page = DesktopApiService::parseArtists(QStringLiteral(R"({"flag":true,"data":{"items":[
        {"english_name":"Only English"},
        {"persian_name":"علی","name":"Ali","career":"Actor, Director/Actor","profile":"x/a.jpg"},
        {"persian_name":"  ","name":" "},
        "not an object",
        {"title":"مریم","image":"x/m.jpg"}]}})"),
                                                      1);
    // Three of the five entries survive. The one whose names are all blank and the one that is not
    // an object are dropped, not turned into empty items.
    QCOMPARE(page.items.size(), 3);
    // When only the English name is present it fills both name fields, so the display name is not
    // left empty.
    QCOMPARE(page.items[0].name, QStringLiteral("Only English"));
    QCOMPARE(page.items[0].englishName, QStringLiteral("Only English"));
    QCOMPARE(page.items[1].name, QStringLiteral("علی"));
    QCOMPARE(page.items[1].englishName, QStringLiteral("Ali"));
    QCOMPARE(page.items[1].career, QStringLiteral("بازیگر • کارگردان"));
    // The picture comes from profile here and from image in the last entry; both keys lead to the
    // same field.
    QCOMPARE(page.items[1].imageUrl, QStringLiteral("x/a.jpg"));
    QCOMPARE(page.items[2].imageUrl, QStringLiteral("x/m.jpg"));
    QVERIFY(!page.hasMore);
}

void TestDesktopApiCatalogue::careerLine_data()
{
    QTest::addColumn<QString>("career");
    QTest::addColumn<QString>("line");
    // Comma and slash both split, giving three words. The second Actor is dropped and the order of
    // first appearance stays.
    QTest::newRow("repeat dropped") << "Actor, Director/Actor"
                                    << "بازیگر • کارگردان";
    // Actress gives the same Persian word as Actor. The zero-width non-joiner in the second word
    // is written as an escape because it cannot be seen in the source.
    QTest::newRow("actress and producer") << "Actress|Producer" << QString::fromUtf16(u"بازیگر • تهیه\u200Cکننده");
    QTest::newRow("unknown word kept") << "Stunts; Editor"
                                       << "Stunts • تدوین";
    // No word is left after the split, so the input itself comes back, trimmed at both ends.
    QTest::newRow("only separators") << " ,/; "
                                     << ",/;";
    QTest::newRow("blank") << "   "
                           << "";
    QTest::newRow("arabic comma") << QString::fromUtf16(u"Writer\u060C Composer") << "نویسنده • آهنگساز";
}

void TestDesktopApiCatalogue::careerLine()
{
    QFETCH(QString, career);
    QFETCH(QString, line);
    QCOMPARE(DesktopApiService::normalizeCareer(career), line);
}

void TestDesktopApiCatalogue::artistPages_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<QString>("message");
    QString forty;
    // Joins 40 objects with commas. Each object has a single key and no comma inside, which is
    // what lets the text be cut at commas below without breaking an object.
    for (int i = 0; i < 40; ++i)
        forty += QStringLiteral("%1{\"name\":\"a%2\"}").arg(i ? "," : "").arg(i);
    // section counts from 0 and includes both ends, so 0 to 38 keeps 39 objects, one short of a
    // full page.
    QString thirtyNine = forty.section(u',', 0, 38);
    // An empty top-level list counts as an error and gets the default error text. In the next row
    // a false flag with a message is an ordinary empty page that shows the server's own words.
    QTest::newRow("empty list: error page") << "[]" << 0 << false << "خطا در دریافت هنرمندان";
    QTest::newRow("false flag with message: plain empty page")
        << R"({"flag":false,"message":"یافت نشد"})" << 0 << false << "یافت نشد";
    QTest::newRow("not JSON") << "<html>" << 0 << false << "پاسخ نامعتبر است";
    // Without pagination data the count decides: 40 items suggest another page, 39 do not. In the
    // last row an explicit has_more of false overrides a full page.
    QTest::newRow("40 without pagination") << "[" + forty + "]" << 40 << true << "";
    QTest::newRow("39 without pagination") << "[" + thirtyNine + "]" << 39 << false << "";
    QTest::newRow("40 with has_more false")
        << R"({"flag":true,"data":{"pagination":{"has_more":false},"items":[)" + forty + "]}}" << 40 << false << "";
}

void TestDesktopApiCatalogue::artistPages()
{
    QFETCH(QString, body);
    QFETCH(int, items);
    QFETCH(bool, hasMore);
    QFETCH(QString, message);
    const auto page = DesktopApiService::parseArtists(body, 2);
    QCOMPARE(page.items.size(), items);
    QCOMPARE(page.hasMore, hasMore);
    // Folds an absent message into an empty string, so an empty column stands for either.
    QCOMPARE(page.message.value_or(QString()), message);
}

void TestDesktopApiCatalogue::chartRanks()
{
    // Rows without a rank are numbered by their place. Page 2 comes after 24 rows, so the first
    // gets (2 - 1) * 24 + 1 = 25 and the third gets 27.
    auto page = DesktopApiService::parseTopChart(QStringLiteral(R"([{"title":"a"},{"title":"b"},{"title":"c"}])"), 2);
    QCOMPARE(page.items.size(), 3);
    QCOMPARE(page.items[0].rank, 25);
    QCOMPARE(page.items[2].rank, 27);
    // The bare 7 is not an object and is dropped, but it still uses up its place: the last row
    // keeps rank 27 and does not move up to 26.
    page = DesktopApiService::parseTopChart(QStringLiteral(R"([{"title":"a"},7,{"title":"c"}])"), 2);
    QCOMPARE(page.items.size(), 2);
    QCOMPARE(page.items[1].rank, 27);
    page = DesktopApiService::parseTopChart(
        QStringLiteral(
            R"({"flag":true,"items":[{},{},{},{},{"rank":0,"name":"x"},{"rank":"7","Weekend Gross":"$5M","weekend_gross":" "}]})"),
        3);
    // A rank of 0 is replaced by the row's place within this reply, here 5, without an offset for
    // page 3; with one it would be 53.
    QCOMPARE(page.items[4].rank, 5);
    // A rank sent as text is read as a number and used as it is.
    QCOMPARE(page.items[5].rank, 7);
    // The blank weekend_gross is passed over in favour of the key spelled with a space and
    // capitals.
    QCOMPARE(page.items[5].weekendGross.value_or(QString()), QStringLiteral("$5M"));
    // An empty object still makes a row, with post id 0 and a placeholder title.
    QCOMPARE(page.items[0].postId, 0);
    QCOMPARE(page.items[0].title, QStringLiteral("بدون عنوان"));
}

void TestDesktopApiCatalogue::chartShapes_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<QString>("message");
    QString rows24;
    for (int i = 0; i < 24; ++i)
        rows24 += QStringLiteral("%1{\"id\":%2}").arg(i ? "," : "").arg(i + 1);
    QTest::newRow("empty list") << "[]" << 0 << false << "خطا در دریافت اطلاعات";
    QTest::newRow("false flag, message, no rows") << R"({"flag":false,"message":"خالی"})" << 0 << false << "خالی";
    // Rows outweigh the flag: the one row is kept and no error message takes its place.
    QTest::newRow("rows with a false flag") << R"({"flag":false,"items":[{"id":1}]})" << 1 << false << "";
    // 24 rows fill a chart page, so more is assumed. The next row cuts the text to 23, again
    // relying on objects without inner commas.
    QTest::newRow("24 rows") << "[" + rows24 + "]" << 24 << true << "";
    QTest::newRow("23 rows") << "[" + rows24.section(u',', 0, 22) + "]" << 23 << false << "";
}

void TestDesktopApiCatalogue::chartShapes()
{
    QFETCH(QString, body);
    QFETCH(int, items);
    QFETCH(bool, hasMore);
    QFETCH(QString, message);
    const auto page = DesktopApiService::parseTopChart(body, 1);
    QCOMPARE(page.items.size(), items);
    QCOMPARE(page.hasMore, hasMore);
    QCOMPARE(page.message.value_or(QString()), message);
}

void TestDesktopApiCatalogue::chartRouteFallback()
{
    ScriptedServer server;
    // Routes are tried in the order given. The 404 of the first leads on to the second, hence two
    // requests in all.
    server.script("GET", "/top250movies", {Reply::json(404, "{}")});
    server.script("GET", "/top250movie", {Reply::json(200, R"([{"id":5,"title":"t"}])")});
    DesktopApiService api;
    const auto page = TestTasks::run(api.fetchTopChart(server.baseUrl(), {"/top250movies", "/top250movie"}, 1));
    QCOMPARE(page.items.size(), 1);
    QCOMPARE(server.requests().size(), 2);
    // The fallback request must carry the same paging as the first, with the page size under two
    // spellings.
    QCOMPARE(server.requests()[1].rawQuery, QStringLiteral("page=1&per_page=24&perPage=24"));
    // With no route to try, the call must throw its own code rather than return an empty page.
    try {
        TestTasks::run(api.fetchTopChart(server.baseUrl(), {}, 1));
        QFAIL("an empty route list succeeded");
    } catch (const TarvioApiException &e) {
        QCOMPARE(e.code, QStringLiteral("TOP_CHART_ENDPOINT_UNAVAILABLE"));
    }
}

void TestDesktopApiCatalogue::faqShapes()
{
    const auto nested = DesktopApiService::parseFaqItems(
        QStringLiteral(R"({"data":{"items":[{"question":"چطور؟","answer":"این طور"},{"q":"x","a":"  "}]}})"));
    const auto plain = DesktopApiService::parseFaqItems(QStringLiteral(R"([{"title":"چطور؟","content":"این طور"}])"));
    // The second entry has a blank answer and is dropped, so one remains.
    QCOMPARE(nested.size(), 1);
    QCOMPARE(plain.size(), 1);
    // Both shapes must give the same result: question and answer nested under data.items, or title
    // and content in a bare list.
    QCOMPARE(nested[0].question, plain[0].question);
    QCOMPARE(nested[0].answer, plain[0].answer);
    // Unreadable text gives an empty list here, not an exception.
    QVERIFY(DesktopApiService::parseFaqItems(QStringLiteral("oops")).isEmpty());
}

void TestDesktopApiCatalogue::listIds_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<qint64>("id");
    QTest::newRow("lists segment") << "https://x.example/lists/123-best-films/" << qint64(123);
    // Upper case and an underscore before the number are accepted as well.
    QTest::newRow("joined last segment") << "https://x.example/u/LIST_45" << qint64(45);
    QTest::newRow("digits then list") << "/a/77-lists" << qint64(77);
    // The id parameter wins although p stands first in the link, so the order of lookup decides
    // and not the place in the text.
    QTest::newRow("query order decides") << "https://x.example/?p=4&id=9" << qint64(9);
    QTest::newRow("only zero parameter") << "https://x.example/page?id=0" << qint64(0);
    QTest::newRow("nothing") << "https://x.example/about" << qint64(0);
    // Text that cannot be parsed as an address is still searched for a parameter.
    QTest::newRow("unparsable with query text") << "ht tp://bad url?listID=31" << qint64(31);
    QTest::newRow("unparsable with a zero id") << "ht tp://bad url?p=0000" << qint64(0);
}

void TestDesktopApiCatalogue::listIds()
{
    QFETCH(QString, link);
    QFETCH(qint64, id);
    // 0 stands for no id: a link that names none gives none, never a list id of 0.
    const std::optional<qint64> found = DesktopApiService::extractListIdFromPermalink(link);
    QCOMPARE(found.has_value(), id > 0);
    QCOMPARE(found.value_or(0), id);
}

void TestDesktopApiCatalogue::listsArchivePage()
{
    QString entries;
    for (int i = 0; i < 12; ++i)
        entries += QStringLiteral("%1{\"title\":\"l%2\",\"link\":\"https://x/lists/%3-a\"}")
                       .arg(i ? "," : "")
                       .arg(i)
                       .arg(i + 1);
    ScriptedServer server;
    server.script("GET", "/listsArchive", {Reply::json(200, ("{\"items\":[" + entries + "]}").toUtf8())});
    DesktopApiService api;
    const auto page = TestTasks::run(api.fetchListsArchive(server.baseUrl(), 2));
    QCOMPARE(page.items.size(), 12);
    QVERIFY(page.hasMore);
    // The entries have no id of their own. The third link contains lists/3-a, so the 3 is read
    // from the link.
    QCOMPARE(page.items[2].listId, 3);
    // The page number is sent under two keys, paged and page.
    QCOMPARE(server.requests()[0].rawQuery, QStringLiteral("paged=2&page=2&per_page=12"));

    const auto items = DesktopApiService::parseListsArchiveItems(QStringLiteral(
        R"([{"id":5,"title":" ","name":"n","items":[{"image":"a"},{"poster":"b"},{},{},{},{},{},{},{},{}]}])"));
    // A blank title gives the placeholder, even though the entry also has a name.
    QCOMPARE(items[0].title, QStringLiteral("بدون عنوان"));
    // Previews stop at six, although the entry holds more items.
    QCOMPARE(items[0].previews.size(), 6);
    QCOMPARE(items[0].previews[1].imageUrl.value_or(QString()), QStringLiteral("b"));
    // An empty item still takes up a preview slot, just without a picture.
    QVERIFY(!items[0].previews[2].imageUrl);
}

// Checks shapes and relations rather than exact values, so the sample's contents can change
// without touching this case.
void TestDesktopApiCatalogue::againstSampleApi()
{
    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server sample(options);
    QVERIFY(sample.start() > 0);
    const QString base = QString::fromStdString(sample.baseUrl());
    DesktopApiService api;
    const auto artists =
        TestTasks::run(api.fetchArtists(base, QStringLiteral("any"), QStringLiteral("any"), 1, QString()));
    QVERIFY(!artists.items.isEmpty());
    const auto directors =
        TestTasks::run(api.fetchArtists(base, QStringLiteral("director"), QStringLiteral("any"), 1, QString()));
    QVERIFY(!directors.items.isEmpty());
    // A server that ignored the career would return equally many, so a strictly smaller count
    // shows that the filter took effect.
    QVERIFY(directors.items.size() < artists.items.size());
    const auto box = TestTasks::run(api.fetchTopChart(base, {"/boxoffice"}, 1));
    // Must come before the line below, because items[0] on an empty list is out of range.
    QVERIFY(!box.items.isEmpty());
    QVERIFY(box.items[0].weekendGross.has_value());
    const auto movies = TestTasks::run(api.fetchTopChart(base, {"/top250movies", "/top250movie"}, 1));
    QVERIFY(!movies.items.isEmpty());
    const auto series = TestTasks::run(api.fetchTopChart(base, {"/top250series", "/top250tv"}, 1));
    QVERIFY(!series.items.isEmpty());
    QVERIFY(!TestTasks::run(api.fetchFaqs(base)).isEmpty());
    const auto lists = TestTasks::run(api.fetchListsArchive(base, 1));
    QVERIFY(!lists.items.isEmpty());
    QVERIFY(lists.items[0].listId > 0);
    QVERIFY(!lists.items[0].previews.isEmpty());
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// after it; without that its meta-object would be missing at link time.
QTEST_GUILESS_MAIN(TestDesktopApiCatalogue)
#include "tst_desktop_api_catalogue.moc"
