/*
 * Shows the chart screen in a real window and checks it against replies queued per path on a
 * scripted server. Except for the pure grid arithmetic, the tests build a Window, script the
 * replies and then call start(), which hands the screen the server's address and the routes to
 * ask. From there they wait on the paging state or on widgets looked up by object name, so those
 * names are part of what the tests depend on. Requests are counted on the server's side, which is
 * how missing and surplus page loads are told apart.
 */
#include "ui/theme/app_theme.h"
#include "core/services/desktop_api_service.h"
#include "features/browse/views/top_chart_desktop_screen.h"
#include "run_task.h"
#include "wait_for.h"
#include "recording_navigator.h"
#include "scripted_server.h"
#include "ui/motion.h"
#include "settle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

// A chart against a scripted server: route fallbacks, the three state views, paging, the grid's
// columns and the cards.
namespace {

using Reply = ScriptedServer::Reply;

// Makes a JSON array of consecutive titles. rows(25, 2) gives ids 25 and 26 with the ratings
// 8.5/10 and 8.6/10, and a count of 0 gives "[]". The rows carry no "rank" key, which the rank
// test relies on.
QByteArray rows(int from, int count)
{
    QByteArray out = "[";
    for (int i = from; i < from + count; ++i) {
        // The comma goes in front of a row from the second one on, since JSON takes none after the
        // last.
        if (i > from)
            out += ",";
        // The first arg() fills both places marked %1 and the second both marked %2.
        out += QStringLiteral(R"({"id":%1,"title":"Film %1","rating":"8.%2/10","votes":"1,2%2"})")
                   .arg(i)
                   .arg(i % 10)
                   .toUtf8();
    }
    return out + "]";
}

// Everything one test needs. The order of the members matters: window is destroyed before api and
// server, so the screen inside it goes while both of them still exist.
struct Window
{
    ScriptedServer server;
    DesktopApiService api;
    QWidget window;
    // Belongs to window, which becomes its parent when the layout takes it, so it is not deleted
    // here.
    TopChartDesktopScreen *screen;
    // The title pages asked for, written down.
    RecordingNavigator navigator;

    Window()
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1300, 800);
        auto *layout = new QVBoxLayout(&window);
        navigator.recordTitles = true;
        // The base address is empty and the session absent at this point. The address comes with
        // start(), which leaves room to script the server first.
        screen = new TopChartDesktopScreen(ScreenContext{QString(), &api, std::nullopt, &navigator},
                                           QStringLiteral("۲۵۰ فیلم برتر"));
        layout->addWidget(screen);
        window.show();
    }
    // Hands over the routes in the order they are to be tried. Call it after the replies are
    // scripted, because the loading begins here.
    void start(const QStringList &paths)
    {
        screen->setContext({server.baseUrl(), &api, std::nullopt, &navigator}, paths);
    }
    // Ids of the recorded titles in the order they were opened, so a comparison checks the order
    // and the number of openings as well.
    QList<qint64> opened() const
    {
        QList<qint64> ids;
        for (const TitleRef &title : navigator.titles)
            ids << title.postId();
        return ids;
    }
    LazyGridView *grid() const { return screen->findChild<LazyGridView *>(QStringLiteral("chartGrid")); }
    // Waits for a label that exists, is visible and has a text. Each try sets the text anew, so a
    // label that is hidden again does not leave its old text behind. The outcome of the wait is
    // not looked at: if the label does not show in time, the empty string makes the caller's
    // comparison fail.
    QString stateText(const QString &name) const
    {
        QString text;
        TestTasks::waitUntil([&] {
            auto *label = screen->findChild<QLabel *>(name);
            text = label && label->isVisible() ? label->text() : QString();
            return !text.isEmpty();
        });
        return text;
    }
};

} // namespace

class TestTopChartScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // With durations scaled to 0 the checks need not wait out the animations.
    void initTestCase() { Motion::setDurationScale(0); }

    void columns_data();
    void columns();
    void routeFallback_data();
    void routeFallback();
    void emptyPages_data();
    void emptyPages();
    void pagesFollowTheScrollAndRanksFallBack();
    void failedFurtherPageKeepsTheEntries();
    void rowWithoutIdIsInert();
    void longValueLineAndBadgesWrap_data();
    void longValueLineAndBadgesWrap();
    void hostileLengthsStayInTheCard_data();
    void hostileLengthsStayInTheCard();
    void shortTextsShowWhole();
};

// The rows sit in pairs on either side of a limit. The margins take 36 px: 1276 leaves 1240 and
// gives three columns, 1275 leaves 1239 and gives two, 796 leaves 760 and still gives two, 795
// leaves 759 and gives one.
void TestTopChartScreen::columns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("1240 inside the margins") << 1276 << 3;
    QTest::newRow("just below 1240") << 1275 << 2;
    QTest::newRow("760 inside") << 796 << 2;
    QTest::newRow("below 760") << 795 << 1;
}

void TestTopChartScreen::columns()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    // The metrics are a static function of the width, so no window or server is needed.
    const LazyGridView::Metrics m = TopChartDesktopScreen::gridMetrics(width);
    QCOMPARE(m.columns, columns);
    QCOMPARE(m.rowHeight, 182.0);
    // What the margins and the 18 px gaps leave is shared evenly. For 796 that is (796 - 36 - 18)
    // / 2 = 371 px, and for 795, with one column and no gap, 759 px.
    QCOMPARE(m.cellWidth, (width - 36.0 - (columns - 1) * 18.0) / columns);
}

// Either status on the first route has to send the screen on to the next one.
void TestTopChartScreen::routeFallback_data()
{
    QTest::addColumn<int>("firstStatus");
    QTest::newRow("404") << 404;
    QTest::newRow("400") << 400;
}

void TestTopChartScreen::routeFallback()
{
    QFETCH(int, firstStatus);
    Window w;
    w.server.script("GET", "/top250movies", {Reply::json(firstStatus, "{}")});
    w.server.script("GET", "/top250movie", {Reply::json(200, rows(1, 3))});
    w.start({"/top250movies", "/top250movie"});
    WAIT_FOR(w.screen->state().paging().items.size() == 3);
    // The second route is asked from page 1 as well. The page size of 24 goes out under two
    // spellings, per_page and perPage.
    QCOMPARE(w.server.requestsTo("/top250movie").value(0).rawQuery, QStringLiteral("page=1&per_page=24&perPage=24"));
    WAIT_FOR(w.grid()->isVisible());
    QCOMPARE(w.screen->findChild<QLabel *>(QStringLiteral("chartSubtitle"))->text(),
             QStringLiteral("لیست برترین فیلم های جهان از نگاه کاربران"));

    // Both routes refused: the worded error with a retry that starts over.
    Window failing;
    // The wildcard path refuses whichever route is asked, so there is none left to fall back on.
    failing.server.script("GET", "*", {Reply::json(firstStatus, "{}")});
    failing.start({"/top250movies", "/top250movie"});
    QCOMPARE(
        failing.stateText(QStringLiteral("stateMessage")),
        QStringLiteral(
            "سرور موقتا پاسخ‌گو نیست. لطفا کمی بعد دوباره تلاش کنید."));
    // The state view is headed by the chart's own title, as it was given to the constructor.
    QCOMPARE(failing.stateText(QStringLiteral("stateTitle")), QStringLiteral("۲۵۰ فیلم برتر"));
    auto *retry = failing.screen->findChild<QAbstractButton *>(QStringLiteral("stateAction"));
    QCOMPARE(retry->text(), QStringLiteral("تلاش دوباره"));
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    // One request came from start() and one from the click. Counting the first route shows that
    // the retry goes back to the head of the list and does not stay with the route that failed
    // last.
    WAIT_FOR(failing.server.count("/top250movies") == 2);
}

// All of these replies arrive with status 200, so the body alone decides the view. A valid but
// empty list offers to reload, while a refusal or a body that is not JSON offers to try again.
void TestTopChartScreen::emptyPages_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("action");
    QTest::newRow("no rows, no message") << QByteArray(R"({"status":true,"items":[]})")
                                         << "موردی برای نمایش وجود ندارد."
                                         << "بارگذاری مجدد";
    QTest::newRow("refusal with a message")
        << QByteArray(R"({"status":false,"message":"فعلا در دسترس نیست"})") << "فعلا در دسترس نیست"
        << "تلاش دوباره";
    QTest::newRow("unreadable") << QByteArray("<html>") << "پاسخ نامعتبر است"
                                << "تلاش دوباره";
}

void TestTopChartScreen::emptyPages()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    QFETCH(QString, action);
    Window w;
    w.server.script("GET", "/boxoffice", {Reply::json(200, reply)});
    w.start({"/boxoffice"});
    // This waits until the message is visible, so the button below can be looked up without a wait
    // of its own.
    QCOMPARE(w.stateText(QStringLiteral("stateMessage")), message);
    QCOMPARE(w.screen->findChild<QAbstractButton *>(QStringLiteral("stateAction"))->text(), action);
}

void TestTopChartScreen::pagesFollowTheScrollAndRanksFallBack()
{
    Window w;
    // Page 2 has no ranks: they follow from the page and the position.
    QByteArray second = rows(25, 2);
    // Only the row with id 25 gets a rank, and that is 0. The page then holds both cases at once:
    // a rank given as 0 and, for id 26, none at all.
    second.replace(R"("id":25,)", R"("id":25,"rank":0,)");
    // 24 rows fill a page, so a second one is worth asking for; the 2 rows after that mark the
    // end.
    w.server.script("GET", "/boxoffice", {Reply::json(200, rows(1, 24)), Reply::json(200, second)});
    w.start({"/boxoffice"});
    WAIT_FOR(w.screen->state().paging().items.size() == 24 && w.grid()->isVisible());
    // Even in three columns the 24 entries take 8 rows of 182 px, 1456 px in all, more than the
    // 800 px window. There is room to scroll, and page 2 must not be asked before that happens.
    QCOMPARE(w.server.count("/boxoffice"), 1);
    auto *bar = w.grid()->verticalScrollBar();
    bar->setValue(bar->maximum());
    WAIT_FOR(w.screen->state().paging().items.size() == 26);
    QCOMPARE(w.server.requestsTo("/boxoffice").value(1).queryValue("page"), QStringLiteral("2"));
    // A rank of 0 is the position on the page; a missing one counts on from the pages before.
    QCOMPARE(w.screen->state().paging().items.at(24).rank, 1);
    // 24 entries on the page before plus position 2 on this page make 26.
    QCOMPARE(w.screen->state().paging().items.at(25).rank, 26);
    // Page 2 made the content longer and the maximum with it, so the bar has to go down again
    // before the last cell is built.
    bar->setValue(bar->maximum());
    WAIT_FOR(w.grid()->cellAt(25) != nullptr);
    QVERIFY(w.screen->findChild<QWidget *>(QStringLiteral("chartCard-26")));
    // Fewer than 24: no third page.
    bar->setValue(bar->maximum() - 1);
    // A slider set to the value it already has emits nothing. The step up by one before this line
    // makes both calls count as scrolls.
    bar->setValue(bar->maximum());
    // Pending work has to run out before the count, or a request sent late would go unnoticed.
    QVERIFY(TestTasks::settle());
    QCOMPARE(w.server.count("/boxoffice"), 2);
}

// A further page that keeps failing leaves the grid as it was and is asked again only when the view
// scrolls: the pill going away leaves the gap under the grid as high as it was, and the grid's own
// height is no scroll.
void TestTopChartScreen::failedFurtherPageKeepsTheEntries()
{
    Window w;
    // The first page is full, so the screen has reason to go on. The second request gets the 404,
    // and with a single route there is nothing to fall back on.
    w.server.script("GET", "/boxoffice", {Reply::json(200, rows(1, 24)), Reply::json(404, "{}")});
    w.start({"/boxoffice"});
    WAIT_FOR(w.screen->state().paging().items.size() == 24 && w.grid()->isVisible());
    QWidget *pill = w.screen->findChild<QWidget *>(QStringLiteral("loadingMorePill"));
    QVERIFY(pill);
    // Taken before the load begins, to be compared while the pill is due and again after the
    // failure.
    const int contentHeight = w.grid()->widget()->height();
    auto *bar = w.grid()->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Read without a wait: the scroll has to start the load before setValue() returns.
    QVERIFY(w.screen->state().paging().loadingMore);
    QCOMPARE(w.grid()->widget()->height(), contentHeight);
    // The server counts a request when it comes in, which is before the screen has dealt with the
    // reply. The cleared flag shows that the failure has been handled too.
    WAIT_FOR(w.server.count("/boxoffice") == 2 && !w.screen->state().paging().loadingMore);
    QCOMPARE(w.server.requestsTo("/boxoffice").value(1).queryValue("page"), QStringLiteral("2"));
    QVERIFY(!pill->isVisible());
    QCOMPARE(w.screen->state().paging().items.size(), 24);
    QVERIFY(w.grid()->isVisible());
    QCOMPARE(w.grid()->widget()->height(), contentHeight);
    // Nothing more without a scroll, however long the chart is shown.
    for (int i = 0; i < 5; ++i) {
        // Five rounds with 50 ms each give a repeated request at least 250 ms to show up.
        QVERIFY(TestTasks::settle());
        QTest::qWait(50);
    }
    QCOMPARE(w.server.count("/boxoffice"), 2);
    // The next scroll within reach of the end asks for the same page again.
    bar->setValue(bar->maximum() - 1);
    WAIT_FOR(w.server.count("/boxoffice") == 3);
    // Still page 2: the failed load did not move the page number on.
    QCOMPARE(w.server.requestsTo("/boxoffice").value(2).queryValue("page"), QStringLiteral("2"));
}

// A title with id 0 gets a card like the others, but a click on it opens nothing. The second card
// is clicked at the same spot to show that such a click does open a title, so the single id 9 in
// the result proves both halves.
void TestTopChartScreen::rowWithoutIdIsInert()
{
    Window w;
    w.server.script("GET", "/boxoffice",
                    {Reply::json(200, R"([{"id":0,"title":"a","rank":1},{"id":9,"title":"b","rank":2}])")});
    w.start({"/boxoffice"});
    WAIT_FOR(w.grid()->cellAt(1) && w.grid()->cellAt(1)->isVisible());
    // 90 px is about half of the 182 px row, well inside the card.
    QTest::mouseClick(w.grid()->cellAt(0), Qt::LeftButton, {}, QPoint(150, 90));
    QTest::mouseClick(w.grid()->cellAt(1), Qt::LeftButton, {}, QPoint(150, 90));
    QCOMPARE(w.opened(), QList<qint64>{9});
}

void TestTopChartScreen::longValueLineAndBadgesWrap_data()
{
    // Texts too long for one line of the 240 px column go on further lines, none cut off.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("row");
    QTest::newRow("rating and votes")
        << "/top250movie"
        << QByteArray(R"({"id":1,"title":"Film","rating":"8.5/10","votes":"1,234,567 votes of registered viewers",)"
                      R"("release":"2019","runtime":"2 hours 12 minutes","certificate":"Rated R for violence"})");
    // Box office rows have their amounts under keys with blanks in them and are asked from another
    // route.
    QTest::newRow("box office")
        << "/boxoffice"
        << QByteArray(R"({"id":1,"title":"Film","item_type":"boxoffice","Weekend Gross":"$123,456,789",)"
                      R"("Total Gross":"$1,234,567,890 worldwide","weeks":"12"})");
}

void TestTopChartScreen::longValueLineAndBadgesWrap()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, row);
    Window w;
    // The row is a bare object; the brackets make it a list with one entry.
    w.server.script("GET", path, {Reply::json(200, "[" + row + "]")});
    w.start({path});
    WAIT_FOR(w.grid()->cellAt(0) && w.grid()->cellAt(0)->isVisible());
    QWidget *card = w.grid()->cellAt(0);
    // Lets posted layout work run, so that the geometry read below is the final one.
    QCoreApplication::processEvents();
    auto *value = card->findChild<QLabel *>(QStringLiteral("chartValue"));
    auto *note = card->findChild<QLabel *>(QStringLiteral("chartValueNote"));
    QVERIFY(value && note);
    // The second text wrapped below the first, whole.
    QVERIFY(note->geometry().top() >= value->geometry().bottom());
    // A label at least as wide as its size hint has room for its whole text, so this and the next
    // line rule out a cut.
    QVERIFY(note->width() >= note->sizeHint().width());
    QVERIFY(value->width() >= value->sizeHint().width());
    const QList<QWidget *> badges = card->findChildren<QWidget *>(QStringLiteral("chartBadge"));
    // Lines are counted by changes of the top edge: tops of 10, 10 and 40 count as two. The start
    // value of -1 lets the first badge open a line. The count relies on badges of one line
    // following each other in the list.
    int lines = 0, lastTop = -1;
    for (QWidget *b : badges) {
        // Mapped into the card's coordinates, because a badge's own position is relative to its
        // parent, which need not be the card.
        QVERIFY(QRect(QPoint(0, 0), card->size()).contains(QRect(b->mapTo(card, QPoint(0, 0)), b->size())));
        if (b->y() != lastTop)
            ++lines;
        lastTop = b->y();
    }
    // Wrapping is demanded for this row alone, whose runtime and certificate are long. For the box
    // office row the badges have to stay inside the card, on however many lines.
    if (path == u"/top250movie")
        QVERIFY(lines > 1);
}

void TestTopChartScreen::hostileLengthsStayInTheCard_data()
{
    // Texts longer than any card: each stays visible, inside the card, cut with an ellipsis.
    QTest::addColumn<int>("width");
    QTest::newRow("three columns") << 1300;
    QTest::newRow("two columns") << 1000;
    QTest::newRow("one column") << 700;
}

void TestTopChartScreen::hostileLengthsStayInTheCard()
{
    QFETCH(int, width);
    Window w;
    // Resized before start(), so the cards are built for this width from the beginning.
    w.window.resize(width, 800);
    // Neither text has a blank, so there is no place to break the line and only cutting can keep
    // it inside.
    const QString votes(500, QLatin1Char('9'));
    const QString release(300, QLatin1Char('x'));
    w.server.script("GET", "/top250movie",
                    {Reply::json(200,
                                 QStringLiteral(R"([{"id":1,"title":"Film","rating":"8.5/10","votes":"%1",)"
                                                R"("release":"%2","runtime":"2h"}])")
                                     .arg(votes, release)
                                     .toUtf8())});
    w.start({"/top250movie"});
    WAIT_FOR(w.grid()->cellAt(0) && w.grid()->cellAt(0)->isVisible());
    QWidget *card = w.grid()->cellAt(0);
    QCoreApplication::processEvents();
    const QRect inside(QPoint(0, 0), card->size());
    // True if the part exists, is visible and lies wholly inside the card. The 20 px minimum keeps
    // a part squeezed to almost nothing from passing as shown.
    const auto within = [&](QWidget *part) {
        return part && part->isVisible() && part->width() > 20
            && inside.contains(QRect(part->mapTo(card, QPoint(0, 0)), part->size()));
    };
    auto *value = card->findChild<QLabel *>(QStringLiteral("chartValue"));
    auto *note = card->findChild<QLabel *>(QStringLiteral("chartValueNote"));
    QVERIFY(within(value));
    QVERIFY2(within(note), qPrintable(QStringLiteral("%1 at %2").arg(note->width()).arg(note->x())));
    QVERIFY(note->text().startsWith(QStringLiteral("(999")));
    // The ellipsis is in the label's text itself, not just in what is painted, so the text can be
    // measured on the next line.
    QVERIFY(note->text().endsWith(QChar(0x2026)));
    QVERIFY(note->fontMetrics().horizontalAdvance(note->text()) <= note->width());
    const QList<QWidget *> badges = card->findChildren<QWidget *>(QStringLiteral("chartBadge"));
    // One badge for the release and one for the runtime; this row has no certificate.
    QCOMPARE(badges.size(), 2);
    for (QWidget *badge : badges)
        QVERIFY2(within(badge), qPrintable(QStringLiteral("%1 wide at %2").arg(badge->width()).arg(badge->x())));
}

void TestTopChartScreen::shortTextsShowWhole()
{
    // A badge or value that fits its room is drawn whole: what its size hint asks shows the same
    // ink as a wider pill (an ellipsis in place of the last digits would leave less).
    Window w;
    w.window.resize(1300, 800);
    w.server.script("GET", "/top250movie",
                    {Reply::json(200,
                                 QByteArrayLiteral(R"([{"id":1,"title":"Film","rating":"8.5/10",)"
                                                   R"("votes":"1234","release":"2010","runtime":"2h"}])"))});
    w.start({"/top250movie"});
    WAIT_FOR(w.grid()->cellAt(0) && w.grid()->cellAt(0)->isVisible());
    QWidget *card = w.grid()->cellAt(0);
    QCoreApplication::processEvents();
    // Counts the light pixels of a part drawn at the given width, which takes the text to be
    // lighter than what lies behind it. The part keeps the new width afterwards.
    const auto ink = [](QWidget *part, int width) {
        part->resize(width, part->height());
        const QImage image = part->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qGray(image.pixel(x, y)) > 100 ? 1 : 0;
        return count;
    };
    QList<QWidget *> parts = card->findChildren<QWidget *>(QStringLiteral("chartBadge"));
    // The number is fixed so that the loop below cannot pass with no badges in it.
    QCOMPARE(parts.size(), 2);
    parts << card->findChild<QLabel *>(QStringLiteral("chartValue"))
          << card->findChild<QLabel *>(QStringLiteral("chartValueNote"));
    for (QWidget *part : parts) {
        // A label that was not found is in the list as null, so this comes before the first use.
        QVERIFY(part);
        const int asked = part->sizeHint().width();
        const int atItsSize = ink(part, asked);
        const int wider = ink(part, asked + 60);
        // A tenth less ink is allowed for differences in drawing: with 500 light pixels in the
        // wider part, 450 are enough. The check for more than 0 keeps two blank pictures from
        // counting as equal.
        QVERIFY2(atItsSize > 0 && atItsSize >= wider * 9 / 10,
                 qPrintable(QStringLiteral("%1: %2 ink at %3 px, %4 wider")
                                .arg(part->objectName())
                                .arg(atItsSize)
                                .arg(asked)
                                .arg(wider)));
    }
}

// Written out by hand so that the layout direction and the theme are set before the first widget
// is built. qExec() returns 0 if all tests passed, which serves as the exit code.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(app);
    TestTopChartScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_top_chart_screen.moc"
