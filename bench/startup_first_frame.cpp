// Start-up speed: from the spawn of the process to the first painted frame of the splash, set
// against the first painted frame of the smallest Qt Widgets program (bench_bare_qt_window: one
// label, quits on its first paint), and against the floor the client's start-up order allows: the
// same program that first loads libmpv and then shows its window. The three are spawned in turn,
// several times each, and the medians, ranges and ratios are printed. The child runs the real
// start-up sequence (video library, error hooks, theme, window) on the platform of QT_QPA_PLATFORM.
//
//   bench_startup_first_frame [runs]          (under Xvfb, QT_QPA_PLATFORM=xcb)
#include "app/tarvio_app.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

class FirstSplashFrame final : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!painted && event->type() == QEvent::Paint && watched->objectName() == QLatin1String("splashLogo")) {
            painted = true;
            std::printf("frame %.3f\n", monotonicMs());
            std::fflush(stdout);
            QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        }
        return false;
    }
};

// The body of the program's main, with a probe on the splash's first paint.
int runChild(int argc, char **argv)
{
    TarvioStartup::installErrorGuard();
    TarvioApplication app(argc, argv);
    FirstSplashFrame probe;
    app.installEventFilter(&probe);
    TarvioStartup::start(TarvioStartup::defaultOptions());
    QTimer::singleShot(20'000, &app, [] {
        std::printf("no splash frame within 20 s\n");
        QCoreApplication::exit(1);
    });
    return app.exec();
}

struct Run
{
    double toFrame = 0; // spawn -> first painted frame
};

bool spawn(const QString &program, const QStringList &args, Run &out)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double spawnedAt = monotonicMs();
    child.start(program, args);
    if (!child.waitForFinished(30'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::printf("%s failed: %s\n", qPrintable(program), child.readAllStandardOutput().constData());
        return false;
    }
    double frameAt = 0;
    const QByteArray output = child.readAllStandardOutput();
    if (std::sscanf(output.constData(), "frame %lf", &frameAt) != 1) {
        std::printf("%s: unexpected output %s\n", qPrintable(program), output.constData());
        return false;
    }
    out.toFrame = frameAt - spawnedAt;
    return true;
}

struct Summary
{
    double median = 0, low = 0, high = 0;
};

Summary summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return {};
    const size_t n = values.size();
    const double mid = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {mid, values.front(), values.back()};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--child")
        return runChild(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString bare = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_bare_qt_window"));
    const QString self = QCoreApplication::applicationFilePath();

    // The client runs as it does for a user with no network: nothing answers, only the splash matters.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    qunsetenv("TARVIO_ADDRESS_URL");
    qputenv("TARVIO_API_BASE", "http://127.0.0.1:9");

    // One untimed run of each first, so that all start from a warm file cache.
    const QStringList floorArgs = {QStringLiteral("--load-libmpv")};
    Run warm;
    if (!spawn(bare, {}, warm) || !spawn(bare, floorArgs, warm) || !spawn(self, {QStringLiteral("--child")}, warm))
        return 1;

    std::vector<double> bareFrame, floorFrame, splash, toBare, toFloor;
    for (int i = 0; i < runs; ++i) {
        Run b, f, t;
        if (!spawn(bare, {}, b) || !spawn(bare, floorArgs, f) || !spawn(self, {QStringLiteral("--child")}, t))
            return 1;
        bareFrame.push_back(b.toFrame);
        floorFrame.push_back(f.toFrame);
        splash.push_back(t.toFrame);
        toBare.push_back(t.toFrame / b.toFrame);
        toFloor.push_back(t.toFrame / f.toFrame);
        std::printf("run %d: first frame: bare Qt program %.1f ms, libmpv then window %.1f ms, client's splash %.1f ms "
                    "(%.2f x bare, %.2f x floor)\n",
                    i + 1, b.toFrame, f.toFrame, t.toFrame, toBare.back(), toFloor.back());
    }
    const Summary b = summarise(bareFrame), f = summarise(floorFrame), s = summarise(splash), rb = summarise(toBare),
                  rf = summarise(toFloor);
    std::printf("median of %d, first frame: bare Qt program %.1f ms (%.1f-%.1f), libmpv then window %.1f ms "
                "(%.1f-%.1f), client's splash %.1f ms (%.1f-%.1f)\n",
                runs, b.median, b.low, b.high, f.median, f.low, f.high, s.median, s.low, s.high);
    std::printf("ratio: client / bare program %.2f (%.2f-%.2f)\n", rb.median, rb.low, rb.high);
    std::printf("ratio: client / libmpv-then-window floor %.2f (%.2f-%.2f) (aim 1.15) %s\n", rf.median, rf.low,
                rf.high, rf.median <= 1.15 ? "ok" : "OVER");
    return 0;
}
