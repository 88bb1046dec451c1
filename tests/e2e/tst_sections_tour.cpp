#include "app/tarvio_app.h"
#include "app/theme/app_theme.h"
#include "core/storage/persisted_state_store.h"
#include "features/bootstrap/app_bootstrap_gate.h"
#include "features/home/home_screen.h"
#include "features/home/home_shell_navigation.h"
#include "features/home/views/live_search_dialog_parts.h"
#include "features/sections/services/desktop_api_service.h"
#include "features/update/app_update_dialog.h"
#include "artifacts.h"
#include "run_task.h"
#include "sample_api.h"
#include "test_home.h"
#include "ui/page_stack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QtTest>

// A tour of the shell's sections in the application's own window against the sample service,
// signed out and signed in, with a screenshot of each.
namespace {

using Nav = HomeShellNavigation;

const char *const kNames[] = {"home",       "archive",  "artists",    "history", "watchlist",
                              "lists",      "downloads", "box-office", "top-250-movies", "top-250-series",
                              "faq",        "purchase", "play-settings", "user-panel"};

// Whether a widget's spinners are all gone from view.
bool settled(QWidget *section)
{
    // (The spinner has no meta-object of its own: findChildren would take every widget.)
    for (QWidget *w : section->findChildren<QWidget *>())
        if (dynamic_cast<LiveSearchParts::Spinner *>(w) && w->isVisible())
            return false;
    return true;
}

struct App
{
    std::unique_ptr<TarvioApp> window;
    HomeScreen *shell = nullptr;

    bool start()
    {
        window = std::make_unique<TarvioApp>();
        window->resize(1500, 980);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        if (!TestTasks::waitUntil([&] { return window->gate()->phase() == AppBootstrapGate::Phase::home; },
                                  std::chrono::seconds(20)))
            return false;
        QAbstractButton *later = nullptr;
        if (TestTasks::waitUntil([&] {
                return (later = window->findChild<QAbstractButton *>(QStringLiteral("appUpdateLater"))) && later->isVisible();
            }))
            QTest::mouseClick(later, Qt::LeftButton);
        TestTasks::waitUntil([&] { return !window->findChild<AppUpdateDialog *>(); });
        shell = window->findChild<HomeScreen *>();
        return shell != nullptr;
    }

    // Shows a section and saves the window once its spinners are gone; a page pushed instead
    // (the sign-in page for a section that needs a session) is saved and closed.
    void visit(int index, const QString &prefix)
    {
        const int depth = window->pages()->depth();
        shell->handleSidebarSelected(index);
        QCoreApplication::processEvents();
        const QString name = QStringLiteral("%1-%2-%3.png").arg(prefix).arg(index, 2, 10, QLatin1Char('0')).arg(kNames[index]);
        if (window->pages()->depth() > depth) {
            Artifacts::saveWindowShot(window.get(), name);
            window->pages()->pop();
            QCoreApplication::processEvents();
            return;
        }
        QWidget *section = shell->sectionWidget(index);
        TestTasks::waitUntil([&] { return settled(section); }, std::chrono::seconds(8));
        Artifacts::saveWindowShot(window.get(), name, 600);
        // The questions page with its first answer open.
        if (index == Nav::faq) {
            if (QWidget *card = section->findChild<QWidget *>(QStringLiteral("faqCard"))) {
                QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 20));
                Artifacts::saveWindowShot(window.get(), QString(name).replace(QStringLiteral(".png"), QStringLiteral("-open.png")));
            }
        }
    }
};

} // namespace

class TestSectionsTour : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qunsetenv("TARVIO_ADDRESS_URL"); }
    void signedOut();
    void signedIn();
};

void TestSectionsTour::signedOut()
{
    TestHome home;
    SampleApi::Options options;
    options.quiet = true;
    options.offerUpdate = true; // the start-up dismisses the offered update
    SampleApi::Server sample(options);
    QVERIFY(sample.start() > 0);
    qputenv("TARVIO_API_BASE", QByteArray::fromStdString(sample.baseUrl()));
    App app;
    QVERIFY(app.start());
    for (int i = 0; i < Nav::kSectionCount; ++i)
        app.visit(i, QStringLiteral("tour-signed-out"));
    QCOMPARE(app.window->pages()->depth(), 1);
}

void TestSectionsTour::signedIn()
{
    TestHome home;
    SampleApi::Options options;
    options.quiet = true;
    options.offerUpdate = true; // the start-up dismisses the offered update
    SampleApi::Server sample(options);
    QVERIFY(sample.start() > 0);
    const QString base = QString::fromStdString(sample.baseUrl());
    qputenv("TARVIO_API_BASE", base.toUtf8());
    {
        // Signed in before the start, as the sign-in page leaves it.
        DesktopApiService api;
        const AuthLoginResult login = TestTasks::run(api.login(base, QStringLiteral("demo"), QStringLiteral("tarvio123")));
        QVERIFY(login.ok && login.session);
        PersistedState state;
        state.apiBase = base;
        state.session = login.session;
        PersistedStateStore().saveNow(state);
        TestTasks::run(api.dispose());
    }
    App app;
    QVERIFY(app.start());
    QVERIFY(app.shell->state().hasValidSession());
    for (int i = 0; i < Nav::kSectionCount; ++i)
        app.visit(i, QStringLiteral("tour-signed-in"));
    QCOMPARE(app.window->pages()->depth(), 1);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestSectionsTour test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sections_tour.moc"
