/*
 * Runs the artists list state through a real API service against a local scripted server and
 * checks which requests leave it and which rows it ends up holding. Control starts at the state's
 * setters: a typed text waits on a clock that the test moves by hand, a chosen gender is held, and
 * the inputs (base and service) start the first load. Requests are then read back from the
 * server's log, so a test waits for the expected count before it looks at the newest one. The last
 * test needs no server: it checks how a directory row's two names become the pair handed on.
 */
#include "features/browse/artists_desktop_screen_state.h"

#include "core/services/desktop_api_service.h"
#include "artists_fixtures.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "scripted_server.h"
#include "settle.h"
#include "wait_for.h"

#include <QtTest>

using Reply = ScriptedServer::Reply;

// The artists directory's state against a scripted server, on a manual clock: the search's
// debounce, the inputs that start over and the names handed on.
namespace {

using ArtistsFixtures::artists;

struct Fixture
{
    // Members are destroyed in reverse order, so the state goes first, while the service it was
    // given by pointer, the server and the clock still exist. Keep the state last.
    ManualScheduler clock;
    ScriptedServer server;
    DesktopApiService api;
    ArtistsDesktopScreenState state;

    Fixture()
    {
        // A fixed distance of 5000 keeps the view far from its end, so scrolling adds no further
        // pages to the request counts.
        state.setView(nullptr, [] { return std::optional<int>(5000); });
    }
    int requests() const { return server.count("/artistsApp"); }
    // Valid only after a request has arrived, since the last element of an empty list is taken
    // otherwise; the tests call waitFor first.
    ScriptedServer::Request last() const { return server.requestsTo("/artistsApp").last(); }
    bool waitFor(int count) const
    {
        // Equality rather than "at least": if more requests than expected have already arrived,
        // the wait fails instead of passing.
        return TestTasks::waitUntil([&] { return requests() == count; });
    }
};

} // namespace

class TestArtistsDesktopScreenState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void searchWaitsForTheLastLetter();
    void inputsThatStartOver();
    void namesHandedOn_data();
    void namesHandedOn();
};

void TestArtistsDesktopScreenState::searchWaitsForTheLastLetter()
{
    Fixture w;
    w.server.script("GET", "/artistsApp", {Reply::json(200, artists(3))});
    w.state.setInputs(w.server.baseUrl(), &w.api);
    QVERIFY(w.waitFor(1));
    // Three letters, each within the debounce of the one before.
    for (const QString &typed : {QStringLiteral("ب"), QStringLiteral("به"), QStringLiteral("بهر")}) {
        // Each letter restarts the wait. Counted from the first letter alone, the request would
        // leave at 380 ms, inside the second 200 ms step, and the count below would be 2 already.
        w.state.setSearchText(typed);
        w.clock.advance(std::chrono::milliseconds(200));
    }
    // 200 ms have passed since the last letter, so this makes 379 and nothing may be sent; the
    // single millisecond further down reaches 380 and sends the one request.
    w.clock.advance(std::chrono::milliseconds(179));
    QVERIFY(TestTasks::settle());
    QCOMPARE(w.requests(), 1);
    w.clock.advance(std::chrono::milliseconds(1));
    QVERIFY(w.waitFor(2));
    QCOMPARE(w.last().queryValue("str"), QStringLiteral("بهر"));
    QCOMPARE(w.last().queryValue("page"), QStringLiteral("1"));
    // Cleared: the list comes back without a search text.
    w.state.setSearchText(QString());
    w.clock.advance(ArtistsDesktopScreenState::kSearchDebounce);
    QVERIFY(w.waitFor(3));
    // The raw query is searched so that even an empty "str=" would fail: the parameter has to be
    // absent.
    QVERIFY(!w.last().rawQuery.contains(QStringLiteral("str=")));
}

// Nothing is asked for before the first inputs, whatever was typed or chosen; then the same base
// (spaces aside) keeps the list, and another base starts over with the search and selections held.
void TestArtistsDesktopScreenState::inputsThatStartOver()
{
    Fixture w;
    ScriptedServer other;
    w.server.script("GET", "/artistsApp", {Reply::json(200, artists(3))});
    other.script("GET", "/artistsApp", {Reply::json(200, artists(2))});
    // The blanks around the text are part of the case: the request below must carry it trimmed.
    w.state.setSearchText(QStringLiteral(" نو "));
    w.clock.advance(ArtistsDesktopScreenState::kSearchDebounce);
    w.state.chooseGender(QStringLiteral("female"));
    QVERIFY(TestTasks::settle());
    QCOMPARE(w.requests(), 0);
    QCOMPARE(w.state.gender(), QStringLiteral("female"));

    w.state.setInputs(w.server.baseUrl(), &w.api);
    QVERIFY(w.waitFor(1));
    QCOMPARE(w.last().queryValue("str"), QStringLiteral("نو"));
    QCOMPARE(w.last().queryValue("gender"), QStringLiteral("female"));
    // The three rows must be in before the same base is handed over again, or the later check
    // could not tell a kept list from one still loading.
    WAIT_FOR(w.state.paging().items.size() == 3);

    w.state.setInputs(QStringLiteral("  ") + w.server.baseUrl() + QStringLiteral(" "), &w.api);
    QVERIFY(TestTasks::settle());
    QCOMPARE(w.requests(), 1);
    QCOMPARE(w.state.paging().items.size(), 3);

    w.state.setInputs(other.baseUrl(), &w.api);
    QVERIFY(TestTasks::waitUntil([&] { return other.count("/artistsApp") == 1; }));
    const ScriptedServer::Request asked = other.requestsTo("/artistsApp").last();
    QCOMPARE(asked.queryValue("str"), QStringLiteral("نو"));
    QCOMPARE(asked.queryValue("gender"), QStringLiteral("female"));
    QCOMPARE(asked.queryValue("page"), QStringLiteral("1"));
    // Two rows, not five: the other base's list replaces the three held before. The first server's
    // count stays at 1 below, so nothing more was asked of the old base.
    WAIT_FOR(w.state.paging().items.size() == 2);
    QCOMPARE(w.requests(), 1);
}

// The handed name prefers the English one and falls back to the Persian; the shown name prefers
// the Persian and falls back to the English. Both are trimmed first, so a name of blanks counts as
// missing: "علی" with two spaces gives "علی" twice.
void TestArtistsDesktopScreenState::namesHandedOn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("handed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("both") << " علی "
                          << " Ali "
                          << "Ali"
                          << "علی";
    QTest::newRow("persian only") << "علی"
                                  << "  "
                                  << "علی"
                                  << "علی";
    QTest::newRow("english only") << ""
                                  << "Ali"
                                  << "Ali"
                                  << "Ali";
    QTest::newRow("neither") << " "
                             << ""
                             << ""
                             << "";
}

void TestArtistsDesktopScreenState::namesHandedOn()
{
    QFETCH(QString, name);
    QFETCH(QString, english);
    QFETCH(QString, handed);
    QFETCH(QString, shown);
    const auto names = ArtistsDesktopScreenState::artistNames(ArtistDirectoryItem{name, english, QString(), QString()});
    // An empty expected name stands for no pair at all, which is the case when both names are
    // blank. The guard below then keeps the empty optional from being read.
    QCOMPARE(names.has_value(), !handed.isEmpty());
    if (names) {
        QCOMPARE(names->first, handed);
        QCOMPARE(names->second, shown);
    }
}

QTEST_GUILESS_MAIN(TestArtistsDesktopScreenState)
#include "tst_artists_desktop_screen_state.moc"
