/*
 * Runs one scenario over four dialogs: a request is held at the server, closing is tried in
 * several ways, then the answer is released and the screen's list must load once more. caseFor
 * turns a Dialog value into a Case with the routes, the close button's name and two functions, one
 * placing the screen and one filling in and sending its dialog. The test owns the server, the API
 * service, the navigator and the window, and lends them to those functions. The send route must be
 * under the hold's control before the dialog sends.
 */
#include "core/services/desktop_api_service.h"
#include "features/account/views/panel_fields.h"
#include "features/account/views/requests_desktop_screen.h"
#include "features/account/views/ticket_create_dialog.h"
#include "features/account/views/ticket_support_desktop_screen.h"
#include "features/account/views/user_list_dialogs.h"
#include "features/account/views/user_lists_desktop_screen.h"
#include "add_title_search.h"
#include "manual_scheduler.h"
#include "overlay_view.h"
#include "recording_navigator.h"
#include "reply_hold.h"
#include "requests_fixtures.h"
#include "run_task.h"
#include "scripted_server.h"
#include "settle.h"
#include "ticket_fixtures.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "ui/panel/panel_buttons.h"
#include "ui/theme/app_theme.h"
#include "user_lists_fixtures.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;

namespace {

// The dialogs of the user panel that send a request of their own, each opened from its screen.
enum class Dialog { newTicket, newList, addTitle, newRequest };

// One screen in a window against the scripted server, with the route of its list and the route
// its dialog sends to.
struct Case
{
    // Requests to this route are counted to see how often the screen has loaded its list.
    QString listPath;
    // The test answers this route through the hold, so a Case must not script it itself.
    QString sendPath;
    // Object name of the close mark, looked up inside the dialog's content.
    QString closeName;
    // Scripts the list (and what the dialog searches), opens the screen in the window.
    std::function<QWidget *(ScriptedServer &, DesktopApiService &, RecordingNavigator &, QWidget &)> open;
    // Opens the dialog and sends its request.
    std::function<void(QWidget &screen, OverlayHost *host)> send;
};

// The window owns the layout and, through it, the screen, so the returned pointer is only
// borrowed. Call it once per window, as a widget takes a single layout.
template<typename Screen, typename Params>
Screen *placeScreen(QWidget &window, Params params)
{
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *screen = new Screen(std::move(params));
    layout->addWidget(screen);
    window.show();
    return screen;
}

// Works for any default-constructible parameter type whose context has these four members. The
// service and the navigator are passed as pointers and must outlive the screen.
template<typename Params>
Params paramsFor(ScriptedServer &server, DesktopApiService &api, RecordingNavigator &nav, const Session &session)
{
    Params p;
    p.context.apiBase = server.baseUrl();
    p.context.api = &api;
    p.context.session = session;
    p.context.navigator = &nav;
    return p;
}

// Gives null when the wait runs out, or when the open content is not a T. Callers therefore check
// the result before using it.
template<typename T>
T *topDialog(OverlayHost *host)
{
    // Exactly one: a second dialog left open would fail the wait too.
    if (!TestTasks::waitUntil([host] { return OverlayView::openCount(host) == 1; }))
        return nullptr;
    return qobject_cast<T *>(OverlayView::topContent(host));
}

// A missing field fails the test but returns only from here, so the caller still goes on to its
// next line.
void typeInto(QWidget *dialog, const char *field, const QString &text)
{
    auto *f = dialog->findChild<PanelTextField *>(QString::fromLatin1(field));
    QVERIFY(f);
    f->setText(text);
}

Case caseFor(Dialog which)
{
    // Captured by value in the functions below, because they are called after caseFor has
    // returned.
    const Session user{42, QStringLiteral("tok"), std::nullopt};
    switch (which) {
    case Dialog::newTicket:
        return {QStringLiteral("/tickets"), QStringLiteral("/sendTickets"), QStringLiteral("createTicketClose"),
                [](ScriptedServer &server, DesktopApiService &api, RecordingNavigator &nav, QWidget &window) {
                    TicketFixtures::scriptDefault(server);
                    TicketSupportParams p;
                    p.context = paramsFor<TicketSupportParams>(server, api, nav, TicketFixtures::kUser).context;
                    return placeScreen<TicketSupportDesktopScreen>(window, std::move(p));
                },
                [](QWidget &screen, OverlayHost *host) {
                    // Looked up anew on each poll, since the button need not exist yet when the
                    // screen has just been placed.
                    const auto create = [&screen] {
                        return screen.findChild<PanelActionButton *>(QStringLiteral("ticketCreateButton"));
                    };
                    QVERIFY(TestTasks::waitUntil([&] { return create() != nullptr; }));
                    create()->click();
                    auto *dialog = topDialog<CreateTicketDialog>(host);
                    QVERIFY(dialog);
                    typeInto(dialog, "createTicketTitle", QStringLiteral("عنوان کامل"));
                    typeInto(dialog, "createTicketText", QStringLiteral("متن کامل یک درخواست"));
                    dialog->findChild<PanelActionButton *>(QStringLiteral("createTicketSend"))->click();
                }};
    // Both list dialogs belong to one screen and share its scripting. They differ in the route
    // they send to and in the dialog that is opened.
    case Dialog::newList:
    case Dialog::addTitle:
        return {QStringLiteral("/lists"),
                which == Dialog::newList ? QStringLiteral("/createList") : QStringLiteral("/addListItem"),
                QStringLiteral("listDialogClose"),
                [user](ScriptedServer &server, DesktopApiService &api, RecordingNavigator &nav, QWidget &window) {
                    // A handler answers as often as it is asked, which covers the reload after the
                    // send as well as the first load.
                    server.handle(QStringLiteral("GET"), QStringLiteral("/lists"), [](const ScriptedServer::Request &) {
                        return Reply::json(200, UserListsFixtures::listsPage(1, 2));
                    });
                    // The list starts with no titles, so the one found by the search is new to it.
                    server.handle(QStringLiteral("GET"), QStringLiteral("/listItems"),
                                  [](const ScriptedServer::Request &) {
                                      return Reply::json(200, UserListsFixtures::listItems({}));
                                  });
                    server.handle(QStringLiteral("GET"), QStringLiteral("/query"), [](const ScriptedServer::Request &) {
                        return Reply::json(200, UserListsFixtures::titles({5}, QStringLiteral("فیلم ")));
                    });
                    return placeScreen<UserListsDesktopScreen>(
                        window, paramsFor<UserListsDesktopScreenParams>(server, api, nav, user));
                },
                [which](QWidget &screen, OverlayHost *host) {
                    // The cast holds because this Case's own open function placed a screen of that
                    // type.
                    auto *lists = static_cast<UserListsDesktopScreen *>(&screen);
                    // A selected list shows that the first load has been taken in, and adding a
                    // title needs a list to add it to.
                    QVERIFY(TestTasks::waitUntil([lists] { return lists->state().selectedList().has_value(); }));
                    if (which == Dialog::newList) {
                        lists->openCreateOrEditDialog();
                        auto *dialog = topDialog<EditUserListDialog>(host);
                        QVERIFY(dialog);
                        typeInto(dialog, "listTitleField", QStringLiteral("لیست تازه"));
                        dialog->findChild<PanelActionButton *>(QStringLiteral("listDialogSave"))->click();
                        return;
                    }
                    lists->openAddItemDialog();
                    auto *dialog = topDialog<AddListItemDialog>(host);
                    QVERIFY(dialog);
                    QVERIFY(addFirstFoundTitle(dialog, QStringLiteral("فیلم")));
                }};
    // Two similar routes are in play: /getRequests is the user's list, whose loads are counted,
    // and /requests answers the dialog's title search.
    case Dialog::newRequest:
        return {QStringLiteral("/getRequests"), QStringLiteral("/sendRequest"), QStringLiteral("requestDialogClose"),
                [user](ScriptedServer &server, DesktopApiService &api, RecordingNavigator &nav, QWidget &window) {
                    server.handle(QStringLiteral("GET"), QStringLiteral("/getRequests"),
                                  [](const ScriptedServer::Request &) {
                                      return Reply::json(200, RequestsFixtures::requestsPage(1, 1));
                                  });
                    server.handle(QStringLiteral("GET"), QStringLiteral("/requests"),
                                  [](const ScriptedServer::Request &) {
                                      return Reply::json(200, RequestsFixtures::searchAnswer({"Dune"}));
                                  });
                    return placeScreen<RequestsDesktopScreen>(
                        window, paramsFor<RequestsDesktopScreenParams>(server, api, nav, user));
                },
                [](QWidget &screen, OverlayHost *host) {
                    static_cast<RequestsDesktopScreen *>(&screen)->openCreateDialog();
                    auto *dialog = topDialog<CreateRequestDialog>(host);
                    QVERIFY(dialog);
                    // Must exist before the text is set, so that the delayed search is scheduled
                    // on this clock and not in real time.
                    ManualScheduler clock;
                    dialog->findChild<PanelTextField *>(QStringLiteral("requestSearch"))
                        ->findChild<QLineEdit *>(QStringLiteral("panelFieldLine"))
                        ->setText(QStringLiteral("Dune"));
                    // Typing alone does not search; moving the clock past the delay does, without
                    // a real wait.
                    clock.advance(420ms);
                    QVERIFY(TestTasks::waitUntil([dialog] { return dialog->state().results().size() == 1; }));
                    // Chooses the result through the state, so the test does not depend on how
                    // result rows are drawn.
                    dialog->state().select(dialog->state().results().first());
                    dialog->findChild<PanelActionButton *>(QStringLiteral("requestSend"))->click();
                }};
    }
    // Each of the four named values returns inside the switch; this serves only the path after it.
    return {};
}

// A left click at a point of the window, given to the widget that is there (the barrier).
void clickWindowAt(QWidget &window, QPoint at)
{
    // childAt gives the innermost visible child at the point, so the click lands where a pointer's
    // would.
    QWidget *target = window.childAt(at);
    QVERIFY(target);
    // mouseClick expects the target's own coordinates: for a target at (4, 4) in the window, (6,
    // 6) becomes (2, 2).
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
}

} // namespace

// Lets Dialog be a test data column. The macro has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Dialog)

class TestPanelRequestDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        Motion::setDurationScale(0);
    }

    // A dialog whose request is on its way stays open against the backdrop, Escape and its close
    // mark; the answer then closes it and the screen's list loads again, so nothing is sent twice.
    void aRequestOnItsWayReachesTheScreen_data()
    {
        QTest::addColumn<Dialog>("which");
        QTest::newRow("new ticket") << Dialog::newTicket;
        QTest::newRow("new list") << Dialog::newList;
        QTest::newRow("add title") << Dialog::addTitle;
        QTest::newRow("new request") << Dialog::newRequest;
    }
    void aRequestOnItsWayReachesTheScreen()
    {
        QFETCH(Dialog, which);
        const Case c = caseFor(which);
        ScriptedServer server;
        DesktopApiService api;
        RecordingNavigator nav;
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1300, 760);
        // Shared, because both the server's handler and this test use the hold.
        auto hold = std::make_shared<ReplyHold>();
        // The body carries both flag and status, so one answer counts as success for all four
        // dialogs, whichever of the two they read.
        server.handle(QStringLiteral("POST"), c.sendPath,
                      ReplyHold::answer(hold, Reply::json(200, R"({"flag":true,"status":true})")));
        QWidget *screen = c.open(server, api, nav, window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The first load must have arrived before the dialog opens, or it could be mistaken for
        // the reload counted later.
        WAIT_FOR(server.count(c.listPath) == 1);
        OverlayHost *host = OverlayHost::of(&window);
        c.send(*screen, host);
        // A failed check inside send leaves only that function. Without this stop the test would
        // go on to wait for a request that was perhaps not sent.
        if (QTest::currentTestFailed())
            return;
        // The request is now at the server and unanswered, the state in which the dialog must
        // refuse to close.
        WAIT_FOR(hold->arrived() == 1);
        QWidget *dialog = OverlayView::topContent(host);
        QVERIFY(dialog);

        // A point near the window's corner, clear of the dialog, so the click falls on the
        // backdrop.
        clickWindowAt(window, QPoint(6, 6));
        QTest::keyClick(window.childAt(QPoint(6, 6)), Qt::Key_Escape);
        // Asking the host directly must be refused as well, so the rule does not rest on how the
        // mouse and key events are handled.
        QVERIFY(!host->dismissTop());
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(c.closeName), Qt::LeftButton);
        // Gives the event loop a turn; a close that was merely queued would otherwise go unseen by
        // the count below.
        QVERIFY(TestTasks::settle(1));
        QCOMPARE(OverlayView::openCount(host), 1);

        // Taken just before the release, so the comparison covers only loads caused by the answer:
        // from 1 it must go to 2.
        const int listLoads = server.count(c.listPath);
        hold->open();
        WAIT_FOR(OverlayView::openCount(host) == 0 && server.count(c.listPath) == listLoads + 1);
        // Waits once more so that a late second send would still be counted.
        QVERIFY(TestTasks::settle());
        QCOMPARE(server.count(c.sendPath), 1);
    }
};

QTEST_MAIN(TestPanelRequestDialogs)
#include "tst_panel_request_dialogs.moc"
