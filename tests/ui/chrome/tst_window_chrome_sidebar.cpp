// The right sidebar: destinations by session, the indexes it reports, its shortcuts, its forms and
// version label, and the hover timers and animated inset of the frame that holds it.
#include "ui/theme/app_theme.h"
#include "core/version/app_versioning.h"
#include "ui/chrome/right_sidebar.h"
#include "ui/chrome/right_sidebar_frame.h"
#include "ui/chrome/right_sidebar_parts.h"
#include "manual_scheduler.h"
#include "ui/hover_region.h"
#include "ui/motion.h"
#include "wait_for.h"

#include <QApplication>
#include <QCursor>
#include <QScopeGuard>
#include <QVariantAnimation>
#include <QEnterEvent>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Tally of what a sidebar reports. The callbacks made by paramsFor hold a reference to it, so it
// has to outlive the sidebar: declare it before the sidebar or the frame that owns one, as the
// tests here do.
struct Calls
{
    // Section values as integers, in click order, so a test can compare them with plain index
    // lists.
    QList<int> selected;
    int account = 0, easyLogin = 0, playSettings = 0, version = 0;
};

// Wires a sidebar's callbacks to the given tally. The last two flags leave onEasyLogin or
// onVersionTap unset instead of installing an empty function, because the sidebar is expected to
// behave differently when the action is missing.
RightSidebarParams paramsFor(Calls &calls, bool hasSession, bool expanded, bool withEasyLogin = true,
                             bool withVersionTap = true)
{
    RightSidebarParams p;
    p.expanded = expanded;
    p.selected = Section::home;
    p.onSelected = [&calls](Section s) { calls.selected.append(int(s)); };
    p.onOpenAccount = [&calls] { ++calls.account; };
    if (withEasyLogin)
        p.onEasyLogin = [&calls] { ++calls.easyLogin; };
    p.onOpenPlaySettings = [&calls] { ++calls.playSettings; };
    if (withVersionTap)
        p.onVersionTap = [&calls] { ++calls.version; };
    p.hasSession = hasSession;
    p.accountLabel = QStringLiteral("کاربر #42");
    return p;
}

// Collects the destinations from the buttons that were really built. The result is sorted because
// the order of findChildren follows the object tree, so this compares which destinations exist and
// says nothing of their position.
QList<int> shownIndexes(const RightSidebar &sidebar)
{
    QList<int> out;
    for (auto *b : sidebar.findChildren<SidebarNavButton *>())
        out.append(int(b->item().section));
    std::sort(out.begin(), out.end());
    return out;
}

// Returns a list and not a single index, so that two buttons highlighted at once would show up as
// a mismatch. It needs no sorting, as the expected lists hold at most one index.
QList<int> selectedIndexes(const RightSidebar &sidebar)
{
    QList<int> out;
    for (auto *b : sidebar.findChildren<SidebarNavButton *>())
        if (b->selected())
            out.append(int(b->item().section));
    return out;
}

// Buttons are named after their Section value, not their place: index 5 finds the lists button of
// a signed-out sidebar, where it is only the fourth one shown. The result is null for a
// destination that this session does not offer.
SidebarNavButton *navButton(const RightSidebar &sidebar, int index)
{
    return sidebar.findChild<SidebarNavButton *>(QStringLiteral("sidebarNav%1").arg(index));
}

// Changes the height only and keeps the width the widget gave itself, since the tests compare that
// width with 72 and 244. The default height of 760 is the figure from which the version label test
// computes its positions.
void show(QWidget &w, int height = 760)
{
    w.resize(w.width(), height);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

// Delivers the enter event straight to the widget, without a real cursor. sendEvent returns after
// the event was handled, so a test may advance its clock on the next line.
void pointerEnters(QWidget *w)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(w, &e);
}

void pointerLeaves(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. That order matters here, because
// the version label test needs a process in which no sidebar has read a version yet.
class TestSidebar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With a duration scale of 0 a change of form is complete when the call returns, and most
    // checks read widths right after it. A test that sets the scale to 1 has to put it back to 0
    // for the ones that follow.
    void initTestCase()
    {
        Motion::setDurationScale(0);
        AppTheme::registerFonts();
        QApplication::setFont(AppTheme::font(AppTheme::TextRole::bodyMedium));
    }

    // First, while the version cannot be read: no label and no gap. Later sidebars find the
    // version loaded by the first one that could read it.
    void versionLabelOnlyWithAVersion()
    {
        // An empty optional plays the platform that cannot tell its version. This has to come
        // before any source that succeeds, because a version once read stays cached for the
        // process.
        AppVersioning::setPackageInfoSource([] { return std::optional<PackageInfo>(); });
        Calls calls;
        RightSidebar without(paramsFor(calls, false, true));
        show(without);
        auto *label = without.findChild<SidebarVersionLabel *>(QStringLiteral("sidebarVersion"));
        QCOMPARE(label->shownText().trimmed(), QStringLiteral("نسخه"));
        QVERIFY(!label->isVisible());
        const int easyBottomWithout =
            without.findChild<QWidget *>(QStringLiteral("sidebarEasyLogin"))->geometry().bottom();
        // The shortcut sits 14 above the lower edge of the 760 high sidebar. QRect::bottom() is
        // the last row inside the rectangle, hence the extra 1: 760 - 14 - 1 = 745.
        QCOMPARE(easyBottomWithout, 760 - 14 - 1);

        AppVersioning::setPackageInfoSource([] {
            return std::optional<PackageInfo>(PackageInfo{QStringLiteral("1.5.3"), QStringLiteral("0")});
        });
        RightSidebar with(paramsFor(calls, false, true));
        show(with);
        QApplication::processEvents();
        label = with.findChild<SidebarVersionLabel *>(QStringLiteral("sidebarVersion"));
        QCOMPARE(label->shownText(), QStringLiteral("نسخه 1.5.3"));
        QVERIFY(label->isVisible());
        QCOMPARE(label->toolTip(), QStringLiteral("بررسی بروزرسانی"));
        // With a version to show, 22 + 10 = 32 more is kept free below the shortcut, so its last
        // row moves up from 745 to 713.
        QCOMPARE(with.findChild<QWidget *>(QStringLiteral("sidebarEasyLogin"))->geometry().bottom(),
                 760 - 14 - 22 - 10 - 1);
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(calls.version, 1);

        // The cache is process-wide: a later sidebar shows it at once, even when the platform
        // would no longer answer.
        AppVersioning::setPackageInfoSource([] { return std::optional<PackageInfo>(); });
        Calls quiet;
        // The text is read before show() and before any events are processed, so it can only come
        // from the version already cached.
        RightSidebar later(paramsFor(quiet, false, false, true, false));
        label = later.findChild<SidebarVersionLabel *>(QStringLiteral("sidebarVersion"));
        // Narrow: the bare version; without a tap action the label is inert and its tooltip repeats it.
        QCOMPARE(label->shownText(), QStringLiteral("1.5.3"));
        QCOMPARE(label->toolTip(), QStringLiteral("1.5.3"));
        show(later);
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(quiet.version, 0);
        AppVersioning::setPackageInfoSource({});
    }

    // Without a session, indexes 3 and 4 drop out and the later ones keep their numbers. The list
    // has a hole and is not renumbered.
    void destinationsBySession_data()
    {
        QTest::addColumn<bool>("hasSession");
        QTest::addColumn<QList<int>>("indexes");
        QTest::newRow("signed out") << false << QList<int>{0, 1, 2, 5, 6};
        QTest::newRow("signed in") << true << QList<int>{0, 1, 2, 3, 4, 5, 6};
    }

    // Checks the static table and the buttons of a real sidebar against the same list, so the two
    // cannot drift apart. The static result is left unsorted, which makes its order part of the
    // check.
    void destinationsBySession()
    {
        QFETCH(bool, hasSession);
        QFETCH(QList<int>, indexes);
        QList<int> fromStatic;
        for (const auto &item : RightSidebar::visibleItems(hasSession))
            fromStatic.append(int(item.section));
        QCOMPARE(fromStatic, indexes);
        Calls calls;
        RightSidebar sidebar(paramsFor(calls, hasSession, true));
        show(sidebar);
        QCOMPARE(shownIndexes(sidebar), indexes);
    }

    // Tapping a destination reports its own index, not its position among those shown.
    void signedOutReportsTheTableIndexes()
    {
        Calls calls;
        RightSidebar sidebar(paramsFor(calls, false, true));
        show(sidebar);
        auto *lists = navButton(sidebar, 5);
        auto *downloads = navButton(sidebar, 6);
        QCOMPARE(lists->text(), QStringLiteral("لیست ها"));
        QCOMPARE(downloads->text(), QStringLiteral("دانلودها"));
        QTest::mouseClick(lists, Qt::LeftButton);
        QTest::mouseClick(downloads, Qt::LeftButton);
        QTest::mouseClick(navButton(sidebar, 0), Qt::LeftButton);
        // Lists and downloads are fourth and fifth in this sidebar, so reporting positions would
        // have given 3 and 4 in place of 5 and 6.
        QCOMPARE(calls.selected, (QList<int>{5, 6, 0}));
        // The destinations stack from the top, 8 apart, under the account tile's slot.
        QCOMPARE(navButton(sidebar, 1)->y() - navButton(sidebar, 0)->geometry().bottom() - 1, 8);
    }

    // Covers three ways of matching no button: an index whose destination is hidden without a
    // session (3), no selection at all (-1), and a value past the last destination (7). In each of
    // them nothing may be highlighted, not even a neighbour or the first entry.
    void highlight_data()
    {
        QTest::addColumn<bool>("hasSession");
        QTest::addColumn<int>("selectedIndex");
        QTest::addColumn<QList<int>>("highlighted");
        QTest::newRow("signed out 3") << false << 3 << QList<int>{};
        QTest::newRow("minus one") << true << -1 << QList<int>{};
        QTest::newRow("seven") << true << 7 << QList<int>{};
        QTest::newRow("signed in 4") << true << 4 << QList<int>{4};
        QTest::newRow("signed out 6") << false << 6 << QList<int>{6};
    }

    void highlight()
    {
        QFETCH(bool, hasSession);
        QFETCH(int, selectedIndex);
        QFETCH(QList<int>, highlighted);
        Calls calls;
        RightSidebarParams p = paramsFor(calls, hasSession, true);
        // -1 stands for no destination.
        p.selected = selectedIndex < 0 ? std::nullopt : std::optional<Section>(Section(selectedIndex));
        RightSidebar sidebar(p);
        QCOMPARE(selectedIndexes(sidebar), highlighted);
    }

    void shortcutsBySession()
    {
        Calls calls;
        RightSidebar out(paramsFor(calls, false, true));
        show(out);
        // The shortcuts of the other session must not exist at all, so the lookup is checked for
        // null and not for visibility.
        QVERIFY(!out.findChild<QWidget *>(QStringLiteral("sidebarPlaySettings")));
        QTest::mouseClick(out.findChild<QAbstractButton *>(QStringLiteral("sidebarSignIn")), Qt::LeftButton);
        QTest::mouseClick(out.findChild<QAbstractButton *>(QStringLiteral("sidebarEasyLogin")), Qt::LeftButton);
        QCOMPARE(calls.account, 1);
        QCOMPARE(calls.easyLogin, 1);

        // Without an easy-login action the shortcut does what the sign-in shortcut does.
        Calls bare;
        RightSidebar noEasy(paramsFor(bare, false, true, false));
        show(noEasy);
        QTest::mouseClick(noEasy.findChild<QAbstractButton *>(QStringLiteral("sidebarEasyLogin")), Qt::LeftButton);
        QCOMPARE(bare.account, 1);
        QCOMPARE(bare.easyLogin, 0);

        Calls in;
        RightSidebar signedIn(paramsFor(in, true, true));
        show(signedIn);
        QVERIFY(!signedIn.findChild<QWidget *>(QStringLiteral("sidebarSignIn")));
        QVERIFY(!signedIn.findChild<QWidget *>(QStringLiteral("sidebarEasyLogin")));
        QTest::mouseClick(signedIn.findChild<QAbstractButton *>(QStringLiteral("sidebarPlaySettings")), Qt::LeftButton);
        QCOMPARE(in.playSettings, 1);
        auto *tile = signedIn.findChild<SidebarAccountTile *>(QStringLiteral("sidebarAccountTile"));
        QCOMPARE(tile->firstLine(), QStringLiteral("پنل کاربری"));
        QCOMPARE(tile->secondLine(), QStringLiteral("کاربر #42"));
    }

    // Narrow: no tile (its slot has no height and it takes no taps), icons only, 72 wide.
    void formsAndTheAccountTile()
    {
        Calls calls;
        RightSidebar sidebar(paramsFor(calls, false, false));
        show(sidebar);
        QCOMPARE(sidebar.width(), 72);
        auto *tile = sidebar.findChild<SidebarAccountTile *>(QStringLiteral("sidebarAccountTile"));
        // The tile's parent is the slot that collapses. The click below goes directly to the tile
        // and skips hit testing, so the tile itself has to ignore it in the narrow form; a slot
        // without height would not be enough.
        QCOMPARE(tile->parentWidget()->height(), 0);
        QCOMPARE(sidebar.labelOpacity(), 0.0);
        QTest::mouseClick(tile, Qt::LeftButton);
        QCOMPARE(calls.account, 0);
        QCOMPARE(navButton(sidebar, 0)->width(), 72 - 16);

        // The tile pointer found in the narrow form is used again afterwards, so changing the form
        // has to rework the existing widgets and not rebuild them.
        sidebar.setExpanded(true);
        QCOMPARE(sidebar.width(), 244);
        QCOMPARE(tile->parentWidget()->height(), 100);
        QCOMPARE(tile->height(), 86);
        QCOMPARE(sidebar.labelOpacity(), 1.0);
        QCOMPARE(navButton(sidebar, 0)->width(), 244 - 20);
        QCOMPARE(tile->firstLine(), QStringLiteral("ورود به حساب"));
        QCOMPARE(tile->secondLine(), QStringLiteral("ورود یا عضویت"));
        QTest::mouseClick(tile, Qt::LeftButton);
        QCOMPARE(calls.account, 1);
    }

    // The width grows step by step to the wide form while the body's inset follows.
    void animatesInStep()
    {
        Motion::setDurationScale(1);
        Calls calls;
        // Both widgets are on the heap because the frame deletes them. As locals they would be
        // destroyed twice.
        auto &sidebar = *new RightSidebar(paramsFor(calls, false, false));
        auto &body = *new QWidget;
        SidebarFrame frame(SidebarInsets::homeShell(), &body, &sidebar); // owns both
        frame.resize(1000, 700);
        show(frame, 700);
        QList<int> widths;
        connect(&sidebar, &RightSidebar::currentWidthChanged, &sidebar, [&widths](int w) { widths.append(w); });
        frame.setExpanded(true);
        // The change animates: nothing has moved yet, but the flag is taken at once.
        QCOMPARE(sidebar.width(), 72);
        QVERIFY(sidebar.expanded());
        WAIT_FOR_COMPARE_WITH_LIMIT(sidebar.width(), 244, std::chrono::seconds(10));
        WAIT_FOR_COMPARE_WITH_LIMIT(frame.width() - body.width(), 244, std::chrono::seconds(10));
        QCOMPARE(body.width(), 1000 - 244);
        // A sidebar that jumped to its final width would report just one value, so more than one
        // proves that there were steps in between. The sorted check then rules out any step back.
        QVERIFY(widths.size() > 1);
        QVERIFY(std::is_sorted(widths.cbegin(), widths.cend()));
        Motion::setDurationScale(0);
    }

    // The pointer rests on a destination of the narrow bar, which then widens while the account
    // tile grows in above the destinations. At every step of the change the same destination
    // stays under the pointer and it alone looks hovered; the click then opens it.
    void destinationUnderThePointerStaysPut_data()
    {
        QTest::addColumn<bool>("hasSession");
        QTest::addColumn<int>("index");
        QTest::newRow("signed in, history") << true << 3;
        QTest::newRow("signed in, downloads") << true << 6;
        QTest::newRow("signed out, home") << false << 0;
        QTest::newRow("signed out, lists") << false << 5;
    }

    void destinationUnderThePointerStaysPut()
    {
        QFETCH(bool, hasSession);
        QFETCH(int, index);
        Motion::setDurationScale(1);
        // A failing check returns from the test at once, so the scale is restored by a guard and
        // not by a last line that might be skipped.
        const auto restore = qScopeGuard([] { Motion::setDurationScale(0); });
        Calls calls;
        auto &sidebar = *new RightSidebar(paramsFor(calls, hasSession, false));
        auto &body = *new QWidget;
        SidebarFrame frame(SidebarInsets::titlePage(), &body, &sidebar);
        frame.resize(1200, 760);
        show(frame, 760);
        SidebarNavButton *target = navButton(sidebar, index);
        QVERIFY(target);
        // The point is fixed in frame coordinates while the bar is still narrow and is never
        // computed again. Everything below asks what lies under this same point.
        const QPoint at = target->mapTo(&frame, target->rect().center());
        // The real cursor and the mouse event are both placed there, so code that asks QCursor for
        // the position and code that reacts to events see the same pointer. The event goes to the
        // window, which leaves it to Qt to find the widget.
        QCursor::setPos(frame.mapToGlobal(at));
        QTest::mouseMove(frame.windowHandle(), at);
        WAIT_FOR(target->hovered());

        frame.setExpanded(true);
        // Collected after setExpanded so that animations started by it are among them. An empty
        // list would let the loop below pass without stepping anything, hence the check.
        const QList<QVariantAnimation *> steps = sidebar.findChildren<QVariantAnimation *>();
        QVERIFY(!steps.isEmpty());
        for (QVariantAnimation *a : steps)
            a->pause();
        // Time is set by hand to look at chosen moments of the change. Each animation is clamped
        // to its own duration: one lasting 200 ms would stay at 200 from the 215 step onwards.
        for (int ms : {0, 40, 90, 160, 215, 300, 430}) {
            for (QVariantAnimation *a : steps)
                a->setCurrentTime(std::min(ms, a->duration()));
            // childAt returns the deepest child at the point, so this fails if the growing account
            // tile pushes the button away or covers it.
            QCOMPARE(frame.childAt(at), target);
            for (SidebarNavButton *b : sidebar.findChildren<SidebarNavButton *>())
                QVERIFY2(b->hovered() == (b == target), qPrintable(QStringLiteral("%1 ms: %2").arg(ms).arg(b->text())));
        }
        WAIT_FOR_COMPARE(sidebar.width(), 244);
        QCOMPARE(sidebar.findChild<QWidget *>(QStringLiteral("sidebarAccountSlot"))->height(), 100);
        // Sent to the window and not to the button, so the click reaches whichever widget really
        // lies under the point.
        QTest::mouseClick(frame.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(calls.selected, QList<int>{index});
    }

    void hoverTimers_data()
    {
        QTest::addColumn<int>("expandDelay");
        QTest::addColumn<int>("collapseDelay");
        QTest::addColumn<bool>("titlePage");
        QTest::newRow("home shell") << 150 << 230 << false;
        QTest::newRow("title page") << 120 << 190 << true;
    }

    void hoverTimers()
    {
        QFETCH(int, expandDelay);
        QFETCH(int, collapseDelay);
        QFETCH(bool, titlePage);
        // Time moves only through advance(), which allows the test to stand exactly 1 ms before a
        // delay and then on it.
        ManualScheduler clock;
        Calls calls;
        auto &sidebar = *new RightSidebar(paramsFor(calls, false, false));
        auto &body = *new QWidget;
        const SidebarInsets inset = titlePage ? SidebarInsets::titlePage() : SidebarInsets::homeShell();
        SidebarFrame frame(inset, &body, &sidebar);
        frame.resize(1200, 700);
        SidebarHoverTimers timers(
            titlePage ? SidebarHoverTimers::kTitlePageExpandDelay : SidebarHoverTimers::kHomeExpandDelay,
            titlePage ? SidebarHoverTimers::kTitlePageCollapseDelay : SidebarHoverTimers::kHomeCollapseDelay);
        timers.attach(&frame);
        show(frame, 700);
        HoverRegion *region = frame.findChild<HoverRegion *>(QStringLiteral("sidebarHoverRegion"));
        QCOMPARE(body.width(), 1200 - 72);
        QCOMPARE(body.height(), 700 - inset.bottomInset);

        // Crossing faster than the expansion delay changes nothing.
        pointerEnters(region);
        // At 149 of 150 ms in the home shell the pointer leaves again. The following 1000 ms would
        // reveal an expansion that was still pending.
        clock.advance(std::chrono::milliseconds(expandDelay - 1));
        pointerLeaves(region);
        clock.advance(1000ms);
        QVERIFY(!sidebar.expanded());

        // Resting on it widens it after the delay, and the body's inset follows.
        pointerEnters(region);
        // The earlier, broken-off visit must not count: after 149 ms the bar is still narrow and
        // only the 150th widens it.
        clock.advance(std::chrono::milliseconds(expandDelay - 1));
        QVERIFY(!sidebar.expanded());
        clock.advance(1ms);
        QVERIFY(sidebar.expanded());
        QVERIFY(frame.expanded());
        QCOMPARE(sidebar.width(), 244);
        // The body's inset is taken from SidebarInsets and compared apart from the sidebar's own
        // width, as the frame is given the two separately.
        QCOMPARE(body.width(), 1200 - inset.expandedInset);
        // The hover region has to grow with the sidebar, here from x = 1200 - 244 = 956 over the
        // full height. Otherwise a pointer on the newly uncovered part would count as having left.
        QCOMPARE(region->geometry(), QRect(1200 - 244, 0, 244, 700));

        // Coming back within the collapse delay keeps it wide.
        pointerLeaves(region);
        clock.advance(std::chrono::milliseconds(collapseDelay - 1));
        pointerEnters(region);
        clock.advance(1000ms);
        QVERIFY(sidebar.expanded());

        // Leaving for the collapse delay narrows it.
        pointerLeaves(region);
        clock.advance(std::chrono::milliseconds(collapseDelay - 1));
        QVERIFY(sidebar.expanded());
        clock.advance(1ms);
        QVERIFY(!sidebar.expanded());
        QCOMPARE(sidebar.width(), 72);
        QCOMPARE(body.width(), 1200 - 72);

        // Setting the form directly cancels what is pending.
        pointerEnters(region);
        // The sidebar is already narrow here, so the call changes no form, yet it still has to
        // cancel the expansion that the enter event scheduled. pending() confirms that nothing is
        // left in the scheduler.
        timers.setExpanded(false);
        clock.advance(1000ms);
        QVERIFY(!sidebar.expanded());
        QCOMPARE(clock.pending(), 0);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestSidebar)
#include "tst_window_chrome_sidebar.moc"
