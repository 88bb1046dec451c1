// The top command bar's forms and controls, and its category mega menu: placement, tabs, the
// built-in genres, selections reported after the menu closes, and the barrier.
#include "ui/theme/app_theme.h"
#include "ui/chrome/category_mega_menu.h"
#include "ui/chrome/category_mega_menu_parts.h"
#include "ui/chrome/chrome_controls.h"
#include "ui/chrome/top_command_bar.h"
#include "mega_menu_view.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "overlay_view.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using ChromeControls::IconOnlyButton;
using ChromeControls::LogoBadge;
using ChromeControls::Pill;

namespace {

// Tally of what the bar and its menu report. Counters serve the plain callbacks, while actions and
// selections are kept in order, so a test can check both the value and that it came exactly once.
struct Calls
{
    int back = 0, search = 0, logo = 0, openArchive = 0, subscription = 0;
    QList<TopCommandMenuAction> actions;
    QList<TopCommandArchiveSelection> selections;
    // Whether the menu had been told to close when each report arrived.
    QList<bool> menuClosingAtReport;
};

// A window holding the bar at its top, as the pages place it.
struct BarWindow
{
    QWidget window;
    // Owned by the window through its layout, so it is never deleted here.
    TopCommandBar *bar = nullptr;
    Calls calls;

    // Margins and spacing are zero so that the bar is exactly as wide as the window, which the
    // width tests rely on. The stretch below takes the remaining height and lets the bar keep its
    // own.
    explicit BarWindow(int width, int height = 800, bool withBack = false, bool withLogo = true)
    {
        window.setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        bar = new TopCommandBar(params(withBack, withLogo));
        layout->addWidget(bar);
        layout->addStretch(1);
        window.resize(width, height);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Leaves onBack or onLogoTap unset when not wanted, since the bar tells by the missing
    // callback that there is no way back or that the logo is inert. The lambdas capture this, so
    // the BarWindow has to stay in place as long as its bar lives.
    TopCommandBarParams params(bool withBack, bool withLogo)
    {
        TopCommandBarParams p;
        if (withBack)
            p.onBack = [this] { ++calls.back; };
        p.onSearch = [this] { ++calls.search; };
        if (withLogo)
            p.onLogoTap = [this] { ++calls.logo; };
        p.onOpenArchive = [this] { ++calls.openArchive; };
        p.onMenuAction = [this](TopCommandMenuAction a) {
            calls.actions.append(a);
            // Looks the menu up at the moment of the report. A menu that is already gone counts as
            // closed just like one that is closing, so the entry is false only if the report came
            // while the menu was still fully open.
            calls.menuClosingAtReport.append(!MegaMenuView::openedBy(bar) || MegaMenuView::openedBy(bar)->isClosing());
        };
        p.onArchiveSelection = [this](const TopCommandArchiveSelection &s) {
            calls.selections.append(s);
            calls.menuClosingAtReport.append(!MegaMenuView::openedBy(bar) || MegaMenuView::openedBy(bar)->isClosing());
        };
        p.onSubscription = [this] { ++calls.subscription; };
        p.subscriptionLabel = QStringLiteral("تمدید اشتراک");
        return p;
    }

    // Searches by type and object name together, and gives null if either does not match.
    template<typename T>
    T *find(const char *name) const
    {
        return window.findChild<T *>(QString::fromLatin1(name));
    }

    // Opens the menu the way a user does, by clicking the category pill, and lets pending events
    // run before the tests read positions. The menu is then looked up through the bar, and the
    // caller gets whatever that lookup finds.
    CategoryMegaMenu *openMenu()
    {
        QTest::mouseClick(find<Pill>("topBarCategoryPill"), Qt::LeftButton);
        QApplication::processEvents();
        return MegaMenuView::openedBy(bar);
    }
};

// Tabs are named after the integer value of their section. The click is handled before this
// returns, so the new tab's entries can be read on the next line.
void clickTab(CategoryMegaMenu *menu, TopCommandArchiveSection section)
{
    auto *tab = menu->findChild<MegaMenuTab *>(QStringLiteral("megaMenuTab%1").arg(int(section)));
    QVERIFY(tab);
    QTest::mouseClick(tab, Qt::LeftButton);
}

// Finds an entry by its visible text. The same label can occur under the film and the series tab,
// so the wanted tab has to be showing before this is called. The result is null if no entry has
// that text.
MegaMenuEntryButton *entryButton(CategoryMegaMenu *menu, const QString &label)
{
    for (auto *b : menu->findChildren<MegaMenuEntryButton *>(QStringLiteral("megaMenuEntry"))) {
        if (b->text() == label)
            return b;
    }
    return nullptr;
}

// Keeps the order of the entries, so comparing the result with the shown labels also checks their
// sequence.
QStringList labelsOf(const QList<TopCommandArchiveSelection> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << e.label;
    return out;
}

} // namespace

// Two kinds of test share this class: some call the plain layout functions with numbers alone, and
// the others put a real bar in a BarWindow and drive it with clicks, keys and resizes.
class TestTopBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With a duration scale of 0 the menu needs no waiting: a few processed events are enough for
    // it to open or close. The fonts are registered before one is chosen, as text widths enter
    // into the layout.
    void initTestCase()
    {
        Motion::setDurationScale(0);
        AppTheme::registerFonts();
        QApplication::setFont(AppTheme::font(AppTheme::TextRole::bodyMedium));
    }

    void cleanup()
    {
        // No menu may outlive its test.
        QApplication::processEvents();
        // processEvents() leaves deferred deletions alone, so objects released with deleteLater()
        // are destroyed by sending those events explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Pins both sides of the two limits: compact below 1180, medium from 1180 and wide from 1320.
    // The labels vary too, because the form also decides how the subscription text is shortened.
    void formsByWidth_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("logo");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("subscription");
        // The compact label is a shorter word containing a zero-width non-joiner. It is written as
        // an escape because the character is invisible and the comparison is exact.
        const QString compactCategory = QStringLiteral("دسته\u200Cها");
        const QString fullCategory = QStringLiteral("دسته بندی ها");
        const int compact = int(TopCommandBarForm::Kind::compact);
        const int medium = int(TopCommandBarForm::Kind::medium);
        const int wide = int(TopCommandBarForm::Kind::wide);
        const QString renew = QStringLiteral("تمدید اشتراک");
        const QString buy = QStringLiteral("خرید اشتراک");
        QTest::newRow("1179 renew") << 1179.0 << renew << compact << 80 << QSize(132, 44) << compactCategory
                                    << QStringLiteral("اشتراک");
        // A width just short of the limit must not be rounded up to 1180. The compact form also
        // shows the same short word for this label as for the one in the row above.
        QTest::newRow("1179.9 buy") << 1179.9 << buy << compact << 80 << QSize(132, 44) << compactCategory
                                    << QStringLiteral("اشتراک");
        // In the medium form the renewal label loses its second word, while the purchase label in
        // the next row stays whole.
        QTest::newRow("1180 renew") << 1180.0 << renew << medium << 86 << QSize(148, 52) << fullCategory
                                    << QStringLiteral("تمدید");
        QTest::newRow("1180 buy") << 1180.0 << buy << medium << 86 << QSize(148, 52) << fullCategory << buy;
        // Medium replaces a blank label with the generic word, and in the next row it trims the
        // spaces around an unknown one.
        QTest::newRow("1180 blank") << 1180.0 << QStringLiteral("  ") << medium << 86 << QSize(148, 52) << fullCategory
                                    << QStringLiteral("اشتراک");
        QTest::newRow("1180 other") << 1180.0 << QStringLiteral(" ویژه ") << medium << 86 << QSize(148, 52)
                                    << fullCategory << QStringLiteral("ویژه");
        QTest::newRow("1319 renew") << 1319.0 << renew << medium << 86 << QSize(148, 52) << fullCategory
                                    << QStringLiteral("تمدید");
        QTest::newRow("1320 renew") << 1320.0 << renew << wide << 86 << QSize(168, 52) << fullCategory << renew;
        // The wide form passes the label on untouched, so even the two spaces survive here, unlike
        // in the medium rows.
        QTest::newRow("1320 blank") << 1320.0 << QStringLiteral("  ") << wide << 86 << QSize(168, 52) << fullCategory
                                    << QStringLiteral("  ");
        // NaN compares false with every limit, so a test such as width >= 1180 does not hold for
        // it. The row fixes the outcome as the compact form.
        QTest::newRow("not a number") << qQNaN() << renew << compact << 80 << QSize(132, 44) << compactCategory
                                      << QStringLiteral("اشتراک");
    }

    void formsByWidth()
    {
        QFETCH(qreal, width);
        QFETCH(QString, label);
        QFETCH(int, kind);
        QFETCH(int, height);
        QFETCH(QSize, logo);
        QFETCH(QString, category);
        QFETCH(QString, subscription);
        const TopCommandBarForm f = topCommandBarForm(width, label);
        QCOMPARE(int(f.kind), kind);
        QCOMPARE(f.height, height);
        QCOMPARE(f.logo, logo);
        QCOMPARE(f.categoryLabel, category);
        QCOMPARE(f.subscriptionLabel, subscription);
        // Spacing depends only on compact or not: medium and wide share the larger values, so
        // these are derived here and need no data columns.
        const bool isCompact = kind == int(TopCommandBarForm::Kind::compact);
        QCOMPARE(f.marginHorizontal, isCompact ? 12 : 16);
        QCOMPARE(f.gapAfterLogo, isCompact ? 6 : 10);
        QCOMPARE(f.gapAfterCategory, isCompact ? 6 : 8);
        QCOMPARE(f.gapBeforeBack, isCompact ? 6 : 8);
        QCOMPARE(f.categoryInset, isCompact ? 12 : 16);
    }

    // The widget takes its form from the width its parent gives it, and switches on resize.
    void barFollowsItsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("subscription");
        QTest::addColumn<int>("logoWidth");
        QTest::newRow("1179") << 1179 << 80 << QStringLiteral("دسته\u200Cها") << QStringLiteral("اشتراک") << 132;
        QTest::newRow("1180") << 1180 << 86 << QStringLiteral("دسته بندی ها") << QStringLiteral("تمدید") << 148;
        QTest::newRow("1320") << 1320 << 86 << QStringLiteral("دسته بندی ها") << QStringLiteral("تمدید اشتراک") << 168;
    }

    void barFollowsItsWidth()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, category);
        QFETCH(QString, subscription);
        QFETCH(int, logoWidth);
        // Starts at 1500, a width that none of the rows uses, so each row makes the bar change
        // size after it was built.
        BarWindow w(1500);
        w.window.resize(width, 800);
        QApplication::processEvents();
        QCOMPARE(w.bar->width(), width);
        QCOMPARE(w.bar->height(), height);
        QCOMPARE(w.find<Pill>("topBarCategoryPill")->text(), category);
        QCOMPARE(w.find<Pill>("topBarSubscription")->shownLabel(), subscription);
        auto *logo = w.find<LogoBadge>("topBarLogo");
        QCOMPARE(logo->width(), logoWidth);
        // The row reads right to left: the logo ends at the right margin, the pill comes left of it.
        const int margin = width < 1180 ? 12 : 16;
        // right() is the last column inside the logo, so adding 1 gives its outer edge. At 1179
        // that edge lies at 1179 - 12 = 1167, at 1180 it lies at 1180 - 16 = 1164.
        QCOMPARE(logo->geometry().right() + 1, width - margin);
        auto *pill = w.find<Pill>("topBarCategoryPill");
        QVERIFY(pill->geometry().right() < logo->geometry().left());
        auto *search = w.find<IconOnlyButton>("topBarSearch");
        QVERIFY(search->geometry().right() < pill->geometry().left());
        QCOMPARE(search->size(), QSize(52, 44));
        QCOMPARE(pill->height(), 46);
        QCOMPARE(search->toolTip(), QStringLiteral("جستجو"));
    }

    void backButtonOnlyWhenOffered()
    {
        BarWindow without(1400, 800, false);
        auto *back = without.find<IconOnlyButton>("topBarBack");
        QVERIFY(!back->isVisible());
        // In the right-to-left row the subscription pill comes last, at the left. Without a back
        // button it starts right at the margin of 16, so the hidden button takes no room.
        QCOMPARE(without.find<Pill>("topBarSubscription")->x(), 16);

        BarWindow with(1400, 800, true);
        back = with.find<IconOnlyButton>("topBarBack");
        QVERIFY(back->isVisible());
        QCOMPARE(back->x(), 16);
        QCOMPARE(back->toolTip(), QStringLiteral("بازگشت"));
        // The arrow is drawn turned by half a circle, given in radians.
        QCOMPARE(back->turn(), M_PI);
        // Margin 16, back button 52 and gap 8 put the pill at 76.
        QCOMPARE(with.find<Pill>("topBarSubscription")->x(), 16 + 52 + 8);
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(with.calls.back, 1);

        // The owner takes the way back away: the arrow and its gap go.
        TopCommandBarParams p = with.bar->params();
        // p is a copy, so the change takes effect only with setParams. The same button pointer is
        // checked afterwards: the bar hides the button and does not delete it.
        p.onBack = nullptr;
        with.bar->setParams(p);
        QVERIFY(!back->isVisible());
        QCOMPARE(with.find<Pill>("topBarSubscription")->x(), 16);
    }

    void controlsRaiseTheirCallbacks()
    {
        BarWindow w(1400);
        QTest::mouseClick(w.find<IconOnlyButton>("topBarSearch"), Qt::LeftButton);
        QTest::mouseClick(w.find<Pill>("topBarSubscription"), Qt::LeftButton);
        QTest::mouseClick(w.find<LogoBadge>("topBarLogo"), Qt::LeftButton);
        QCOMPARE(w.calls.search, 1);
        QCOMPARE(w.calls.subscription, 1);
        QCOMPARE(w.calls.logo, 1);

        // Built without onLogoTap. The logo is still there but must say that it cannot be tapped,
        // and a click on it must do nothing.
        BarWindow inert(1400, 800, false, false);
        auto *logo = inert.find<LogoBadge>("topBarLogo");
        QVERIFY(!logo->tappable());
        QTest::mouseClick(logo, Qt::LeftButton);
        QCOMPARE(inert.calls.logo, 0);
    }

    void subscriptionLabelIsCutBeyond168()
    {
        BarWindow w(1400);
        TopCommandBarParams p = w.bar->params();
        // Sixty letters are far wider than the room for the label, whatever font is in use.
        p.subscriptionLabel = QString(60, QChar(0x0634));
        w.bar->setParams(p);
        auto *pill = w.find<Pill>("topBarSubscription");
        QVERIFY(pill->shownLabel().endsWith(QChar(0x2026)));
        // The label is held at 168 and the pill adds a fixed 16 * 2 + 20 + 8 = 60 around it, which
        // makes 228. Without the limit a long label would widen the pill without bound.
        QCOMPARE(pill->width(), 16 * 2 + 20 + 8 + 168);
    }

    // Checks the panel's rectangle from numbers alone. Where the window is high enough the top
    // lies 12 below the anchor: 60 + 46 + 12 = 118. The panel is 860 wide where there is room, and
    // its height is 382 in every row.
    void placement_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QRectF>("anchor");
        QTest::addColumn<QRectF>("panel");
        QTest::addColumn<qreal>("sidebarRoom");
        // The pill right of centre in a 1000-wide window: 860 wide, right edge 40 from the window's.
        QTest::newRow("1000 wide") << QSizeF(1000, 800) << QRectF(760, 60, 200, 46)
                                   << QRectF(1000 - 40 - 860, 118, 860, 382) << qreal(0);
        // The anchor ends at 680, so the right edge keeps that distance of 20 from the window's.
        // The width of 644 is 92 percent of the window's 700.
        QTest::newRow("700 wide") << QSizeF(700, 800) << QRectF(500, 60, 180, 46)
                                  << QRectF(700 - 20 - 644, 118, 644, 382) << qreal(0);
        // The pill ends at 1435, only 5 from the window's edge, and the panel is kept 18 away from
        // it.
        QTest::newRow("right edge held at 18")
            << QSizeF(1440, 900) << QRectF(1300, 60, 135, 46) << QRectF(1440 - 18 - 860, 118, 860, 382) << qreal(0);
        // The pill ends at 1200, which is 240 from the edge, but the panel follows it no further
        // than 52.
        QTest::newRow("right edge held at 52")
            << QSizeF(1440, 900) << QRectF(1000, 60, 200, 46) << QRectF(1440 - 52 - 860, 118, 860, 382) << qreal(0);
        // The top may not lie lower than the window's height less 410: 500 - 410 = 90, which is
        // less than the usual 118.
        QTest::newRow("low window raises the top")
            << QSizeF(1280, 500) << QRectF(1100, 60, 150, 46) << QRectF(1280 - 30 - 860, 90, 860, 382) << qreal(0);
        // The same rule without a floor at zero: 300 - 410 = -110. The panel keeps its full height
        // and starts above the window.
        QTest::newRow("window lower than 410")
            << QSizeF(1280, 300) << QRectF(1100, 60, 150, 46) << QRectF(1280 - 30 - 860, -110, 860, 382) << qreal(0);
        // Beside the narrow sidebar the right edge keeps 18 clear of it, the left 18 from the window's.
        QTest::newRow("1000 wide beside the sidebar")
            << QSizeF(1000, 700) << QRectF(750, 60, 100, 46) << QRectF(1000 - 90 - 860, 118, 860, 382) << qreal(72);
        // The pill ends 175 from the window's edge, yet the panel's right edge lies at 72 + 18 =
        // 90, as in the other two rows beside the sidebar.
        QTest::newRow("1280 wide beside the sidebar")
            << QSizeF(1280, 800) << QRectF(960, 60, 145, 46) << QRectF(1280 - 90 - 860, 118, 860, 382) << qreal(72);
        // Both sides are fixed here, 90 on the right and 18 on the left, so the width gives way:
        // 900 - 90 - 18 = 792.
        QTest::newRow("900 wide beside the sidebar: narrower")
            << QSizeF(900, 700) << QRectF(650, 60, 100, 46) << QRectF(18, 118, 900 - 90 - 18, 382) << qreal(72);
    }

    void placement()
    {
        QFETCH(QSizeF, window);
        QFETCH(QRectF, anchor);
        QFETCH(QRectF, panel);
        QFETCH(qreal, sidebarRoom);
        QCOMPARE(megaMenuPanelRect(window, anchor, sidebarRoom), panel);
    }

    // Four columns from 620, three from 460 and two below that, with no rounding up at 619.5. Two
    // is the least, even for a grid only 100 wide.
    void gridColumns_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("620") << 620.0 << 4;
        QTest::newRow("619.5") << 619.5 << 3;
        QTest::newRow("460") << 460.0 << 3;
        QTest::newRow("459") << 459.0 << 2;
        QTest::newRow("100") << 100.0 << 2;
    }

    void gridColumns()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QCOMPARE(megaMenuGridColumns(width), columns);
    }

    // With the five lists empty the menu opens on the film tab with the built-in genres.
    void menuWithEmptyListsUsesBuiltInGenres_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("panelWidth");
        QTest::addColumn<int>("columns");
        QTest::newRow("1280") << 1280 << 860 << 4;
        QTest::newRow("1000") << 1000 << 860 << 4;
        // A width of 644 would give four columns by the grid rule. That there are two shows that
        // the columns are counted from the grid's own, narrower width and not from the panel's.
        QTest::newRow("700") << 700 << 644 << 2;
    }

    void menuWithEmptyListsUsesBuiltInGenres()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, panelWidth);
        QFETCH(int, columns);
        BarWindow w(windowWidth);
        CategoryMegaMenu *menu = w.openMenu();
        QVERIFY(menu);
        QWidget *panel = MegaMenuView::panelOf(menu);
        QCOMPARE(MegaMenuView::shownSection(menu), TopCommandArchiveSection::movieArchive);
        QCOMPARE(qRound(MegaMenuView::panelRect(menu).width()), panelWidth);
        QCOMPARE(qRound(MegaMenuView::panelRect(menu).height()), 382);
        QCOMPARE(MegaMenuView::shownLabels(menu), labelsOf(builtInMovieGenres()));
        QCOMPARE(MegaMenuView::shownLabels(menu).size(), 20);
        QCOMPARE(MegaMenuView::shownColumns(menu), columns);
        QVERIFY(menu->findChild<MegaMenuTab *>(QStringLiteral("megaMenuTab1"))->selected());
        // The first entry sits at the grid's right edge; the next one to its left.
        auto *first = entryButton(menu, QStringLiteral("درام"));
        auto *second = entryButton(menu, QStringLiteral("عاشقانه"));
        QVERIFY(first && second);
        QCOMPARE(first->height(), 48);
        QVERIFY(second->geometry().right() < first->geometry().left());
        // The entry that comes second lies to the left, so the gap runs from its last column to
        // the first entry's left edge, less 1 because right() is still inside the button.
        QCOMPARE(first->geometry().left() - second->geometry().right() - 1, 10);

        clickTab(menu, TopCommandArchiveSection::seriesArchive);
        QCOMPARE(MegaMenuView::shownSection(menu), TopCommandArchiveSection::seriesArchive);
        QCOMPARE(MegaMenuView::shownLabels(menu), labelsOf(builtInSeriesGenres()));
        QCOMPARE(MegaMenuView::shownLabels(menu).size(), 17);
        QVERIFY(!MegaMenuView::shownLabels(menu).contains(QStringLiteral("موزیکال")));

        // These three sections have no built-in entries to fall back on. The empty message has to
        // take the place of the scroll area, so one must be visible and the other hidden.
        for (auto section : {TopCommandArchiveSection::categories, TopCommandArchiveSection::countries,
                             TopCommandArchiveSection::languages}) {
            clickTab(menu, section);
            QVERIFY(MegaMenuView::showsEmptyState(menu));
            QVERIFY(MegaMenuView::shownLabels(menu).isEmpty());
            QVERIFY(panel->findChild<QWidget *>(QStringLiteral("megaMenuEmpty"))->isVisible());
            QVERIFY(!panel->findChild<QScrollArea *>(QStringLiteral("megaMenuScroll"))->isVisible());
        }
        menu->dismiss();
    }

    void menuOpensOnCategoriesWhenThereAreSome()
    {
        BarWindow w(1280);
        TopCommandBarParams p = w.bar->params();
        // One category is enough to move the opening tab away from films. Its label and its last
        // field differ on purpose, while a genre carries the same text in both.
        p.menus.categoryItems = {
            {TopCommandArchiveSection::categories, QStringLiteral("فیلم ایرانی"), QStringLiteral("iranian-movie")}};
        p.menus.movieGenreItems = {
            {TopCommandArchiveSection::movieArchive, QStringLiteral("درام"), QStringLiteral("درام")}};
        // Set while no menu is open, so the menu opened next has to be built from these lists.
        w.bar->setParams(p);
        CategoryMegaMenu *menu = w.openMenu();
        QCOMPARE(MegaMenuView::shownSection(menu), TopCommandArchiveSection::categories);
        QCOMPARE(MegaMenuView::shownLabels(menu), labelsOf(p.menus.categoryItems));
        clickTab(menu, TopCommandArchiveSection::movieArchive);
        // A given genre list replaces the built-in one.
        QCOMPARE(MegaMenuView::shownLabels(menu), labelsOf(p.menus.movieGenreItems));
        menu->dismiss();
    }

    // The genre picked here exists under the film tab too, so the reported section has to come
    // from the tab that is showing and not from the label.
    void pickingASeriesGenreReportsItAfterClosing()
    {
        BarWindow w(1280);
        CategoryMegaMenu *menu = w.openMenu();
        clickTab(menu, TopCommandArchiveSection::seriesArchive);
        auto *action = entryButton(menu, QStringLiteral("اکشن"));
        QVERIFY(action);
        QTest::mouseClick(action, Qt::LeftButton);
        // No events are processed between the click and this check, so the selection has to be
        // reported within the click itself, with the menu already told to close.
        QCOMPARE(w.calls.selections.size(), 1);
        const TopCommandArchiveSelection expected{TopCommandArchiveSection::seriesArchive, QStringLiteral("اکشن"),
                                                  QStringLiteral("اکشن")};
        QCOMPARE(w.calls.selections.first(), expected);
        QCOMPARE(w.calls.menuClosingAtReport, QList<bool>{true});
        QApplication::processEvents();
        // The overlay itself is gone only after events have run, which is why the count is read
        // here and not right after the click.
        QCOMPARE(OverlayView::openCount(OverlayHost::of(&w.window)), 0);
        QCOMPARE(w.calls.openArchive, 0);
        QVERIFY(w.calls.actions.isEmpty());
    }

    // Picks the same label as the series test but from the tab shown at opening. The two expected
    // selections differ in their section alone.
    void pickingAFilmGenreReportsTheFilmSection()
    {
        BarWindow w(1280);
        CategoryMegaMenu *menu = w.openMenu();
        QTest::mouseClick(entryButton(menu, QStringLiteral("اکشن")), Qt::LeftButton);
        const TopCommandArchiveSelection expected{TopCommandArchiveSection::movieArchive, QStringLiteral("اکشن"),
                                                  QStringLiteral("اکشن")};
        QCOMPARE(w.calls.selections, QList<TopCommandArchiveSelection>{expected});
    }

    void footerActionsReportAfterClosing_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("box office") << int(TopCommandMenuAction::boxOffice);
        QTest::newRow("top 250 films") << int(TopCommandMenuAction::top250Movies);
        QTest::newRow("top 250 series") << int(TopCommandMenuAction::top250Series);
        QTest::newRow("faq") << int(TopCommandMenuAction::faq);
    }

    // Footer chips are named after the integer value of their action, so each row finds its chip
    // by the value it expects back. The report must come once, with the menu closing, and must not
    // also count as an archive selection.
    void footerActionsReportAfterClosing()
    {
        QFETCH(int, action);
        BarWindow w(1280);
        CategoryMegaMenu *menu = w.openMenu();
        auto *chip = menu->findChild<QAbstractButton *>(QStringLiteral("megaMenuFooter%1").arg(action));
        QVERIFY(chip && chip->isVisible());
        QTest::mouseClick(chip, Qt::LeftButton);
        QCOMPARE(w.calls.actions, QList<TopCommandMenuAction>{TopCommandMenuAction(action)});
        QCOMPARE(w.calls.menuClosingAtReport, QList<bool>{true});
        QVERIFY(w.calls.selections.isEmpty());
    }

    // A click on the barrier, on the shadow around the panel or Escape closes it and reports nothing.
    void barrierClosesWithoutReporting_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("barrier") << 0;
        QTest::newRow("shadow margin") << 1;
        QTest::newRow("escape") << 2;
    }

    void barrierClosesWithoutReporting()
    {
        QFETCH(int, how);
        BarWindow w(1280);
        CategoryMegaMenu *menu = w.openMenu();
        // A QPointer turns null when its object is destroyed, so it can tell a menu that was
        // deleted from one that is merely closed.
        QPointer<CategoryMegaMenu> guard(menu);
        auto *host = OverlayHost::of(&w.window);
        QCOMPARE(OverlayView::openCount(host), 1);
        auto *barrier = host->findChild<QWidget *>(QStringLiteral("overlayBarrier"));
        QVERIFY(barrier);
        if (how == 0) {
            // The point lies clear of the panel: in a 1280 wide window an 860 wide panel at most
            // 52 from the right edge starts no further left than 368.
            QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(40, 700));
        } else if (how == 1) {
            // The menu widget is larger than its visible panel by the shadow around it. A click at
            // (6, 6) lands on the widget but outside the panel, and must count as a click on the
            // barrier.
            QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(6, 6));
        } else {
            QTest::keyClick(barrier, Qt::Key_Escape);
        }
        QApplication::processEvents();
        QCOMPARE(OverlayView::openCount(host), 0);
        QVERIFY(w.calls.selections.isEmpty());
        QVERIFY(w.calls.actions.isEmpty());
        QCOMPARE(w.calls.openArchive, 0);
        // The menu has left the overlay by now but its object may still await deletion.
        // processEvents() does not carry that out, so it is forced before the guard is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        // Opening again starts afresh on the first tab.
        CategoryMegaMenu *again = w.openMenu();
        QVERIFY(again);
        QCOMPARE(MegaMenuView::shownSection(again), TopCommandArchiveSection::movieArchive);
        again->dismiss();
    }

    // The panel follows a resize of the window, with the anchor taken at opening.
    void resizeMovesThePanel()
    {
        BarWindow w(1280, 800);
        QWidget *pill = w.find<QWidget>("topBarCategoryPill");
        // The pill's rectangle in window coordinates, taken before the menu opens. Both expected
        // panels are computed from this one value.
        const QRectF anchor(QPointF(pill->mapTo(&w.window, QPoint(0, 0))), QSizeF(pill->size()));
        CategoryMegaMenu *menu = w.openMenu();
        QCOMPARE(MegaMenuView::panelRect(menu), megaMenuPanelRect(QSizeF(1280, 800), anchor).toAlignedRect());
        // At 900 the bar turns compact and lays out its row anew, while the expected panel still
        // uses the old anchor. The low height matters as well: it holds the top at 450 - 410 = 40
        // or higher.
        w.window.resize(900, 450);
        QApplication::processEvents();
        // toAlignedRect() widens a fractional rectangle to whole pixels, which makes it comparable
        // with the panel's geometry.
        QCOMPARE(MegaMenuView::panelRect(menu), megaMenuPanelRect(QSizeF(900, 450), anchor).toAlignedRect());
        menu->dismiss();
    }
};

// The .moc include has to stay after the class, because the generated code needs its full
// definition.
QTEST_MAIN(TestTopBar)
#include "tst_window_chrome_top_bar.moc"
