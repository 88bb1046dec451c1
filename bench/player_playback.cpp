// Player speed beside the mpv command-line player, on the same loopback 1080p clip in the same run
// and on the same X display:
//   - time from opening the player page to its first rendered frame, against mpv's time from its
//     start to its first shown frame (limit 1.2 x);
//   - CPU time per second of playback after the first frame, against mpv with --vo=gpu
//     (limit 1.3 x).
// It also measures the floor under any picture drawn into a QOpenGLWidget here: the same window
// with a GL widget that only clears, redrawn at the clip's frame rate. That is Qt composing the
// widget's texture and the widget layer into the window (two full-window passes), which Mesa's
// software renderer does on the CPU.
//
// Needs the mpv command-line player, which the project does not install:
//   apt-get install -y --no-install-recommends mpv
// and ffmpeg (scripts/setup installs it) to make the clip once. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_player_playback [rounds]
// Both players decode in software (hwdec=no) without sound output (ao=null); mpv gets --gpu-sw,
// as Xvfb's OpenGL is Mesa's software renderer.
#include "ui/theme/app_theme.h"
#include "features/player/views/player_video_view.h"
#include "features/player/views/single_player_screen.h"
#include "ui/page_stack.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <QVBoxLayout>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMeasureSeconds = 8;
// Both windows have this size: the second argument, e.g. 1280x720 (default 1600x900).
QSize kWindow(1600, 900);

double ticksToSeconds(double ticks)
{
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// utime + stime of a process, in seconds.
double processCpuSeconds(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15; ++i) {
        rest >> field;
        if (i == 14)
            utime = std::stod(field);
        if (i == 15)
            stime = std::stod(field);
    }
    return ticksToSeconds(utime + stime);
}


double selfCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for ms milliseconds.
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

bool makeClip(const QString &path)
{
    if (QFile::exists(path))
        return true;
    std::printf("making the 1080p clip (once): %s\n", qPrintable(path));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-f", "lavfi",
                  "-i", "sine=frequency=440", "-t", "30", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                  "yuv420p", "-c:a", "aac", "-shortest", path});
    return ffmpeg.waitForFinished(180'000) && ffmpeg.exitCode() == 0;
}

struct Round
{
    double firstFrameMs = -1;
    double cpuPerSecond = -1;
    double framesPerSecond = -1; // ours only
};

Round runMpv(const QString &url)
{
    Round out;
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    mpv.start(QStringLiteral("mpv"), {"--no-config", "--vo=gpu", "--gpu-sw", "--ao=null", "--hwdec=no",
                                      QStringLiteral("--geometry=%1x%2").arg(kWindow.width()).arg(kWindow.height()),
                                      "--msg-level=all=v", "--keep-open=yes", url});
    if (!mpv.waitForStarted(5000))
        return out;
    QByteArray seen;
    while (clock.elapsed() < 30'000 && out.firstFrameMs < 0) {
        mpv.waitForReadyRead(50);
        seen += mpv.readAll();
        if (seen.contains("first video frame after restart shown"))
            out.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
    }
    if (out.firstFrameMs >= 0) {
        const double cpu0 = processCpuSeconds(mpv.processId());
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < kMeasureSeconds * 1000) {
            mpv.waitForReadyRead(100);
            mpv.readAll();
        }
        out.cpuPerSecond = (processCpuSeconds(mpv.processId()) - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
    } else {
        std::printf("mpv showed no frame:\n%s\n", seen.right(2000).constData());
    }
    mpv.terminate();
    if (!mpv.waitForFinished(5000))
        mpv.kill();
    mpv.waitForFinished(2000);
    return out;
}

Round runPlayer(QWidget &window, PageStack &stack, const QString &url)
{
    Round out;
    SinglePlayerParams params;
    params.apiBase = QStringLiteral("http://127.0.0.1:9");
    params.postId = 1;
    params.title = QStringLiteral("بنچمارک");
    SingleMovieDownloadItem item;
    item.quality = QStringLiteral("1080p");
    item.url = url;
    SingleDownloadsData links;
    links.movieItems = {item};
    params.preloadedPlayLinks = links;
    MpvPlayer::Options options;
    options.audio = false;

    QElapsedTimer clock;
    clock.start();
    QPointer<SinglePlayerScreen> page = new SinglePlayerScreen(params, nullptr, options);
    bool first = false;
    QObject::connect(page->videoView(), &PlayerVideoView::firstFrameRendered, &window, [&] {
        out.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
        first = true;
    });
    stack.push(page);
    while (!first && clock.elapsed() < 30'000)
        pump(1);
    if (first) {
        const double cpu0 = selfCpuSeconds();
        const qint64 frames0 = page->videoView()->framesRendered();
        QElapsedTimer wall;
        wall.start();
        pump(kMeasureSeconds * 1000);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        out.cpuPerSecond = (selfCpuSeconds() - cpu0) / seconds;
        out.framesPerSecond = double(page->videoView()->framesRendered() - frames0) / seconds;
    } else {
        std::printf("the player page showed no frame\n");
    }
    stack.pop(page);
    while (page)
        pump(10);
    return out;
}

// A picture that costs nothing to draw: what is left is the window's composition.
class ClearingView final : public QOpenGLWidget
{
public:
    int frames = 0;

protected:
    void paintGL() override
    {
        QOpenGLFunctions *gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        ++frames;
    }
};

// CPU per second of a page holding only a ClearingView redrawn 30 times a second (the clip's rate).
double runCompositionFloor(PageStack &stack)
{
    QPointer<ClearingView> view = new ClearingView;
    stack.push(view);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, view, [&view] { view->update(); });
    tick.start(1000 / 30);
    pump(1000);
    const double cpu0 = selfCpuSeconds();
    const int frames0 = view->frames;
    QElapsedTimer wall;
    wall.start();
    pump(kMeasureSeconds * 1000);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = (selfCpuSeconds() - cpu0) / seconds;
    std::printf("composition floor: a GL widget that only clears, %.1f frames a second: CPU per second %.3f\n",
                double(view->frames - frames0) / seconds, cpu);
    tick.stop();
    stack.pop(view);
    while (view)
        pump(10);
    return cpu;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    AppTheme::apply(app);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (argc > 2) {
        const QStringList size = QString::fromLocal8Bit(argv[2]).split(u'x');
        if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
            kWindow = QSize(size[0].toInt(), size[1].toInt());
    }
    std::printf("window %dx%d\n", kWindow.width(), kWindow.height());

    QString mediaDir = qEnvironmentVariable("TARVIO_BENCH_MEDIA");
    if (mediaDir.isEmpty())
        mediaDir = QDir::temp().filePath(QStringLiteral("tarvio-bench-media"));
    QDir().mkpath(mediaDir);
    if (!makeClip(QDir(mediaDir).filePath(QStringLiteral("bench-1080.mp4")))) {
        std::printf("could not make the clip (is ffmpeg installed?)\n");
        return 2;
    }

    // The clip is served by the sample service in a process of its own, so that serving it is not
    // counted as the player's CPU time.
    const int port = freePort();
    QProcess server;
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/sample_api/sample_api"),
                 {"--port", QString::number(port), "--media", mediaDir, "--quiet"});
    if (!server.waitForStarted(5000)) {
        std::printf("the sample service did not start\n");
        return 2;
    }
    for (int i = 0; i < 100; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (probe.waitForConnected(100))
            break;
        pump(50);
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/media/bench-1080.mp4").arg(port);

    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(kWindow);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *stack = new PageStack(&window);
    column->addWidget(stack);
    stack->push(new QWidget());
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        pump(20);

    std::vector<double> oursFirst, mpvFirst, oursCpu, mpvCpu;
    // A warm-up of each, so that both read the clip and the libraries from the page cache.
    runMpv(url);
    runPlayer(window, *stack, url);
    for (int r = 0; r < rounds; ++r) {
        const Round m = runMpv(url);
        const Round o = runPlayer(window, *stack, url);
        std::printf("round %d: first frame ours %.0f ms, mpv %.0f ms; CPU per second ours %.3f (%.1f frames a second), "
                    "mpv %.3f\n",
                    r + 1, o.firstFrameMs, m.firstFrameMs, o.cpuPerSecond, o.framesPerSecond, m.cpuPerSecond);
        std::fflush(stdout);
        if (o.firstFrameMs < 0 || m.firstFrameMs < 0)
            return 1;
        oursFirst.push_back(o.firstFrameMs);
        mpvFirst.push_back(m.firstFrameMs);
        oursCpu.push_back(o.cpuPerSecond);
        mpvCpu.push_back(m.cpuPerSecond);
    }
    server.terminate();
    server.waitForFinished(3000);
    const double floor = runCompositionFloor(*stack);

    const double firstRatio = median(oursFirst) / median(mpvFirst);
    const double cpuRatio = median(oursCpu) / median(mpvCpu);
    std::printf("median first frame: ours %.0f ms, mpv %.0f ms, ratio %.2f (limit 1.20) %s\n", median(oursFirst),
                median(mpvFirst), firstRatio, firstRatio <= 1.2 ? "ok" : "OVER");
    std::printf("median CPU per second of 1080p playback: ours %.3f, mpv %.3f, ratio %.2f (limit 1.30) %s\n",
                median(oursCpu), median(mpvCpu), cpuRatio, cpuRatio <= 1.3 ? "ok" : "OVER");
    std::printf("ours above the composition floor: %.3f CPU per second, %.2f x mpv's\n", median(oursCpu) - floor,
                (median(oursCpu) - floor) / median(mpvCpu));
    return firstRatio <= 1.2 && cpuRatio <= 1.3 ? 0 : 1;
}
