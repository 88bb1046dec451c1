/*
 * Runs the archive's state object against a local scripted server and checks both what the state
 * holds and what it asked for. A test builds a Fixture, which scripts the replies, wires the state
 * to a service and a column count, and starts it at once. The test then drives the state with
 * scrolls, built tiles, new inputs, taxonomies or choices. As replies arrive later, it waits for
 * paging to settle before reading the rows, the filters or the parameters of the last request.
 */
#include "features/browse/archive_desktop_screen_state.h"

#include "core/services/desktop_api_service.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "settle.h"

#include <QSignalSpy>
#include <QtTest>

// The archive's state against a scripted service: the start with a seed, the next page by the
// distance left to scroll and by the prefetch of the last grid rows, the API base change, a
// failed first page, the taxonomy that drops what it no longer offers, and the quick choices.
using Reply = ScriptedServer::Reply;
using TestTasks::waitUntil;

namespace {

// Page n of a result set: 40 rows with ids base + (n - 1) * 40 + 1 ...
QByteArray pageBody(int base, int page)
{
    QByteArray rows;
    // Ids tell which reply a row came from: base 0 and page 2 start at 41, base 900 and page 1
    // start at 901.
    const int first = base + (page - 1) * 40 + 1;
    for (int i = 0; i < 40; ++i) {
        if (!rows.isEmpty())
            rows += ',';
        // The marker %1 stands twice in the text, and one arg() call fills both, so the title
        // carries the id too.
        rows += QStringLiteral("{\"postID\":%1,\"title\":\"عنوان %1\"}").arg(first + i).toUtf8();
    }
    return "{\"data\":[" + rows + "]}";
}

// One option per section keeps the expected sizes small. The country has a name but no slug, so
// both shapes of an option are parsed.
const QByteArray kTaxonomy = R"({"category":{"title":"","items":[{"name":"فیلم","slug":"movies"}]},
 "genre":{"title":"ژانر فیلم","items":[{"name":"اکشن","slug":"action"}]},
 "country":{"title":"کشور","items":[{"name":"ایران"}]}})";

// A seed that opens the archive on a film genre, as a home rail does.
ArchiveLaunchSeed genreSeed(const QString &genre)
{
    ArchiveLaunchSeed seed = ArchiveLaunchSeed::cleared();
    seed.genre = genre;
    seed.section = ArchiveSeedSection::genre;
    return seed;
}

// Members are destroyed in reverse order, so the state goes before the service it holds a pointer
// to, and the service before the server. The lambdas capture this, so a fixture must stay where it
// was built.
struct Fixture
{
    ScriptedServer server;
    DesktopApiService api;
    std::unique_ptr<ArchiveDesktopScreenState> state;
    // Looked up at the time of each request, so a test can replace it while running and the next
    // request gets the new reply. By default it answers whatever page number was asked for.
    std::function<Reply(const ScriptedServer::Request &)> query = [](const ScriptedServer::Request &r) {
        return Reply::json(200, pageBody(0, r.queryValue(QStringLiteral("page")).toInt()));
    };
    int columns = 5;

    // Replies are scripted first and start() comes last, once the inputs and the view are set, so
    // the first requests find their answers ready.
    explicit Fixture(std::optional<ArchiveLaunchSeed> seed = std::nullopt, QByteArray taxonomy = kTaxonomy)
    {
        server.script(QStringLiteral("GET"), QStringLiteral("/taxTv"), {Reply::json(200, taxonomy)});
        server.handle(QStringLiteral("GET"), QStringLiteral("/query"),
                      [this](const ScriptedServer::Request &r) { return query(r); });
        state = std::make_unique<ArchiveDesktopScreenState>(inputs(std::move(seed), 1));
        state->setView(nullptr, [this] { return columns; });
        state->start();
    }
    // A null base means the fixture's own server; an empty string that is not null is passed on as
    // it is.
    ArchiveScreenInputs inputs(std::optional<ArchiveLaunchSeed> seed, int revision, QString base = QString())
    {
        return {base.isNull() ? server.baseUrl() : base, &api, std::move(seed), revision};
    }
    QList<ScriptedServer::Request> queries() const { return server.requestsTo(QStringLiteral("/query")); }
    // Reads the newest /query request that reached this fixture's own server. Without one it gives
    // a null string, so a comparison fails instead of reading an empty list.
    QString lastValue(const QString &key) const
    {
        return queries().isEmpty() ? QString() : queries().last().queryValue(key);
    }
    bool settled() const { return !state->paging().loading && !state->paging().loadingMore; }
    // Page number, loading flags and error are tested together, so a page still on its way or one
    // that failed does not count as shown.
    bool pageShown(int page) const
    {
        return waitUntil([&] { return state->paging().page == page && settled() && !state->paging().error; });
    }
};

} // namespace

class TestArchiveDesktopScreenState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startAppliesTheSeed();
    void nextPageByScrollAndPrefetch();
    void baseChangeResetsFiltersKeepsSection();
    void failedFirstPageAndRetry();
    void taxonomyDropsWhatItNoLongerOffers();
    void quickChoices();
};

void TestArchiveDesktopScreenState::startAppliesTheSeed()
{
    Fixture f(genreSeed(QStringLiteral("اکشن")));
    // Checked before any wait: start() has to raise the loading flag by itself, not when the reply
    // comes.
    QVERIFY(f.state->paging().loading);
    QVERIFY(f.pageShown(1));
    QCOMPARE(f.state->paging().items.size(), 40);
    QCOMPARE(f.state->filterState().section, ArchiveTaxSection::genre);
    // The genre is sent as a metadata filter, and as the sole one it takes index 0.
    QCOMPARE(f.lastValue(QStringLiteral("meta_value[0]")), QStringLiteral("اکشن"));
    // The taxonomy comes in a reply of its own, so page 1 being shown does not mean it has
    // arrived. Size 2 is the one genre offered plus one extra entry.
    WAIT_FOR(f.state->taxonomy().options[int(ArchiveTaxSection::genre)].size() == 2);
    QCOMPARE(f.server.count(QStringLiteral("/taxTv")), 1);
}

void TestArchiveDesktopScreenState::nextPageByScrollAndPrefetch()
{
    Fixture f;
    QVERIFY(f.pageShown(1));
    f.state->onScroll(ArchiveDesktopScreenState::kScrollThreshold);
    // The limit is exclusive: a distance equal to the threshold asks nothing, one less starts
    // loading at once.
    QVERIFY(!f.state->paging().loadingMore);
    f.state->onScroll(ArchiveDesktopScreenState::kScrollThreshold - 1);
    QVERIFY(f.state->paging().loadingMore);
    QVERIFY(f.pageShown(2));
    // The second page is appended to the first: 40 + 40 rows.
    QCOMPARE(f.state->paging().items.size(), 80);

    // A tile short of the last two grid rows asks nothing; one of them asks after the frame.
    f.state->onTileBuilt(80 - 2 * f.columns - 1);
    // With 80 rows and 5 columns the last two grid rows start at tile 70, so tile 69 is too early.
    // Settling gives a deferred request time to show up before the count is read.
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.queries().size(), 2);
    f.state->onTileBuilt(80 - 2 * f.columns);
    // Still false right after the call, because the prefetch is put off, unlike the request made
    // by a scroll.
    QVERIFY(!f.state->paging().loadingMore);
    QVERIFY(f.pageShown(3));
    QCOMPARE(f.lastValue(QStringLiteral("page")), QStringLiteral("3"));
}

void TestArchiveDesktopScreenState::baseChangeResetsFiltersKeepsSection()
{
    Fixture f(genreSeed(QStringLiteral("اکشن")));
    QVERIFY(f.pageShown(1));
    // Blanks around the same base are no change.
    f.state->setInputs(
        f.inputs(genreSeed(QStringLiteral("اکشن")), 1, QStringLiteral("  ") + f.server.baseUrl() + u' '));
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.queries().size(), 1);

    ScriptedServer other;
    other.script(QStringLiteral("GET"), QStringLiteral("/taxTv"), {Reply::json(200, kTaxonomy)});
    // Base 900 makes the first id 901, so the check below can tell these rows from the old
    // server's, which start at 1.
    other.script(QStringLiteral("GET"), QStringLiteral("/query"), {Reply::json(200, pageBody(900, 1))});
    // A new base with a new seed revision: the filters reset, the seed is not applied.
    f.state->setInputs(f.inputs(genreSeed(QStringLiteral("درام")), 2, other.baseUrl()));
    QVERIFY(f.pageShown(1));
    QCOMPARE(f.state->filterState().filters, ExploreFilters());
    QCOMPARE(f.state->filterState().section, ArchiveTaxSection::genre);
    QCOMPARE(f.state->paging().items.first().postId, 901);
    // The chip lists belong to the base as well, so the new server is asked for its taxonomy.
    WAIT_FOR(other.count(QStringLiteral("/taxTv")) == 1);
}

void TestArchiveDesktopScreenState::failedFirstPageAndRetry()
{
    Fixture f;
    f.query = [](const ScriptedServer::Request &) { return Reply::json(403, "{}"); };
    f.state->resetAndLoad();
    // pageShown() cannot serve here, since it waits for a page without an error.
    WAIT_FOR(f.settled() && f.state->paging().errorShown());
    // The user sees a fixed text and not the status. The comparison is exact, including the
    // zero-width non-joiner written as an escape.
    QCOMPARE(*f.state->paging().error, QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید."));
    // No rows: scrolling asks nothing, only the retry does.
    f.state->onScroll(0);
    f.state->loadNextPage();
    QVERIFY(!f.state->paging().loadingMore);
    f.query = [](const ScriptedServer::Request &r) {
        return Reply::json(200, pageBody(0, r.queryValue(QStringLiteral("page")).toInt()));
    };
    f.state->resetAndLoad();
    QVERIFY(f.pageShown(1));
    QCOMPARE(f.state->paging().items.size(), 40);
}

// Builds a taxonomy with just a country section, its options in the order of the names, which
// decides the index a chip gets.
TaxonomyData countries(const QStringList &names)
{
    TaxonomyData data;
    TaxonomySection section;
    section.title = QStringLiteral("کشور");
    for (const QString &name : names)
        section.options.append(TaxonomyOption{std::nullopt, name});
    data.country = section;
    return data;
}

// An empty reply leaves the chip lists; a picked value that a new reply no longer offers goes.
void TestArchiveDesktopScreenState::taxonomyDropsWhatItNoLongerOffers()
{
    // The empty reply keeps the server from filling the lists, so their sizes depend on the
    // applyTaxonomy() calls below.
    Fixture f(std::nullopt, QByteArray("{}"));
    QVERIFY(f.pageShown(1));
    // Created after page 1 is shown, so the signals of the start are not counted.
    QSignalSpy restarted(f.state.get(), &ArchiveDesktopScreenState::restarted);
    f.state->applyTaxonomy(TaxonomyData{});
    QCOMPARE(f.state->taxonomy().options[int(ArchiveTaxSection::country)].size(), 1);
    QCOMPARE(restarted.count(), 0);

    f.state->applyTaxonomy(countries({QStringLiteral("ایران"), QStringLiteral("ژاپن")}));
    QCOMPARE(f.state->taxonomy().options[int(ArchiveTaxSection::country)].size(), 3);
    f.state->chooseSection(int(ArchiveTaxSection::country));
    // Index 2 is the second name, because the extra entry comes before the names.
    f.state->chooseSectionOption(2);
    QCOMPARE(f.state->filterState().filters.country, std::optional<QString>(QStringLiteral("ژاپن")));
    QCOMPARE(restarted.count(), 1);
    QVERIFY(f.pageShown(1));
    QCOMPARE(f.lastValue(QStringLiteral("meta_value[0]")), QStringLiteral("ژاپن"));

    f.state->applyTaxonomy(countries({QStringLiteral("ایران")}));
    // The value goes back to absent, not to an empty string, and the list restarts without it.
    QCOMPARE(f.state->filterState().filters.country, std::optional<QString>());
    QCOMPARE(restarted.count(), 2);
    QVERIFY(f.pageShown(1));
    QCOMPARE(f.lastValue(QStringLiteral("meta_value[0]")), QString());
}

void TestArchiveDesktopScreenState::quickChoices()
{
    Fixture f;
    QVERIFY(f.pageShown(1));
    QSignalSpy restarted(f.state.get(), &ArchiveDesktopScreenState::restarted);
    QSignalSpy filters(f.state.get(), &ArchiveDesktopScreenState::filtersChanged);
    // The order in force changes nothing.
    f.state->chooseOrder(std::nullopt);
    // Absent stands for the default here, and a fresh state already has it.
    f.state->chooseImdbRate(std::nullopt);
    QCOMPARE(restarted.count(), 0);
    QCOMPARE(filters.count(), 0);
    f.state->chooseOrder(QStringLiteral("oldest"));
    QCOMPARE(restarted.count(), 1);
    QVERIFY(f.pageShown(1));
    QCOMPARE(f.lastValue(QStringLiteral("order")), QStringLiteral("oldest"));
    // Another chip section shows other options, and nothing reloads.
    f.state->chooseSection(int(ArchiveTaxSection::country));
    QCOMPARE(f.state->filterState().section, ArchiveTaxSection::country);
    QCOMPARE(restarted.count(), 1);
    // Clear-all keeps the section.
    f.state->clearAllFilters();
    QCOMPARE(restarted.count(), 2);
    QCOMPARE(f.state->filterState().filters, ExploreFilters());
    QCOMPARE(f.state->filterState().section, ArchiveTaxSection::country);
}

// The guiless main still provides an application object and event loop, which the replies and
// deferred requests need.
QTEST_GUILESS_MAIN(TestArchiveDesktopScreenState)
#include "tst_archive_desktop_screen_state.moc"
