// Screenshots of a window with the whole chrome (caption bar, top command bar, sidebar over a
// page) at three widths, with the category menu open and the sidebar narrow and wide. They are
// saved to $TARVIO_ARTIFACTS_DIR (default ./artifacts) for a person to look at.
#include "ui/theme/app_theme.h"
#include "core/version/app_versioning.h"
#include "ui/chrome/category_mega_menu.h"
#include "ui/chrome/category_mega_menu_parts.h"
#include "ui/chrome/right_sidebar.h"
#include "ui/chrome/right_sidebar_frame.h"
#include "ui/chrome/top_command_bar.h"
#include "mega_menu_view.h"
#include "ui/chrome/window_caption_bar.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Something page-like under the chrome, so the menu's blurred backdrop has colour to show.
class FakePage final : public QWidget
{
protected:
    // Paints back to front: the page colour over everything, a rounded gradient band that follows
    // the width, then one row of coloured tiles below it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), AppTheme::color(AppTheme::Colors::pageBackground));
        const QRectF hero(24, 20, width() - 48, 300);
        QLinearGradient g(hero.topLeft(), hero.bottomRight());
        g.setColorAt(0, QColor(0x1B, 0x3B, 0x6F));
        g.setColorAt(0.5, QColor(0x8E, 0x2D, 0x4F));
        g.setColorAt(1, QColor(0xD7, 0x96, 0x08));
        QPainterPath path;
        path.addRoundedRect(hero, 24, 24);
        p.fillPath(path, g);
        static const QRgb tiles[] = {0xFF2E7D32, 0xFF1565C0, 0xFFAD1457, 0xFFEF6C00,
                                     0xFF6A1B9A, 0xFF00838F, 0xFF4E342E, 0xFF283593};
        // The row starts at the right edge, as a right-to-left page does, and steps left by 166: a
        // 150 wide tile and a gap of 16. On a page 1000 wide x runs 826, 660, 494, 328, 162 and
        // the loop ends at -4, so no tile is cut off at the left.
        qreal x = width() - 24 - 150;
        for (int i = 0; x > 0; ++i, x -= 166) {
            QPainterPath tile;
            tile.addRoundedRect(QRectF(x, 350, 150, 220), 14, 14);
            // The remainder keeps the index inside the eight colours; a ninth tile on a wider page
            // takes the first colour again.
            p.fillPath(tile, QColor::fromRgba(tiles[i % 8]));
        }
    }
};

// The window under test for one data row. The window is a plain member, and the layout makes bar
// and frame its children, so they are deleted with it and the pointers must not be used after this
// struct is gone.
struct ChromeWindow
{
    QWidget window;
    TopCommandBar *bar = nullptr;
    RightSidebar *sidebar = nullptr;
    SidebarFrame *frame = nullptr;

    ChromeWindow(int width, bool hasSession)
    {
        window.setWindowTitle(QStringLiteral("Tarvio"));
        window.setLayoutDirection(Qt::RightToLeft);
        window.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new WindowCaptionBar);
        TopCommandBarParams top;
        top.onBack = [] {};
        top.onSearch = [] {};
        top.onLogoTap = [] {};
        top.onOpenArchive = [] {};
        top.onMenuAction = [](TopCommandMenuAction) {};
        top.onArchiveSelection = [](const TopCommandArchiveSelection &) {};
        top.onSubscription = [] {};
        // The label follows the same flag as the sidebar's hasSession below, so both parts show
        // one and the same account state.
        top.subscriptionLabel = hasSession ? QStringLiteral("تمدید اشتراک") : QStringLiteral("خرید اشتراک");
        bar = new TopCommandBar(top);
        column->addWidget(bar);
        RightSidebarParams side;
        side.selected = Section::home;
        side.onSelected = [](Section) {};
        side.onOpenAccount = [] {};
        side.onEasyLogin = [] {};
        side.onOpenPlaySettings = [] {};
        side.onVersionTap = [] {};
        side.hasSession = hasSession;
        side.accountLabel = QStringLiteral("کاربر #42");
        sidebar = new RightSidebar(side);
        frame = new SidebarFrame(SidebarInsets::homeShell(), new FakePage, sidebar);
        // Stretch 1 gives the frame the height that the two bars above leave over.
        column->addWidget(frame, 1);
        window.resize(width, 820);
        window.show();
        // Sizes are only settled once the window has been shown and laid out; the tests read the
        // bar's height and the sidebar's width right after this.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
    }

    // Pending events are handled first, so that changes made just before the call are in the
    // picture. A missing folder is created, and a relative one counts from the working directory.
    void save(const QString &name)
    {
        QApplication::processEvents();
        const QString dir = qEnvironmentVariable("TARVIO_ARTIFACTS_DIR", QStringLiteral("artifacts"));
        QDir().mkpath(dir);
        const QImage shot = window.grab().toImage();
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(QDir(dir).filePath(name)));
    }
};

} // namespace

class TestChromeShots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // With durations scaled to 0 the tests can check sizes and take pictures straight after an
        // action, without waiting for an animation.
        Motion::setDurationScale(0);
        AppTheme::apply(*qApp);
        QApplication::setLayoutDirection(Qt::RightToLeft);
        AppVersioning::setPackageInfoSource([] {
            return std::optional<PackageInfo>(PackageInfo{QStringLiteral("1.5.3"), QStringLiteral("0")});
        });
    }

    void widths_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1000") << 1000;
        QTest::newRow("1280") << 1280;
        QTest::newRow("1440") << 1440;
    }

    void widths()
    {
        QFETCH(int, width);
        ChromeWindow w(width, false);
        // The widths lie on both sides of the limit of 1180: 1000 expects a bar of 80, 1280 and
        // 1440 expect 86.
        QCOMPARE(w.bar->height(), width < 1180 ? 80 : 86);
        w.save(QStringLiteral("chrome_%1.png").arg(width));
    }

    void megaMenuOpen_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("tab");
        QTest::newRow("1280 films") << 1280 << int(TopCommandArchiveSection::movieArchive);
        QTest::newRow("1000 series") << 1000 << int(TopCommandArchiveSection::seriesArchive);
        QTest::newRow("1440 countries empty") << 1440 << int(TopCommandArchiveSection::countries);
    }

    void megaMenuOpen()
    {
        QFETCH(int, width);
        QFETCH(int, tab);
        ChromeWindow w(width, false);
        w.bar->openMegaMenu();
        CategoryMegaMenu *menu = MegaMenuView::openedBy(w.bar);
        QVERIFY(menu);
        // The tab is clicked only when the menu did not already open on the wanted section.
        if (tab != int(MegaMenuView::shownSection(menu))) {
            auto *button = menu->findChild<MegaMenuTab *>(QStringLiteral("megaMenuTab%1").arg(tab));
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // The pointer over the first entry shows its hover look.
        if (auto *entry = menu->findChild<MegaMenuEntryButton *>(QStringLiteral("megaMenuEntry"))) {
            // The event is sent straight to the entry, so the real pointer's place does not
            // matter. A section without entries skips this.
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QApplication::sendEvent(entry, &enter);
        }
        // Indexed by the number of the archive section, so the order here has to match that enum.
        const QString names[] = {QStringLiteral("categories"), QStringLiteral("films"), QStringLiteral("series"),
                                 QStringLiteral("countries"), QStringLiteral("languages")};
        w.save(QStringLiteral("chrome_%1_menu_%2.png").arg(width).arg(names[tab]));
        menu->dismiss();
    }

    void sidebarForms_data()
    {
        QTest::addColumn<bool>("hasSession");
        QTest::addColumn<bool>("expanded");
        QTest::newRow("signed out narrow") << false << false;
        QTest::newRow("signed out wide") << false << true;
        QTest::newRow("signed in wide") << true << true;
    }

    void sidebarForms()
    {
        QFETCH(bool, hasSession);
        QFETCH(bool, expanded);
        ChromeWindow w(1280, hasSession);
        w.frame->setExpanded(expanded);
        // Read directly after setExpanded, with no wait between: 244 when wide, 72 when narrow.
        QCOMPARE(w.sidebar->width(), expanded ? 244 : 72);
        w.save(QStringLiteral("chrome_1280_sidebar_%1_%2.png")
                   .arg(hasSession ? QStringLiteral("signed_in") : QStringLiteral("signed_out"),
                        expanded ? QStringLiteral("wide") : QStringLiteral("narrow")));
    }
};

QTEST_MAIN(TestChromeShots)
#include "tst_window_chrome_shots.moc"
