#include "ui/theme/app_theme.h"
#include "app_window.h"
#include "artifacts.h"
#include "core/services/desktop_api_service.h"
#include "core/storage/persisted_state_store.h"
#include "features/account/edit_profile_desktop_screen_state.h"
#include "features/account/user_panel_desktop_screen_state.h"
#include "features/account/views/edit_profile_desktop_screen.h"
#include "features/account/views/ticket_support_desktop_screen.h"
#include "features/account/views/user_lists_desktop_screen.h"
#include "features/account/views/user_panel_desktop_screen.h"
#include "features/home/views/home_screen.h"
#include "pane_layout.h"
#include "ui/panel/panel_buttons.h"
#include "features/account/views/panel_fields.h"
#include "ui/width_fitted_scroll_area.h"
#include "run_task.h"
#include "wait_for.h"

#include <QApplication>
#include <QLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include <QWheelEvent>

using TestTasks::waitUntil;
using PanelSection = UserPanelDesktopScreen::Section;

// The user panel's tickets, lists and profile in the application's window at its default size
// (and at 1000x700), against the sample service as demo: the stacked tickets show whole tickets
// and messages and a reply leaves the thread where the user is; the stacked lists show whole cards
// and the page scrolls; a saved profile's message leaves the save button where it was clicked.
namespace {

// Where a widget lies in a scroll area's view.
QRect inView(QScrollArea *area, QWidget *w)
{
    return QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
}

void wheelOver(QWidget *target, int steps)
{
    for (int i = 0; i < steps; ++i) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
}

QString sizeName(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The application's window at its default size, signed in as demo, with its user panel open.
struct PanelWindow
{
    SampleServiceForWindow service;
    std::unique_ptr<TarvioApp> window;
    UserPanelDesktopScreen *panel = nullptr;

    // Signs in before the start, with a few more tickets and a longer thread on the newest, and a
    // second list that holds every title of the catalogue.
    bool open(QSize size = QSize(1280, 800))
    {
        if (!service.started())
            return false;
        const QString base = QString::fromStdString(service.baseUrl());
        DesktopApiService api;
        const AuthLoginResult login =
            TestTasks::run(api.login(base, QStringLiteral("demo"), QStringLiteral("tarvio123")));
        if (!login.ok || !login.session)
            return false;
        const QStringList titles{QStringLiteral("کیفیت تصویر در حالت تمام صفحه"),
                                 QStringLiteral("پرداخت انجام شد ولی اشتراک فعال نشد"),
                                 QStringLiteral("زیرنویس فصل دوم")};
        for (const QString &title : titles)
            if (!TestTasks::run(
                     api.createSupportTicket(base, 1, QStringLiteral("شرح مشکل: ") + title, *login.session, title))
                     .ok)
                return false;
        const PagedResult<SupportTicketSummary> list =
            TestTasks::run(api.fetchSupportTickets(base, 1, 18, *login.session));
        if (list.items.isEmpty())
            return false;
        const QStringList replies{QStringLiteral("با مرورگر دیگری هم امتحان کردم."),
                                  QStringLiteral("هنوز همان مشکل هست."), QStringLiteral("تصویر صفحه را هم فرستادم.")};
        for (const QString &reply : replies)
            if (!TestTasks::run(api.replyToSupportTicket(base, reply, *login.session, list.items.first().ticketId)).ok)
                return false;
        const SimpleActionResult made = TestTasks::run(
            api.createUserManagedList(base, QStringLiteral("همه عنوان‌ها"), QStringLiteral("کاتالوگ کامل"),
                                      UserManagedListType::movies, *login.session));
        const PagedResult<UserManagedList> lists = TestTasks::run(api.fetchUserManagedLists(base, 1, *login.session));
        if (!made.ok || lists.items.size() < 2)
            return false;
        for (qint64 id : {101, 102, 103, 104, 105, 106, 107, 108, 201, 202, 203})
            if (!TestTasks::run(api.addUserManagedListItem(base, id, lists.items.last().listId, *login.session)).ok)
                return false;
        PersistedState state;
        state.apiBase = base;
        state.session = login.session;
        PersistedStateStore().saveNow(state);
        TestTasks::run(api.dispose());

        window = openHomeWindow(size);
        auto *shell = window ? window->findChild<HomeScreen *>() : nullptr;
        if (!shell || !shell->state().hasValidSession())
            return false;
        shell->openUserPanelSection();
        panel = window->findChild<UserPanelDesktopScreen *>();
        return panel && waitUntil([&] { return panel->state().overview() && !panel->state().isLoading(); });
    }
};

} // namespace

class TestUserPanelDefaultSizeWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qunsetenv("TARVIO_ADDRESS_URL"); }

    // Stacked below the new-ticket button, the list shows whole tickets and the thread whole
    // messages; a ticket picked brings its thread, reply box included, into view.
    void ticketsStacked()
    {
        PanelWindow w;
        QVERIFY(w.open());
        w.panel->state().setSection(PanelSection::tickets);
        TicketSupportDesktopScreen *tickets = w.panel->findChild<TicketSupportDesktopScreen *>();
        WAIT_FOR(tickets->state().tickets().size() >= 5 && tickets->state().thread().size() >= 4
                 && !tickets->state().isLoading());
        QVERIFY(!ticketPanesSideBySide(tickets));
        QVERIFY(!Artifacts::saveWindowShot(w.window.get(), QStringLiteral("tickets_1280x800_top.png")).isNull());
        auto *list = tickets->findChild<QScrollArea *>(QStringLiteral("ticketList"));
        auto *thread = tickets->findChild<QScrollArea *>(QStringLiteral("ticketThread"));
        QVERIFY2(wholeInView(list, QStringLiteral("^ticketRow\\d+$")) >= 2,
                 qPrintable(QString::number(list->viewport()->height())));
        QVERIFY2(wholeInView(thread, QStringLiteral("^ticketMessage\\d+$")) >= 3,
                 qPrintable(QString::number(thread->viewport()->height())));
        // A ticket picked in the list brings its thread into view.
        auto *page = tickets->findChild<QScrollArea *>(QStringLiteral("ticketPanes"));
        QVERIFY(page);
        const qint64 second = tickets->state().tickets()[1].ticketId;
        QTest::mouseClick(tickets->findChild<QWidget *>(QStringLiteral("ticketRow%1").arg(second)), Qt::LeftButton);
        WAIT_FOR(!tickets->state().thread().isEmpty() && !tickets->state().isLoading());
        QVERIFY(page->verticalScrollBar()->value() > 0);
        QVERIFY(!Artifacts::saveWindowShot(w.window.get(), QStringLiteral("tickets_1280x800_picked.png")).isNull());
        page->verticalScrollBar()->setValue(0);
        QVERIFY(
            !Artifacts::saveWindowShot(w.window.get(), QStringLiteral("tickets_1280x800_back_to_list.png")).isNull());
    }

    void replyKeepsTheThreadInView_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>(
            "ticket"); // in the list: the first has a thread longer than its pane, the second one message
        QTest::newRow("1280x800, a long thread") << QSize(1280, 800) << 0;
        QTest::newRow("1280x800, one message") << QSize(1280, 800) << 1;
        QTest::newRow("1000x700, a long thread") << QSize(1000, 700) << 0;
        QTest::newRow("1000x700, one message") << QSize(1000, 700) << 1;
    }
    // Stacked, with the page scrolled to the reply box: a reply too short says so without moving
    // the box, and a reply sent leaves the page where it was, the new message and its outcome in
    // view above the box.
    void replyKeepsTheThreadInView()
    {
        QFETCH(QSize, size);
        QFETCH(int, ticket);
        PanelWindow w;
        QVERIFY(w.open(size));
        w.panel->state().setSection(PanelSection::tickets);
        TicketSupportDesktopScreen *tickets = w.panel->findChild<TicketSupportDesktopScreen *>();
        WAIT_FOR(tickets->state().thread().size() >= 4 && !tickets->state().isLoading());
        QVERIFY(!ticketPanesSideBySide(tickets));
        if (ticket > 0) {
            tickets->state().selectTicket(tickets->state().tickets()[ticket]);
            WAIT_FOR(tickets->state().thread().size() == 1 && !tickets->state().isLoading());
        }
        auto *page = tickets->findChild<QScrollArea *>(QStringLiteral("ticketPanes"));
        auto *thread = tickets->findChild<QScrollArea *>(QStringLiteral("ticketThread"));
        auto *send = tickets->findChild<PanelActionButton *>(QStringLiteral("ticketReplySend"));
        auto *notice = tickets->findChild<QLabel *>(QStringLiteral("ticketNotice"));
        QVERIFY(page && thread && send && notice);
        // The user scrolls the page down to the reply box.
        wheelOver(page->viewport(), 20);
        QVERIFY(page->verticalScrollBar()->value() > 0);
        const QRect view = page->viewport()->rect();
        const QString shots = QStringLiteral("tickets_reply_%1_ticket%2").arg(sizeName(size)).arg(ticket);
        QVERIFY(!Artifacts::saveWindowShot(w.window.get(), shots + QStringLiteral("_1_at_the_box.png")).isNull());

        // The box grows with what is typed; the pointer goes to the button after that.
        tickets->findChild<PanelTextField *>(QStringLiteral("ticketReply"))->setText(QStringLiteral("x"));
        wheelOver(page->viewport(), 20);
        QVERIFY(view.contains(inView(page, send)));
        const QRect sendAt = inView(page, send);
        QTest::mouseClick(send, Qt::LeftButton);
        WAIT_FOR(notice->isVisible());
        QVERIFY(!Artifacts::saveWindowShot(w.window.get(), shots + QStringLiteral("_2_too_short.png")).isNull());
        QCOMPARE(inView(page, send), sendAt);
        QVERIFY(view.contains(inView(page, tickets->findChild<PanelTextField *>(QStringLiteral("ticketReply")))));
        QVERIFY(view.contains(inView(page, notice)));

        const int before = int(tickets->state().thread().size());
        const int scrolled = page->verticalScrollBar()->value();
        tickets->findChild<PanelTextField *>(QStringLiteral("ticketReply"))
            ->setText(QStringLiteral("تصویر هنوز در حالت تمام صفحه تار است."));
        QCOMPARE(inView(page, send), sendAt);
        QTest::mouseClick(send, Qt::LeftButton);
        WAIT_FOR(int(tickets->state().thread().size()) == before + 1 && !tickets->state().isSendingReply()
                 && !tickets->state().isLoading());
        QVERIFY(!Artifacts::saveWindowShot(w.window.get(), shots + QStringLiteral("_3_sent.png")).isNull());
        QVERIFY2(notice->isVisible() && notice->text().contains(QStringLiteral("ثبت شد")), qPrintable(notice->text()));
        // The page stays where the user is, the box under the pointer, the outcome beside it.
        QVERIFY2(page->verticalScrollBar()->value() >= scrolled,
                 qPrintable(QStringLiteral("%1 < %2").arg(page->verticalScrollBar()->value()).arg(scrolled)));
        QCOMPARE(inView(page, send), sendAt);
        QVERIFY(view.contains(inView(page, notice)));
        // The new message is shown whole, in the thread's view and in the page's.
        const qint64 newest = tickets->state().thread().last().messageId;
        auto *bubble = thread->findChild<QWidget *>(QStringLiteral("ticketMessage%1").arg(newest));
        QVERIFY(bubble);
        QVERIFY(thread->viewport()->rect().contains(inView(thread, bubble)));
        QVERIFY(view.contains(QRect(bubble->mapTo(page->viewport(), QPoint(0, 0)), bubble->size())));
    }

    void listsStackedShowWholeCards_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1000x700") << QSize(1000, 700);
    }
    // Stacked, the lists pane shows at least a whole card and the titles pane a whole row of
    // titles, the page scrolling to reach them; a list picked brings its titles into view.
    void listsStackedShowWholeCards()
    {
        QFETCH(QSize, size);
        PanelWindow w;
        QVERIFY(w.open(size));
        w.panel->state().setSection(PanelSection::lists);
        auto *lists = w.panel->findChild<UserListsDesktopScreen *>();
        QVERIFY(lists);
        WAIT_FOR(lists->state().lists().size() == 2 && !lists->state().loadingLists()
                 && !lists->state().loadingItems());
        const QString shots = QStringLiteral("lists_") + sizeName(size);
        QVERIFY(!Artifacts::saveWindowShot(w.window.get(), shots + QStringLiteral("_1_top.png")).isNull());
        QWidget *listPane = lists->findChild<QWidget *>(QStringLiteral("userListsPane"));
        QWidget *detailsPane = lists->findChild<QWidget *>(QStringLiteral("userListDetailsPane"));
        auto *items = lists->findChild<QScrollArea *>(QStringLiteral("userListItems"));
        auto *panes = lists->findChild<QScrollArea *>(QStringLiteral("userListPanes"));
        QVERIFY(listPane && detailsPane && items && panes);
        QVERIFY(listPane->geometry().bottom() < detailsPane->geometry().top());
        QVERIFY(wholeInView(lists->findChild<QScrollArea *>(QStringLiteral("userListsPaneScroll")),
                            QStringLiteral("^userListCard$"))
                >= 1);
        QVERIFY2(detailsPane->height() >= UserListsDesktopScreen::kItemCellHeight + 100,
                 qPrintable(QString::number(detailsPane->height())));
        // The titles' pane holds a whole row of titles; scrolled to its end, the page shows their
        // titles and buttons (at 1000x700 the panel leaves the page less than a card's height).
        QCOMPARE(wholeInView(items, QStringLiteral("^listItemCard$")), 2);
        QScrollBar *page = panes->verticalScrollBar();
        QVERIFY(page->maximum() > 0);
        page->setValue(page->maximum());
        QVERIFY(!Artifacts::saveWindowShot(w.window.get(), shots + QStringLiteral("_2_page_end.png")).isNull());
        int buttons = 0;
        for (QWidget *b : items->widget()->findChildren<QWidget *>(QStringLiteral("listItemRemove")))
            buttons += panes->viewport()->rect().contains(QRect(b->mapTo(panes->viewport(), QPoint(0, 0)), b->size()));
        QCOMPARE(buttons, 2);

        // The second list, picked from the top of the page, comes into view with its title.
        page->setValue(0);
        auto cards = lists->findChild<QScrollArea *>(QStringLiteral("userListsPaneScroll"))
                         ->widget()
                         ->findChildren<QWidget *>(QStringLiteral("userListCard"));
        QCOMPARE(cards.size(), 2);
        QTest::mouseClick(cards.last(), Qt::LeftButton);
        WAIT_FOR(lists->state().items().size() == 11 && !lists->state().loadingItems());
        QVERIFY(!Artifacts::saveWindowShot(w.window.get(), shots + QStringLiteral("_3_catalogue.png")).isNull());
        auto *title = lists->findChild<QWidget *>(QStringLiteral("userListTitle"));
        QVERIFY(
            panes->viewport()->rect().contains(QRect(title->mapTo(panes->viewport(), QPoint(0, 0)), title->size())));
        QVERIFY(items->verticalScrollBar()->maximum() > 0);
    }

    // A saved profile's message comes up without moving the save button from under the pointer.
    void profileSaved()
    {
        PanelWindow w;
        QVERIFY(w.open());
        w.panel->state().setSection(PanelSection::editProfile);
        EditProfileDesktopScreen *profile = w.panel->findChild<EditProfileDesktopScreen *>();
        WAIT_FOR(!profile->state().isLoading()
                 && !profile->findChild<PanelTextField *>(QStringLiteral("profileEmail"))->text().isEmpty());
        PanelActionButton *save = profile->findChild<PanelActionButton *>(QStringLiteral("profileSave"));
        QVERIFY(
            !Artifacts::saveWindowShot(w.window.get(), QStringLiteral("profile_1280x800_before_save.png")).isNull());
        const QRect before(save->mapToGlobal(QPoint(0, 0)), save->size());
        QTest::mouseClick(save, Qt::LeftButton);
        WAIT_FOR(!profile->state().isSaving() && profile->state().profileMessage());
        QVERIFY(!Artifacts::saveWindowShot(w.window.get(), QStringLiteral("profile_1280x800_saved.png")).isNull());
        QCOMPARE(QRect(save->mapToGlobal(QPoint(0, 0)), save->size()), before);
        QVERIFY(profile->findChild<QLabel *>(QStringLiteral("profileMessage"))->isVisible());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestUserPanelDefaultSizeWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_user_panel_default_size_window.moc"
