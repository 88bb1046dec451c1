/*
 * Checks the public lists archive screen in a real window fed by scripted replies, from page
 * loading down to the pixels of a card. Apart from the pure grid arithmetic in columns, a test
 * builds a Window, scripts the replies for the route and only then gives the screen the server's
 * address through setContext, which starts the loading. It then waits for the expected number of
 * lists before it touches a card, since the grid's cells are looked up by index. From there it
 * reads child widgets by object name, sends mouse or hover events, and compares geometry, text,
 * recorded navigation or painted output.
 */
#include "ui/theme/app_theme.h"
#include "ui/cards/network_cover_image.h"
#include "core/services/desktop_api_service.h"
#include "ui/browse_painted.h"
#include "features/browse/views/lists_archive_desktop_screen.h"
#include "line_ink.h"
#include "lists_archive_fixtures.h"
#include "recording_navigator.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "ui/motion.h"
#include "settle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

// The public lists archive against a scripted server: its columns, its cards' mosaic and rows,
// failures and lists without an id (the paging and the inputs that start over are the state's).
namespace {

using Reply = ScriptedServer::Reply;
using namespace ListsArchiveFixtures;

// Members are destroyed in reverse order, so the widget window, and the screen it owns through its
// layout, goes before the api and the server. Keep those two declared above it.
struct Window
{
    ScriptedServer server;
    DesktopApiService api;
    QWidget window;
    ListsArchiveDesktopScreen *screen;
    // Where the lists picked went.
    RecordingNavigator navigator;

    explicit Window(int width = 1200)
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(width, 800);
        auto *layout = new QVBoxLayout(&window);
        // The screen starts without the server's address, so a test can script its replies before
        // anything is asked for.
        screen = new ListsArchiveDesktopScreen(context(QString()));
        layout->addWidget(screen);
        window.show();
    }
    // Passes pointers to this object's own members, so the Window must outlive the screen's use of
    // them. The archive is public, hence no session.
    ScreenContext context(const QString &base) { return {base, &api, std::nullopt, &navigator}; }
    // The count must match exactly, so a page too many fails as well as one too few. The grid is
    // looked at only once the count is right.
    bool shown(int count) const
    {
        return TestTasks::waitUntil(
            [&] { return screen->state().paging().items.size() == count && grid()->isVisible(); });
    }
    // Searched anew at each call; null if the screen has no such child.
    LazyGridView *grid() const { return screen->findChild<LazyGridView *>(QStringLiteral("listsGrid")); }
};

} // namespace

class TestListsArchiveScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // hoveredCardGlows grabs the card's surroundings straight after sending an event, with no
    // wait, so a change has to reach its end at once.
    void initTestCase() { Motion::setDurationScale(0); }
    void columns_data();
    void columns();
    void mosaicAndRows();
    void listWithoutIdIsInert();
    void hoveredCardGlows_data();
    void hoveredCardGlows();
    void failures();
    void cardLinesReadInTheirOwnDirection_data();
    void cardLinesReadInTheirOwnDirection();
    void longDateLeavesTheAuthor();
};

// Widths sit on the breakpoints themselves, with 719 just below the first. At 2000 the content
// stops at 1680 and the remaining 320 is split into two margins of 160.
void TestListsArchiveScreen::columns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("margin");
    QTest::newRow("below 720") << 719 << 1 << 0.0;
    QTest::newRow("720") << 720 << 2 << 0.0;
    QTest::newRow("1080") << 1080 << 3 << 0.0;
    QTest::newRow("1420") << 1420 << 4 << 0.0;
    QTest::newRow("2000: capped at 1680, centred") << 2000 << 4 << 160.0;
}

void TestListsArchiveScreen::columns()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(double, margin);
    const LazyGridView::Metrics m = ListsArchiveDesktopScreen::gridMetrics(width);
    QCOMPARE(m.columns, columns);
    QCOMPARE(m.sideMargin, margin);
    // Columns share what is left after the 16 gaps between them: at 720, (720 - 16) / 2 = 352; at
    // 2000, (1680 - 48) / 4 = 408.
    const double w = (std::min(width, 1680) - (columns - 1) * 16.0) / columns;
    QCOMPARE(m.cellWidth, w);
    // The mosaic is three cells across and two down, each 1.3 times as wide as high, inside a card
    // 2 narrower than its cell. For a cell of 352: 350 / 3 / 1.3 * 2 is about 179.5, and with the
    // fixed 81 the row is about 260.5 high.
    QCOMPARE(m.rowHeight, (w - 2) / 3 / 1.3 * 2 + 81);
}

// A failed first page shows its reason with a retry; a failed further page keeps the lists shown
// and shows nothing, and the next scroll near the end asks for it again.
void TestListsArchiveScreen::failures()
{
    const QString message = QStringLiteral(
        "سرور موقتا پاسخ‌گو نیست. لطفا کمی بعد دوباره تلاش کنید.");
    // The body carries no text, so the message expected above has to come from the application.
    const Reply failed = Reply::json(403, "{}");
    // Below 720 there is one column, which makes twelve lists far taller than the 800 window and
    // leaves something to scroll.
    Window w(700);
    // Replies in the order they are used: the first load, its retry, the further page that fails,
    // and the same page asked for again.
    w.server.script("GET", "/listsArchive",
                    {failed, Reply::json(200, lists(1, 12)), failed, Reply::json(200, lists(100, 3))});
    w.screen->setContext(w.context(w.server.baseUrl()));
    QLabel *label = nullptr;
    // The label may not exist yet while the first request is under way, so the wait tests for null
    // before visibility.
    WAIT_FOR_CALL([&] {
        label = w.screen->findChild<QLabel *>(QStringLiteral("stateMessage"));
        return label && label->isVisible();
    });
    QCOMPARE(label->text(), message);
    auto *retry = w.screen->findChild<QAbstractButton *>(QStringLiteral("stateAction"));
    QVERIFY(retry && retry->isVisible());
    QCOMPARE(retry->text(), QStringLiteral("تلاش دوباره"));
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    QVERIFY(w.shown(12));
    // Two requests are the failed one and its retry: showing the first page has not pulled in the
    // next by itself.
    QCOMPARE(w.server.count("/listsArchive"), 2);

    auto *bar = w.grid()->verticalScrollBar();
    // Guards the test's own setup: at the top of the list the end must be further off than the
    // distance that triggers loading, or the scroll below would prove nothing.
    QVERIFY(bar->maximum() > ListsArchiveDesktopScreenState::kNextPageDistance);
    bar->setValue(bar->maximum());
    auto *pill = w.screen->findChild<QWidget *>(QStringLiteral("loadingMorePill"));
    QVERIFY(pill);
    // The count rises when the request reaches the server; the hidden pill tells that the failure
    // has been dealt with too.
    WAIT_FOR(w.server.count("/listsArchive") == 3 && !pill->isVisible());
    QCOMPARE(w.screen->state().paging().items.size(), 12);
    QVERIFY(w.grid()->isVisible());
    // The label may be gone or merely hidden; either will do.
    QVERIFY(!w.screen->findChild<QLabel *>(QStringLiteral("stateMessage"))
            || !w.screen->findChild<QLabel *>(QStringLiteral("stateMessage"))->isVisible());
    // A scroll bar set to the value it already has emits nothing, so it moves by one to count as a
    // new scroll.
    bar->setValue(bar->maximum() - 1);
    WAIT_FOR(w.screen->state().paging().items.size() == 15);
    // Index 3 is the fourth request. It still asks for page 2, because the failed attempt did not
    // advance the paging.
    QCOMPARE(w.server.requestsTo("/listsArchive").value(3).queryValue("page"), QStringLiteral("2"));
}

void TestListsArchiveScreen::mosaicAndRows()
{
    Window w;
    // The checks look at cells and their places, so the pictures themselves need not load.
    w.server.script(
        "GET", "/listsArchive",
        {Reply::json(
            200,
            R"([{"id":1,"title":"a","items":[{"image":"http://127.0.0.1:1/a.png"},{"image":"http://127.0.0.1:1/b.png"}]},
                                          {"id":2,"title":"b","author_name":"  ","date":""}])")});
    w.screen->setContext(w.context(w.server.baseUrl()));
    QVERIFY(w.shown(2));
    QWidget *two = w.grid()->cellAt(0);
    QWidget *none = w.grid()->cellAt(1);
    QVERIFY(two && none);
    const QList<NetworkCoverImage *> images = two->findChildren<NetworkCoverImage *>(QStringLiteral("listPreview"));
    QCOMPARE(images.size(), 2);
    // The mosaic has six cells whatever the list holds: two previews leave four empty, and a list
    // without items leaves all six.
    QCOMPARE(two->findChildren<QWidget *>(QStringLiteral("listEmptyCell")).size(), 4);
    // The first preview in the top row's rightmost cell, the second beside it.
    QVERIFY(images[0]->geometry().x() > images[1]->geometry().x());
    QCOMPARE(images[0]->geometry().y(), 0);
    // QRect::right() is x + width - 1, so one is added to get the true edge.
    QCOMPARE(images[0]->geometry().right() + 1, two->findChild<QWidget *>(QStringLiteral("listMosaic"))->width());
    QCOMPARE(none->findChildren<QWidget *>(QStringLiteral("listEmptyCell")).size(), 6);
    QCOMPARE(none->findChild<BrowseParts::OneLineText *>(QStringLiteral("listAuthor"))->text(), QStringLiteral("-"));
    QCOMPARE(none->findChild<BrowseParts::OneLineText *>(QStringLiteral("listDate"))->text(), QStringLiteral("-"));
}

void TestListsArchiveScreen::listWithoutIdIsInert()
{
    Window w;
    w.server.script("GET", "/listsArchive", {Reply::json(200, R"([{"title":"no id"},{"id":7,"title":"seven"}])")});
    w.screen->setContext(w.context(w.server.baseUrl()));
    QVERIFY(w.shown(2));
    QWidget *inert = w.grid()->cellAt(0);
    QCOMPARE(inert->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(inert->findChild<QWidget *>(QStringLiteral("listChevronMuted")));
    // Both cards are clicked at the same point. The single recorded id 7 shows that such a click
    // does open a list and that the first card ignored it.
    QTest::mouseClick(inert, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(w.grid()->cellAt(1), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(w.navigator.userLists, QList<qint64>{7});
    QCOMPARE(w.grid()->cellAt(1)->cursor().shape(), Qt::PointingHandCursor);
}

void TestListsArchiveScreen::hoveredCardGlows_data()
{
    // Every card glows while the pointer is over it, one that cannot open as well.
    QTest::addColumn<int>("cell");
    QTest::newRow("list without an id") << 0;
    QTest::newRow("list with an id") << 1;
}

void TestListsArchiveScreen::hoveredCardGlows()
{
    QFETCH(int, cell);
    Window w;
    w.server.script("GET", "/listsArchive", {Reply::json(200, R"([{"title":"no id"},{"id":7,"title":"seven"}])")});
    w.screen->setContext(w.context(w.server.baseUrl()));
    QVERIFY(w.shown(2));
    QWidget *card = w.grid()->cellAt(cell);
    // The glow falls outside the card, so the parent is grabbed rather than the card.
    QWidget *grid = card->parentWidget();
    // The gap beside the card's left edge, halfway down.
    const QPoint beside(card->geometry().left() - 5, card->geometry().center().y());
    const auto gap = [&] { return grid->grab().toImage().pixelColor(beside); };
    const QColor plain = gap();
    // The event is made by hand, so the result does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), card->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(card, &enter);
    const QColor lit = gap();
    // The gap must turn clearly redder, by more than 8, and lean to red over blue, so a neutral
    // brightening does not pass.
    QVERIFY2(lit.red() > plain.red() + 8 && lit.red() > lit.blue(), qPrintable(lit.name() + u' ' + plain.name()));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    QCOMPARE(gap(), plain);
}

void TestListsArchiveScreen::cardLinesReadInTheirOwnDirection_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    // Too long for the card: each is cut at its end, a Latin one with the ellipsis after the cut.
    QTest::newRow("latin title") << "listTitle"
                                 << "The Very Best Films of the Last Hundred Years, Ranked by Everyone"
                                 << Qt::LeftToRight;
    QTest::newRow("latin author")
        << "listAuthor"
        << "a.film.lover.with.a.really.long.user.name.who.keeps.on.typing.and.typing.and.typing.more"
        << Qt::LeftToRight;
    QTest::newRow("persian title") << "listTitle"
                                   << "بهترین فیلم های صد سال گذشته به انتخاب همه کاربران سایت و اپلیکیشن"
                                   << Qt::RightToLeft;
}

void TestListsArchiveScreen::cardLinesReadInTheirOwnDirection()
{
    QFETCH(QString, line);
    QFETCH(QString, text);
    QFETCH(Qt::LayoutDirection, direction);
    Window w;
    const QString field = line == QStringLiteral("listTitle") ? QStringLiteral("title") : QStringLiteral("author_name");
    // The text goes into the JSON unescaped: a data row must not contain a double quote or a
    // backslash.
    w.server.script("GET", "/listsArchive",
                    {Reply::json(200, QStringLiteral("[{\"id\":1,\"%1\":\"%2\"}]").arg(field, text).toUtf8())});
    w.screen->setContext(w.context(w.server.baseUrl()));
    QVERIFY(w.shown(1));
    BrowseParts::OneLineText *shown = shownLine(w.screen, line);
    QVERIFY(shown);
    QCOMPARE(shown->text(), text);
    // Text that fitted would never be cut, and the comparison below would miss the ellipsis.
    QVERIFY(shown->fontMetrics().horizontalAdvance(text) > shown->width());
    // A reference line with the same font, size and text but an explicitly set direction; the
    // card's line must have worked out the same direction from its text.
    BrowseParts::OneLineText expected(shown->font(), Qt::white);
    expected.resize(shown->size());
    expected.setTextDirection(direction);
    expected.setText(text);
    QCOMPARE(inkOf(shown), inkOf(&expected));
}

// A date of 300 characters keeps to its share of the author row, cut with an ellipsis: the author's
// name stays whole beside it.
void TestListsArchiveScreen::longDateLeavesTheAuthor()
{
    Window w(700);
    const QString date(300, QLatin1Char('7'));
    w.server.script(
        "GET", "/listsArchive",
        {Reply::json(200,
                     QStringLiteral(R"([{"id":1,"title":"a","author_name":"Sara","date":"%1"}])").arg(date).toUtf8())});
    w.screen->setContext(w.context(w.server.baseUrl()));
    QVERIFY(w.shown(1));
    QWidget *card = w.grid()->cellAt(0);
    // Lets pending layout work run before widths are measured.
    QCoreApplication::processEvents();
    auto *author = card->findChild<BrowseParts::OneLineText *>(QStringLiteral("listAuthor"));
    auto *shownDate = card->findChild<QWidget *>(QStringLiteral("listDate"));
    QVERIFY(author && shownDate);
    const QRect inside(QPoint(0, 0), card->size());
    // The labels may be nested deeper in the card, so their corners are mapped to its coordinates
    // first.
    QVERIFY(inside.contains(QRect(shownDate->mapTo(card, QPoint()), shownDate->size())));
    QVERIFY2(shownDate->width() <= card->width() / 2, qPrintable(QString::number(shownDate->width())));
    QVERIFY2(author->width() >= author->fontMetrics().horizontalAdvance(QStringLiteral("Sara")),
             qPrintable(QString::number(author->width())));
    QVERIFY(inside.contains(QRect(author->mapTo(card, QPoint()), author->size())));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Set for the whole application, so widgets without a parent, such as the reference line,
    // start right to left as well.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(app);
    TestListsArchiveScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_lists_archive_screen.moc"
