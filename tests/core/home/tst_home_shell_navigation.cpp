/*
 * Drives a navigation object directly, with no server or stored session, and checks both the
 * section it lands on and the outcome each call returns. The object asks a callable whether
 * someone is signed in, so a test that captures a local flag by reference can change the answer
 * between two calls. Refusals show up as an unchanged section together with a sign-in request, a
 * notice or no change flag. Tick counters separate a reload or a new archive seed from a plain
 * change of section.
 */
#include "features/home/home_shell_navigation.h"

#include <QtTest>

using Nav = HomeShellNavigation;

class TestHomeShellNavigation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sessionSectionsNeedSignIn_data();
    void sessionSectionsNeedSignIn();
    void reselectingReloadsOnlyHistoryAndWatchlist();
    void purchaseBackArrow();
    void purchaseBackWithLostSessionOpensSignIn();
    void listBackArrowLifecycle();
    void archiveLaunchesSeedAndCount();
    void sidebarHighlightsOnlyItsSections();
    void titlePageCloseBumpsBothCounters();
};

void TestHomeShellNavigation::sessionSectionsNeedSignIn_data()
{
    // Numeric rows are turned back into a section by toInt, while the two named rows pick a
    // shortcut method. The names must match the comparisons in the test exactly, since any other
    // text converts to 0 and would select Section(0).
    QTest::addColumn<QString>("caller");
    QTest::newRow("history") << "3";
    QTest::newRow("watchlist") << "4";
    QTest::newRow("play settings") << "12";
    QTest::newRow("user panel") << "13";
    QTest::newRow("play settings shortcut") << "playSettings";
    QTest::newRow("account tile") << "account";
}

void TestHomeShellNavigation::sessionSectionsNeedSignIn()
{
    QFETCH(QString, caller);
    bool signedIn = false;
    Nav nav([&signedIn] { return signedIn; });
    // Starts away from home, so a refusal that leaves the section alone can be told apart from one
    // that resets it.
    nav.selectSection(Nav::artists);
    const auto call = [&] {
        if (caller == "playSettings")
            return nav.openPlaySettingsSection();
        if (caller == "account")
            return nav.openUserPanelSection();
        return nav.selectSection(Section(caller.toInt()));
    };
    Nav::Outcome out = call();
    QVERIFY(out.openAuth);
    QVERIFY(!out.changed);
    QCOMPARE(nav.sectionIndex(), Nav::artists);
    // Signed in, the same call goes there.
    signedIn = true;
    out = call();
    QVERIFY(!out.openAuth);
    QVERIFY(out.changed);
    QVERIFY(nav.sectionIndex() != Nav::artists);
}

void TestHomeShellNavigation::reselectingReloadsOnlyHistoryAndWatchlist()
{
    Nav nav([] { return true; });
    nav.selectSection(Nav::watchlist);
    QCOMPARE(nav.watchlistTick(), 1);
    // Selecting the shown watchlist again still reports a change, and the tick goes from 1 to 2.
    QVERIFY(nav.selectSection(Nav::watchlist).changed);
    QCOMPARE(nav.watchlistTick(), 2);
    nav.selectSection(Nav::archive);
    QVERIFY(!nav.selectSection(Nav::archive).changed);
    // Plain selection carries no seed, so the seed counter stays at 0 although the archive was
    // opened.
    QCOMPARE(nav.archiveSeedTick(), 0);
}

void TestHomeShellNavigation::purchaseBackArrow()
{
    // The purchase section opens without a session, and from home the arrow leads back to home.
    Nav nav([] { return false; });
    QVERIFY(nav.openPurchaseSection().refreshSubscription);
    QCOMPARE(nav.backAction(), Nav::Back::fromPurchase);
    QVERIFY(nav.backFromPurchaseSection().changed);
    QCOMPARE(nav.sectionIndex(), Nav::home);
    QCOMPARE(nav.backAction(), Nav::Back::none);
    QVERIFY(nav.openPurchaseSection().changed);
    QVERIFY(!nav.openPurchaseSection().changed); // already shown
}

void TestHomeShellNavigation::purchaseBackWithLostSessionOpensSignIn()
{
    bool signedIn = true;
    Nav nav([&signedIn] { return signedIn; });
    nav.openUserPanelSection();
    nav.openPurchaseSection(); // from the user panel
    signedIn = false;
    // The way back leads to the user panel, which needs a session. With the session gone, the call
    // asks for sign-in and stays on purchase.
    const auto out = nav.backFromPurchaseSection();
    QVERIFY(out.openAuth);
    QCOMPARE(nav.sectionIndex(), Nav::purchase);
}

void TestHomeShellNavigation::listBackArrowLifecycle()
{
    Nav nav([] { return false; });
    nav.selectSection(Nav::lists);
    nav.openArchiveByUserList(12);
    QCOMPARE(nav.backAction(), Nav::Back::fromArchive);
    nav.selectSection(Nav::archive); // chosen again while shown: the arrow stays
    QCOMPARE(nav.backAction(), Nav::Back::fromArchive);
    QVERIFY(nav.backFromArchiveSection().changed);
    QCOMPARE(nav.sectionIndex(), Nav::lists);
    // Going back uses up the remembered section, so a later visit to the archive does not inherit
    // it.
    QCOMPARE(nav.archiveReturnSection(), std::nullopt);

    nav.openArchiveByUserList(12);
    nav.openArchiveBySearch(QStringLiteral("ab")); // a search launch removes the arrow
    QCOMPARE(nav.backAction(), Nav::Back::none);

    nav.openArchiveByUserList(12);
    nav.openArchiveByArtist(QStringLiteral("x"), QString()); // an artist launch keeps it
    QCOMPARE(nav.backAction(), Nav::Back::fromArchive);
    nav.selectSection(Nav::home); // leaving removes it
    QCOMPARE(nav.archiveReturnSection(), std::nullopt);
}

void TestHomeShellNavigation::archiveLaunchesSeedAndCount()
{
    Nav nav([] { return false; });
    // List id 0 is refused with a notice, before the seed or the section is touched.
    auto out = nav.openArchiveByUserList(0);
    QCOMPARE(out.notice.value_or(QString()), QStringLiteral("شناسه این لیست برای بازکردن آرشیو در دسترس نیست."));
    QCOMPARE(nav.archiveSeedTick(), 0);
    QCOMPARE(nav.sectionIndex(), Nav::home);

    // Length is judged after trimming: " a " leaves one character and is refused, while " ab "
    // further down leaves two and is accepted.
    QVERIFY(!nav.openArchiveBySearch(QStringLiteral(" a ")).changed);
    // A blank first argument is refused even when the second one has text.
    QVERIFY(!nav.openArchiveByArtist(QStringLiteral("  "), QStringLiteral("x")).changed);
    QCOMPARE(nav.archiveSeedTick(), 0);

    // The blank second argument falls back to the trimmed first one for the notice. The characters
    // U+2068 and U+2069 isolate the name, so Latin letters do not disturb the right-to-left text.
    out = nav.openArchiveByArtist(QStringLiteral(" Ali "), QStringLiteral(" "));
    QCOMPARE(out.notice.value_or(QString()), QStringLiteral("آرشیو بازیگر: \u2068Ali\u2069"));
    QCOMPARE(nav.archiveSeed()->actor.value_or(QString()), QStringLiteral("Ali"));
    QVERIFY(nav.archiveSeed()->clearFilters);
    out = nav.openArchiveByArtist(QStringLiteral("Ali"), QStringLiteral("علی"));
    QCOMPARE(out.notice.value_or(QString()), QStringLiteral("آرشیو بازیگر: \u2068علی\u2069"));

    nav.openArchiveBySearch(QStringLiteral(" ab "));
    QCOMPARE(nav.archiveSeed()->str.value_or(QString()), QStringLiteral("ab"));
    // A new launch replaces the whole seed, so the actor of the previous launch is gone.
    QVERIFY(!nav.archiveSeed()->actor);
    nav.openArchiveFromMenu(ArchiveSeedSection::genreSeries, std::nullopt, QStringLiteral("series"), std::nullopt,
                            QStringLiteral("درام"), std::nullopt, std::nullopt);
    QCOMPARE(nav.archiveSeed()->section, std::optional(ArchiveSeedSection::genreSeries));
    // Two artist launches, one search and one menu launch make 4; the three refused launches did
    // not count.
    QCOMPARE(nav.archiveSeedTick(), 4);
    QCOMPARE(nav.sectionIndex(), Nav::archive);
}

void TestHomeShellNavigation::sidebarHighlightsOnlyItsSections()
{
    // Has to be signed in, or the loop would be refused at sections 3, 4, 12 and 13 and compare
    // against the section before.
    Nav nav([] { return true; });
    for (int i = 0; i < kSectionCount; ++i) {
        nav.selectSection(Section(i));
        // Sections 0 to 6 highlight themselves and later ones highlight nothing, so 12 gives an
        // empty optional.
        QCOMPARE(nav.sidebarSelected(), i <= 6 ? std::optional<Section>(Section(i)) : std::nullopt);
    }
    nav.topMenuAction(TopCommandMenuAction::faq);
    QCOMPARE(nav.sectionIndex(), Nav::faq);
}

void TestHomeShellNavigation::titlePageCloseBumpsBothCounters()
{
    Nav nav([] { return false; });
    nav.titlePageClosed();
    QCOMPARE(nav.historyTick(), 1);
    QCOMPARE(nav.watchlistTick(), 1);
    QCOMPARE(nav.sectionIndex(), Nav::home);
}

QTEST_GUILESS_MAIN(TestHomeShellNavigation)
#include "tst_home_shell_navigation.moc"
