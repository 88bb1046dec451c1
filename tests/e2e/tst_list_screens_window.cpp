/*
 * Builds two desktop screens against a local sample server and checks them by polling their public
 * state. The server, the API service and the login are made once and shared by both tests. Each
 * test fills a params struct with the base address, a raw service pointer and the session, then
 * hands the new screen to window(), which shows it. Answers arrive through the event loop, so
 * checks that depend on them go through waitUntil. Windows are local to a test, so the screens are
 * gone before cleanupTestCase() disposes of the service they point to.
 */
#include "app/theme/app_theme.h"
#include "artifacts.h"
#include "features/sections/services/desktop_api_service.h"
#include "features/sections/views/account_panel_ui.h"
#include "features/sections/views/history_desktop_screen.h"
#include "features/sections/views/list_screen_parts.h"
#include "features/sections/views/requests_desktop_screen.h"
#include "run_task.h"
#include "sample_api.h"
#include "ui/overlay_host.h"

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
    void requestCards();

private:
    QString base() const { return QString::fromStdString(m_server->baseUrl()); }
    // A dark right-to-left window holding one screen.
    std::unique_ptr<QWidget> window(QWidget *screen, QSize size);

    // Declared before the service, so it is destroyed after it.
    std::unique_ptr<SampleApi::Server> m_server;
    std::unique_ptr<DesktopApiService> m_api;
    Session m_session;
};

void TestListScreensWindow::initTestCase()
{
    AppTheme::apply(*qApp);
    SampleApi::Options options;
    options.quiet = true;
    m_server = std::make_unique<SampleApi::Server>(options);
    // A result of zero or less counts as a failed start, and Qt Test then runs none of the tests.
    QVERIFY(m_server->start() > 0);
    m_api = std::make_unique<DesktopApiService>();
    const AuthLoginResult login =
        TestTasks::run(m_api->login(base(), QStringLiteral("demo"), QStringLiteral("tarvio123")));
    QVERIFY(login.ok && login.session);
    m_session = *login.session;
}

void TestListScreensWindow::cleanupTestCase()
{
    // The service finishes disposing while the server still runs; only then is the server stopped.
    TestTasks::run(m_api->dispose());
    m_server->stop();
}

// Adding the screen to the layout makes it a child of the window. The returned pointer therefore
// owns both, and a caller's raw screen pointer is good only while the window lives.
std::unique_ptr<QWidget> TestListScreensWindow::window(QWidget *screen, QSize size)
{
    auto w = std::make_unique<QWidget>();
    w->setLayoutDirection(Qt::RightToLeft);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(AppColors::background));
    w->setPalette(pal);
    auto *layout = new QVBoxLayout(w.get());
    // A 1300 by 800 window leaves the screen 1252 by 752.
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(screen);
    w->resize(size);
    w->show();
    return w;
}

void TestListScreensWindow::historyGrid()
{
    HistoryDesktopScreenParams p;
    p.apiBase = base();
    p.api = m_api.get();
    p.session = m_session;
    auto *screen = new HistoryDesktopScreen(p);
    auto w = window(screen, QSize(1300, 800));
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(waitUntil([&] { return screen->view() == HistoryDesktopScreen::View::grid; }));
    QVERIFY(!screen->items().isEmpty());
    QVERIFY(!Artifacts::saveWindowShot(w.get(), QStringLiteral("history-grid.png"), 800).isNull());

    // Reading the first item relies on the non-empty check above.
    screen->showActions(screen->items().first());
    QVERIFY(waitUntil([&] { return OverlayHost::of(w.get())->count() == 1; }));
    QVERIFY(!Artifacts::saveWindowShot(w.get(), QStringLiteral("history-actions.png"), 400).isNull());
    OverlayHost::of(w.get())->dismissTop();
}

void TestListScreensWindow::requestCards()
{
    RequestsDesktopScreenParams p;
    p.apiBase = base();
    p.api = m_api.get();
    p.session = m_session;
    auto *screen = new RequestsDesktopScreen(p);
    auto w = window(screen, QSize(1560, 760));
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(waitUntil([&] { return screen->items().size() >= 3; }));
    // The set drops repeats: tones 1, 1, 2, 3 would give a size of 3, so the check counts distinct
    // tones and not records.
    QSet<int> tones;
    for (const ContentRequestRecord &r : screen->items())
        tones.insert(requestStatusStyle(r.status).tone);
    QCOMPARE(tones.size(), 3);
    QVERIFY(!Artifacts::saveWindowShot(w.get(), QStringLiteral("requests-cards.png"), 600).isNull());

    // A new request through the dialog: search, choose, send; the list shows it first.
    const qsizetype before = screen->items().size();
    screen->openCreateDialog();
    QVERIFY(waitUntil([&] { return OverlayHost::of(w.get())->count() == 1; }));
    // The cast gives null if the top overlay holds another type, and the next check ends the test
    // before it is used.
    auto *dialog = qobject_cast<CreateRequestDialog *>(OverlayHost::of(w.get())->topContent());
    QVERIFY(dialog);
    dialog->searchField()->setText(QStringLiteral("dune"));
    QVERIFY(waitUntil([&] { return !dialog->results().isEmpty(); }));
    dialog->select(dialog->results().first());
    QVERIFY(!Artifacts::saveWindowShot(w.get(), QStringLiteral("requests-dialog.png"), 400).isNull());
    dialog->submit();
    // The dialog closing and the list growing are awaited separately, as the list may be updated
    // later than the overlay goes.
    QVERIFY(waitUntil([&] { return OverlayHost::of(w.get())->count() == 0; }));
    QVERIFY(waitUntil([&] { return screen->items().size() == before + 1; }));
    QCOMPARE(screen->items().first().name, QStringLiteral("Dune: Part Two"));
}

// The macro creates the QApplication before the test object runs, so initTestCase() can use qApp.
QTEST_MAIN(TestListScreensWindow)
#include "tst_list_screens_window.moc"
