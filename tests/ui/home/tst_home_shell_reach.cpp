/*
 * Drives a whole home shell against a scripted local server and checks what leaving its start
 * section does, both on screen and in the requests sent. The table-driven tests get their rows
 * from a function with the suffix _data, and the home made before each run is dropped after it.
 * Each test sets up the server's replies first, then builds the shell, waits until its window is
 * exposed, and works it with simulated mouse and keys. Nearly every step after that is a polled
 * wait, because loading and opening finish through the event loop. Animations are off except in
 * one stretch of the sidebar test, which steps through them by hand.
 */
#include "home_shell_fixture.h"
#include "home_sections.h"
#include "mega_menu_view.h"
#include "wait_for.h"

// The home shell's ways out to the rest of the client: every sidebar destination in reach at any
// window height, the mega menu and the live search opening what they name, and the hidden
// sections loading no more than their first page.
class TestHomeShellReach : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // With a scale of 0 the tests need not wait for transitions. The sidebar test raises it to 1
    // for a while and has to put 0 back, since this runs once for the whole class and not before
    // each row.
    void initTestCase() { Motion::setDurationScale(0); }
    // Qt Test calls this before every test function and every data row, so no row starts with the
    // home of the row before it.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void liveSearchResultOpensItsTitlePage();
    // Qt Test finds the row provider by name: the test's own name plus _data. Renaming one without
    // the other leaves the test without its rows.
    void megaMenuEntriesOpenTheArchiveFiltered_data();
    void megaMenuEntriesOpenTheArchiveFiltered();
    void everyDestinationInViewAtEveryHeight_data();
    void everyDestinationInViewAtEveryHeight();
    void hiddenSectionsLoadTheirFirstPageOnly();

private:
    std::unique_ptr<TestHome> m_home;
};

// A result of the live search opens its title page over the shell, with the result's id, title
// and poster, and the search dialog is gone.
void TestHomeShellReach::liveSearchResultOpensItsTitlePage()
{
    // Declared before the shell so that it is destroyed after it: the shell may still have
    // requests open while it is torn down.
    ScriptedServer server;
    server.script(
        QStringLiteral("GET"), QStringLiteral("/query"),
        {ScriptedServer::Reply::json(200,
                                     "[{\"postID\":7,\"title\":\"Dune\",\"release\":\"2021\",\"imdb_rate\":\"8.0\","
                                     "\"thumbnail\":\"http:/"
                                     "/127.0.0.1:1/p7.png\"},{\"id\":8,\"title\":\"Dunkirk\"}]")});
    Shell shell(false, feedFrom(server));
    QVERIFY(QTest::qWaitForWindowExposed(&shell.stack));
    QTest::mouseClick(shell.button(QStringLiteral("topBarSearch")), Qt::LeftButton);
    LiveSearchDialog *dialog = nullptr;
    // The assignment sits inside the waited condition, so the lookup is repeated until the dialog
    // exists, and the pointer is set once the wait ends.
    WAIT_FOR((dialog = shell.stack.window()->findChild<LiveSearchDialog *>()));
    // Becomes null by itself when the dialog is deleted, which lets the last wait of the test look
    // at it after the dialog may be gone.
    QPointer<LiveSearchDialog> open(dialog);
    auto *input = dialog->findChild<QLineEdit *>(QStringLiteral("liveSearchInput"));
    QVERIFY(input);
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("du"));
    // findChildren gives the rows in object order, not screen order. Sorting by y makes index 0
    // the top row.
    const auto rows = [&] {
        QList<QWidget *> out = dialog->findChildren<QWidget *>(QStringLiteral("liveSearchRow"));
        std::sort(out.begin(), out.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        return out;
    };
    // The order of the conditions matters: the size is checked before the first row is read, so an
    // empty list is not indexed.
    WAIT_FOR(!dialog->state().loading() && rows().size() == 2 && rows()[0]->isVisible());
    QTest::mouseClick(rows()[0], Qt::LeftButton, {}, QPoint(40, 20));
    // Depth 1 is the shell alone; the title page pushed over it makes 2.
    WAIT_FOR(shell.stack.depth() == 2);
    auto *page = shell.topPage<MediaSingleScreen>();
    QVERIFY(page);
    QCOMPARE(page->state().item().postId, std::optional<qint64>(7));
    QCOMPARE(page->state().item().id, QStringLiteral("query-7"));
    QCOMPARE(page->state().item().title, QStringLiteral("Dune"));
    QCOMPARE(page->state().item().posterUrl, QStringLiteral("http://127.0.0.1:1/p7.png"));
    // Either outcome counts as closed: the dialog deleted, or still there but hidden.
    WAIT_FOR(!open || !open->isVisible());
    // The shell stays beneath, on the section it showed.
    QCOMPARE(HomeSections::shown(shell.screen), Nav::home);
}

// Every tab of the mega menu opens the archive filtered by the entry chosen, through the shell:
// the archive's filter record and the query it sends.
void TestHomeShellReach::megaMenuEntriesOpenTheArchiveFiltered_data()
{
    // Enum values travel as int, so each QFETCH must read them back as int too; Qt Test requires
    // the fetched type to match the column's.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("postType");
    // The taxonomy values of the filters by section (category, genre, series genre, country,
    // language): the one the entry sets.
    QTest::addColumn<int>("valueAt");
    QTest::addColumn<QString>("value");
    // The items the archive's request must contain. It may hold others as well, such as the page
    // number.
    QTest::addColumn<QStringList>("query");
    // The one row that filters by slug: its label and its value differ, and it expects no meta_key
    // or meta_value item. The other rows use the label itself as the value.
    QTest::newRow("categories") << int(TopCommandArchiveSection::categories) << QStringLiteral("فیلم ایرانی")
                                << int(ArchiveSeedSection::category) << QStringLiteral("post") << 0
                                << QStringLiteral("iranian_movies")
                                << QStringList{QStringLiteral("slug=iranian_movies")};
    QTest::newRow("film genres") << int(TopCommandArchiveSection::movieArchive) << QStringLiteral("اکشن")
                                 << int(ArchiveSeedSection::genre) << QStringLiteral("post") << 1
                                 << QStringLiteral("اکشن")
                                 << QStringList{QStringLiteral("post_type=post"), QStringLiteral("compare=like"),
                                                QStringLiteral("meta_key[0]=genre"),
                                                QStringLiteral("meta_value[0]=اکشن")};
    // Film and series genres send the same meta_key, genre. What tells them apart is
    // post_type=series in the query and slot 2 instead of 1 in the filter record.
    QTest::newRow("series genres") << int(TopCommandArchiveSection::seriesArchive) << QStringLiteral("انیمیشن")
                                   << int(ArchiveSeedSection::genreSeries) << QStringLiteral("series") << 2
                                   << QStringLiteral("انیمیشن")
                                   << QStringList{QStringLiteral("post_type=series"), QStringLiteral("compare=like"),
                                                  QStringLiteral("meta_key[0]=genre"),
                                                  QStringLiteral("meta_value[0]=انیمیشن")};
    QTest::newRow("countries") << int(TopCommandArchiveSection::countries) << QStringLiteral("ژاپن")
                               << int(ArchiveSeedSection::country) << QStringLiteral("post") << 3
                               << QStringLiteral("ژاپن")
                               << QStringList{QStringLiteral("post_type=post"), QStringLiteral("compare=like"),
                                              QStringLiteral("meta_key[0]=country"),
                                              QStringLiteral("meta_value[0]=ژاپن")};
    QTest::newRow("languages") << int(TopCommandArchiveSection::languages) << QStringLiteral("فارسی")
                               << int(ArchiveSeedSection::language) << QStringLiteral("post") << 4
                               << QStringLiteral("فارسی")
                               << QStringList{QStringLiteral("post_type=post"), QStringLiteral("compare=like"),
                                              QStringLiteral("meta_key[0]=language"),
                                              QStringLiteral("meta_value[0]=فارسی")};
}

// Runs once per row: opens the menu, picks the row's tab and entry, then compares the archive's
// state first and its request second.
void TestHomeShellReach::megaMenuEntriesOpenTheArchiveFiltered()
{
    QFETCH(int, tab);
    QFETCH(QString, label);
    QFETCH(int, section);
    QFETCH(QString, postType);
    QFETCH(int, valueAt);
    QFETCH(QString, value);
    QFETCH(QStringList, query);
    ScriptedServer server;
    // The taxonomy reply fills the menu's lists. The archive's own reply is an empty list, as only
    // the request it sends is examined.
    server.script(QStringLiteral("GET"), QStringLiteral("/taxTv"), {ScriptedServer::Reply::json(200, kTaxonomy)});
    server.script(QStringLiteral("GET"), QStringLiteral("/query"), {ScriptedServer::Reply::json(200, "{\"data\":[]}")});
    Shell shell(false, feedFrom(server));
    QVERIFY(QTest::qWaitForWindowExposed(&shell.stack));
    // From another section than the archive's, with the menu's lists loaded.
    shell.screen->handleSidebarSelected(Nav::artists);
    // Only the languages list is watched here; the entry to click gets its own wait further down.
    WAIT_FOR(!shell.screen->state().menuLists().languageItems.isEmpty());

    QTest::mouseClick(shell.button(QStringLiteral("topBarCategoryPill")), Qt::LeftButton);
    CategoryMegaMenu *menu = nullptr;
    WAIT_FOR((menu = MegaMenuView::openedBy(shell.topBar())));
    // The tab's object name ends in the enum's number, so the row's tab value picks the button
    // directly.
    auto *tabButton = menu->findChild<MegaMenuTab *>(QStringLiteral("megaMenuTab%1").arg(tab));
    QVERIFY(tabButton);
    QTest::mouseClick(tabButton, Qt::LeftButton);
    MegaMenuEntryButton *entry = nullptr;
    // The entries are looked up afresh on every try, so those created after the tab's click are
    // found too. The label alone is not enough: an entry with the same text that is not visible
    // must not be clicked.
    WAIT_FOR_CALL([&] {
        for (auto *b : menu->findChildren<MegaMenuEntryButton *>(QStringLiteral("megaMenuEntry")))
            if (b->text() == label && b->isVisible())
                entry = b;
        return entry != nullptr;
    });
    // Counted just before the click, so that a query sent earlier cannot pass for the archive's.
    // With 1 request so far, the wait below ends only at 2.
    const qsizetype queriesBefore = server.requestsTo(QStringLiteral("/query")).size();
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());

    // The shell was on the artists section, so reaching the archive proves that the entry itself
    // switched the section.
    WAIT_FOR(HomeSections::shown(shell.screen) == Nav::archive);
    const ArchiveFilterState &state = shell.archive()->state().filterState();
    QCOMPARE(int(state.section), section);
    QCOMPARE(state.filters.postType, postType);
    // Starts with every slot empty and fills one, so the comparison also proves that no other
    // filter is set. For the countries row, valueAt is 3 and slots 0, 1, 2 and 4 must be empty.
    std::array<std::optional<QString>, kArchiveTaxSectionCount> values{};
    values[size_t(valueAt)] = value;
    QCOMPARE(state.taxonomyValues(), values);
    QVERIFY(!state.rawParamsJson);
    // The archive asks for its first page with that filter alone.
    WAIT_FOR2(server.requestsTo(QStringLiteral("/query")).size() > queriesBefore, "no archive query");
    // The last request is the one to read, since earlier ones to the same route may come from
    // other sections.
    const QStringList sent = queryItems(server.requestsTo(QStringLiteral("/query")).last());
    for (const QString &item : query)
        QVERIFY2(sent.contains(item), qPrintable(sent.join(u'&')));
    // Meta filters are numbered from 0, so an item starting with meta_key[1] would mean a second
    // filter was sent beside the chosen one.
    QVERIFY2(std::none_of(sent.cbegin(), sent.cend(), [](const QString &i) { return i.startsWith(u"meta_key[1]"); }),
             qPrintable(sent.join(u'&')));
    QVERIFY(sent.contains(QStringLiteral("page=1")));
}

// The sidebar at every window height the window allows (its minimum, 700, 728, 800), signed in and
// as a guest: every destination lies inside the sidebar's visible area, clear of the shortcuts, and
// the account tile keeps a slot; a pointer resting on the last destination widens the bar without
// the destination moving, and the click opens it.
void TestHomeShellReach::everyDestinationInViewAtEveryHeight_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("signedIn");
    // Taken from the application's constant, so the row follows the limit if it changes.
    const QSize minimum = TarvioApp::kMinimumSize;
    // Two sign-in states by four sizes give eight rows. The state is part of each row's name,
    // which keeps the names apart.
    for (const bool signedIn : {true, false}) {
        const char *who = signedIn ? "signed in" : "guest";
        QTest::addRow("minimum %dx%d, %s", minimum.width(), minimum.height(), who) << minimum << signedIn;
        QTest::addRow("1000x700, %s", who) << QSize(1000, 700) << signedIn;
        QTest::addRow("1280x728, %s", who) << QSize(1280, 728) << signedIn;
        QTest::addRow("1280x800, %s", who) << QSize(1280, 800) << signedIn;
    }
}

// Measures the narrow bar first, then hovers the last destination, steps through the widening,
// measures the wide bar and finally clicks. The order matters: positions taken in the narrow form
// are the reference for everything after it.
void TestHomeShellReach::everyDestinationInViewAtEveryHeight()
{
    QFETCH(QSize, size);
    QFETCH(bool, signedIn);
    // The version label shows (the most the foot of the bar takes).
    AppVersioning::setPackageInfoSource([] {
        return std::optional<PackageInfo>(PackageInfo{QStringLiteral("1.5.3"), QStringLiteral("0")});
    });
    // A failed check returns from the function at once, so the reset is tied to the scope and not
    // written at the end.
    const auto restoreVersion = qScopeGuard([] { AppVersioning::setPackageInfoSource({}); });
    Shell shell(signedIn, feed(), size);
    QVERIFY(QTest::qWaitForWindowExposed(&shell.stack));
    // If the window did not take the requested size, the row would measure a height other than the
    // one it names.
    QCOMPARE(shell.stack.size(), size);
    // The pointer away from the bar (a row before may have left it there).
    QCursor::setPos(shell.stack.mapToGlobal(QPoint(20, size.height() / 2)));
    // Moving the system cursor does not surely deliver an event to the window, so a move event is
    // sent as well. At x = 20 the pointer is by the left edge, across from the bar.
    QTest::mouseMove(shell.stack.windowHandle(), QPoint(20, size.height() / 2));
    RightSidebar *sidebar = shell.sidebar();
    QVERIFY(sidebar);
    // Signed in, the bar has two destinations more than for a guest.
    const int count = signedIn ? 7 : 5;
    // Both must hold before anything is measured, as the number of buttons and the version label
    // both affect the room in the bar.
    WAIT_FOR(sidebar->findChildren<SidebarNavButton *>().size() == count
             && sidebar->findChild<SidebarVersionLabel *>(QStringLiteral("sidebarVersion"))->isVisibleTo(sidebar));
    // Lets layout requests already posted run, so that the geometry read below is settled.
    QApplication::processEvents();
    QWidget *window = shell.stack.window();
    // The viewport is the part of the scroll area that is really seen; the content inside it may
    // be taller.
    const QWidget *viewport = sidebar->findChild<QScrollArea *>(QStringLiteral("sidebarScroll"))->viewport();
    // The checks in here return from the lambda only, not from the test. Each caller therefore has
    // to ask currentTestFailed afterwards, or the test would go on after a failure.
    const auto checkInView = [&](const char *form) {
        // The bar is clipped to the window and the viewport to the bar, so a button must lie
        // wholly in what can be seen. For instance, a visible area from y 100 to 699 rejects a
        // button from 680 to 719, although most of it shows.
        const QRect bar = rectIn(sidebar, window) & window->rect();
        const QRect visible = rectIn(viewport, window) & bar;
        for (SidebarNavButton *b : sidebar->findChildren<SidebarNavButton *>()) {
            const QRect r = rectIn(b, window);
            QVERIFY2(visible.contains(r),
                     qPrintable(QStringLiteral("%1: %2 at %3,%4 %5x%6 outside %7,%8 %9x%10")
                                    .arg(QString::fromLatin1(form), b->text())
                                    .arg(r.x())
                                    .arg(r.y())
                                    .arg(r.width())
                                    .arg(r.height())
                                    .arg(visible.x())
                                    .arg(visible.y())
                                    .arg(visible.width())
                                    .arg(visible.height())));
            // A button may be inside the viewport and still be covered, so each one is also
            // compared with every shortcut.
            for (SidebarQuickAction *q : sidebar->findChildren<SidebarQuickAction *>())
                QVERIFY2(!r.intersects(rectIn(q, window)), qPrintable(b->text() + u" under " + q->text()));
        }
    };
    // Three of the four markers are filled here and %4 stays for the form, added at each shot. A
    // guest at 1000x700 gives home_sidebar_1000x700_guest_narrow.png.
    const QString shot = QStringLiteral("home_sidebar_%1x%2_%3_%4.png")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(signedIn ? QStringLiteral("signed_in") : QStringLiteral("guest"));
    // Saved before the check, so the picture exists when the check fails.
    Artifacts::saveWindowShot(window, shot.arg(QStringLiteral("narrow")));
    checkInView("narrow");
    if (QTest::currentTestFailed())
        return;

    // The number in the name is not a position: a guest has five buttons and still has a
    // sidebarNav6. It is the downloads destination, as the last check shows.
    SidebarNavButton *target = sidebar->findChild<SidebarNavButton *>(QStringLiteral("sidebarNav6"));
    QVERIFY(target);
    // The button's place before hovering. Its centre is used for the hover, the probes and the
    // click, so the pointer stays on one point throughout.
    const QRect rested = rectIn(target, window);
    const QPoint at = rested.center();
    // The widening needs a real duration here, or there would be no steps between its two ends to
    // look at. The guard sets 0 again for the next row, also after a failed check.
    Motion::setDurationScale(1);
    const auto restoreMotion = qScopeGuard([] { Motion::setDurationScale(0); });
    QCursor::setPos(window->mapToGlobal(at));
    QTest::mouseMove(window->windowHandle(), at);
    WAIT_FOR(sidebar->expanded());
    // Paused, the animations no longer advance with real time, and the loop below decides which
    // moment is shown. This makes the intermediate positions the same on slow and fast machines.
    const QList<QVariantAnimation *> steps = sidebar->findChildren<QVariantAnimation *>();
    for (QVariantAnimation *a : steps)
        a->pause();
    // Each time is capped at the animation's own length, so one lasting 200 ms stays at its end
    // when the loop reaches 300 and 430.
    for (int ms : {0, 60, 150, 215, 300, 430}) {
        for (QVariantAnimation *a : steps)
            a->setCurrentTime(std::min(ms, a->duration()));
        // It grows to the left with the bar, and stays where it is along the bar.
        const QRect now = rectIn(target, window);
        // Only top and height are held fixed; left edge and width may change as the bar widens.
        QCOMPARE(now.top(), rested.top());
        QCOMPARE(now.height(), rested.height());
        // childAt gives the innermost widget at the point, so this also fails when something else
        // slides over the button.
        QCOMPARE(window->childAt(at), target);
    }
    // The paused animations would not finish by themselves, so each is put at its end before the
    // full width is awaited.
    for (QVariantAnimation *a : steps)
        a->setCurrentTime(a->duration());
    WAIT_FOR(sidebar->width() == RightSidebar::kWideWidth);
    Artifacts::saveWindowShot(window, shot.arg(QStringLiteral("wide")));
    checkInView("wide");
    if (QTest::currentTestFailed())
        return;
    // The tile in the wide form, above the destinations.
    auto *tile = sidebar->findChild<SidebarAccountTile *>(QStringLiteral("sidebarAccountTile"));
    QVERIFY(tile->isVisible());
    // Clipped by its parent, the tile keeps its full height only if nothing of it is cut off above
    // or below.
    const QRect tileRect = rectIn(tile, window) & rectIn(tile->parentWidget(), window);
    QCOMPARE(tileRect.height(), tile->height());
    QVERIFY(tileRect.bottom()
            < rectIn(sidebar->findChild<SidebarNavButton *>(QStringLiteral("sidebarNav0")), window).top());
    // Sent to the window and not to the button, so that the click lands on whatever lies under the
    // resting pointer.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(HomeSections::shown(shell.screen), Nav::downloads);
}

// The shell builds every section behind the one shown; a paged section loads its first page only
// until it is shown, however many pages the service holds. Shown, it goes on until its view is full.
void TestHomeShellReach::hiddenSectionsLoadTheirFirstPageOnly()
{
    ScriptedServer server;
    // Keeps the page within 1 to 30: a request without a page reads as 0 and becomes 1, and page
    // 31 becomes 30. The service thus never runs out of items, and stopping must come from the
    // client.
    const auto pageOf = [](const ScriptedServer::Request &r) {
        return std::clamp(r.queryValue(QStringLiteral("page")).toInt(), 1, 30);
    };
    server.handle(QStringLiteral("GET"), QStringLiteral("/onlinelist"), [pageOf](const ScriptedServer::Request &r) {
        QByteArray items;
        // Page 1 covers i from 0 to 39 and page 2 from 40 to 79. With the offsets below, page 2
        // has objectID 9040 to 9079 and postID 41 to 80, so no two pages share an item.
        for (int i = (pageOf(r) - 1) * 40; i < pageOf(r) * 40; ++i)
            items += (items.isEmpty() ? "" : ",")
                + QStringLiteral(
                      R"({"objectID":%1,"postID":%2,"title":"title %2","progress":50,"thumb":"http://127.0.0.1:1/p.jpg"})")
                      .arg(9000 + i)
                      .arg(i + 1)
                      .toUtf8();
        // This route wraps its list in an object under items; the three routes below answer with a
        // bare array.
        return ScriptedServer::Reply::json(200, "{\"items\":[" + items + "]}");
    });
    server.handle(QStringLiteral("GET"), QStringLiteral("/watchlist"), [pageOf](const ScriptedServer::Request &r) {
        QByteArray items;
        for (int i = (pageOf(r) - 1) * 40; i < pageOf(r) * 40; ++i)
            items += (items.isEmpty() ? "" : ",")
                + QStringLiteral(R"({"postID":%1,"title":"title %1","release":"2010"})").arg(i + 1).toUtf8();
        return ScriptedServer::Reply::json(200, "[" + items + "]");
    });
    // Twelve lists a page, so page 2 holds ids 13 to 24. The differing page sizes are what the
    // waits below compare with.
    server.handle(QStringLiteral("GET"), QStringLiteral("/listsArchive"), [pageOf](const ScriptedServer::Request &r) {
        QByteArray items;
        for (int i = (pageOf(r) - 1) * 12; i < pageOf(r) * 12; ++i)
            items += (items.isEmpty() ? "" : ",")
                + QStringLiteral(R"({"id":%1,"title":"list %1","author_name":"user","date":"1402/01/01"})")
                      .arg(i + 1)
                      .toUtf8();
        return ScriptedServer::Reply::json(200, "[" + items + "]");
    });
    server.handle(QStringLiteral("GET"), QStringLiteral("/boxoffice"), [pageOf](const ScriptedServer::Request &r) {
        QByteArray items;
        for (int i = (pageOf(r) - 1) * 24; i < pageOf(r) * 24; ++i)
            items += (items.isEmpty() ? "" : ",")
                + QStringLiteral(R"({"id":%1,"title":"Film %1","rating":"8.1/10","votes":"1,200"})")
                      .arg(i + 1)
                      .toUtf8();
        return ScriptedServer::Reply::json(200, "[" + items + "]");
    });
    // Tall on purpose of the last part: one page of history does not fill this height, so further
    // pages are due without any scrolling once it is shown.
    Shell shell(true, feedFrom(server), QSize(1920, 2000));
    QVERIFY(QTest::qWaitForWindowExposed(&shell.stack));
    const QStringList routes{QStringLiteral("/onlinelist"), QStringLiteral("/watchlist"),
                             QStringLiteral("/listsArchive"), QStringLiteral("/boxoffice")};
    // The click on a section comes later, so these requests are made while all four sections are
    // hidden.
    WAIT_FOR(
        std::all_of(routes.cbegin(), routes.cend(), [&](const QString &route) { return server.count(route) >= 1; }));
    // Each holds its first page.
    auto *watchlist = qobject_cast<WatchlistDesktopScreen *>(HomeSections::widget(shell.screen, Nav::watchlist));
    auto *lists = qobject_cast<ListsArchiveDesktopScreen *>(HomeSections::widget(shell.screen, Nav::lists));
    auto *chart = qobject_cast<TopChartDesktopScreen *>(HomeSections::widget(shell.screen, Nav::boxOffice));
    // One full page each: 40, 40, 12 and 24 items, as the handlers above build them.
    WAIT_FOR(shell.history()->state().paging().items.size() == 40 && watchlist->state().paging().items.size() == 40
             && lists->state().paging().items.size() == 12 && chart->state().paging().items.size() == 24);
    // The checks queued once each page was laid out have run: no further page is on its way.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    QVERIFY(!shell.history()->state().paging().loadingMore && !watchlist->state().paging().loadingMore
            && !lists->state().paging().loadingMore && !chart->state().paging().loadingMore);
    // The state above tells what is loading now; the request log tells what was ever asked, so a
    // further page fetched and already finished is caught too.
    for (const QString &route : routes)
        QVERIFY2(pagesAsked(server, route) == QStringList{"1"},
                 qPrintable(route + u": " + pagesAsked(server, route).join(u',')));

    // History shown (which starts it over): its next pages follow without a scroll, until its
    // view is full.
    const int before = server.count(QStringLiteral("/onlinelist"));
    QTest::mouseClick(shell.button(QStringLiteral("sidebarNav3")), Qt::LeftButton);
    QCOMPARE(HomeSections::shown(shell.screen), Nav::history);
    // Showing the section asks for page 1 again, which accounts for before + 1. Only a count above
    // that proves a following page: with 1 request before, 3 are needed.
    WAIT_FOR2(server.count(QStringLiteral("/onlinelist")) > before + 1,
              qPrintable(pagesAsked(server, QStringLiteral("/onlinelist")).join(u',')));
    // Asking for a page is not yet having it, so this waits until items of a second page have
    // joined the first 40.
    WAIT_FOR2(shell.history()->state().paging().items.size() > 40,
              qPrintable(QStringLiteral("%1 shown, pages %2")
                             .arg(shell.history()->state().paging().items.size())
                             .arg(pagesAsked(server, QStringLiteral("/onlinelist")).join(u','))));
    // Settled: no page on its way once the checks after the last one have run.
    do {
        // A finished page can lead to a check that starts the next one, so one quiet moment is not
        // the end. The loop repeats until loading is still off after the event rounds.
        WAIT_FOR(!shell.history()->state().paging().loadingMore);
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    } while (shell.history()->state().paging().loadingMore);
    const int asked = server.count(QStringLiteral("/onlinelist"));
    // Every request since the click must have added exactly 40 items. With 1 request before and 4
    // now, three pages came and 120 items are due; a page lost or added twice breaks the match.
    QVERIFY2(shell.history()->state().paging().items.size() == qsizetype(asked - before) * 40,
             qPrintable(QStringLiteral("%1 shown, pages %2")
                            .arg(shell.history()->state().paging().items.size())
                            .arg(pagesAsked(server, QStringLiteral("/onlinelist")).join(u','))));
    // Fewer requests than the service has pages means that the full view ended the loading, not
    // the end of the data.
    QVERIFY2(asked < 30, qPrintable(pagesAsked(server, QStringLiteral("/onlinelist")).join(u',')));
    // The others still hold their first page only.
    for (const QString &route :
         {QStringLiteral("/watchlist"), QStringLiteral("/listsArchive"), QStringLiteral("/boxoffice")})
        QVERIFY2(pagesAsked(server, route) == QStringList{"1"},
                 qPrintable(route + u": " + pagesAsked(server, route).join(u',')));
}

// Written out because the right-to-left direction and the theme are set between creating the
// application and running the tests, so that every shell is built with both.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(app);
    TestHomeShellReach test;
    // The result of qExec becomes the exit code, so a failed test makes the process report
    // failure.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_home_shell_reach.moc"
