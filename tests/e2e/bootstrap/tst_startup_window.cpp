/*
 * Runs the whole application window against a sample service in the same process and checks what
 * comes up first: the splash, then the home screen, or the error view when nothing answers. Each
 * test sets TARVIO_API_BASE before it constructs the window, then follows the bootstrap gate's
 * phase from loading to its end. One test also listens to the application's events through
 * FirstFrameWatch, to show that the home shell needs no polish or resize once it appears.
 */
#include "app/tarvio_app.h"
#include "ui/theme/app_theme.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "app_window_parts.h"
#include "features/home/views/home_screen.h"
#include "features/home/views/home_text_notice.h"
#include "features/home/views/poster_rail.h"
#include "features/home/views/top_hero_slider.h"
#include "features/home/views/updated_series_rail.h"
#include "artifacts.h"
#include "wait_for.h"
#include "sample_api.h"
#include "test_home.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

namespace {

// isVisible() is false for a bar under a hidden parent, so pages that are not shown do not count.
// A failing QVERIFY2 returns from this helper only: the test is marked failed, but its caller goes
// on.
void verifyNoVisibleScrollbars(QWidget *window)
{
    for (QScrollBar *bar : window->findChildren<QScrollBar *>())
        QVERIFY2(!bar->isVisible(), "a scrollbar is drawn");
}

// What the home shell's shown widgets go through from the moment the shell is found built behind
// the splash until its first frame on the screen has ended (the paint returned, on the next turn):
// every widget polished or resized on the way.
class FirstFrameWatch final : public QObject
{
public:
    // A filter on the application object sees the events of every widget before the widget does,
    // so children created after this point are watched too.
    explicit FirstFrameWatch(HomeScreen *home) : m_home(home)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FirstFrameWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Polled by the test. Once true it also closes the record, so work done after the first frame
    // is not counted.
    bool frameEnded = false;
    QStringList work;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The QPointer turns null if the shell is destroyed. The widget check is what makes the
        // static_cast below valid.
        if (frameEnded || !m_home || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // isVisibleTo() asks whether the child would show if the shell did. Plain isVisible()
        // would be false for each child while the shell is still hidden behind the splash, and
        // that work would be missed.
        if (widget != m_home && !(m_home->isAncestorOf(widget) && widget->isVisibleTo(m_home)))
            return false;
        if (event->type() == QEvent::Polish || event->type() == QEvent::Resize)
            work << QStringLiteral("%1 %2 %3")
                        .arg(event->type() == QEvent::Polish ? QStringLiteral("polished") : QStringLiteral("resized"),
                             QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
        // The filter runs before the shell handles its paint, so the frame cannot be called ended
        // here. The queued call runs on a later turn of the event loop, after the paint has
        // returned, and work done during the paint is still recorded. Requiring isVisible() leaves
        // out paints made while the shell is hidden.
        if (event->type() == QEvent::Paint && widget == m_home && m_home->isVisible() && !m_framePainted) {
            m_framePainted = true;
            QMetaObject::invokeMethod(
                this, [this] { frameEnded = true; }, Qt::QueuedConnection);
        }
        // Returning false passes every event on, so watching changes nothing in what the widgets
        // do.
        return false;
    }

private:
    QPointer<HomeScreen> m_home;
    bool m_framePainted = false;
};

} // namespace

class TestStartupWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A value inherited from the surrounding environment would otherwise reach the first
        // tests.
        qunsetenv("TARVIO_ADDRESS_URL");
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }
    void splashThenHomeData();
    void homeFrameOnlyPaints_data();
    void homeFrameOnlyPaints();
    void errorViewWhenServiceStopped();
};

void TestStartupWindow::splashThenHomeData()
{
    TestHome home;
    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server sample(options);
    // The base URL is read only after a successful start.
    QVERIFY(sample.start() > 0);
    qputenv("TARVIO_API_BASE", QByteArray::fromStdString(sample.baseUrl()));

    TarvioApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Centred on its screen (1280 x 800 on a 1920 x 1080 one), not in the top-left corner.
    const QRect available = window.screen()->availableGeometry();
    QCOMPARE(window.geometry(), TarvioApp::initialGeometry(available));
    // On a screen no larger than the window there is no room to centre it, so the check is
    // skipped. The 2 px allow for integer rounding on both axes: 800 px in a height of 1041 starts
    // at 120 and has its centre at 519, against 520 for the screen.
    if (available.width() > 1280 && available.height() > 800)
        QVERIFY2((window.geometry().center() - available.center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2 on %3x%4")
                                .arg(window.x())
                                .arg(window.y())
                                .arg(available.width())
                                .arg(available.height())));
    QVERIFY(window.findChild<QWidget *>(QStringLiteral("windowCaptionBar"))->isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("Tarvio"));
    QCOMPARE(window.layoutDirection(), Qt::RightToLeft);
    QCOMPARE(gateOf(window)->state().phase, AppBootstrapState::Phase::loading);
    QVERIFY(window.findChild<QLabel *>(QStringLiteral("splashPreparing")));
    QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("startup-splash.png")).isNull());

    // Waits for any phase other than loading, so a failed start is reported by the next line as
    // the wrong phase and not as a timeout.
    WAIT_FOR_WITH_LIMIT(gateOf(window)->state().phase != AppBootstrapState::Phase::loading, std::chrono::seconds(20));
    QCOMPARE(gateOf(window)->state().phase, AppBootstrapState::Phase::home);
    QVERIFY(window.findChild<HomeScreen *>());
    QVERIFY(window.findChild<TopHeroSlider *>());
    QVERIFY(!window.findChildren<PosterRail *>().isEmpty());
    QVERIFY(window.findChild<UpdatedSeriesRail *>());
    QVERIFY(window.findChild<HomeTextNotice *>());
    QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("startup-home.png")).isNull());
    verifyNoVisibleScrollbars(&window);
    sample.stop();
}

void TestStartupWindow::homeFrameOnlyPaints_data()
{
    // The column's name and type must match the QFETCH in the test, which runs once per row with a
    // new window.
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280 x 800") << QSize(1280, 800);
    QTest::newRow("1000 x 700") << QSize(1000, 700);
}

// The home shell built behind the splash is laid out, built and drawn there at the size it comes
// at: when the minimum is over, its first frame on the screen polishes, builds and lays out none of
// its widgets (every rail's tiles, every label's lines were made before), it only paints.
void TestStartupWindow::homeFrameOnlyPaints()
{
    QFETCH(QSize, size);
    TestHome home;
    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server sample(options);
    QVERIFY(sample.start() > 0);
    qputenv("TARVIO_API_BASE", QByteArray::fromStdString(sample.baseUrl()));

    TarvioApp window;
    // Resized before it is shown, so the shell is built at its final size and no later resize
    // lands in the watched frame.
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WAIT_FOR_WITH_LIMIT(window.findChild<HomeScreen *>(), std::chrono::seconds(20));
    auto *shell = window.findChild<HomeScreen *>();
    // Precondition of the measurement: if the shell were already visible, its first frame could be
    // over and the watch would judge a later one.
    QVERIFY2(!shell->isVisible(), "the feed took longer than the splash's minimum: nothing was built behind it");
    FirstFrameWatch watch(shell);
    WAIT_FOR(watch.frameEnded);
    QCOMPARE(gateOf(window)->state().phase, AppBootstrapState::Phase::home);
    QCOMPARE(shell->size(), size);
    QVERIFY(!shell->findChildren<PosterRail *>().isEmpty());
    // One entry is recorded per event, so a widget may appear more than once. The message gives
    // the total and the first eight.
    QVERIFY2(watch.work.isEmpty(),
             qPrintable(QStringLiteral("%1 in the first frame, first %2")
                            .arg(watch.work.size())
                            .arg(watch.work.mid(0, 8).join(QStringLiteral("; ")))));
    sample.stop();
}

void TestStartupWindow::errorViewWhenServiceStopped()
{
    TestHome home; // no stored copy
    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server sample(options);
    QVERIFY(sample.start() > 0);
    const QByteArray base = QByteArray::fromStdString(sample.baseUrl());
    // Starting and then stopping the server yields a well-formed base URL at which the sample no
    // longer answers. Both variables point there, so the address lookup cannot lead to a working
    // service either.
    sample.stop();
    qputenv("TARVIO_API_BASE", base);
    qputenv("TARVIO_ADDRESS_URL", base + "/address");

    TarvioApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WAIT_FOR_WITH_LIMIT(gateOf(window)->state().phase != AppBootstrapState::Phase::loading, std::chrono::seconds(30));
    QCOMPARE(gateOf(window)->state().phase, AppBootstrapState::Phase::error);
    auto *message = gateOf(window)->findChild<QLabel *>(QStringLiteral("bootstrapErrorMessage"));
    QVERIFY(message && message->isVisible());
    QCOMPARE(message->text(),
             QStringLiteral("ارتباط با سرور برقرار نشد. اینترنت یا VPN را بررسی کنید و دوباره تلاش کنید."));
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("bootstrapRetryButton"))->isVisible());
    // The window can still be moved, minimised and closed with the mouse.
    QWidget *caption = gateOf(window)->findChild<QWidget *>(QStringLiteral("windowCaptionBar"));
    QVERIFY(caption && caption->isVisible());
    QVERIFY(caption->findChild<QWidget *>(QStringLiteral("captionClose"))->isVisible());
    QVERIFY(!Artifacts::saveWindowShot(&window, QStringLiteral("startup-error.png")).isNull());
    verifyNoVisibleScrollbars(&window);
    // The environment belongs to the process, so the variable would outlast this test.
    qunsetenv("TARVIO_ADDRESS_URL");
}

QTEST_MAIN(TestStartupWindow)
#include "tst_startup_window.moc"
