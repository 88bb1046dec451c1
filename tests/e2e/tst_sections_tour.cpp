#include "app/tarvio_app.h"
#include "home_sections.h"
#include "ui/spinner.h"
#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/storage/persisted_state_store.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "features/home/views/home_screen.h"
#include "features/home/home_shell_navigation.h"
#include "features/player/views/single_player_screen.h"
#include "video_frames.h"
#include "features/title/views/media_single_screen.h"
#include "ui/cards/poster_tile.h"
#include "ui/live_search_dialog_parts.h"
#include "core/services/desktop_api_service.h"
#include "features/account/views/auth_desktop_screen.h"
#include "features/account/views/play_settings_desktop_screen.h"
#include "features/update/views/app_update_dialog.h"
#include "app_window.h"
#include "artifacts.h"
#include "run_task.h"
#include "sample_api.h"
#include "test_home.h"
#include "ui/page_stack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QtTest>

// A tour of the shell's sections, a title page, the sign-in page and the player in the
// application's own window against the sample service, signed out and signed in, with a
// screenshot of each.
namespace {

using Nav = HomeShellNavigation;

const char *const kNames[] = {"home",  "archive",   "artists",       "history",        "watchlist",
                              "lists", "downloads", "box-office",    "top-250-movies", "top-250-series",
                              "faq",   "purchase",  "play-settings", "user-panel"};

// Whether a widget's spinners are all gone from view.
bool settled(QWidget *section)
{
    for (Spinner *w : section->findChildren<Spinner *>())
        if (w->isVisible())
            return false;
    return true;
}

struct App
{
    std::unique_ptr<TarvioApp> window;
    HomeScreen *shell = nullptr;

    bool start()
    {
        window = showHomeWindow(QSize(1500, 980));
        if (!window)
            return false;
        dismissUpdateOffer(window.get());
        shell = window->findChild<HomeScreen *>();
        return shell != nullptr;
    }

    // Shows a section and saves the window once its spinners are gone; a page pushed instead
    // (the sign-in page for a section that needs a session) is saved and closed.
    void visit(int index, const QString &prefix)
    {
        const int depth = pagesOf(*window)->depth();
        shell->handleSidebarSelected(Section(index));
        QCoreApplication::processEvents();
        const QString name =
            QStringLiteral("%1-%2-%3.png").arg(prefix).arg(index, 2, 10, QLatin1Char('0')).arg(kNames[index]);
        if (pagesOf(*window)->depth() > depth) {
            Artifacts::saveWindowShot(window.get(), name);
            pagesOf(*window)->pop();
            QCoreApplication::processEvents();
            return;
        }
        QWidget *section = HomeSections::widget(shell, Section(index));
        TestTasks::waitUntil([&] { return settled(section); }, std::chrono::seconds(8));
        Artifacts::saveWindowShot(window.get(), name, 600);
        // A choice of the play settings, saved.
        if (Section(index) == Nav::playSettings) {
            auto *settings = qobject_cast<PlaySettingsDesktopScreen *>(section);
            // An option's button shows its label (with a check mark once chosen).
            const auto option = [settings](const QString &label) -> QAbstractButton * {
                for (auto *button : settings->findChildren<QAbstractButton *>(QStringLiteral("playSettingsOption")))
                    if (button->text().startsWith(label))
                        return button;
                return nullptr;
            };
            if (QAbstractButton *yellow = option(QStringLiteral("زرد"))) {
                QTest::mouseClick(yellow, Qt::LeftButton, {}, yellow->rect().center());
                TestTasks::waitUntil(
                    [&] { return settings->state().statusText() == QStringLiteral("تنظیمات ذخیره شد."); });
                // The pointer rests on the next colour.
                QAbstractButton *cyan = option(QStringLiteral("نیلی"));
                QTest::mouseMove(cyan, cyan->rect().center());
                TestTasks::waitUntil([&] { return cyan->underMouse(); }, std::chrono::seconds(2));
                QTest::qWait(200); // a real window: the highlight's frames reach the screen
                Artifacts::saveWindowShot(window.get(),
                                          QString(name).replace(QStringLiteral(".png"), QStringLiteral("-saved.png")));
            }
        }
        // The questions page with its first answer open.
        if (Section(index) == Nav::faq) {
            if (QWidget *card = section->findChild<QWidget *>(QStringLiteral("faqCard"))) {
                QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 20));
                Artifacts::saveWindowShot(window.get(),
                                          QString(name).replace(QStringLiteral(".png"), QStringLiteral("-open.png")));
            }
        }
    }

    // A title of the home feed, opened from its poster as a user does.
    MediaSingleScreen *openTitleFromHome()
    {
        shell->handleSidebarSelected(Nav::home);
        QCoreApplication::processEvents();
        PosterTile *tile = nullptr;
        for (PosterTile *t : shell->findChildren<PosterTile *>())
            if (t->isVisible() && !tile)
                tile = t;
        if (!tile)
            return nullptr;
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        MediaSingleScreen *page = nullptr;
        if (!TestTasks::waitUntil([&] {
                page = qobject_cast<MediaSingleScreen *>(pagesOf(*window)->top());
                return page && page->state().detail().has_value();
            }))
            return nullptr;
        TestTasks::waitUntil([&] { return settled(page); }, std::chrono::seconds(8));
        return page;
    }

    // Closes the page on top by its back arrow.
    bool closeByBackArrow(QWidget *page)
    {
        auto *back = page->findChild<QAbstractButton *>(QStringLiteral("topBarBack"));
        if (!back)
            return false;
        const int depth = pagesOf(*window)->depth();
        QTest::mouseClick(back, Qt::LeftButton);
        return TestTasks::waitUntil([&] { return pagesOf(*window)->depth() == depth - 1; });
    }

    bool visitTitlePage(const QString &prefix)
    {
        MediaSingleScreen *page = openTitleFromHome();
        if (!page)
            return false;
        Artifacts::saveWindowShot(window.get(), prefix + QStringLiteral("-14-title-page.png"), 600);
        return closeByBackArrow(page);
    }

    // The player from a title page's hero button (the film signed in, its trailer signed out),
    // saved once frames are showing; closing it returns to the title page.
    bool visitPlayer(const QString &prefix, const QString &buttonLabel)
    {
        MediaSingleScreen *page = openTitleFromHome();
        if (!page)
            return false;
        QAbstractButton *play = nullptr;
        for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
            if (b->text() == buttonLabel && b->isVisible())
                play = b;
        if (!play)
            return false;
        QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
        SinglePlayerScreen *player = nullptr;
        std::optional<VideoFrames> frames;
        if (!TestTasks::waitUntil(
                [&] {
                    auto *top = qobject_cast<SinglePlayerScreen *>(pagesOf(*window)->top());
                    if (top != player) {
                        player = top;
                        frames.emplace(VideoFrames::viewOf(player));
                    }
                    return player && player->state().playing() && frames->rendered() > 5;
                },
                std::chrono::seconds(25)))
            return false;
        Artifacts::saveWindowShot(window.get(), prefix + QStringLiteral("-16-player.png"));
        pagesOf(*window)->pop();
        if (!TestTasks::waitUntil([&] { return pagesOf(*window)->top() == page; }))
            return false;
        return closeByBackArrow(page);
    }

    // The sign-in page as the sidebar's account entry opens it (its signed-in card with a session).
    bool visitSignInPage(const QString &prefix)
    {
        Detached::run(shell, shell->openAuthScreen());
        AuthDesktopScreen *page = nullptr;
        if (!TestTasks::waitUntil([&] { return (page = qobject_cast<AuthDesktopScreen *>(pagesOf(*window)->top())); }))
            return false;
        TestTasks::waitUntil([&] { return settled(page); }, std::chrono::seconds(8));
        Artifacts::saveWindowShot(window.get(), prefix + QStringLiteral("-15-sign-in.png"), 600);
        pagesOf(*window)->pop();
        return TestTasks::waitUntil([&] { return pagesOf(*window)->depth() == 1; });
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
    SampleServiceForWindow service;
    QVERIFY(service.started());
    App app;
    QVERIFY(app.start());
    for (int i = 0; i < kSectionCount; ++i)
        app.visit(i, QStringLiteral("tour-signed-out"));
    QCOMPARE(pagesOf(*app.window)->depth(), 1);
    QVERIFY(app.visitTitlePage(QStringLiteral("tour-signed-out")));
    QVERIFY(app.visitSignInPage(QStringLiteral("tour-signed-out")));
    // Trailers play for everyone.
    QVERIFY(app.visitPlayer(QStringLiteral("tour-signed-out"), QStringLiteral("پخش تریلر")));
}

void TestSectionsTour::signedIn()
{
    SampleServiceForWindow service;
    QVERIFY(service.started());
    const QString base = QString::fromStdString(service.baseUrl());
    {
        // Signed in before the start, as the sign-in page leaves it.
        DesktopApiService api;
        const AuthLoginResult login =
            TestTasks::run(api.login(base, QStringLiteral("demo"), QStringLiteral("tarvio123")));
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
    for (int i = 0; i < kSectionCount; ++i)
        app.visit(i, QStringLiteral("tour-signed-in"));
    QCOMPARE(pagesOf(*app.window)->depth(), 1);
    QVERIFY(app.visitTitlePage(QStringLiteral("tour-signed-in")));
    QVERIFY(app.visitSignInPage(QStringLiteral("tour-signed-in")));
    QVERIFY(app.visitPlayer(QStringLiteral("tour-signed-in"), QStringLiteral("پخش آنلاین")));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestSectionsTour test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sections_tour.moc"
