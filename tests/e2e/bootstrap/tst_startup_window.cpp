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
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

namespace {

void verifyNoVisibleScrollbars(QWidget *window)
{
    for (QScrollBar *bar : window->findChildren<QScrollBar *>())
        QVERIFY2(!bar->isVisible(), "a scrollbar is drawn");
}

} // namespace

class TestStartupWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qunsetenv("TARVIO_ADDRESS_URL");
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }
    void splashThenHomeData();
    void errorViewWhenServiceStopped();
};

void TestStartupWindow::splashThenHomeData()
{
    TestHome home;
    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server sample(options);
    QVERIFY(sample.start() > 0);
    qputenv("TARVIO_API_BASE", QByteArray::fromStdString(sample.baseUrl()));

    TarvioApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Centred on its screen (1280 x 800 on a 1920 x 1080 one), not in the top-left corner.
    const QRect available = window.screen()->availableGeometry();
    QCOMPARE(window.geometry(), TarvioApp::initialGeometry(available));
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

void TestStartupWindow::errorViewWhenServiceStopped()
{
    TestHome home; // no stored copy
    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server sample(options);
    QVERIFY(sample.start() > 0);
    const QByteArray base = QByteArray::fromStdString(sample.baseUrl());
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
    qunsetenv("TARVIO_ADDRESS_URL");
}

QTEST_MAIN(TestStartupWindow)
#include "tst_startup_window.moc"
