#include "app/tarvio_app.h"
#include "app_window_parts.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "features/home/views/home_screen.h"
#include "sample_api.h"
#include "test_home.h"
#include "ui/chrome/right_sidebar_frame.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/theme/app_theme.h"
#include "wait_for.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QtTest>

using namespace std::chrono_literals;

// The application's window against the sample service, with the pointer resting on the home
// shell's sidebar when the shell comes into view: as the home appears after the splash, as a
// dialog over it closes and as a page over it is popped. The pointer does not move then, and the
// sidebar widens all the same; a move away narrows it again.
namespace {

// The home shell's own sidebar frame (pages pushed over it have theirs).
SidebarFrame *homeSidebar(const QWidget &window)
{
    auto *home = window.findChild<HomeScreen *>();
    return home ? home->findChild<SidebarFrame *>(QStringLiteral("sidebarFrame")) : nullptr;
}

// A point on the narrow sidebar of a window at `geometry`, half way down.
QPoint onTheSidebar(const QRect &geometry)
{
    return QPoint(geometry.right() - 30, geometry.center().y());
}

// A point in the section body, well clear of the sidebar.
QPoint onTheBody(const QRect &geometry)
{
    return QPoint(geometry.left() + geometry.width() / 3, geometry.center().y());
}

// A plain card over the window, as the shell's dialogs are.
QWidget *card()
{
    auto *w = new QWidget;
    w->setFixedSize(320, 200);
    return w;
}

} // namespace

class TestSidebarRestingPointer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qunsetenv("TARVIO_ADDRESS_URL");
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void restingPointerWidensTheSidebar_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the home appears after the splash") << "home appears";
        QTest::newRow("a dialog over the home closes") << "dialog closes";
        QTest::newRow("a page over the home is popped") << "page popped";
    }
    void restingPointerWidensTheSidebar()
    {
        QFETCH(QString, how);
        TestHome home;
        SampleApi::Options options;
        options.quiet = true;
        SampleApi::Server sample(options);
        QVERIFY(sample.start() > 0);
        qputenv("TARVIO_API_BASE", QByteArray::fromStdString(sample.baseUrl()));

        const QRect geometry = TarvioApp::initialGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        const bool fromStart = how == u"home appears";
        QCursor::setPos(fromStart ? onTheSidebar(geometry) : onTheBody(geometry));
        TarvioApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.geometry(), geometry);
        WAIT_FOR_WITH_LIMIT(gateOf(window)->state().phase == AppBootstrapState::Phase::home, 20s);
        SidebarFrame *frame = homeSidebar(window);
        QVERIFY(frame);

        if (!fromStart) {
            // Something covers the sidebar while the pointer comes to rest on it.
            OverlayHost *host = OverlayHost::of(&window);
            PageStack *pages = pagesOf(window);
            QWidget *cover = how == u"dialog closes" ? card() : new QWidget;
            if (how == u"dialog closes") {
                host->open(cover, OverlayOptions::dialog());
                WAIT_FOR(cover->isVisible());
            } else {
                pages->push(cover);
                WAIT_FOR(pages->top() == cover && cover->isVisible());
            }
            QCursor::setPos(onTheSidebar(geometry));
            QTest::qWait(2 * int(SidebarHoverTimers::kHomeExpandDelay.count()));
            QVERIFY(!frame->expanded());
            if (how == u"dialog closes") {
                QVERIFY(host->close(cover, QVariant()));
                WAIT_FOR(!host->isVisible());
            } else {
                QVERIFY(pages->pop());
            }
        }

        WAIT_FOR(frame->expanded());
        QCursor::setPos(onTheBody(geometry));
        WAIT_FOR(!frame->expanded());
        sample.stop();
    }
};

QTEST_MAIN(TestSidebarRestingPointer)
#include "tst_sidebar_resting_pointer.moc"
