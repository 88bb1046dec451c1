/*
 * Checks when the public lists archive asks its server for a page and when it stops. The first
 * inputs load page 1; after that the test plays the view's part, setting the distance left to
 * scroll and calling checkNearEnd, which starts the next page only if a grid is shown, the last
 * page was full and no load is running. The loading flag changes at once and is compared directly,
 * while rows and request counts depend on replies and are waited for. A different base throws the
 * held rows away and begins at page 1.
 */
#include "features/browse/lists_archive_desktop_screen_state.h"

#include "core/services/desktop_api_service.h"
#include "lists_archive_fixtures.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "settle.h"

#include <QtTest>

using Reply = ScriptedServer::Reply;
using View = ListsArchiveDesktopScreenState::View;

// The public lists archive's state against a scripted server: nothing before the first inputs,
// paging by 12 as the view reports the distance to its end, and the bases that start over.
namespace {

using namespace ListsArchiveFixtures;

struct Fixture
{
    // The state comes after the server and the service, so it is destroyed before them.
    ScriptedServer server;
    DesktopApiService api;
    ListsArchiveDesktopScreenState state;
    // How far the grid the view would show is from its end (none: no grid shown).
    std::optional<int> remaining = 5000;

    Fixture()
    {
        // The callback reads the member at each call, so a test moves the view just by assigning
        // to it. It captures this fixture's address, so the fixture must stay where it was built.
        state.setView(nullptr, [this] { return remaining; });
    }
    PublicScreenInputs inputs(const QString &base) { return {base, &api, {}}; }
    void start() { state.setInputs(inputs(server.baseUrl())); }
    const QList<UserListArchiveItem> &items() const { return state.paging().items; }
    bool shown(int count) const
    {
        // Waits for the view as well as the count, so the rows are known to be on show as a grid
        // before a test goes on.
        return TestTasks::waitUntil([&] { return items().size() == count && state.view() == View::grid; });
    }
};

} // namespace

class TestListsArchiveDesktopScreenState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingBeforeTheFirstInputs();
    void pagingByTwelve_data();
    void pagingByTwelve();
    void nextPageOnlyNearTheShownGridsEnd();
    void newBaseStartsOver();
};

void TestListsArchiveDesktopScreenState::nothingBeforeTheFirstInputs()
{
    Fixture f;
    f.server.script("GET", "/listsArchive", {Reply::json(200, lists(1, 2))});
    // The spinner shows even before any inputs, so the view cannot tell whether a load has begun;
    // the request count does.
    QCOMPARE(f.state.view(), View::firstPageSpinner);
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.server.count("/listsArchive"), 0);
    f.start();
    QCOMPARE(f.state.view(), View::firstPageSpinner);
    QVERIFY(f.shown(2));
}

// A page of 12 is full and may have a successor; one of 11 is short and ends paging. With 12 rows
// the second page adds 3, giving 15 rows and 2 requests.
void TestListsArchiveDesktopScreenState::pagingByTwelve_data()
{
    QTest::addColumn<int>("firstPage");
    QTest::addColumn<int>("requests");
    QTest::newRow("11: the last page") << 11 << 1;
    QTest::newRow("12: one more") << 12 << 2;
}

void TestListsArchiveDesktopScreenState::pagingByTwelve()
{
    QFETCH(int, firstPage);
    QFETCH(int, requests);
    Fixture f;
    f.server.script("GET", "/listsArchive", {Reply::json(200, lists(1, firstPage)), Reply::json(200, lists(100, 3))});
    f.start();
    QVERIFY(f.shown(firstPage));
    // The whole query is compared: the page number goes out under two names, with the page size of
    // 12 beside it.
    QCOMPARE(f.server.requestsTo("/listsArchive").value(0).rawQuery, QStringLiteral("paged=1&page=1&per_page=12"));
    // Scrolled to the end.
    f.remaining = 0;
    f.state.checkNearEnd();
    if (requests == 2)
        WAIT_FOR(f.items().size() == firstPage + 3);
    else
        QVERIFY(TestTasks::settle());
    QCOMPARE(f.server.count("/listsArchive"), requests);
}

// The next page is asked for below 900 px left to scroll, and never while no grid is shown.
void TestListsArchiveDesktopScreenState::nextPageOnlyNearTheShownGridsEnd()
{
    Fixture f;
    f.server.script("GET", "/listsArchive", {Reply::json(200, lists(1, 12)), Reply::json(200, lists(13, 12))});
    f.start();
    QVERIFY(f.shown(12));
    f.remaining = std::nullopt;
    f.state.checkNearEnd();
    // The limit itself is not near enough: at 900 nothing is asked, at 899 the next page is.
    f.remaining = ListsArchiveDesktopScreenState::kNextPageDistance;
    f.state.checkNearEnd();
    QVERIFY(!f.state.paging().loadingMore);
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.server.count("/listsArchive"), 1);
    f.remaining = ListsArchiveDesktopScreenState::kNextPageDistance - 1;
    f.state.checkNearEnd();
    QVERIFY(f.state.paging().loadingMore);
    // Asked once while it loads.
    f.state.checkNearEnd();
    // Moved away before the page arrives: that page is full too, so a view still near its end
    // could ask for a third.
    f.remaining = 5000;
    QVERIFY(f.shown(24));
    QCOMPARE(f.server.count("/listsArchive"), 2);
    QCOMPARE(f.server.requestsTo("/listsArchive").value(1).queryValue("page"), QStringLiteral("2"));
}

void TestListsArchiveDesktopScreenState::newBaseStartsOver()
{
    Fixture f;
    ScriptedServer other;
    f.server.script("GET", "/listsArchive", {Reply::json(200, lists(1, 2))});
    other.script("GET", "/listsArchive", {Reply::json(200, lists(50, 3))});
    f.start();
    QVERIFY(f.shown(2));
    f.state.setInputs(f.inputs(QStringLiteral(" ") + f.server.baseUrl()));
    QCOMPARE(f.server.count("/listsArchive"), 1);
    f.state.setInputs(f.inputs(other.baseUrl()));
    // Three rows and not five: the new base's page replaces the two held before, and the first id,
    // 50, shows whose rows they are.
    QVERIFY(f.shown(3));
    QCOMPARE(f.items().first().listId, 50);
}

QTEST_GUILESS_MAIN(TestListsArchiveDesktopScreenState)
#include "tst_lists_archive_desktop_screen_state.moc"
