#include "ui/theme/app_theme.h"
#include "app_window.h"
#include "artifacts.h"
#include "core/services/desktop_api_service.h"
#include "core/storage/persisted_state_store.h"
#include "features/account/views/edit_profile_desktop_screen.h"
#include "features/account/views/ticket_support_desktop_screen.h"
#include "features/account/views/user_panel_desktop_screen.h"
#include "features/home/views/home_screen.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_fields.h"
#include "run_task.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using TestTasks::waitUntil;
using PanelSection = UserPanelDesktopScreen::Section;

// The user panel's tickets and profile in the application's window at its default size, against
// the sample service as demo: the stacked tickets show whole tickets and messages, and a saved
// profile's message leaves the save button where it was clicked.
namespace {

// How many of a scroll area's items (named by the pattern) lie wholly inside its view.
int wholeInView(QScrollArea *area, const QString &pattern)
{
    const QRegularExpression name(pattern);
    const QRect view = area->viewport()->rect();
    int n = 0;
    for (QWidget *w : area->widget()->findChildren<QWidget *>()) {
        if (name.match(w->objectName()).hasMatch() && w->isVisible())
            n += view.contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size()));
    }
    return n;
}

// The application's window at its default size, signed in as demo, with its user panel open.
struct PanelWindow
{
    SampleServiceForWindow service;
    std::unique_ptr<TarvioApp> window;
    UserPanelDesktopScreen *panel = nullptr;

    // Signs in before the start, with a few more tickets and a longer thread on the newest.
    bool open()
    {
        if (!service.started())
            return false;
        const QString base = QString::fromStdString(service.baseUrl());
        DesktopApiService api;
        const AuthLoginResult login = TestTasks::run(api.login(base, QStringLiteral("demo"), QStringLiteral("tarvio123")));
        if (!login.ok || !login.session)
            return false;
        const QStringList titles{QStringLiteral("کیفیت تصویر در حالت تمام صفحه"),
                                 QStringLiteral("پرداخت انجام شد ولی اشتراک فعال نشد"), QStringLiteral("زیرنویس فصل دوم")};
        for (const QString &title : titles)
            if (!TestTasks::run(api.createSupportTicket(base, 1, QStringLiteral("شرح مشکل: ") + title, *login.session, title)).ok)
                return false;
        const PagedResult<SupportTicketSummary> list = TestTasks::run(api.fetchSupportTickets(base, 1, 18, *login.session));
        if (list.items.isEmpty())
            return false;
        const QStringList replies{QStringLiteral("با مرورگر دیگری هم امتحان کردم."), QStringLiteral("هنوز همان مشکل هست."),
                                  QStringLiteral("تصویر صفحه را هم فرستادم.")};
        for (const QString &reply : replies)
            if (!TestTasks::run(api.replyToSupportTicket(base, reply, *login.session, list.items.first().ticketId)).ok)
                return false;
        PersistedState state;
        state.apiBase = base;
        state.session = login.session;
        PersistedStateStore().saveNow(state);
        TestTasks::run(api.dispose());

        window = openHomeWindow(QSize(1280, 800));
        auto *shell = window ? window->findChild<HomeScreen *>() : nullptr;
        if (!shell || !shell->state().hasValidSession())
            return false;
        shell->openUserPanelSection();
        panel = window->findChild<UserPanelDesktopScreen *>();
        return panel && waitUntil([&] { return panel->overview() && !panel->isLoading(); });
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
        w.panel->setSection(PanelSection::tickets);
        TicketSupportDesktopScreen *tickets = w.panel->ticketsPart();
        QVERIFY(waitUntil([&] { return tickets->tickets().size() >= 5 && tickets->thread().size() >= 4 && !tickets->isLoading(); }));
        QVERIFY(!tickets->isWideLayout());
        QVERIFY(!Artifacts::saveWindowShot(w.window.get(), QStringLiteral("tickets_1280x800_top.png")).isNull());
        auto *list = tickets->findChild<QScrollArea *>(QStringLiteral("ticketList"));
        auto *thread = tickets->findChild<QScrollArea *>(QStringLiteral("ticketThread"));
        QVERIFY2(wholeInView(list, QStringLiteral("^ticketRow\\d+$")) >= 2, qPrintable(QString::number(list->viewport()->height())));
        QVERIFY2(wholeInView(thread, QStringLiteral("^ticketMessage\\d+$")) >= 3,
                 qPrintable(QString::number(thread->viewport()->height())));
        // A ticket picked in the list brings its thread into view.
        auto *page = tickets->findChild<QScrollArea *>(QStringLiteral("ticketPanes"));
        QVERIFY(page);
        const qint64 second = tickets->tickets()[1].ticketId;
        QTest::mouseClick(tickets->findChild<QWidget *>(QStringLiteral("ticketRow%1").arg(second)), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !tickets->thread().isEmpty() && !tickets->isLoading(); }));
        QVERIFY(page->verticalScrollBar()->value() > 0);
        QVERIFY(!Artifacts::saveWindowShot(w.window.get(), QStringLiteral("tickets_1280x800_picked.png")).isNull());
        page->verticalScrollBar()->setValue(0);
        QVERIFY(!Artifacts::saveWindowShot(w.window.get(), QStringLiteral("tickets_1280x800_back_to_list.png")).isNull());
    }

    // A saved profile's message comes up without moving the save button from under the pointer.
    void profileSaved()
    {
        PanelWindow w;
        QVERIFY(w.open());
        w.panel->setSection(PanelSection::editProfile);
        EditProfileDesktopScreen *profile = w.panel->editProfilePart();
        QVERIFY(waitUntil([&] { return !profile->isLoading() && !profile->findChild<PanelTextField *>(QStringLiteral("profileEmail"))->text().isEmpty(); }));
        PanelActionButton *save = profile->findChild<PanelActionButton *>(QStringLiteral("profileSave"));
        QVERIFY(!Artifacts::saveWindowShot(w.window.get(), QStringLiteral("profile_1280x800_before_save.png")).isNull());
        const QRect before(save->mapToGlobal(QPoint(0, 0)), save->size());
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !profile->isSaving() && profile->profileMessage(); }));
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
