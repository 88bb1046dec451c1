#include "ui/theme/app_theme.h"
#include "ui/cards/imdb_rating_label.h"
#include "ui/cards/network_cover_image.h"
#include "ui/cards/poster_tile.h"
#include "core/services/desktop_api_service.h"
#include "features/browse/archive/archive_results.h"
#include "features/browse/views/archive_desktop_screen.h"
#include "archive_chips.h"
#include "features/browse/views/archive_filter_bar.h"
#include "features/browse/views/archive_filter_sheets.h"
#include "features/browse/views/archive_result_grid.h"
#include "recording_navigator.h"
#include "reply_hold.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "test_home.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "settle.h"
#include "overlay_view.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <memory>

// The archive screen against a scripted service: pages of 40 asked as the grid scrolls, the row
// cap, late pages of older filters, the API base and seed changes, the taxonomy chip rows, the
// sheets, and the error view.
using Reply = ScriptedServer::Reply;

namespace {

// Page n of a result set: 40 rows with ids base + (n - 1) * 40 + 1 ... (overlap repeats the last
// `overlap` ids of the page before).
QByteArray pageBody(int base, int page, int overlap = 0, int size = 40)
{
    QByteArray rows;
    const int first = base + (page - 1) * 40 + 1 - (page > 1 ? overlap : 0);
    for (int i = 0; i < size; ++i) {
        if (!rows.isEmpty())
            rows += ',';
        rows += QStringLiteral("{\"postID\":%1,\"title\":\"عنوان %1\",\"release\":\"2010\",\"imdb_rate\":\"7.5\"}")
                    .arg(first + i)
                    .toUtf8();
    }
    return "{\"data\":[" + rows + "]}";
}

const QByteArray kTaxonomy =
    R"({"category":{"title":"","items":[{"name":"فیلم","slug":"movies"},{"name":"سریال","slug":"series"}]},
 "genre":{"title":"ژانر فیلم","items":[{"name":"اکشن","slug":"action"},{"name":"درام","slug":"drama"}]},
 "genreseries":{"title":"ژانر سریال","items":[{"name":"انیمیشن","slug":"animation"}]},
 "country":{"title":"کشور","items":[{"name":"ایران"},{"name":"ژاپن"}]},
 "language":{"title":"زبان","items":[{"name":"فارسی"}]}})";

struct Fixture
{
    ScriptedServer server;
    DesktopApiService api;
    // The title pages asked for, written down.
    RecordingNavigator navigator;
    // With a hidden screen: the window and its sections, as the shell holds them.
    std::unique_ptr<QWidget> window;
    QStackedWidget *sections = nullptr;
    std::unique_ptr<ArchiveDesktopScreen> screen;
    // Replies to "/query" by page; a test may change the rows, the delay or the failure.
    std::function<Reply(const ScriptedServer::Request &)> query = [](const ScriptedServer::Request &r) {
        return Reply::json(200, pageBody(0, r.queryValue(QStringLiteral("page")).toInt()));
    };

    explicit Fixture(std::optional<ArchiveLaunchSeed> seed = std::nullopt, QByteArray taxonomy = kTaxonomy)
    {
        serve(taxonomy);
        screen = std::make_unique<ArchiveDesktopScreen>(params(std::move(seed), 1));
        screen->setLayoutDirection(Qt::RightToLeft);
        screen->resize(1000, 760);
        screen->show();
    }
    // The screen built behind another section of a shown window of that size, as the shell builds
    // every section behind the one shown, with the service answering "/query" so from the start.
    struct Behind
    {
        QSize window;
        std::function<Reply(const ScriptedServer::Request &)> query;
    };
    explicit Fixture(Behind behind)
    {
        query = std::move(behind.query);
        serve(kTaxonomy);
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        sections = new QStackedWidget(window.get());
        layout->addWidget(sections);
        sections->addWidget(new QWidget());
        window->resize(behind.window);
        window->show();
        screen = std::make_unique<ArchiveDesktopScreen>(params(std::nullopt, 1));
        sections->addWidget(screen.get());
    }
    void serve(const QByteArray &taxonomy)
    {
        navigator.recordTitles = true;
        server.script(QStringLiteral("GET"), QStringLiteral("/taxTv"), {Reply::json(200, taxonomy)});
        server.handle(QStringLiteral("GET"), QStringLiteral("/query"),
                      [this](const ScriptedServer::Request &r) { return query(r); });
    }
    ArchiveDesktopScreenParams params(std::optional<ArchiveLaunchSeed> seed, int revision, QString base = QString())
    {
        ArchiveDesktopScreenParams p;
        p.context.apiBase = base.isNull() ? server.baseUrl() : base;
        p.context.api = &api;
        p.context.navigator = &navigator;
        p.launchSeed = std::move(seed);
        p.seedRevision = revision;
        return p;
    }
    // The host's new inputs, as the shell hands them.
    void apply(ArchiveDesktopScreenParams p) { screen->setContext(p.context, p.launchSeed, p.seedRevision); }
    QList<ScriptedServer::Request> queries() const { return server.requestsTo(QStringLiteral("/query")); }
    // The last query, decoded, as "key=value&…".
    QString lastQuery() const { return queries().isEmpty() ? QString() : decoded(queries().last()); }
    static QString decoded(const ScriptedServer::Request &r)
    {
        QStringList parts;
        for (const auto &[k, v] : r.queryItems)
            parts << k + u'=' + v;
        return parts.join(u'&');
    }
    bool settled() const { return !screen->state().paging().loading && !screen->state().paging().loadingMore; }
    ArchiveResultGrid *grid() const { return screen->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid")); }
    ArchiveFilterBar *bar() const { return screen->findChild<ArchiveFilterBar *>(QStringLiteral("archiveFilterBar")); }
    // Whether the option chip at index stands for the value in force (the chip draws it selected).
    bool optionSelected(int index) const
    {
        const QList<ArchiveChoiceOption> options = screen->state().shownOptions();
        return index < options.size() && screen->state().filterState().isOptionSelected(options.at(index).value);
    }
    // The sort chip and the advanced chip draw themselves selected for these.
    bool sortSelected() const { return screen->state().filterState().filters.order != QLatin1String("newest"); }
    bool advancedSelected() const { return screen->state().filterState().hasAdvancedFilters(); }
    ArchiveFilterChip *chip(const char *name) const { return ArchiveChips::named(bar(), QLatin1String(name)); }
    QList<ArchiveFilterChip *> optionChips() const { return ArchiveChips::options(bar()); }
    QStringList optionLabels() const
    {
        QStringList out;
        for (ArchiveFilterChip *chip : optionChips())
            out << chip->text();
        return out;
    }
    // The sheet on top of the window, once its entries exist.
    template<typename Sheet>
    Sheet *sheet() const
    {
        OverlayHost *host = OverlayHost::of(screen.get());
        return host ? qobject_cast<Sheet *>(OverlayView::topContent(host)) : nullptr;
    }
    void choose(int entry) const
    {
        ArchiveChoiceSheet *s = nullptr;
        WAIT_FOR((s = sheet<ArchiveChoiceSheet>()));
        auto *button = s->findChild<QAbstractButton *>(QStringLiteral("archiveChoice%1").arg(entry));
        QVERIFY(button);
        button->click();
        WAIT_FOR(sheet<ArchiveChoiceSheet>() != s);
    }
    void waitForPage(int page) const
    {
        // The page counts from the start over; a page is in once nothing loads and nothing failed.
        WAIT_FOR2(screen->state().paging().page == page && settled() && !screen->state().paging().error,
                  qPrintable(QStringLiteral("page %1, held %2")
                                 .arg(screen->state().paging().page)
                                 .arg(screen->state().paging().items.size())));
    }
};

ArchiveLaunchSeed genreSeed(const QString &genre)
{
    ArchiveLaunchSeed s = ArchiveLaunchSeed::cleared();
    s.postType = QStringLiteral("post");
    s.genre = genre;
    s.section = ArchiveSeedSection::genre;
    return s;
}

} // namespace

class TestArchiveDesktopScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Motion::setDurationScale(0); }
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void scrollingAsksTheNextPage();
    void scrolledTilesShowTheirOwnRows();
    void rowCapStopsPaging();
    void rowCapDropsTheOldestRowsFromTheGrid();
    void seedWhilePageInFlightShowsTheNewFirstPage();
    void baseChangeResetsFiltersKeepsSection();
    void taxonomyFillsTheChipRows();
    void aSeedsValueOutlivesTheTaxonomy();
    void aPickedValueTheTaxonomyDropsStartsOver();
    void chipsAndQuickRow();
    void ratingBandKeepsTheRailsRawQuery();
    void advancedSheetYearsAndApply();
    void failedFirstPageOffersRetry();
    void retriedFirstPageAsksItAlone_data();
    void retriedFirstPageAsksItAlone();
    void failureTexts_data();
    void failureTexts();
    void emptyResultAndShortList();

private:
    std::unique_ptr<TestHome> m_home;
};

void TestArchiveDesktopScreen::scrollingAsksTheNextPage()
{
    Fixture f;
    f.waitForPage(1);
    QCOMPARE(f.lastQuery(), QStringLiteral("page=1&per_page=40&order=newest&post_type=post"));
    QCOMPARE(f.screen->state().paging().items.size(), 40);
    // Five columns at 1000 px, and only the tiles near the view are built.
    QCOMPARE(f.grid()->gridShape().columns, 5);
    const QList<int> built = f.grid()->builtIndices();
    QVERIFY2(!built.isEmpty() && built.size() < 30, qPrintable(QString::number(built.size())));
    QCOMPARE(f.queries().size(), 1);

    // Just short of the threshold nothing is asked; within 1,300 px of the end the next page is.
    f.grid()->jumpTo(f.grid()->maxOffset() - ArchiveDesktopScreenState::kScrollThreshold - 5);
    QCoreApplication::processEvents();
    QCOMPARE(f.queries().size(), 1);
    // Page 2 repeats ten rows of page 1: they are skipped.
    f.query = [](const ScriptedServer::Request &r) {
        return Reply::json(200, pageBody(0, r.queryValue(QStringLiteral("page")).toInt(), 10));
    };
    f.grid()->jumpTo(f.grid()->maxOffset() - ArchiveDesktopScreenState::kScrollThreshold + 10);
    QVERIFY(f.screen->state().paging().loadingMore);
    QVERIFY(f.screen->findChild<QWidget *>(QStringLiteral("archiveLoadingMore"))->isVisible());
    f.waitForPage(2);
    QCOMPARE(f.screen->state().paging().items.size(), 70);
    QCOMPARE(f.queries().last().queryValue(QStringLiteral("page")), QStringLiteral("2"));
    QVERIFY(!f.screen->findChild<QWidget *>(QStringLiteral("archiveLoadingMore"))->isVisible());

    // A poster shows its row's title and rating, and opens that title.
    const int shown = f.grid()->builtIndices().first();
    const QueryMediaItem row = f.screen->state().paging().items.at(shown);
    auto *tile = qobject_cast<PosterTile *>(f.grid()->tileAt(shown));
    QVERIFY(tile);
    QCOMPARE(tile->accessibleName(), PosterTile::titleWithRelease(ArchiveResults::toHomeMediaItem(row)));
    QVERIFY(tile->accessibleName().contains(QStringLiteral("عنوان %1").arg(row.postId)));
    auto *rating = tile->findChild<ImdbRatingLabel *>();
    QVERIFY(rating);
    QCOMPARE(rating->text(), QStringLiteral("7.5/10"));
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    QCOMPARE(f.navigator.titles.size(), 1);
    QCOMPARE(f.navigator.titles.first().postId(), row.postId);
}

void TestArchiveDesktopScreen::scrolledTilesShowTheirOwnRows()
{
    Fixture f;
    f.waitForPage(1);
    // Rows with ratings and posters of their own, so that a tile showing another row tells.
    f.query = [](const ScriptedServer::Request &r) {
        const int page = r.queryValue(QStringLiteral("page")).toInt();
        QByteArray rows;
        for (int id = (page - 1) * 40 + 1; id <= page * 40; ++id) {
            if (!rows.isEmpty())
                rows += ',';
            rows += QStringLiteral("{\"postID\":%1,\"title\":\"عنوان %1\",\"release\":\"2010\",\"imdb_rate\":\"%2.%3\","
                                   "\"thumbnail\":\"http://127.0.0.1:9/poster-%1.png\"}")
                        .arg(id)
                        .arg(id % 9 + 1)
                        .arg(id % 10)
                        .toUtf8();
        }
        return Reply::json(200, "{\"data\":[" + rows + "]}");
    };
    f.screen->state().resetAndLoad();
    f.waitForPage(1);
    ArchiveResultGrid *grid = f.grid();
    const int columns = grid->gridShape().columns;
    // Down through twenty grid rows (three pages) and back up, a wheel notch at a time, each
    // step's tiles built.
    const double pitch = grid->gridShape().rowHeight + ArchiveResults::GridLayout::kRowGap;
    QList<double> steps;
    for (double at = 0; at < 20 * pitch; at += ArchiveResultGrid::kWheelStep)
        steps << at;
    for (int i = steps.size() - 1; i >= 0; --i)
        steps << steps.at(i);
    int page = 1;
    for (double at : std::as_const(steps)) {
        grid->jumpTo(at);
        QVERIFY(TestTasks::settle());
        if (f.screen->state().paging().page != page) {
            page = f.screen->state().paging().page;
            f.waitForPage(page);
        }
        QCOMPARE(grid->offset(), at);
        const QList<QueryMediaItem> &items = f.screen->state().paging().items;
        const QList<int> built = grid->builtIndices();
        QVERIFY(!built.isEmpty());
        QList<QWidget *> builtTiles;
        for (int i : built) {
            auto *tile = qobject_cast<PosterTile *>(grid->tileAt(i));
            QVERIFY(tile);
            builtTiles << tile;
            const HomeMediaItem item = ArchiveResults::toHomeMediaItem(items.at(i));
            QCOMPARE(tile->accessibleName(), PosterTile::titleWithRelease(item));
            QCOMPARE(tile->findChild<ImdbRatingLabel *>()->text(), PosterTile::ratingTextOf(item));
            QCOMPARE(tile->findChild<NetworkCoverImage *>()->accessibleDescription(), item.posterUrl);
            QCOMPARE(tile->pos(), grid->tileRect(i).topLeft());
        }
        // The tiles kept aside are out of sight, and no more than the spare rows.
        int aside = 0;
        for (PosterTile *tile : grid->findChildren<PosterTile *>(Qt::FindDirectChildrenOnly)) {
            if (builtTiles.contains(tile))
                continue;
            ++aside;
            QVERIFY(!tile->geometry().intersects(grid->rect()));
        }
        QVERIFY2(aside <= ArchiveResultGrid::kSpareRows * columns, qPrintable(QString::number(aside)));
    }
    QVERIFY(page >= 3);
    // A tile that showed other rows on the way opens its own.
    const int last = grid->builtIndices().last();
    auto *tile = qobject_cast<PosterTile *>(grid->tileAt(last));
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    QCOMPARE(f.navigator.titles.size(), 1);
    QCOMPARE(f.navigator.titles.first().postId(), f.screen->state().paging().items.at(last).postId);
}

void TestArchiveDesktopScreen::rowCapStopsPaging()
{
    Fixture f;
    f.waitForPage(1);
    // Page by page to the end: 35 pages of 40 fill the 1,400 rows.
    for (int page = 2; page <= 35; ++page) {
        f.grid()->jumpTo(f.grid()->maxOffset());
        f.waitForPage(page);
    }
    QCOMPARE(f.screen->state().paging().items.size(), 1400);
    QVERIFY(!f.screen->state().paging().hasMore);
    const int asked = f.queries().size();
    f.grid()->jumpTo(0);
    f.grid()->jumpTo(f.grid()->maxOffset());
    QCoreApplication::processEvents();
    QCOMPARE(f.queries().size(), asked);
    QCOMPARE(f.screen->state().paging().items.first().postId, 1);
}

void TestArchiveDesktopScreen::rowCapDropsTheOldestRowsFromTheGrid()
{
    Fixture f;
    f.waitForPage(1);
    // A first page of 20, then pages of 40: the 36th page brings the held rows to 1,420, and the
    // 20 oldest go.
    f.query = [](const ScriptedServer::Request &r) {
        const int page = r.queryValue(QStringLiteral("page")).toInt();
        return Reply::json(200, page == 1 ? pageBody(0, 1, 0, 20) : pageBody(-20, page));
    };
    f.screen->state().resetAndLoad();
    double offsetBefore = 0;
    for (int page = 2; page <= 36; ++page) {
        f.grid()->jumpTo(f.grid()->maxOffset());
        offsetBefore = f.grid()->offset();
        f.waitForPage(page);
    }
    const QList<QueryMediaItem> &items = f.screen->state().paging().items;
    QCOMPARE(items.size(), 1400);
    QCOMPARE(items.first().postId, 21);
    QCOMPARE(items.last().postId, 1420);
    QVERIFY(!f.screen->state().paging().hasMore);
    // The grid holds the rows held, each tile shows its own row, and the view stays on the rows it
    // showed: it moved up by the four grid rows that went.
    QCOMPARE(f.grid()->count(), 1400);
    const QList<int> built = f.grid()->builtIndices();
    QVERIFY(!built.isEmpty());
    for (int i : built) {
        auto *tile = qobject_cast<PosterTile *>(f.grid()->tileAt(i));
        QVERIFY(tile);
        QCOMPARE(tile->accessibleName(), PosterTile::titleWithRelease(ArchiveResults::toHomeMediaItem(items.at(i))));
    }
    const ArchiveResults::GridLayout &shape = f.grid()->gridShape();
    QCOMPARE(f.grid()->offset(),
             offsetBefore - 20.0 / shape.columns * (shape.rowHeight + ArchiveResults::GridLayout::kRowGap));
    // Nothing more is asked.
    const qsizetype asked = f.queries().size();
    f.grid()->jumpTo(f.grid()->maxOffset());
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.queries().size(), asked);
}

void TestArchiveDesktopScreen::seedWhilePageInFlightShowsTheNewFirstPage()
{
    Fixture f;
    f.waitForPage(1);
    f.grid()->jumpTo(f.grid()->maxOffset());
    f.waitForPage(2);
    // Page 3 answers late; meanwhile a seed with a genre arrives.
    std::atomic<int> page3Answered{0};
    f.query = [&page3Answered](const ScriptedServer::Request &r) {
        const int page = r.queryValue(QStringLiteral("page")).toInt();
        if (page == 3 && !r.rawQuery.contains(QStringLiteral("meta_key"))) {
            Reply late = Reply::json(200, pageBody(0, 3));
            late.delayBeforeHead = std::chrono::milliseconds(300);
            ++page3Answered;
            return late;
        }
        return Reply::json(200, pageBody(5000, page));
    };
    f.grid()->jumpTo(f.grid()->maxOffset());
    QVERIFY(f.screen->state().paging().loadingMore);
    const quint64 generation = f.screen->state().generation();
    f.apply(f.params(genreSeed(QStringLiteral("اکشن")), 2));
    QCOMPARE(f.screen->state().generation(), generation + 1);
    WAIT_FOR(page3Answered == 1);
    f.waitForPage(1);
    // Let the late page 3 arrive: it is dropped.
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.screen->state().paging().page, 1);
    QCOMPARE(f.screen->state().paging().items.size(), 40);
    QCOMPARE(f.screen->state().paging().items.first().postId, 5001);
    // The new filter asked for its first page only. (The older filter's page 3 may reach the
    // server after it, on its own connection: the order of arrival says nothing here.)
    QStringList seeded;
    for (const auto &request : f.queries())
        if (Fixture::decoded(request).contains(QStringLiteral("meta_key")))
            seeded.append(Fixture::decoded(request));
    QCOMPARE(seeded,
             QStringList{QStringLiteral("page=1&per_page=40&order=newest&post_type=post&compare=like&meta_key[0]=genre"
                                        "&meta_value[0]=اکشن")});

    // The same revision again applies nothing; the same seed under a new revision changes nothing.
    const int asked = f.queries().size();
    f.apply(f.params(genreSeed(QStringLiteral("درام")), 2));
    f.apply(f.params(genreSeed(QStringLiteral("درام")), 2));
    QCOMPARE(f.screen->state().filterState().filters.genre, std::optional<QString>(QStringLiteral("اکشن")));
    ArchiveLaunchSeed same;
    same.genre = QStringLiteral("اکشن");
    f.apply(f.params(same, 3));
    QCOMPARE(f.queries().size(), asked);
}

void TestArchiveDesktopScreen::baseChangeResetsFiltersKeepsSection()
{
    Fixture f(genreSeed(QStringLiteral("درام")));
    f.waitForPage(1);
    QCOMPARE(f.screen->state().filterState().section, ArchiveTaxSection::genre);
    const int taxonomyAsked = f.server.count(QStringLiteral("/taxTv"));
    // Blanks around the same base are no change.
    f.apply(f.params(genreSeed(QStringLiteral("اکشن")), 1, QStringLiteral("  ") + f.server.baseUrl() + u' '));
    QCOMPARE(f.queries().size(), 1);

    ScriptedServer other;
    other.script(QStringLiteral("GET"), QStringLiteral("/taxTv"), {Reply::json(200, kTaxonomy)});
    other.script(QStringLiteral("GET"), QStringLiteral("/query"), {Reply::json(200, pageBody(900, 1))});
    // A new base with a new seed revision: the filters reset, the seed is not applied.
    f.apply(f.params(genreSeed(QStringLiteral("اکشن")), 2, other.baseUrl()));
    f.waitForPage(1);
    WAIT_FOR(other.count(QStringLiteral("/taxTv")) == 1);
    QCOMPARE(f.server.count(QStringLiteral("/taxTv")), taxonomyAsked);
    QCOMPARE(f.screen->state().filterState().filters, ExploreFilters());
    QCOMPARE(f.screen->state().filterState().section, ArchiveTaxSection::genre);
    QCOMPARE(Fixture::decoded(other.requestsTo(QStringLiteral("/query")).value(0)),
             QStringLiteral("page=1&per_page=40&order=newest&post_type=post"));
    QCOMPARE(f.screen->state().paging().items.first().postId, 901);
}

void TestArchiveDesktopScreen::taxonomyFillsTheChipRows()
{
    Fixture f;
    WAIT_FOR(f.optionLabels().size() == 3);
    QCOMPARE(f.chip("archiveSectionChip")->text(), QStringLiteral("نوع: دسته\u200Cبندی"));
    QCOMPARE(f.optionLabels(), (QStringList{"همه", "فیلم", "سریال"}));
    QVERIFY(f.optionSelected(0));

    // The section sheet switches the row; nothing reloads.
    f.waitForPage(1);
    const QStringList expected[] = {
        {"همه", "اکشن", "درام"}, {"همه", "انیمیشن"}, {"همه", "ایران", "ژاپن"}, {"همه", "فارسی"}};
    for (int section = 1; section <= 4; ++section) {
        f.chip("archiveSectionChip")->click();
        f.choose(section);
        QCOMPARE(f.screen->state().filterState().section, ArchiveTaxSection(section));
        QCOMPARE(f.optionLabels(), expected[section - 1]);
    }
    QCOMPARE(f.chip("archiveSectionChip")->text(), QStringLiteral("نوع: زبان"));
    QCOMPARE(f.queries().size(), 1);
}

void TestArchiveDesktopScreen::aSeedsValueOutlivesTheTaxonomy()
{
    ArchiveLaunchSeed preset = ArchiveLaunchSeed::cleared();
    preset.categorySlug = QStringLiteral("korean_series");
    preset.section = ArchiveSeedSection::category;
    Fixture f(preset);
    // The taxonomy that arrives does not list the preset: it stays applied, with a chip of its own.
    WAIT_FOR(f.optionLabels().size() == 4);
    f.waitForPage(1);
    QCOMPARE(f.optionLabels(), (QStringList{"همه", "korean_series", "فیلم", "سریال"}));
    QVERIFY(f.optionSelected(1));
    QCOMPARE(f.screen->state().filterState().filters.categorySlug,
             std::optional<QString>(QStringLiteral("korean_series")));
    const QString presetQuery = QStringLiteral("page=1&per_page=40&order=newest&post_type=series&compare=like"
                                               "&meta_key[0]=country&meta_value[0]=کره");
    QCOMPARE(f.queries().size(), 1);
    QCOMPARE(f.lastQuery(), presetQuery);
    // Another chip leaves the seed's value: its chip goes.
    f.optionChips().at(2)->click();
    f.waitForPage(1);
    QCOMPARE(f.optionLabels(), (QStringList{"همه", "فیلم", "سریال"}));
    QCOMPARE(f.lastQuery(), QStringLiteral("page=1&per_page=40&order=newest&slug=movies"));
}

// A taxonomy reply of an older API base that arrives after the current one's wins; when it no
// longer lists the genre the user picked, the grid starts over without it: rows asked with the
// genre never share the grid with rows asked without it.
void TestArchiveDesktopScreen::aPickedValueTheTaxonomyDropsStartsOver()
{
    Fixture f;
    f.waitForPage(1);
    // The first move: to a base whose taxonomy is held back and lists no "اکشن".
    ScriptedServer slow;
    auto hold = std::make_shared<ReplyHold>();
    slow.handle(QStringLiteral("GET"), QStringLiteral("/taxTv"),
                ReplyHold::answer(hold, Reply::json(200, R"({"genre":{"title":"","items":[{"name":"درام"}]}})")));
    slow.script(QStringLiteral("GET"), QStringLiteral("/query"), {Reply::json(200, pageBody(900, 1))});
    f.apply(f.params(std::nullopt, 1, slow.baseUrl()));
    WAIT_FOR(hold->arrived() == 1);
    // Then to a base that answers at once: the user picks its "اکشن" and scrolls to page 2.
    ScriptedServer current;
    current.script(QStringLiteral("GET"), QStringLiteral("/taxTv"), {Reply::json(200, kTaxonomy)});
    current.handle(QStringLiteral("GET"), QStringLiteral("/query"), [](const ScriptedServer::Request &r) {
        const int base = r.rawQuery.contains(QStringLiteral("meta_key")) ? 5000 : 7000;
        return Reply::json(200, pageBody(base, r.queryValue(QStringLiteral("page")).toInt()));
    });
    f.apply(f.params(std::nullopt, 1, current.baseUrl()));
    f.waitForPage(1);
    f.chip("archiveSectionChip")->click();
    f.choose(int(ArchiveTaxSection::genre));
    WAIT_FOR((f.optionLabels() == QStringList{"همه", "اکشن", "درام"}));
    f.optionChips().at(1)->click();
    f.waitForPage(1);
    f.grid()->jumpTo(f.grid()->maxOffset());
    f.waitForPage(2);
    QCOMPARE(f.screen->state().paging().items.first().postId, 5001);
    QCOMPARE(f.screen->state().paging().items.size(), 80);

    hold->open();
    WAIT_FOR((f.optionLabels() == QStringList{"همه", "درام"}));
    QCOMPARE(f.screen->state().filterState().filters.genre, std::optional<QString>());
    f.waitForPage(1);
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.screen->state().paging().page, 1);
    const QList<QueryMediaItem> &items = f.screen->state().paging().items;
    QCOMPARE(items.size(), 40);
    QVERIFY(std::all_of(items.cbegin(), items.cend(), [](const QueryMediaItem &row) { return row.postId > 7000; }));
    QCOMPARE(f.grid()->count(), 40);
    const QList<ScriptedServer::Request> asked = current.requestsTo(QStringLiteral("/query"));
    QCOMPARE(Fixture::decoded(asked.last()), QStringLiteral("page=1&per_page=40&order=newest&post_type=post"));
    QCOMPARE(slow.count(QStringLiteral("/query")), 1);
}

void TestArchiveDesktopScreen::chipsAndQuickRow()
{
    Fixture f;
    f.waitForPage(1);
    WAIT_FOR(f.optionLabels().size() == 3);
    QVERIFY(!f.chip("archiveClearAllChip")->isVisible());
    QCOMPARE(f.chip("archiveSortChip")->text(), QStringLiteral("مرتب\u200Cسازی: جدیدترین"));
    QCOMPARE(f.chip("archiveRatingChip")->text(), QStringLiteral("امتیاز IMDb: همه امتیازها"));

    // The "all" chip already selected: nothing reloads.
    f.optionChips().first()->click();
    QCOMPARE(f.queries().size(), 1);
    f.optionChips().at(2)->click();
    f.waitForPage(1);
    QCOMPARE(f.lastQuery(), QStringLiteral("page=1&per_page=40&order=newest&post_type=series"));
    QVERIFY(f.optionSelected(2));
    QVERIFY(f.chip("archiveClearAllChip")->isVisible());

    // The sort sheet: the order already in force changes nothing; another one reloads.
    f.chip("archiveSortChip")->click();
    f.choose(0);
    QCOMPARE(f.queries().size(), 2);
    f.chip("archiveSortChip")->click();
    f.choose(5);
    f.waitForPage(1);
    QCOMPARE(f.queries().size(), 3);
    QCOMPARE(f.queries().last().queryValue(QStringLiteral("order")), QStringLiteral("oldest"));
    QVERIFY(f.sortSelected());

    // Clear-all keeps the section and the post type.
    f.chip("archiveClearAllChip")->click();
    f.waitForPage(1);
    QCOMPARE(f.lastQuery(), QStringLiteral("page=1&per_page=40&order=newest&post_type=post"));
    QVERIFY(!f.chip("archiveClearAllChip")->isVisible());
    QVERIFY(!f.sortSelected());
}

void TestArchiveDesktopScreen::ratingBandKeepsTheRailsRawQuery()
{
    ArchiveLaunchSeed rail = ArchiveLaunchSeed::cleared();
    rail.rawParamsJson = QStringLiteral(
        "{\"post_type\":\"series\",\"sort\":\"imdb\",\"meta_key\":[\"genre\"],\"meta_value\":[\"انیمیشن\"]}");
    Fixture f(rail);
    f.waitForPage(1);
    QCOMPARE(f.lastQuery(),
             QStringLiteral(
                 "post_type=series&sort=imdb&meta_key[0]=genre&meta_value[0]=انیمیشن&page=1&per_page=40&order=newest"));
    // The band joins the rail's query; the key the filters cannot hold ("sort") stays.
    f.chip("archiveRatingChip")->click();
    f.choose(3);
    f.waitForPage(1);
    QCOMPARE(f.lastQuery(),
             QStringLiteral("post_type=series&sort=imdb&meta_key[0]=genre&meta_value[0]=انیمیشن&imdbRate=up7"
                            "&page=1&per_page=40&order=newest"));
    QCOMPARE(f.chip("archiveRatingChip")->text(), QStringLiteral("امتیاز IMDb: بالای 7"));
    // Every rating again: the rail's query as it came.
    f.chip("archiveRatingChip")->click();
    f.choose(0);
    f.waitForPage(1);
    QCOMPARE(f.lastQuery(),
             QStringLiteral(
                 "post_type=series&sort=imdb&meta_key[0]=genre&meta_value[0]=انیمیشن&page=1&per_page=40&order=newest"));
}

void TestArchiveDesktopScreen::advancedSheetYearsAndApply()
{
    ArchiveLaunchSeed rail = ArchiveLaunchSeed::cleared();
    rail.rawParamsJson = QStringLiteral("{\"meta_key\":[\"country\"],\"meta_value\":[\"ایران\"]}");
    Fixture f(rail);
    f.waitForPage(1);
    WAIT_FOR(f.optionLabels().size() == 3);
    const int asked = f.queries().size();

    // Unchanged "اعمال فیلتر": the sheet closes, nothing is sent, the raw parameters stay.
    f.chip("archiveAdvancedChip")->click();
    ArchiveAdvancedSheet *sheet = nullptr;
    WAIT_FOR((sheet = f.sheet<ArchiveAdvancedSheet>()));
    sheet->findChild<QAbstractButton *>(QStringLiteral("archiveAdvancedApply"))->click();
    WAIT_FOR(!f.sheet<ArchiveAdvancedSheet>());
    QCoreApplication::processEvents();
    QCOMPARE(f.queries().size(), asked);
    QVERIFY(f.screen->state().filterState().rawParamsJson);

    // An end year before the start becomes the start; "همه" for either leaves the other.
    f.chip("archiveAdvancedChip")->click();
    WAIT_FOR((sheet = f.sheet<ArchiveAdvancedSheet>()));
    const int thisYear = QDate::currentDate().year();
    sheet->findChild<QAbstractButton *>(QStringLiteral("archiveAdvancedTo"))->click();
    f.choose(1 + (thisYear - 1990)); // 1990
    sheet->findChild<QAbstractButton *>(QStringLiteral("archiveAdvancedFrom"))->click();
    f.choose(1 + (thisYear - 2000)); // 2000
    QCOMPARE(sheet->draft().minYear, QStringLiteral("2000"));
    QCOMPARE(sheet->draft().maxYear, QStringLiteral("2000"));
    sheet->findChild<QAbstractButton *>(QStringLiteral("archiveAdvancedTo"))->click();
    f.choose(0);
    QCOMPARE(sheet->draft().minYear, QStringLiteral("2000"));
    QCOMPARE(sheet->draft().maxYear, QString());
    sheet->findChild<QAbstractButton *>(QStringLiteral("archiveAdvancedTo"))->click();
    f.choose(1 + (thisYear - 1995));
    QCOMPARE(sheet->draft().maxYear, QStringLiteral("2000"));
    // A one-letter search stays in the filters but is not sent.
    sheet->findChild<QLineEdit *>(QStringLiteral("archiveAdvancedStr"))->setText(QStringLiteral(" x "));
    sheet->findChild<QLineEdit *>(QStringLiteral("archiveAdvancedActor"))->setText(QStringLiteral("  Tom Hardy "));
    sheet->findChild<QAbstractButton *>(QStringLiteral("archiveAdvancedDubbed"))->click();
    sheet->findChild<QAbstractButton *>(QStringLiteral("archiveAdvancedApply"))->click();
    f.waitForPage(1);
    QCOMPARE(f.lastQuery(),
             QStringLiteral("page=1&per_page=40&order=newest&actor=Tom Hardy&min_yaer=2000&max_yaer=2000"
                            "&post_type=post&compare=like&meta_key[0]=country&meta_value[0]=ایران&dubbing=1"));
    QCOMPARE(f.screen->state().filterState().filters.str, QStringLiteral("x"));
    QVERIFY(!f.screen->state().filterState().rawParamsJson);
    QVERIFY(f.advancedSelected());

    // "پاکسازی" clears every advanced filter.
    f.chip("archiveAdvancedChip")->click();
    WAIT_FOR((sheet = f.sheet<ArchiveAdvancedSheet>()));
    sheet->findChild<QAbstractButton *>(QStringLiteral("archiveAdvancedClear"))->click();
    f.waitForPage(1);
    QCOMPARE(f.lastQuery(),
             QStringLiteral("page=1&per_page=40&order=newest&post_type=post&compare=like&meta_key[0]=country"
                            "&meta_value[0]=ایران"));
    QVERIFY(!f.advancedSelected());
}

void TestArchiveDesktopScreen::failedFirstPageOffersRetry()
{
    Fixture f;
    // The screen's own first page is in before the service starts to fail: a load still on its way
    // then would fail as well, and its later attempts (the client tries a failing page three times)
    // could reach the service after the retry below.
    f.waitForPage(1);
    f.query = [](const ScriptedServer::Request &) { return Reply::json(503, "{}"); };
    f.screen->state().resetAndLoad();
    QPushButton *retry = nullptr;
    WAIT_FOR_CALL_WITH_LIMIT(
        [&] {
            retry = f.screen->findChild<QPushButton *>(QStringLiteral("archiveRetry"));
            return retry && retry->isVisible();
        },
        std::chrono::seconds(20));
    auto *text = f.screen->findChild<QLabel *>(QStringLiteral("archiveStateText"));
    QVERIFY2(text->text().endsWith(QStringLiteral("\nبرای تلاش دوباره کلیک کنید.")), qPrintable(text->text()));
    QCOMPARE(text->textFormat(), Qt::PlainText);
    // Every line of the message shows: the label is as tall as its text at the width it has.
    QVERIFY2(text->height() >= text->heightForWidth(text->width()),
             qPrintable(QStringLiteral("%1 x %2, needs %3")
                            .arg(text->width())
                            .arg(text->height())
                            .arg(text->heightForWidth(text->width()))));

    f.query = [](const ScriptedServer::Request &r) {
        return Reply::json(200, pageBody(0, r.queryValue(QStringLiteral("page")).toInt()));
    };
    const qsizetype failed = f.queries().size();
    retry->click();
    f.waitForPage(1);
    QCOMPARE(f.queries().last().queryValue(QStringLiteral("page")), QStringLiteral("1"));
    QVERIFY(f.grid()->isVisible());
    // The retried page fills the view well past its end: nothing more is asked until it scrolls.
    QVERIFY(TestTasks::settle());
    QStringList retried;
    for (const ScriptedServer::Request &r : f.queries().mid(failed))
        retried << r.queryValue(QStringLiteral("page"));
    QCOMPARE(retried, QStringList{"1"});

    // A failed further page keeps the rows and is asked again by the next scroll.
    f.query = [](const ScriptedServer::Request &) { return Reply::json(500, "{}"); };
    f.grid()->jumpTo(f.grid()->maxOffset());
    WAIT_FOR_WITH_LIMIT(f.settled() && f.screen->state().paging().error, std::chrono::seconds(20));
    QCOMPARE(f.screen->state().paging().items.size(), 40);
    QVERIFY(f.grid()->isVisible());
    // The failing service is not asked again by itself.
    const qsizetype asked = f.queries().size();
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.queries().size(), asked);
    f.query = [](const ScriptedServer::Request &r) {
        return Reply::json(200, pageBody(0, r.queryValue(QStringLiteral("page")).toInt()));
    };
    f.grid()->jumpTo(f.grid()->maxOffset() - 1);
    f.waitForPage(2);
}

// The first page fails while the archive is behind another section, so its grid was never shown:
// the retried page is the grid's first list, and at the window's size fills the view well past its
// end. Only page 1 is asked until the grid scrolls.
void TestArchiveDesktopScreen::retriedFirstPageAsksItAlone_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280 x 800") << QSize(1280, 800);
    QTest::newRow("1000 x 700") << QSize(1000, 700);
}

void TestArchiveDesktopScreen::retriedFirstPageAsksItAlone()
{
    QFETCH(QSize, size);
    Fixture f(Fixture::Behind{size, [](const ScriptedServer::Request &) { return Reply::json(503, "{}"); }});
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    WAIT_FOR_WITH_LIMIT(f.settled() && f.screen->state().paging().error, std::chrono::seconds(20));
    // The window is drawn with its sections behind (as the splash draws what it covers), then the
    // archive's section is chosen: its failed page with the retry.
    QVERIFY(!f.window->grab().isNull());
    f.sections->setCurrentIndex(1);
    QPushButton *retry = nullptr;
    WAIT_FOR_CALL_WITH_LIMIT(
        [&] {
            retry = f.screen->findChild<QPushButton *>(QStringLiteral("archiveRetry"));
            return retry && retry->isVisible();
        },
        std::chrono::seconds(20));
    QVERIFY(TestTasks::settle());
    QVERIFY(!f.grid()->isVisible());

    f.query = [](const ScriptedServer::Request &r) {
        return Reply::json(200, pageBody(0, r.queryValue(QStringLiteral("page")).toInt()));
    };
    const qsizetype failed = f.queries().size();
    retry->click();
    WAIT_FOR(!f.screen->state().paging().items.isEmpty() && !f.screen->state().paging().loading);
    QVERIFY(f.grid()->isVisible());
    // The grid takes the body's size and builds the rows ahead of the view; the checks of its end
    // that this queues run, and any page they ask would be on its way.
    WAIT_FOR(f.grid()->size() == f.grid()->parentWidget()->size() && !f.grid()->builtIndices().isEmpty());
    QVERIFY(TestTasks::settle());
    QStringList retried;
    for (const ScriptedServer::Request &r : f.queries().mid(failed))
        retried << r.queryValue(QStringLiteral("page"));
    QCOMPARE(retried.join(u','), QStringLiteral("1"));
    QVERIFY2(f.grid()->maxOffset() > ArchiveDesktopScreenState::kScrollThreshold,
             qPrintable(QString::number(f.grid()->maxOffset())));

    // Scrolled near its end, the grid asks for the next page.
    f.grid()->jumpTo(f.grid()->maxOffset());
    f.waitForPage(2);
}

void TestArchiveDesktopScreen::failureTexts_data()
{
    QTest::addColumn<bool>("withService");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    const QString hint = QStringLiteral("\nبرای تلاش دوباره کلیک کنید.");
    // A failure the service has a text for says it; any other says the archive's own text.
    QTest::newRow("no service") << false << 0 << QStringLiteral("خطا در دریافت نتایج") + hint;
    QTest::newRow("HTTP 503") << true << 503
                              << QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید.") + hint;
}

void TestArchiveDesktopScreen::failureTexts()
{
    QFETCH(bool, withService);
    QFETCH(int, status);
    QFETCH(QString, text);
    Fixture f;
    f.waitForPage(1);
    f.query = [status](const ScriptedServer::Request &) { return Reply::json(status, "not json"); };
    if (!withService) {
        ScreenContext context = f.screen->params().context;
        context.api = nullptr;
        f.screen->setContext(context, f.screen->params().launchSeed, f.screen->params().seedRevision);
    }
    f.screen->state().resetAndLoad();
    QLabel *shown = nullptr;
    WAIT_FOR_CALL_WITH_LIMIT(
        [&] {
            shown = f.screen->findChild<QLabel *>(QStringLiteral("archiveStateText"));
            return shown && shown->isVisible();
        },
        std::chrono::seconds(20));
    QCOMPARE(shown->text(), text);
    QCOMPARE(f.screen->state().paging().items.size(), 0);
    QVERIFY(!f.grid()->isVisible());
    // The failed page is not asked again until the retry.
    const qsizetype asked = f.queries().size();
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.queries().size(), asked);
}

void TestArchiveDesktopScreen::emptyResultAndShortList()
{
    Fixture f;
    f.query = [](const ScriptedServer::Request &r) {
        const int page = r.queryValue(QStringLiteral("page")).toInt();
        return Reply::json(200, page == 1 ? pageBody(0, 1, 0, 7) : QByteArray("{\"data\":[]}"));
    };
    f.screen->state().resetAndLoad();
    // A short first page: its last grid rows are built at once, so page 2 is asked; it is empty and
    // paging stops.
    WAIT_FOR(!f.screen->state().paging().hasMore && f.settled());
    QCOMPARE(f.screen->state().paging().page, 2);
    QCOMPARE(f.screen->state().paging().items.size(), 7);

    f.query = [](const ScriptedServer::Request &) { return Reply::json(200, "{\"data\":[]}"); };
    f.screen->state().resetAndLoad();
    WAIT_FOR(f.settled());
    auto *text = f.screen->findChild<QLabel *>(QStringLiteral("archiveStateText"));
    QVERIFY(text->isVisible());
    QCOMPARE(text->text(), QStringLiteral("با فیلترهای فعلی موردی پیدا نشد.\nفیلترها را تغییر دهید."));
    auto *retry = f.screen->findChild<QPushButton *>(QStringLiteral("archiveRetry"));
    QVERIFY(!retry || !retry->isVisible());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(app);
    TestArchiveDesktopScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_archive_desktop_screen.moc"
