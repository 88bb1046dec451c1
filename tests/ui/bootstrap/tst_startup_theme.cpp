// The theme as the client's start-up applies it: the faces the first frame draws with before the
// window is shown, the others once the splash's first frame is in, and all of them before the home
// (or any other view of the gate) is built. A program of its own: the fonts are registered once
// per process.
#include "ui/theme/app_theme.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "features/bootstrap/views/splash_view.h"
#include "core/version/app_versioning.h"
#include "manual_scheduler.h"
#include "wait_for.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QtTest>

namespace {

QString styleOf(int weight)
{
    return QFontInfo(AppTheme::font(16, weight)).styleName();
}

QCoro::Task<HomeViewData> emptyFeedAfter(qint64 ms, int *calls)
{
    ++*calls;
    co_await Scheduler::current().sleep(std::chrono::milliseconds(ms));
    co_return HomeViewData{QStringLiteral("http://api.example"), {}, {}};
}

} // namespace

class TestStartupTheme : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        AppVersioning::setPackageInfoSource([] { return std::optional<PackageInfo>(); });
    }
    void cleanup() { AppVersioning::setPackageInfoSource({}); }

    void everyFaceInBeforeTheHome()
    {
#ifndef TARVIO_BUNDLED_FONT
        QSKIP("this build carries no bundled font: the system font is used");
#endif
        AppTheme::applyForFirstFrame(*qApp);
        // The splash's texts and the caption bar's title have their own faces from the start.
        QCOMPARE(styleOf(400), QStringLiteral("Regular"));
        QCOMPARE(styleOf(500), QStringLiteral("Medium"));

        ManualScheduler clock;
        int loads = 0;
        QStringList homeStyles;
        AppBootstrapGate::Hooks hooks;
        hooks.load = [&loads] { return emptyFeedAfter(200, &loads); };
        hooks.report = [](std::exception_ptr, QString) { QFAIL("the load failed"); };
        hooks.makeHome = [&homeStyles](HomeViewData, QWidget *parent) -> QWidget * {
            homeStyles = {styleOf(400), styleOf(500), styleOf(600), styleOf(700)};
            return new QLabel(QStringLiteral("home"), parent);
        };
        AppBootstrapGate gate(AppBootstrapGate::Start::whenShown, std::move(hooks));
        gate.resize(800, 600);
        gate.show();
        WAIT_FOR_COMPARE(loads, 1);
        clock.advance(AppBootstrapGate::kMinimumSplash);
        QCOMPARE(gate.state().phase, AppBootstrapState::Phase::home);
        QCOMPARE(homeStyles, (QStringList{"Regular", "Medium", "SemiBold", "Bold"}));
    }
};

QTEST_MAIN(TestStartupTheme)
#include "tst_startup_theme.moc"
