/*
 * Drives the ticket support screen and its create dialog against a scripted HTTP server, from
 * signed-out use to paging, replies, pane layout and new tickets. A typical case scripts the
 * answers, opens the screen through Fixture, waits until the expected rows are in and nothing is
 * loading, then acts and compares the state, the widgets and the requests the server recorded.
 * Scripts must be in place before open(), because a signed-in screen starts loading by itself.
 * Where geometry matters, settleLayouts() has to run before sizes or scroll positions are read.
 * Cases about what stays visible during a reload hold one answer back and look at the screen
 * meanwhile.
 */
#include "ui/theme/app_theme.h"
#include "core/services/desktop_api_service.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_content.h"
#include "features/account/views/panel_fields.h"
#include "features/account/views/panel_tone.h"
#include "ui/state_view.h"
#include "features/account/views/ticket_create_dialog.h"
#include "features/account/views/ticket_support_desktop_screen.h"
#include "pane_layout.h"
#include "recording_navigator.h"
#include "painted_pixels.h"
#include "reply_hold.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "ticket_fixtures.h"
#include "ui/chrome/right_sidebar.h"
#include "ui/chrome/right_sidebar_frame.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "settle.h"
#include "overlay_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextLayout>
#include <QtTest>
#include <atomic>
#include <boost/json.hpp>
#include <memory>

using Reply = ScriptedServer::Reply;
using namespace std::chrono_literals;

namespace {

using namespace TicketFixtures;

// How paragraphs that take one line each look laid out one under the other at the right edge of
// a box of that size, each in the direction given, drawn in the colour given on transparent.
QImage paragraphsDrawn(const QList<std::pair<QString, Qt::LayoutDirection>> &paragraphs, const QFont &font, QRgb color,
                       QSize size)
{
    // Serves as the expected picture for text drawn by a widget, so size, font and colour must be
    // the widget's own for the two images to match.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // fromRgba() keeps the alpha of the colour; building a QColor straight from a QRgb would drop
    // it.
    p.setPen(QColor::fromRgba(color));
    qreal y = 0;
    for (const auto &[text, direction] : paragraphs) {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setTextDirection(direction);
        // Without AlignAbsolute, Qt mirrors AlignRight in a right-to-left paragraph and the text
        // would land at the left edge.
        option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        layout.setTextOption(option);
        layout.beginLayout();
        // One line is made per paragraph, so text wider than the box would lose whatever wraps
        // past the first line.
        layout.createLine().setLineWidth(size.width());
        layout.endLayout();
        layout.draw(&p, QPointF(0, y));
        // Each paragraph starts one line spacing below the last: with a spacing of 20 the second
        // is drawn at y = 20.
        y += QFontMetricsF(font).lineSpacing();
    }
    return image;
}

// A screen in a window against the scripted server.
struct Fixture
{
    // Members are destroyed in reverse order, so the window and the screen inside it go before the
    // API service and the server they use. Keep both declared above the window.
    ScriptedServer server;
    DesktopApiService api;
    QWidget window;
    // Null until open() has run, and owned by the window as its child afterwards. The accessors
    // below dereference it without a check.
    TicketSupportDesktopScreen *screen = nullptr;
    RecordingNavigator nav;
    // Bound to the navigator's own counter, so it follows each sign-in request without being
    // copied. It must stay declared after nav.
    int &logins = nav.loginRequests;

    // Signed in by default; pass std::nullopt for a visitor. The context gets plain pointers to
    // members of this fixture, so the fixture has to outlive any screen built from it.
    TicketSupportParams params(std::optional<Session> session = kUser)
    {
        TicketSupportParams p;
        p.context.apiBase = server.baseUrl();
        p.context.api = &api;
        p.context.session = std::move(session);
        p.context.navigator = &nav;
        return p;
    }

    // The default of 1400 px is wide enough for the panes to stand side by side; widths under 1180
    // stack them.
    void open(TicketSupportParams p, int width = 1400, int height = 900)
    {
        window.setLayoutDirection(Qt::RightToLeft);
        screen = new TicketSupportDesktopScreen(std::move(p), &window);
        window.resize(width, height);
        // The window has no layout, so resizing it doesn't resize the screen, which needs its own
        // call.
        screen->resize(width, height);
        window.show();
        // A failed QVERIFY returns from open() alone. The calling case goes on, with the failure
        // already recorded.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    TicketSupportDesktopScreenState &state() const { return screen->state(); }
    // True also before a load has begun, so waits pair it with a row count or a request count that
    // shows the load took place.
    bool settled() const { return !screen->state().isLoading(); }
    PanelTextField *reply() const { return screen->findChild<PanelTextField *>(QStringLiteral("ticketReply")); }

    QScrollBar *ticketBar() const
    {
        return screen->findChild<QScrollArea *>(QStringLiteral("ticketList"))->verticalScrollBar();
    }
    QScrollBar *threadBar() const
    {
        return screen->findChild<QScrollArea *>(QStringLiteral("ticketThread"))->verticalScrollBar();
    }
    int countWithQuery(const QString &path, const QString &key, const QString &value) const
    {
        return TicketFixtures::countWithQuery(server, path, key, value);
    }
};

PanelTextField *field(QWidget *dialog, const char *name)
{
    // Gives null for an unknown name, and the callers use the result at once.
    return dialog->findChild<PanelTextField *>(QString::fromLatin1(name));
}

// The colour the dialog's notice is drawn in.
QRgb noticeColor(QWidget *dialog)
{
    return dialog->findChild<QLabel *>(QStringLiteral("createTicketNotice"))
        ->palette()
        .color(QPalette::WindowText)
        .rgba();
}

// The posted layout passes, run to the end.
void settleLayouts()
{
    // Handling a layout request can post another for the parent, hence the repeated passes. Only
    // LayoutRequest events are delivered, so other events that wait in the queue stay there and
    // the state under test doesn't move on.
    for (int i = 0; i < 6; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void wheelDown(QWidget *target)
{
    // The event carries the centre of the target in both local and global coordinates. A delta of
    // -120 is one notch downwards. sendEvent() delivers it at once, and a wheel event the target
    // ignores is passed on to its parents.
    const QPointF at = QPointF(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Every case builds its own server and screen, so none depends on what another left behind. The
// slots ending in _data fill the rows for the case of the same name.
class TestTicketSupportScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Theme and motion are set once for the whole run: colours are compared with the theme's
        // constants, and a duration scale of 0 keeps animations from delaying what is read.
        AppTheme::apply(*qApp);
        Motion::setDurationScale(0);
    }

    // The rows come from the shared ticket fixtures and hold the sessions that count as signed
    // out.
    void withoutSessionAsksForSignIn_data() { addSignedOutRows(); }
    void withoutSessionAsksForSignIn()
    {
        QFETCH(std::optional<Session>, session);
        Fixture f;
        scriptDefault(f.server);
        f.open(f.params(session));
        auto *state = f.screen->findChild<StateView *>();
        QVERIFY(state);
        QCOMPARE(state->message(), QStringLiteral("برای مشاهده تیکت\u200Cها، ابتدا وارد حساب شوید."));
        QTest::mouseClick(state->actionButton(), Qt::LeftButton);
        QCOMPARE(f.logins, 1);
        // Replying and opening the dialog are guarded as well as the button: one request from the
        // click and one from each call make three.
        TestTasks::run(f.state().submitReply());
        TestTasks::run(f.screen->openCreateDialog());
        QCOMPARE(f.logins, 3);
        // Signed out, the screen must not touch the network at all, not even for the list.
        QCOMPARE(f.server.requests().size(), 0);
    }

    // The first page fills the list and selects its first ticket, which loads the thread. Further
    // pages come only when the list is scrolled near its end.
    void pagesOnScrollAndSelectsTheFirst()
    {
        Fixture f;
        scriptDefault(f.server);
        f.open(f.params());
        // 18 is a full page, so the screen has to expect another one after it.
        WAIT_FOR(f.state().tickets().size() == 18 && f.state().thread().size() == 2);
        QCOMPARE(f.state().selectedTicketId(), std::optional<qint64>(1));
        QCOMPARE(f.server.requestsTo("/tickets").value(0).queryValue("per_page"), QStringLiteral("18"));
        // The thread comes sorted by id; the user's own message is the one at the right.
        QCOMPARE(f.state().thread()[0].messageId, 101);

        QScrollBar *bar = f.ticketBar();
        // With less room than this, the move to 600 px before the end would be clamped to 0 and
        // the distance would not be the one meant.
        QVERIFY(bar->maximum() > 600);
        // 600 px before the end is still too far to ask for more, while 450 px is near enough. The
        // limit lies between the two.
        bar->setValue(bar->maximum() - 600);
        // Leaves time for a request that should not be made to reach the server; the count after
        // it would mean little otherwise.
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count("/tickets"), 1);
        bar->setValue(bar->maximum() - 450);
        // 18 tickets and the 5 of the second page make 23. The first of the new ones stands at
        // index 18 and is ticket 19, so the page was appended without a gap or a repeat.
        WAIT_FOR(f.state().tickets().size() == 23 && f.settled());
        QCOMPARE(f.countWithQuery("/tickets", "page", "2"), 1);
        QCOMPARE(f.state().tickets()[18].ticketId, 19);
        QCOMPARE(f.state().selectedTicketId(), std::optional<qint64>(1));
        // A page of fewer than 18 ends the paging.
        bar->setValue(bar->maximum());
        QVERIFY(TestTasks::settle());
        // Two requests in all: the short second page has ended the paging, and scrolling to the
        // very end asks for no third.
        QCOMPARE(f.server.count("/tickets"), 2);
    }

    void threadPagesMergeSortedById()
    {
        Fixture f;
        f.server.script("GET", "/tickets", {Reply::json(200, toBytes(tickets(1, 2)))});
        // The second page carries lower ids than the first, 10 to 12 against 200 to 239. Pages
        // simply appended would leave 200 in front, so the order checked below can come only from
        // sorting.
        f.server.handle("GET", "/getTicket", [](const ScriptedServer::Request &r) {
            const int page = r.queryValue(QStringLiteral("page")).toInt();
            return Reply::json(200, toBytes(page == 1 ? messages(200, 239, 1) : messages(10, 12, 1001)));
        });
        f.open(f.params());
        WAIT_FOR(f.state().thread().size() == 40 && f.settled());
        QScrollBar *bar = f.threadBar();
        QVERIFY(bar->maximum() > 500);
        bar->setValue(bar->maximum() - 300);
        // 40 and 3 messages make 43. Sorted, ids 10, 11 and 12 take indexes 0 to 2 and the old
        // first message, 200, moves to index 3.
        WAIT_FOR(f.state().thread().size() == 43 && f.settled());
        QCOMPARE(f.state().thread()[0].messageId, 10);
        QCOMPARE(f.state().thread()[3].messageId, 200);
        QCOMPARE(f.state().threadList().page, 2);
        QCOMPARE(f.countWithQuery("/getTicket", "page", "2"), 1);
    }

    void replyRules()
    {
        Fixture f;
        scriptDefault(f.server);
        // Answers are used up in order: the refusal goes to the first reply that is really sent.
        // The accepting one is scripted again after the reset further down.
        f.server.script(
            "POST", "/ResponseTicket",
            {Reply::json(200, R"({"flag":false})"), Reply::json(200, R"({"flag":true,"message":"پاسخ ثبت شد"})")});
        f.open(f.params());
        WAIT_FOR(f.state().thread().size() == 2 && f.settled());

        // One visible character is refused here and nothing is sent.
        f.reply()->setText(QStringLiteral("  x  "));
        TestTasks::run(f.state().submitReply());
        QCOMPARE(f.state().threadNotice(),
                 std::optional<QString>(QStringLiteral("پاسخ تیکت را کمی کامل\u200Cتر بنویس.")));
        QCOMPARE(f.server.count("/ResponseTicket"), 0);

        // A refusal without a message keeps the text and shows the failure in red.
        f.reply()->setText(QStringLiteral(" ok "));
        TestTasks::run(f.state().submitReply());
        QCOMPARE(f.state().threadNotice(), std::optional<QString>(QStringLiteral("ارسال پاسخ ناموفق بود.")));
        QCOMPARE(f.reply()->text(), QStringLiteral(" ok "));
        auto *notice = f.screen->findChild<QLabel *>(QStringLiteral("ticketNotice"));
        QCOMPARE(notice->palette().color(QPalette::WindowText), QColor::fromRgba(AppTheme::Colors::statusError));
        // The server gets the trimmed text, while the field above still holds the spaces as typed.
        QVERIFY(boost::json::parse(f.server.requestsTo("/ResponseTicket")[0].body.toStdString()).at("message") == "ok");

        // Accepted: the thread reloads, then the list, and the server's message shows in green.
        f.server.reset();
        scriptDefault(f.server);
        f.server.script("POST", "/ResponseTicket", {Reply::json(200, R"({"flag":true,"message":"پاسخ ثبت شد"})")});
        // The field still holds the refused text, so the same reply is sent again without typing.
        TestTasks::run(f.state().submitReply());
        QStringList order;
        for (const auto &r : f.server.requests())
            order << r.path;
        // The exact list also proves that nothing else was asked for, such as a second load of the
        // thread when the list came back.
        QCOMPARE(order, (QStringList{"/ResponseTicket", "/getTicket", "/tickets"}));
        // Only acceptance empties the field; the refusal above left it alone.
        QCOMPARE(f.reply()->text(), QString());
        QCOMPARE(f.state().threadNotice(), std::optional<QString>(QStringLiteral("پاسخ ثبت شد")));
        QCOMPARE(notice->palette().color(QPalette::WindowText), QColor::fromRgba(AppTheme::Colors::statusSuccess));
        QVERIFY(!f.state().isSendingReply());
        QCOMPARE(f.state().selectedTicketId(), std::optional<qint64>(1));
    }

    // An accepted reply loads the thread and the list again behind what is shown: neither part
    // gives way to a spinner meanwhile, and the send button says the reply is on its way.
    void aReplyReloadsBehindWhatIsShown()
    {
        Fixture f;
        scriptDefault(f.server);
        // The hold is shared with the handler, so that the case can see the request arrive and
        // decide when its answer goes out.
        auto hold = std::make_shared<ReplyHold>();
        auto lists = std::make_shared<int>(0);
        f.server.handle("GET", "/tickets", [hold, lists](const ScriptedServer::Request &r) {
            const Reply page = Reply::json(200, toBytes(boost::json::object{{"data", tickets(1, 5)}}));
            // The first load of the list opens the screen and is answered at once. The second is
            // the reload after the reply, and it alone is held.
            return ++*lists == 2 ? ReplyHold::answer(hold, page)(r) : page;
        });
        f.server.script("POST", "/ResponseTicket", {Reply::json(200, R"({"flag":true})")});
        // 1000 px is under the 1180 the panes need side by side, so this runs in the stacked form.
        f.open(f.params(), 1000, 490);
        WAIT_FOR(f.state().thread().size() == 2 && f.settled());
        settleLayouts();
        f.reply()->setText(QStringLiteral("پاسخ کامل"));
        auto *send = f.screen->findChild<PanelActionButton *>(QStringLiteral("ticketReplySend"));
        QTest::mouseClick(send, Qt::LeftButton);
        // Once the held request has arrived, the reload is certainly under way. Checking earlier
        // could look at the screen before it began and prove nothing.
        WAIT_FOR(hold->arrived() == 1);
        settleLayouts();
        QVERIFY(f.screen->findChild<QWidget *>(QStringLiteral("ticketRow1"))->isVisible());
        QVERIFY(f.screen->findChild<QWidget *>(QStringLiteral("ticketMessage101"))->isVisible());
        // Covers both panes at once, since a spinner or message in place of either would be a
        // visible StateView.
        for (auto *state : f.screen->findChildren<StateView *>())
            QVERIFY(!state->isVisible());
        QCOMPARE(send->text(), QStringLiteral("در حال ارسال..."));
        hold->open();
        WAIT_FOR(!f.state().isSendingReply() && f.settled());
        // The acceptance came without a message of its own, so the screen's stock text is shown.
        QCOMPARE(f.state().threadNotice(), std::optional<QString>(QStringLiteral("پاسخ شما ثبت شد.")));
        QVERIFY(f.screen->findChild<QLabel *>(QStringLiteral("ticketNotice"))->isVisible());
        QCOMPARE(send->text(), QStringLiteral("ارسال پاسخ"));
    }

    // A reply to a thread of several pages: the thread follows its end to the reply through the
    // pages it asks for from there, and the reply's outcome stays under it meanwhile.
    void aReplyToALongThreadStaysInView_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("side by side") << QSize(1400, 900);
        QTest::newRow("stacked") << QSize(1000, 700);
        QTest::newRow("stacked in the panel of a 1000x700 window") << QSize(880, 520);
    }
    void aReplyToALongThreadStaysInView()
    {
        QFETCH(QSize, size);
        Fixture f;
        // The thread is shared with the server's handlers and grows when a reply is posted: 95
        // messages before, 96 after, the reply being the last.
        auto thread = std::make_shared<LongThread>(95);
        LongThread::script(f.server, thread);
        f.open(f.params(), size.width(), size.height());
        // Only the first page is loaded at this point, so the reply will land on a page the screen
        // has not asked for yet.
        WAIT_FOR(f.state().thread().size() == LongThread::kPageSize && f.settled());
        settleLayouts();
        f.reply()->setText(QStringLiteral("پاسخ آخر"));
        auto *send = f.screen->findChild<PanelActionButton *>(QStringLiteral("ticketReplySend"));
        QTest::mouseClick(send, Qt::LeftButton);
        // The wait needs all three: the reply sent, the loading ended, and all 96 messages in.
        // Between two pages the screen may not be loading for a moment.
        WAIT_FOR(!f.state().isSendingReply() && f.settled() && f.state().thread().size() == 96);
        settleLayouts();
        QVERIFY(TestTasks::settle());
        QCOMPARE(thread->size(), 96);
        // Following the end must ask for the third page once, not again for each change of the
        // scroll range.
        QCOMPARE(f.countWithQuery("/getTicket", "page", "3"), 1);
        QCOMPARE(f.state().threadNotice(), std::optional<QString>(QStringLiteral("پاسخ شما ثبت شد.")));
        auto *notice = f.screen->findChild<QLabel *>(QStringLiteral("ticketNotice"));
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("پاسخ شما ثبت شد."));
        auto *page = f.screen->findChild<QScrollArea *>(QStringLiteral("ticketPanes"))->viewport();
        // The notice is mapped into the viewport's coordinates and must lie in it whole.
        // isVisible() alone would also hold for a label scrolled out of sight.
        QVERIFY(page->rect().contains(QRect(notice->mapTo(page, QPoint(0, 0)), notice->size())));
        // The reply, the thread's last message, is on view in the thread.
        QScrollBar *bar = f.threadBar();
        // The bar must stand at the end of the final range, after the added pages have made it
        // longer.
        QCOMPARE(bar->value(), bar->maximum());
        auto *threadView = f.screen->findChild<QScrollArea *>(QStringLiteral("ticketThread"))->viewport();
        auto *reply = f.screen->findChild<QWidget *>(QStringLiteral("ticketMessage96"));
        QVERIFY(reply && reply->isVisible());
        const QRect replyInView(reply->mapTo(threadView, QPoint(0, 0)), reply->size());
        QVERIFY2(threadView->rect().contains(replyInView),
                 qPrintable(QStringLiteral("reply at %1,%2 in a view of %3")
                                .arg(replyInView.top())
                                .arg(replyInView.bottom())
                                .arg(threadView->height())));
    }

    void statusDecidesTheReplyRow_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("replyRow");
        // Of the three, only status 4 closes the thread. A status the screen doesn't know still
        // allows a reply and gets a label of its own.
        QTest::newRow("closed") << 4 << QStringLiteral("بسته شده") << false;
        QTest::newRow("answered") << 3 << QStringLiteral("پاسخ داده شده") << true;
        QTest::newRow("unknown 7") << 7 << QStringLiteral("نامشخص") << true;
    }
    void statusDecidesTheReplyRow()
    {
        QFETCH(int, status);
        QFETCH(QString, label);
        QFETCH(bool, replyRow);
        Fixture f;
        // The ticket is the only one in the list, so it is selected by itself and its status shows
        // in the thread's header.
        f.server.script("GET", "/tickets", {Reply::json(200, toBytes(tickets(1, 1, status)))});
        f.server.script("GET", "/getTicket", {Reply::json(200, toBytes(messages(1, 1, 1)))});
        f.open(f.params());
        WAIT_FOR(f.state().thread().size() == 1 && f.settled());
        auto *badge = f.screen->findChild<PanelInlineBadge *>(QStringLiteral("ticketThreadStatus"));
        QCOMPARE(badge->accessibleName(), label);
        QCOMPARE(f.screen->findChild<PanelTextField *>(QStringLiteral("ticketReply"))->isVisible(), replyRow);
        // The closed notice and the reply field take turns: exactly one of them is visible for any
        // of these rows.
        QCOMPARE(f.screen->findChild<QWidget *>(QStringLiteral("ticketClosedNotice"))->isVisible(), !replyRow);
        // An unknown status is lettered in the muted tone (the known ones have their own colour).
        QCOMPARE(pixelsOfColor(badge, AppTheme::Colors::panelText) > 0, status == 7);
    }

    void serverTextIsPlainAndEachParagraphKeepsItsDirection()
    {
        Fixture f;
        f.server.script("GET", "/tickets",
                        {Reply::json(200, toBytes(boost::json::array{ticket(1, 1, "<b>عنوان</b>")}))});
        // One message with a Persian and a Latin paragraph, with markup in the second. The line
        // break is what splits it in two.
        f.server.script(
            "GET", "/getTicket",
            {Reply::json(200,
                         toBytes(boost::json::array{boost::json::object{
                             {"id", 1}, {"message", "سلام دوست من\nHello <i>there</i>"}, {"user_id", 1}}}))});
        f.open(f.params());
        WAIT_FOR(f.state().thread().size() == 1 && f.settled());
        auto *title = f.screen->findChild<PanelParagraphs *>(QStringLiteral("ticketThreadTitle"));
        // The tags must come through as characters. Had the title been read as rich text, they
        // would be gone and the word set in bold.
        QCOMPARE(title->accessibleName(), QStringLiteral("<b>عنوان</b>"));
        auto *text = f.screen->findChild<PanelParagraphs *>(QStringLiteral("ticketMessageText"));
        QCOMPARE(text->accessibleName(), QStringLiteral("سلام دوست من\nHello <i>there</i>"));
        // The Persian line is laid out right to left and the Latin one left to right (which puts
        // the closing ">" at its right end), both at the right edge.
        const QString persian = QStringLiteral("سلام دوست من");
        const QString latin = QStringLiteral("Hello <i>there</i>");
        const QImage shown = paintedAlone(text);
        // Compared as a picture, since the direction of each paragraph doesn't show in the text
        // itself.
        QCOMPARE(shown,
                 paragraphsDrawn({{persian, Qt::RightToLeft}, {latin, Qt::LeftToRight}}, text->font(),
                                 AppTheme::Colors::text, text->size()));
        // The counterpart to the match above: with the Latin line laid out right to left, the
        // closing ">" moves to its left end. If both drawings were equal, the match would say
        // nothing about direction.
        QVERIFY(shown
                != paragraphsDrawn({{persian, Qt::RightToLeft}, {latin, Qt::RightToLeft}}, text->font(),
                                   AppTheme::Colors::text, text->size()));
    }

    void emptyPageWithMessageShowsTheMessage_data() { addEmptyPageRows(); }
    void emptyPageWithMessageShowsTheMessage()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        Fixture f;
        // The first answer is the empty page of the row, the second is for the retry, which must
        // then find one ticket.
        f.server.script("GET", "/tickets", {Reply::json(200, body), Reply::json(200, toBytes(tickets(1, 1)))});
        f.server.script("GET", "/getTicket", {Reply::json(200, "[]")});
        f.open(f.params());
        WAIT_FOR(f.server.count("/tickets") == 1 && f.settled());
        // A row without a message is a plain empty list, which has no retry to test, so the case
        // ends in this branch.
        if (message.isEmpty()) {
            // Both panes say that there is nothing yet.
            QStringList shown;
            // Hidden views are skipped, as they may still carry a message that the user doesn't
            // see.
            for (auto *view : f.screen->findChildren<StateView *>())
                if (view->isVisible())
                    shown << view->message();
            QVERIFY(shown.contains(QStringLiteral("هنوز تیکتی برای این حساب ثبت نشده است.")));
            QVERIFY(
                shown.contains(QStringLiteral("از ستون سمت راست یک تیکت را انتخاب کن تا مکالمه آن نمایش داده شود.")));
            return;
        }
        StateView *state = nullptr;
        // The view is looked up again on every poll, because it may not exist yet or may be
        // replaced while the screen changes state.
        WAIT_FOR_CALL([&] {
            state = f.screen->findChild<StateView *>();
            return state && state->isVisible();
        });
        QCOMPARE(state->message(), message);
        QCOMPARE(state->actionButton()->text(), QStringLiteral("تلاش دوباره"));
        // The retry must load the list again through the same path as the first time, which gives
        // the scripted ticket.
        QTest::mouseClick(state->actionButton(), Qt::LeftButton);
        WAIT_FOR(f.state().tickets().size() == 1 && f.settled());
    }

    // The two rows lie on either side of the limit: 1180 itself still counts as wide, 1179 is
    // stacked.
    void panesStackBelow1180_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("1180") << 1180 << true;
        QTest::newRow("1179") << 1179 << false;
    }
    void panesStackBelow1180()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        Fixture f;
        scriptDefault(f.server);
        f.open(f.params(), width);
        WAIT_FOR(f.state().thread().size() == 2 && f.settled());
        QCOMPARE(ticketPanesSideBySide(f.screen), wide);
        QWidget *list = f.screen->findChild<QWidget *>(QStringLiteral("ticketListPane"));
        QWidget *thread = f.screen->findChild<QWidget *>(QStringLiteral("ticketThreadPane"));
        if (wide) {
            // Side by side the list keeps its fixed width, and the thread takes what is left.
            QCOMPARE(list->width(), TicketSupportDesktopScreen::kTicketPaneWidth);
            QVERIFY(list->geometry().right() < thread->geometry().left());
            // Side by side the panes fill the view: the page itself does not scroll.
            auto *page = f.screen->findChild<QScrollArea *>(QStringLiteral("ticketPanes"));
            QVERIFY(page);
            QCOMPARE(page->verticalScrollBar()->maximum(), 0);
        } else {
            // Stacked, the list stands above the thread, with no overlap between the two.
            QVERIFY(list->geometry().bottom() < thread->geometry().top());
        }
    }

    // In the home shell the sidebar widened over the page narrows it (1228 to 1056 px in a 1300 px
    // window) without restacking its panes: the form is the one of the width at rest.
    void widenedSidebarKeepsTheForm()
    {
        const double scale = Motion::durationScale();
        Motion::setDurationScale(0);
        // The guard puts the scale back even when a failed check returns early, so that later
        // cases don't inherit this one's setting.
        const auto restore = qScopeGuard([scale] { Motion::setDurationScale(scale); });
        // Server and API service are declared before the frame, so they are still there while the
        // frame and its screen are destroyed.
        ScriptedServer server;
        scriptDefault(server);
        DesktopApiService api;
        TicketSupportParams p;
        p.context.apiBase = server.baseUrl();
        p.context.api = &api;
        p.context.session = kUser;
        auto *screen = new TicketSupportDesktopScreen(std::move(p));
        RightSidebarParams side;
        // The sidebar's actions are given empty callbacks; only its width matters here.
        side.onSelected = [](Section) {};
        side.onOpenAccount = [] {};
        side.onEasyLogin = [] {};
        side.onOpenPlaySettings = [] {};
        side.onVersionTap = [] {};
        SidebarFrame frame(SidebarInsets::homeShell(), screen, new RightSidebar(side));
        frame.setLayoutDirection(Qt::RightToLeft);
        frame.resize(1300, 900);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        WAIT_FOR(screen->state().thread().size() == 2 && !screen->state().isLoading());
        // Checked before widening: at 1228 px the screen is above 1180 and the panes stand side by
        // side in their own right.
        QCOMPARE(screen->width(), 1228);
        QVERIFY(ticketPanesSideBySide(screen));

        frame.setExpanded(true);
        // 172 px narrower and under 1180, where a screen opened at this width would stack. The
        // form has to come from the width at rest instead.
        QCOMPARE(screen->width(), 1056);
        QVERIFY(ticketPanesSideBySide(screen));
        frame.setExpanded(false);
        // Closing the sidebar must give back the full width, again without a change of form.
        QCOMPARE(screen->width(), 1228);
        QVERIFY(ticketPanesSideBySide(screen));
    }

    // Stacked, neither pane is cut to a sliver: the list shows whole tickets, as many as one view
    // holds, the thread its messages, and the page scrolls to bring each pane wholly into view; a
    // wheel turned over the list at its end goes on to scroll the page.
    void stackedPanesShowTheirContent_data()
    {
        QTest::addColumn<int>("height"); // the screen's, as the user panel gives it
        QTest::addColumn<int>("ticketCount");
        QTest::addColumn<int>("messageCount");
        QTest::addColumn<int>("wholeTickets"); // at least, at once
        QTest::addColumn<int>("wholeMessages"); // at least, at once
        QTest::newRow("the panel at 1280x800") << 490 << 6 << 6 << 2 << 3;
        QTest::newRow("short, a full page and a long thread") << 420 << 18 << 30 << 2 << 2;
        QTest::newRow("tall: everything in one view") << 1400 << 3 << 3 << 3 << 3;
    }
    void stackedPanesShowTheirContent()
    {
        QFETCH(int, height);
        QFETCH(int, ticketCount);
        QFETCH(int, messageCount);
        QFETCH(int, wholeTickets);
        QFETCH(int, wholeMessages);
        Fixture f;
        f.server.handle("GET", "/tickets", [ticketCount](const ScriptedServer::Request &r) {
            // Only page 1 has rows and later pages are empty. A full page of 18 may therefore ask
            // for more without changing the counts the case relies on.
            const bool first = r.queryValue(QStringLiteral("page")) == QLatin1String("1");
            return Reply::json(
                200, toBytes(boost::json::object{{"data", first ? tickets(1, ticketCount) : boost::json::array()}}));
        });
        f.server.handle("GET", "/getTicket", [messageCount](const ScriptedServer::Request &r) {
            const bool first = r.queryValue(QStringLiteral("page")) == QLatin1String("1");
            return Reply::json(
                200,
                toBytes(boost::json::object{{"data", first ? messages(1, messageCount, 1) : boost::json::array()}}));
        });
        // The width stays at 1000 px for every row, which is the stacked form; only the height
        // changes.
        f.open(f.params(), 1000, height);
        WAIT_FOR(int(f.state().thread().size()) == messageCount && f.settled());
        settleLayouts();
        QVERIFY(!ticketPanesSideBySide(f.screen));
        auto *listArea = f.screen->findChild<QScrollArea *>(QStringLiteral("ticketList"));
        auto *threadArea = f.screen->findChild<QScrollArea *>(QStringLiteral("ticketThread"));
        QWidget *list = f.screen->findChild<QWidget *>(QStringLiteral("ticketListPane"));
        QWidget *thread = f.screen->findChild<QWidget *>(QStringLiteral("ticketThreadPane"));
        QVERIFY(list->geometry().bottom() < thread->geometry().top());
        // Only rows that lie wholly in the view are counted, so one cut off at the edge doesn't
        // help. The pattern keeps other named widgets of the list out.
        QVERIFY2(wholeInView(listArea, QStringLiteral("^ticketRow\\d+$")) >= wholeTickets,
                 qPrintable(QString::number(listArea->viewport()->height())));
        QVERIFY2(wholeInView(threadArea, QStringLiteral("^ticketMessage\\d+$")) >= wholeMessages,
                 qPrintable(QString::number(threadArea->viewport()->height())));
        // Each pane fits in the page's view, to be scrolled wholly into it.
        auto *page = f.screen->findChild<QScrollArea *>(QStringLiteral("ticketPanes"));
        QVERIFY(page);
        const int view = page->viewport()->height();
        // A pane taller than the page's view could never be seen whole, however far the page is
        // scrolled.
        QVERIFY2(list->height() <= view && thread->height() <= view,
                 qPrintable(QStringLiteral("%1, %2 in %3").arg(list->height()).arg(thread->height()).arg(view)));
        QScrollBar *pageBar = page->verticalScrollBar();
        // Only the tall row gets here, with 3 of 3 tickets and 3 of 3 messages in view. In the
        // others, 6 or 18 tickets exceed the 2 asked for.
        if (ticketCount <= wholeTickets && messageCount <= wholeMessages) {
            // All of it at once: nothing scrolls.
            QCOMPARE(pageBar->maximum(), 0);
            QCOMPARE(listArea->verticalScrollBar()->maximum(), 0);
            QCOMPARE(threadArea->verticalScrollBar()->maximum(), 0);
            return;
        }
        // Scrolled to its end, the page shows the whole thread pane, its reply box included.
        pageBar->setValue(pageBar->maximum());
        const QRect threadInView(thread->mapTo(page->viewport(), QPoint(0, 0)), thread->size());
        QVERIFY(page->viewport()->rect().contains(threadInView));
        // Back to the top, so that any later movement of the page comes from the wheel alone.
        pageBar->setValue(0);
        // The wheel over the list scrolls the list to its end, then the page.
        QScrollBar *listBar = listArea->verticalScrollBar();
        // The cap of 200 notches ends the loop when the list doesn't move; the comparison after it
        // then fails instead of the case hanging.
        for (int i = 0; i < 200 && listBar->value() < listBar->maximum(); ++i)
            wheelDown(listArea->viewport());
        QCOMPARE(listBar->value(), listBar->maximum());
        // The page must not have moved while the list still had room. Only the next notch, with
        // the list at its end, is passed on to it.
        QCOMPARE(pageBar->value(), 0);
        wheelDown(listArea->viewport());
        QVERIFY(pageBar->value() > 0);
    }

    // Stacked, the thread of a ticket the user picks is brought into view below the list.
    void stackedPickShowsTheThread()
    {
        Fixture f;
        scriptDefault(f.server);
        f.open(f.params(), 1000, 490);
        WAIT_FOR(f.state().thread().size() == 2 && f.settled());
        settleLayouts();
        auto *page = f.screen->findChild<QScrollArea *>(QStringLiteral("ticketPanes"));
        QVERIFY(page);
        QWidget *thread = f.screen->findChild<QWidget *>(QStringLiteral("ticketThreadPane"));
        // Measured anew at each call, since the page scrolls and the pane may change size between
        // calls. The pane has to lie in the view as a whole.
        const auto threadInView = [&] {
            return page->viewport()->rect().contains(
                QRect(thread->mapTo(page->viewport(), QPoint(0, 0)), thread->size()));
        };
        QCOMPARE(page->verticalScrollBar()->value(), 0);
        // The starting point has to be out of view, or the check after the click would pass
        // without any scrolling.
        QVERIFY(!threadInView());
        QTest::mouseClick(f.screen->findChild<QWidget *>(QStringLiteral("ticketRow2")), Qt::LeftButton);
        QCOMPARE(f.state().selectedTicketId(), std::optional<qint64>(2));
        // Checked right after the click, before waiting for the new thread, so the page must
        // scroll at the pick itself and not when the messages come.
        QVERIFY(threadInView());
        WAIT_FOR(f.state().thread().size() == 2 && f.settled());
        settleLayouts();
        // The messages can change the pane's size, so it must still be wholly in view once they
        // are laid out.
        QVERIFY(threadInView());
    }

    // Follows the dialog through its whole life: two refusals by its own rules, one by the server,
    // then an accepted ticket that closes it and reloads the list behind it.
    void createDialog()
    {
        Fixture f;
        scriptDefault(f.server);
        // Only tickets that pass the dialog's own checks use up an answer: first the refusal, then
        // the acceptance.
        f.server.script("POST", "/sendTickets",
                        {Reply::json(200, R"({"flag":false})"), Reply::json(200, R"({"flag":true,"message":"ok"})")});
        f.server.script("POST", "/ResponseTicket", {Reply::json(200, R"({"flag":true})")});
        f.open(f.params());
        WAIT_FOR(f.state().thread().size() == 2 && f.settled());
        // The fourth ticket is picked because a reload that lost the selection and fell back to
        // the first would go unnoticed with ticket 1.
        f.state().selectTicket(f.state().tickets()[3]);
        WAIT_FOR(f.settled());
        // A reply's outcome stands under the thread until the next action.
        f.reply()->setText(QStringLiteral("پاسخ کامل"));
        TestTasks::run(f.state().submitReply());
        auto *notice = f.screen->findChild<QLabel *>(QStringLiteral("ticketNotice"));
        QVERIFY(notice->isVisible());
        bool answered = false;
        f.screen->findChild<PanelActionButton *>(QStringLiteral("ticketCreateButton"))->click();
        OverlayHost *host = OverlayHost::of(f.screen);
        // Opening goes through the overlay host of the screen's window, so the case waits for it
        // to appear there before taking its content.
        WAIT_FOR(OverlayView::openCount(host) == 1);
        auto *dialog = qobject_cast<CreateTicketDialog *>(OverlayView::topContent(host));
        QVERIFY(dialog);
        QCOMPARE(dialog->state().department(), 1);
        QVERIFY(dialog->width() <= CreateTicketDialog::kMaxWidth);

        // Validation: the title first, then the text.
        field(dialog, "createTicketTitle")->setText(QStringLiteral(" ab "));
        field(dialog, "createTicketText")->setText(QStringLiteral("short"));
        TestTasks::run(dialog->state().submit());
        QCOMPARE(dialog->state().notice(),
                 std::optional<QString>(QStringLiteral("عنوان تیکت باید حداقل ۳ کاراکتر باشد.")));
        field(dialog, "createTicketTitle")->setText(QStringLiteral(" abc "));
        // Now the title passes with exactly 3 characters and the text fails: 9 are left after
        // trimming. The 10 used in the next step are enough.
        field(dialog, "createTicketText")->setText(QStringLiteral(" 123456789 "));
        TestTasks::run(dialog->state().submit());
        QCOMPARE(dialog->state().notice(),
                 std::optional<QString>(QStringLiteral("متن پیام را کمی کامل\u200Cتر بنویس.")));
        // Neither refusal may have reached the server.
        QCOMPARE(f.server.count("/sendTickets"), 0);

        // A refusal without a message, in red; the fields keep their text.
        field(dialog, "createTicketText")->setText(QStringLiteral(" 1234567890 "));
        TestTasks::run(dialog->state().submit());
        QCOMPARE(dialog->state().notice(), std::optional<QString>(QStringLiteral("ارسال تیکت ناموفق بود.")));
        QCOMPARE(noticeColor(dialog), AppTheme::Colors::statusError);
        // The request carries the trimmed values and department 1, the one chosen when the dialog
        // opened.
        const auto sent = boost::json::parse(f.server.requestsTo("/sendTickets")[0].body.toStdString()).as_object();
        QCOMPARE(sent.at("depart").to_number<int>(), 1);
        QVERIFY(sent.at("titleTicket") == "abc");
        QVERIFY(sent.at("textTicket") == "1234567890");
        // Trimming happens on what is sent, so after a refusal the user finds the title as typed.
        QCOMPARE(field(dialog, "createTicketTitle")->text(), QStringLiteral(" abc "));

        // Accepted: the dialog closes and the list reloads; the selection stays.
        dialog->findChild<QAbstractButton *>(QStringLiteral("createTicketDepartment2"))->click();
        // Counted just before the submit, so that exactly one load of the list can be put down to
        // the new ticket.
        const int listLoads = f.server.count("/tickets");
        TestTasks::run(dialog->state().submit());
        WAIT_FOR(OverlayView::openCount(host) == 0 && f.server.count("/tickets") == listLoads + 1 && f.settled());
        // The second request must carry the department clicked above, not the one sent with the
        // refused attempt.
        QCOMPARE(
            boost::json::parse(f.server.requestsTo("/sendTickets")[1].body.toStdString()).at("depart").to_number<int>(),
            2);
        QCOMPARE(f.state().selectedTicketId(), std::optional<qint64>(4));
        // The new ticket is the latest action: the reply's outcome has gone from under the thread.
        QCOMPARE(f.state().threadNotice(), std::optional<QString>());
        QVERIFY(!notice->isVisible());
        // The thread of the selected ticket is still there in full, as only the list was loaded
        // again.
        QCOMPARE(f.state().thread().size(), 2);
        Q_UNUSED(answered);
    }

    // A created ticket reloads the list behind what is shown: the list and the thread stay on
    // view meanwhile (no spinner in their place), and both keep where the user had scrolled them.
    void creatingATicketKeepsWhatIsShown()
    {
        Fixture f;
        auto hold = std::make_shared<ReplyHold>();
        // Atomic, so the count holds whichever thread runs the handler.
        auto lists = std::make_shared<std::atomic<int>>(0);
        f.server.handle("GET", "/tickets", [hold, lists](const ScriptedServer::Request &r) {
            const Reply page = Reply::json(200, toBytes(boost::json::object{{"data", tickets(1, 18)}}));
            // Load 1 fills the screen at the start, load 2 is the reload after the ticket and
            // waits for the hold. Both give the same 18 tickets, so the rows can't move because of
            // their content.
            return ++*lists == 2 ? ReplyHold::answer(hold, page)(r) : page;
        });
        f.server.handle("GET", "/getTicket", [](const ScriptedServer::Request &r) {
            const int page = r.queryValue(QStringLiteral("page")).toInt();
            // 40 messages on the first page and none after it: enough to scroll, with no later
            // page that could shift the thread.
            return Reply::json(200, toBytes(page == 1 ? messages(1, 40, 1) : boost::json::array()));
        });
        f.server.script("POST", "/sendTickets", {Reply::json(200, R"({"flag":true})")});
        f.open(f.params());
        WAIT_FOR(f.state().tickets().size() == 18 && f.state().thread().size() == 40 && f.settled());
        settleLayouts();
        QScrollBar *ticketBar = f.ticketBar();
        QScrollBar *threadBar = f.threadBar();
        // Both ranges must exceed the 150 set next, or the bars would be clamped and the positions
        // compared later would say little.
        QVERIFY(ticketBar->maximum() > 200 && threadBar->maximum() > 200);
        ticketBar->setValue(150);
        threadBar->setValue(150);
        QVERIFY(TestTasks::settle());
        // Read back after settling instead of assuming 150, so that the comparison is with where
        // the bars really came to rest.
        const int listAt = ticketBar->value();
        const int threadAt = threadBar->value();

        f.screen->findChild<PanelActionButton *>(QStringLiteral("ticketCreateButton"))->click();
        OverlayHost *host = OverlayHost::of(f.screen);
        WAIT_FOR(OverlayView::openCount(host) == 1);
        auto *dialog = qobject_cast<CreateTicketDialog *>(OverlayView::topContent(host));
        QVERIFY(dialog);
        field(dialog, "createTicketTitle")->setText(QStringLiteral("عنوان کامل"));
        field(dialog, "createTicketText")->setText(QStringLiteral("متن کامل یک درخواست"));
        // Sent through the button as a user would, so the dialog's own handling starts the reload
        // and not a direct call from the case.
        dialog->findChild<PanelActionButton *>(QStringLiteral("createTicketSend"))->click();
        WAIT_FOR(hold->arrived() == 1);
        settleLayouts();
        QVERIFY(f.screen->findChild<QWidget *>(QStringLiteral("ticketRow1"))->isVisible());
        QVERIFY(f.screen->findChild<QWidget *>(QStringLiteral("ticketMessage1"))->isVisible());
        for (auto *state : f.screen->findChildren<StateView *>())
            QVERIFY(!state->isVisible());
        // First check of the positions, with the reload still open. Clearing the list or thread
        // for the time of the load would have thrown the bars back to 0.
        QCOMPARE(ticketBar->value(), listAt);
        QCOMPARE(threadBar->value(), threadAt);

        hold->open();
        // The refresh flag must have fallen too, so the last check is made with the new list in
        // place and the reload wholly over.
        WAIT_FOR(f.server.count("/tickets") == 2 && f.settled() && !f.state().refreshingAfterCreate());
        settleLayouts();
        QVERIFY(f.screen->findChild<QWidget *>(QStringLiteral("ticketRow1"))->isVisible());
        QCOMPARE(f.state().selectedTicketId(), std::optional<qint64>(1));
        // Second check: putting in the reloaded rows must not move either bar.
        QCOMPARE(ticketBar->value(), listAt);
        QCOMPARE(threadBar->value(), threadAt);
    }

    void dialogWhileSendingAndBarrier()
    {
        Fixture f;
        scriptDefault(f.server);
        Reply slow = Reply::json(200, R"({"flag":true})");
        // The delay keeps the ticket on its way long enough to look at the dialog in that state.
        slow.delayBeforeHead = 400ms;
        f.server.script("POST", "/sendTickets", {slow});
        f.open(f.params());
        WAIT_FOR(f.state().thread().size() == 2 && f.settled());
        f.screen->findChild<PanelActionButton *>(QStringLiteral("ticketCreateButton"))->click();
        OverlayHost *host = OverlayHost::of(f.screen);
        WAIT_FOR(OverlayView::openCount(host) == 1);
        auto *dialog = qobject_cast<CreateTicketDialog *>(OverlayView::topContent(host));
        field(dialog, "createTicketTitle")->setText(QStringLiteral("عنوان کامل"));
        field(dialog, "createTicketText")->setText(QStringLiteral("متن کامل یک درخواست"));
        dialog->findChild<PanelActionButton *>(QStringLiteral("createTicketSend"))->click();
        // Read straight after the click with no wait between, so sending must be set before the
        // click handler returns. Otherwise a second click could send the ticket twice.
        QVERIFY(dialog->state().isSending());
        QCOMPARE(dialog->state().notice(), std::optional<QString>(QStringLiteral("در حال ارسال تیکت...")));
        QCOMPARE(noticeColor(dialog), AppTheme::Colors::statusWarning);
        // All three buttons are off while sending: one would post the ticket again, the other two
        // would close the dialog before its answer is in.
        QVERIFY(!dialog->findChild<PanelActionButton *>(QStringLiteral("createTicketSend"))->isEnabled());
        QVERIFY(!dialog->findChild<PanelActionButton *>(QStringLiteral("createTicketCancel"))->isEnabled());
        QVERIFY(!dialog->findChild<QAbstractButton *>(QStringLiteral("createTicketClose"))->isEnabled());
        QCOMPARE(dialog->findChild<PanelActionButton *>(QStringLiteral("createTicketSend"))->text(),
                 QStringLiteral("در حال ارسال..."));

        // The backdrop leaves it open while the ticket is on its way; its answer closes it and
        // the list loads again.
        const int listLoads = f.server.count("/tickets");
        // The host must report that nothing was dismissed. The dialog then closes by itself when
        // the delayed answer comes.
        QVERIFY(!host->dismissTop());
        WAIT_FOR(OverlayView::openCount(host) == 0 && f.server.count("/tickets") == listLoads + 1);
        // Leaves time for a stray second post to arrive before the count is read.
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count("/sendTickets"), 1);
    }
};

// The screen and its dialog are widgets, so the generated main() has to create a QApplication,
// which also gives initTestCase() its qApp.
QTEST_MAIN(TestTicketSupportScreen)
#include "tst_ticket_support_screen.moc"
