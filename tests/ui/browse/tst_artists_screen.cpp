/*
 * Runs the artists screen in a real window against scripted HTTP replies and checks both the
 * requests it sends and the widgets it shows. The server-driven tests build a fresh Window, script
 * the replies, then call setContext with the server's address, which brings on the first request.
 * From there they act through the screen's state or through clicks, wait for the request count to
 * reach the next number, and read the last query. Two tests compare rendered pixels instead of
 * properties, and the column test works on computed metrics without a window.
 */
#include "ui/theme/app_theme.h"
#include "artifacts.h"
#include "core/services/desktop_api_service.h"
#include "features/browse/views/artists_desktop_screen.h"
#include "ui/browse_painted.h"
#include "artists_fixtures.h"
#include "manual_scheduler.h"
#include "line_ink.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "ui/motion.h"
#include "settle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

// The artists directory against a scripted server, on a manual clock: the search field, the
// selectors and their sheets, the cards, the grid and the state views.
namespace {

using Reply = ScriptedServer::Reply;

using ArtistsFixtures::artists;

// Holds what one test needs, so no request count or screen state carries over between tests.
// Members are destroyed in reverse order: the window, with the screen it owns, goes first, while
// the api and server the screen was given still exist.
struct Window
{
    ManualScheduler clock;
    ScriptedServer server;
    DesktopApiService api;
    QWidget window;
    ArtistsDesktopScreen *screen;

    Window()
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1300, 800);
        auto *layout = new QVBoxLayout(&window);
        // The layout hands ownership to the window, so the raw pointer must not be deleted. The
        // server's address is left out here and supplied by setContext once a test has scripted
        // its replies.
        screen = new ArtistsDesktopScreen(ScreenContext{QString(), &api, std::nullopt, {}});
        layout->addWidget(screen);
        window.show();
    }
    int requests() const { return server.count("/artistsApp"); }
    // Valid only after a request has arrived, so call waitFor first.
    ScriptedServer::Request last() const { return server.requestsTo("/artistsApp").last(); }
    bool waitFor(int count) const
    {
        // Waits for the exact total since the window was built, not for a number of new requests.
        // A total already past the number does not satisfy it.
        return TestTasks::waitUntil([&] { return requests() == count; });
    }
    QLineEdit *search() const { return screen->findChild<QLineEdit *>(QStringLiteral("artistsSearch")); }
    LazyGridView *grid() const { return screen->findChild<LazyGridView *>(QStringLiteral("artistsGrid")); }
};

} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. The class is declared in a source file, which is why the moc output is
// included at the end.
class TestArtistsScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Motion::setDurationScale(0); }
    void selectorsNarrowTheRequest();
    void sheetChoosesAnOption();
    void sheetOptionsStandAtTheRight_data();
    void sheetOptionsStandAtTheRight();
    void nothingFoundOffersTheSameSearch();
    void failedFurtherPageKeepsTheEntries();
    void cardLinesReadInTheirOwnDirection_data();
    void cardLinesReadInTheirOwnDirection();
    void columnsFollowTheWidth_data();
    void columnsFollowTheWidth();
};

void TestArtistsScreen::selectorsNarrowTheRequest()
{
    Window w;
    // The reply is scripted before setContext, since the first request follows from that call.
    w.server.script("GET", "/artistsApp", {Reply::json(200, artists(3))});
    w.screen->setContext({w.server.baseUrl(), &w.api, std::nullopt, {}});
    QVERIFY(w.waitFor(1));
    QVERIFY(!w.last().rawQuery.contains(QStringLiteral("career")));
    w.screen->state().chooseCareer(QStringLiteral("director"));
    QVERIFY(w.waitFor(2));
    QCOMPARE(w.last().queryValue("career"), QStringLiteral("director"));
    auto *career = w.screen->findChild<QAbstractButton *>(QStringLiteral("artistsCareer"));
    QCOMPARE(career->text(), QStringLiteral("کارگردان"));
    // The same choice changes nothing.
    w.screen->state().chooseCareer(QStringLiteral("director"));
    // Waiting for a total of 2 would succeed at once here, as it is already reached. Settling
    // first gives an unwanted third request time to show up.
    QVERIFY(TestTasks::settle());
    QCOMPARE(w.requests(), 2);
    w.screen->state().chooseGender(QStringLiteral("female"));
    QVERIFY(w.waitFor(3));
    QCOMPARE(w.last().queryValue("gender"), QStringLiteral("female"));
    // "any" removes the filter from the request.
    w.screen->state().chooseCareer(QStringLiteral("any"));
    QVERIFY(w.waitFor(4));
    QVERIFY(!w.last().rawQuery.contains(QStringLiteral("career")));
    // Clearing one filter must leave the other in the query.
    QCOMPARE(w.last().queryValue("gender"), QStringLiteral("female"));
    QCOMPARE(career->text(), QStringLiteral("نوع"));
}

void TestArtistsScreen::sheetChoosesAnOption()
{
    Window w;
    w.server.script("GET", "/artistsApp", {Reply::json(200, artists(3))});
    w.screen->setContext({w.server.baseUrl(), &w.api, std::nullopt, {}});
    QVERIFY(w.waitFor(1));
    auto *gender = w.screen->findChild<QAbstractButton *>(QStringLiteral("artistsGender"));
    QTest::mouseClick(gender, Qt::LeftButton, {}, gender->rect().center());
    QAbstractButton *male = nullptr;
    // The assignment inside the condition keeps the found option for the click below. The search
    // starts at the window, so it finds the sheet even if that is not a child of the screen.
    WAIT_FOR((male = w.window.findChild<QAbstractButton *>(QStringLiteral("artistsOption-male"))));
    QTest::mouseClick(male, Qt::LeftButton, {}, male->rect().center());
    QVERIFY(w.waitFor(2));
    QCOMPARE(w.last().queryValue("gender"), QStringLiteral("male"));
    QCOMPARE(gender->text(), QStringLiteral("مرد"));
}

void TestArtistsScreen::sheetOptionsStandAtTheRight_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QStringList>("options");
    // The current option is filled, the others plain: both kinds are looked at.
    QTest::newRow("type") << "artistsCareer" << QStringList{"any", "actor", "director", "writer"};
    QTest::newRow("gender") << "artistsGender" << QStringList{"any", "male", "female"};
}

// Each option's label ends at the right edge of its row, inside the row's padding, and keeps to
// the right half of a wide sheet.
void TestArtistsScreen::sheetOptionsStandAtTheRight()
{
    QFETCH(QString, selector);
    QFETCH(QStringList, options);
    Window w;
    w.server.script("GET", "/artistsApp", {Reply::json(200, artists(3))});
    w.screen->setContext({w.server.baseUrl(), &w.api, std::nullopt, {}});
    QVERIFY(w.waitFor(1));
    auto *button = w.screen->findChild<QAbstractButton *>(selector);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QList<QAbstractButton *> rows;
    WAIT_FOR_CALL([&] {
        // The condition is polled repeatedly, so rows from an earlier attempt are dropped before
        // collecting again. The width check holds the test back until the sheet has been laid out
        // wide enough to tell left from right.
        rows.clear();
        for (const QString &value : options)
            if (auto *row = w.window.findChild<QAbstractButton *>(QStringLiteral("artistsOption-") + value);
                row && row->isVisible())
                rows << row;
        return rows.size() == options.size() && rows.first()->width() > 300;
    });
    Artifacts::saveWindowShot(&w.window, QStringLiteral("artists-choice-sheet-%1.png").arg(QTest::currentDataTag()));
    for (QAbstractButton *row : rows) {
        const QImage image = row->grab().toImage();
        // The row's own fill, away from its rounded corners and from the label.
        const QRgb fill = image.pixel(12, image.height() / 2);
        // These starting values mean "nothing found": if no pixel differs from the fill, right
        // stays -1 and the first check below fails.
        int left = image.width(), right = -1;
        // Scans the middle half of the height and skips 4 pixels at either side, keeping the row's
        // edges and corners out of the measurement. What differs from the fill there is taken as
        // the label.
        for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
            for (int x = 4; x < image.width() - 4; ++x)
                if (image.pixel(x, y) != fill) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        QVERIFY2(right >= 0, qPrintable(row->objectName()));
        // In an image 400 pixels wide, the last label pixel must lie from 361 to 391, and the
        // first one at 201 or beyond.
        QVERIFY2(right > image.width() - 40 && right < image.width() - 8,
                 qPrintable(row->objectName() + QStringLiteral(" ends at %1 of %2").arg(right).arg(image.width())));
        QVERIFY2(left > image.width() / 2,
                 qPrintable(row->objectName() + QStringLiteral(" starts at %1 of %2").arg(left).arg(image.width())));
    }
}

void TestArtistsScreen::nothingFoundOffersTheSameSearch()
{
    Window w;
    w.server.script("GET", "/artistsApp", {Reply::json(200, "[]")});
    w.screen->setContext({w.server.baseUrl(), &w.api, std::nullopt, {}});
    QVERIFY(w.waitFor(1));
    w.search()->setText(QStringLiteral(" zz "));
    // Moves the manual clock by the debounce interval, so the search is sent without real waiting.
    w.clock.advance(ArtistsDesktopScreenState::kSearchDebounce);
    QVERIFY(w.waitFor(2));
    QLabel *message = nullptr;
    WAIT_FOR_CALL([&] {
        message = w.screen->findChild<QLabel *>(QStringLiteral("stateMessage"));
        return message && message->isVisible() && message->text() == QStringLiteral("هنرمندی پیدا نشد.");
    });
    auto *retry = w.screen->findChild<QAbstractButton *>(QStringLiteral("stateAction"));
    QCOMPARE(retry->text(), QStringLiteral("تلاش دوباره"));
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    QVERIFY(w.waitFor(3));
    // The typed text had spaces around it, but the query carries it trimmed, and the retry repeats
    // that search.
    QCOMPARE(w.last().queryValue("str"), QStringLiteral("zz"));
}

void TestArtistsScreen::failedFurtherPageKeepsTheEntries()
{
    Window w;
    // The replies are used in order: 40 entries for the first page, then a failure for the second.
    w.server.script("GET", "/artistsApp", {Reply::json(200, artists(40)), Reply::json(404, "{}")});
    w.screen->setContext({w.server.baseUrl(), &w.api, std::nullopt, {}});
    // The grid has to be visible with its entries before scrolling, otherwise the bar may have no
    // range to move through.
    WAIT_FOR(w.screen->state().paging().items.size() == 40 && w.grid()->isVisible());
    auto *bar = w.grid()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QVERIFY(w.waitFor(2));
    QCOMPARE(w.last().queryValue("page"), QStringLiteral("2"));
    // The hidden pill marks the end of the failed load, so the entries are checked after the
    // failure has been handled.
    WAIT_FOR(!w.screen->findChild<QWidget *>(QStringLiteral("loadingMorePill"))->isVisible());
    QCOMPARE(w.screen->state().paging().items.size(), 40);
    QVERIFY(w.grid()->isVisible());
    // The same page is asked for again by the next scroll.
    bar->setValue(bar->maximum() - 1);
    // The bar was left at its maximum, and a scroll bar signals only a changed value. Setting one
    // less is what makes this count as a new scroll.
    QVERIFY(w.waitFor(3));
    QCOMPARE(w.last().queryValue("page"), QStringLiteral("2"));
}

void TestArtistsScreen::cardLinesReadInTheirOwnDirection_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    // A Latin name too long for the card is cut at its end, the ellipsis after the cut.
    QTest::newRow("latin name") << "artistEnglishName" << Qt::LeftToRight;
    QTest::newRow("persian name") << "artistName" << Qt::RightToLeft;
}

// Paints the same text in a reference widget with the expected direction and compares the ink of
// the two, so a cut or ellipsis on the wrong side shows up as a difference.
void TestArtistsScreen::cardLinesReadInTheirOwnDirection()
{
    QFETCH(QString, line);
    QFETCH(Qt::LayoutDirection, direction);
    Window w;
    w.server.script("GET", "/artistsApp",
                    {Reply::json(200,
                                 QStringLiteral("[{\"persian_name\":\"متیو مک کانهی بازیگر سینما و تلویزیون\","
                                                "\"name\":\"Matthew McConaughey Junior the Second\"}]")
                                     .toUtf8())});
    w.screen->setContext({w.server.baseUrl(), &w.api, std::nullopt, {}});
    BrowseParts::OneLineText *shown = shownLine(w.screen, line);
    QVERIFY(shown);
    // The text must be wider than its widget. If it fitted, nothing would be cut and the
    // comparison would not exercise the ellipsis.
    QVERIFY(shown->fontMetrics().horizontalAdvance(shown->text()) > shown->width());
    BrowseParts::OneLineText expected(shown->font(), Qt::white);
    // Size, font and alignment match the shown line, leaving the text direction as the property
    // under test.
    expected.resize(shown->size());
    expected.setAlignment(Qt::AlignHCenter);
    expected.setTextDirection(direction);
    expected.setText(shown->text());
    QCOMPARE(inkOf(shown), inkOf(&expected));
}

void TestArtistsScreen::columnsFollowTheWidth_data()
{
    // The grid's width in the window: about 1170 at 1280 px, 990 with the sidebar open, 890 at
    // 1000 px and 720 with the sidebar open there.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("1170") << 1170 << 7;
    QTest::newRow("990") << 990 << 6;
    QTest::newRow("890") << 890 << 5;
    QTest::newRow("720") << 720 << 4;
    QTest::newRow("300") << 300 << 2;
}

void TestArtistsScreen::columnsFollowTheWidth()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    // The metrics come from a static function of the width alone, so no window or server is
    // needed.
    const LazyGridView::Metrics m = ArtistsDesktopScreen::gridMetrics(width);
    QCOMPARE(m.columns, columns);
    // The cards and the gaps between them fill the width inside the margins.
    QCOMPARE(m.columns * m.cellWidth + (m.columns - 1) * m.columnGap + 2 * m.sideMargin, double(width));
    // The ratio is width to height: a card 84 wide stands in a row 100 high.
    QCOMPARE(m.rowHeight, m.cellWidth / 0.84);
    // The two-column row, 300 wide, is exempt: its cards may be narrower than the minimum.
    if (columns > 2)
        QVERIFY(m.cellWidth >= ArtistsDesktopScreen::kMinCardWidth);
}

// Written out instead of using a QtTest main macro, so that the right-to-left direction and the
// theme are in place before a test builds its widgets. The result of qExec becomes the exit code,
// which is nonzero when tests fail.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(app);
    TestArtistsScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_artists_screen.moc"
