/*
 * Drives the archive with mouse and keyboard in a real application window and checks each step
 * from two sides: the queries the service logged and the state the screen holds. queriesSeen() and
 * joined() turn the request log into plain strings that can be compared, while postersShown()
 * holds back screenshots until the pictures in view have arrived. The first test is one long
 * session in a single window, so each step starts from the section, filters and page the step
 * before it left. The second gives the archive a service of its own, whose answer the test
 * switches while it runs.
 */
#include "app/tarvio_app.h"
#include "home_sections.h"
#include "ui/theme/app_theme.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "features/home/views/home_screen.h"
#include "features/title/views/media_single_screen.h"
#include "ui/chrome/category_mega_menu.h"
#include "ui/chrome/category_mega_menu_parts.h"
#include "ui/cards/network_cover_image.h"
#include "features/home/views/poster_rail.h"
#include "ui/cards/poster_tile.h"
#include "ui/chrome/top_command_bar.h"
#include "features/browse/views/archive_desktop_screen.h"
#include "archive_chips.h"
#include "features/browse/views/archive_filter_bar.h"
#include "features/browse/views/archive_filter_sheets.h"
#include "features/browse/views/archive_result_grid.h"
#include "app_window.h"
#include "artifacts.h"
#include "mega_menu_view.h"
#include "run_task.h"
#include "wait_for.h"
#include "sample_api.h"
#include "scripted_server.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "settle.h"
#include "overlay_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>
#include <algorithm>
#include <atomic>

// The archive in the application's own window against the sample service: a film genre from the
// mega menu and a rail's see-all each open the archive filtered as their seed says, scrolling loads
// the second page, a poster opens its title page. Screenshots of the grid at 1000 px (five
// columns), both chip rows and the sheets go to the artifacts folder; so do the archive's failed and
// empty pages, against a service whose query fails and then finds nothing.
namespace {

namespace json = boost::json;

// Sixty more films in the sample's catalogue, so that an action genre fills more than one page.
void addActionFilms(SampleApi::Server &sample)
{
    // The server's state is shared with its request handling, so the mutex is held for the whole
    // change.
    std::lock_guard lock(sample.state().mutex);
    json::array &titles = sample.state().catalogue["titles"].as_array();
    // A copy, not a reference: push_back below may move the array's elements. The catalogue must
    // hold at least one title, or at(0) throws.
    const json::object model = titles.at(0).as_object();
    for (int i = 0; i < 60; ++i) {
        // Fields not overwritten here keep the first title's values.
        json::object t = model;
        t["id"] = 3000 + i;
        t["title"] = "Action Sample " + std::to_string(i + 1);
        t["faName"] = "فیلم اکشن " + std::to_string(i + 1);
        // The sixty films run through 1990 to 2019 twice: i = 0 and i = 30 both give 1990. The
        // ratings cycle from 5.5 to 8.5 and the posters from 101 to 107.
        t["year"] = 1990 + i % 30;
        t["imdb"] = std::to_string(5 + i % 4) + ".5";
        // The same word as the mega menu entry clicked later and the meta_value[0] of the expected
        // query. All three must agree for the films to be found.
        t["genre"] = "اکشن";
        t["poster"] = "{{BASE}}/media/poster-10" + std::to_string(1 + i % 7) + ".png";
        titles.push_back(t);
    }
}

// The decoded query items of the "/query" requests the sample service received so far.
QList<QList<QPair<QString, QString>>> queriesSeen(SampleApi::Server &sample)
{
    QList<QList<QPair<QString, QString>>> out;
    // Held while the log is read, since the server may be adding to it. The caller gets its own
    // copy and needs no lock.
    std::lock_guard lock(sample.state().mutex);
    for (const std::string &line : sample.state().requestLog) {
        const QString text = QString::fromStdString(line);
        if (!text.startsWith(QStringLiteral("GET /query")))
            continue;
        const QUrl url(QStringLiteral("http://x") + text.mid(4));
        // queryItems() keeps the order of the request, so the comparisons below check the order of
        // the keys as well as their values. Full decoding makes the Persian values readable.
        out.append(QUrlQuery(url).queryItems(QUrl::FullyDecoded));
    }
    return out;
}

// Nothing is encoded again: the result is for comparing and searching, not for sending.
QString joined(const QList<QPair<QString, QString>> &items)
{
    QStringList parts;
    for (const auto &[k, v] : items)
        parts << k + u'=' + v;
    return parts.join(u'&');
}

// True once each built poster tile that touches the visible part of the grid has its picture.
// Tiles built outside that part may still be loading. With no tile built the answer is false, so a
// wait on this cannot pass on an empty grid.
bool postersShown(ArchiveResultGrid *grid)
{
    int shown = 0;
    for (int i : grid->builtIndices()) {
        auto *tile = qobject_cast<PosterTile *>(grid->tileAt(i));
        if (tile && tile->geometry().intersects(grid->rect()) && !tile->findChild<NetworkCoverImage *>()->hasPicture())
            return false;
        // Counts built poster tiles, including those outside the visible part.
        shown += tile ? 1 : 0;
    }
    return shown > 0;
}

// The shown button of a widget with this label, or nullptr.
QAbstractButton *shownButton(QWidget *in, const QString &label)
{
    for (auto *button : in->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->text() == label)
            return button;
    return nullptr;
}

// Whether a shown label of a widget says this.
bool textShown(QWidget *in, const QString &text)
{
    const auto labels = in->findChildren<QLabel *>();
    // The whole text must match, line breaks included.
    return std::any_of(labels.cbegin(), labels.cend(), [&](QLabel *l) { return l->isVisible() && l->text() == text; });
}

} // namespace

class TestArchiveWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qunsetenv("TARVIO_ADDRESS_URL"); }
    void genreSeeAllScrollAndTitle();
    void failedAndEmptyPages();
};

void TestArchiveWindow::genreSeeAllScrollAndTitle()
{
    // Declared before the window, so it is destroyed after it and outlives the window's use of it.
    SampleServiceForWindow service;
    QVERIFY(service.started());
    SampleApi::Server &sample = service.server();
    // Added before the window opens, so the first query already finds more than one page of action
    // films.
    addActionFilms(sample);

    const std::unique_ptr<TarvioApp> owned = openHomeWindow(QSize(1300, 980));
    QVERIFY(owned);
    TarvioApp *window = owned.get();
    auto *screen = window->findChild<HomeScreen *>();
    QVERIFY(screen);
    // An open overlay could take the clicks meant for the page beneath it.
    WAIT_FOR(!OverlayView::openCount(OverlayHost::of(window)));

    auto *archive = window->findChild<ArchiveDesktopScreen *>();
    QVERIFY(archive);
    // The grid 1000 px wide: five columns.
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("sidebarNav1")), Qt::LeftButton);
    // The width is used in the sum that follows, so the grid must be laid out first.
    WAIT_FOR(archive->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid"))->isVisible()
             && archive->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid"))->width() > 0);
    // Resizes the window by what the grid lacks or has too much of: with a window of 1300 and a
    // grid of 1040, the new width is 1300 + 1000 - 1040 = 1260. This relies on everything beside
    // the grid keeping its width, which the next wait confirms.
    window->resize(window->width() + 1000
                       - archive->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid"))->width(),
                   window->height());
    WAIT_FOR(archive->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid"))->width() == 1000);
    QCOMPARE(archive->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid"))->gridShape().columns, 5);

    // A film genre from the mega menu.
    auto *bar = window->findChild<TopCommandBar *>();
    QVERIFY(bar);
    bar->openMegaMenu();
    CategoryMegaMenu *menu = MegaMenuView::openedBy(bar);
    QVERIFY(menu);
    // The tab's object name ends in the integer value of its section.
    QTest::mouseClick(
        menu->findChild<QWidget *>(QStringLiteral("megaMenuTab%1").arg(int(TopCommandArchiveSection::movieArchive))),
        Qt::LeftButton);
    MegaMenuEntryButton *action = nullptr;
    // Searched again on each try until the entry is shown. Hidden entries with the same text are
    // passed over, as a click on them would not stand for a user's.
    WAIT_FOR_CALL([&] {
        for (auto *entry : menu->findChildren<MegaMenuEntryButton *>())
            if (entry->isVisible() && entry->text() == QStringLiteral("اکشن"))
                action = entry;
        return action != nullptr;
    });
    QTest::mouseClick(action, Qt::LeftButton);
    WAIT_FOR(HomeSections::shown(screen) == Section::archive);
    // Forty items are one full page (per_page=40), which the sixty added films guarantee. Checking
    // only that loading is over could pass before the request had begun.
    WAIT_FOR_WITH_LIMIT(archive->state().paging().page == 1 && !archive->state().paging().loading
                            && archive->state().paging().items.size() == 40,
                        std::chrono::seconds(20));
    QCOMPARE(joined(queriesSeen(sample).last()),
             QStringLiteral("page=1&per_page=40&order=newest&post_type=post&compare=like"
                            "&meta_key[0]=genre&meta_value[0]=اکشن"));
    QCOMPARE(archive->state().filterState().section, ArchiveTaxSection::genre);
    WAIT_FOR_WITH_LIMIT(postersShown(archive->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid"))),
                        std::chrono::seconds(20));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("archive-genre-1000.png")).isNull());

    // Scrolling to the end asks the second page.
    archive->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid"))->setFocus();
    // Stops as soon as the second page is in, and after 40 presses at the latest, so a grid that
    // never asks for more fails at the wait below and does not loop for ever.
    for (int i = 0; i < 40 && archive->state().paging().page < 2; ++i) {
        QTest::keyClick(archive->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid")), Qt::Key_PageDown);
        // A press near the end asks the next page of the sample service in this process: on two
        // busy cores its answer may take longer than the usual 10 s.
        QVERIFY(TestTasks::settle(0, std::chrono::seconds(30)));
    }
    // At least 2, not exactly 2: being near the end may already have asked for a third page.
    WAIT_FOR_WITH_LIMIT(archive->state().paging().page >= 2 && !archive->state().paging().loadingMore,
                        std::chrono::seconds(20));
    QVERIFY(archive->state().paging().items.size() > 40);
    const auto asked = queriesSeen(sample);
    // Searches all queries and not just the last, for the same reason: a later page may have been
    // logged after page 2.
    QVERIFY(std::any_of(asked.cbegin(), asked.cend(), [](const auto &items) {
        return joined(items)
            == QStringLiteral("page=2&per_page=40&order=newest&post_type=post&compare=like&meta_key[0]=genre"
                              "&meta_value[0]=اکشن");
    }));
    // The jump brings other tiles into view, whose pictures must be waited for again before the
    // screenshot.
    archive->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid"))
        ->jumpTo(archive->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid"))->maxOffset());
    WAIT_FOR_WITH_LIMIT(postersShown(archive->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid"))),
                        std::chrono::seconds(20));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("archive-genre-scrolled.png")).isNull());

    // The sheets: sort order, and the advanced filters.
    ArchiveChips::named(archive->findChild<ArchiveFilterBar *>(QStringLiteral("archiveFilterBar")),
                        QStringLiteral("archiveSortChip"))
        ->click();
    // qobject_cast gives nullptr for any other content, so this waits for the sort sheet itself
    // and not just for some overlay.
    WAIT_FOR(qobject_cast<ArchiveChoiceSheet *>(OverlayView::topContent(OverlayHost::of(window))));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("archive-sheet-sort.png"), 400).isNull());
    OverlayHost::of(window)->dismissTop();
    // The sheet must be gone before the next chip is clicked, so that the overlay found next is
    // the new one.
    WAIT_FOR(!OverlayView::openCount(OverlayHost::of(window)));
    ArchiveChips::named(archive->findChild<ArchiveFilterBar *>(QStringLiteral("archiveFilterBar")),
                        QStringLiteral("archiveAdvancedChip"))
        ->click();
    WAIT_FOR(qobject_cast<ArchiveAdvancedSheet *>(OverlayView::topContent(OverlayHost::of(window))));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("archive-sheet-advanced.png"), 400).isNull());
    OverlayHost::of(window)->dismissTop();
    WAIT_FOR(!OverlayView::openCount(OverlayHost::of(window)));

    // A poster opens its title page.
    archive->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid"))->jumpTo(0);
    auto *tile =
        qobject_cast<PosterTile *>(archive->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid"))->tileAt(0));
    // Null if the first tile has not been built or is not a poster tile.
    QVERIFY(tile);
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    WAIT_FOR(qobject_cast<MediaSingleScreen *>(pagesOf(*window)->top()));
    auto *page = qobject_cast<MediaSingleScreen *>(pagesOf(*window)->top());
    // postId on the page is an optional, and QCOMPARE wants the same type on both sides, hence the
    // wrapping. Comparing the id as well as the title tells apart films that share a name.
    QCOMPARE(page->state().item().postId, std::optional<qint64>(archive->state().paging().items.first().postId));
    QCOMPARE(page->state().item().title, archive->state().paging().items.first().title);
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("archive-title-page.png")).isNull());
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("topBarBack")), Qt::LeftButton);
    // Depth 1 leaves only the bottom page. Until then the title page may still cover the sidebar
    // that is clicked next.
    WAIT_FOR(pagesOf(*window)->depth() == 1);

    // A rail's see-all: its own parameters go to the query as they are.
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("sidebarNav0")), Qt::LeftButton);
    PosterRail *rail = nullptr;
    WAIT_FOR_CALL([&] {
        for (auto *r : screen->findChildren<PosterRail *>())
            if (r->title() == QStringLiteral("فیلم\u200Cهای ایرانی"))
                rail = r;
        return rail != nullptr;
    });
    QTest::mouseClick(rail->findChild<QAbstractButton *>(QStringLiteral("railMore")), Qt::LeftButton);
    // The section is part of the condition because loading is still false just after the click,
    // from the genre's finished load.
    WAIT_FOR_WITH_LIMIT(HomeSections::shown(screen) == Section::archive && !archive->state().paging().loading,
                        std::chrono::seconds(20));
    QString firstPage;
    // The log still holds the genre's first page. Each match replaces the one before, so the
    // latest first page remains, whatever further pages followed it.
    for (const auto &items : queriesSeen(sample))
        if (items.contains(QPair<QString, QString>(QStringLiteral("page"), QStringLiteral("1"))))
            firstPage = joined(items);
    // The rail's own keys stand first, followed by paging and order. None of the genre's meta_key
    // or post_type items may be left over from the earlier filter.
    QCOMPARE(firstPage, QStringLiteral("type=movie&country=ایران&page=1&per_page=40&order=newest"));
    QVERIFY(!archive->state().paging().items.isEmpty());
    WAIT_FOR_WITH_LIMIT(postersShown(archive->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid"))),
                        std::chrono::seconds(20));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("archive-see-all.png")).isNull());

    // A rating band on top of the rail: the rail's keys stay in the query, the band joins them.
    const qsizetype askedBefore = queriesSeen(sample).size();
    ArchiveChips::named(archive->findChild<ArchiveFilterBar *>(QStringLiteral("archiveFilterBar")),
                        QStringLiteral("archiveRatingChip"))
        ->click();
    ArchiveChoiceSheet *bands = nullptr;
    // The assignment is intended: it keeps the sheet for use below, and the wait ends when it is
    // not null. The inner parentheses mark it as deliberate.
    WAIT_FOR((bands = qobject_cast<ArchiveChoiceSheet *>(OverlayView::topContent(OverlayHost::of(window)))));
    auto *up7 = bands->findChild<QAbstractButton *>(QStringLiteral("archiveChoice3"));
    QVERIFY(up7);
    up7->click();
    // The log must have grown first. Loading is also false before the click takes effect, and
    // would end the wait too early.
    WAIT_FOR_WITH_LIMIT(queriesSeen(sample).size() > askedBefore && !archive->state().paging().loading,
                        std::chrono::seconds(20));
    // The band's first page, whatever further pages the screen asks for after it.
    QString bandFirstPage;
    WAIT_FOR_CALL([&] {
        const auto seen = queriesSeen(sample);
        for (qsizetype i = askedBefore; i < seen.size(); ++i)
            if (seen.at(i).contains(QPair<QString, QString>(QStringLiteral("page"), QStringLiteral("1"))))
                bandFirstPage = joined(seen.at(i));
        return !bandFirstPage.isEmpty();
    });
    // The band stands between the rail's keys and the paging items, and paging starts again at
    // page 1.
    QCOMPARE(bandFirstPage, QStringLiteral("type=movie&country=ایران&imdbRate=up7&page=1&per_page=40&order=newest"));
    WAIT_FOR(!OverlayView::openCount(OverlayHost::of(window)));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("archive-see-all-band.png")).isNull());

    window->close();
}

void TestArchiveWindow::failedAndEmptyPages()
{
    SampleServiceForWindow service;
    QVERIFY(service.started());
    const std::unique_ptr<TarvioApp> owned = openHomeWindow(QSize(1300, 980));
    QVERIFY(owned);
    TarvioApp *window = owned.get();
    WAIT_FOR(!OverlayView::openCount(OverlayHost::of(window)));
    auto *archive = window->findChild<ArchiveDesktopScreen *>();
    QVERIFY(archive);
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("sidebarNav1")), Qt::LeftButton);
    // The archive is first brought up on the working sample service, so what follows tests a
    // change of service on a screen already in use.
    WAIT_FOR_WITH_LIMIT(archive->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid"))->isVisible(),
                        std::chrono::seconds(20));

    // The archive's own service fails every query: the failed page with its retry button.
    ScriptedServer failing;
    // Atomic, so the handler can read it while the test changes it, whichever thread the handler
    // runs on.
    std::atomic<bool> findsNothing{false};
    // The flag is captured by reference and read on every request, so one handler first answers
    // 503 and later 200 with an empty list.
    failing.handle(QStringLiteral("GET"), QStringLiteral("/query"), [&findsNothing](const ScriptedServer::Request &) {
        return findsNothing ? ScriptedServer::Reply::json(200, "{\"data\":[]}")
                            : ScriptedServer::Reply::json(503, "{}");
    });
    // A copy of the current context with only the service's address changed. The launch seed and
    // its revision are handed back as they were.
    ScreenContext context = archive->params().context;
    context.apiBase = failing.baseUrl();
    archive->setContext(context, archive->params().launchSeed, archive->params().seedRevision);
    const QString retryLabel = QStringLiteral("تلاش دوباره");
    WAIT_FOR_WITH_LIMIT(shownButton(archive, retryLabel) != nullptr, std::chrono::seconds(20));
    // The failed page takes the grid's place and is not drawn over it.
    QVERIFY(!archive->findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid"))->isVisible());
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("archive-state-failed.png")).isNull());

    // The retry asks again; nothing is found: the page that says so, without a button.
    findsNothing = true;
    QTest::mouseClick(shownButton(archive, retryLabel), Qt::LeftButton);
    const QString nothingFound = QStringLiteral("با فیلترهای فعلی موردی پیدا نشد.\nفیلترها را تغییر دهید.");
    WAIT_FOR_WITH_LIMIT(textShown(archive, nothingFound), std::chrono::seconds(20));
    // An empty result is an answer and not a failure, so the retry button has to go.
    QVERIFY(!shownButton(archive, retryLabel));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("archive-state-empty.png")).isNull());

    window->close();
}

// Written out in place of QTEST_MAIN so that the theme is applied as soon as the application
// exists, before the test object and any window. qExec's result becomes the exit code and is not 0
// when a test fails.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestArchiveWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_archive_window.moc"
