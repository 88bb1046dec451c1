/*
 * Runs the watchlist screen in a window against queued replies and checks its grid, state, message
 * bar and tile menu. Apart from two tests of static functions, each test builds a Window, scripts
 * the replies, calls start() with a session and a tick, and then acts by mouse, key or scroll.
 * Page replies are used up in the order they are scripted, so that order has to match the requests
 * a test provokes. A removal is a POST to /AddToWatchlist, after which the entry leaves the list
 * held by the screen without another fetch.
 */
#include "ui/theme/app_theme.h"
#include "message_bar_view.h"
#include "ui/cards/poster_tile.h"
#include "core/services/desktop_api_service.h"
#include "features/browse/views/watchlist_desktop_screen.h"
#include "manual_scheduler.h"
#include "recording_navigator.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "ui/message_bar.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "settle.h"
#include "overlay_view.h"
#include "watchlist_fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

// The watchlist against a scripted server: its grid, what the subtitles give the poster cards,
// paging, and removal by title id.
namespace {

using Reply = ScriptedServer::Reply;
using namespace WatchlistFixtures;

// What one test works with. server and api are declared ahead of window and so outlive the screen,
// which is deleted as the window's child.
struct Window
{
    ScriptedServer server;
    DesktopApiService api;
    QWidget window;
    WatchlistDesktopScreen *screen;
    // The sign-in requests and the title pages asked for, written down.
    RecordingNavigator navigator;

    Window()
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1000, 800);
        auto *layout = new QVBoxLayout(&window);
        navigator.recordTitles = true;
        // No address and no session yet; both come with start(), once the replies are scripted.
        screen = new WatchlistDesktopScreen(context(QString(), std::nullopt));
        layout->addWidget(screen);
        window.show();
    }
    // The body of a destructor runs before the members go, so the bar is cleared while its window
    // still exists.
    ~Window() { MessageBar::of(&window)->clear(); }
    ScreenContext context(const QString &base, std::optional<Session> session)
    {
        return {base, &api, std::move(session), &navigator};
    }
    // The defaults suit tests that need a signed-in user and a single load. To load again with the
    // same session, pass another tick, as sameInputsDoNotReload() does.
    void start(std::optional<Session> session = kSession, int tick = 1)
    {
        screen->setContext(context(server.baseUrl(), std::move(session)), tick);
    }
    QList<qint64> opened() const
    {
        QList<qint64> ids;
        for (const TitleRef &title : navigator.titles)
            ids << title.postId();
        return ids;
    }
    // Waits for the exact number of entries and for the visible grid, since the entries alone do
    // not show that the view has changed over. Returns false if that does not come about in time,
    // so wrap it in QVERIFY.
    bool gridShown(int count) const
    {
        return TestTasks::waitUntil(
            [&] { return screen->state().paging().items.size() == count && grid()->isVisible(); });
    }
    LazyGridView *grid() const { return screen->findChild<LazyGridView *>(QStringLiteral("watchlistGrid")); }
    // Reads the message once, without waiting, and gives an empty text if none is visible. Where
    // the message depends on a reply, put the call in WAIT_FOR.
    QString stateMessage() const
    {
        auto *label = screen->findChild<QLabel *>(QStringLiteral("stateMessage"));
        return label && label->isVisible() ? label->text() : QString();
    }
    // Null if the grid has no tile built for this index, as may be the case for entries out of
    // view.
    QAbstractButton *removeButton(int index) const
    {
        QWidget *tile = grid()->cellAt(index);
        return tile ? tile->findChild<QAbstractButton *>(QStringLiteral("watchlistRemove")) : nullptr;
    }
};

} // namespace

class TestWatchlistScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Durations of 0 spare the tests the wait for animations to end.
    void initTestCase() { Motion::setDurationScale(0); }

    void gridGeometry_data();
    void gridGeometry();
    void subtitleReadings_data();
    void subtitleReadings();
    void withoutSessionAsksForSignIn_data();
    void withoutSessionAsksForSignIn();
    void pagesFollowTheScroll();
    void keysMoveAmongTheCards();
    void fetchErrors();
    void tileMenuFromAnywhereOnTheTile_data();
    void tileMenuFromAnywhereOnTheTile();
    void removal_data();
    void removal();
    void repeatedRemovalSendsOneRequest();
    void menuOfAPendingRemoval();
    void sameInputsDoNotReload();
};

// Margins of 24 px and gaps of 10 px come off the width first. At 760 with four columns that is
// (760 - 24 - 30) / 4 = 176.5 px a tile. The row height is the tile width times the poster's
// ratio, plus 34 px: 176.5 * 1.5957 + 34, about 315.65.
void TestWatchlistScreen::gridGeometry_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("tileWidth");
    QTest::addColumn<double>("rowHeight");
    QTest::newRow("760") << 760 << 4 << 176.5 << 315.6489361702128;
    // Three columns is the least. The tiles shrink to (500 - 24 - 20) / 3 = 152 px to make them
    // fit.
    QTest::newRow("500: 2 raised to 3") << 500 << 3 << (500.0 - 24 - 20) / 3 << (456.0 / 3) * 1.5957446808510638 + 34;
    QTest::newRow("1330") << 1330 << 7 << (1330.0 - 24 - 60) / 7 << ((1330.0 - 84) / 7) * 1.5957446808510638 + 34;
    // Seven is the most, so further width goes into the tiles, here about 331 px each.
    QTest::newRow("2400 still 7") << 2400 << 7 << (2400.0 - 84) / 7 << ((2400.0 - 84) / 7) * 1.5957446808510638 + 34;
}

void TestWatchlistScreen::gridGeometry()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(double, tileWidth);
    QFETCH(double, rowHeight);
    const LazyGridView::Metrics m = WatchlistDesktopScreen::gridMetrics(width);
    QCOMPARE(m.columns, columns);
    // QCOMPARE allows doubles a tiny relative difference, so rounding in a formula grouped another
    // way does no harm.
    QCOMPARE(m.cellWidth, tileWidth);
    QCOMPARE(m.rowHeight, rowHeight);
    // The gaps are the same at all of the tested widths.
    QCOMPARE(m.rowGap, 12.0);
    QCOMPARE(m.columnGap, 10.0);
}

// The year and the rating are read out of one free text, each found by its label and missing on
// its own. Persian digits come out as Latin ones, and a missing rating is shown as "-/10".
void TestWatchlistScreen::subtitleReadings_data()
{
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("year"); // empty: none
    QTest::addColumn<QString>("rating"); // the card's rating text
    QTest::newRow("both") << "سال: 2010   IMDB: 7.5"
                          << "2010"
                          << "7.5/10";
    QTest::newRow("persian year digits") << "سال : ۱۳۹۹"
                                         << "1399"
                                         << "-/10";
    QTest::newRow("spaced rating") << "IMDB : 8.5"
                                   << ""
                                   << "8.5/10";
    QTest::newRow("whole rating") << "IMDB:7"
                                  << ""
                                  << "7/10";
    QTest::newRow("persian rating digits") << "IMDB: ۸.۲"
                                           << ""
                                           << "8.2/10";
    // The label has to be in capitals; the same text with "IMDB" gives 8.5 in a row above.
    QTest::newRow("lower case is no rating") << "imdb : 8.5"
                                             << ""
                                             << "-/10";
    // A year needs four digits, so 201 is dropped and not shown as it is.
    QTest::newRow("three digits are no year") << "سال: 201"
                                              << ""
                                              << "-/10";
    QTest::newRow("nothing") << ""
                             << ""
                             << "-/10";
}

void TestWatchlistScreen::subtitleReadings()
{
    QFETCH(QString, subtitle);
    QFETCH(QString, year);
    QFETCH(QString, rating);
    // An empty subtitle in the table stands for one that is absent. The poster address has blanks
    // on both ends to show that they are trimmed.
    QueryMediaItem entry{7, QStringLiteral("Heat"),
                         subtitle.isEmpty() ? std::nullopt : std::optional<QString>(subtitle),
                         QStringLiteral("  http://x/p.png ")};
    const HomeMediaItem item = WatchlistDesktopScreenState::toHomeMediaItem(entry);
    // The card's id is the title's id behind a prefix, not the bare number.
    QCOMPARE(item.id, QStringLiteral("watchlist-7"));
    QCOMPARE(item.posterUrl, QStringLiteral("http://x/p.png"));
    // An absent year compares as an empty text, which is how the table writes "none".
    QCOMPARE(item.releaseYear.value_or(QString()), year);
    QCOMPARE(PosterTile::ratingTextOf(item), rating);
    // A card without a year shows its title alone.
    // The title and the year are each isolated, so a direction mark in either ends with it.
    const QString isolated = QStringLiteral("\u2068Heat\u2069 \u2068") + year + QStringLiteral("\u2069");
    // U+2068 opens an isolated run and U+2069 closes it. The expected text with the year is built
    // for every row but used only where there is a year.
    QCOMPARE(PosterTile::titleWithRelease(item), year.isEmpty() ? QStringLiteral("Heat") : isolated);
}

// A session can be present and still not count: a user id of 0 or a token made of blanks is
// treated like no sign-in.
void TestWatchlistScreen::withoutSessionAsksForSignIn_data()
{
    QTest::addColumn<int>("userId");
    QTest::addColumn<QString>("token");
    QTest::newRow("no user") << 0 << "tok";
    QTest::newRow("blank token") << 42 << "  ";
}

void TestWatchlistScreen::withoutSessionAsksForSignIn()
{
    QFETCH(int, userId);
    QFETCH(QString, token);
    Window w;
    // Entries are ready on the server, so a request sent by mistake would be answered and counted.
    w.server.script("GET", "/watchlist", {Reply::json(200, entries(1, 3))});
    w.start(Session{userId, token, std::nullopt});
    // Read without a wait, as no reply is involved: the message has to be in place when start()
    // returns.
    QCOMPARE(
        w.stateMessage(),
        QStringLiteral("برای مشاهده علاقه‌مندی‌ها، ابتدا وارد حساب شوید."));
    auto *action = w.screen->findChild<QAbstractButton *>(QStringLiteral("stateAction"));
    QCOMPARE(action->text(), QStringLiteral("ورود به حساب"));
    QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
    QCOMPARE(w.navigator.loginRequests, 1);
    // Waits for pending work first, because a count of 0 taken at once would prove nothing.
    QVERIFY(TestTasks::settle());
    QCOMPARE(w.server.requests().size(), 0);
}

void TestWatchlistScreen::pagesFollowTheScroll()
{
    Window w;
    // A page holds 40, so the first reply is full and the second, with 5, is short.
    w.server.script("GET", "/watchlist", {Reply::json(200, entries(1, 40)), Reply::json(200, entries(41, 5))});
    w.start();
    QVERIFY(w.gridShown(40));
    QCOMPARE(w.server.count("/watchlist"), 1);
    QCOMPARE(w.server.requestsTo("/watchlist").value(0).rawQuery, QStringLiteral("userID=42&page=1&per_page=40"));
    // Near the end: page 2, which has fewer than 40 and ends the paging.
    auto *bar = w.grid()->verticalScrollBar();
    bar->setValue(bar->maximum());
    WAIT_FOR(w.screen->state().paging().items.size() == 45);
    QCOMPARE(w.server.requestsTo("/watchlist").value(1).queryValue("page"), QStringLiteral("2"));
    // Setting the bar to the value it has emits nothing, so it goes up by one and back down to
    // make two real scrolls.
    bar->setValue(bar->maximum() - 1);
    bar->setValue(bar->maximum());
    QVERIFY(TestTasks::settle());
    QCOMPARE(w.server.count("/watchlist"), 2);
}

// The keyboard's road through the grid: the arrows and End move among the posters (left is the next
// one in right to left), End asks for the page after the last card as a scroll there does, Return
// opens the title, and Tab goes on from a poster to its own remove button.
void TestWatchlistScreen::keysMoveAmongTheCards()
{
    Window w;
    w.server.script("GET", "/watchlist", {Reply::json(200, entries(1, 40)), Reply::json(200, entries(41, 5))});
    w.start();
    QVERIFY(w.gridShown(40));
    // Qt reports a focus widget only for the active window, and the keys below are sent to that
    // widget.
    QApplication::setActiveWindow(&w.window);
    // Null if the tile is not built, so the comparisons with the focus widget fail instead of
    // crashing.
    const auto poster = [&w](int index) -> QWidget * {
        QWidget *tile = w.grid()->cellAt(index);
        return tile ? tile->findChild<PosterTile *>() : nullptr;
    };
    // The key goes to whatever holds the focus at that moment, so each press carries on from where
    // the one before ended.
    const auto key = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    QVERIFY(poster(0));
    poster(0)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), poster(1));
    key(Qt::Key_Return);
    // The ids begin at 1, so the poster at index 1 opens title 2.
    QCOMPARE(w.opened(), QList<qint64>{2});
    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.removeButton(1));

    key(Qt::Key_End);
    // Index 39 is the last of the 40 cards known at this point; the move does not wait for the
    // next page.
    QCOMPARE(QApplication::focusWidget(), poster(39));
    WAIT_FOR(w.screen->state().paging().items.size() == 45);
    QCOMPARE(w.server.requestsTo("/watchlist").value(1).queryValue("page"), QStringLiteral("2"));
    // The state may have the new entries before the grid does, and End goes by the grid's cards.
    WAIT_FOR(w.grid()->count() == 45);
    key(Qt::Key_End);
    QCOMPARE(QApplication::focusWidget(), poster(44));
    key(Qt::Key_Home);
    QCOMPARE(QApplication::focusWidget(), poster(0));
}

// A failed first page shows its error with a retry; a failed further page keeps the grid as it was
// and is asked for again on the next scroll near the end.
void TestWatchlistScreen::fetchErrors()
{
    Window w;
    // Used up in this order: the first load fails, the retry brings page 1, the scroll for page 2
    // fails, and the next scroll brings page 2.
    w.server.script("GET", "/watchlist",
                    {Reply::json(403, "{}"), Reply::json(200, entries(1, 40)), Reply::json(403, "{}"),
                     Reply::json(200, entries(41, 5))});
    w.start();
    const QString busy = QStringLiteral(
        "سرور موقتا پاسخ‌گو نیست. لطفا کمی بعد دوباره تلاش کنید.");
    WAIT_FOR(w.stateMessage() == busy);
    QVERIFY(!w.grid()->isVisible());
    auto *retry = w.screen->findChild<QAbstractButton *>(QStringLiteral("stateAction"));
    QVERIFY(retry && retry->isVisible());
    QCOMPARE(retry->text(), QStringLiteral("تلاش دوباره"));
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    QVERIFY(w.gridShown(40));
    // The retry asks for page 1 again, as the failed load did not move the page number on.
    QCOMPARE(w.server.requestsTo("/watchlist").value(1).queryValue("page"), QStringLiteral("1"));

    auto *bar = w.grid()->verticalScrollBar();
    bar->setValue(bar->maximum());
    auto *pill = w.screen->findChild<QWidget *>(QStringLiteral("loadingMorePill"));
    QVERIFY(pill);
    // The request is counted when it reaches the server, before the screen has handled the
    // refusal; the hidden pill shows that this is done as well.
    WAIT_FOR(w.server.count("/watchlist") == 3 && !pill->isVisible());
    QCOMPARE(w.screen->state().paging().items.size(), 40);
    QVERIFY(w.grid()->isVisible());
    // An error on a further page must not put its message in place of the entries already shown.
    QCOMPARE(w.stateMessage(), QString());
    QCOMPARE(w.server.count("/watchlist"), 3);

    // One step up is a change of value and so a scroll, still near enough to the end to ask again.
    bar->setValue(bar->maximum() - 1);
    WAIT_FOR(w.screen->state().paging().items.size() == 45);
    QCOMPARE(w.server.requestsTo("/watchlist").value(3).queryValue("page"), QStringLiteral("2"));
}

// 500 ms is where a left press becomes a long press. The last row lets go 1 ms earlier and has to
// behave like a plain click.
void TestWatchlistScreen::tileMenuFromAnywhereOnTheTile_data()
{
    QTest::addColumn<bool>("onRemoveButton");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("menu");
    QTest::newRow("right press on the poster") << false << Qt::RightButton << 0 << true;
    QTest::newRow("right press on the remove button") << true << Qt::RightButton << 0 << true;
    QTest::newRow("long press on the poster") << false << Qt::LeftButton << 500 << true;
    QTest::newRow("long press on the remove button") << true << Qt::LeftButton << 500 << true;
    QTest::newRow("short press on the poster: opens the title") << false << Qt::LeftButton << 499 << false;
}

// The menu opens from either pointer gesture anywhere on the tile; the press that opened it neither
// opens the title nor removes it.
void TestWatchlistScreen::tileMenuFromAnywhereOnTheTile()
{
    QFETCH(bool, onRemoveButton);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, holdMs);
    QFETCH(bool, menu);
    Window w;
    w.server.script("GET", "/watchlist", {Reply::json(200, entries(1, 3))});
    w.server.script("POST", "/AddToWatchlist", {Reply::json(200, R"({"watchlist":false})")});
    w.start();
    QVERIFY(w.gridShown(3));
    // The time of a hold is moved on by hand, so a press of 500 ms takes no real time and the
    // limit can be tested to the millisecond.
    ManualScheduler clock;
    QWidget *target =
        onRemoveButton ? static_cast<QWidget *>(w.removeButton(0)) : w.grid()->cellAt(0)->findChild<PosterTile *>();
    QVERIFY(target);
    const QPoint at = onRemoveButton ? target->rect().center() : QPoint(target->width() / 2, target->height() - 20);
    QTest::mousePress(target, button, {}, at);
    if (holdMs > 0) {
        // Stops 1 ms short of the hold to check that nothing is open yet, then goes the last step.
        // For 500 ms that is 499 and 1.
        clock.advance(std::chrono::milliseconds(holdMs - 1));
        QCOMPARE(OverlayView::openCount(OverlayHost::of(&w.window)), 0);
        clock.advance(std::chrono::milliseconds(1));
    }
    QTest::mouseRelease(target, button, {}, at);
    QVERIFY(TestTasks::settle());
    QCOMPARE(OverlayView::openCount(OverlayHost::of(&w.window)), menu ? 1 : 0);
    if (menu)
        QVERIFY(OverlayView::topContent(OverlayHost::of(&w.window))
                    ->findChild<QWidget *>(QStringLiteral("watchlistMenu-open")));
    // The release ends the press that opened the menu and must not act as a click. Without a menu
    // it is one, and opens title 1.
    QCOMPARE(w.opened(), menu ? QList<qint64>() : QList<qint64>{1});
    QCOMPARE(w.server.count("/AddToWatchlist"), 0);
    // Covers the rows that press the remove button: no request has gone out and the entry is not
    // marked as being removed.
    QVERIFY(!w.screen->state().isRemoving(1));
}

// The cases come from the shared fixtures. They have to supply the columns fetched below: status,
// reply, removed and message.
void TestWatchlistScreen::removal_data()
{
    WatchlistFixtures::addRemovalRows();
}

void TestWatchlistScreen::removal()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, removed);
    QFETCH(QString, message);
    Window w;
    w.server.script("GET", "/watchlist", {Reply::json(200, entries(1, 3))});
    w.server.script("POST", "/AddToWatchlist", {Reply::json(status, reply)});
    w.start();
    QVERIFY(w.gridShown(3));
    // The middle one of three tiles, so an entry is left on either side of it.
    QAbstractButton *remove = w.removeButton(1);
    QVERIFY(remove);
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    // The mark is set within the click, as repeatedRemovalSendsOneRequest() checks, so its absence
    // means that the attempt has ended, whether it worked or not.
    WAIT_FOR_WITH_LIMIT(!w.screen->state().isRemoving(2), std::chrono::seconds(20));
    QCOMPARE(w.screen->state().paging().items.size(), removed ? 2 : 3);
    // After a removal title 3 moves up to index 1; after a failure title 2 is still there.
    QCOMPARE(w.screen->state().paging().items.value(1).postId, removed ? 3 : 2);
    QCOMPARE(MessageBarView::shownText(w.screen), message);
    // The list is not fetched again.
    QCOMPARE(w.server.count("/watchlist"), 1);
}

void TestWatchlistScreen::repeatedRemovalSendsOneRequest()
{
    Window w;
    w.server.script("GET", "/watchlist", {Reply::json(200, entries(1, 3))});
    Reply slow = Reply::json(200, R"({"watchlist":false})");
    // Holds the answer back for 300 ms, so the second click falls while the first removal is
    // pending.
    slow.delayBeforeHead = std::chrono::milliseconds(300);
    w.server.script("POST", "/AddToWatchlist", {slow});
    w.start();
    QVERIFY(w.gridShown(3));
    QTest::mouseClick(w.removeButton(0), Qt::LeftButton, {}, QPoint(15, 15));
    // Checked straight after the click: the mark has to be set before the answer comes, as it is
    // what a second click runs into.
    QVERIFY(w.screen->state().isRemoving(1));
    QCOMPARE(w.removeButton(0)->toolTip(), QStringLiteral("در حال حذف..."));
    QTest::mouseClick(w.removeButton(0), Qt::LeftButton, {}, QPoint(15, 15));
    WAIT_FOR(w.screen->state().paging().items.size() == 2);
    QCOMPARE(w.server.count("/AddToWatchlist"), 1);
    // Compared byte by byte, so the order of the keys and the absence of blanks count too.
    QCOMPARE(w.server.requestsTo("/AddToWatchlist").value(0).body, QByteArray(R"({"userID":42,"postID":1})"));
}

void TestWatchlistScreen::menuOfAPendingRemoval()
{
    Window w;
    w.server.script("GET", "/watchlist", {Reply::json(200, entries(1, 2))});
    Reply slow = Reply::json(200, R"({"watchlist":false})");
    // Keeps the removal pending while the menu is opened and read.
    slow.delayBeforeHead = std::chrono::milliseconds(400);
    w.server.script("POST", "/AddToWatchlist", {slow});
    w.start();
    QVERIFY(w.gridShown(2));
    QTest::mouseClick(w.removeButton(0), Qt::LeftButton, {}, QPoint(15, 15));
    auto *poster = w.grid()->cellAt(0)->findChild<PosterTile *>();
    // The press alone opens the menu; no release is sent.
    QTest::mousePress(poster, Qt::RightButton, {}, poster->rect().center());
    QWidget *entry = nullptr;
    // The assignment is meant: the condition stores the entry for the checks below and holds once
    // it has been found.
    WAIT_FOR((entry = w.window.findChild<QWidget *>(QStringLiteral("watchlistMenu-remove"))));
    // A disabled entry keeps the menu from sending a second removal for the same title.
    QVERIFY(!entry->isEnabled());
    QCOMPARE(static_cast<QAbstractButton *>(entry)->text(), QStringLiteral("در حال حذف..."));
    // "مشاهده" opens the title.
    auto *open = w.window.findChild<QAbstractButton *>(QStringLiteral("watchlistMenu-open"));
    QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
    WAIT_FOR(w.opened() == QList<qint64>{1});
}

// Setting the context again must not fetch the list anew unless something that matters has
// changed.
void TestWatchlistScreen::sameInputsDoNotReload()
{
    Window w;
    w.server.script("GET", "/watchlist", {Reply::json(200, entries(1, 2))});
    w.start(kSession, 1);
    QVERIFY(w.gridShown(2));
    // Goes up by one with each start of a load, so a reload shows here at once, before a request
    // reaches the server.
    const quint64 starts = w.screen->state().generation();
    // Blanks around the base and another expiry change nothing; a new tick reloads.
    w.screen->setContext(w.context(QStringLiteral("  ") + w.server.baseUrl() + QStringLiteral(" "),
                                   Session{42, QStringLiteral("tok-42"), QStringLiteral("2030")}),
                         1);
    QCOMPARE(w.screen->state().generation(), starts);
    // The address and session are the ones from the first start; the tick alone differs.
    w.start(kSession, 2);
    QCOMPARE(w.screen->state().generation(), starts + 1);
    WAIT_FOR(w.server.count("/watchlist") == 2);
}

// Sets the layout direction and the theme before a widget exists. The keyboard test depends on
// right to left, where the left arrow goes to the next card.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(app);
    TestWatchlistScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_watchlist_screen.moc"
