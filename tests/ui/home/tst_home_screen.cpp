/*
 * Drives the home shell by clicks and by direct calls on its screen, then checks which section is
 * shown, how deep the page stack is and what the sections were handed. Reloads are told by
 * counters: a test reads them before the action and compares them after it, so the moment of the
 * first reading matters. All but one test use a Shell, signed in or out; the remaining one
 * composes the shell in a window of its own to keep it hidden for a while. Layout direction and
 * theme are set once in main(), before any test runs.
 */
#include "home_shell_fixture.h"
#include "message_bar_view.h"
#include "home_sections.h"
#include "wait_for.h"

class TestHomeScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Only the duration scale is set here; the theme is applied in main().
    void initTestCase() { Motion::setDurationScale(0); }
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void signedOutSessionSectionsOpenSignIn_data();
    void signedOutSessionSectionsOpenSignIn();
    void signedInSectionsAreSelected();
    void closingATitlePageReloadsHistoryAndWatchlistOnce();
    void purchaseBackArrowReturns();
    void archiveBackArrowReturnsToLists();
    void listWithoutIdShowsNotice();
    void noticesOfAHiddenShellWaitForItsShow();
    void feedShowsHeroOnceAndRailsBelow();
    void seeAllSeedsTheArchive();
    void emptyFeedOffersTheArchive();
    void liveSearchHandsTheQueryToTheArchive();

private:
    std::unique_ptr<TestHome> m_home;
};

// The first four callers are words the test turns into a call on the screen; the two sidebar ones
// are object names of buttons to click. The flag says which guest view the sign-in page must open
// with.
void TestHomeScreen::signedOutSessionSectionsOpenSignIn_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<bool>("easyLogin");
    QTest::newRow("history (page sidebar)") << "history" << false;
    QTest::newRow("watchlist (page sidebar)") << "watchlist" << false;
    QTest::newRow("play settings") << "playSettings" << false;
    QTest::newRow("user panel") << "userPanel" << false;
    QTest::newRow("sidebar sign-in shortcut") << "sidebarSignIn" << false;
    QTest::newRow("sidebar easy login") << "sidebarEasyLogin" << true;
}

void TestHomeScreen::signedOutSessionSectionsOpenSignIn()
{
    QFETCH(QString, caller);
    QFETCH(bool, easyLogin);
    Shell shell(false);
    // Starts from a section other than home, so the checks below show that the section stayed as
    // it was and did not just fall back to the first one.
    shell.screen->handleSidebarSelected(Nav::artists);
    // Read after the move to artists, so that anything this move reloads is not counted.
    const int historyReloads = shell.history()->state().inputs().refreshTick;
    const quint64 watchlistReloads = shell.watchlistStarts();

    if (caller == "history")
        shell.screen->handleSidebarSelected(Nav::history);
    else if (caller == "watchlist")
        shell.screen->handleSidebarSelected(Nav::watchlist);
    else if (caller == "playSettings")
        shell.screen->openPlaySettingsSection();
    else if (caller == "userPanel")
        shell.screen->openUserPanelSection();
    else
        QTest::mouseClick(shell.button(caller), Qt::LeftButton);
    QCoreApplication::processEvents();

    // The shell and the sign-in page on top of it.
    QCOMPARE(shell.stack.depth(), 2);
    auto *auth = shell.topPage<AuthDesktopScreen>();
    QVERIFY(auth);
    QCOMPARE(auth->state().guestView(),
             easyLogin ? AuthDesktopScreenState::GuestView::easyLogin : AuthDesktopScreenState::GuestView::forms);
    QCOMPARE(HomeSections::shown(shell.screen), Nav::artists);
    // Closed by its own button without signing in, which must leave the shell as it was before the
    // call.
    QTest::mouseClick(auth->findChild<QAbstractButton *>(QStringLiteral("authClose")), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(shell.stack.depth(), 1);
    // Not selected after the page closed either, and nothing reloaded.
    QCOMPARE(HomeSections::shown(shell.screen), Nav::artists);
    QCOMPARE(shell.history()->state().inputs().refreshTick, historyReloads);
    QCOMPARE(shell.watchlistStarts(), watchlistReloads);
}

void TestHomeScreen::signedInSectionsAreSelected()
{
    Shell shell(true);
    QVERIFY(shell.screen->state().hasValidSession());
    // The sections hold the session the shell loaded.
    QCOMPARE(shell.history()->state().inputs().session.value_or(Session()).userId, 42);
    QTest::mouseClick(shell.button(QStringLiteral("sidebarPlaySettings")), Qt::LeftButton);
    QCOMPARE(HomeSections::shown(shell.screen), Nav::playSettings);
    QTest::mouseClick(shell.button(QStringLiteral("sidebarNav4")), Qt::LeftButton);
    QCOMPARE(HomeSections::shown(shell.screen), Nav::watchlist);
    // Read after the first click on the watchlist, so that the difference of one belongs to the
    // second click alone.
    const quint64 reloads = shell.watchlistStarts();
    QTest::mouseClick(shell.button(QStringLiteral("sidebarNav4")), Qt::LeftButton); // again: reloads
    QCOMPARE(shell.watchlistStarts(), reloads + 1);
    // With a valid session no sign-in page is pushed, unlike in the signed-out test.
    QCOMPARE(shell.stack.depth(), 1);
}

void TestHomeScreen::closingATitlePageReloadsHistoryAndWatchlistOnce()
{
    Shell shell(true);
    QVERIFY(QTest::qWaitForWindowExposed(&shell.stack));
    const int history = shell.history()->state().inputs().refreshTick;
    const quint64 watchlist = shell.watchlistStarts();
    // Kept to show that closing a title page leaves the archive alone.
    const quint64 archive = shell.archive()->state().generation();

    // A poster of the film rail below the hero.
    auto *films = shell.screen->findChild<PosterRail *>(QStringLiteral("rail-row-1"));
    QVERIFY(films);
    PosterTile *tile = films->findChild<PosterTile *>();
    QVERIFY(tile);
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    QCoreApplication::processEvents();
    auto *page = shell.topPage<MediaSingleScreen>();
    QVERIFY(page);
    QCOMPARE(page->state().item().postId, std::optional<qint64>(11));
    // Opening the page reloads nothing yet; the counter moves only when the page is closed.
    QCOMPARE(shell.history()->state().inputs().refreshTick, history);

    shell.closeTopPage();
    QCOMPARE(shell.stack.depth(), 1);
    // Exactly one more: a reload that ran twice would fail here just as a missing one would.
    QCOMPARE(shell.history()->state().inputs().refreshTick, history + 1);
    QCOMPARE(shell.watchlistStarts(), watchlist + 1);
    QCOMPARE(shell.archive()->state().generation(), archive);

    // A title from a list: blank title, "query-" id.
    shell.screen->openTitle(TitleRef::picked(77, QStringLiteral("   "), std::nullopt));
    QCoreApplication::processEvents();
    QCOMPARE(shell.topPage<MediaSingleScreen>()->state().item().id, QStringLiteral("query-77"));
    // Three spaces count as no title, so the page holds the fallback text and not the spaces.
    QCOMPARE(shell.topPage<MediaSingleScreen>()->state().item().title, QStringLiteral("بدون عنوان"));
}

void TestHomeScreen::purchaseBackArrowReturns()
{
    Shell shell(false);
    QVERIFY(!shell.button(QStringLiteral("topBarBack"))->isVisible());
    // Goes to artists first, so that the place the arrow returns to differs from the section the
    // shell starts in.
    QTest::mouseClick(shell.button(QStringLiteral("sidebarNav2")), Qt::LeftButton);
    QTest::mouseClick(shell.button(QStringLiteral("topBarSubscription")), Qt::LeftButton);
    QCOMPARE(HomeSections::shown(shell.screen), Nav::purchase);
    QAbstractButton *back = shell.button(QStringLiteral("topBarBack"));
    QVERIFY(back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(HomeSections::shown(shell.screen), Nav::artists);
    // The arrow goes away with the section it belonged to, so it is looked at again after the
    // return.
    QVERIFY(!shell.button(QStringLiteral("topBarBack"))->isVisible());
}

void TestHomeScreen::archiveBackArrowReturnsToLists()
{
    Shell shell(false);
    QTest::mouseClick(shell.button(QStringLiteral("sidebarNav5")), Qt::LeftButton);
    // Read before the list is opened: the revision must then go up by one, which shows that a new
    // seed was handed over.
    const int seedRevision = shell.archive()->params().seedRevision;
    shell.screen->openArchiveByUserList(9);
    QCOMPARE(HomeSections::shown(shell.screen), Nav::archive);
    const ArchiveDesktopScreenParams &in = shell.archive()->params();
    QCOMPARE(in.seedRevision, seedRevision + 1);
    // The optional is tested before it is read here and in the next check.
    QVERIFY(in.launchSeed && in.launchSeed->clearFilters);
    QCOMPARE(in.launchSeed->listId, std::optional<qint64>(9));
    // One step further than the params: the list id has also reached the filters in the archive's
    // own state.
    QCOMPARE(shell.archive()->state().filterState().filters.listId, std::optional<qint64>(9));
    QAbstractButton *back = shell.button(QStringLiteral("topBarBack"));
    QVERIFY(back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    // Back to the lists, where the archive was opened from, and not to home.
    QCOMPARE(HomeSections::shown(shell.screen), Nav::lists);
    QVERIFY(!shell.button(QStringLiteral("topBarBack"))->isVisible());
}

void TestHomeScreen::listWithoutIdShowsNotice()
{
    Shell shell(false);
    // An id of 0 counts as missing: the section stays on home and a notice is shown instead of the
    // archive.
    shell.screen->openArchiveByUserList(0);
    QCOMPARE(HomeSections::shown(shell.screen), Nav::home);
    QCOMPARE(MessageBarView::shownText(shell.screen),
             QStringLiteral("شناسه این لیست برای بازکردن آرشیو در دسترس نیست."));
}

// A shell built behind the splash shows no notice over it; the notice comes when the shell does.
void TestHomeScreen::noticesOfAHiddenShellWaitForItsShow()
{
    storeSession(false);
    QWidget window;
    window.resize(1280, 800);
    window.show();
    // A child added to a window that is already visible stays hidden until its own show(), which
    // gives the test a live but hidden shell.
    auto *screen = composeHomeShell(feed(), &window);
    const QString text = QStringLiteral("نشست شما به پایان رسید. لطفا دوباره وارد شوید.");
    screen->state().showNotice(text);
    QCoreApplication::processEvents();
    auto *bar = window.findChild<MessageBar *>();
    // Either is right while the shell is hidden: no bar has been made yet, or there is one that is
    // not visible.
    QVERIFY(!bar || !bar->isVisible());
    screen->resize(window.size());
    screen->show();
    // Nothing is waited for between show() and this check, so the kept notice has to appear as
    // part of the show.
    QCOMPARE(MessageBarView::shownText(screen), text);
    QVERIFY(MessageBar::of(screen)->isVisible());
}

void TestHomeScreen::feedShowsHeroOnceAndRailsBelow()
{
    Shell shell(false);
    auto *hero = shell.screen->findChild<TopHeroSlider *>();
    QVERIFY(hero);
    QCOMPARE(hero->state().items().size(), 3);
    QStringList below;
    for (PosterRail *r : shell.screen->findChildren<PosterRail *>())
        below << r->objectName();
    // Sorted so that the comparison does not depend on the order in which findChildren() returns
    // the rails.
    below.sort();
    // The whole list is compared, so a further poster rail, such as one repeating the hero's
    // titles, would fail.
    QCOMPARE(below, (QStringList{"rail-row-1", "rail-row-2"}));
    QVERIFY(shell.screen->findChild<UpdatedSeriesRail *>(QStringLiteral("rail-updated-3")));
    // The updated-series rail has no see-all.
    QVERIFY(!shell.screen->findChild<UpdatedSeriesRail *>()->findChild<QAbstractButton *>(QStringLiteral("railMore")));
}

void TestHomeScreen::seeAllSeedsTheArchive()
{
    Shell shell(false);
    QVERIFY(QTest::qWaitForWindowExposed(&shell.stack));
    // Clicks the see-all button of a rail and returns the archive's seed by value, so the first
    // result outlives the second click. Without a seed it returns an empty one, which the
    // comparisons then reject. On the second call the archive is already shown; findChild() goes
    // by name and finds the rail whether it is visible or not.
    auto seeAll = [&](const QString &railName) {
        auto *r = shell.screen->findChild<PosterRail *>(railName);
        QTest::mouseClick(r->findChild<QAbstractButton *>(QStringLiteral("railMore")), Qt::LeftButton);
        return shell.archive()->params().launchSeed.value_or(ArchiveLaunchSeed());
    };
    const ArchiveLaunchSeed raw = seeAll(QStringLiteral("rail-row-1"));
    QCOMPARE(HomeSections::shown(shell.screen), Nav::archive);
    QCOMPARE(raw.rawParamsJson, std::optional<QString>(QStringLiteral("{\"genre\":\"drama\"}")));
    // The two kinds of seed exclude each other: raw parameters come without a slug or section, and
    // the category seed below comes without raw parameters.
    QVERIFY(!raw.categorySlug && !raw.section);
    // Arabic yeh and kaf in a series title.
    const ArchiveLaunchSeed korean = seeAll(QStringLiteral("rail-row-2"));
    QCOMPARE(korean.categorySlug, std::optional<QString>(QStringLiteral("korean_series")));
    QCOMPARE(korean.section, std::optional<ArchiveSeedSection>(ArchiveSeedSection::category));
    QVERIFY(!korean.rawParamsJson);
}

void TestHomeScreen::emptyFeedOffersTheArchive()
{
    // A feed without any content: there is no hero, and the button to the archive stands in the
    // feed.
    Shell shell(false, HomeViewData());
    QVERIFY(!shell.screen->findChild<TopHeroSlider *>());
    auto *open = shell.screen->findChild<QPushButton *>(QStringLiteral("open-archive"));
    QVERIFY(open);
    QCOMPARE(open->text(), QStringLiteral("رفتن به آرشیو"));
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(HomeSections::shown(shell.screen), Nav::archive);
    const auto seed = shell.archive()->params().launchSeed;
    // The seed clears the filters and names neither a category nor raw parameters, so nothing from
    // an earlier visit narrows the archive.
    QVERIFY(seed && seed->clearFilters && !seed->categorySlug && !seed->rawParamsJson);
}

void TestHomeScreen::liveSearchHandsTheQueryToTheArchive()
{
    Shell shell(false);
    QVERIFY(QTest::qWaitForWindowExposed(&shell.stack));
    QTest::mouseClick(shell.button(QStringLiteral("topBarSearch")), Qt::LeftButton);
    LiveSearchDialog *dialog = nullptr;
    // Searched from the top-level window, and assigned inside the condition so that the dialog
    // found is kept.
    WAIT_FOR((dialog = shell.stack.window()->findChild<LiveSearchDialog *>()));
    auto *input = dialog->findChild<QLineEdit *>();
    QVERIFY(input);
    input->setFocus();
    // The spaces around the query are typed on purpose: "  ab " must arrive in the archive as
    // "ab".
    QTest::keyClicks(input, QStringLiteral("  ab "));
    // Enter follows the dialog's last redraw: the search has started (and, with no server, failed).
    WAIT_FOR(dialog->findChild<QWidget *>(QStringLiteral("liveSearchArchive"))->isVisible());
    QTest::keyClick(input, Qt::Key_Return);
    WAIT_FOR(HomeSections::shown(shell.screen) == Nav::archive);
    QCOMPARE(shell.archive()->params().launchSeed.value_or(ArchiveLaunchSeed()).str,
             std::optional<QString>(QStringLiteral("ab")));
    // The seed is only what was handed over; this checks that the archive also took it into its
    // filters.
    QCOMPARE(shell.archive()->state().filterState().filters.str, QStringLiteral("ab"));
}

// Written out in place of QTEST_MAIN so that the right-to-left direction and the theme are set on
// the application before the first shell is built. The application is declared before the test
// object and so outlives it. The result of qExec() is the exit code, which is not zero when a test
// fails.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(app);
    TestHomeScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_home_screen.moc"
