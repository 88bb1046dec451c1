/*
 * Runs the watch history screen in a window against a scripted server and checks its states,
 * paging, card building and card actions. A test scripts its replies on a Fixture, calls open()
 * with what the shell would hand over, then waits on the screen's state or its grid; apply() hands
 * over a new context later on. Sign-in requests and opened titles end up in a recording navigator
 * instead of leading anywhere. Replies come over several turns of the event loop, so the tests
 * wait for a state before they compare, and settle before they claim that nothing more was sent.
 */
#include "features/browse/views/history_desktop_screen.h"
#include "message_bar_view.h"

#include "ui/theme/app_theme.h"
#include "core/services/desktop_api_service.h"
#include "history_fixtures.h"
#include "ui/list_screen_parts.h"
#include "recording_navigator.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "ui/message_bar.h"
#include "ui/overlay_host.h"
#include "features/browse/views/lazy_grid_view.h"
#include "settle.h"
#include "overlay_view.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>
#include <atomic>
#include <thread>
#include <boost/json.hpp>

using namespace std::chrono_literals;
using View = HistoryDesktopScreenState::View;

namespace {

using namespace HistoryFixtures;

// Owns what one test needs. The screen belongs to the window once it is in the layout, and is null
// until open() is called.
struct Fixture
{
    // The service and the server come before the window so that they are destroyed after it, and
    // the screen never outlives the service it points to.
    ScriptedServer server;
    DesktopApiService api;
    QWidget window;
    HistoryDesktopScreen *screen = nullptr;
    // The sign-in requests and the title pages asked for, written down.
    RecordingNavigator navigator;

    // What the shell hands the screen.
    struct Params
    {
        ScreenContext context;
        int refreshTick = 0;
    };
    // By default a valid session and a counter of 0, so a test names just what it wants to differ.
    // The navigator is told to record titles here, which means the parameters have to come from
    // this function for opened() to have something to return.
    Params params(std::optional<Session> session = Session{42, QStringLiteral("tok"), std::nullopt}, int tick = 0)
    {
        navigator.recordTitles = true;
        return {ScreenContext{server.baseUrl(), &api, std::move(session), &navigator}, tick};
    }
    int signIns() const { return navigator.loginRequests; }
    // Turns the recorded titles into plain tuples of post id, title and poster address, which a
    // test can read with std::get.
    QList<std::tuple<qint64, QString, QString>> opened() const
    {
        QList<std::tuple<qint64, QString, QString>> out;
        for (const TitleRef &t : navigator.titles)
            out.append({t.postId(), t.card.title, t.card.posterUrl});
        return out;
    }
    // Hands a new context to the screen that is already open. A counter different from the last
    // one is how the shell asks for the list to start over.
    void apply(Params p) { screen->setContext(std::move(p.context), p.refreshTick); }

    // Call once, after the server is scripted: the screen is built with its full context here and
    // may send its first request straight away.
    void open(Params p)
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1200, 700);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new HistoryDesktopScreen(std::move(p.context), p.refreshTick);
        layout->addWidget(screen);
        window.show();
    }
    int requests() const { return server.count(QStringLiteral("/onlinelist")); }
    QStringList pagesAsked() const { return HistoryFixtures::pagesAsked(server); }
    LazyGridView *grid() const { return screen->findChild<LazyGridView *>(QStringLiteral("historyGrid")); }
    void scrollToEnd()
    {
        QScrollBar *bar = grid()->verticalScrollBar();
        // A scroll bar reports a change only when its value changes. Going to 0 first makes the
        // move to the end a real change even when the bar stood there already, as it does when a
        // failed page is asked for again.
        bar->setValue(0);
        bar->setValue(bar->maximum());
    }
};

} // namespace

class TestHistoryDesktopScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The theme comes before the first screen, as the cards' fonts and sizes are compared later
    // on.
    void initTestCase() { AppTheme::apply(*qApp); }

    void withoutValidSessionShowsSignInAndSendsNothing_data() { HistoryFixtures::addUnusableSessionRows(); }
    void withoutValidSessionShowsSignInAndSendsNothing()
    {
        QFETCH(std::optional<Session>, session);
        Fixture f;
        // A good page lies ready although it must not be asked for: a request sent without a valid
        // session would be answered and counted, and not be lost in an error.
        f.server.script(QStringLiteral("GET"), QStringLiteral("/onlinelist"),
                        {ScriptedServer::Reply::json(200, historyPage(1, 3))});
        f.open(f.params(session));
        QCOMPARE(f.screen->state().view(), View::signIn);
        auto *action = f.screen->findChild<QPushButton *>(QStringLiteral("historyStateAction"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("ورود به حساب"));
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(f.signIns(), 1);
        // Lets pending work finish first. A count of 0 read straight after the click would say
        // nothing about a request still on its way.
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.requests(), 0);

        // A valid session handed in later loads the first page.
        f.apply(f.params());
        WAIT_FOR(f.screen->state().view() == View::grid);
        QCOMPARE(f.screen->state().paging().items.size(), 3);
    }

    void columnsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("500") << 500 << 2;
        QTest::newRow("1120") << 1120 << 4;
        QTest::newRow("1500") << 1500 << 5;
        // 1500 and 2000 give the same number, so five columns is as far as the row grows between
        // them.
        QTest::newRow("2000") << 2000 << 5;
    }
    void columnsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(HistoryDesktopScreen::columnsFor(width), columns);
    }

    // A title too long for its card is cut at its end in its own direction: it paints as the same
    // title isolated in that direction does, so a Latin title ends in the ellipsis.
    void titlesKeepTheirOwnDirection_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("isolate");
        // U+2066 opens a left-to-right isolate and U+2067 a right-to-left one. U+2069, added in
        // the test, closes either.
        QTest::newRow("latin") << QStringLiteral("Matthew McConaughey and the Long Road Home Again")
                               << QStringLiteral("\u2066");
        QTest::newRow("persian") << QStringLiteral("میان ستاره ای و سفر طولانی به خانه در دل کهکشان")
                                 << QStringLiteral("\u2067");
    }
    void titlesKeepTheirOwnDirection()
    {
        QFETCH(QString, title);
        QFETCH(QString, isolate);
        boost::json::array items;
        // Two cards with the same progress and picture, whose titles differ only by the invisible
        // isolate marks. If the screen gives the plain title its own direction, both faces paint
        // alike.
        const QStringList titles{title, isolate + title + QStringLiteral("\u2069")};
        for (int i = 0; i < titles.size(); ++i)
            items.push_back(boost::json::object{{"objectID", 9001 + i},
                                                {"postID", 1 + i},
                                                {"title", titles[i].toStdString()},
                                                {"progress", 50},
                                                {"thumb", "http://127.0.0.1:1/p.jpg"}});
        Fixture f;
        f.server.script(
            "GET", "/onlinelist",
            {ScriptedServer::Reply::json(
                200, QByteArray::fromStdString(boost::json::serialize(boost::json::object{{"items", items}})))});
        f.open(f.params());
        QList<QWidget *> faces;
        // Both faces have to be laid out at one size before they are compared, as a different
        // width would cut the titles at different places.
        WAIT_FOR_CALL([&] {
            faces = f.screen->findChildren<QWidget *>(QStringLiteral("historyCardFace"));
            return faces.size() == 2 && faces[0]->isVisible() && faces[0]->size() == faces[1]->size();
        });
        // Paints the face alone onto black. The empty flags leave out the window background and
        // the child widgets, which QWidget::render would otherwise draw too.
        const auto ink = [](QWidget *face) {
            QImage image(face->size(), QImage::Format_RGB32);
            image.fill(Qt::black);
            face->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
            return image;
        };
        // Makes sure the title is wider than the face. A title that fits would not be cut, and the
        // comparison below would not show where the ellipsis goes.
        QVERIFY(QFontMetrics(AppTheme::font(AppTheme::TextRole::titleSmall, 15, 700)).horizontalAdvance(title)
                > faces[0]->width());
        QCOMPARE(ink(faces[0]), ink(faces[1]));
    }

    // A full page lets the next be asked for from scrolling; a short one ends paging; a failed
    // further page is asked again.
    void pagingOnScroll()
    {
        Fixture f;
        // Page 1 is full with 40 entries, the next request fails, and the one after it brings 5.
        // That makes 45 entries from three requests.
        f.server.script(QStringLiteral("GET"), QStringLiteral("/onlinelist"),
                        {ScriptedServer::Reply::json(200, historyPage(1, 40)), ScriptedServer::Reply::json(403, "{}"),
                         ScriptedServer::Reply::json(200, historyPage(41, 5))});
        f.open(f.params());
        WAIT_FOR(f.screen->state().view() == View::grid);
        QCOMPARE(f.screen->state().paging().items.size(), 40);
        QVERIFY(f.screen->state().paging().hasMore);
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.requests(), 1);
        // The list must be longer than the distance at which more is loaded, or the top of the
        // list would already count as near the end and the single request above would prove
        // nothing.
        QVERIFY(f.grid()->verticalScrollBar()->maximum() > HistoryDesktopScreenState::kLoadMoreDistance);

        f.scrollToEnd();
        // Checked without a wait: the scroll itself starts the load.
        QVERIFY(f.screen->state().paging().loadingMore);
        WAIT_FOR(!f.screen->state().paging().loadingMore);
        // The failed page changed nothing and showed nothing.
        QCOMPARE(f.requests(), 2);
        QCOMPARE(f.screen->state().paging().items.size(), 40);
        QCOMPARE(f.screen->state().view(), View::grid);
        QVERIFY(f.screen->state().paging().hasMore);
        // The page number moves on when a page arrives, not when it is asked for. It is still 1
        // here, so the retry asks for page 2 again, as the list of pages below shows.
        QCOMPARE(f.screen->state().paging().page, 1);

        f.scrollToEnd();
        WAIT_FOR(f.screen->state().paging().items.size() == 45);
        QCOMPARE(f.pagesAsked(), (QStringList{"1", "2", "2"}));
        // The grid stayed where it was scrolled to.
        QVERIFY(TestTasks::settle());
        // Appending must not throw the user back to the top, which building the grid anew for 45
        // entries would do.
        QVERIFY(f.grid()->verticalScrollBar()->value() > 0);
        QVERIFY(!f.screen->state().paging().hasMore);
        QCOMPARE(f.screen->state().paging().page, 2);
        // Five entries are fewer than a full page, so nothing is left to ask for and the count
        // stays at 3 even at the very end.
        f.scrollToEnd();
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.requests(), 3);
    }

    // A list that starts over (the section chosen again bumps the refresh counter) shows its top,
    // whether the screen was on view or behind another section then, and asks for no further page
    // until it is scrolled.
    void aStartOverShowsTheTop_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("on view") << false;
        QTest::newRow("behind another section") << true;
    }
    void aStartOverShowsTheTop()
    {
        QFETCH(bool, hidden);
        Fixture f;
        // Answers by page number and not by turn, so any number of loads works. Page 2 starts at
        // (2 - 1) × 40 + 1 = 41. Each page is full, so there is more to load at any time and a
        // needless request would show up.
        f.server.handle(QStringLiteral("GET"), QStringLiteral("/onlinelist"), [](const ScriptedServer::Request &r) {
            const int page = r.queryValue(QStringLiteral("page")).toInt();
            return ScriptedServer::Reply::json(200, historyPage((page - 1) * 40 + 1, 40));
        });
        f.open(f.params());
        WAIT_FOR(f.screen->state().view() == View::grid);
        f.scrollToEnd();
        WAIT_FOR(f.screen->state().paging().items.size() == 80);
        QVERIFY(TestTasks::settle());
        QScrollBar *bar = f.grid()->verticalScrollBar();
        // Stands 100 px short of the point where another page would load: well down the list, yet
        // with no request of its own. The list of pages below confirms it.
        bar->setValue(bar->maximum() - HistoryDesktopScreenState::kLoadMoreDistance - 100);
        QVERIFY(bar->value() > 0);
        QCOMPARE(f.pagesAsked(), (QStringList{"1", "2"}));

        if (hidden)
            f.screen->hide();
        // The same session with the counter at 1 instead of 0, so the counter is the one thing
        // that tells the screen to start over.
        f.apply(f.params(Session{42, QStringLiteral("tok"), std::nullopt}, 1));
        if (hidden) {
            // The list has shrunk from 80 to 40 entries while the screen was hidden. Showing it
            // before that would test the case on view a second time.
            WAIT_FOR(f.screen->state().paging().items.size() == 40);
            f.screen->show();
        }
        // The grid's own count is waited for too, since the bar's value means something only once
        // the grid has taken over the new list.
        WAIT_FOR(f.screen->state().view() == View::grid && f.grid()->count() == 40);
        QVERIFY(TestTasks::settle());
        QCOMPARE(bar->value(), 0);
        QCOMPARE(f.screen->state().paging().items.size(), 40);
        // Page 1 a second time and no page 2 after it: going back to the top must not pass for a
        // scroll near the end.
        QCOMPARE(f.pagesAsked(), (QStringList{"1", "2", "1"}));
    }

    // A removal builds the cards again where the grid was scrolled to: the list did not start over.
    void aRemovalKeepsTheScrolledPlace()
    {
        Fixture f;
        f.server.script(QStringLiteral("GET"), QStringLiteral("/onlinelist"),
                        {ScriptedServer::Reply::json(200, historyPage(1, 40))});
        f.server.script(QStringLiteral("POST"), QStringLiteral("/removeFromOnline"),
                        {ScriptedServer::Reply::json(200, "{\"status\":true}")});
        f.open(f.params());
        WAIT_FOR(f.screen->state().view() == View::grid && f.grid()->cellAt(0));
        QVERIFY(TestTasks::settle());
        QScrollBar *bar = f.grid()->verticalScrollBar();
        bar->setValue(200);
        // Shows that the list is long enough to scroll this far. A shorter one would hold the bar
        // at a lower value.
        QCOMPARE(bar->value(), 200);
        // Calls the state directly instead of going through the dialog, which cardActions()
        // covers. The entry removed is in the first row, above the scrolled place, so the cards
        // after it move up one position while the bar has to stay.
        TestTasks::run(f.screen->state().removeFromHistory(f.screen->state().paging().items.at(1)));
        QCOMPARE(f.screen->state().paging().items.size(), 39);
        QCOMPARE(f.grid()->count(), 39);
        QCOMPARE(bar->value(), 200);
    }

    // The cards are built as they come near the view; a further page builds only its own, and
    // the cards already built stay.
    void cardsAreBuiltNearTheView()
    {
        Fixture f;
        f.server.script(QStringLiteral("GET"), QStringLiteral("/onlinelist"),
                        {ScriptedServer::Reply::json(200, historyPage(1, 40)),
                         ScriptedServer::Reply::json(200, historyPage(41, 40))});
        f.open(f.params());
        WAIT_FOR(f.screen->state().view() == View::grid && f.grid()->cellAt(0));
        // Counts the card widgets that exist, not the entries. More than none and fewer than 40
        // means the grid built a part of the page.
        const int built = f.screen->findChildren<QWidget *>(QStringLiteral("historyCard")).size();
        QVERIFY2(built > 0 && built < 40, qPrintable(QString::number(built)));
        f.scrollToEnd();
        // Kept as a pointer so that the check after the next page can tell the same card from a
        // new one at the same index.
        QWidget *last = f.grid()->cellAt(39);
        QVERIFY(last);
        WAIT_FOR(f.screen->state().paging().items.size() == 80);
        QCOMPARE(f.grid()->count(), 80);
        QCOMPARE(f.grid()->cellAt(39), last);
        QVERIFY(f.screen->findChildren<QWidget *>(QStringLiteral("historyCard")).size() < 80);
    }

    // A further page lands below the view: the event that applies it makes none of its cards and
    // paints none of the cards in view again; its cards follow over the next turns, one a turn.
    void aFurtherPageLeavesTheViewAlone()
    {
        // The second page waits in the server until the cards in view are watched.
        std::atomic<bool> release = false;
        ScriptedServer::Reply second = ScriptedServer::Reply::json(200, {});
        second.chunks = {{historyPage(41, 40)}};
        // Called before the chunk goes out and holds it back until release is set. The short sleep
        // keeps the loop from using up a core.
        second.chunkGate = [&release] {
            while (!release)
                std::this_thread::sleep_for(2ms);
            return true;
        };
        Fixture f;
        f.server.script(QStringLiteral("GET"), QStringLiteral("/onlinelist"),
                        {ScriptedServer::Reply::json(200, historyPage(1, 40)), second});
        f.open(f.params());
        WAIT_FOR(f.screen->state().view() == View::grid && f.grid()->cellAt(0));
        QVERIFY(TestTasks::settle());
        f.scrollToEnd();
        QVERIFY(f.grid()->cellAt(39));
        WAIT_FOR(f.screen->state().paging().loadingMore);
        // What scrolling showed and the pill are painted.
        QVERIFY(TestTasks::settle(1));
        // Counts paint events and returns false, so the widgets still get them and paint as usual.
        // Without signals or slots of its own it needs no Q_OBJECT, which a local struct could not
        // have.
        struct PaintCounter : QObject
        {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        const QRect view = f.grid()->viewport()->rect();
        // The pill that floats over the grid's foot goes with the page, and what it covered is drawn
        // again: the cards in the upper half of the view are watched.
        const QRect watched = view.adjusted(0, 0, 0, -view.height() / 2);
        QList<QWidget *> inView;
        // Takes the cards that lie wholly in that upper half. The filter goes on the card and on
        // its child widgets at any depth, since a child gets paint events of its own that the card
        // does not see.
        for (int i : f.grid()->builtIndices()) {
            QWidget *cell = f.grid()->cellAt(i);
            if (watched.contains(QRect(cell->mapTo(f.grid()->viewport(), QPoint()), cell->size()))) {
                inView.append(cell);
                for (QWidget *w : cell->findChildren<QWidget *>())
                    w->installEventFilter(&counter);
                cell->installEventFilter(&counter);
            }
        }
        QVERIFY(!inView.isEmpty());
        // The indices built at the moment the second page is applied, taken inside the signal. The
        // test for empty keeps the first set, so cards built in later turns don't get into it.
        QList<int> builtWhenApplied;
        connect(&f.screen->state(), &HistoryDesktopScreenState::changed, &counter, [&] {
            if (f.screen->state().paging().items.size() == 80 && builtWhenApplied.isEmpty())
                builtWhenApplied = f.grid()->builtIndices();
        });
        // Taken before the release, while the page is still held back, so that it contains no card
        // of the second page.
        const QList<int> builtBefore = f.grid()->builtIndices();
        release = true;
        WAIT_FOR(f.screen->state().paging().items.size() == 80);
        // Made at once: only the new cards that reach into the view (the grid's end margin showed).
        const int viewBottom = f.grid()->verticalScrollBar()->value() + view.height();
        // A card built at once has to have been there before or to start above the bottom of the
        // view. A new card further down would mean that the page was built in one go, holding up
        // the event that applies it.
        for (int i : std::as_const(builtWhenApplied))
            QVERIFY2(builtBefore.contains(i) || f.grid()->cellRect(i).top() < viewBottom,
                     qPrintable(QString::number(i)));
        // At this width the grid has four columns, so the second page begins with row 10 (40 to
        // 43), then row 11 (44 to 47), and 48 opens row 12.
        const int ahead = 48; // two rows below the view
        QVERIFY(f.grid()->cellRect(ahead).top() > viewBottom);
        QVERIFY(!builtWhenApplied.contains(ahead));
        // Not built when the page was applied, yet it turns up without a further scroll, so the
        // grid builds ahead by itself.
        WAIT_FOR(f.grid()->cellAt(ahead));
        QVERIFY(TestTasks::settle());
        // Read at the end, so it covers the arrival of the page and the building of the cards
        // after it.
        QCOMPARE(counter.paints, 0);
        // The cards that followed sit where the grid puts them.
        QCOMPARE(f.grid()->cellAt(ahead)->geometry(), f.grid()->cellRect(ahead));
    }

    // The grid keeps 24 px around it, as the other sections do; its columns follow the width
    // inside those margins.
    void gridMargins_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // The columns go by the width less 24 px on each side: 1200 leaves 1152 and gives 4, and
        // 1447 leaves 1399, one short of the 1400 that gives 5.
        QTest::newRow("1200") << 1200 << 4;
        QTest::newRow("1448: 1400 inside, 5") << 1448 << 5;
        QTest::newRow("1447: 4") << 1447 << 4;
        QTest::newRow("600") << 600 << 2;
    }
    void gridMargins()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        const LazyGridView::Metrics m = HistoryDesktopScreen::gridMetrics(width);
        QCOMPARE(m.columns, columns);
        QCOMPARE(m.sideMargin, 24.0);
        QCOMPARE(m.columnGap, 12.0);
        QCOMPARE(m.rowGap, 14.0);
        // Integer division before the conversion, so a card has a whole number of pixels. For 1200
        // and 4 columns that is (1200 - 48 - 36) / 4 = 279, and the height is 279 / 1.72 = 162.2,
        // rounded to 162. For 1448 and 5 it is 1352 / 5 = 270, with 2 px left over.
        QCOMPARE(m.cellWidth, double((width - 48 - (columns - 1) * 12) / columns));
        QCOMPARE(m.rowHeight, double(std::lround(m.cellWidth / 1.72)));

        Fixture f;
        // Seven entries fill the first row even with five columns, so the card at its end exists.
        f.server.script(QStringLiteral("GET"), QStringLiteral("/onlinelist"),
                        {ScriptedServer::Reply::json(200, historyPage(1, 7))});
        f.open(f.params());
        // Resized after open(), which sets 1200 itself. The grid therefore has to follow a change
        // of width as well as start with one.
        f.window.resize(width, 700);
        WAIT_FOR(f.screen->state().view() == View::grid && f.grid()->cellAt(0));
        WAIT_FOR(f.grid()->viewport()->width() == width);
        // The card is looked up again and checked for null, because a change of width may have
        // replaced it since the wait above.
        WAIT_FOR(f.grid()->cellAt(0) && f.grid()->cellAt(0)->geometry().top() == 24);
        // Right to left: the first card at the right edge, 24 px in.
        QCOMPARE(f.grid()->cellAt(0)->geometry().right() + 1, width - 24);
        QWidget *lastOfRow = f.grid()->cellAt(columns - 1);
        QVERIFY(lastOfRow);
        // Cards are cut down to whole pixels, and what is left over stays at the left end of the
        // row. It is less than one pixel a column: at 1448 the cards and gaps take 5 × 270 + 4 ×
        // 12 = 1398 of 1400. Hence the tolerance.
        QVERIFY2(std::abs(lastOfRow->geometry().left() - 24) <= columns,
                 qPrintable(QString::number(lastOfRow->geometry().left())));
    }

    // The sign-in prompt is as wide as the page allows, at most 520 px: its message wraps there.
    void stateViewWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columnWidth");
        QTest::newRow("wide window") << 1200 << 520;
        // Below 520 the prompt takes the full width of the page.
        QTest::newRow("narrow window") << 400 << 400;
    }
    void stateViewWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columnWidth);
        Fixture f;
        // No session brings up the sign-in prompt, so no reply has to be scripted.
        f.open(f.params(std::nullopt));
        f.window.resize(width, 700);
        auto *column = f.screen->findChild<QWidget *>(QStringLiteral("historyStateView"));
        QVERIFY(column);
        WAIT_FOR(column->isVisible() && column->width() == columnWidth);
        auto *message = f.screen->findChild<QLabel *>(QStringLiteral("historyStateMessage"));
        // The message is 32 px narrower than the prompt: 488 of 520, or 368 of 400. The height is
        // then compared with the one for a width of 10000, where the text has no need to wrap.
        QCOMPARE(message->width(), columnWidth - 32);
        // On one line where it fits.
        if (QFontMetrics(message->font()).horizontalAdvance(message->text()) <= message->width())
            QCOMPARE(message->height(), message->heightForWidth(10000));
    }

    void failedFirstPageShowsErrorAndRetries()
    {
        Fixture f;
        // One reply for each state in turn: a failure, a good reply with no entries, then two
        // entries. The same button leads from one to the next.
        f.server.script(QStringLiteral("GET"), QStringLiteral("/onlinelist"),
                        {ScriptedServer::Reply::json(403, "{}"), ScriptedServer::Reply::json(200, "{\"items\":[]}"),
                         ScriptedServer::Reply::json(200, historyPage(1, 2))});
        f.open(f.params());
        WAIT_FOR(f.screen->state().view() == View::error);
        // Looks the label up at each call, so no pointer is kept while the screen changes from one
        // state to another.
        auto message = [&] { return f.screen->findChild<QLabel *>(QStringLiteral("historyStateMessage"))->text(); };
        QCOMPARE(message(), QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید."));
        QTest::mouseClick(f.screen->findChild<QPushButton *>(QStringLiteral("historyStateAction")), Qt::LeftButton);
        WAIT_FOR(f.screen->state().view() == View::empty);
        // The state changes before the widgets are sure to show it, so the text is read after
        // things have settled.
        QVERIFY(TestTasks::settle());
        QCOMPARE(message(), QStringLiteral("هنوز چیزی تماشا نکرده\u200Cاید"));
        QTest::mouseClick(f.screen->findChild<QPushButton *>(QStringLiteral("historyStateAction")), Qt::LeftButton);
        WAIT_FOR(f.screen->state().view() == View::grid);
        // The first load and one for each of the two clicks.
        QCOMPARE(f.requests(), 3);
    }

    void cardActions()
    {
        Fixture f;
        // Four entries whose object ids are 7, 7, 9003 and 9004. The first two share an object,
        // which is what the removal below goes by.
        f.server.script(
            QStringLiteral("GET"), QStringLiteral("/onlinelist"),
            {ScriptedServer::Reply::json(200, historyPage(1, 4, [](int i) { return i <= 2 ? 7 : 9000 + i; }))});
        f.server.script(
            QStringLiteral("POST"), QStringLiteral("/removeFromOnline"),
            {ScriptedServer::Reply::json(200, "{\"status\":true}"), ScriptedServer::Reply::json(403, "{}")});
        f.open(f.params());
        WAIT_FOR(f.screen->state().view() == View::grid);
        // Waits for one open dialog, presses the named button and waits for the dialog to close. A
        // failed check inside it leaves just this function and not the test, so the callers ask
        // whether the test has failed before they go on.
        auto clickInDialog = [&](const QString &name) {
            WAIT_FOR(OverlayView::openCount(OverlayHost::of(&f.window)) == 1);
            auto *button = OverlayView::topContent(OverlayHost::of(&f.window))->findChild<QPushButton *>(name);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
            WAIT_FOR(OverlayView::openCount(OverlayHost::of(&f.window)) == 0);
        };

        // The card at each index, in order. A card that isn't built would come out as null, hence
        // the check below; four entries make a single row, so they are all near the view.
        const auto cardsNow = [&] {
            QList<QWidget *> out;
            for (int i = 0; i < f.grid()->count(); ++i)
                out << f.grid()->cellAt(i);
            return out;
        };
        QList<QWidget *> cards = cardsNow();
        QCOMPARE(cards.size(), 4);
        QVERIFY(!cards.contains(nullptr));
        // Index 2 is the third entry, so the title opened has to be the one with post id 3.
        QTest::mouseClick(cards[2], Qt::LeftButton, {}, cards[2]->rect().center());
        clickInDialog(QStringLiteral("historyContinue"));
        if (QTest::currentTestFailed()) // a wait in it gave up
            return;
        QCOMPARE(f.opened().size(), 1);
        QCOMPARE(std::get<0>(f.opened()[0]), 3);
        QCOMPARE(std::get<1>(f.opened()[0]), QStringLiteral("عنوان 3"));
        QCOMPARE(std::get<2>(f.opened()[0]), QStringLiteral("http://127.0.0.1:1/p3.jpg"));

        // Both entries of object 7 go; the list is not asked again.
        QTest::mouseClick(cards[0], Qt::LeftButton, {}, cards[0]->rect().center());
        clickInDialog(QStringLiteral("historyRemove"));
        if (QTest::currentTestFailed()) // a wait in it gave up
            return;
        WAIT_FOR(f.screen->state().paging().items.size() == 2);
        // The request names the user from the session and the object, not the entry's post or
        // position. That is why one request takes out both entries with object 7.
        QCOMPARE(f.server.requestsTo(QStringLiteral("/removeFromOnline")).first().body,
                 QByteArray("{\"userID\":42,\"objectID\":7}"));
        QCOMPARE(MessageBarView::shownText(&f.window), QStringLiteral("با موفقیت حذف شد!"));
        // Still the first load alone: the entries are taken out of the list on this side.
        QCOMPARE(f.requests(), 1);

        // A failed removal keeps the list and says so.
        MessageBar::of(&f.window)->clear();
        // Fetched again because the removal rebuilds the cards; the old pointers must not be used
        // after it. The first card now stands for object 9003.
        cards = cardsNow();
        QTest::mouseClick(cards[0], Qt::LeftButton, {}, cards[0]->rect().center());
        clickInDialog(QStringLiteral("historyRemove"));
        if (QTest::currentTestFailed()) // a wait in it gave up
            return;
        // The message is what to wait for here. The list stays as it was, so its size would tell
        // nothing about when the reply came. It was cleared before, so the text can't be left over
        // from the first removal.
        WAIT_FOR(!MessageBarView::shownText(&f.window).isEmpty());
        QCOMPARE(MessageBarView::shownText(&f.window),
                 QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید."));
        QCOMPARE(f.screen->state().paging().items.size(), 2);

        // The backdrop closes the dialog with no action.
        QTest::mouseClick(cards[1], Qt::LeftButton, {}, cards[1]->rect().center());
        WAIT_FOR(OverlayView::openCount(OverlayHost::of(&f.window)) == 1);
        // Closes the dialog through the host, without pressing one of its buttons.
        OverlayHost::of(&f.window)->dismissTop();
        WAIT_FOR(OverlayView::openCount(OverlayHost::of(&f.window)) == 0);
        QVERIFY(TestTasks::settle());
        // The same counts as before this dialog, one title opened and two removals sent, so
        // closing it did neither.
        QCOMPARE(f.opened().size(), 1);
        QCOMPARE(f.server.count(QStringLiteral("/removeFromOnline")), 2);
    }
};

QTEST_MAIN(TestHistoryDesktopScreen)
#include "tst_history_desktop_screen.moc"
