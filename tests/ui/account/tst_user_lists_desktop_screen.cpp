/*
 * Runs the whole lists screen in a window against a scripted server and checks what it shows, what
 * it sends and where it stays scrolled. Fixture holds the server, the api, the window and a
 * recording navigator; a test scripts the replies, calls open(), and waits for settled() before it
 * acts. Actions go either straight to screen->state() or through the dialogs the screen opens in
 * the window's OverlayHost. After a change the lists load again, so many checks compare selection,
 * notice and scroll offsets before and after that second load.
 */
#include "features/account/views/user_lists_desktop_screen.h"

#include "ui/theme/app_theme.h"
#include "core/services/desktop_api_service.h"
#include "ui/panel/panel_buttons.h"
#include "ui/state_view.h"
#include "ui/list_screen_parts.h"
#include "recording_navigator.h"
#include "run_task.h"
#include "wait_for.h"
#include "settle.h"
#include "user_lists_fixtures.h"
#include "scripted_server.h"
#include "ui/overlay_host.h"
#include "ui/width_fitted_scroll_area.h"
#include "overlay_view.h"
#include "add_title_search.h"
#include "manual_scheduler.h"
#include "reply_hold.h"
#include "features/account/views/panel_fields.h"
#include "features/account/views/user_list_dialogs.h"
#include "ui/spinner.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QWheelEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QAbstractButton>
#include <QLineEdit>
#include <QtTest>
#include <atomic>
#include <memory>

using namespace std::chrono_literals;
using View = UserListsDesktopScreenState::View;

namespace {

using namespace UserListsFixtures;

// The window owns the screen once open() has laid it out, and is destroyed before the api and the
// server declared above it. Keep that order, since the screen is given a pointer to the api.
struct Fixture
{
    ScriptedServer server;
    DesktopApiService api;
    QWidget window;
    UserListsDesktopScreen *screen = nullptr;
    RecordingNavigator nav;
    // Another name for the navigator's counter, bound when the fixture is built, so nav has to be
    // declared before it.
    int &signIns = nav.loginRequests;

    // The default is a signed-in session; pass std::nullopt for a signed-out user. The result
    // points into this fixture, so it must not outlive it.
    UserListsDesktopScreenParams params(std::optional<Session> session = Session{42, QStringLiteral("tok"),
                                                                                 std::nullopt})
    {
        UserListsDesktopScreenParams p;
        p.context.apiBase = server.baseUrl();
        p.context.api = &api;
        p.context.session = std::move(session);
        p.context.navigator = &nav;
        return p;
    }
    // Call it once per fixture: it puts a layout on the window, and a QWidget takes just one.
    // Adding the screen to that layout makes the window its parent.
    void open(UserListsDesktopScreenParams p, QSize size = QSize(1300, 760))
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(size);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new UserListsDesktopScreen(std::move(p));
        layout->addWidget(screen);
        window.show();
    }
    // Counts requests that reached the server, whatever the answer was; a page refused with 403 is
    // counted too.
    int listRequests() const { return server.count(QStringLiteral("/lists")); }
    bool settled() const
    {
        // Covers the first loads and a removal. Loading a further page and reloading behind shown
        // content have flags of their own (loadingMoreLists, refreshingLists, refreshingItems),
        // which a test has to wait for separately.
        return !screen->state().loadingLists() && !screen->state().loadingItems() && !screen->state().removingItem();
    }
    QStringList visibleStates() const
    {
        QStringList out;
        // Hidden state views are skipped, so the result is what the user can read at this moment.
        // It stays empty until the window is shown.
        for (auto *v : screen->findChildren<StateView *>())
            if (v->isVisible())
                out << v->message();
        return out;
    }
};

// The lists pane's scroll area.
QScrollArea *listArea(QWidget *screen)
{
    return screen->findChild<QScrollArea *>(QStringLiteral("userListsPaneScroll"));
}

// Whether the lists pane stands above the details pane (not beside it).
bool stacked(QWidget *screen)
{
    // geometry() is relative to the parent, so the comparison means something while both panes
    // share one. bottom() is the last row inside a pane: a pane in rows 0 to 99 counts as above
    // one that starts at 100.
    auto *lists = screen->findChild<QWidget *>(QStringLiteral("userListsPane"));
    auto *details = screen->findChild<QWidget *>(QStringLiteral("userListDetailsPane"));
    return lists->geometry().bottom() < details->geometry().top();
}

void wheel(QWidget *target)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // An angle of -120 is one notch downwards. QApplication passes a wheel event that a widget
    // ignores on to its parent, which is how a list at its end can let the page scroll.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// What the user does on the screen that changes the lists.
enum class ListAction { createList, editList, addTitle, removeTitle, deleteList };

// The top dialog once it is open.
template<typename T>
T *topDialog(QWidget &window)
{
    // Gives null both when no single dialog is open in time and when the open one is of another
    // type, so callers check the result before they use it.
    OverlayHost *host = OverlayHost::of(&window);
    if (!TestTasks::waitUntil([host] { return OverlayView::openCount(host) == 1; }))
        return nullptr;
    return qobject_cast<T *>(OverlayView::topContent(host));
}

} // namespace

// Lets ListAction be a column type in the test data below. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(ListAction)

class TestUserListsDesktopScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The notice checks compare label colours with AppTheme::Colors, so the theme is applied
    // before the first test.
    void initTestCase() { AppTheme::apply(*qApp); }

    void itemColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("300") << 300 << 2;
        QTest::newRow("630") << 630 << 3;
        QTest::newRow("1100") << 1100 << 5;
    }
    void itemColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        // The column count depends on the width alone and is asked of the class, so no screen or
        // server is needed.
        QCOMPARE(UserListsDesktopScreen::itemColumnsFor(width), columns);
    }

    void withoutSessionEveryActionAsksForSignIn()
    {
        Fixture f;
        // Not used while signed out; it answers the load that follows setParams below, with a page
        // of no lists.
        f.server.script(QStringLiteral("GET"), QStringLiteral("/lists"),
                        {ScriptedServer::Reply::json(200, listsPage(1, 0))});
        f.open(f.params(std::nullopt));
        QCOMPARE(f.screen->state().view(), View::signIn);
        QCOMPARE(f.visibleStates(), QStringList{QStringLiteral("برای مدیریت لیست\u200Cها، ابتدا وارد حساب شوید.")});
        // Four actions in a row, each of which has to ask for a sign-in instead of opening a
        // dialog or sending something. That gives the count of 4.
        f.screen->openCreateOrEditDialog();
        f.screen->openAddItemDialog();
        f.screen->confirmDeleteList();
        f.screen->state().removeItem(QueryMediaItem{1, QStringLiteral("t"), std::nullopt, std::nullopt});
        QCOMPARE(f.signIns, 4);
        // A request sent by mistake gets time to arrive before the server is asked for its count.
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.requests().size(), 0);

        // A user without lists: both panes say how to begin.
        f.screen->setParams(f.params());
        // View::layout alone isn't enough, as the lists may still be loading behind it.
        WAIT_FOR(f.screen->state().view() == View::layout && f.settled());
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.visibleStates().size(), 2);
        QVERIFY(f.visibleStates().contains(QStringLiteral("هنوز لیستی برای این حساب ساخته نشده است.")));
        QVERIFY(f.visibleStates().contains(
            QStringLiteral("با ساخت اولین لیست، بخش مدیریت آیتم\u200Cها همینجا فعال می\u200Cشود.")));
        QVERIFY(!f.screen->state().selectedList());
    }

    void removingTitlesKeepsTheSelection()
    {
        Fixture f;
        // This one scripted page answers both the first load and the reload after the removal.
        f.server.script(QStringLiteral("GET"), QStringLiteral("/lists"),
                        {ScriptedServer::Reply::json(200, listsPage(1, 3))});
        // The answer doesn't depend on what was removed: the test is about the selection, so the
        // same two titles come back each time.
        f.server.handle(QStringLiteral("GET"), QStringLiteral("/listItems"), [](const ScriptedServer::Request &) {
            return ScriptedServer::Reply::json(200, listItems({30, 31}));
        });
        // The first removal is refused without a message, the second goes through.
        f.server.script(QStringLiteral("POST"), QStringLiteral("/removeListItem"),
                        {ScriptedServer::Reply::json(200, "{\"status\":false}"),
                         ScriptedServer::Reply::json(200, "{\"status\":true}")});
        f.open(f.params());
        WAIT_FOR(f.screen->state().selectedList() && f.settled());
        // Picks the third list, id 3. A reload that fell back to the first list would show id 1
        // and be noticed below.
        f.screen->state().selectList(f.screen->state().lists()[2]);
        WAIT_FOR(f.settled() && f.screen->state().items().size() == 2);
        auto *notice = f.screen->findChild<QLabel *>(QStringLiteral("userListNotice"));

        f.screen->state().removeItem(f.screen->state().items().first());
        // The flag is set before removeItem returns; the clicks that follow depend on it being up.
        QVERIFY(f.screen->state().removingItem());
        // A second remove button pressed meanwhile sends nothing.
        for (auto *b : f.screen->findChildren<PanelActionButton *>(QStringLiteral("listItemRemove")))
            if (b->isVisible())
                QTest::mouseClick(b, Qt::LeftButton);
        WAIT_FOR(!f.screen->state().removingItem());
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count(QStringLiteral("/removeListItem")), 1);
        QCOMPARE(f.screen->state().notice(), std::optional<QString>(QStringLiteral("حذف آیتم ناموفق بود.")));
        QCOMPARE(notice->palette().color(QPalette::WindowText), QColor::fromRgba(AppTheme::Colors::statusError));
        // Still the one load from the start: a refused removal doesn't reload the lists.
        QCOMPARE(f.listRequests(), 1);

        f.screen->state().removeItem(f.screen->state().items().first());
        WAIT_FOR(!f.screen->state().removingItem());
        // Compared without a further wait, so the reload has to have reached the server by the
        // time removingItem() turns false.
        QCOMPARE(f.listRequests(), 2);
        QCOMPARE(f.screen->state().selectedList()->listId, 3);
        QCOMPARE(f.screen->state().notice(), std::optional<QString>(QStringLiteral("آیتم از لیست حذف شد.")));
        QCOMPARE(notice->palette().color(QPalette::WindowText), QColor::fromRgba(AppTheme::Colors::statusSuccess));
        const QByteArray body = f.server.requestsTo(QStringLiteral("/removeListItem")).last().body;
        QVERIFY2(body.contains("30") && body.contains("3"), body.constData());
    }

    // Each change reloads the lists behind what is shown: the tab keeps its content while the
    // lists load again (no spinner in its place), the page stays where the user had scrolled it,
    // and the notice of the change is in view.
    void changesKeepTheUsersPlace_data()
    {
        // Deleting is the one row that doesn't ask for the same offset, since another list's
        // titles take the place of those on view. Removing a title is the one row that ends with a
        // notice.
        QTest::addColumn<ListAction>("action");
        QTest::addColumn<bool>("keepsOffset");
        QTest::addColumn<QString>("notice");
        QTest::newRow("create") << ListAction::createList << true << QString();
        QTest::newRow("edit") << ListAction::editList << true << QString();
        QTest::newRow("add") << ListAction::addTitle << true << QString();
        QTest::newRow("remove") << ListAction::removeTitle << true << QStringLiteral("آیتم از لیست حذف شد.");
        QTest::newRow("delete") << ListAction::deleteList << false << QString();
    }
    void changesKeepTheUsersPlace()
    {
        QFETCH(ListAction, action);
        QFETCH(bool, keepsOffset);
        QFETCH(QString, notice);
        using Reply = ScriptedServer::Reply;
        Fixture f;
        // The handlers hold shared pointers to this state, so it lives as long as they do. The
        // atomics let a handler run on another thread than the test.
        auto hold = std::make_shared<ReplyHold>();
        auto loads = std::make_shared<std::atomic<int>>(0);
        auto removed = std::make_shared<std::atomic<bool>>(false);
        auto deleted = std::make_shared<std::atomic<bool>>(false);
        f.server.handle(QStringLiteral("GET"), QStringLiteral("/lists"),
                        [hold, loads, deleted](const ScriptedServer::Request &r) {
                            // The arguments are first id and count: ids 1 to 6 before the
                            // deletion, and 2 to 6, five lists, after it.
                            const Reply page = Reply::json(200, *deleted ? listsPage(2, 5) : listsPage(1, 6));
                            // The first load is answered at once. From the second on, the answer
                            // waits in the hold until the test opens it, which freezes the screen
                            // in the middle of its reload.
                            return ++*loads >= 2 ? ReplyHold::answer(hold, page)(r) : page;
                        });
        f.server.handle(QStringLiteral("GET"), QStringLiteral("/listItems"),
                        [removed](const ScriptedServer::Request &) {
                            // Title 30 goes from the answer once the removal has been received,
                            // which takes the count from 8 to 7.
                            return Reply::json(200,
                                               *removed ? listItems({31, 32, 33, 34, 35, 36, 37})
                                                        : listItems({30, 31, 32, 33, 34, 35, 36, 37}));
                        });
        f.server.handle(QStringLiteral("GET"), QStringLiteral("/query"), [](const ScriptedServer::Request &) {
            return Reply::json(200, titles({90}, QStringLiteral("فیلم ")));
        });
        // All three report success, and the lists served afterwards stay the same; these rows are
        // about the reload, not about new content.
        for (const char *path : {"/createList", "/editList", "/addListItem"})
            f.server.handle(QStringLiteral("POST"), QString::fromLatin1(path),
                            [](const ScriptedServer::Request &) { return Reply::json(200, R"({"status":true})"); });
        // The flag is set before the reply goes out, so the reload that follows the reply already
        // sees the title gone.
        f.server.handle(QStringLiteral("POST"), QStringLiteral("/removeListItem"),
                        [removed](const ScriptedServer::Request &) {
                            *removed = true;
                            return Reply::json(200, R"({"status":true})");
                        });
        f.server.handle(QStringLiteral("POST"), QStringLiteral("/deleteList"),
                        [deleted](const ScriptedServer::Request &) {
                            *deleted = true;
                            return Reply::json(200, R"({"status":true})");
                        });
        // Small enough for the panes to stand one above the other, which gives the page a scroll
        // offset to lose. The stacked() check below guards this.
        f.open(f.params(), QSize(1000, 700));
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        WAIT_FOR(f.screen->state().selectedList() && f.settled() && f.screen->state().items().size() == 8);
        QVERIFY(TestTasks::settle());
        QVERIFY(stacked(f.screen));
        // The user scrolled the page down to the titles.
        QScrollArea *page = f.screen->findChild<QScrollArea *>(QStringLiteral("userListPanes"));
        QScrollBar *pageBar = page->verticalScrollBar();
        QVERIFY(pageBar->maximum() > 0);
        // The bottom is the most telling place: content that shrank during the reload, even
        // briefly, would pull the offset back.
        pageBar->setValue(pageBar->maximum());
        const int at = pageBar->value();

        switch (action) {
        case ListAction::createList:
        case ListAction::editList: {
            // The same dialog serves both: without a list it creates one, with the selected list
            // it edits that.
            if (action == ListAction::createList)
                f.screen->openCreateOrEditDialog();
            else
                f.screen->openCreateOrEditDialog(f.screen->state().selectedList());
            auto *dialog = topDialog<EditUserListDialog>(f.window);
            QVERIFY(dialog);
            // A new list starts with an empty title, which the form refuses, so one is set before
            // saving.
            dialog->findChild<PanelTextField *>(QStringLiteral("listTitleField"))->setText(QStringLiteral("لیست تازه"));
            QTest::mouseClick(dialog->findChild<PanelActionButton *>(QStringLiteral("listDialogSave")), Qt::LeftButton);
            break;
        }
        case ListAction::addTitle: {
            f.screen->openAddItemDialog();
            auto *dialog = topDialog<AddListItemDialog>(f.window);
            QVERIFY(dialog);
            QVERIFY(addFirstFoundTitle(dialog, QStringLiteral("فیلم")));
            break;
        }
        case ListAction::removeTitle: {
            // Takes the first remove button found. The server drops title 30 whichever card this
            // belongs to, so the expected count holds either way.
            auto *remove = f.screen->findChild<PanelActionButton *>(QStringLiteral("listItemRemove"));
            QVERIFY(remove);
            QTest::mouseClick(remove, Qt::LeftButton);
            break;
        }
        case ListAction::deleteList: {
            f.screen->confirmDeleteList();
            auto *dialog = topDialog<ConfirmDeleteListDialog>(f.window);
            QVERIFY(dialog);
            QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("listDeleteConfirm")),
                              Qt::LeftButton);
            break;
        }
        }

        // While the lists load again: the content as it was, no spinner in its place.
        WAIT_FOR(hold->arrived() == 1);
        // The reload has reached the server and is held there, so the checks below see the screen
        // between request and answer.
        QVERIFY(TestTasks::settle(1));
        QCOMPARE(f.screen->state().view(), View::layout);
        // Six lists even after a deletion: the old content stays until the new page is in.
        QCOMPARE(f.screen->state().lists().size(), 6);
        QVERIFY(f.screen->findChild<QWidget *>(QStringLiteral("userListsPane"))->isVisible());
        QVERIFY(f.screen->findChild<QWidget *>(QStringLiteral("listItemCard"))->isVisible());
        for (auto *spinner : f.screen->findChildren<Spinner *>())
            QVERIFY(!spinner->isVisible());
        QCOMPARE(pageBar->value(), at);

        hold->open();
        // settled() doesn't look at the two refreshing flags, so they are waited for here. The
        // title count also shows that the new titles have arrived: 7 after the removal, 8
        // otherwise.
        WAIT_FOR(f.settled() && !f.screen->state().refreshingLists() && !f.screen->state().refreshingItems()
                 && f.screen->state().items().size() == (action == ListAction::removeTitle ? 7 : 8));
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.screen->state().view(), View::layout);
        if (keepsOffset)
            QCOMPARE(pageBar->value(), at);
        // An empty expected notice stands for none, which is why value_or is used. The label's
        // place is checked just where a notice is expected.
        auto *line = f.screen->findChild<QLabel *>(QStringLiteral("userListNotice"));
        QCOMPARE(f.screen->state().notice().value_or(QString()), notice);
        if (!notice.isEmpty()) {
            QVERIFY(line->isVisible());
            // The label's rectangle is moved into the viewport's coordinates, so the check asks
            // whether the whole line is in view at the present offset, not merely whether it is
            // shown.
            const QRect shown(line->mapTo(page->viewport(), QPoint(0, 0)), line->size());
            QVERIFY2(page->viewport()->rect().contains(shown),
                     qPrintable(QStringLiteral("notice at %1..%2 in a view of %3")
                                    .arg(shown.top())
                                    .arg(shown.bottom())
                                    .arg(page->viewport()->height())));
        }
    }

    // A first page that fails shows its error with a retry, which starts over from page 1.
    void failedFirstPageRetries()
    {
        Fixture f;
        // First a refusal, then two lists for the retry.
        f.server.script(QStringLiteral("GET"), QStringLiteral("/lists"),
                        {ScriptedServer::Reply::json(403, "{}"), ScriptedServer::Reply::json(200, listsPage(1, 2))});
        f.server.script(QStringLiteral("GET"), QStringLiteral("/listItems"),
                        {ScriptedServer::Reply::json(200, listItems({}))});
        f.open(f.params());
        WAIT_FOR(f.screen->state().view() == View::error);
        // Titles belong to a selected list; with no lists loaded there is nothing to ask for.
        QCOMPARE(f.server.count(QStringLiteral("/listItems")), 0);
        // The screen holds several state views, so the one on view is picked out by visibility.
        StateView *state = nullptr;
        for (auto *v : f.screen->findChildren<StateView *>())
            if (v->isVisible())
                state = v;
        QVERIFY(state && state->actionButton());
        QCOMPARE(state->message(), kBusy);
        QCOMPARE(state->actionButton()->text(), QStringLiteral("تلاش دوباره"));
        // Presses the real button rather than calling the state, so the connection from button to
        // reload is tested too.
        QTest::mouseClick(state->actionButton(), Qt::LeftButton);
        WAIT_FOR(f.screen->state().view() == View::layout && f.settled());
        QCOMPARE(f.screen->state().lists().size(), 2);
        QCOMPARE(f.server.requestsTo(QStringLiteral("/lists")).last().queryValue(QStringLiteral("page")),
                 QStringLiteral("1"));
        // After the retry the first list is selected, just as after a normal first load.
        QCOMPARE(f.screen->state().selectedList()->listId, 1);
    }

    // The selected list's titles that fail to load leave the pane empty with the reason in its
    // notice line; the lists stay.
    void failedTitlesShowTheReason()
    {
        Fixture f;
        f.server.script(QStringLiteral("GET"), QStringLiteral("/lists"),
                        {ScriptedServer::Reply::json(200, listsPage(1, 2))});
        // Only the titles are refused; the lists load normally, which is how the error ends up in
        // the notice and not in the view.
        f.server.script(QStringLiteral("GET"), QStringLiteral("/listItems"), {ScriptedServer::Reply::json(403, "{}")});
        f.open(f.params());
        WAIT_FOR(f.screen->state().selectedList() && f.settled());
        // Checked twice, here in the state and below in the label, so a notice that is set but not
        // shown would also fail.
        QCOMPARE(f.screen->state().notice(), std::optional<QString>(kBusy));
        auto *notice = f.screen->findChild<QLabel *>(QStringLiteral("userListNotice"));
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), kBusy);
        QCOMPARE(notice->palette().color(QPalette::WindowText), QColor::fromRgba(AppTheme::Colors::statusError));
        QVERIFY(f.screen->state().items().isEmpty());
        QCOMPARE(f.screen->state().lists().size(), 2);
        QCOMPARE(f.screen->state().view(), View::layout);
    }

    void deletingAList()
    {
        Fixture f;
        // The second page, with one list, is for the reload after the deletion that succeeds. If
        // the cancelled or the refused attempt reloaded, it would be used up early and the count
        // of two lists below would not hold.
        f.server.script(
            QStringLiteral("GET"), QStringLiteral("/lists"),
            {ScriptedServer::Reply::json(200, listsPage(1, 2)), ScriptedServer::Reply::json(200, listsPage(1, 1))});
        f.server.script(QStringLiteral("GET"), QStringLiteral("/listItems"),
                        {ScriptedServer::Reply::json(200, listItems({}))});
        f.server.script(QStringLiteral("POST"), QStringLiteral("/deleteList"),
                        {ScriptedServer::Reply::json(200, "{\"status\":false}"),
                         ScriptedServer::Reply::json(200, "{\"status\":true}")});
        f.open(f.params());
        WAIT_FOR(f.screen->state().selectedList() && f.settled());
        QVERIFY(f.visibleStates().contains(QStringLiteral("این لیست هنوز آیتمی ندارد.")));
        // Selects list 2, the one missing from the second page, so the selection has to move once
        // it is deleted.
        f.screen->state().selectList(f.screen->state().lists()[1]);
        WAIT_FOR(f.settled());
        OverlayHost *host = OverlayHost::of(&f.window);
        // One round of the dialog: open it, press the named button, wait until it has closed.
        // WAIT_FOR and QVERIFY leave just this lambda when they fail, so the test has to check for
        // a failure after each call.
        auto confirm = [&](const QString &button) {
            f.screen->confirmDeleteList();
            WAIT_FOR(OverlayView::openCount(host) == 1);
            auto *pressed = OverlayView::topContent(host)->findChild<PanelActionButton *>(button);
            QVERIFY(pressed);
            QTest::mouseClick(pressed, Qt::LeftButton);
            WAIT_FOR(OverlayView::openCount(host) == 0);
        };
        confirm(QStringLiteral("listDeleteCancel"));
        if (QTest::currentTestFailed()) // a wait in it gave up
            return;
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count(QStringLiteral("/deleteList")), 0);
        confirm(QStringLiteral("listDeleteConfirm"));
        if (QTest::currentTestFailed()) // a wait in it gave up
            return;
        WAIT_FOR(f.screen->state().notice().has_value());
        // The refusal had no message, so the screen gives its own text and keeps both lists.
        QCOMPARE(*f.screen->state().notice(), QStringLiteral("حذف لیست ناموفق بود."));
        QCOMPARE(f.screen->state().lists().size(), 2);
        confirm(QStringLiteral("listDeleteConfirm"));
        if (QTest::currentTestFailed()) // a wait in it gave up
            return;
        WAIT_FOR(f.screen->state().lists().size() == 1 && f.settled());
        QCOMPARE(f.screen->state().selectedList()->listId, 1);
        // The notice of the refused attempt must not outlast the successful one.
        QVERIFY(!f.screen->state().notice());
    }

    // A full page lets the next follow from scrolling; a failed one is asked again.
    void listPaging()
    {
        Fixture f;
        f.server.handle(QStringLiteral("GET"), QStringLiteral("/lists"), [](const ScriptedServer::Request &r) {
            // Kept across calls of the handler: the first request for page 2 is refused and the
            // next one answered.
            static int secondPages = 0;
            // The arguments after first id and count are the page and the number of pages: 14
            // lists on page 1 of 2, then ids 15 and 16 on page 2 of 2.
            if (r.queryValue(QStringLiteral("page")) == u"1")
                return ScriptedServer::Reply::json(200, listsPage(1, 14, 1, 2));
            if (++secondPages == 1)
                return ScriptedServer::Reply::json(403, "{}");
            return ScriptedServer::Reply::json(200, listsPage(15, 2, 2, 2));
        });
        f.server.script(QStringLiteral("GET"), QStringLiteral("/listItems"),
                        {ScriptedServer::Reply::json(200, listItems({}))});
        f.open(f.params(), QSize(1100, 700));
        WAIT_FOR(f.screen->state().lists().size() == 14 && f.settled());
        QVERIFY(f.screen->state().hasMoreLists());
        QVERIFY(TestTasks::settle());
        // The next page is not asked for while the pane stands at its top.
        QCOMPARE(f.listRequests(), 1);
        QScrollBar *bar = listArea(f.screen)->verticalScrollBar();
        // The pane has to scroll further than the distance at which loading starts, otherwise its
        // top would already count as near the end and the check above would mean little.
        QVERIFY(bar->maximum() > UserListsDesktopScreen::kLoadMoreDistance);
        bar->setValue(bar->maximum());
        // The request count rises before the answer is handled, so the flag is waited for as well.
        WAIT_FOR(f.listRequests() == 2 && !f.screen->state().loadingMoreLists());
        QCOMPARE(f.screen->state().lists().size(), 14);
        QCOMPARE(f.screen->state().view(), View::layout);
        // The failed page left the pane where it was.
        QVERIFY(TestTasks::settle());
        QCOMPARE(bar->value(), bar->maximum());
        // Setting a scroll bar to the value it already has emits no signal, so the test moves one
        // step off the end. That is enough of a scroll to ask again.
        bar->setValue(bar->maximum() - 1);
        WAIT_FOR(f.screen->state().lists().size() == 16);
        QVERIFY(TestTasks::settle());
        // The added cards must not throw the pane back to its top.
        QVERIFY(bar->value() > 0);
        QCOMPARE(f.screen->state().selectedList()->listId, 1);
        QVERIFY(!f.screen->state().hasMoreLists());
    }

    // Stacked at the sizes the user panel gives the tab in a 1280x800 and a 1000x700 window, the
    // lists pane shows a whole card and the titles pane a whole row, the page scrolling between
    // them; a wheel over the lists at their end goes on to scroll the page.
    void stackedPanesHoldWholeCards_data()
    {
        // The size is that of the screen itself, not of the window around it in the application.
        // The number of lists varies because a single card and a long list put different demands
        // on the pane's height.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("lists");
        QTest::newRow("the tab at 1280x800, one list") << QSize(1160, 470) << 1;
        QTest::newRow("the tab at 1280x800, a full page") << QSize(1160, 470) << 14;
        QTest::newRow("the tab at 1000x700") << QSize(880, 320) << 3;
    }
    void stackedPanesHoldWholeCards()
    {
        QFETCH(QSize, size);
        QFETCH(int, lists);
        Fixture f;
        f.server.script(QStringLiteral("GET"), QStringLiteral("/lists"),
                        {ScriptedServer::Reply::json(200, listsPage(1, lists))});
        // Twelve titles make several rows, so the titles pane has more to show than it can fit.
        f.server.handle(QStringLiteral("GET"), QStringLiteral("/listItems"), [](const ScriptedServer::Request &) {
            return ScriptedServer::Reply::json(200, listItems({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        });
        f.open(f.params(), size);
        WAIT_FOR(f.screen->state().items().size() == 12 && f.settled());
        QVERIFY(TestTasks::settle());
        QVERIFY(stacked(f.screen));
        auto *listPane = f.screen->findChild<QWidget *>(QStringLiteral("userListsPane"));
        auto *details = f.screen->findChild<QWidget *>(QStringLiteral("userListDetailsPane"));
        auto *grid = f.screen->findChild<QScrollArea *>(QStringLiteral("userListItems"));
        auto *page = f.screen->findChild<QScrollArea *>(QStringLiteral("userListPanes"));
        QVERIFY(grid);
        QVERIFY(listPane->geometry().bottom() < details->geometry().top());
        // Counts the named cards that lie entirely inside the viewport. A card cut off at an edge
        // adds 0, a whole one adds 1.
        const auto whole = [](QScrollArea *area, const QString &name) {
            int n = 0;
            for (QWidget *w : area->widget()->findChildren<QWidget *>(name))
                n += w->isVisible()
                    && area->viewport()->rect().contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size()));
            return n;
        };
        QVERIFY2(whole(listArea(f.screen), QStringLiteral("userListCard")) >= 1,
                 qPrintable(QString::number(listArea(f.screen)->viewport()->height())));
        // Two whole cards are asked for, since even the narrowest width tested in itemColumns has
        // two in a row.
        QVERIFY2(whole(grid, QStringLiteral("listItemCard")) >= 2,
                 qPrintable(QString::number(grid->viewport()->height())));
        QVERIFY(page);
        QVERIFY(page->verticalScrollBar()->maximum() > 0);
        // The wheel over the lists scrolls them to their end, then the page.
        QScrollBar *inner = listArea(f.screen)->verticalScrollBar();
        // The bound of 100 notches keeps the loop from running for ever if the wheel has no
        // effect. With a single list that fits, there may be nothing to scroll and the loop ends
        // at once.
        for (int i = 0; i < 100 && inner->value() < inner->maximum(); ++i)
            wheel(listArea(f.screen)->viewport());
        QCOMPARE(inner->value(), inner->maximum());
        // While the lists could still scroll, the page must not have moved; the next notch is the
        // first one meant for it.
        QCOMPARE(page->verticalScrollBar()->value(), 0);
        wheel(listArea(f.screen)->viewport());
        QVERIFY(page->verticalScrollBar()->value() > 0);
    }

    // The titles of another list start at their top: one picked, and the first one after the list
    // on view is deleted; the same list's titles loaded again keep their place.
    void anotherListsTitlesStartAtTheirTop()
    {
        Fixture f;
        // One page for each load: at the start, after the title is removed, and after the list is
        // deleted.
        f.server.script(QStringLiteral("GET"), QStringLiteral("/lists"),
                        {ScriptedServer::Reply::json(200, listsPage(1, 2)),
                         ScriptedServer::Reply::json(200, listsPage(1, 2)),
                         ScriptedServer::Reply::json(200, listsPage(1, 1))});
        // The same 15 titles for either list and after the removal, so the scroll range stays the
        // same and the offsets can be compared exactly.
        f.server.handle(QStringLiteral("GET"), QStringLiteral("/listItems"), [](const ScriptedServer::Request &) {
            return ScriptedServer::Reply::json(200, listItems({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
        });
        f.server.script(QStringLiteral("POST"), QStringLiteral("/removeListItem"),
                        {ScriptedServer::Reply::json(200, "{\"status\":true}")});
        f.server.script(QStringLiteral("POST"), QStringLiteral("/deleteList"),
                        {ScriptedServer::Reply::json(200, "{\"status\":true}")});
        f.open(f.params());
        WAIT_FOR(f.screen->state().items().size() == 15 && f.settled());
        QScrollBar *grid = f.screen->findChild<QScrollArea *>(QStringLiteral("userListItems"))->verticalScrollBar();
        QVERIFY(grid->maximum() > 0);
        // Away from the top first; otherwise the 0 expected after the switch would prove nothing.
        grid->setValue(grid->maximum());
        f.screen->state().selectList(f.screen->state().lists()[1]);
        WAIT_FOR(f.screen->state().items().size() == 15 && f.settled());
        QVERIFY(TestTasks::settle());
        QCOMPARE(grid->value(), 0);

        // A title removed: the list's titles come again where the user was.
        grid->setValue(grid->maximum());
        const int scrolled = grid->value();
        // The selected list stays the same here, which is the case where the offset has to survive
        // the reload.
        f.screen->state().removeItem(f.screen->state().items().first());
        WAIT_FOR(f.screen->state().notice().has_value() && f.settled());
        QVERIFY(TestTasks::settle());
        QCOMPARE(grid->value(), scrolled);

        // The list deleted: the first list's titles from their top.
        OverlayHost *host = OverlayHost::of(&f.window);
        f.screen->confirmDeleteList();
        WAIT_FOR(OverlayView::openCount(host) == 1);
        QTest::mouseClick(
            OverlayView::topContent(host)->findChild<PanelActionButton *>(QStringLiteral("listDeleteConfirm")),
            Qt::LeftButton);
        // List 2 is gone, so the screen has to select list 1 and load its titles; both counts are
        // waited for before the offset is read.
        WAIT_FOR(f.screen->state().lists().size() == 1 && f.screen->state().items().size() == 15 && f.settled());
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.screen->state().selectedList()->listId, 1);
        // The grid was left at its end by the step before, so 0 means it was moved back for the
        // other list.
        QCOMPARE(grid->value(), 0);
    }
};

// Supplies main() with a QApplication and runs the slots in the order they are declared. The moc
// include below is needed because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestUserListsDesktopScreen)
#include "tst_user_lists_desktop_screen.moc"
