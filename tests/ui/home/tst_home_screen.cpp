#include "ui/theme/app_theme.h"
#include "app/tarvio_app.h"
#include "core/version/app_versioning.h"
#include "features/home/views/home_screen.h"
#include "features/title/views/media_single_screen.h"
#include "features/home/views/home_feed_view.h"
#include "features/home/views/live_search_dialog.h"
#include "features/home/views/poster_rail.h"
#include "ui/cards/poster_tile.h"
#include "features/home/views/top_hero_slider.h"
#include "features/home/views/updated_series_rail.h"
#include "features/browse/views/archive_desktop_screen.h"
#include "features/account/views/auth_desktop_screen.h"
#include "features/browse/views/history_desktop_screen.h"
#include "features/browse/views/lists_archive_desktop_screen.h"
#include "features/browse/views/top_chart_desktop_screen.h"
#include "features/browse/views/watchlist_desktop_screen.h"
#include "core/storage/persisted_state_store.h"
#include "artifacts.h"
#include "run_task.h"
#include "test_home.h"
#include "scripted_server.h"
#include "ui/chrome/category_mega_menu.h"
#include "ui/chrome/category_mega_menu_parts.h"
#include "ui/chrome/right_sidebar.h"
#include "ui/chrome/right_sidebar_parts.h"
#include "ui/chrome/top_command_bar.h"
#include "ui/message_bar.h"
#include "ui/motion.h"
#include "ui/page_stack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QtTest>

// The home shell as the user drives it: its chrome, the hosted sections and
// the pages it pushes over itself. No API base: the shell makes no requests.
namespace {

using Nav = HomeShellNavigation;

HomeMediaItem title(qint64 id)
{
    HomeMediaItem item;
    item.id = QStringLiteral("rail-item-%1").arg(id);
    item.title = QStringLiteral("Title %1").arg(id);
    item.postId = id;
    return item;
}

HomeRail rail(const QString &id, const QString &name, QList<qint64> ids, HomeRailLayout layout = HomeRailLayout::row)
{
    HomeRail r;
    r.id = id;
    r.title = name;
    r.layout = layout;
    for (qint64 i : ids)
        r.items.append(title(i));
    return r;
}

// A hero rail of three, a film rail with its own archive parameters, a series rail without, and
// the updated-series rail; no sections, so the rails are the feed.
HomeViewData feed()
{
    HomeViewData data;
    HomeRail films = rail(QStringLiteral("row-1"), QStringLiteral("فیلم‌های تازه"), {11, 12, 13, 14});
    films.archiveParams = QStringLiteral("  {\"genre\":\"drama\"}  ");
    data.rails = {rail(QStringLiteral("row-0"), QStringLiteral("پیشنهاد ویژه"), {1, 2, 3}), films,
                  rail(QStringLiteral("row-2"), QStringLiteral("سريال‌های كره‌ای"), {21, 22}),
                  rail(QStringLiteral("updated-3"), QStringLiteral("سریال‌های بروز شده"), {31, 32},
                       HomeRailLayout::updatedSeriesGrid)};
    return data;
}

void storeSession(bool signedIn)
{
    PersistedState state;
    if (signedIn)
        state.session = Session{42, QStringLiteral("tok"), std::nullopt};
    PersistedStateStore().saveNow(state);
}

// A window with its page stack and the shell as the root page, as the application builds it.
struct Shell
{
    PageStack stack;
    HomeScreen *screen = nullptr;

    explicit Shell(bool signedIn, HomeViewData data = feed(), QSize size = QSize(1280, 800))
    {
        storeSession(signedIn);
        stack.setLayoutDirection(Qt::RightToLeft);
        stack.resize(size);
        screen = new HomeScreen(std::move(data));
        stack.push(screen);
        stack.show();
    }
    HistoryDesktopScreen *history() const
    {
        return qobject_cast<HistoryDesktopScreen *>(screen->sectionWidget(HomeShellNavigation::history));
    }
    ArchiveDesktopScreen *archive() const
    {
        return qobject_cast<ArchiveDesktopScreen *>(screen->sectionWidget(Nav::archive));
    }
    // How often the watchlist started over.
    int watchlistStarts() const
    {
        return qobject_cast<WatchlistDesktopScreen *>(screen->sectionWidget(Nav::watchlist))->startCount();
    }
    QAbstractButton *button(const QString &name) const { return screen->findChild<QAbstractButton *>(name); }
    RightSidebar *sidebar() const { return screen->findChild<RightSidebar *>(); }
    TopCommandBar *topBar() const { return screen->findChild<TopCommandBar *>(); }
    template <typename T> T *topPage() const { return qobject_cast<T *>(stack.top()); }
    void closeTopPage() const
    {
        QAbstractButton *back = stack.top()->findChild<QPushButton *>(QStringLiteral("back"));
        if (!back)
            back = stack.top()->findChild<QAbstractButton *>(QStringLiteral("topBarBack"));
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
};

// The menu taxonomy of a service: two categories, film and series genres, countries, a language.
const QByteArray kTaxonomy = R"({"category":{"title":"","items":[{"name":"فیلم ایرانی","slug":"iranian_movies"},{"name":"پیشنهادی","slug":"picks"}]},
 "genre":{"title":"ژانر فیلم","items":[{"name":"اکشن","slug":"action"},{"name":"درام","slug":"drama"}]},
 "genreseries":{"title":"ژانر سریال","items":[{"name":"انیمیشن","slug":"animation"}]},
 "country":{"title":"کشور","items":[{"name":"ایران"},{"name":"ژاپن"}]},
 "language":{"title":"زبان","items":[{"name":"فارسی"}]}})";

HomeViewData feedFrom(const ScriptedServer &server)
{
    HomeViewData data = feed();
    data.apiBase = server.baseUrl();
    return data;
}

// A request's query as "key=value" items.
QStringList queryItems(const ScriptedServer::Request &r)
{
    QStringList out;
    for (const auto &[k, v] : r.queryItems)
        out << k + u'=' + v;
    return out;
}

QStringList pagesAsked(const ScriptedServer &server, const QString &route)
{
    QStringList pages;
    for (const auto &r : server.requestsTo(route))
        pages << r.queryValue(QStringLiteral("page"));
    return pages;
}

// A rectangle of w in the coordinates of to.
QRect rectIn(const QWidget *w, const QWidget *to)
{
    return QRect(w->mapTo(to, QPoint(0, 0)), w->size());
}

} // namespace

class TestHomeScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Motion::setDurationScale(0); }
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void signedOutSessionSectionsOpenSignIn_data();
    void signedOutSessionSectionsOpenSignIn();
    void signedInSectionsAreSelected();
    void closingATitlePageReloadsHistoryAndWatchlistOnce();
    void purchaseBackArrowReturns();
    void archiveBackArrowReturnsToLists();
    void listWithoutIdShowsNotice();
    void noticesOfAHiddenShellWaitForItsShow();
    void feedShowsHeroOnceAndRailsBelow();
    void seeAllSeedsTheArchive();
    void emptyFeedOffersTheArchive();
    void liveSearchHandsTheQueryToTheArchive();
    void liveSearchResultOpensItsTitlePage();
    void megaMenuEntriesOpenTheArchiveFiltered_data();
    void megaMenuEntriesOpenTheArchiveFiltered();
    void everyDestinationInViewAtEveryHeight_data();
    void everyDestinationInViewAtEveryHeight();
    void hiddenSectionsLoadTheirFirstPageOnly();

private:
    std::unique_ptr<TestHome> m_home;
};

void TestHomeScreen::signedOutSessionSectionsOpenSignIn_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<bool>("easyLogin");
    QTest::newRow("history (page sidebar)") << "history" << false;
    QTest::newRow("watchlist (page sidebar)") << "watchlist" << false;
    QTest::newRow("play settings") << "playSettings" << false;
    QTest::newRow("user panel") << "userPanel" << false;
    QTest::newRow("sidebar sign-in shortcut") << "sidebarSignIn" << false;
    QTest::newRow("sidebar easy login") << "sidebarEasyLogin" << true;
}

void TestHomeScreen::signedOutSessionSectionsOpenSignIn()
{
    QFETCH(QString, caller);
    QFETCH(bool, easyLogin);
    Shell shell(false);
    shell.screen->handleSidebarSelected(Nav::artists);
    const int historyReloads = shell.history()->params().refreshTick;
    const int watchlistReloads = shell.watchlistStarts();

    if (caller == "history")
        shell.screen->handleSidebarSelected(Nav::history);
    else if (caller == "watchlist")
        shell.screen->handleSidebarSelected(Nav::watchlist);
    else if (caller == "playSettings")
        shell.screen->openPlaySettingsSection();
    else if (caller == "userPanel")
        shell.screen->openUserPanelSection();
    else
        QTest::mouseClick(shell.button(caller), Qt::LeftButton);
    QCoreApplication::processEvents();

    QCOMPARE(shell.stack.depth(), 2);
    auto *auth = shell.topPage<AuthDesktopScreen>();
    QVERIFY(auth);
    QCOMPARE(auth->guestView(), easyLogin ? AuthDesktopScreen::GuestView::easyLogin : AuthDesktopScreen::GuestView::forms);
    QCOMPARE(shell.screen->currentSection(), int(Nav::artists));
    QTest::mouseClick(auth->findChild<QAbstractButton *>(QStringLiteral("authClose")), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(shell.stack.depth(), 1);
    // Not selected after the page closed either, and nothing reloaded.
    QCOMPARE(shell.screen->currentSection(), int(Nav::artists));
    QCOMPARE(shell.history()->params().refreshTick, historyReloads);
    QCOMPARE(shell.watchlistStarts(), watchlistReloads);
}

void TestHomeScreen::signedInSectionsAreSelected()
{
    Shell shell(true);
    QVERIFY(shell.screen->state().hasValidSession());
    // The sections hold the session the shell loaded.
    QCOMPARE(shell.history()->params().session.value_or(Session()).userId, 42);
    QTest::mouseClick(shell.button(QStringLiteral("sidebarPlaySettings")), Qt::LeftButton);
    QCOMPARE(shell.screen->currentSection(), int(Nav::playSettings));
    QTest::mouseClick(shell.button(QStringLiteral("sidebarNav4")), Qt::LeftButton);
    QCOMPARE(shell.screen->currentSection(), int(Nav::watchlist));
    const int reloads = shell.watchlistStarts();
    QTest::mouseClick(shell.button(QStringLiteral("sidebarNav4")), Qt::LeftButton); // again: reloads
    QCOMPARE(shell.watchlistStarts(), reloads + 1);
    QCOMPARE(shell.stack.depth(), 1);
}

void TestHomeScreen::closingATitlePageReloadsHistoryAndWatchlistOnce()
{
    Shell shell(true);
    QVERIFY(QTest::qWaitForWindowExposed(&shell.stack));
    const int history = shell.history()->params().refreshTick;
    const int watchlist = shell.watchlistStarts();
    const int archive = shell.archive()->generation();

    // A poster of the film rail below the hero.
    auto *films = shell.screen->findChild<PosterRail *>(QStringLiteral("rail-row-1"));
    QVERIFY(films);
    PosterTile *tile = films->findChild<PosterTile *>();
    QVERIFY(tile);
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    QCoreApplication::processEvents();
    auto *page = shell.topPage<MediaSingleScreen>();
    QVERIFY(page);
    QCOMPARE(page->state().item().postId, std::optional<qint64>(11));
    QCOMPARE(shell.history()->params().refreshTick, history);

    shell.closeTopPage();
    QCOMPARE(shell.stack.depth(), 1);
    QCOMPARE(shell.history()->params().refreshTick, history + 1);
    QCOMPARE(shell.watchlistStarts(), watchlist + 1);
    QCOMPARE(shell.archive()->generation(), archive);

    // A title from a list: blank title, "query-" id.
    shell.screen->openSingleFromList(77, QStringLiteral("   "), std::nullopt);
    QCoreApplication::processEvents();
    QCOMPARE(shell.topPage<MediaSingleScreen>()->state().item().id, QStringLiteral("query-77"));
    QCOMPARE(shell.topPage<MediaSingleScreen>()->state().item().title, QStringLiteral("بدون عنوان"));
}

void TestHomeScreen::purchaseBackArrowReturns()
{
    Shell shell(false);
    QVERIFY(!shell.button(QStringLiteral("topBarBack"))->isVisible());
    QTest::mouseClick(shell.button(QStringLiteral("sidebarNav2")), Qt::LeftButton);
    QTest::mouseClick(shell.button(QStringLiteral("topBarSubscription")), Qt::LeftButton);
    QCOMPARE(shell.screen->currentSection(), int(Nav::purchase));
    QAbstractButton *back = shell.button(QStringLiteral("topBarBack"));
    QVERIFY(back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(shell.screen->currentSection(), int(Nav::artists));
    QVERIFY(!shell.button(QStringLiteral("topBarBack"))->isVisible());
}

void TestHomeScreen::archiveBackArrowReturnsToLists()
{
    Shell shell(false);
    QTest::mouseClick(shell.button(QStringLiteral("sidebarNav5")), Qt::LeftButton);
    const int seedRevision = shell.archive()->params().seedRevision;
    shell.screen->openArchiveByUserList(9);
    QCOMPARE(shell.screen->currentSection(), int(Nav::archive));
    const ArchiveDesktopScreenParams &in = shell.archive()->params();
    QCOMPARE(in.seedRevision, seedRevision + 1);
    QVERIFY(in.launchSeed && in.launchSeed->clearFilters);
    QCOMPARE(in.launchSeed->listId, std::optional<qint64>(9));
    QCOMPARE(shell.archive()->filterState().filters.listId, std::optional<qint64>(9));
    QAbstractButton *back = shell.button(QStringLiteral("topBarBack"));
    QVERIFY(back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(shell.screen->currentSection(), int(Nav::lists));
    QVERIFY(!shell.button(QStringLiteral("topBarBack"))->isVisible());
}

void TestHomeScreen::listWithoutIdShowsNotice()
{
    Shell shell(false);
    shell.screen->openArchiveByUserList(0);
    QCOMPARE(shell.screen->currentSection(), int(Nav::home));
    QCOMPARE(MessageBar::of(shell.screen)->currentText(),
             QStringLiteral("شناسه این لیست برای بازکردن آرشیو در دسترس نیست."));
}

// A shell built behind the splash shows no notice over it; the notice comes when the shell does.
void TestHomeScreen::noticesOfAHiddenShellWaitForItsShow()
{
    storeSession(false);
    QWidget window;
    window.resize(1280, 800);
    window.show();
    auto *screen = new HomeScreen(feed(), &window);
    const QString text = QStringLiteral("نشست شما به پایان رسید. لطفا دوباره وارد شوید.");
    screen->state().showNotice(text);
    QCoreApplication::processEvents();
    auto *bar = window.findChild<MessageBar *>();
    QVERIFY(!bar || !bar->isVisible());
    screen->resize(window.size());
    screen->show();
    QCOMPARE(MessageBar::of(screen)->currentText(), text);
    QVERIFY(MessageBar::of(screen)->isVisible());
}

void TestHomeScreen::feedShowsHeroOnceAndRailsBelow()
{
    Shell shell(false);
    auto *hero = shell.screen->findChild<TopHeroSlider *>();
    QVERIFY(hero);
    QCOMPARE(hero->items().size(), 3);
    QStringList below;
    for (PosterRail *r : shell.screen->findChildren<PosterRail *>())
        below << r->objectName();
    below.sort();
    QCOMPARE(below, (QStringList{"rail-row-1", "rail-row-2"}));
    QVERIFY(shell.screen->findChild<UpdatedSeriesRail *>(QStringLiteral("rail-updated-3")));
    // The updated-series rail has no see-all.
    QVERIFY(!shell.screen->findChild<UpdatedSeriesRail *>()->findChild<QAbstractButton *>(QStringLiteral("railMore")));
}

void TestHomeScreen::seeAllSeedsTheArchive()
{
    Shell shell(false);
    QVERIFY(QTest::qWaitForWindowExposed(&shell.stack));
    auto seeAll = [&](const QString &railName) {
        auto *r = shell.screen->findChild<PosterRail *>(railName);
        QTest::mouseClick(r->findChild<QAbstractButton *>(QStringLiteral("railMore")), Qt::LeftButton);
        return shell.archive()->params().launchSeed.value_or(ArchiveLaunchSeed());
    };
    const ArchiveLaunchSeed raw = seeAll(QStringLiteral("rail-row-1"));
    QCOMPARE(shell.screen->currentSection(), int(Nav::archive));
    QCOMPARE(raw.rawParamsJson, std::optional<QString>(QStringLiteral("{\"genre\":\"drama\"}")));
    QVERIFY(!raw.categorySlug && !raw.section);
    // Arabic yeh and kaf in a series title.
    const ArchiveLaunchSeed korean = seeAll(QStringLiteral("rail-row-2"));
    QCOMPARE(korean.categorySlug, std::optional<QString>(QStringLiteral("korean_series")));
    QCOMPARE(korean.section, std::optional<ArchiveSeedSection>(ArchiveSeedSection::category));
    QVERIFY(!korean.rawParamsJson);
}

void TestHomeScreen::emptyFeedOffersTheArchive()
{
    Shell shell(false, HomeViewData());
    QVERIFY(!shell.screen->findChild<TopHeroSlider *>());
    auto *open = shell.screen->findChild<QPushButton *>(QStringLiteral("open-archive"));
    QVERIFY(open);
    QCOMPARE(open->text(), QStringLiteral("رفتن به آرشیو"));
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(shell.screen->currentSection(), int(Nav::archive));
    const auto seed = shell.archive()->params().launchSeed;
    QVERIFY(seed && seed->clearFilters && !seed->categorySlug && !seed->rawParamsJson);
}

void TestHomeScreen::liveSearchHandsTheQueryToTheArchive()
{
    Shell shell(false);
    QVERIFY(QTest::qWaitForWindowExposed(&shell.stack));
    QTest::mouseClick(shell.button(QStringLiteral("topBarSearch")), Qt::LeftButton);
    LiveSearchDialog *dialog = nullptr;
    QVERIFY(TestTasks::waitUntil([&] { return (dialog = shell.stack.window()->findChild<LiveSearchDialog *>()); }));
    auto *input = dialog->findChild<QLineEdit *>();
    QVERIFY(input);
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("  ab "));
    // Enter follows the dialog's last redraw: the search has started (and, with no server, failed).
    QVERIFY(TestTasks::waitUntil([&] { return dialog->findChild<QWidget *>(QStringLiteral("liveSearchArchive"))->isVisible(); }));
    QTest::keyClick(input, Qt::Key_Return);
    QVERIFY(TestTasks::waitUntil([&] { return shell.screen->currentSection() == int(Nav::archive); }));
    QCOMPARE(shell.archive()->params().launchSeed.value_or(ArchiveLaunchSeed()).str,
             std::optional<QString>(QStringLiteral("ab")));
    QCOMPARE(shell.archive()->filterState().filters.str, QStringLiteral("ab"));
}

// A result of the live search opens its title page over the shell, with the result's id, title
// and poster, and the search dialog is gone.
void TestHomeScreen::liveSearchResultOpensItsTitlePage()
{
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/query"),
                  {ScriptedServer::Reply::json(200, "[{\"postID\":7,\"title\":\"Dune\",\"release\":\"2021\",\"imdb_rate\":\"8.0\","
                                                    "\"thumbnail\":\"http:/" "/127.0.0.1:1/p7.png\"},{\"id\":8,\"title\":\"Dunkirk\"}]")});
    Shell shell(false, feedFrom(server));
    QVERIFY(QTest::qWaitForWindowExposed(&shell.stack));
    QTest::mouseClick(shell.button(QStringLiteral("topBarSearch")), Qt::LeftButton);
    LiveSearchDialog *dialog = nullptr;
    QVERIFY(TestTasks::waitUntil([&] { return (dialog = shell.stack.window()->findChild<LiveSearchDialog *>()); }));
    QPointer<LiveSearchDialog> open(dialog);
    auto *input = dialog->findChild<QLineEdit *>(QStringLiteral("liveSearchInput"));
    QVERIFY(input);
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("du"));
    const auto rows = [&] {
        QList<QWidget *> out = dialog->findChildren<QWidget *>(QStringLiteral("liveSearchRow"));
        std::sort(out.begin(), out.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        return out;
    };
    QVERIFY(TestTasks::waitUntil([&] { return !dialog->loading() && rows().size() == 2 && rows()[0]->isVisible(); }));
    QTest::mouseClick(rows()[0], Qt::LeftButton, {}, QPoint(40, 20));
    QVERIFY(TestTasks::waitUntil([&] { return shell.stack.depth() == 2; }));
    auto *page = shell.topPage<MediaSingleScreen>();
    QVERIFY(page);
    QCOMPARE(page->state().item().postId, std::optional<qint64>(7));
    QCOMPARE(page->state().item().id, QStringLiteral("query-7"));
    QCOMPARE(page->state().item().title, QStringLiteral("Dune"));
    QCOMPARE(page->state().item().posterUrl, QStringLiteral("http://127.0.0.1:1/p7.png"));
    QVERIFY(TestTasks::waitUntil([&] { return !open || !open->isVisible(); }));
    // The shell stays beneath, on the section it showed.
    QCOMPARE(shell.screen->currentSection(), int(Nav::home));
}

// Every tab of the mega menu opens the archive filtered by the entry chosen, through the shell:
// the archive's filter record and the query it sends.
void TestHomeScreen::megaMenuEntriesOpenTheArchiveFiltered_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("postType");
    // The taxonomy values of the filters by section (category, genre, series genre, country,
    // language): the one the entry sets.
    QTest::addColumn<int>("valueAt");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("query");
    QTest::newRow("categories") << int(TopCommandArchiveSection::categories) << QStringLiteral("فیلم ایرانی")
                                << int(ArchiveSeedSection::category) << QStringLiteral("post") << 0
                                << QStringLiteral("iranian_movies") << QStringList{QStringLiteral("slug=iranian_movies")};
    QTest::newRow("film genres") << int(TopCommandArchiveSection::movieArchive) << QStringLiteral("اکشن")
                                 << int(ArchiveSeedSection::genre) << QStringLiteral("post") << 1 << QStringLiteral("اکشن")
                                 << QStringList{QStringLiteral("post_type=post"), QStringLiteral("compare=like"),
                                                QStringLiteral("meta_key[0]=genre"), QStringLiteral("meta_value[0]=اکشن")};
    QTest::newRow("series genres") << int(TopCommandArchiveSection::seriesArchive) << QStringLiteral("انیمیشن")
                                   << int(ArchiveSeedSection::genreSeries) << QStringLiteral("series") << 2
                                   << QStringLiteral("انیمیشن")
                                   << QStringList{QStringLiteral("post_type=series"), QStringLiteral("compare=like"),
                                                  QStringLiteral("meta_key[0]=genre"), QStringLiteral("meta_value[0]=انیمیشن")};
    QTest::newRow("countries") << int(TopCommandArchiveSection::countries) << QStringLiteral("ژاپن")
                               << int(ArchiveSeedSection::country) << QStringLiteral("post") << 3 << QStringLiteral("ژاپن")
                               << QStringList{QStringLiteral("post_type=post"), QStringLiteral("compare=like"),
                                              QStringLiteral("meta_key[0]=country"), QStringLiteral("meta_value[0]=ژاپن")};
    QTest::newRow("languages") << int(TopCommandArchiveSection::languages) << QStringLiteral("فارسی")
                               << int(ArchiveSeedSection::language) << QStringLiteral("post") << 4 << QStringLiteral("فارسی")
                               << QStringList{QStringLiteral("post_type=post"), QStringLiteral("compare=like"),
                                              QStringLiteral("meta_key[0]=language"), QStringLiteral("meta_value[0]=فارسی")};
}

void TestHomeScreen::megaMenuEntriesOpenTheArchiveFiltered()
{
    QFETCH(int, tab);
    QFETCH(QString, label);
    QFETCH(int, section);
    QFETCH(QString, postType);
    QFETCH(int, valueAt);
    QFETCH(QString, value);
    QFETCH(QStringList, query);
    ScriptedServer server;
    server.script(QStringLiteral("GET"), QStringLiteral("/taxTv"), {ScriptedServer::Reply::json(200, kTaxonomy)});
    server.script(QStringLiteral("GET"), QStringLiteral("/query"), {ScriptedServer::Reply::json(200, "{\"data\":[]}")});
    Shell shell(false, feedFrom(server));
    QVERIFY(QTest::qWaitForWindowExposed(&shell.stack));
    // From another section than the archive's, with the menu's lists loaded.
    shell.screen->handleSidebarSelected(Nav::artists);
    QVERIFY(TestTasks::waitUntil([&] { return !shell.screen->state().menuLists().languageItems.isEmpty(); }));

    QTest::mouseClick(shell.button(QStringLiteral("topBarCategoryPill")), Qt::LeftButton);
    CategoryMegaMenu *menu = nullptr;
    QVERIFY(TestTasks::waitUntil([&] { return (menu = shell.topBar()->megaMenu()); }));
    auto *tabButton = menu->findChild<MegaMenuTab *>(QStringLiteral("megaMenuTab%1").arg(tab));
    QVERIFY(tabButton);
    QTest::mouseClick(tabButton, Qt::LeftButton);
    MegaMenuEntryButton *entry = nullptr;
    QVERIFY(TestTasks::waitUntil([&] {
        for (auto *b : menu->findChildren<MegaMenuEntryButton *>(QStringLiteral("megaMenuEntry")))
            if (b->text() == label && b->isVisible())
                entry = b;
        return entry != nullptr;
    }));
    const qsizetype queriesBefore = server.requestsTo(QStringLiteral("/query")).size();
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());

    QVERIFY(TestTasks::waitUntil([&] { return shell.screen->currentSection() == int(Nav::archive); }));
    const ArchiveFilterState &state = shell.archive()->filterState();
    QCOMPARE(int(state.section), section);
    QCOMPARE(state.filters.postType, postType);
    std::array<std::optional<QString>, kArchiveTaxSectionCount> values{};
    values[size_t(valueAt)] = value;
    QCOMPARE(state.taxonomyValues(), values);
    QVERIFY(!state.rawParamsJson);
    // The archive asks for its first page with that filter alone.
    QVERIFY2(TestTasks::waitUntil([&] { return server.requestsTo(QStringLiteral("/query")).size() > queriesBefore; }),
             "no archive query");
    const QStringList sent = queryItems(server.requestsTo(QStringLiteral("/query")).last());
    for (const QString &item : query)
        QVERIFY2(sent.contains(item), qPrintable(sent.join(u'&')));
    QVERIFY2(std::none_of(sent.cbegin(), sent.cend(), [](const QString &i) { return i.startsWith(u"meta_key[1]"); }),
             qPrintable(sent.join(u'&')));
    QVERIFY(sent.contains(QStringLiteral("page=1")));
}

// The sidebar at every window height the window allows (its minimum, 700, 728, 800), signed in and
// as a guest: every destination lies inside the sidebar's visible area, clear of the shortcuts, and
// the account tile keeps a slot; a pointer resting on the last destination widens the bar without
// the destination moving, and the click opens it.
void TestHomeScreen::everyDestinationInViewAtEveryHeight_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("signedIn");
    const QSize minimum = TarvioApp::kMinimumSize;
    for (const bool signedIn : {true, false}) {
        const char *who = signedIn ? "signed in" : "guest";
        QTest::addRow("minimum %dx%d, %s", minimum.width(), minimum.height(), who) << minimum << signedIn;
        QTest::addRow("1000x700, %s", who) << QSize(1000, 700) << signedIn;
        QTest::addRow("1280x728, %s", who) << QSize(1280, 728) << signedIn;
        QTest::addRow("1280x800, %s", who) << QSize(1280, 800) << signedIn;
    }
}

void TestHomeScreen::everyDestinationInViewAtEveryHeight()
{
    QFETCH(QSize, size);
    QFETCH(bool, signedIn);
    // The version label shows (the most the foot of the bar takes).
    AppVersioning::setPackageInfoSource([] { return std::optional<PackageInfo>(PackageInfo{QStringLiteral("1.5.3"), QStringLiteral("0")}); });
    const auto restoreVersion = qScopeGuard([] { AppVersioning::setPackageInfoSource({}); });
    Shell shell(signedIn, feed(), size);
    QVERIFY(QTest::qWaitForWindowExposed(&shell.stack));
    QCOMPARE(shell.stack.size(), size);
    // The pointer away from the bar (a row before may have left it there).
    QCursor::setPos(shell.stack.mapToGlobal(QPoint(20, size.height() / 2)));
    QTest::mouseMove(shell.stack.windowHandle(), QPoint(20, size.height() / 2));
    RightSidebar *sidebar = shell.sidebar();
    QVERIFY(sidebar);
    const int count = signedIn ? 7 : 5;
    QVERIFY(TestTasks::waitUntil([&] {
        return sidebar->findChildren<SidebarNavButton *>().size() == count && !sidebar->versionValue().isEmpty();
    }));
    QApplication::processEvents();
    QWidget *window = shell.stack.window();
    const QWidget *viewport = sidebar->findChild<QScrollArea *>(QStringLiteral("sidebarScroll"))->viewport();
    const auto checkInView = [&](const char *form) {
        const QRect bar = rectIn(sidebar, window) & window->rect();
        const QRect visible = rectIn(viewport, window) & bar;
        for (SidebarNavButton *b : sidebar->findChildren<SidebarNavButton *>()) {
            const QRect r = rectIn(b, window);
            QVERIFY2(visible.contains(r), qPrintable(QStringLiteral("%1: %2 at %3,%4 %5x%6 outside %7,%8 %9x%10")
                                                         .arg(QString::fromLatin1(form), b->text())
                                                         .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                                                         .arg(visible.x()).arg(visible.y()).arg(visible.width()).arg(visible.height())));
            for (SidebarQuickAction *q : sidebar->findChildren<SidebarQuickAction *>())
                QVERIFY2(!r.intersects(rectIn(q, window)), qPrintable(b->text() + u" under " + q->text()));
        }
    };
    const QString shot = QStringLiteral("home_sidebar_%1x%2_%3_%4.png")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(signedIn ? QStringLiteral("signed_in") : QStringLiteral("guest"));
    Artifacts::saveWindowShot(window, shot.arg(QStringLiteral("narrow")));
    checkInView("narrow");
    if (QTest::currentTestFailed())
        return;

    SidebarNavButton *target = sidebar->findChild<SidebarNavButton *>(QStringLiteral("sidebarNav6"));
    QVERIFY(target);
    const QRect rested = rectIn(target, window);
    const QPoint at = rested.center();
    Motion::setDurationScale(1);
    const auto restoreMotion = qScopeGuard([] { Motion::setDurationScale(0); });
    QCursor::setPos(window->mapToGlobal(at));
    QTest::mouseMove(window->windowHandle(), at);
    QVERIFY(TestTasks::waitUntil([&] { return sidebar->expanded(); }));
    const QList<QVariantAnimation *> steps = sidebar->findChildren<QVariantAnimation *>();
    for (QVariantAnimation *a : steps)
        a->pause();
    for (int ms : {0, 60, 150, 215, 300, 430}) {
        for (QVariantAnimation *a : steps)
            a->setCurrentTime(std::min(ms, a->duration()));
        // It grows to the left with the bar, and stays where it is along the bar.
        const QRect now = rectIn(target, window);
        QCOMPARE(now.top(), rested.top());
        QCOMPARE(now.height(), rested.height());
        QCOMPARE(window->childAt(at), target);
    }
    for (QVariantAnimation *a : steps)
        a->setCurrentTime(a->duration());
    QVERIFY(TestTasks::waitUntil([&] { return sidebar->width() == RightSidebar::kWideWidth; }));
    Artifacts::saveWindowShot(window, shot.arg(QStringLiteral("wide")));
    checkInView("wide");
    if (QTest::currentTestFailed())
        return;
    // The tile in the wide form, above the destinations.
    auto *tile = sidebar->findChild<SidebarAccountTile *>(QStringLiteral("sidebarAccountTile"));
    QVERIFY(tile->isVisible());
    const QRect tileRect = rectIn(tile, window) & rectIn(tile->parentWidget(), window);
    QCOMPARE(tileRect.height(), tile->height());
    QVERIFY(tileRect.bottom() < rectIn(sidebar->findChild<SidebarNavButton *>(QStringLiteral("sidebarNav0")), window).top());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(shell.screen->currentSection(), int(Nav::downloads));
}

// The shell builds every section behind the one shown; a paged section loads its first page only
// until it is shown, however many pages the service holds. Shown, it goes on until its view is full.
void TestHomeScreen::hiddenSectionsLoadTheirFirstPageOnly()
{
    ScriptedServer server;
    const auto pageOf = [](const ScriptedServer::Request &r) {
        return std::clamp(r.queryValue(QStringLiteral("page")).toInt(), 1, 30);
    };
    server.handle(QStringLiteral("GET"), QStringLiteral("/onlinelist"), [pageOf](const ScriptedServer::Request &r) {
        QByteArray items;
        for (int i = (pageOf(r) - 1) * 40; i < pageOf(r) * 40; ++i)
            items += (items.isEmpty() ? "" : ",") + QStringLiteral(R"({"objectID":%1,"postID":%2,"title":"title %2","progress":50,"thumb":"http://127.0.0.1:1/p.jpg"})")
                                                       .arg(9000 + i).arg(i + 1).toUtf8();
        return ScriptedServer::Reply::json(200, "{\"items\":[" + items + "]}");
    });
    server.handle(QStringLiteral("GET"), QStringLiteral("/watchlist"), [pageOf](const ScriptedServer::Request &r) {
        QByteArray items;
        for (int i = (pageOf(r) - 1) * 40; i < pageOf(r) * 40; ++i)
            items += (items.isEmpty() ? "" : ",") + QStringLiteral(R"({"postID":%1,"title":"title %1","release":"2010"})").arg(i + 1).toUtf8();
        return ScriptedServer::Reply::json(200, "[" + items + "]");
    });
    server.handle(QStringLiteral("GET"), QStringLiteral("/listsArchive"), [pageOf](const ScriptedServer::Request &r) {
        QByteArray items;
        for (int i = (pageOf(r) - 1) * 12; i < pageOf(r) * 12; ++i)
            items += (items.isEmpty() ? "" : ",")
                     + QStringLiteral(R"({"id":%1,"title":"list %1","author_name":"user","date":"1402/01/01"})").arg(i + 1).toUtf8();
        return ScriptedServer::Reply::json(200, "[" + items + "]");
    });
    server.handle(QStringLiteral("GET"), QStringLiteral("/boxoffice"), [pageOf](const ScriptedServer::Request &r) {
        QByteArray items;
        for (int i = (pageOf(r) - 1) * 24; i < pageOf(r) * 24; ++i)
            items += (items.isEmpty() ? "" : ",")
                     + QStringLiteral(R"({"id":%1,"title":"Film %1","rating":"8.1/10","votes":"1,200"})").arg(i + 1).toUtf8();
        return ScriptedServer::Reply::json(200, "[" + items + "]");
    });
    Shell shell(true, feedFrom(server), QSize(1920, 2000));
    QVERIFY(QTest::qWaitForWindowExposed(&shell.stack));
    const QStringList routes{QStringLiteral("/onlinelist"), QStringLiteral("/watchlist"), QStringLiteral("/listsArchive"),
                             QStringLiteral("/boxoffice")};
    QVERIFY(TestTasks::waitUntil([&] {
        return std::all_of(routes.cbegin(), routes.cend(), [&](const QString &route) { return server.count(route) >= 1; });
    }));
    // Each holds its first page.
    auto *watchlist = qobject_cast<WatchlistDesktopScreen *>(shell.screen->sectionWidget(Nav::watchlist));
    auto *lists = qobject_cast<ListsArchiveDesktopScreen *>(shell.screen->sectionWidget(Nav::lists));
    auto *chart = qobject_cast<TopChartDesktopScreen *>(shell.screen->sectionWidget(Nav::boxOffice));
    QVERIFY(TestTasks::waitUntil([&] {
        return shell.history()->items().size() == 40 && watchlist->items().size() == 40 && lists->items().size() == 12
               && chart->items().size() == 24;
    }));
    // The checks queued once each page was laid out have run: no further page is on its way.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    QVERIFY(!shell.history()->loadingMore() && !watchlist->loadingMore() && !lists->loadingMore() && !chart->loadingMore());
    for (const QString &route : routes)
        QVERIFY2(pagesAsked(server, route) == QStringList{"1"}, qPrintable(route + u": " + pagesAsked(server, route).join(u',')));

    // History shown (which starts it over): its next pages follow without a scroll, until its
    // view is full.
    const int before = server.count(QStringLiteral("/onlinelist"));
    QTest::mouseClick(shell.button(QStringLiteral("sidebarNav3")), Qt::LeftButton);
    QCOMPARE(shell.screen->currentSection(), int(Nav::history));
    QVERIFY2(TestTasks::waitUntil([&] { return server.count(QStringLiteral("/onlinelist")) > before + 1; }),
             qPrintable(pagesAsked(server, QStringLiteral("/onlinelist")).join(u',')));
    QVERIFY2(TestTasks::waitUntil([&] { return shell.history()->items().size() > 40; }),
             qPrintable(QStringLiteral("%1 shown, pages %2")
                            .arg(shell.history()->items().size())
                            .arg(pagesAsked(server, QStringLiteral("/onlinelist")).join(u','))));
    // Settled: no page on its way once the checks after the last one have run.
    do {
        QVERIFY(TestTasks::waitUntil([&] { return !shell.history()->loadingMore(); }));
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    } while (shell.history()->loadingMore());
    const int asked = server.count(QStringLiteral("/onlinelist"));
    QVERIFY2(shell.history()->items().size() == qsizetype(asked - before) * 40,
             qPrintable(QStringLiteral("%1 shown, pages %2")
                            .arg(shell.history()->items().size())
                            .arg(pagesAsked(server, QStringLiteral("/onlinelist")).join(u','))));
    QVERIFY2(asked < 30, qPrintable(pagesAsked(server, QStringLiteral("/onlinelist")).join(u',')));
    // The others still hold their first page only.
    for (const QString &route : {QStringLiteral("/watchlist"), QStringLiteral("/listsArchive"), QStringLiteral("/boxoffice")})
        QVERIFY2(pagesAsked(server, route) == QStringList{"1"}, qPrintable(route + u": " + pagesAsked(server, route).join(u',')));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(app);
    TestHomeScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_home_screen.moc"
