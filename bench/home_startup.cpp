// Start-up to the home feed: from the process's start to the end of the first frame of the home
// shell, against the sample API on loopback, and the resident memory once the feed's posters have
// arrived. A frame ends when its paint has returned and the window's backing store has been flushed
// to the screen, which is done on that turn of the loop: each frame is stamped on the next turn after
// its first paint event. The splash's minimum runs from the start of the gate's load, which waits for
// the end of the splash's first frame (stamped the same way): the first figure is the home frame's
// end counted from the minimum's end; then the posters after the home frame, and the times from the
// spawn.
// The program starts the sample API, then runs itself as a child (the real start-up sequence, on
// the platform of QT_QPA_PLATFORM) several times and reports each run and the median; the aim
// bounds the median of the first figure.
//
//   bench_home_startup [runs]          (under Xvfb, QT_QPA_PLATFORM=xcb)
#include "app/tarvio_app.h"
#include "cover_loads.h"
#include "support/aims.h"
#include "support/process_clock.h"
#include "features/home/views/home_screen.h"
#include "ui/cards/network_cover_image.h"
#include "ui/network_image_loader.h"
#include "sample_api.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kSplashMinimumMs = 1400;

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// "VmRSS" or "VmHWM" of this process, in MiB.
double statusMiB(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
    }
    return -1;
}

class HomeProbe final : public QObject
{
public:
    double frameAtMonotonic = -1;
    double frameSinceStart = -1;
    double splashShownAt = -1;
    double splashPaintedAt = -1;
    QPointer<HomeScreen> home;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (splashShownAt < 0 && event->type() == QEvent::Show && watched->objectName() == QLatin1String("splashView"))
            splashShownAt = monotonicMs();
        // As the gate does: the frame is on its way to the screen once the paint that starts here has
        // ended, on the next turn of the loop, and the gate's load starts then.
        if (!m_paintSeen && event->type() == QEvent::Paint && watched->objectName() == QLatin1String("splashView")) {
            m_paintSeen = true;
            QMetaObject::invokeMethod(
                this, [this] { splashPaintedAt = monotonicMs(); }, Qt::QueuedConnection);
        }
        // The home frame on the screen (not a drawing of the home made while it is hidden): stamped
        // where it ends, as the splash's.
        if (!m_homePaintSeen && event->type() == QEvent::Paint && watched->objectName() == QLatin1String("home-screen")
            && static_cast<QWidget *>(watched)->isVisible()) {
            m_homePaintSeen = true;
            home = qobject_cast<HomeScreen *>(watched);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    frameAtMonotonic = monotonicMs();
                    frameSinceStart = msSinceProcessStart();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_paintSeen = false;
    bool m_homePaintSeen = false;
};

bool postersSettled(HomeScreen *home, const CoverLoads &loads)
{
    const QList<NetworkCoverImage *> covers = home->findChildren<NetworkCoverImage *>();
    int pending = 0;
    for (NetworkCoverImage *cover : covers) {
        if (cover->isVisibleTo(home) && !loads.settled(cover))
            ++pending;
    }
    return !covers.isEmpty() && pending == 0;
}

int runChild(int argc, char **argv, const QByteArray &apiBase)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("TARVIO_ADDRESS_URL");
    qputenv("TARVIO_API_BASE", apiBase);

    HomeProbe probe;
    TarvioStartup::installErrorGuard();
    TarvioApplication app(argc, argv);
    app.installEventFilter(&probe);
    const CoverLoads loads(NetworkImageLoader::shared());
    TarvioStartup::start(TarvioStartup::defaultOptions());
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!probe.home || probe.frameAtMonotonic < 0 || !postersSettled(probe.home, loads))
            return;
        poll.stop();
        const double settledAt = monotonicMs();
        // Let the last pictures be drawn before memory is read.
        QTimer::singleShot(500, &app, [&probe, settledAt] {
            std::printf("frame %.3f %.1f settled %.3f rss %.1f hwm %.1f splash %.3f painted %.3f\n",
                        probe.frameAtMonotonic, probe.frameSinceStart, settledAt, statusMiB("VmRSS:"),
                        statusMiB("VmHWM:"), probe.splashShownAt, probe.splashPaintedAt);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    });
    poll.start();
    QTimer::singleShot(30'000, &app, [] {
        std::printf("no settled home frame within 30 s\n");
        QCoreApplication::exit(1);
    });
    return app.exec();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--child")
        return runChild(argc, argv, QByteArray(argv[2]));

    QCoreApplication app(argc, argv);
    BenchAims aims("home_startup");
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server sample(options);
    if (sample.start() <= 0) {
        aims.unmeasured("home_after_minimum", QStringLiteral("the sample API did not start"));
        return aims.finish();
    }
    const QString base = QString::fromStdString(sample.baseUrl());
    std::vector<double> frames, settles, rss, hwm, afterMinimum, postersAfterFrame;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const double spawnedAt = monotonicMs();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), base});
        if (!child.waitForFinished(40'000) || child.exitCode() != 0) {
            std::printf("run %d failed: %s\n", i + 1, child.readAllStandardOutput().constData());
            aims.unmeasured("home_after_minimum", QStringLiteral("run %1 failed").arg(i + 1));
            return aims.finish();
        }
        double frameAt = 0, sinceStart = 0, settledAt = 0, r = 0, h = 0, splashAt = 0, paintedAt = 0;
        const QByteArray out = child.readAllStandardOutput();
        if (std::sscanf(out.constData(), "frame %lf %lf settled %lf rss %lf hwm %lf splash %lf painted %lf", &frameAt,
                        &sinceStart, &settledAt, &r, &h, &splashAt, &paintedAt)
                != 7
            || paintedAt < 0) {
            std::printf("run %d: unexpected output %s\n", i + 1, out.constData());
            aims.unmeasured("home_after_minimum", QStringLiteral("run %1 gave no figures").arg(i + 1));
            return aims.finish();
        }
        const double toFrame = frameAt - spawnedAt;
        frames.push_back(toFrame);
        settles.push_back(settledAt - spawnedAt);
        rss.push_back(r);
        hwm.push_back(h);
        afterMinimum.push_back(frameAt - (paintedAt + kSplashMinimumMs));
        postersAfterFrame.push_back(settledAt - frameAt);
        std::printf(
            "run %d: end of the home frame %.0f ms after the splash minimum's end, posters %.0f ms after the home frame; "
            "spawn -> splash shown %.0f ms, -> end of its first frame %.0f ms, -> end of the first home frame %.0f ms (kernel "
            "start -> frame %.0f ms), -> posters settled %.0f ms; RSS %.1f MiB (peak %.1f MiB)\n",
            i + 1, afterMinimum.back(), postersAfterFrame.back(), splashAt - spawnedAt, paintedAt - spawnedAt, toFrame,
            sinceStart, settledAt - spawnedAt, r, h);
    }
    const auto range = [](const std::vector<double> &values) {
        return std::minmax_element(values.begin(), values.end());
    };
    const auto [lowMin, highMin] = range(afterMinimum);
    const auto [lowPosters, highPosters] = range(postersAfterFrame);
    const auto [lowFrame, highFrame] = range(frames);
    // First the figure the start-up is judged by: what the home frame adds once the splash may go.
    std::printf("median of %d: end of the home frame %.0f ms after the splash minimum's end (%.0f-%.0f)\n", runs,
                median(afterMinimum), *lowMin, *highMin);
    std::printf("median of %d: posters %.0f ms after the home frame (%.0f-%.0f)\n", runs, median(postersAfterFrame),
                *lowPosters, *highPosters);
    std::printf(
        "median of %d: spawn -> end of the first home frame %.0f ms (%.0f-%.0f), posters settled %.0f ms, RSS %.1f MiB, "
        "peak %.1f MiB\n",
        runs, median(frames), *lowFrame, *highFrame, median(settles), median(rss), median(hwm));
    aims.check("home_after_minimum", median(afterMinimum),
               QStringLiteral("median of %1, %2-%3").arg(runs).arg(*lowMin, 0, 'f', 0).arg(*highMin, 0, 'f', 0));
    sample.stop();
    return aims.finish();
}
