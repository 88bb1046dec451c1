#include "accessibility_check.h"
#include "app/tarvio_app.h"
#include "app_window.h"
#include "artifacts.h"
#include "demo_session.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "features/home/views/home_screen.h"
#include "features/home/views/lazy_tile_row.h"
#include "features/home/views/live_search_dialog.h"
#include "features/home/views/poster_rail.h"
#include "features/player/views/single_player_screen.h"
#include "features/title/views/media_single_screen.h"
#include "features/update/views/app_update_dialog.h"
#include "home_sections.h"
#include "overlay_view.h"
#include "run_task.h"
#include "sample_api.h"
#include "test_home.h"
#include "ui/cards/poster_tile.h"
#include "ui/chrome/category_mega_menu.h"
#include "ui/chrome/category_mega_menu_parts.h"
#include "ui/focus_ring.h"
#include "ui/message_bar.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/theme/app_theme.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QtTest>

// The application's window against the sample service, driven by the keyboard alone: from the
// home feed to a card's title page, its player and back, on to the downloads; the categories menu;
// a dialog. Screenshots of the focus ring go to the artifacts folder.
namespace {

// The film of the sample catalogue that plays.
constexpr qint64 kFilm = 102;

bool within(const QWidget *w, const QWidget *area)
{
    return w && area && (w == area || area->isAncestorOf(w));
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // To the window, as a key on the keyboard goes: it reaches what holds the focus.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY2(focus, qPrintable(QStringLiteral("nothing holds the focus for key %1").arg(int(key))));
    QTest::keyClick(focus->window()->windowHandle(), key, modifiers);
}

// Presses Tab until `found` holds for the focused widget (at most `limit` presses).
template<typename Pred>
QWidget *tabUntil(Pred found, int limit = 80)
{
    for (int i = 0; i < limit; ++i) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            return nullptr;
        QTest::keyClick(focus->window()->windowHandle(), Qt::Key_Tab);
        if (QWidget *now = QApplication::focusWidget(); now && found(now))
            return now;
    }
    return nullptr;
}

QWidget *tabTo(const QString &objectName, int limit = 80)
{
    return tabUntil([&](QWidget *w) { return w->objectName() == objectName; }, limit);
}

QString sizeName(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

class TestKeyboardWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qunsetenv("TARVIO_ADDRESS_URL"); }
    void roadsByKeyboardAlone_data();
    void roadsByKeyboardAlone();
    void noticesReachTheAccessibilityTree();
};

void TestKeyboardWindow::roadsByKeyboardAlone_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1000x700") << QSize(1000, 700);
}

void TestKeyboardWindow::roadsByKeyboardAlone()
{
    QFETCH(QSize, size);
    const QString at = sizeName(size);
    SampleServiceForWindow sample;
    QVERIFY(sample.started());
    QVERIFY(storeDemoSession(QString::fromStdString(sample.baseUrl())));
    const std::unique_ptr<TarvioApp> owned = showHomeWindow(size);
    QVERIFY(owned);
    TarvioApp *window = owned.get();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    PageStack *pages = pagesOf(*window);
    auto *home = window->findChild<HomeScreen *>();
    QVERIFY(home);

    // The update the sample service offers: Escape puts its dialog away.
    WAIT_FOR(window->findChild<AppUpdateDialog *>() && window->findChild<AppUpdateDialog *>()->isVisible());
    WAIT_FOR(within(QApplication::focusWidget(), window->findChild<AppUpdateDialog *>()));
    press(Qt::Key_Escape);
    WAIT_FOR(!window->findChild<AppUpdateDialog *>());
    WAIT_FOR(QApplication::focusWidget());

    // The first Tab starts at the sidebar; the ring shows on the destination.
    QWidget *first = tabUntil([](QWidget *) { return true; }, 1);
    QVERIFY(first);
    QCOMPARE(first->objectName(), QStringLiteral("sidebarNav0"));
    QVERIFY(FocusRing::shown(first));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("keyboard-ring-sidebar-%1.png").arg(at)).isNull());

    // Home → the film's card: Tab to its rail, then along the rail.
    PosterRail *filmRail = nullptr;
    HomeMediaItem film;
    for (PosterRail *rail : home->findChildren<PosterRail *>()) {
        for (const HomeMediaItem &item : rail->items()) {
            if (!filmRail && item.postId.value_or(-1) == kFilm) {
                filmRail = rail;
                film = item;
            }
        }
    }
    QVERIFY2(filmRail, "no rail holds the film");
    const QString filmCard = PosterTile::titleWithRelease(film);
    QVERIFY(tabUntil([&](QWidget *w) { return filmRail->row()->isAncestorOf(w); }));
    for (int i = 0; i < int(filmRail->items().size()) && QApplication::focusWidget()->accessibleName() != filmCard; ++i)
        press(Qt::Key_Left);
    QWidget *card = QApplication::focusWidget();
    QCOMPARE(card->accessibleName(), filmCard);
    QVERIFY(filmRail->row()->rect().contains(card->geometry()));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("keyboard-ring-card-%1.png").arg(at)).isNull());

    // → its title page.
    press(Qt::Key_Return);
    MediaSingleScreen *title = nullptr;
    WAIT_FOR((title = topPageOf<MediaSingleScreen>(*window)) && title->state().detail().has_value());
    QCOMPARE(title->state().item().postId.value_or(-1), kFilm);

    // → play (Tab to the play action, Return).
    QAbstractButton *play = nullptr;
    QWidget *onPlay = tabUntil([&](QWidget *w) {
        auto *b = qobject_cast<QAbstractButton *>(w);
        return title->isAncestorOf(w) && b && b->text() == QStringLiteral("پخش آنلاین");
    });
    QVERIFY2(onPlay, qPrintable(AccessibilityCheck::describe(QApplication::focusWidget())));
    play = static_cast<QAbstractButton *>(onPlay);
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("keyboard-ring-title-play-%1.png").arg(at)).isNull());
    press(Qt::Key_Return);
    SinglePlayerScreen *player = nullptr;
    WAIT_FOR_WITH_LIMIT((player = topPageOf<SinglePlayerScreen>(*window)) && player->state().playing(),
                        std::chrono::seconds(25));

    // → back to the title page (Tab to the player's back button, Return); the play action has the
    // focus again.
    QVERIFY(tabTo(QStringLiteral("playerBackButton")));
    press(Qt::Key_Return);
    WAIT_FOR(pages->top() == title);
    WAIT_FOR_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(play));

    // → home by Escape (the page's back arrow), the card focused again; → the sidebar's downloads.
    press(Qt::Key_Escape);
    WAIT_FOR(pages->top() == home || pages->depth() == 1);
    TestTasks::waitUntil(
        [&] { return QApplication::focusWidget() && QApplication::focusWidget()->accessibleName() == filmCard; },
        std::chrono::seconds(10));
    QVERIFY2(QApplication::focusWidget() && QApplication::focusWidget()->accessibleName() == filmCard,
             qPrintable(AccessibilityCheck::describe(QApplication::focusWidget())));
    QVERIFY(tabUntil([](QWidget *w) { return w->objectName() == QLatin1String("sidebarNav0"); }));
    press(Qt::Key_End);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("sidebarNav%1").arg(int(Section::downloads)));
    press(Qt::Key_Return);
    QCOMPARE(HomeSections::shown(home), Section::downloads);
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("keyboard-downloads-%1.png").arg(at)).isNull());

    // The categories menu: opened from its pill, a tab below by Down, an entry by the arrows and
    // Return; the archive opens and the pill has the focus back.
    QWidget *pill = tabTo(QStringLiteral("topBarCategoryPill"));
    QVERIFY(pill);
    press(Qt::Key_Return);
    CategoryMegaMenu *menu = nullptr;
    WAIT_FOR((menu = window->findChild<CategoryMegaMenu *>()) && within(QApplication::focusWidget(), menu));
    QVERIFY(qobject_cast<MegaMenuTab *>(QApplication::focusWidget()));
    press(Qt::Key_Down);
    QVERIFY(static_cast<MegaMenuTab *>(QApplication::focusWidget())->selected());
    auto *grid = menu->findChild<MegaMenuGrid *>();
    QWidget *entry = tabUntil([&](QWidget *w) { return grid->isAncestorOf(w); }, 10);
    QVERIFY(entry);
    press(Qt::Key_Left);
    QVERIFY2(within(QApplication::focusWidget(), grid) && QApplication::focusWidget() != entry,
             qPrintable(AccessibilityCheck::describe(QApplication::focusWidget())));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("keyboard-ring-menu-%1.png").arg(at)).isNull());
    press(Qt::Key_Return);
    WAIT_FOR(!window->findChild<CategoryMegaMenu *>() || OverlayView::openCount(OverlayHost::of(window)) == 0);
    WAIT_FOR(HomeSections::shown(home) == Section::archive);
    WAIT_FOR_COMPARE(QApplication::focusWidget(), pill);

    // A dialog: the live search opened from the search button takes the typing at once, Escape
    // closes it and the button has the focus back.
    QWidget *search = tabTo(QStringLiteral("topBarSearch"));
    QVERIFY(search);
    press(Qt::Key_Return);
    LiveSearchDialog *dialog = nullptr;
    WAIT_FOR((dialog = window->findChild<LiveSearchDialog *>()) && within(QApplication::focusWidget(), dialog));
    press(Qt::Key_T);
    QCOMPARE(dialog->state().query(), QStringLiteral("t"));
    press(Qt::Key_Escape);
    WAIT_FOR(!window->findChild<LiveSearchDialog *>() || OverlayView::openCount(OverlayHost::of(window)) == 0);
    WAIT_FOR_COMPARE(QApplication::focusWidget(), search);
    QVERIFY(FocusRing::shown(search));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("keyboard-ring-search-%1.png").arg(at)).isNull());
}

// Where the platform carries an accessibility bridge, a notice of the message bar is sent as an
// alert the moment it shows.
void TestKeyboardWindow::noticesReachTheAccessibilityTree()
{
    static QStringList alerts;
    alerts.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
        if (event->type() == QAccessible::Alert && event->accessibleInterface())
            alerts << event->accessibleInterface()->text(QAccessible::Name);
    });
    QAccessible::setActive(true);
    const auto restore = qScopeGuard([] {
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::setActive(false);
    });
    if (!QAccessible::isActive())
        QSKIP("no accessibility bridge on this display");
    QWidget window;
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MessageBar::of(&window)->showMessage(QStringLiteral("فایل ذخیره نشد."));
    QCOMPARE(alerts, QStringList{QStringLiteral("فایل ذخیره نشد.")});
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestKeyboardWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_keyboard_window.moc"
