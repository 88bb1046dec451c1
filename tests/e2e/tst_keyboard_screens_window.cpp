/*
 * Runs the application's window against a local sample service and drives it mostly by key
 * presses, walking each opened page, section or sheet for controls lacking a name or a role. A
 * test starts its service, may store a session, and only then starts its App, because the window
 * is expected to come up already signed in. App gathers the problems of all the screens it visits,
 * and the test fails on them together after printing them. Pages are pushed on and popped off the
 * window's page stack, and a test waits for each change to show before it sends the next input.
 */
#include "app/tarvio_app.h"
#include "core/async/detached.h"
#include "core/services/desktop_api_service.h"
#include "core/storage/persisted_state_store.h"
#include "features/account/views/auth_desktop_screen.h"
#include "features/home/home_shell_navigation.h"
#include "features/home/views/home_screen.h"
#include "features/player/views/single_player_screen.h"
#include "features/title/views/episodes_sheet.h"
#include "features/title/views/media_single_screen.h"
#include "ui/cards/poster_tile.h"
#include "ui/focus_ring.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/spinner.h"
#include "ui/theme/app_theme.h"
#include "accessibility_check.h"
#include "app_window.h"
#include "artifacts.h"
#include "home_sections.h"
#include "overlay_view.h"
#include "run_task.h"
#include "sample_api.h"
#include "test_home.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QtTest>

// The screens in the application's own window against the sample service, as a keyboard and a
// screen-reader user meet them: every control of each screen named and given a role for assistive
// technology, at the window's two layouts, and the sign-in done with the keyboard alone. The
// screenshots show where the focus stands.
namespace {

using Nav = HomeShellNavigation;

// Whether a widget's spinners are all gone from view.
bool settled(QWidget *widget)
{
    // The search goes through the whole subtree, but isVisible() is false for a spinner inside a
    // hidden parent, so one on an unopened tab does not hold up the wait. A widget with no
    // spinners counts as settled at once.
    for (Spinner *w : widget->findChildren<Spinner *>())
        if (w->isVisible())
            return false;
    return true;
}

// The result of the wait is dropped on purpose of use here: a spinner still turning after 8
// seconds does not fail the test, and the caller goes on with what is then on screen.
void settle(QWidget *widget)
{
    TestTasks::waitUntil([&] { return settled(widget); }, std::chrono::seconds(8));
}

// Builds the part of a screenshot's name that tells the data rows apart: QSize(1280, 800) gives
// "1280x800", so the second row's pictures do not overwrite the first's.
QString sizeName(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Signed in before the start, as the sign-in page leaves it.
bool signInBeforeTheStart(const QString &base)
{
    // The session comes from a real login to the running service, so the service has to be started
    // before this is called.
    DesktopApiService api;
    const AuthLoginResult login = TestTasks::run(api.login(base, QStringLiteral("demo"), QStringLiteral("tarvio123")));
    // Disposed before the result is looked at, so a refused login closes the service object too.
    TestTasks::run(api.dispose());
    if (!login.ok || !login.session)
        return false;
    // The address is stored together with the session it was issued by. Both must be on disk
    // before App::start() makes the window; the tests then confirm it with hasValidSession().
    PersistedState state;
    state.apiBase = base;
    state.session = login.session;
    PersistedStateStore().saveNow(state);
    return true;
}

// One running window and what was found wrong in it. Tests declare it after the service, so it is
// destroyed first and the window never outlives the service it talks to.
struct App
{
    std::unique_ptr<TarvioApp> window;
    // Owned by the window, found in it by start(); valid only as long as the window is.
    HomeScreen *shell = nullptr;
    // Filled by check() and never cleared, so one run reports every screen's problems instead of
    // stopping at the first.
    QStringList problems;

    bool start(QSize size)
    {
        window = showHomeWindow(size);
        if (!window)
            return false;
        // An open update offer would lie over the home screen and take the clicks and keys meant
        // for it.
        dismissUpdateOffer(window.get());
        shell = window->findChild<HomeScreen *>();
        window->activateWindow();
        // The window must be active, not merely shown: QApplication::focusWidget() is null while
        // no window of the application is active, and the tests send keys to that widget and
        // compare against it.
        return shell != nullptr && QTest::qWaitForWindowActive(window.get());
    }

    // Adds one line for each problem below root, as "where: element: what". It fails nothing
    // itself; the test checks the list later.
    void check(const QString &where, QWidget *root)
    {
        for (const AccessibilityCheck::Problem &problem : AccessibilityCheck::problems(root))
            problems << where + QStringLiteral(": ") + problem.element + QStringLiteral(": ") + problem.what;
    }

    // Switches to a section as the sidebar would and returns its widget once its spinners are
    // gone. Events are processed between the switch and the lookup, so that work queued by the
    // switch is done by then.
    QWidget *section(Section section)
    {
        shell->handleSidebarSelected(section);
        QCoreApplication::processEvents();
        QWidget *widget = HomeSections::widget(shell, section);
        settle(widget);
        return widget;
    }

    // Returns the title page with its detail loaded, or null when the home section shows no poster
    // or the page does not come up in time. The caller has to pop the page again.
    MediaSingleScreen *openTitleFromHome()
    {
        shell->handleSidebarSelected(Nav::home);
        QCoreApplication::processEvents();
        PosterTile *tile = nullptr;
        // Takes the first visible tile in child order; tiles of hidden sections are also below the
        // shell and are passed over.
        for (PosterTile *t : shell->findChildren<PosterTile *>())
            if (t->isVisible() && !tile)
                tile = t;
        if (!tile)
            return nullptr;
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        MediaSingleScreen *page = nullptr;
        // While home is still on top the cast gives null and the wait goes on. The page appears
        // before its detail arrives, so both are asked for.
        if (!TestTasks::waitUntil([&] {
                page = qobject_cast<MediaSingleScreen *>(pagesOf(*window)->top());
                return page && page->state().detail().has_value();
            }))
            return nullptr;
        settle(page);
        return page;
    }
};

} // namespace

// Qt Test runs each test once for each row of its _data function. A row builds its own service and
// App, so no window is carried from one size to the next.
class TestKeyboardScreensWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so that a value set in the caller's environment does not
    // reach the windows.
    void initTestCase() { qunsetenv("TARVIO_ADDRESS_URL"); }
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void overlaysAreNamed_data();
    void overlaysAreNamed();
    void signInByKeyboard_data();
    void signInByKeyboard();
};

void TestKeyboardScreensWindow::everyControlIsNamed_data()
{
    // The column's name has to match the variable in QFETCH(QSize, size), which looks the value up
    // by that name.
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1000x700") << QSize(1000, 700);
}

void TestKeyboardScreensWindow::everyControlIsNamed()
{
    QFETCH(QSize, size);
    SampleServiceForWindow service;
    QVERIFY(service.started());
    QVERIFY(signInBeforeTheStart(QString::fromStdString(service.baseUrl())));
    App app;
    QVERIFY(app.start(size));
    QVERIFY(app.shell->state().hasValidSession());

    const Section sections[] = {Nav::archive,   Nav::artists,      Nav::history,      Nav::watchlist,    Nav::lists,
                                Nav::downloads, Nav::boxOffice,    Nav::top250Movies, Nav::top250Series, Nav::faq,
                                Nav::purchase,  Nav::playSettings, Nav::userPanel};
    // The section is opened while the arguments are evaluated, so check() walks it after it has
    // settled.
    for (Section section : sections)
        app.check(QStringLiteral("section %1").arg(int(section)), app.section(section));

    // A grid of cards: its first card, then the next by the arrow that reads on (left).
    QWidget *watchlist = app.section(Nav::watchlist);
    // Only tiles that Tab can reach are collected: the mask test passes for Qt::StrongFocus, which
    // contains Qt::TabFocus, and fails for Qt::ClickFocus.
    QList<PosterTile *> posters;
    for (PosterTile *tile : watchlist->findChildren<PosterTile *>())
        if (tile->isVisible() && (tile->focusPolicy() & Qt::TabFocus))
            posters << tile;
    QCOMPARE(posters.size(), 1); // the grid's one stop on the Tab road
    // The focus is confirmed on the first card before the arrow is sent; otherwise the check after
    // the arrow would prove nothing about the arrow.
    FocusRing::moveByKey(posters.first());
    QCOMPARE(QApplication::focusWidget(), posters.first());
    QTest::keyClick(posters.first(), Qt::Key_Left);
    QVERIFY(qobject_cast<PosterTile *>(QApplication::focusWidget()) != posters.first());
    QTest::qWait(200); // a real window: the focus ring's frame reaches the screen
    Artifacts::saveWindowShot(app.window.get(), QStringLiteral("keyboard-grid-%1.png").arg(sizeName(size)));

    MediaSingleScreen *title = app.openTitleFromHome();
    QVERIFY(title);
    app.check(QStringLiteral("title page"), title);
    QAbstractButton *play = nullptr;
    QAbstractButton *tab = nullptr;
    for (QAbstractButton *b : title->findChildren<QAbstractButton *>()) {
        // The button is known by its Persian label, "play online", so a change of that wording
        // breaks this lookup.
        if (b->text() == QStringLiteral("پخش آنلاین") && b->isVisible())
            play = b;
        // The prefix fits several tabs; the first visible one is kept.
        if (b->objectName().startsWith(QStringLiteral("singleTab")) && b->isVisible() && !tab)
            tab = b;
    }
    QVERIFY(play && tab);
    FocusRing::moveByKey(tab);
    QTest::qWait(200); // a real window: the focus ring's frame reaches the screen
    Artifacts::saveWindowShot(app.window.get(), QStringLiteral("keyboard-title-tab-%1.png").arg(sizeName(size)));
    FocusRing::moveByKey(play);
    QTest::qWait(200);
    Artifacts::saveWindowShot(app.window.get(), QStringLiteral("keyboard-title-play-%1.png").arg(sizeName(size)));

    // The player, opened by Return on the focused play button.
    QTest::keyClick(play, Qt::Key_Return);
    SinglePlayerScreen *player = nullptr;
    WAIT_FOR((player = qobject_cast<SinglePlayerScreen *>(pagesOf(*app.window)->top())));
    // Waiting for real playback matters for the name checked below, since the play button is named
    // after what pressing it would do now.
    WAIT_FOR_WITH_LIMIT(player->state().playing(), std::chrono::seconds(25));
    player->state().showControls();
    auto *playButton = player->findChild<QAbstractButton *>(QStringLiteral("playerPlayButton"));
    QVERIFY(playButton);
    WAIT_FOR(playButton->isVisible());
    app.check(QStringLiteral("player"), player);
    // The Persian word for "stop": the name a playing video's button must give to a screen reader.
    QCOMPARE(playButton->accessibleName(), QStringLiteral("توقف"));
    FocusRing::moveByKey(playButton);
    QTest::qWait(300); // a real window: the focus ring's frame reaches the screen
    Artifacts::saveWindowShot(app.window.get(), QStringLiteral("keyboard-player-%1.png").arg(sizeName(size)));
    // A control holding the keyboard's focus keeps the controls up.
    QVERIFY(player->state().controlsVisible());
    // Two pages lie above home here. The player has to be gone before the second pop, and a depth
    // of 1 means that home alone is left.
    pagesOf(*app.window)->pop();
    WAIT_FOR(pagesOf(*app.window)->top() == title);
    pagesOf(*app.window)->pop();
    WAIT_FOR(pagesOf(*app.window)->depth() == 1);

    // Started without awaiting its result; the page reaching the top of the stack is what the test
    // waits for.
    Detached::run(app.shell, app.shell->openAuthScreen());
    WAIT_FOR(topPageOf<AuthDesktopScreen>(*app.window));
    app.check(QStringLiteral("sign-in page"), topPageOf<AuthDesktopScreen>(*app.window));
    pagesOf(*app.window)->pop();
    WAIT_FOR(pagesOf(*app.window)->depth() == 1);

    // Printed before the check, because a failing QVERIFY2 returns from the test function at once.
    for (const QString &problem : std::as_const(app.problems))
        qWarning().noquote() << problem;
    QVERIFY2(app.problems.isEmpty(), "controls without a name or a role (listed above)");
    app.window->close();
}

void TestKeyboardScreensWindow::overlaysAreNamed_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1000x700") << QSize(1000, 700);
}

// The overlays, each opened by Return on its control as a keyboard user does, walked while open and
// closed by Escape: the archive's filter sheets and a series' episodes sheet.
void TestKeyboardScreensWindow::overlaysAreNamed()
{
    QFETCH(QSize, size);
    SampleServiceForWindow service;
    QVERIFY(service.started());
    QVERIFY(signInBeforeTheStart(QString::fromStdString(service.baseUrl())));
    App app;
    QVERIFY(app.start(size));
    // The same host serves the archive's sheets and, later, the title page's episodes sheet.
    OverlayHost *host = OverlayHost::of(app.shell);
    QVERIFY(host);

    QWidget *archive = app.section(Nav::archive);
    for (const QString &chipName : {QStringLiteral("archiveSortChip"), QStringLiteral("archiveRatingChip"),
                                    QStringLiteral("archiveAdvancedChip")}) {
        auto *chip = archive->findChild<QAbstractButton *>(chipName);
        QVERIFY2(chip && chip->isVisible(), qPrintable(chipName));
        FocusRing::moveByKey(chip);
        QTest::keyClick(chip, Qt::Key_Return);
        QWidget *sheet = nullptr;
        // The assignment inside the condition is repeated at each poll, so sheet holds the open
        // content once the wait ends.
        WAIT_FOR((sheet = OverlayView::topContent(host)));
        settle(sheet);
        QTest::qWait(300); // the sheet's opening motion reaches the screen
        app.check(chipName + QStringLiteral(" sheet"), sheet);
        Artifacts::saveWindowShot(app.window.get(), QStringLiteral("keyboard-%1-%2.png").arg(chipName, sizeName(size)));
        // With nothing focused focusWidget() is null, and the sheet itself gets the key.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
        // Each sheet must be gone before the next chip is pressed, or topContent() would hand back
        // the old one as the new.
        WAIT_FOR(!OverlayView::topContent(host));
    }

    // A series' title page: its episodes sheet, opened by Return on the hero's button.
    HomeMediaItem series;
    // A card made by hand, so the test does not depend on which posters the home feed shows.
    series.id = QStringLiteral("rail-201");
    series.title = QStringLiteral("Shahrzad");
    series.postId = 201;
    app.shell->openTitle(TitleRef::ofCard(series));
    MediaSingleScreen *title = nullptr;
    WAIT_FOR((title = qobject_cast<MediaSingleScreen *>(pagesOf(*app.window)->top())) && title->state().detail());
    settle(title);
    QAbstractButton *episodes = nullptr;
    for (QAbstractButton *b : title->findChildren<QAbstractButton *>())
        if (b->text() == QStringLiteral("نمایش قسمت‌ها") && b->isVisible())
            episodes = b;
    QVERIFY(episodes);
    FocusRing::moveByKey(episodes);
    QTest::keyClick(episodes, Qt::Key_Return);
    SingleEpisodesSheet *sheet = nullptr;
    // The sheet opens before its episodes are there; walking it while loading would miss their
    // controls.
    WAIT_FOR((sheet = qobject_cast<SingleEpisodesSheet *>(OverlayView::topContent(host))) && !sheet->state().loading());
    settle(sheet);
    QTest::qWait(300); // the sheet's opening motion reaches the screen
    app.check(QStringLiteral("episodes sheet"), sheet);
    Artifacts::saveWindowShot(app.window.get(), QStringLiteral("keyboard-episodes-sheet-%1.png").arg(sizeName(size)));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
    WAIT_FOR(!OverlayView::topContent(host));
    pagesOf(*app.window)->pop();
    WAIT_FOR(pagesOf(*app.window)->depth() == 1);

    for (const QString &problem : std::as_const(app.problems))
        qWarning().noquote() << problem;
    QVERIFY2(app.problems.isEmpty(), "controls without a name or a role (listed above)");
    app.window->close();
}

void TestKeyboardScreensWindow::signInByKeyboard_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1000x700") << QSize(1000, 700);
}

// The sign-in page with no pointer: the name typed where the focus stands, Tab to the password,
// Tab past the eye button to the sign-in button, Return.
void TestKeyboardScreensWindow::signInByKeyboard()
{
    QFETCH(QSize, size);
    SampleServiceForWindow service;
    QVERIFY(service.started());
    App app;
    QVERIFY(app.start(size));
    // No session was stored for this test, so the window must start signed out; a leftover session
    // would make the final check pass without any sign-in.
    QVERIFY(!app.shell->state().hasValidSession());
    Detached::run(app.shell, app.shell->openAuthScreen());
    WAIT_FOR(authPage(app.window.get()));
    AuthDesktopScreen *page = authPage(app.window.get());
    settle(page);
    app.check(QStringLiteral("sign-in page"), page);
    for (const QString &problem : std::as_const(app.problems))
        qWarning().noquote() << problem;
    QVERIFY2(app.problems.isEmpty(), "controls without a name or a role (listed above)");

    auto *identifier = page->findChild<QLineEdit *>(QStringLiteral("loginIdentifierEdit"));
    auto *password = page->findChild<QLineEdit *>(QStringLiteral("loginPasswordEdit"));
    auto *submit = page->findChild<QAbstractButton *>(QStringLiteral("loginSubmit"));
    QVERIFY(identifier && password && submit);
    // The test never sets this focus: the page has to put it in the name field by itself, which
    // may happen a moment after it is shown.
    WAIT_FOR(QApplication::focusWidget() == identifier);
    // Looks up the focused widget at each call, so every key goes where the previous one left the
    // focus, as with a real keyboard.
    const auto key = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("demo"));
    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), password);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("tarvio123"));
    // The password's eye button stands between the field and the button.
    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("passwordEye"));
    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), submit);
    QTest::qWait(200); // a real window: the focus ring's frame reaches the screen
    Artifacts::saveWindowShot(app.window.get(), QStringLiteral("keyboard-sign-in-%1.png").arg(sizeName(size)));
    key(Qt::Key_Return);
    // Signing in has two results, checked in turn: the shell holds a valid session, and the page
    // has left the stack.
    WAIT_FOR(app.shell->state().hasValidSession());
    WAIT_FOR(pagesOf(*app.window)->depth() == 1);
    app.window->close();
}

// Written out in place of QTEST_MAIN so that the theme is applied to the application before any
// test makes a window. The exit code is qExec's result, zero when nothing failed.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestKeyboardScreensWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_keyboard_screens_window.moc"
