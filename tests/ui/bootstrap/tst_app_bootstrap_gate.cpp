#include "ui/theme/app_theme.h"
#include "core/storage/desktop_app_paths.h"
#include "core/version/app_versioning.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "app_window_parts.h"
#include "ui/state_view.h"
#include "features/bootstrap/views/splash_view.h"
#include "ui/chrome/window_caption_bar.h"
#include "manual_scheduler.h"
#include "test_home.h"
#include "untrusted_tls_server.h"
#include "settle.h"
#include "wait_for.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QImage>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// A load that takes `ms` on the clock, then gives a feed or throws.
QCoro::Task<HomeViewData> fakeLoad(qint64 ms, int failure, int *calls)
{
    ++*calls;
    co_await Scheduler::current().sleep(std::chrono::milliseconds(ms));
    if (failure == 1)
        throw TarvioApiException::withMessage(
            QStringLiteral("HTTP_500"),
            QStringLiteral(
                "سرور موقتا پاسخ‌گو نیست. لطفا کمی بعد دوباره تلاش کنید."));
    if (failure == 2)
        throw HomeDirNotFound();
    HomeRail rail;
    rail.id = QStringLiteral("rail-0");
    rail.title = QStringLiteral("تازه‌ها");
    rail.items = {
        HomeMediaItem{.id = QStringLiteral("1-0"), .title = QStringLiteral("Inception"), .posterUrl = QString()}};
    co_return HomeViewData{QStringLiteral("http://api.example"), {rail}, {HomeFeedSection::rail(rail)}};
}

// Counts the paints a widget receives.
struct PaintCount : QObject
{
    explicit PaintCount(QObject *watched) { watched->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

struct Probe
{
    int loads = 0;
    int reports = 0;
    int homes = 0;
    QString homeApiBase;
};

AppBootstrapGate::Hooks hooks(Probe &probe, qint64 ms, int failure)
{
    AppBootstrapGate::Hooks h;
    h.load = [&probe, ms, failure] { return fakeLoad(ms, failure, &probe.loads); };
    h.report = [&probe](std::exception_ptr error, QString) {
        QVERIFY(error);
        ++probe.reports;
    };
    h.makeHome = [&probe](HomeViewData data, QWidget *parent) -> QWidget * {
        ++probe.homes;
        probe.homeApiBase = data.apiBase;
        auto *w = new QLabel(QStringLiteral("home"), parent);
        w->setObjectName(QStringLiteral("fakeHome"));
        return w;
    };
    return h;
}

} // namespace

class TestAppBootstrapGate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        AppVersioning::setPackageInfoSource([] { return std::optional<PackageInfo>(); });
    }
    void cleanup() { AppVersioning::setPackageInfoSource({}); }
    void homeNoEarlierThanMinimum_data();
    void homeNoEarlierThanMinimum();
    void failureReportedOncePerTry_data();
    void failureReportedOncePerTry();
    void versionLabel_data();
    void versionLabel();
    void wordmarkInTheBundledFont();
    void builtAheadStartsWhenShown_data();
    void builtAheadStartsWhenShown();
    void homeBuiltBehindTheSplash_data();
    void homeBuiltBehindTheSplash();
    void captionBarOverStartupViews_data();
    void captionBarOverStartupViews();
    void certificateNobodyTrustsHasItsOwnText();
};

void TestAppBootstrapGate::homeNoEarlierThanMinimum_data()
{
    QTest::addColumn<qint64>("loadMs");
    QTest::addColumn<qint64>("homeAt");
    QTest::newRow("200 ms load") << qint64(200) << qint64(1400);
    QTest::newRow("5 s load") << qint64(5000) << qint64(5000);
}

void TestAppBootstrapGate::homeNoEarlierThanMinimum()
{
    QFETCH(qint64, loadMs);
    QFETCH(qint64, homeAt);
    ManualScheduler clock;
    Probe probe;
    AppBootstrapGate gate(hooks(probe, loadMs, 0));
    QCOMPARE(gate.state().phase, AppBootstrapState::Phase::loading);
    QVERIFY(qobject_cast<QWidget *>(gate.findChild<QWidget *>(QStringLiteral("splashView"))));
    clock.advanceTo(homeAt - 1); // for the short load, its end (at loadMs) lies in here
    QCOMPARE(probe.loads, 1);
    QCOMPARE(gate.state().phase, AppBootstrapState::Phase::loading);
    QCOMPARE(probe.homes, 0);
    clock.advanceTo(homeAt);
    QCOMPARE(gate.state().phase, AppBootstrapState::Phase::home);
    QCOMPARE(probe.homes, 1);
    QCOMPARE(probe.homeApiBase, QStringLiteral("http://api.example"));
    QCOMPARE(shownView(gate)->objectName(), QStringLiteral("fakeHome"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!gate.findChild<QWidget *>(QStringLiteral("splashView")));
    QCOMPARE(probe.loads, 1);
    QCOMPARE(probe.reports, 0);
}

void TestAppBootstrapGate::failureReportedOncePerTry_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("message");
    QTest::newRow("bootstrap failure")
        << 1 << "سرور موقتا پاسخ‌گو نیست. لطفا کمی بعد دوباره تلاش کنید.";
    QTest::newRow("no home folder") << 2 << "دریافت اطلاعات صفحه اصلی انجام نشد. لطفا دوباره تلاش کنید.";
}

void TestAppBootstrapGate::failureReportedOncePerTry()
{
    QFETCH(int, failure);
    QFETCH(QString, message);
    ManualScheduler clock;
    Probe probe;
    AppBootstrapGate gate(hooks(probe, 200, failure));
    clock.advanceTo(1399);
    QCOMPARE(gate.state().phase, AppBootstrapState::Phase::loading);
    QCOMPARE(probe.reports, 0); // nothing before the minimum has passed
    clock.advanceTo(1400);
    QCOMPARE(gate.state().phase, AppBootstrapState::Phase::error);
    QCOMPARE(probe.reports, 1);
    auto *messageLabel = gate.findChild<QLabel *>(QStringLiteral("bootstrapErrorMessage"));
    QVERIFY(messageLabel);
    QCOMPARE(messageLabel->text(), message);
    QCOMPARE(gate.findChild<QLabel *>(QStringLiteral("bootstrapErrorHeading"))->text(),
             QStringLiteral("دریافت صفحه اصلی انجام نشد"));

    for (int attempt = 2; attempt <= 3; ++attempt) {
        auto *retry = gate.findChild<QPushButton *>(QStringLiteral("bootstrapRetryButton"));
        QVERIFY(retry && retry->isEnabled());
        QCOMPARE(retry->text(), QStringLiteral("تلاش مجدد"));
        const qint64 pressedAt = clock.monotonicMs();
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(gate.state().phase, AppBootstrapState::Phase::loading);
        QCOMPARE(probe.loads, attempt);
        clock.advanceTo(pressedAt + 1399);
        QCOMPARE(gate.state().phase, AppBootstrapState::Phase::loading);
        QCOMPARE(probe.reports, attempt - 1);
        clock.advanceTo(pressedAt + 1400);
        QCOMPARE(gate.state().phase, AppBootstrapState::Phase::error);
        QCOMPARE(probe.reports, attempt);
    }
    QCOMPARE(probe.homes, 0);
}

void TestAppBootstrapGate::versionLabel_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("label");
    QTest::newRow("known") << "1.5.3"
                           << "نسخه 1.5.3";
    QTest::newRow("unknown") << ""
                             << "";
}

void TestAppBootstrapGate::versionLabel()
{
    QFETCH(QString, version);
    QFETCH(QString, label);
    AppVersioning::setPackageInfoSource([version]() -> std::optional<PackageInfo> {
        if (version.isEmpty())
            return std::nullopt;
        return PackageInfo{version, QStringLiteral("7")};
    });
    // Built ahead and on the screen before the label is known, as the gate shows it.
    SplashView splash(nullptr, SplashView::Begin::later);
    splash.resize(800, 600);
    splash.show();
    QVERIFY(TestTasks::settle());
    auto *shownVersion = splash.findChild<QLabel *>(QStringLiteral("splashVersion"));
    QVERIFY(shownVersion);
    auto *preparing = splash.findChild<QLabel *>(QStringLiteral("splashPreparing"));
    QVERIFY(preparing);
    const int preparingTopBefore = preparing->mapTo(&splash, QPoint()).y();
    // The label comes without being shown: showing a widget on the screen waits for the display
    // server (where the pointer is), and the splash's minimum starts right after this.
    struct ShowCounter final : QObject
    {
        int shows = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            shows += event->type() == QEvent::Show ? 1 : 0;
            return false;
        }
    } counter;
    shownVersion->installEventFilter(&counter);
    splash.begin();
    QVERIFY(TestTasks::settle());
    QCOMPARE(counter.shows, 0);
    QCOMPARE(shownVersion->isVisibleTo(&splash), !label.isEmpty());
    // No gap until there is a label: the column grows by the label and its spacing when it comes.
    QCOMPARE(preparing->mapTo(&splash, QPoint()).y() < preparingTopBefore, !label.isEmpty());
    if (!label.isEmpty())
        QVERIFY2(shownVersion->text().contains(version), qPrintable(shownVersion->text()));
    // The sweep band enters from outside the left edge and leaves past the right edge.
    QCOMPARE(SplashLogoMotion::sweepBand(200, 52, 0).right(), 0.0);
    QCOMPARE(SplashLogoMotion::sweepBand(200, 52, 1).left(), 200.0);
}

void TestAppBootstrapGate::wordmarkInTheBundledFont()
{
    // Where the word "Tarvio" lies in the bundled bold face at the logo's size and place (its
    // baseline 38 down, 48 right of the square's edge at 26, the pair centred in the logo's box).
    QVERIFY(AppTheme::registerFonts());
    QFont face = AppTheme::font(32, 700);
    face.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    QPainterPath word;
    word.addText(26 + 48, 38, face, QStringLiteral("Tarvio"));
    const QRectF expected = word.boundingRect();

    // Where the logo's wordmark is drawn (right of its square): the ink's extent. Another face
    // (what the picture renderer picks for a font name it cannot find) is wider or taller.
    SplashLogoMotion logo;
    QImage shot(logo.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    logo.render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
    int left = shot.width(), right = -1, top = shot.height(), bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 26 + 44; x < shot.width(); ++x)
            if (qAlpha(shot.pixel(x, y)) > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    const QRectF drawn(QPointF(left, top), QPointF(right + 1, bottom + 1));
    const auto near = [](qreal a, qreal b) { return std::abs(a - b) <= 1.5; };
    QVERIFY2(near(drawn.left(), expected.left()) && near(drawn.right(), expected.right())
                 && near(drawn.top(), expected.top()) && near(drawn.bottom(), expected.bottom()),
             qPrintable(QStringLiteral("drawn %1,%2 to %3,%4; the face gives %5,%6 to %7,%8")
                            .arg(drawn.left())
                            .arg(drawn.top())
                            .arg(drawn.right())
                            .arg(drawn.bottom())
                            .arg(expected.left())
                            .arg(expected.top())
                            .arg(expected.right())
                            .arg(expected.bottom())));
}

void TestAppBootstrapGate::builtAheadStartsWhenShown_data()
{
    QTest::addColumn<bool>("onScreen");
    QTest::addColumn<qint64>("loadAt");
    QTest::newRow("splash painted") << true << qint64(5000);
    QTest::newRow("no paint comes") << false << qint64(5000) + AppBootstrapGate::kFirstFrameWait.count();
}

// A gate built ahead of its window's show loads nothing and counts no time until it is shown (a
// frame drawn off the screen before does not count), and then nothing until its splash's first
// frame is painted (or the wait for it is over).
void TestAppBootstrapGate::builtAheadStartsWhenShown()
{
    QFETCH(bool, onScreen);
    QFETCH(qint64, loadAt);
    ManualScheduler clock;
    Probe probe;
    AppBootstrapGate gate(AppBootstrapGate::Start::whenShown, hooks(probe, 200, 0));
    gate.resize(800, 600);
    QCOMPARE(gate.state().phase, AppBootstrapState::Phase::loading);
    auto *splash = gate.findChild<SplashView *>(QStringLiteral("splashView"));
    QVERIFY(splash);
    // A window mapped out of sight: its splash gets no paint.
    splash->logo()->setUpdatesEnabled(onScreen);
    clock.advanceTo(5000);
    QCOMPARE(probe.loads, 0);
    // Drawn once off the screen before it is shown, as the start-up draws its window's first frame
    // ahead: that is not the splash's first frame.
    PaintCount painted(splash->logo());
    QImage ahead(gate.size(), QImage::Format_ARGB32_Premultiplied);
    gate.render(&ahead);
    QCoreApplication::processEvents();
    QCOMPARE(probe.loads, 0);
    painted.count = 0;

    gate.show();
    QCOMPARE(probe.loads, 0);
    if (onScreen) {
        WAIT_FOR_COMPARE(probe.loads, 1);
        QVERIFY(painted.count > 0);
    } else {
        QCoreApplication::processEvents();
        clock.advanceTo(loadAt - 1);
        QCOMPARE(probe.loads, 0);
        clock.advanceTo(loadAt);
        QCOMPARE(probe.loads, 1);
        QCOMPARE(painted.count, 0);
    }
    clock.advanceTo(loadAt + 1399);
    QCOMPARE(gate.state().phase, AppBootstrapState::Phase::loading);
    clock.advanceTo(loadAt + 1400);
    QCOMPARE(gate.state().phase, AppBootstrapState::Phase::home);
    // Showing it again, or the wait running out after the paint, starts nothing.
    clock.advanceTo(loadAt + 5000);
    gate.hide();
    gate.show();
    QCoreApplication::processEvents();
    QCOMPARE(probe.loads, 1);
}

void TestAppBootstrapGate::homeBuiltBehindTheSplash_data()
{
    QTest::addColumn<qint64>("loadMs");
    QTest::addColumn<qint64>("homeAt");
    QTest::newRow("200 ms load") << qint64(200) << qint64(1400);
    QTest::newRow("5 s load") << qint64(5000) << qint64(5000);
}

// The home view is built, hidden, when the feed has loaded, and only swapped in when it is due.
void TestAppBootstrapGate::homeBuiltBehindTheSplash()
{
    QFETCH(qint64, loadMs);
    QFETCH(qint64, homeAt);
    ManualScheduler clock;
    Probe probe;
    AppBootstrapGate::Hooks h = hooks(probe, loadMs, 0);
    h.makeHome = nullptr;
    QPointer<QWidget> prebuilt;
    h.prebuildHome = [&probe, &prebuilt](HomeViewData data, QWidget *parent) -> QWidget * {
        ++probe.homes;
        probe.homeApiBase = data.apiBase;
        prebuilt = new QLabel(QStringLiteral("home"), parent);
        return prebuilt;
    };
    AppBootstrapGate gate(h);
    gate.resize(800, 600);
    gate.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gate));

    clock.advanceTo(loadMs);
    QCOMPARE(probe.homes, 1);
    QCOMPARE(probe.homeApiBase, QStringLiteral("http://api.example"));
    QVERIFY(prebuilt);
    if (homeAt > loadMs) {
        QCOMPARE(gate.state().phase, AppBootstrapState::Phase::loading);
        QVERIFY(!prebuilt->isVisible());
        QCOMPARE(shownView(gate)->objectName(), QStringLiteral("splashView"));
        QVERIFY(shownView(gate)->isVisible());
        clock.advanceTo(homeAt - 1);
        QCOMPARE(gate.state().phase, AppBootstrapState::Phase::loading);
        QVERIFY(!prebuilt->isVisible());
        clock.advanceTo(homeAt);
    }
    QCOMPARE(gate.state().phase, AppBootstrapState::Phase::home);
    QCOMPARE(shownView(gate), prebuilt.data());
    QVERIFY(prebuilt->isVisible());
    QCOMPARE(probe.homes, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!gate.findChild<QWidget *>(QStringLiteral("splashView")));
}

void TestAppBootstrapGate::captionBarOverStartupViews_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("phase");
    QTest::newRow("error view") << 1 << int(AppBootstrapState::Phase::error);
    QTest::newRow("no home folder") << 2 << int(AppBootstrapState::Phase::error);
    QTest::newRow("home") << 0 << int(AppBootstrapState::Phase::home);
}

// The frameless window can be moved, minimised and closed over the splash and the error view; the
// home shell brings its own caption bar, so the gate's goes.
void TestAppBootstrapGate::captionBarOverStartupViews()
{
    QFETCH(int, failure);
    QFETCH(int, phase);
    ManualScheduler clock;
    Probe probe;
    AppBootstrapGate gate(hooks(probe, 200, failure));
    gate.resize(900, 600);
    gate.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gate));
    const auto captionShown = [&gate] {
        QWidget *bar = gate.findChild<QWidget *>(QStringLiteral("windowCaptionBar"));
        if (!bar || !bar->isVisible())
            return false;
        for (const char *name : {"captionMinimize", "captionMaximize", "captionClose", "captionDragArea"}) {
            QWidget *part = bar->findChild<QWidget *>(QLatin1String(name));
            if (!part || !part->isVisible())
                return false;
        }
        // Across the top, above the view.
        return bar->geometry().top() == 0 && bar->width() == gate.width()
            && shownView(gate)->mapTo(&gate, QPoint(0, 0)).y() >= bar->height();
    };
    QCOMPARE(gate.state().phase, AppBootstrapState::Phase::loading);
    WAIT_FOR(captionShown());
    clock.advanceTo(1400);
    QCOMPARE(int(gate.state().phase), phase);
    if (gate.state().phase == AppBootstrapState::Phase::home) {
        QVERIFY(!gate.findChild<QWidget *>(QStringLiteral("windowCaptionBar"))->isVisible());
        WAIT_FOR_COMPARE(QRect(shownView(gate)->mapTo(&gate, QPoint(0, 0)), shownView(gate)->size()), gate.rect());
        return;
    }
    WAIT_FOR(captionShown());
    QTest::mouseClick(gate.findChild<QPushButton *>(QStringLiteral("bootstrapRetryButton")), Qt::LeftButton);
    QCOMPARE(gate.state().phase, AppBootstrapState::Phase::loading);
    WAIT_FOR(captionShown());
}

// The real load against an https base whose certificate nobody trusts: the error view says that the
// secure connection failed, not that the service is away for a few minutes.
void TestAppBootstrapGate::certificateNobodyTrustsHasItsOwnText()
{
    ManualScheduler clock(true);
    TestHome home;
    UntrustedTlsServer tls;
    const QByteArray oldBase = qgetenv("TARVIO_API_BASE");
    const QByteArray oldAddress = qgetenv("TARVIO_ADDRESS_URL");
    qputenv("TARVIO_API_BASE", tls.baseUrl().toUtf8());
    qunsetenv("TARVIO_ADDRESS_URL");
    Probe probe;
    AppBootstrapGate::Hooks h = hooks(probe, 0, 0);
    h.load = nullptr; // the gate's own load through the bootstrap service
    AppBootstrapGate gate(std::move(h));
    gate.resize(900, 600);
    gate.show();
    WAIT_FOR_COMPARE(gate.state().phase, AppBootstrapState::Phase::error);
    auto *messageLabel = gate.findChild<QLabel *>(QStringLiteral("bootstrapErrorMessage"));
    QVERIFY(messageLabel && messageLabel->isVisible());
    QCOMPARE(messageLabel->text(), QStringLiteral("اتصال امن به سرور برقرار نشد."));
    QCOMPARE(probe.reports, 1);
    QCOMPARE(tls.requestCount(), 0);
    qputenv("TARVIO_API_BASE", oldBase);
    qputenv("TARVIO_ADDRESS_URL", oldAddress);
    if (oldBase.isEmpty())
        qunsetenv("TARVIO_API_BASE");
    if (oldAddress.isEmpty())
        qunsetenv("TARVIO_ADDRESS_URL");
}

QTEST_MAIN(TestAppBootstrapGate)
#include "tst_app_bootstrap_gate.moc"
