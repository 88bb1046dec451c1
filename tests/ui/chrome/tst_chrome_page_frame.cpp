// The chrome frame of the pushed pages: caption bar, top bar and the content beside the sidebar,
// the sidebar's hover timers on the manual clock with the content's inset, the parameters the page
// hands the bars, and the two hand-offs (pop once, pop to the shell).
#include "ui/theme/app_theme.h"
#include "ui/chrome/chrome_page_frame.h"
#include "ui/chrome/right_sidebar_frame.h"
#include "ui/chrome/window_caption_bar.h"
#include "chrome_frame_view.h"
#include "manual_scheduler.h"
#include "mega_menu_view.h"
#include "ui/hover_region.h"
#include "ui/motion.h"
#include "ui/page_stack.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The event goes straight to the widget and is handled before the call returns, so the real cursor
// plays no part and a hover delay counts from the clock's present time.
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

// The callback keeps the raw pointer, so the list must be alive whenever a section is selected.
// The params ask for the wide form on purpose: a sidebar that is still narrow afterwards shows
// that the frame decided, not the page.
RightSidebarParams sidebarParams(QList<int> *selected, const QString &label)
{
    RightSidebarParams p;
    p.expanded = true; // the frame's form wins
    p.selected = Section::home;
    p.onSelected = [selected](Section s) { selected->append(int(s)); };
    p.onOpenAccount = [] {};
    p.onOpenPlaySettings = [] {};
    p.hasSession = true;
    p.accountLabel = label;
    return p;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. The motion scale is global to the process, so a
// slot that changes it affects those after it.
class TestChromePageFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // With a scale of 0 the geometry can be compared right after a change of form, without
        // waiting for an animation. insetAnimates needs real durations, so it sets 1 for itself
        // and goes back to 0 at its end.
        Motion::setDurationScale(0);
        AppTheme::registerFonts();
        QApplication::setFont(AppTheme::font(AppTheme::TextRole::bodyMedium));
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }

    void layoutAndHover_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::newRow("pushed page") << false;
        QTest::newRow("archive page") << true;
    }

    // Leaving within 120 ms never widens; coming back within 190 ms keeps it wide; the content's
    // inset ends at 286 and at 72.
    void layoutAndHover()
    {
        QFETCH(bool, archive);
        // The clock is never handed to the frame, so it has to exist before the frame is built.
        // Being declared first, it is also destroyed last.
        ManualScheduler clock;
        auto *content = new QWidget;
        const ChromePageFrameLook look =
            archive ? ChromePageFrameLook::archivePage() : ChromePageFrameLook::pushedPage();
        ChromePageFrame frame(look, content);
        QList<int> selected;
        frame.setSidebarParams(sidebarParams(&selected, QStringLiteral("کاربر #7")));
        frame.resize(1400, 900);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        QCOMPARE(ChromeFrameView::content(&frame), content);
        QCOMPARE(frame.palette().color(QPalette::Window), archive ? QColor(0xFF0A0D10) : QColor(Qt::black));
        auto *caption = frame.findChild<WindowCaptionBar *>(QStringLiteral("windowCaptionBar"));
        auto *sideFrame = frame.findChild<SidebarFrame *>(QStringLiteral("sidebarFrame"));
        QVERIFY(caption && sideFrame);
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: a caption 42 high
        // from row 0 has its bottom at 41, and the top bar starts at 42. The three parts stack
        // without gaps down to the frame's last row.
        QCOMPARE(caption->geometry().top(), 0);
        QCOMPARE(frame.topBar()->geometry().top(), caption->geometry().bottom() + 1);
        QCOMPARE(sideFrame->geometry().top(), frame.topBar()->geometry().bottom() + 1);
        QCOMPARE(sideFrame->geometry().bottom(), frame.height() - 1);
        const int area = sideFrame->height();
        QVERIFY(!ChromeFrameView::sidebarExpanded(&frame));
        QVERIFY(!frame.sidebar()->expanded());
        QCOMPARE(ChromeFrameView::contentInset(&frame), 72);
        // At the narrow inset the content is 1400 - 72 = 1328 wide. The archive look also leaves
        // 16 free below it, while the pushed look uses the full height beside the sidebar.
        QCOMPARE(content->geometry(), QRect(0, 0, 1400 - 72, area - (archive ? 16 : 0)));

        HoverRegion *region = frame.findChild<HoverRegion *>(QStringLiteral("sidebarHoverRegion"));
        pointerEnters(region);
        clock.advance(119ms);
        pointerLeaves(region);
        // The long advance shows that leaving cancelled the widening; had it only been postponed,
        // it would fire within this second.
        clock.advance(1000ms);
        QVERIFY(!ChromeFrameView::sidebarExpanded(&frame));
        QCOMPARE(content->width(), 1400 - 72);

        // The spy starts after the abandoned hover, so its count covers just the completed
        // changes: 1 after the widening, 2 after the narrowing.
        QSignalSpy changes(&frame, &ChromePageFrame::sidebarExpandedChanged);
        pointerEnters(region);
        clock.advance(119ms);
        QVERIFY(!ChromeFrameView::sidebarExpanded(&frame));
        // 119 + 1 brings the stay to exactly 120 ms, which pins the delay from both sides.
        clock.advance(1ms);
        QVERIFY(ChromeFrameView::sidebarExpanded(&frame));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(ChromeFrameView::contentInset(&frame), 286);
        // The content gives way by the inset of 286 and not by the sidebar's own 244, so it is
        // 1114 wide here.
        QCOMPARE(content->width(), 1400 - 286);
        QCOMPARE(frame.sidebar()->width(), 244);

        // New parameters from the page keep the frame's form.
        frame.setSidebarParams(sidebarParams(&selected, QStringLiteral("مهمان")));
        QVERIFY(frame.sidebar()->expanded());
        QCOMPARE(frame.sidebar()->params().accountLabel, QStringLiteral("مهمان"));

        // Coming back at 189 ms has to cancel the narrowing, and the second that follows would
        // reveal a timer left running.
        pointerLeaves(region);
        clock.advance(189ms);
        pointerEnters(region);
        clock.advance(1000ms);
        QVERIFY(ChromeFrameView::sidebarExpanded(&frame));

        // This leave starts a fresh 190 ms. If the 189 ms of the earlier leave still counted, the
        // sidebar would already be narrow at the next check.
        pointerLeaves(region);
        clock.advance(189ms);
        QVERIFY(ChromeFrameView::sidebarExpanded(&frame));
        clock.advance(1ms);
        QVERIFY(!ChromeFrameView::sidebarExpanded(&frame));
        QCOMPARE(ChromeFrameView::contentInset(&frame), 72);
        QCOMPARE(content->width(), 1400 - 72);
        QCOMPARE(changes.count(), 2);
        // Here the params ask for the wide form while the frame is narrow, so the two disagree and
        // the frame's form must win. In the earlier call, made while wide, both agreed.
        frame.setSidebarParams(sidebarParams(&selected, QStringLiteral("مهمان")));
        QVERIFY(!frame.sidebar()->expanded());
        // Timers that were cancelled and timers that fired must both be gone from the scheduler.
        QCOMPARE(clock.pending(), 0);
    }

    // Beside the wide sidebar (244) the content keeps its inset of 286: the 42 between them show
    // the page colour, on the black body of a pushed page as on the archive page, never black.
    void roomBesideTheWideSidebar_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::newRow("pushed page") << false;
        QTest::newRow("archive page") << true;
    }
    void roomBesideTheWideSidebar()
    {
        QFETCH(bool, archive);
        auto *content = new QWidget;
        ChromePageFrame frame(archive ? ChromePageFrameLook::archivePage() : ChromePageFrameLook::pushedPage(),
                              content);
        QList<int> selected;
        frame.setSidebarParams(sidebarParams(&selected, QStringLiteral("کاربر #7")));
        frame.resize(1280, 800);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Setting the form on the timers object skips the hover delays, so this test needs no
        // manual clock.
        frame.findChild<SidebarHoverTimers *>(QStringLiteral("sidebarHoverTimers"))->setExpanded(true);
        QCOMPARE(frame.sidebar()->width(), 244);
        QCOMPARE(content->width(), 1280 - 286);
        const QImage shot = frame.grab().toImage();
        // mapTo() requires the frame to be an ancestor of the content. The result is in logical
        // coordinates and is used below as an image position, which matches as long as the grab
        // has a device pixel ratio of 1.
        const int y = content->mapTo(&frame, QPoint(0, content->height() / 2)).y();
        // The content ends before x = 994 and the sidebar starts at 1036, so the samples are 994,
        // 1001, 1008, 1015, 1022 and 1029, all inside the strip of 42.
        for (int x = 1280 - 286; x < 1280 - 244; x += 7)
            QCOMPARE(QColor(shot.pixel(x, y)), QColor(0xFF0A0D10));
    }

    // The category menu opened from a pushed page's top bar keeps clear of the page's sidebar, at
    // both window sizes.
    void categoryMenuBesideTheSidebar_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1000x700") << QSize(1000, 700);
    }
    void categoryMenuBesideTheSidebar()
    {
        QFETCH(QSize, size);
        ChromePageFrame frame(ChromePageFrameLook::pushedPage(), new QWidget);
        QList<int> selected;
        frame.setSidebarParams(sidebarParams(&selected, QStringLiteral("کاربر #7")));
        TopCommandBarParams bar;
        bar.onMenuAction = [](TopCommandMenuAction) {};
        bar.onArchiveSelection = [](const TopCommandArchiveSelection &) {};
        bar.subscriptionLabel = QStringLiteral("خرید اشتراک");
        frame.setTopBarParams(bar);
        frame.resize(size);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.topBar()->openMegaMenu();
        CategoryMegaMenu *menu = MegaMenuView::openedBy(frame.topBar());
        QVERIFY(menu);
        QApplication::processEvents();
        const QRectF panel = MegaMenuView::panelRect(menu);
        // The sidebar's origin in frame coordinates is its left edge: 1208 in the wider window and
        // 928 in the narrower one, since nothing hovers and it stays at 72.
        const int sidebarLeft = frame.sidebar()->mapTo(&frame, QPoint()).x();
        QCOMPARE(sidebarLeft, size.width() - 72);
        // QRectF::right() is the true edge, without the - 1 of QRect. At 1000 wide the panel must
        // end before 928 - 17 = 911 and start at 18 or later, which leaves 893 for its fixed 860;
        // it may not shrink to fit.
        QVERIFY2(panel.right() < sidebarLeft - 17, qPrintable(QString::number(panel.right())));
        QVERIFY(panel.left() >= 18);
        QCOMPARE(panel.width(), 860.0);
        menu->dismiss();
    }

    // The inset moves over 360 ms and ends on its target.
    void insetAnimates()
    {
        Motion::setDurationScale(1);
        ManualScheduler clock;
        ChromePageFrame frame(ChromePageFrameLook::pushedPage(), new QWidget);
        frame.resize(1200, 800);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.findChild<SidebarHoverTimers *>(QStringLiteral("sidebarHoverTimers"))->setExpanded(true);
        // Read straight after the change, the inset must still be on its way from 72; with a scale
        // of 0 it would already be 286.
        QVERIFY(ChromeFrameView::contentInset(&frame) < 286);
        // The ten seconds are just an upper bound for slow machines; the wait ends as soon as the
        // value matches.
        WAIT_FOR_COMPARE_WITH_LIMIT(ChromeFrameView::contentInset(&frame), 286, std::chrono::seconds(10));
        frame.findChild<SidebarHoverTimers *>(QStringLiteral("sidebarHoverTimers"))->setExpanded(false);
        WAIT_FOR_COMPARE_WITH_LIMIT(ChromeFrameView::contentInset(&frame), 72, std::chrono::seconds(10));
        Motion::setDurationScale(0);
    }

    // The top bar takes the page's parameters: the back button comes and goes with onBack.
    void topBarParams()
    {
        ChromePageFrame frame(ChromePageFrameLook::pushedPage(), new QWidget);
        frame.resize(1400, 800);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        int backs = 0;
        TopCommandBarParams bar;
        bar.onBack = [&backs] { ++backs; };
        bar.subscriptionLabel = QStringLiteral("خرید اشتراک");
        frame.setTopBarParams(bar);
        auto *back = frame.topBar()->findChild<QAbstractButton *>(QStringLiteral("topBarBack"));
        QVERIFY(back && back->isVisible());
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(backs, 1);
        QCOMPARE(frame.topBar()->params().subscriptionLabel, QStringLiteral("خرید اشتراک"));
        bar.onBack = nullptr;
        frame.setTopBarParams(bar);
        // The button is looked up again because the old pointer may no longer be valid once the
        // params change. Both outcomes are accepted, a removed button and a hidden one.
        back = frame.topBar()->findChild<QAbstractButton *>(QStringLiteral("topBarBack"));
        QVERIFY(!back || !back->isVisible());
    }

    // Pop once uncovers the page below; pop to the first returns to the shell; the root stays.
    void handOffs()
    {
        PageStack stack;
        auto *shell = new QWidget;
        stack.push(shell);
        auto *first = new QWidget;
        auto *second = new QWidget;
        stack.push(first);
        stack.push(second);
        // The hand-offs get a page and no stack, so the stack has to be found from the widget
        // itself. The result tells whether a page was popped.
        QVERIFY(ChromePageFrame::popOnce(second));
        QCOMPARE(stack.top(), first);
        stack.push(new QWidget);
        auto *third = new QWidget;
        stack.push(third);
        // The shell, first, an unnamed page and third make 4. Popping to the first must therefore
        // drop three pages at once, not just the top one.
        QCOMPARE(stack.depth(), 4);
        ChromePageFrame::popToFirst(third);
        QCOMPARE(stack.depth(), 1);
        QCOMPARE(stack.top(), shell);
        QVERIFY(!ChromePageFrame::popOnce(shell));
        QCOMPARE(stack.depth(), 1);
        // A widget that was never pushed has no stack to find: popOnce must report false, and
        // popToFirst must simply return.
        QWidget loose;
        QVERIFY(!ChromePageFrame::popOnce(&loose));
        ChromePageFrame::popToFirst(&loose);
    }
};

// The macro supplies main() with the application object that widgets need. The .moc include has to
// follow because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestChromePageFrame)
#include "tst_chrome_page_frame.moc"
