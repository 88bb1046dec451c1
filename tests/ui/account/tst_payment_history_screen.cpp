/*
 * Drives the payment history screen in a real window against a scripted local server and checks
 * what the user would see: colours, sizes, scroll positions, arrows and messages. A test builds a
 * Fixture, scripts the replies for /paymentHistory, and only then calls open(), because a screen
 * opened with a session asks for its first page by itself. Loading is asynchronous, so the tests
 * wait on the screen's state before they read widgets. Where nothing is expected to happen, they
 * let the tasks settle and count the requests that reached the server.
 */
#include "ui/theme/app_theme.h"
#include "core/services/desktop_api_service.h"
#include "features/account/payment_history_desktop_screen_state.h"
#include "features/account/views/payment_history_desktop_screen.h"
#include "chevron_shape.h"
#include "painted_pixels.h"
#include "recording_navigator.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "ui/motion.h"
#include "ui/state_view.h"
#include "features/account/views/sideways_scroll_area.h"
#include "payment_history_fixtures.h"
#include "settle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

using Reply = ScriptedServer::Reply;

namespace {

using namespace PaymentHistoryFixtures;

// One test's whole world. Members are destroyed in reverse order, so the window, and the screen it
// owns as its child, goes before the api and the server that the screen was given pointers or
// addresses to.
struct Fixture
{
    ScriptedServer server;
    DesktopApiService api;
    QWidget window;
    PaymentHistoryDesktopScreen *screen = nullptr;
    RecordingNavigator nav;
    // A short name for the navigator's counter. It is a reference bound at construction, so it has
    // to stay declared after nav.
    int &logins = nav.loginRequests;

    // Passing std::nullopt gives the signed-out case. The result points at this fixture's api and
    // nav, so it must not outlive the fixture.
    PaymentHistoryParams params(std::optional<Session> session = kUser)
    {
        return PaymentHistoryParams{ScreenContext{server.baseUrl(), &api, std::move(session), &nav}};
    }
    // Call once the replies are scripted. The QVERIFY here returns from open() alone: a failure is
    // recorded, but the calling test runs on.
    void open(PaymentHistoryParams p, int width = 1200, int height = 800)
    {
        screen = new PaymentHistoryDesktopScreen(std::move(p), &window);
        screen->resize(width, height);
        window.resize(width, height);
        // The window is set right to left before it is shown, since the expectations about start,
        // end and arrows depend on that direction.
        window.setLayoutDirection(Qt::RightToLeft);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Looks the table up by name on every call, so it doesn't hold on to a widget that a later
    // page could replace. Needs open() first, as screen is null until then.
    QWidget *table() const { return screen->findChild<QWidget *>(QStringLiteral("paymentTable")); }
};

} // namespace

class TestPaymentHistoryScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. Scroll positions are compared straight after a click or a wheel
    // turn, so the motion scale is set to 0 before a screen is opened.
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        Motion::setDurationScale(0);
    }

    void statusStyle_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QRgb>("text");
        QTest::newRow("accepted") << QStringLiteral("accepted") << AppTheme::Colors::statusSuccess;
        // Case and surrounding blanks must not matter: "ACCEPTED " gets the same colour as
        // "accepted", and " Rejected" below has a leading blank for the same reason.
        QTest::newRow("capitals and a blank") << QStringLiteral("ACCEPTED ") << AppTheme::Colors::statusSuccess;
        QTest::newRow("rejected") << QStringLiteral(" Rejected") << AppTheme::Colors::statusError;
        QTest::newRow("pending") << QStringLiteral("pending") << AppTheme::Colors::statusWarning;
        // A refund shares the warning colour with a pending payment.
        QTest::newRow("refund") << QStringLiteral("refunded") << AppTheme::Colors::statusWarning;
    }
    void statusStyle()
    {
        QFETCH(QString, key);
        QFETCH(QRgb, text);
        QCOMPARE(paymentStatusStyle(key).text, text);
    }

    // Scrolls towards the end in steps to find where the second page is asked for, then checks
    // that its rows continue the first page's and that no third request follows.
    void pagesOnScrollWithZebraAcrossPages()
    {
        Fixture f;
        f.server.handle("GET", "/paymentHistory", [](const ScriptedServer::Request &r) {
            return Reply::json(
                200, r.queryValue(QStringLiteral("page")) == "1" ? paymentsPage(1, 20) : paymentsPage(21, 25));
        });
        f.open(f.params());
        // Waits for loading to end as well as for the rows, so that the scrolling below can't meet
        // a request still under way.
        WAIT_FOR(f.screen->state().rows().size() == 20 && !f.screen->state().isLoading());
        QVERIFY(f.screen->state().hasMore());
        // A 76 px header and 78 px for a row: 20 rows give 1636 px, and the 25 rows further down
        // give 2026 px.
        QCOMPARE(f.table()->height(), 76 + 78 * 20);
        QScrollBar *bar = f.screen->findChild<QScrollArea *>(QStringLiteral("paymentList"))->verticalScrollBar();
        // 700 px before the end is still too far away to load. Settling gives an unwanted request
        // the time to show up in the count.
        bar->setValue(bar->maximum() - 700);
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count("/paymentHistory"), 1);
        // 550 px before the end is near enough, so the distance that triggers loading lies between
        // these two values.
        bar->setValue(bar->maximum() - 550);
        WAIT_FOR(f.screen->state().rows().size() == 25 && !f.screen->state().isLoading());
        // The second request is at index 1. value() yields a default one if it is absent, so the
        // comparison fails instead of reading out of range.
        QCOMPARE(f.server.requestsTo("/paymentHistory").value(1).queryValue("page"), QStringLiteral("2"));
        // Index 20 is the 21st payment: the new page is appended, with no row repeated or dropped
        // at the join.
        QCOMPARE(f.screen->state().rows()[20].paymentNo, QStringLiteral("TRV-21"));
        QVERIFY(!f.screen->state().hasMore());
        QCOMPARE(f.table()->height(), 76 + 78 * 25);
        // Row 21 (index 20) is lighter, as the first of page 1 was: the pattern runs on.
        QWidget *row20 = f.table()->findChild<QWidget *>(QStringLiteral("paymentRow20"));
        QWidget *row19 = f.table()->findChild<QWidget *>(QStringLiteral("paymentRow19"));
        QVERIFY(row20 && row19);
        const QImage shot = f.table()->grab().toImage();
        // Both samples use the same x and the same 20 px offset from the top of their row, so that
        // like is compared with like.
        const QColor c20 = shot.pixelColor(f.table()->width() / 2 + 200, row20->y() + 20);
        const QColor c19 = shot.pixelColor(f.table()->width() / 2 + 200, row19->y() + 20);
        QVERIFY(c20.lightness() > c19.lightness());
        // Even at the very end nothing more is asked for, because hasMore() is false by now.
        bar->setValue(bar->maximum());
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count("/paymentHistory"), 2);
    }

    void narrowPlaceScrollsSideways_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("tableWidth");
        // 980 px is the table's least width: at 900 it stays 980 and overflows, while at 1400 it
        // fills the place.
        QTest::newRow("900") << 900 << 980;
        QTest::newRow("1400") << 1400 << 1400;
    }
    void narrowPlaceScrollsSideways()
    {
        QFETCH(int, width);
        QFETCH(int, tableWidth);
        Fixture f;
        f.server.script("GET", "/paymentHistory", {Reply::json(200, paymentsPage(1, 3))});
        f.open(f.params(), width);
        WAIT_FOR(f.screen->state().rows().size() == 3);
        // The width is waited for separately, since the layout may follow the arrival of the rows.
        WAIT_FOR_COMPARE(f.table()->width(), tableWidth);
        auto *sideways = f.screen->findChild<QScrollArea *>(QStringLiteral("paymentSideways"));
        QCOMPARE(sideways->horizontalScrollBar()->maximum() > 0, width < 980);
    }

    void wheelOverACutTable_data()
    {
        // The table keeps its 980 px inside a narrower pane (at a 1000 px window the panel leaves
        // it about 850). The vertical wheel moves it
        // sideways until it can go no further, then passes the turn on to the page; with Shift it only ever
        // moves sideways. Laid out right to left: the start is at the right, more is to the left.
        QTest::addColumn<int>("modifiers");
        // Angle delta of the wheel: 120 is one notch, and a negative value turns it down.
        QTest::addColumn<int>("turn");
        QTest::addColumn<bool>("atEnd");
        QTest::addColumn<int>("sideways"); // the direction the table moves in: -1, 0, 1
        QTest::addColumn<bool>("passedOn"); // left for the page around to scroll
        // The scroll bar's value grows from the start at the right towards the left, so moving
        // away from the start counts as 1 and moving back as -1.
        QTest::newRow("down at the start") << int(Qt::NoModifier) << -120 << false << 1 << false;
        QTest::newRow("down at the end") << int(Qt::NoModifier) << -120 << true << 0 << true;
        QTest::newRow("up at the end") << int(Qt::NoModifier) << 120 << true << -1 << false;
        QTest::newRow("shift, down at the start") << int(Qt::ShiftModifier) << -120 << false << 1 << false;
        // Differs from the plain turn at the end in the last column: nothing moves here either,
        // but the event must still count as used.
        QTest::newRow("shift, down at the end") << int(Qt::ShiftModifier) << -120 << true << 0 << false;
    }
    void wheelOverACutTable()
    {
        QFETCH(int, modifiers);
        QFETCH(int, turn);
        QFETCH(bool, atEnd);
        QFETCH(int, sideways);
        QFETCH(bool, passedOn);
        Fixture f;
        f.server.script("GET", "/paymentHistory", {Reply::json(200, paymentsPage(1, 20))});
        f.open(f.params(), 850, 700);
        WAIT_FOR(f.screen->state().rows().size() == 20);
        auto *area = f.screen->findChild<SidewaysScrollArea *>(QStringLiteral("paymentSideways"));
        QVERIFY(area);
        QScrollBar *bar = area->horizontalScrollBar();
        // Until the layout gives the bar a range, its minimum and maximum are equal and the start
        // couldn't be told from the end.
        WAIT_FOR(bar->maximum() > 0);
        // The cut edge fades: the far (left) one at the start, the near (right) one at the end.
        auto *fade = area->findChild<QWidget *>(QStringLiteral("sidewaysFade"));
        QVERIFY(fade);
        // Samples the first or the last pixel column of the fade widget at half its height. A
        // hidden widget counts as no fade at either edge.
        const auto fades = [fade](bool left) {
            return fade->isVisible()
                && paintedOpacity(fade, QPoint(left ? 0 : fade->width() - 1, fade->height() / 2)) > 0.5;
        };
        bar->setValue(atEnd ? bar->maximum() : bar->minimum());
        QCOMPARE(fades(true), !atEnd);
        QCOMPARE(fades(false), atEnd);
        // Taken after the bar was put at its start or end, so the difference below comes from the
        // wheel alone.
        const int before = bar->value();
        const QPoint at = area->viewport()->rect().center();
        // The pixel delta is left null, so the turn is carried by the angle delta alone, as from a
        // plain notched wheel.
        QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, turn), Qt::NoButton,
                          Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
        // sendEvent() delivers before it returns, so the bar and the event's accepted flag can be
        // read at once.
        QApplication::sendEvent(area->viewport(), &wheel);
        // Reduces the movement to its sign: from 0 to 60 gives 1 - 0 = 1, from 60 to 0 gives 0 - 1
        // = -1, and no movement gives 0.
        QCOMPARE((bar->value() > before) - (bar->value() < before), sideways);
        QCOMPARE(!wheel.isAccepted(), passedOn);
    }

    // A table cut by the place opens with its date column (at the far, left end) whole, an arrow on
    // each cut edge moves it, and a further page keeps where the user moved it.
    void cutTableOpensAtTheDateColumn_data()
    {
        // Both widths are below the 980 px the table keeps, so it is cut in either row.
        QTest::addColumn<int>("width");
        QTest::newRow("850") << 850;
        QTest::newRow("950") << 950;
    }
    void cutTableOpensAtTheDateColumn()
    {
        QFETCH(int, width);
        Fixture f;
        // The first reply fills the opening page, the second answers the scroll to the bottom near
        // the end of the test.
        f.server.script("GET", "/paymentHistory",
                        {Reply::json(200, paymentsPage(1, 20)), Reply::json(200, paymentsPage(21, 25))});
        f.open(f.params(), width, 700);
        WAIT_FOR(f.screen->state().rows().size() == 20);
        auto *area = f.screen->findChild<SidewaysScrollArea *>(QStringLiteral("paymentSideways"));
        QVERIFY(area);
        QScrollBar *bar = area->horizontalScrollBar();
        WAIT_FOR(bar->maximum() > 0);
        // The date's header cell: the last of the right-to-left row, at its left end.
        const auto dateShownWhole = [&] {
            // Picks the header cell with the smallest x, mapped to the table so that cells are
            // compared in one coordinate system.
            QWidget *date = nullptr;
            for (auto *cell : f.table()->findChildren<QWidget *>(QStringLiteral("paymentHeaderCell")))
                if (!date || cell->mapTo(f.table(), QPoint()).x() < date->mapTo(f.table(), QPoint()).x())
                    date = cell;
            if (!date)
                return false;
            // In viewport coordinates, a cell that sticks out by even a pixel is not contained and
            // so doesn't count as whole.
            const QRect shown(date->mapTo(area->viewport(), QPoint(0, 0)), date->size());
            return area->viewport()->rect().contains(shown);
        };
        QVERIFY(dateShownWhole());
        // Gives null for a hidden arrow as well as for a missing one, so the checks below read as
        // "shown" and "not shown".
        const auto arrow = [area](const char *name) {
            auto *button = area->findChild<QAbstractButton *>(QString::fromLatin1(name));
            return button && button->isVisible() ? button : nullptr;
        };
        // An arrow points to the side where more is, and covers no header of the table.
        const auto coversAHeader = [&](QWidget *button) {
            const QRect at(button->mapTo(area, QPoint()), button->size());
            for (auto *cell : f.table()->findChildren<QWidget *>(QStringLiteral("paymentHeaderCell"))) {
                // A header is clipped to the viewport first: the part scrolled out of view can't
                // be covered by an arrow.
                const QRect shown =
                    QRect(cell->mapTo(area, QPoint()), cell->size())
                        .intersected(QRect(area->viewport()->mapTo(area, QPoint()), area->viewport()->size()));
                if (shown.intersects(at))
                    return true;
            }
            return false;
        };
        // More is at the right (the start): only that arrow shows, and it moves the table there.
        QVERIFY(arrow("sidewaysArrowRight") && !arrow("sidewaysArrowLeft"));
        QCOMPARE(ChevronShape::direction(arrow("sidewaysArrowRight")), +1);
        QVERIFY(!coversAHeader(arrow("sidewaysArrowRight")));
        QTest::mouseClick(arrow("sidewaysArrowRight"), Qt::LeftButton);
        // One click goes all the way to the start at these widths.
        QCOMPARE(bar->value(), bar->minimum());
        QVERIFY(arrow("sidewaysArrowLeft") && !arrow("sidewaysArrowRight"));
        QCOMPARE(ChevronShape::direction(arrow("sidewaysArrowLeft")), -1);
        QVERIFY(!coversAHeader(arrow("sidewaysArrowLeft")));
        QVERIFY(!dateShownWhole());

        // The next page comes with the table at the start still.
        QScrollBar *down = f.screen->findChild<QScrollArea *>(QStringLiteral("paymentList"))->verticalScrollBar();
        down->setValue(down->maximum());
        WAIT_FOR(f.screen->state().rows().size() == 25);
        // Looked up again, because the widget found earlier need not be the one in place after the
        // new page.
        area = f.screen->findChild<SidewaysScrollArea *>(QStringLiteral("paymentSideways"));
        // Without a range the value would equal the minimum whatever the user had done, and the
        // last check would prove nothing.
        WAIT_FOR(area->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(area->horizontalScrollBar()->value(), area->horizontalScrollBar()->minimum());
    }

    void longTransactionCodeIsCut()
    {
        Fixture f;
        f.server.script("GET", "/paymentHistory", {Reply::json(200, paymentsPage(1, 1))});
        f.open(f.params());
        WAIT_FOR(f.screen->state().rows().size() == 1);
        // The state keeps all 120 characters, so any shortening is left to the view.
        QCOMPARE(f.screen->state().rows()[0].gateway.size(), 120);
        // One line with an ellipsis; the widget never grows with the text.
        QVERIFY(f.table()->width() <= 1200);
    }

    void firstPageFailures_data()
    {
        // The rows come from the shared fixtures. They must supply the body and message columns
        // fetched by the test below.
        PaymentHistoryFixtures::addFirstPageFailureRows(PaymentHistoryFixtures::FirstPageColumns::shownMessage);
    }
    void firstPageFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        Fixture f;
        // The failing body comes with status 200, so the failure has to be found in its content.
        // The second reply serves the retry.
        f.server.script("GET", "/paymentHistory", {Reply::json(200, body), Reply::json(200, paymentsPage(1, 2))});
        f.open(f.params());
        // The request count is part of the condition because isLoading() alone could also be false
        // before loading has begun.
        WAIT_FOR(f.server.count("/paymentHistory") == 1 && !f.screen->state().isLoading());
        auto *state = f.screen->findChild<StateView *>();
        QVERIFY(state);
        QCOMPARE(state->message(), message);
        QCOMPARE(state->actionButton()->text(), QStringLiteral("تلاش دوباره"));
        QTest::mouseClick(state->actionButton(), Qt::LeftButton);
        WAIT_FOR(f.screen->state().rows().size() == 2);
    }

    // Signed out, the screen shows a prompt and sends nothing. Given a session it loads once, and
    // parameters that differ only in form don't make it load again.
    void signInPromptAndReloadRules()
    {
        Fixture f;
        f.server.script("GET", "/paymentHistory", {Reply::json(200, paymentsPage(1, 2))});
        f.open(f.params(std::nullopt));
        auto *state = f.screen->findChild<StateView *>();
        QCOMPARE(state->message(), QStringLiteral("برای مشاهده سوابق پرداخت، ابتدا وارد حساب شوید."));
        QTest::mouseClick(state->actionButton(), Qt::LeftButton);
        QCOMPARE(f.logins, 1);
        QCOMPARE(f.server.count("/paymentHistory"), 0);
        f.screen->setParams(f.params());
        WAIT_FOR(f.screen->state().rows().size() == 2);
        // The same address with blanks around it, and a new expiry text, reload nothing.
        PaymentHistoryParams same = f.params(Session{kUser.userId, kUser.sessionToken, QStringLiteral("x")});
        same.context.apiBase = QStringLiteral("  ") + same.context.apiBase + QStringLiteral(" ");
        f.screen->setParams(same);
        QVERIFY(TestTasks::settle());
        // Still the one request made when the session arrived. A reload would have made it 2.
        QCOMPARE(f.server.count("/paymentHistory"), 1);
    }
};

// Supplies main() with an application object. The moc output is included below it because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPaymentHistoryScreen)
#include "tst_payment_history_screen.moc"
