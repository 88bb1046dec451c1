/*
 * Drives two account screens in real windows and checks their state objects as well as saving
 * pictures. The ticket test logs in to the sample server shared through m_server, creates a ticket
 * through the dialog, replies to it and then narrows the window. The payment test needs no login:
 * it runs its own scripted server that answers two fixed pages. Clicks and scrolling start work
 * that finishes later, so each such step is followed by a WAIT_FOR on the state it should lead to
 * before the next step reads that state.
 */
#include "ui/theme/app_theme.h"
#include "artifacts.h"
#include "pane_layout.h"
#include "panel_window.h"
#include "core/services/desktop_api_service.h"
#include "features/account/payment_history_desktop_screen_state.h"
#include "features/account/views/payment_history_desktop_screen.h"
#include "features/account/views/ticket_create_dialog.h"
#include "features/account/views/ticket_support_desktop_screen.h"
#include "quiet_sample.h"
#include "run_task.h"
#include "wait_for.h"
#include "sample_api.h"
#include "scripted_server.h"
#include "ui/overlay_host.h"
#include "ui/panel/panel_buttons.h"
#include "overlay_view.h"

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <boost/json.hpp>
#include <memory>

// The support tickets and the payment history in a real window: a ticket opened and answered
// against the sample service as demo, and the payment table over two pages in a narrow place.
class TestAccountSupportWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A failed QVERIFY here keeps the test functions from running, so they can rely on the server
    // having started.
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        QVERIFY(startQuietSample(m_server));
    }
    void cleanupTestCase() { m_server->stop(); }

    void openAndAnswerATicket()
    {
        const QString base = QString::fromStdString(m_server->baseUrl());
        // Declared before the window because locals are destroyed in reverse order: the screen,
        // which is given a pointer to api, goes away with the window first.
        DesktopApiService api;
        const AuthLoginResult login =
            TestTasks::run(api.login(base, QStringLiteral("demo"), QStringLiteral("tarvio123")));
        // The session is handed to the screen below, so a login without one has to stop the test
        // here.
        QVERIFY(login.ok && login.session);

        QWidget window;
        QVBoxLayout *layout = preparePanelWindow(window);
        TicketSupportParams params;
        params.context.apiBase = base;
        params.context.api = &api;
        params.context.session = login.session;
        auto *screen = new TicketSupportDesktopScreen(params);
        layout->addWidget(screen);
        window.resize(1440, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // No ticket has been selected by the test yet, so this also checks that the screen opens a
        // thread by itself. It needs the demo account to start with at least one ticket that has
        // messages.
        WAIT_FOR(!screen->state().tickets().isEmpty() && !screen->state().thread().isEmpty()
                 && !screen->state().isLoading());
        // Later checks use this count plus one, so they do not depend on how many tickets the
        // sample data holds.
        const int before = int(screen->state().tickets().size());

        screen->findChild<PanelActionButton *>(QStringLiteral("ticketCreateButton"))->click();
        // The dialog is looked up through the overlay host of the screen, and the cast below gives
        // null if something else is on top.
        OverlayHost *host = OverlayHost::of(screen);
        WAIT_FOR(OverlayView::openCount(host) == 1);
        auto *dialog = qobject_cast<CreateTicketDialog *>(OverlayView::topContent(host));
        QVERIFY(dialog);
        dialog->findChild<PanelTextField *>(QStringLiteral("createTicketTitle"))
            ->setText(QStringLiteral("قطع شدن پخش در نیمه فیلم"));
        // The text mixes Persian and English and contains a zero-width non-joiner and a line
        // break. The thread is later compared with the same string, so losing either character on
        // the way to the server and back fails the test.
        dialog->findChild<PanelTextField *>(QStringLiteral("createTicketText"))
            ->setText(QStringLiteral("پخش فیلم بعد از چند دقیقه قطع می\u200Cشود.\nThe stream stops at 12:40."));
        Artifacts::saveWindowShot(&window, QStringLiteral("tickets_new_dialog.png"));
        dialog->findChild<PanelActionButton *>(QStringLiteral("createTicketSend"))->click();
        // A closed dialog alone is not enough: the list must also have grown by one and finished
        // loading before its first entry is read.
        WAIT_FOR(OverlayView::openCount(host) == 0 && int(screen->state().tickets().size()) == before + 1
                 && !screen->state().isLoading());

        // A copy, so it stays usable when the list in the state changes. The title check confirms
        // that the new ticket is the first in the list.
        const SupportTicketSummary created = screen->state().tickets().first();
        QCOMPARE(created.title, QStringLiteral("قطع شدن پخش در نیمه فیلم"));
        screen->state().selectTicket(created);
        // The text typed in the dialog is the first message of the thread, so a new ticket has one
        // message and the reply makes it two.
        WAIT_FOR(screen->state().thread().size() == 1 && !screen->state().isLoading());
        screen->findChild<PanelTextField *>(QStringLiteral("ticketReply"))
            ->setText(QStringLiteral("با مرورگر دیگری هم امتحان کردم."));
        screen->findChild<PanelActionButton *>(QStringLiteral("ticketReplySend"))->click();
        WAIT_FOR(screen->state().thread().size() == 2 && !screen->state().isSendingReply());
        QCOMPARE(screen->state().thread()[0].text,
                 QStringLiteral("پخش فیلم بعد از چند دقیقه قطع می\u200Cشود.\nThe stream stops at 12:40."));
        QCOMPARE(screen->state().thread()[1].text, QStringLiteral("با مرورگر دیگری هم امتحان کردم."));
        // Sending a reply must leave the same ticket selected. The id is wrapped in an optional
        // because QCOMPARE needs both sides to have the same type.
        QCOMPARE(screen->state().selectedTicketId(), std::optional<qint64>(created.ticketId));
        QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("tickets_thread_wide.png")).isNull());

        window.resize(1100, 900);
        // The panes were not checked at 1440 wide; at 1100 they must no longer be side by side,
        // and the shot waits until they have moved.
        WAIT_FOR(!ticketPanesSideBySide(screen));
        QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("tickets_thread_stacked.png")).isNull());
    }

    void paymentsInANarrowPlace()
    {
        ScriptedServer server;
        server.handle("GET", "/paymentHistory", [](const ScriptedServer::Request &r) {
            // Page 1 returns ids 1 to 20 and any other page value returns 21 to 24, so the full
            // history is 24 rows.
            const bool first = r.queryValue(QStringLiteral("page")) == "1";
            boost::json::array items;
            const int from = first ? 1 : 21, to = first ? 20 : 24;
            // Picked by i % 4, so id 1 is rejected and id 4 is accepted. The last key has capitals
            // and a trailing space, which puts an irregular status in the table at ids 3, 7, 11
            // and so on.
            const char *keys[] = {"accepted", "rejected", "pending", "REFUNDED "};
            const char *labels[] = {"موفق", "ناموفق", "در حال بررسی", "برگشت داده شده"};
            // Id 2, for example, gets number TRV-1403-502, price 200000, status pending, the long
            // gateway code and date 1403/08/12. The day is 10 + i % 18, so it stays between 10 and
            // 27 and always has two digits.
            for (int i = from; i <= to; ++i)
                items.push_back(
                    boost::json::object{{"id", i},
                                        {"paymentNo", "TRV-1403-" + std::to_string(500 + i)},
                                        {"price", 150000 + 25000 * i},
                                        {"status", boost::json::object{{"key", keys[i % 4]}, {"label", labels[i % 4]}}},
                                        {"gatewayCode",
                                         i == 2 ? "A1B2C3D4E5F6G7H8I9J0K1L2M3N4O5P6Q7R8S9T0U1V2W3X4Y5Z6-LONG-REFERENCE"
                                                : "ZP-" + std::to_string(90000 + i)},
                                        {"createdAtText", "1403/08/" + std::to_string(10 + i % 18)}});
            // The reply carries only the items, with no total or page count.
            return ScriptedServer::Reply::json(200,
                                               QByteArray::fromStdString(boost::json::serialize(boost::json::object{
                                                   {"data", boost::json::object{{"items", items}}}})));
        });
        DesktopApiService api;
        QWidget window;
        QVBoxLayout *layout = preparePanelWindow(window, 0);
        // The session is made up on the spot, which works because the handler above reads nothing
        // but the page number.
        auto *screen = new PaymentHistoryDesktopScreen(PaymentHistoryParams{
            ScreenContext{server.baseUrl(), &api, Session{1001, QStringLiteral("tok"), std::nullopt}, {}}});
        layout->addWidget(screen);
        window.resize(900, 820);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WAIT_FOR(screen->state().rows().size() == 20 && !screen->state().isLoading());
        QScrollBar *bar = screen->findChild<QScrollArea *>(QStringLiteral("paymentList"))->verticalScrollBar();
        // Reaching the bottom is what makes the screen ask for page 2; the wait below fails unless
        // the 4 extra rows are added to the first 20.
        bar->setValue(bar->maximum());
        WAIT_FOR(screen->state().rows().size() == 24 && !screen->state().isLoading());
        QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("payments_900_page2_end.png")).isNull());
        bar->setValue(0);
        QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("payments_900_top.png")).isNull());
        auto *sideways = screen->findChild<QScrollArea *>(QStringLiteral("paymentSideways"));
        // At 900 wide the table must be wider than its viewport; with a maximum of 0 the sideways
        // shot would show the same view as the one before.
        QVERIFY(sideways->horizontalScrollBar()->maximum() > 0);
        sideways->horizontalScrollBar()->setValue(sideways->horizontalScrollBar()->maximum());
        QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("payments_900_sideways.png")).isNull());
        window.resize(1400, 820);
        QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("payments_1400.png")).isNull());
    }

private:
    // Filled by initTestCase() and stopped by cleanupTestCase(); only the ticket test talks to it.
    std::unique_ptr<SampleApi::Server> m_server;
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after it
// for the test to link.
QTEST_MAIN(TestAccountSupportWindow)
#include "tst_account_support_window.moc"
