/*
 * Drives the catalogue, watchlist, history and user-list calls of DesktopApiService against a
 * scripted HTTP server, checking how loosely shaped JSON is read and which body, query and header
 * go out. A test scripts the replies, runs the returned task to its end with TestTasks::run, then
 * compares a flattened text of the result or the request the server recorded. Tests with one reply
 * use Fixture; those with several replies on one route script a ScriptedServer themselves, and
 * there the order of the calls matters because a call takes the next reply in line. Slots ending
 * in _data fill the table for the slot of the same name, and the two are tied by column names that
 * must match exactly.
 */
#include "core/services/desktop_api_service.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "scripted_server.h"

#include <QtTest>

using Reply = ScriptedServer::Reply;

namespace {

// The id 42 and the token are written out again in the expected bodies, query strings and session
// headers below, so changing them here breaks those comparisons.
const Session kSession{42, QStringLiteral("tok-42"), QString()};

// Turns an absent optional into "none", so an expected text can tell it from a value that is
// present but empty, which prints as nothing.
QString shown(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("none");
}

// One server with a single scripted route, plus the service that talks to it. Members are
// destroyed in reverse order, so the service goes first while the server still exists; keep server
// declared above service.
struct Fixture
{
    ScriptedServer server;
    DesktopApiService service;
    Fixture(const QString &method, const QString &path, const QByteArray &reply, int status = 200)
    {
        server.script(method, path, {Reply::json(status, reply)});
    }
    QString base() const { return server.baseUrl(); }
    // value(0) yields a default request when nothing reached the path, so a call that was not sent
    // shows up as a failed comparison with an empty text instead of an out-of-range read.
    QString sentBody(const QString &path) const { return QString::fromUtf8(server.requestsTo(path).value(0).body); }
};

// Flattens items to id:title:subtitle:image, joined by commas, so one string comparison covers
// order, count and fields. An empty list gives "", which is what the rows for dropped entries
// expect. The three texts go through a single arg() call, so a percent sign inside a title is not
// taken for a placeholder.
QString describe(const QList<QueryMediaItem> &items)
{
    QStringList parts;
    for (const auto &i : items)
        parts << QStringLiteral("%1:%2:%3:%4").arg(i.postId).arg(i.title, shown(i.subtitle), shown(i.imageUrl));
    return parts.join(u',');
}

// Same idea for lists, as id:title:description:type:count. An empty description leaves two colons
// in a row, as in "7:A::movies:12".
QString describe(const QList<UserManagedList> &lists)
{
    QStringList parts;
    for (const auto &l : lists)
        parts << QStringLiteral("%1:%2:%3:%4:%5")
                     .arg(l.listId)
                     .arg(l.title, l.description, wireName(l.type))
                     .arg(l.itemCount);
    return parts.join(u',');
}

// n entries of a list reply, each a map with the given fields and a running id.
QByteArray entries(int n, const QByteArray &fields, const QByteArray &idKey = "postID")
{
    // Ids start at 1 because entries with id 0 are dropped by the readers. entries(2, "") gives
    // [{"postID":1},{"postID":2}]; the comma before the extra fields is added only when there are
    // some, which keeps the JSON valid. The text has no spaces, and pagesOfForty relies on that
    // when it replaces single entries by literal match.
    QByteArrayList parts;
    for (int i = 1; i <= n; ++i)
        parts << QByteArray("{\"" + idKey + "\":" + QByteArray::number(i)
                            + (fields.isEmpty() ? QByteArray() : "," + fields) + "}");
    return QByteArray("[" + parts.join(',') + "]");
}

} // namespace

class TestDesktopApiLibrary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void queryGoesOutUnchanged();
    void queryEntries_data();
    void queryEntries();
    void listShapesGiveTheSameEntries_data();
    void listShapesGiveTheSameEntries();
    void taxonomy();
    void watchlistToggle_data();
    void watchlistToggle();
    void watchlistRemoval_data();
    void watchlistRemoval();
    void pagesOfForty();
    void historyEntries_data();
    void historyEntries();
    void historyRemovalIgnoresFlags();
    void userLists_data();
    void userLists();
    void userListErrorPages_data();
    void userListErrorPages();
    void userListPaging();
    void userListRoutesFallBack();
    void userListItems();
    void userListActionBodies();
};

// The keys are deliberately not in alphabetical order, so a container that sorts them would fail
// here. The Persian text and the square brackets check that URL encoding comes back as the same
// characters.
void TestDesktopApiLibrary::queryGoesOutUnchanged()
{
    Fixture f(QStringLiteral("GET"), QStringLiteral("/query"), "[]");
    const OrderedTextMap query{{QStringLiteral("str"), QStringLiteral("سلام")},
                               {QStringLiteral("page"), QStringLiteral("2")},
                               {QStringLiteral("meta_key[0]"), QStringLiteral("genre")},
                               {QStringLiteral("a"), QStringLiteral("1")}};
    QVERIFY(TestTasks::run(f.service.fetchArchiveQuery(f.base(), query)).isEmpty());
    const auto sent = f.server.requestsTo(QStringLiteral("/query")).value(0);
    // A failed QCOMPARE returns from the test, so this size check also keeps the loop below from
    // indexing past the end.
    QCOMPARE(sent.queryItems.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(sent.queryItems[i].first, query[i].first);
        QCOMPARE(sent.queryItems[i].second, query[i].second);
    }
    // fetchArchiveQuery is given no session, so no token may appear on the request.
    QVERIFY(sent.header("x-qz-session").isEmpty());
}

// The "read" column is the describe() text of the result; an empty text means that no entry
// survived.
void TestDesktopApiLibrary::queryEntries_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("read");
    // A postID that is present but null still wins over id: the usable 5 is not tried and the
    // entry is dropped.
    QTest::newRow("null postID decides") << QByteArray(R"([{"postID":null,"id":5,"title":"x"}])") << "";
    QTest::newRow("id as text") << QByteArray(R"([{"id":"12","title":"A"}])") << "12:A:none:none";
    // A fractional id is cut, not rounded: 12.9 becomes 12. With no title, name takes its place.
    QTest::newRow("real id") << QByteArray(R"([{"postID":12.9,"name":"B"}])") << "12:B:none:none";
    // Persian digits are refused in an id, although the item counts in userLists_data accept them.
    QTest::newRow("Persian id skipped") << QByteArray(R"([{"postID":"۱۲"}])") << "";
    QTest::newRow("zero id skipped") << QByteArray(R"([{"postID":0}])") << "";
    // A title of one space counts as blank and lets name through; an empty thumbnail lets poster
    // through in the same way.
    QTest::newRow("blank title, name used; poster after blank thumbnail")
        << QByteArray(R"([{"id":3,"title":" ","name":"N","thumbnail":"","poster":"p.png"}])") << "3:N:none:p.png";
    // An entry without any title is kept under a fixed Persian placeholder. The subtitle is built
    // from the release year and the IMDB rating, parted by three spaces.
    QTest::newRow("untitled with subtitle")
        << QByteArray(R"([{"id":4,"release":"2010","imdb_rate":"7.5","thumb":"t"}])")
        << "4:بدون عنوان:سال: 2010   IMDB: 7.5:t";
    // Duplicate ids are not merged and stay in reply order, while the bare 7 is passed over
    // without spoiling the rest of the list.
    QTest::newRow("repeats kept, non-objects skipped")
        << QByteArray(R"([{"id":1,"title":"a"},7,{"id":1,"title":"b"}])") << "1:a:none:none,1:b:none:none";
    // A 200 answer holding a web page instead of JSON gives an empty list, not an exception.
    QTest::newRow("not JSON") << QByteArray("<html>") << "";
}

void TestDesktopApiLibrary::queryEntries()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, read);
    Fixture f(QStringLiteral("GET"), QStringLiteral("/query"), reply);
    QCOMPARE(describe(TestTasks::run(f.service.fetchArchiveQuery(f.base(), OrderedTextMap()))), read);
}

// The rows wrap the same two entries in different ways, so they share one expected text and need
// no second column.
void TestDesktopApiLibrary::listShapesGiveTheSameEntries_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("list") << QByteArray(R"([{"id":1,"title":"a"},{"id":2,"title":"b"}])");
    QTest::newRow("data") << QByteArray(R"({"data":[{"id":1,"title":"a"},{"id":2,"title":"b"}]})");
    QTest::newRow("items") << QByteArray(R"({"items":[{"id":1,"title":"a"},{"id":2,"title":"b"}]})");
    QTest::newRow("result") << QByteArray(R"({"result":[{"id":1,"title":"a"},{"id":2,"title":"b"}]})");
    // An object with index keys is read as a list in key order. The "total" member adds no entry.
    QTest::newRow("numbered") << QByteArray(R"({"0":{"id":1,"title":"a"},"1":{"id":2,"title":"b"},"total":2})");
}

void TestDesktopApiLibrary::listShapesGiveTheSameEntries()
{
    QFETCH(QByteArray, reply);
    Fixture f(QStringLiteral("GET"), QStringLiteral("/query"), reply);
    QCOMPARE(describe(TestTasks::run(f.service.fetchArchiveQuery(f.base(), OrderedTextMap()))),
             QStringLiteral("1:a:none:none,2:b:none:none"));
}

// Separates three outcomes: a taxonomy with some groups, no taxonomy when the reply is not an
// object, and a taxonomy in which the groups are all absent.
void TestDesktopApiLibrary::taxonomy()
{
    // One reply covers the cases of a group. Of the genre items, the one with just a term_id and
    // the plain "x" are dropped. Country has a blank title and no items, so it counts as absent;
    // language is kept for its title alone, genreseries for its item alone; category is a list
    // instead of an object and is absent.
    Fixture f(QStringLiteral("GET"), QStringLiteral("/taxTv"),
              R"({"genre":{"title":" Genres ","items":[{"term_id":5,"name":"Drama"},{"slug":"war"},{"term_id":9},"x",)"
              R"({"slug":"s","term_id":3,"name":"S"}]},"country":{"title":"","items":[]},"language":{"title":"L"},)"
              R"("genreseries":{"items":[{"name":"n","id":"7"}]},"category":[1]})");
    const auto t = TestTasks::run(f.service.fetchTaxonomy(f.base()));
    // Ends the test here if the optional is empty, before the lines below dereference it.
    QVERIFY(t);
    QVERIFY(t->genre);
    QCOMPARE(t->genre->title, QStringLiteral("Genres"));
    // The first value is the slug. It comes from term_id when there is no slug (5), and a given
    // slug wins over term_id ("s", not 3). A slug without a name is kept with the name absent.
    const QList<TaxonomyOption> genres{{QStringLiteral("5"), QStringLiteral("Drama")},
                                       {QStringLiteral("war"), std::nullopt},
                                       {QStringLiteral("s"), QStringLiteral("S")}};
    QCOMPARE(t->genre->options, genres);
    QVERIFY(!t->country);
    QVERIFY(t->language && t->language->options.isEmpty());
    QVERIFY(t->seriesGenre);
    QCOMPARE(t->seriesGenre->title, QString());
    // With neither slug nor term_id, the plain id "7" serves as the slug.
    QCOMPARE(t->seriesGenre->options.value(0).slug, std::optional<QString>(QStringLiteral("7")));
    QVERIFY(!t->category);

    // Valid JSON of the wrong kind and text that is not JSON are treated alike. A new Fixture is
    // built per round because the reply is fixed at construction.
    for (const char *body : {"[1,2]", "no json"}) {
        Fixture g(QStringLiteral("GET"), QStringLiteral("/taxTv"), body);
        QVERIFY(!TestTasks::run(g.service.fetchTaxonomy(g.base())));
    }
    // An object with none of the known keys still counts as an answer, so the optional is filled
    // although its groups are empty.
    Fixture empty(QStringLiteral("GET"), QStringLiteral("/taxTv"), R"({"other":1})");
    const auto none = TestTasks::run(empty.service.fetchTaxonomy(empty.base()));
    QVERIFY(none && !none->category && !none->genre && !none->seriesGenre && !none->country && !none->language);
}

// "before" is the state the caller passes in, "after" the state the result must report.
void TestDesktopApiLibrary::watchlistToggle_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("after");
    // A bare success flag says nothing about the new state, so it is worked out by flipping the
    // old one: out becomes in, and in the next row in becomes out.
    QTest::newRow("success flag, was out") << false << QByteArray(R"({"success":true})") << true << true;
    QTest::newRow("success flag, was in") << true << QByteArray(R"({"success":true})") << true << false;
    // An explicit in_watchlist outranks the flag word beside it, and both are found inside the
    // "data" wrapper.
    QTest::newRow("state key wins over flag")
        << false << QByteArray(R"({"data":{"in_watchlist":true,"flag":"remove"}})") << true << true;
    QTest::newRow("null state key decides") << true << QByteArray(R"({"watchlist":null})") << true << false;
    QTest::newRow("flag word added") << false << QByteArray(R"({"flag":"Added"})") << true << true;
    // The HTTP status is 200, but the error flag makes the action fail, and a failed action must
    // leave the state as it was.
    QTest::newRow("failure keeps state") << true << QByteArray(R"({"flag":"error","message":"m"})") << false << true;
    // A 200 with an unreadable body counts as success, so the state flips as it does for a bare
    // success flag.
    QTest::newRow("not JSON flips") << false << QByteArray("done") << true << true;
}

// The expected body is the same for both values of "before": the route is a toggle, and the old
// state is used on the client side to work out the new one.
void TestDesktopApiLibrary::watchlistToggle()
{
    QFETCH(bool, before);
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(bool, after);
    Fixture f(QStringLiteral("POST"), QStringLiteral("/AddToWatchlist"), reply);
    const WatchlistToggleResult r = TestTasks::run(f.service.toggleWatchlist(f.base(), before, 101, kSession));
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.inWatchlist, after);
    // Compared as raw text, so key order counts. QJsonObject would sort postID ahead of userID, so
    // building the body with it would fail here.
    QCOMPARE(f.sentBody(QStringLiteral("/AddToWatchlist")), QStringLiteral(R"({"userID":42,"postID":101})"));
    QCOMPARE(f.server.requestsTo(QStringLiteral("/AddToWatchlist")).value(0).header("x-qz-session"),
             QByteArray("tok-42"));
}

// Removal posts to the same toggle route, so the call can end up adding the item. The reply is
// therefore judged by the state it reports: "added" means the removal failed.
void TestDesktopApiLibrary::watchlistRemoval_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::newRow("added") << QByteArray(R"({"flag":"added"})") << false;
    QTest::newRow("watchlist false") << QByteArray(R"({"result":{"watchlist":false}})") << true;
    // The state key wins over the flag word again, here turning "removed" into a failure.
    QTest::newRow("watchlist true") << QByteArray(R"({"watchlist":true,"flag":"removed"})") << false;
    // A status of false is not read as a refusal. A reply that says nothing about the watchlist
    // counts as removed.
    QTest::newRow("nothing said") << QByteArray(R"({"status":false})") << true;
    QTest::newRow("not an object") << QByteArray("[]") << true;
}

void TestDesktopApiLibrary::watchlistRemoval()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    Fixture f(QStringLiteral("POST"), QStringLiteral("/AddToWatchlist"), reply);
    const SimpleActionResult r = TestTasks::run(f.service.removeFromWatchlist(f.base(), 7, kSession));
    QCOMPARE(r.ok, ok);
    // None of the replies names a user, so the id has to come from the session.
    QCOMPARE(r.userId, std::optional<qint64>(42));
}

// Checks that hasMore rests on the number of entries kept, with 40 as a full page, and not on the
// pagination block or the raw length of the reply.
void TestDesktopApiLibrary::pagesOfForty()
{
    const QByteArray thumb = R"("thumb":"t")";
    ScriptedServer server;
    // The first reply has 40 good entries and a has_more of false. The second starts with 41, then
    // entry 41 gets id 0 and entry 40 becomes a bare 7, which leaves 39.
    server.script(
        QStringLiteral("GET"), QStringLiteral("/watchlist"),
        {Reply::json(200, "{\"data\":" + entries(40, "") + ",\"pagination\":{\"has_more\":false}}"),
         Reply::json(200,
                     entries(41, "").replace("{\"postID\":41}", "{\"postID\":0}").replace("{\"postID\":40}", "7"))});
    // History entries need an image, so these carry a thumb. In the second reply, entry 41 loses
    // its thumb and is dropped, leaving exactly 40.
    server.script(QStringLiteral("GET"), QStringLiteral("/onlinelist"),
                  {Reply::json(200, entries(40, thumb)),
                   Reply::json(200, entries(41, thumb).replace("{\"postID\":41,\"thumb\":\"t\"}", "{\"postID\":41}"))});
    DesktopApiService service;
    const auto full = TestTasks::run(service.fetchWatchlist(server.baseUrl(), 3, kSession));
    QCOMPARE(full.items.size(), 40);
    // True although the reply says has_more is false: 40 kept entries fill the page.
    QVERIFY(full.hasMore);
    // The reply's pagination has no page number, so the requested one is reported.
    QCOMPARE(full.page, 3);
    QCOMPARE(full.message, std::nullopt);
    const auto skipped = TestTasks::run(service.fetchWatchlist(server.baseUrl(), 4, kSession));
    QCOMPARE(skipped.items.size(), 39);
    // 41 raw entries, but 39 kept is less than 40, so there is no further page.
    QVERIFY(!skipped.hasMore);
    QCOMPARE(server.requestsTo(QStringLiteral("/watchlist")).value(0).rawQuery,
             QStringLiteral("userID=42&page=3&per_page=40"));

    // Also uses up the first scripted history reply, so that the next call meets the one with 41
    // entries.
    QVERIFY(TestTasks::run(service.fetchHistory(server.baseUrl(), 1, kSession)).hasMore);
    const auto history = TestTasks::run(service.fetchHistory(server.baseUrl(), 2, kSession));
    QCOMPARE(history.items.size(), 40);
    QVERIFY(history.hasMore);
    QCOMPARE(server.requestsTo(QStringLiteral("/onlinelist")).value(1).rawQuery,
             QStringLiteral("userID=42&page=2&per_page=40"));
}

// The expected text is objectId:postId:title:percent:image.
void TestDesktopApiLibrary::historyEntries_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("read");
    // The percentage is a whole number: 45.5 is rounded to 46.
    QTest::newRow("progress 45.5") << QByteArray(R"({"objectID":9,"postID":3,"title":"T","thumb":"i","progress":45.5})")
                                   << "9:3:T:46:i";
    // A width given as text serves as progress and is capped at 100. Without an objectID, the post
    // id fills that place too.
    QTest::newRow("width 120") << QByteArray(R"({"postID":3,"poster":"p","width":"120"})") << "3:3:بدون عنوان:100:p";
    // With no ready percentage, it is worked out from the times: 30 of 120 seconds is 25.
    QTest::newRow("times") << QByteArray(R"({"post_id":"4","bgback":"b","current_time":30,"duration":"120"})")
                           << "4:4:بدون عنوان:25:b";
    // A duration of 0 must give 0 percent and not lead to a division by zero.
    QTest::newRow("zero duration") << QByteArray(R"({"postid":5,"thumbnail":"t","current_time":30,"duration":0})")
                                   << "5:5:بدون عنوان:0:t";
    QTest::newRow("negative") << QByteArray(R"({"postID":6,"thumb":"t","progress":-4})") << "6:6:بدون عنوان:0:t";
    // A progress that is not a number is skipped, not read as 0, so the times decide: 60 of 120 is
    // 50.
    QTest::newRow("unreadable progress uses times")
        << QByteArray(R"({"postID":6,"thumb":"t","progress":"x","current_time":60,"duration":120})")
        << "6:6:بدون عنوان:50:t";
    // Halves go up, 12.5 to 13; rounding to the nearest even number would give 12.
    QTest::newRow("half rounds up") << QByteArray(R"({"postID":6,"thumb":"t","progress":"12.5"})")
                                    << "6:6:بدون عنوان:13:t";
    QTest::newRow("title fallbacks") << QByteArray(R"({"postID":7,"thumb":"t","title":" ","PlayerTitle":"P"})")
                                     << "7:7:P:0:t";
    // An objectID of 0 ends the search among the object keys: ID "3" is not tried, and the post id
    // 7 is used instead.
    QTest::newRow("object id 0") << QByteArray(R"({"objectID":0,"ID":"3","postID":7,"thumb":"t"})")
                                 << "7:7:بدون عنوان:0:t";
    // An entry without a usable image is dropped even when its id and title are fine.
    QTest::newRow("no image") << QByteArray(R"({"postID":8,"title":"x"})") << "";
    QTest::newRow("blank images") << QByteArray(R"({"postID":8,"thumb":" ","poster":""})") << "";
    // The fallback works one way only: the post id can stand in for the object id, but not the
    // reverse.
    QTest::newRow("no post id") << QByteArray(R"({"objectID":8,"thumb":"t"})") << "";
}

void TestDesktopApiLibrary::historyEntries()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, read);
    Fixture f(QStringLiteral("GET"), QStringLiteral("/onlinelist"), "{\"items\":[" + entry + "]}");
    const auto page = TestTasks::run(f.service.fetchHistory(f.base(), 1, kSession));
    QStringList got;
    for (const auto &h : page.items)
        got << QStringLiteral("%1:%2:%3:%4:%5")
                   .arg(h.objectId)
                   .arg(h.postId)
                   .arg(h.title)
                   .arg(h.progressPercent)
                   .arg(h.imageUrl);
    QCOMPARE(got.join(u','), read);
}

// A 200 is enough for success here, even with a false flag in the body, unlike the watchlist
// calls, which read the flag word. The message is still picked up from inside "data".
void TestDesktopApiLibrary::historyRemovalIgnoresFlags()
{
    Fixture f(QStringLiteral("POST"), QStringLiteral("/removeFromOnline"),
              R"({"flag":false,"data":{"message":"gone"}})");
    const SimpleActionResult r = TestTasks::run(f.service.removeFromHistory(f.base(), 9001, kSession));
    QVERIFY(r.ok);
    QCOMPARE(shown(r.message), QStringLiteral("gone"));
    QCOMPARE(r.userId, std::optional<qint64>(42));
    QCOMPARE(f.sentBody(QStringLiteral("/removeFromOnline")), QStringLiteral(R"({"userID":42,"objectID":9001})"));
}

// Expected text is listId:title:description:type:count. The type is movies unless the reply points
// to series.
void TestDesktopApiLibrary::userLists_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("read");
    // Persian digits are accepted in a count: the text reads as 12.
    QTest::newRow("listID when ID missing")
        << QByteArray(R"({"listID":7,"title":"A","item_count":"۱۲"})") << "7:A::movies:12";
    // A present ID of 0 decides, so listID 7 is not tried and the entry is dropped.
    QTest::newRow("ID 0 skipped") << QByteArray(R"({"ID":0,"listID":7})") << "";
    QTest::newRow("listItems counted") << QByteArray(R"({"id":3,"name":"B","listItems":[1,2,3]})") << "3:B::movies:3";
    // Only the first six of the eight previews are looked at, and the one with id 0 among them is
    // not counted, which gives 5. Filtering before the cut would give 6.
    QTest::newRow("previews, at most 6") << QByteArray(
        R"({"id":3,"preview":[{"id":1},{"postID":2},{"ID":3},{"term_id":4},{"id":0},{"id":6},{"id":7},{"id":8}]})")
                                         << "3:لیست #3::movies:5";
    // Thousands commas are removed from the count, the description is trimmed, and any type text
    // containing "series" in any case selects series.
    QTest::newRow("commas, series in any case")
        << QByteArray(R"({"postID":4,"count":"1,250","type":"My SERIES list","description":" d "})")
        << "4:لیست #4:d:series:1250";
    // Counts are held between 0 and 999999, so 2000000 becomes 999999 and the -3 of the next row
    // becomes 0.
    QTest::newRow("clamped high") << QByteArray(R"({"id":5,"list_count":2000000})") << "5:لیست #5::movies:999999";
    QTest::newRow("clamped low") << QByteArray(R"({"id":5,"items_count":-3,"type_list":"movie"})")
                                 << "5:لیست #5::movies:0";
    // A blank title that is present blocks name and leads to the numbered placeholder. The archive
    // entries differ: there a blank title falls through to name.
    QTest::newRow("blank title hides name") << QByteArray(R"({"id":6,"title":"","name":"N"})") << "6:لیست #6::movies:0";
}

void TestDesktopApiLibrary::userLists()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, read);
    Fixture f(QStringLiteral("GET"), QStringLiteral("/lists"), "{\"data\":{\"items\":[" + entry + "]}}");
    const auto page = TestTasks::run(f.service.fetchUserManagedLists(f.base(), 1, kSession));
    QCOMPARE(describe(page.items), read);
}

void TestDesktopApiLibrary::userListErrorPages_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("message");
    // A usable item goes into the rows that are JSON, so an empty page proves that the error
    // verdict discards items which could have been read.
    const QByteArray items = R"("items":[{"id":1}])";
    QTest::newRow("status 0") << QByteArray("{\"status\":0," + items + "}") << true << "خطا در دریافت لیست\u200Cها";
    QTest::newRow("status error with message")
        << QByteArray("{\"status\":\"error\",\"message\":\"bad\"," + items + "}") << true << "bad";
    // The mere presence of an error code outweighs a status of true.
    QTest::newRow("code beats good status")
        << QByteArray("{\"status\":true,\"code\":\"x\"," + items + "}") << true << "خطا در دریافت لیست\u200Cها";
    QTest::newRow("status 1") << QByteArray("{\"status\":1," + items + "}") << false << "none";
    // On success a message is kept as well, here from the shorter key "msg".
    QTest::newRow("status ok") << QByteArray("{\"status\":\"ok\",\"msg\":\"hi\"," + items + "}") << false << "hi";
    QTest::newRow("status true text") << QByteArray("{\"status\":\"true\"," + items + "}") << false << "none";
    // A blank status is treated like a missing one, not like an unknown and therefore bad value.
    QTest::newRow("blank status") << QByteArray("{\"status\":\" \"," + items + "}") << false << "none";
    QTest::newRow("no status") << QByteArray("{" + items + "}") << false << "none";
    QTest::newRow("not JSON") << QByteArray("<") << true << "پاسخ نامعتبر است";
}

void TestDesktopApiLibrary::userListErrorPages()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, error);
    QFETCH(QString, message);
    Fixture f(QStringLiteral("GET"), QStringLiteral("/lists"), reply);
    const auto page = TestTasks::run(f.service.fetchUserManagedLists(f.base(), 2, kSession));
    // Works as an equivalence because the good rows hold exactly one item: empty must mean error,
    // and not empty must mean success.
    QCOMPARE(page.items.isEmpty(), error);
    QCOMPARE(shown(page.message), message);
    QCOMPARE(page.page, 2);
    // An error page must end the paging, or a caller that loads while hasMore is set would go on
    // asking.
    if (error)
        QVERIFY(!page.hasMore);
}

void TestDesktopApiLibrary::userListPaging()
{
    ScriptedServer server;
    // The four replies are consumed in this order by the four calls below, so moving a call
    // changes which case it checks.
    server.script(QStringLiteral("GET"), QStringLiteral("/lists"),
                  {Reply::json(200, entries(14, "", "id")), Reply::json(200, entries(13, "", "id")),
                   Reply::json(200,
                               "{\"data\":{\"items\":" + entries(2, "", "id")
                                   + ",\"pagination\":{\"page\":\"3\",\"total_pages\":5}}}"),
                   Reply::json(200, "{\"items\":" + entries(14, "", "id") + ",\"pagination\":{\"has_more\":0}}")});
    DesktopApiService service;
    // Without pagination data the page size of 14 decides: 14 entries mean more, 13 in the next
    // call mean the end.
    QVERIFY(TestTasks::run(service.fetchUserManagedLists(server.baseUrl(), 1, kSession)).hasMore);
    QVERIFY(!TestTasks::run(service.fetchUserManagedLists(server.baseUrl(), 1, kSession)).hasMore);
    // Pagination data wins over counting: page 3 of 5 has more although two entries came. The
    // reported page is the server's 3, given as text, and not the 1 that was asked for.
    const auto paged = TestTasks::run(service.fetchUserManagedLists(server.baseUrl(), 1, kSession));
    QCOMPARE(paged.page, 3);
    QVERIFY(paged.hasMore);
    // A has_more of 0 overrides a full page of 14.
    QVERIFY(!TestTasks::run(service.fetchUserManagedLists(server.baseUrl(), 1, kSession)).hasMore);
    QCOMPARE(server.requestsTo(QStringLiteral("/lists")).value(0).rawQuery,
             QStringLiteral("userID=42&page=1&per_page=14"));
}

// A 404 on the first route leads to a second try on the alternative route, while a 500 goes to the
// caller as an exception.
void TestDesktopApiLibrary::userListRoutesFallBack()
{
    ManualScheduler clock(true);
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/lists"), {Reply::json(404, "{}"), Reply::json(500, "{}")});
    server.script(QStringLiteral("GET"), QStringLiteral("/getLists"),
                  {Reply::json(200, entries(1, R"("title":"L")", "id"))});
    DesktopApiService service;
    // First call: /lists answers 404 and /getLists supplies the list. Its entry has no count of
    // any kind, hence the 0.
    QCOMPARE(describe(TestTasks::run(service.fetchUserManagedLists(server.baseUrl(), 1, kSession)).items),
             QStringLiteral("1:L::movies:0"));
    // The second try must repeat the query and the session header unchanged.
    QCOMPARE(server.requestsTo(QStringLiteral("/getLists")).value(0).rawQuery,
             QStringLiteral("userID=42&page=1&per_page=14"));
    QCOMPARE(server.requestsTo(QStringLiteral("/getLists")).value(0).header("x-qz-session"), QByteArray("tok-42"));
    // Second call: /lists now answers 500. QFAIL is reached only if no exception leaves run().
    try {
        TestTasks::run(service.fetchUserManagedLists(server.baseUrl(), 1, kSession));
        QFAIL("a 500 must propagate");
    } catch (const TarvioApiException &e) {
        QCOMPARE(e.code, QStringLiteral("HTTP_500"));
    }
    // The one request stems from the first call, which shows that the 500 did not start a
    // fallback.
    QCOMPARE(server.count(QStringLiteral("/getLists")), 1);
}

void TestDesktopApiLibrary::userListItems()
{
    ScriptedServer server;
    // The first reply has items in two places: the outer listItems must win over data.items, so id
    // 9 may not appear. The following replies hold them in data.listItems, then in data.items, and
    // the last is not JSON.
    server.script(
        QStringLiteral("GET"), QStringLiteral("/listItems"),
        {Reply::json(200,
                     R"({"data":{"items":[{"id":9}]},"listItems":[{"postID":1,"title":"","name":"N","image":"i",)"
                     R"("release":"1999"},{"ID":"2","poster":" ","thumbnail":"t"},{"id":-1}]})"),
         Reply::json(200, R"({"data":{"listItems":[{"id":3,"post_title":"P"}]}})"),
         Reply::json(200, R"({"data":{"items":[{"id":4}]}})"), Reply::json(200, "oops")});
    DesktopApiService service;
    // The empty title leads to the placeholder although name is given, the blank poster gives way
    // to thumbnail, and the entry with id -1 is dropped.
    QCOMPARE(describe(TestTasks::run(service.fetchUserManagedListItems(server.baseUrl(), 5, kSession))),
             QStringLiteral("1:بدون عنوان:سال: 1999:i,2:بدون عنوان:none:t"));
    QCOMPARE(server.requestsTo(QStringLiteral("/listItems")).value(0).rawQuery,
             QStringLiteral("userID=42&listID=5&page=1&per_page=200"));
    QCOMPARE(describe(TestTasks::run(service.fetchUserManagedListItems(server.baseUrl(), 5, kSession))),
             QStringLiteral("3:P:none:none"));
    QCOMPARE(describe(TestTasks::run(service.fetchUserManagedListItems(server.baseUrl(), 5, kSession))),
             QStringLiteral("4:بدون عنوان:none:none"));
    QVERIFY(TestTasks::run(service.fetchUserManagedListItems(server.baseUrl(), 5, kSession)).isEmpty());
}

void TestDesktopApiLibrary::userListActionBodies()
{
    ManualScheduler clock(true);
    ScriptedServer server;
    // The user id 99 differs from the session's 42 on purpose, to show which of the two ends up in
    // the result.
    const QByteArray good = R"({"status":true,"message":"ok","userID":99})";
    server.script(QStringLiteral("POST"), QStringLiteral("/createList"), {Reply::json(200, good)});
    // A 400 on this route also triggers the fallback, here to /lists/edit.
    server.script(QStringLiteral("POST"), QStringLiteral("/editList"), {Reply::json(400, "{}")});
    server.script(QStringLiteral("POST"), QStringLiteral("/lists/edit"), {Reply::json(200, good)});
    server.script(QStringLiteral("POST"), QStringLiteral("/deleteList"), {Reply::json(200, "[]")});
    server.script(QStringLiteral("POST"), QStringLiteral("/addListItem"), {Reply::json(200, good)});
    server.script(QStringLiteral("POST"), QStringLiteral("/removeListItem"), {Reply::json(200, R"({"status":false})")});
    DesktopApiService service;
    const QString base = server.baseUrl();

    // The description comes before the title in the argument list. Both are strings, so swapping
    // them still compiles; the expected body below would catch it. Both are trimmed before
    // sending.
    const auto created = TestTasks::run(service.createUserManagedList(
        base, QStringLiteral(" about "), QStringLiteral("  Mine  "), UserManagedListType::series, kSession));
    QVERIFY(created.ok);
    QCOMPARE(created.userId, std::optional<qint64>(42));
    // Title, description and type go out twice, under two key names each, and both copies must
    // hold the same value.
    QCOMPARE(QString::fromUtf8(server.requestsTo(QStringLiteral("/createList")).value(0).body),
             QStringLiteral(
                 R"({"userID":42,"title":"Mine","name_list":"Mine","description":"about","description_list":"about",)"
                 R"("type":"series","type_list":"series"})"));
    // Succeeds by way of the second route. The null description is sent as an empty text, not as
    // null or left out.
    QVERIFY(TestTasks::run(service.editUserManagedList(base, QString(), 8, QStringLiteral("T"),
                                                       UserManagedListType::movies, kSession))
                .ok);
    const QString editBody =
        QStringLiteral(R"({"userID":42,"listID":8,"postID":8,"title":"T","name_list":"T","description":"",)"
                       R"("description_list":"","type":"movies","type_list":"movies"})");
    QCOMPARE(QString::fromUtf8(server.requestsTo(QStringLiteral("/editList")).value(0).body), editBody);
    QCOMPARE(QString::fromUtf8(server.requestsTo(QStringLiteral("/lists/edit")).value(0).body), editBody);
    const auto deleted = TestTasks::run(service.deleteUserManagedList(base, 8, kSession));
    QVERIFY(!deleted.ok);
    QCOMPARE(shown(deleted.message), QStringLiteral("پاسخ نامعتبر است"));
    // For a deletion, listID and postID both carry the list's id.
    QCOMPARE(QString::fromUtf8(server.requestsTo(QStringLiteral("/deleteList")).value(0).body),
             QStringLiteral(R"({"userID":42,"listID":8,"postID":8})"));
    // Item id first, list id second. In this body postID means the item, 101, whereas in the edit
    // and delete bodies it means the list.
    QVERIFY(TestTasks::run(service.addUserManagedListItem(base, 101, 8, kSession)).ok);
    QCOMPARE(QString::fromUtf8(server.requestsTo(QStringLiteral("/addListItem")).value(0).body),
             QStringLiteral(R"({"userID":42,"listID":8,"itemID":101,"postID":101})"));
    QVERIFY(!TestTasks::run(service.removeUserManagedListItem(base, 101, 8, kSession)).ok);
    // A refusal inside a 200 answer is final: the alternative route is left for HTTP errors such
    // as the 400 above.
    QCOMPARE(server.count(QStringLiteral("/lists/removeItem")), 0);
    QCOMPARE(debugName(UserManagedListType::series), QStringLiteral("UserManagedListType.series"));
}

// Supplies main() with a QCoreApplication, so the tests run without a display. The moc include
// must follow because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDesktopApiLibrary)
#include "tst_desktop_api_library.moc"
