/*
 * Drives AddListItemDialogState and EditUserListDialogState through their public calls and checks
 * both what they show and what reaches a ScriptedServer. Each test with a dialog builds a Service,
 * then a ManualScheduler, then the state; locals are destroyed in reverse, so the state goes
 * before the clock and the API it points to. Replies are set up before the first call that could
 * send a request. The search wait passes through clock.advance(), while WAIT_FOR covers the answer
 * that follows. The subtitle and query tests check plain functions and need no server.
 */
#include "core/services/desktop_api_service.h"
#include "features/account/user_list_dialog_states.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "settle.h"
#include "user_lists_fixtures.h"

#include <QSignalSpy>
#include <QtTest>

// The list dialogs' states against a scripted service: the add-title search (its wait, the texts
// that send nothing, answers for an older text), adding a title, and the list form's checks and
// outcomes; and what the add dialog reads from a result's subtitle and asks the archive for.
namespace {

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;

using namespace UserListsFixtures;
const Session kUser{42, QStringLiteral("tok"), std::nullopt};

// Keeps the scripted server and the API service together for one test. Members are destroyed in
// reverse order, so api goes before server.
struct Service
{
    ScriptedServer server;
    DesktopApiService api;
    // dispose() has to run here, in the body, because both members still exist at this point; they
    // are destroyed only after it returns.
    ~Service() { TestTasks::run(api.dispose()); }
};

} // namespace

class TestUserListDialogStates : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The year and the rate are extracted by separate functions from the same subtitle, so each
    // row states both results. An empty optional means that part was not found, and one part
    // missing does not affect the other.
    void metaLine_data()
    {
        QTest::addColumn<std::optional<QString>>("subtitle");
        QTest::addColumn<std::optional<QString>>("year");
        QTest::addColumn<std::optional<QString>>("rate");
        using O = std::optional<QString>;
        QTest::newRow("both") << O(QStringLiteral("سال: 2010   IMDB: 8.8")) << O(QStringLiteral("2010"))
                              << O(QStringLiteral("8.8"));
        // Persian digits come back as ASCII ones: ۱۳۹۹ gives "1399" and ۷.۵ gives "7.5".
        QTest::newRow("persian digits") << O(QStringLiteral("سال: ۱۳۹۹   IMDB: ۷.۵")) << O(QStringLiteral("1399"))
                                        << O(QStringLiteral("7.5"));
        QTest::newRow("year only, no space") << O(QStringLiteral("سال:1999")) << O(QStringLiteral("1999")) << O();
        // A blank before the colon is accepted, as is no blank after it in the row above, and a
        // rate needs no decimal part.
        QTest::newRow("rate only") << O(QStringLiteral("IMDB : 7")) << O() << O(QStringLiteral("7"));
        // The marker is matched with its case, so the 7 here is not taken as a rate.
        QTest::newRow("lower-case imdb") << O(QStringLiteral("imdb: 7")) << O() << O();
        // These digits resemble the Persian ones but are other code points (U+0660 onwards, not
        // U+06F0 onwards). They are not converted, and unconverted digits do not count as a year.
        QTest::newRow("arabic-indic digits stay") << O(QStringLiteral("سال: ٢٠١٠")) << O() << O();
        QTest::newRow("neither") << O(QStringLiteral("  بدون اطلاعات  ")) << O() << O();
        QTest::newRow("none") << O() << O() << O();
    }
    void metaLine()
    {
        QFETCH(std::optional<QString>, subtitle);
        QFETCH(std::optional<QString>, year);
        QFETCH(std::optional<QString>, rate);
        QCOMPARE(extractArchiveResultReleaseYear(subtitle), year);
        QCOMPARE(extractArchiveResultImdbRate(subtitle), rate);
    }

    // Compares the whole map, so a key added, dropped or renamed in addListItemQuery() fails here.
    // The page size is sent under two keys and the kind under two keys; each pair has to carry the
    // same value.
    void queryKeysAndOrder()
    {
        const auto pairs = [](const QString &kind) {
            return OrderedTextMap{{"page", "1"},   {"per_page", "12"},  {"postsperpage", "12"}, {"order", "newest"},
                                  {"str", "Dune"}, {"post_type", kind}, {"type", kind}};
        };
        QCOMPARE(addListItemQuery(UserManagedListType::series, QStringLiteral("Dune")),
                 pairs(QStringLiteral("series")));
        // Movies are asked for as "post", while series keep their own name. The edit request in
        // submitting() does say "movies", so the two spellings must not be merged.
        QCOMPARE(addListItemQuery(UserManagedListType::movies, QStringLiteral("Dune")), pairs(QStringLiteral("post")));
    }

    // One search per burst 360 ms after its last change, a short or blank text sends nothing and
    // clears at once, an answer for an older text is dropped.
    void search()
    {
        // The handler answers by the searched text: "zz" finds nothing, any other text gives
        // titles 1 to 3 named after it, such as "Dun1". A title therefore tells which search
        // produced it.
        Service service;
        ScriptedServer &server = service.server;
        server.handle(QStringLiteral("GET"), QStringLiteral("/query"), [](const ScriptedServer::Request &r) {
            const QString str = r.queryValue(QStringLiteral("str"));
            Reply reply = Reply::json(200, str == u"zz" ? "[]" : titles({1, 2, 3}, str));
            // The late answer leaves time to type a newer text while this search is still running.
            if (str == u"slow")
                reply.delayBeforeHead = 250ms;
            return reply;
        });
        ManualScheduler clock;
        // The last argument holds the post ids already in the list; id 2 is used below for the
        // duplicate check.
        AddListItemDialogState state(server.baseUrl(), &service.api, kUser, kSeriesList, {2});
        const auto searches = [&] { return server.count(QStringLiteral("/query")); };

        // One letter and four blanks are both too short to search. The clock then goes well past
        // 360 ms, so a search left waiting would have been sent.
        state.onSearchChanged(QStringLiteral("D"));
        state.onSearchChanged(QStringLiteral("    "));
        clock.advance(1000ms);
        QVERIFY(TestTasks::settle());
        QCOMPARE(searches(), 0);
        state.onSearchChanged(QStringLiteral("Du"));
        clock.advance(300ms);
        // The second change must restart the wait. "Du" was typed 659 ms before the next check, so
        // without a restart its own search would have gone out; "Dun" has waited only 359 ms, and
        // the next millisecond completes the 360.
        state.onSearchChanged(QStringLiteral("Dun"));
        clock.advance(359ms);
        QVERIFY(TestTasks::settle());
        QCOMPARE(searches(), 0);
        clock.advance(1ms);
        WAIT_FOR(state.results().size() == 3);
        QCOMPARE(searches(), 1);
        const auto sent = server.requestsTo(QStringLiteral("/query")).first();
        QCOMPARE(sent.queryValue(QStringLiteral("str")), QStringLiteral("Dun"));
        QCOMPARE(sent.queryValue(QStringLiteral("post_type")), QStringLiteral("series"));

        // The title already in the list is not sent.
        QVERIFY(state.alreadyInList(2));
        // The second result has id 2. The refusal is set before addItem() returns, so it can be
        // checked without waiting, and no adding is under way afterwards.
        state.addItem(state.results()[1]);
        QCOMPARE(state.message(), std::optional<QString>(QStringLiteral("این عنوان از قبل داخل لیست وجود دارد.")));
        QVERIFY(!state.addingPostId());
        QCOMPARE(server.count(QStringLiteral("/addListItem")), 0);

        state.onSearchChanged(QStringLiteral("slow"));
        clock.advance(360ms);
        WAIT_FOR(state.searching());
        // Typing again while "slow" is being searched leaves the "Dun" results on show until the
        // newer search answers. The wait below then expects "sl1"; "slow1" would mean the older
        // answer was taken.
        state.onSearchChanged(QStringLiteral("sl"));
        QVERIFY(TestTasks::settle());
        QCOMPARE(state.results().first().title, QStringLiteral("Dun1"));
        clock.advance(360ms);
        WAIT_FOR(!state.searching() && state.results().first().title == u"sl1");

        state.onSearchChanged(QStringLiteral("zz"));
        clock.advance(360ms);
        WAIT_FOR(!state.searching() && state.results().isEmpty());
        QCOMPARE(state.message(), std::optional<QString>(QStringLiteral("نتیجه‌ای پیدا نشد.")));
        state.onSearchChanged(QStringLiteral("Dune"));
        clock.advance(360ms);
        WAIT_FOR(state.results().size() == 3);
        // The clock is not advanced here: an emptied text clears the results and the message
        // within the call, without the 360 ms wait.
        state.onSearchChanged(QString());
        QVERIFY(state.results().isEmpty());
        QVERIFY(!state.message());
    }

    void adding()
    {
        Service service;
        ScriptedServer &server = service.server;
        server.script(QStringLiteral("GET"), QStringLiteral("/query"), {Reply::json(200, titles({5, 6}, "t"))});
        // The three attempts below meet these replies in turn: a refusal without a reason, an HTTP
        // error and a success with a message.
        server.script(QStringLiteral("POST"), QStringLiteral("/addListItem"),
                      {Reply::json(200, "{\"status\":false}"), Reply::json(403, "{}"),
                       Reply::json(200, "{\"status\":true,\"message\":\"اضافه شد\"}")});
        ManualScheduler clock;
        AddListItemDialogState state(server.baseUrl(), &service.api, kUser, kSeriesList, {});
        QSignalSpy added(&state, &AddListItemDialogState::added);
        state.onSearchChanged(QStringLiteral("ti"));
        clock.advance(360ms);
        WAIT_FOR(state.results().size() == 2);

        state.addItem(state.results().first());
        // The id is set before addItem() returns and is emptied when the attempt ends, whatever
        // its outcome, so the waits below can use it as the busy mark.
        QCOMPARE(state.addingPostId(), std::optional<qint64>(5));
        WAIT_FOR(!state.addingPostId());
        // The refusal carried no message, so the state's own text is shown. The results stay,
        // which lets the same title be tried again.
        QCOMPARE(state.message(), std::optional<QString>(QStringLiteral("افزودن آیتم ناموفق بود.")));
        QCOMPARE(state.results().size(), 2);
        state.addItem(state.results().first());
        WAIT_FOR(!state.addingPostId());
        QCOMPARE(
            state.message(),
            std::optional<QString>(QStringLiteral(
                "سرور موقتا پاسخ‌گو نیست. لطفا کمی بعد دوباره تلاش کنید.")));
        QCOMPARE(added.size(), 0);

        state.addItem(state.results().last());
        WAIT_FOR(added.size() == 1);
        // The body must name the title, 6, and the list, 7, which is the id of kSeriesList.
        const QByteArray body = server.requestsTo(QStringLiteral("/addListItem")).last().body;
        QVERIFY2(body.contains("6") && body.contains("7"), body.constData());
    }

    // The form is filled from the list; a short title sends nothing; an unchanged form still
    // sends the edit; a refusal leaves the form for another try.
    void submitting()
    {
        Service service;
        ScriptedServer &server = service.server;
        server.script(QStringLiteral("POST"), QStringLiteral("/editList"),
                      {Reply::json(200, "{\"status\":false,\"message\":\"ویرایش ناموفق بود\"}"),
                       Reply::json(200, "{\"status\":true}")});
        ManualScheduler clock;
        EditUserListDialogState state(server.baseUrl(), &service.api, kUser, kSeriesList);
        QSignalSpy saved(&state, &EditUserListDialogState::saved);
        QCOMPARE(state.title(), kSeriesList.title);
        QCOMPARE(state.description(), kSeriesList.description);
        QCOMPARE(state.type(), UserManagedListType::series);

        // The length is counted after trimming: "   x  " leaves one character, below the minimum
        // of two. The check runs inside submit(), so the status is there at once.
        state.setTitle(QStringLiteral("   x  "));
        state.submit();
        QCOMPARE(state.status(), std::optional<QString>(QStringLiteral("عنوان لیست باید حداقل ۲ کاراکتر باشد.")));
        QVERIFY(TestTasks::settle());
        QCOMPARE(server.requests().size(), 0);

        state.setTitle(kSeriesList.title);
        state.submit();
        QVERIFY(state.saving());
        QCOMPARE(state.status(), std::optional<QString>(QStringLiteral("در حال ذخیره تغییرات...")));
        WAIT_FOR(!state.saving());
        // The server's own reason replaces the progress text. The form keeps its values, so the
        // next submit() only needs the changed type.
        QCOMPARE(state.status(), std::optional<QString>(QStringLiteral("ویرایش ناموفق بود")));
        const QByteArray body = server.requestsTo(QStringLiteral("/editList")).first().body;
        QVERIFY2(body.contains("\"series\"") && body.contains("\"listID\":7"), body.constData());

        state.setType(UserManagedListType::movies);
        state.submit();
        WAIT_FOR(saved.size() == 1);
        QVERIFY(server.requestsTo(QStringLiteral("/editList")).last().body.contains("\"movies\""));
    }

    void aNewListIsCreated()
    {
        Service service;
        service.server.script(QStringLiteral("POST"), QStringLiteral("/createList"),
                              {Reply::json(200, "{\"status\":true}")});
        ManualScheduler clock;
        // Without a list to edit the form starts empty with the movies type, and submit() goes to
        // /createList instead of /editList.
        EditUserListDialogState state(service.server.baseUrl(), &service.api, kUser, std::nullopt);
        QSignalSpy saved(&state, &EditUserListDialogState::saved);
        QVERIFY(state.title().isEmpty());
        QCOMPARE(state.type(), UserManagedListType::movies);
        state.setTitle(QStringLiteral("  Sci-fi  "));
        state.submit();
        QCOMPARE(state.status(), std::optional<QString>(QStringLiteral("در حال ساخت لیست...")));
        WAIT_FOR(saved.size() == 1);
        // The quotes are part of the match, so the blanks typed around the title must have been
        // trimmed before sending.
        QVERIFY(service.server.requestsTo(QStringLiteral("/createList")).first().body.contains("\"Sci-fi\""));
    }
};

QTEST_GUILESS_MAIN(TestUserListDialogStates)
#include "tst_user_list_dialog_states.moc"
