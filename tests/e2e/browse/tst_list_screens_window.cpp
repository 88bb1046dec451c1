/*
 * Each test builds one screen, puts it in a window of its own, then alternates between acting on
 * it and waiting for its state to settle, because the answers come from a server through the event
 * loop. initTestCase() starts that server, creates the API service and logs in; signedIn() and the
 * hand-built parameters pass the same service and session to the screens. Qt Test runs the slots
 * in declared order against this one server, so the tests that add something compare with a state
 * read at their own start instead of fixed totals.
 */
#include "ui/theme/app_theme.h"
#include "core/storage/persisted_state_store.h"
#include "core/services/title/single_service.h"
#include "quiet_sample.h"
#include "test_home.h"
#include "artifacts.h"
#include "panel_window.h"
#include "core/services/desktop_api_service.h"
#include "ui/panel/panel_buttons.h"
#include "features/account/views/panel_fields.h"
#include "features/browse/views/history_desktop_screen.h"
#include "ui/list_screen_parts.h"
#include "features/account/views/requests_desktop_screen.h"
#include "features/account/views/user_list_dialogs.h"
#include "features/account/views/user_lists_desktop_screen.h"
#include "run_task.h"
#include "wait_for.h"
#include "sample_api.h"
#include "ui/overlay_host.h"
#include "overlay_view.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using TestTasks::waitUntil;

// The watch history, content requests and the user's lists in real windows against the sample
// service, signed in as the ready-made account; each saved as a screenshot.
class TestListScreensWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void historyGrid();
    void playedTitleTopsTheHistory();
    void requestCards();
    void userListsRoundTrip();

private:
    // Usable only once initTestCase() has filled m_server.
    QString base() const { return QString::fromStdString(m_server->baseUrl()); }
    // A screen's parameters: the sample service, signed in.
    template<typename Params>
    Params signedIn() const
    {
        // Fits a parameter type with apiBase, api and session members; its other members keep
        // their defaults. The api pointer is borrowed from m_api, so a screen must be gone before
        // that is destroyed.
        Params p;
        p.apiBase = base();
        p.api = m_api.get();
        p.session = m_session;
        return p;
    }
    // A dark right-to-left window holding one screen.
    std::unique_ptr<QWidget> window(QWidget *screen, QSize size);

    // Declared first, so it is built before the server and the API service and destroyed after
    // them.
    TestHome m_home;
    std::unique_ptr<SampleApi::Server> m_server;
    std::unique_ptr<DesktopApiService> m_api;
    Session m_session;
};

void TestListScreensWindow::initTestCase()
{
    AppTheme::apply(*qApp);
    QVERIFY(startQuietSample(m_server));
    m_api = std::make_unique<DesktopApiService>();
    const AuthLoginResult login =
        TestTasks::run(m_api->login(base(), QStringLiteral("demo"), QStringLiteral("tarvio123")));
    // Checked before the session is dereferenced. A failure in initTestCase() makes Qt Test skip
    // the test functions, so they can rely on m_session.
    QVERIFY(login.ok && login.session);
    m_session = *login.session;
}

void TestListScreensWindow::cleanupTestCase()
{
    // The service is disposed first and run to its end, while the server it talks to is still up.
    TestTasks::run(m_api->dispose());
    m_server->stop();
}

std::unique_ptr<QWidget> TestListScreensWindow::window(QWidget *screen, QSize size)
{
    auto w = std::make_unique<QWidget>();
    // Adding the screen to the window's layout makes it a child of the window, so the returned
    // pointer owns both and the tests never delete a screen themselves.
    preparePanelWindow(*w)->addWidget(screen);
    w->resize(size);
    w->show();
    return w;
}

void TestListScreensWindow::historyGrid()
{
    auto p = signedIn<ScreenContext>();
    auto *screen = new HistoryDesktopScreen(p);
    auto w = window(screen, QSize(1300, 800));
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    WAIT_FOR(screen->state().view() == HistoryDesktopScreenState::View::grid);
    QVERIFY(!screen->state().paging().items.isEmpty());
    QVERIFY(!Artifacts::saveWindowShot(w.get(), QStringLiteral("history-grid.png"), 800).isNull());

    screen->showActions(screen->state().paging().items.first());
    // The actions open as an overlay of this window, so the open count shows when they are there.
    WAIT_FOR(OverlayView::openCount(OverlayHost::of(w.get())) == 1);
    QVERIFY(!Artifacts::saveWindowShot(w.get(), QStringLiteral("history-actions.png"), 400).isNull());
    OverlayHost::of(w.get())->dismissTop();
}

void TestListScreensWindow::playedTitleTopsTheHistory()
{
    auto p = signedIn<ScreenContext>();
    auto *screen = new HistoryDesktopScreen(p);
    auto w = window(screen, QSize(1300, 800));
    WAIT_FOR(screen->state().view() == HistoryDesktopScreenState::View::grid);
    // Without this check the wait further down could pass with no refresh at all, because title
    // 105 might already be on top.
    QVERIFY(screen->state().paging().items.first().postId != 105);

    // The player reports a few seconds of a title, as it does while playing; the shell bumps the
    // refresh counter when the title page closes.
    PersistedState stored;
    // savePlayData() takes no session argument, so the login is written to the persisted store
    // before the service is created.
    stored.session = m_session;
    PersistedStateStore().saveNow(stored);
    SingleService single;
    // The 105 is the post id that the wait below looks for at the top of the list.
    TestTasks::run(single.savePlayData(base(), 6, 600, 0, 105, 720, 0));
    // The context is the one the screen was built with; only the counter differs, so the reload
    // has to come from that.
    screen->setContext(p, 1);
    // The condition is evaluated again and again while the list reloads, so isEmpty() has to be
    // tested before first().
    WAIT_FOR(!screen->state().paging().loading && !screen->state().paging().items.isEmpty()
             && screen->state().paging().items.first().postId == 105);
    QCOMPARE(screen->state().paging().items.first().progressPercent, 1);
    QVERIFY(!Artifacts::saveWindowShot(w.get(), QStringLiteral("history-after-playing.png"), 800).isNull());
}

void TestListScreensWindow::requestCards()
{
    // This type wraps the shared context, so signedIn() does not fit and the context is filled in
    // by position; the last braces leave its fourth member at its default.
    auto p = RequestsDesktopScreenParams{ScreenContext{base(), m_api.get(), m_session, {}}};
    auto *screen = new RequestsDesktopScreen(p);
    auto w = window(screen, QSize(1560, 760));
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    WAIT_FOR(screen->state().items().size() >= 3);
    // A set drops repeats, so a size of 3 means exactly three different tones, however many
    // requests there are. Fewer than three requests could never give that, hence the wait above.
    QSet<int> tones;
    for (const ContentRequestRecord &r : screen->state().items())
        tones.insert(requestStatusStyle(r.status).tone);
    QCOMPARE(tones.size(), 3);
    QVERIFY(!Artifacts::saveWindowShot(w.get(), QStringLiteral("requests-cards.png"), 600).isNull());

    // A new request through the dialog: search, choose, send; the list shows it first.
    const qsizetype before = screen->state().items().size();
    screen->openCreateDialog();
    WAIT_FOR(OverlayView::openCount(OverlayHost::of(w.get())) == 1);
    // The cast gives null if the overlay on top holds some other kind of widget, and the next
    // check catches that.
    auto *dialog = qobject_cast<CreateRequestDialog *>(OverlayView::topContent(OverlayHost::of(w.get())));
    QVERIFY(dialog);
    dialog->findChild<PanelTextField *>(QStringLiteral("requestSearch"))->setText(QStringLiteral("dune"));
    WAIT_FOR(!dialog->state().results().isEmpty());
    // The choice and the sending go through the dialog's state instead of mouse clicks; the result
    // must be selected before submit().
    dialog->state().select(dialog->state().results().first());
    QVERIFY(!Artifacts::saveWindowShot(w.get(), QStringLiteral("requests-dialog.png"), 400).isNull());
    dialog->state().submit();
    WAIT_FOR(OverlayView::openCount(OverlayHost::of(w.get())) == 0);
    // The dialog closing and the list growing are separate events, so each has its own wait. Only
    // then is the first item known to be the new one.
    WAIT_FOR(screen->state().items().size() == before + 1);
    QCOMPARE(screen->state().items().first().name, QStringLiteral("Dune: Part Two"));
}

// Whether the lists pane stands beside the details pane (at its left, at the same height).
static bool sideBySide(QWidget *screen)
{
    // geometry() is relative to a widget's parent, so comparing the two rectangles needs both
    // panes to have the same parent.
    const QRect lists = screen->findChild<QWidget *>(QStringLiteral("userListsPane"))->geometry();
    const QRect details = screen->findChild<QWidget *>(QStringLiteral("userListDetailsPane"))->geometry();
    // QRect::right() is left + width - 1, so panes that touch still count: a pane at 0 that is 600
    // wide ends at 599, left of one starting at 600.
    return lists.top() == details.top() && lists.right() < details.left();
}

void TestListScreensWindow::userListsRoundTrip()
{
    auto p = UserListsDesktopScreenParams{ScreenContext{base(), m_api.get(), m_session, {}}};
    auto *screen = new UserListsDesktopScreen(p);
    // The screen itself 1,300 px wide: two panes.
    auto w = window(screen, QSize(1348, 820));
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Lists alone are not enough: the items of the selected list may still be loading when the
    // screenshot is taken.
    WAIT_FOR(!screen->state().lists().isEmpty() && !screen->state().loadingItems());
    // The window's frame around the screen takes 48 px of the width, 1348 - 1300; the resize at
    // the end counts on the same difference.
    QCOMPARE(screen->width(), 1300);
    QVERIFY(sideBySide(screen));
    const qsizetype listsBefore = screen->state().lists().size();
    // Kept to show that the selection survives creating a list and comes back after deleting it.
    const qint64 firstId = screen->state().lists().first().listId;
    QVERIFY(!Artifacts::saveWindowShot(w.get(), QStringLiteral("lists-two-panes.png"), 800).isNull());
    OverlayHost *host = OverlayHost::of(w.get());
    // These return the result so that QVERIFY stands in the test itself; inside a lambda it would
    // only leave the lambda. waitDialog() wants exactly one overlay, so the previous dialog must
    // be closed first.
    auto waitDialog = [&] { return waitUntil([&] { return OverlayView::openCount(host) == 1; }); };
    auto waitClosed = [&] { return waitUntil([&] { return OverlayView::openCount(host) == 0; }); };

    // A new list: it joins the pane and the selection stays where it was.
    screen->openCreateOrEditDialog();
    QVERIFY(waitDialog());
    auto *edit = qobject_cast<EditUserListDialog *>(OverlayView::topContent(host));
    QVERIFY(edit);
    // The spaces around the title are part of the test: the created list must come back without
    // them.
    edit->findChild<PanelTextField *>(QStringLiteral("listTitleField"))->setText(QStringLiteral("  علمی تخیلی  "));
    edit->findChild<PanelTextField *>(QStringLiteral("listDescriptionField"))
        ->setText(QStringLiteral("برای شب‌های طولانی"));
    QVERIFY(!Artifacts::saveWindowShot(w.get(), QStringLiteral("lists-edit-dialog.png"), 400).isNull());
    edit->state().submit();
    QVERIFY(waitClosed());
    WAIT_FOR(screen->state().lists().size() == listsBefore + 1 && !screen->state().loadingLists());
    QCOMPARE(screen->state().selectedList()->listId, firstId);
    // A copy, because the lists in the state change later while the id is still needed. The new
    // list is expected at the end.
    const UserManagedList created = screen->state().lists().last();
    QCOMPARE(created.title, QStringLiteral("علمی تخیلی"));
    screen->state().selectList(created);
    WAIT_FOR(!screen->state().loadingItems());
    QVERIFY(screen->state().items().isEmpty());

    // Two titles through the add-title search.
    for (int n = 0; n < 2; ++n) {
        screen->openAddItemDialog();
        QVERIFY(waitDialog());
        auto *add = qobject_cast<AddListItemDialog *>(OverlayView::topContent(host));
        QVERIFY(add);
        add->findChild<PanelTextField *>(QStringLiteral("listSearchField"))->setText(QStringLiteral("In"));
        // The second round takes the result at index 1, so at least two are needed, and the search
        // must be over so that the results no longer change.
        WAIT_FOR(add->state().results().size() >= 2 && !add->state().searching());
        if (n == 1)
            QVERIFY(!Artifacts::saveWindowShot(w.get(), QStringLiteral("lists-add-dialog.png"), 500).isNull());
        // Round 0 adds result 0 and expects one item, round 1 adds result 1 and expects two, so no
        // title is added twice.
        add->state().addItem(add->state().results().at(n));
        QVERIFY(waitClosed());
        WAIT_FOR(screen->state().items().size() == n + 1 && !screen->state().loadingItems());
    }
    QCOMPARE(screen->state().selectedList()->listId, created.listId);
    // The count in the list's own record has to follow, not just the loaded items.
    QCOMPARE(screen->state().selectedList()->itemCount, 2);
    QVERIFY(!Artifacts::saveWindowShot(w.get(), QStringLiteral("lists-with-items.png"), 800).isNull());

    // Remove one.
    const qint64 removed = screen->state().items().first().postId;
    screen->state().removeItem(screen->state().items().first());
    WAIT_FOR(!screen->state().removingItem());
    QCOMPARE(screen->state().items().size(), 1);
    QVERIFY(screen->state().items().first().postId != removed);
    QVERIFY(UserListsDesktopScreen::noticeReadsAsSuccess(screen->state().notice().value_or(QString())));

    // Delete the list: the first list is selected again.
    screen->confirmDeleteList();
    QVERIFY(waitDialog());
    QVERIFY(!Artifacts::saveWindowShot(w.get(), QStringLiteral("lists-confirm-delete.png"), 400).isNull());
    auto *confirm = OverlayView::topContent(host)->findChild<PanelActionButton *>(QStringLiteral("listDeleteConfirm"));
    QVERIFY(confirm);
    // A real click, unlike the submit() calls above, so the button's connection is tested too.
    QTest::mouseClick(confirm, Qt::LeftButton);
    QVERIFY(waitClosed());
    WAIT_FOR(screen->state().lists().size() == listsBefore && !screen->state().loadingItems());
    QCOMPARE(screen->state().selectedList()->listId, firstId);

    // 1,100 px: the panes stacked.
    w->resize(1148, 900);
    // The new width reaches the screen through the layout, so it is waited for: 1148 - 48 = 1100.
    WAIT_FOR(screen->width() == 1100);
    QVERIFY(!sideBySide(screen));
    QVERIFY(!Artifacts::saveWindowShot(w.get(), QStringLiteral("lists-stacked.png"), 800).isNull());
}

// The class with Q_OBJECT lives in this .cpp, so the moc output has to be included below it.
QTEST_MAIN(TestListScreensWindow)
#include "tst_list_screens_window.moc"
