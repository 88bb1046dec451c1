// Player speed beside the mpv command-line player, on the same loopback 1080p clip in the same run
// and on the same X display, for each of the client's ways of drawing video (the software path
// and the GL widget path), the rounds interleaved with mpv's:
//   - CPU time per shown frame, against mpv with --vo=gpu and with --vo=x11. mpv's shown frames
//     are read over its IPC socket (estimated-frame-number minus the drop counters), the client's
//     from the video view's count of frames put on the screen. A player that drops frames spends
//     less per second and can look cheap per frame, so the aim (software path against --vo=x11)
//     counts only the rounds in which both showed every frame of the clip; --vo=gpu here shows
//     only some of them, so the ratio to it is printed but not judged;
//   - the window thread's longest single event while it plays (software path);
//   - time from opening the player page to its first rendered frame, against mpv's time from its
//     start to its first shown frame.
// The aims are in bench/aims.json. Each figure is printed as its median and its range over the
// rounds. It also measures the floor
// under any picture drawn into a QOpenGLWidget here: a window with a GL widget that only clears,
// redrawn at the clip's frame rate (Qt composing the window through Mesa's software renderer).
//
// Both sides draw to an X display where mpv's x11 output uses the X server's shared memory, as on a
// desktop: mpv takes a display numbered 10 or more for a remote one and copies every frame through
// the socket there. The benchmark refuses such a display, and any run of --vo=x11 whose log says it
// went without shared memory (scripts/bench starts an Xvfb below :10 for it).
//
// Needs the mpv command-line player, which the project does not install:
//   apt-get install -y --no-install-recommends mpv
// and ffmpeg (scripts/setup installs it) to make the clip once. Run under Xvfb:
//   Xvfb :7 -screen 0 1920x1080x24 & DISPLAY=:7 QT_QPA_PLATFORM=xcb build/bench/bench_player_playback [rounds] [WxH]
// All decode in software (hwdec=no) without sound output (ao=null); mpv --vo=gpu gets --gpu-sw,
// as Xvfb's OpenGL is Mesa's software renderer.
#include "support/aims.h"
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
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QThread>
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
#include <ctime>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string_view>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMeasureSeconds = 8;
constexpr int kClipFps = 30;
// A round showed every frame when it put at least this share of the clip's frames on the screen
// (the counters are read a few milliseconds apart from the CPU clock).
constexpr double kAllFramesShare = 0.97;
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
                 {"-loglevel",
                  "error",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  QStringLiteral("testsrc2=size=1920x1080:rate=%1").arg(kClipFps),
                  "-f",
                  "lavfi",
                  "-i",
                  "sine=frequency=440",
                  "-t",
                  "30",
                  "-c:v",
                  "libx264",
                  "-preset",
                  "veryfast",
                  "-pix_fmt",
                  "yuv420p",
                  "-c:a",
                  "aac",
                  "-shortest",
                  path});
    return ffmpeg.waitForFinished(180'000) && ffmpeg.exitCode() == 0;
}

struct Round
{
    double firstFrameMs = -1;
    double cpuSeconds = -1;
    double seconds = 0;
    double framesShown = 0;
    double longestBlockMs = -1; // ours only: the window thread's longest single event
    double p99BlockMs = -1; // and the 99th percentile of its events
    double mostCpuMs = -1; // the most thread CPU time one event took (work, not waiting)
    double frameP50Ms = -1, frameP99Ms = -1, repaintP50Ms = -1, repaintP99Ms = -1;
    QByteArray noSharedMemory; // mpv --vo=x11 only: the line of its log that says it went without
    double cpuPerFrame() const { return framesShown > 0 ? cpuSeconds / framesShown : -1; }
    bool ok() const { return firstFrameMs >= 0 && framesShown > 0; }
    bool showedAll() const { return seconds > 0 && framesShown >= kAllFramesShare * kClipFps * seconds; }
};

double percentile(std::vector<double> values, int p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() * size_t(p) / 100];
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// One event of the window thread: its wall time, the CPU time the thread spent in it (less than
// the wall time when the machine's other work took the processor away) and what it was.
struct TimedEvent
{
    double wallMs = -1;
    double cpuMs = -1;
    QByteArray what;
    double atMs = -1; // from the start of the measurement
};

// The window thread's events, timed one by one (the outermost delivery only) while `measuring`.
class TimingApplication final : public QApplication
{
public:
    using QApplication::QApplication;
    bool measuring = false;
    std::vector<double> eventMs;
    // Of them: the player's frame announcements (the software path hands the frame to its drawing
    // thread there) and the window's repaints (paint and copy to the screen).
    std::vector<double> frameMs, repaintMs;
    // The longest by wall time and the longest by the thread's CPU time, and the few longest by
    // wall time, longest first.
    TimedEvent longestWall, longestCpu;
    std::vector<TimedEvent> longest;
    static constexpr size_t kLongestKept = 5;

    void reset()
    {
        eventMs.clear();
        frameMs.clear();
        repaintMs.clear();
        longestWall = longestCpu = TimedEvent();
        longest.clear();
        m_since.start();
        m_lastRepaintEndMs = -1;
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!measuring || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        // Read before the delivery: the receiver may be gone after it.
        const char *className = receiver->metaObject()->className();
        const QString objectName = receiver->objectName();
        const int type = int(event->type());
        QElapsedTimer clock;
        clock.start();
        const double cpu0 = threadCpuMs();
        const bool out = QApplication::notify(receiver, event);
        const double cpuMs = threadCpuMs() - cpu0;
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        eventMs.push_back(ms);
        if (type == QEvent::MetaCall && std::string_view(className) == "MpvPlayer")
            frameMs.push_back(ms);
        else if (type == QEvent::UpdateRequest)
            repaintMs.push_back(ms);
        const double startMs = double(m_since.nsecsElapsed()) / 1e6 - ms;
        const double gapMs =
            type == QEvent::UpdateRequest && m_lastRepaintEndMs >= 0 ? startMs - m_lastRepaintEndMs : -1;
        if (type == QEvent::UpdateRequest)
            m_lastRepaintEndMs = startMs + ms;
        const auto describe = [&]() -> QByteArray {
            QByteArray out = QByteArray(className)
                + (objectName.isEmpty() ? QByteArray() : "(" + objectName.toUtf8() + ")") + " event "
                + QByteArray::number(type);
            // For a repaint: how long after the last one ended it began.
            if (gapMs >= 0)
                out += " " + QByteArray::number(gapMs, 'f', 1) + " ms after the last repaint";
            return out;
        };
        const double atMs = startMs;
        if (ms > longestWall.wallMs)
            longestWall = TimedEvent{ms, cpuMs, describe(), atMs};
        if (cpuMs > longestCpu.cpuMs)
            longestCpu = TimedEvent{ms, cpuMs, describe(), atMs};
        if (longest.size() < kLongestKept || ms > longest.back().wallMs) {
            const auto at =
                std::find_if(longest.begin(), longest.end(), [ms](const TimedEvent &e) { return e.wallMs < ms; });
            longest.insert(at, TimedEvent{ms, cpuMs, describe(), atMs});
            if (longest.size() > kLongestKept)
                longest.pop_back();
        }
        --m_depth;
        return out;
    }

private:
    int m_depth = 0;
    QElapsedTimer m_since;
    double m_lastRepaintEndMs = -1;
};

// mpv's JSON IPC: one property read at a time.
class MpvIpc
{
public:
    bool connect(const QString &path)
    {
        for (int i = 0; i < 100; ++i) {
            m_socket.connectToServer(path);
            if (m_socket.waitForConnected(100))
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    double number(const char *property)
    {
        const int id = ++m_lastId;
        m_socket.write(QStringLiteral("{\"command\":[\"get_property\",\"%1\"],\"request_id\":%2}\n")
                           .arg(QLatin1String(property))
                           .arg(id)
                           .toUtf8());
        m_socket.flush();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            while (m_socket.canReadLine()) {
                const QJsonObject reply = QJsonDocument::fromJson(m_socket.readLine()).object();
                if (reply.value(QStringLiteral("request_id")).toInt() == id)
                    return reply.value(QStringLiteral("data")).toDouble(0);
            }
            m_socket.waitForReadyRead(50);
        }
        return -1;
    }
    // Frames put on the screen so far: those mpv passed minus those it dropped.
    double framesShown()
    {
        return number("estimated-frame-number") - number("frame-drop-count") - number("decoder-frame-drop-count");
    }

private:
    QLocalSocket m_socket;
    int m_lastId = 0;
};

Round runMpv(const QString &url, const QString &vo)
{
    Round out;
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("mpv.sock"));
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = {"--no-config",
                        "--vo=" + vo,
                        "--ao=null",
                        "--hwdec=no",
                        QStringLiteral("--geometry=%1x%2").arg(kWindow.width()).arg(kWindow.height()),
                        "--msg-level=all=v",
                        "--keep-open=yes",
                        "--input-ipc-server=" + socket,
                        url};
    if (vo == u"gpu")
        args.prepend(QStringLiteral("--gpu-sw"));
    QElapsedTimer clock;
    clock.start();
    mpv.start(QStringLiteral("mpv"), args);
    if (!mpv.waitForStarted(5000))
        return out;
    QByteArray seen;
    while (clock.elapsed() < 30'000 && out.firstFrameMs < 0) {
        mpv.waitForReadyRead(50);
        seen += mpv.readAll();
        if (seen.contains("first video frame after restart shown"))
            out.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
    }
    // The x11 output says so when it cannot use the server's shared memory (and nothing when it can).
    if (vo == u"x11")
        for (const char *line : {"Not using SHM", "Shared memory not supported", "Reverting to normal Xlib"})
            if (seen.contains(line))
                out.noSharedMemory = line;
    MpvIpc ipc;
    if (out.firstFrameMs >= 0 && ipc.connect(socket)) {
        const double frames0 = ipc.framesShown();
        const double cpu0 = processCpuSeconds(mpv.processId());
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < kMeasureSeconds * 1000) {
            mpv.waitForReadyRead(100);
            mpv.readAll();
        }
        out.cpuSeconds = processCpuSeconds(mpv.processId()) - cpu0;
        out.seconds = double(wall.nsecsElapsed()) / 1e9;
        out.framesShown = ipc.framesShown() - frames0;
    } else {
        std::printf("mpv --vo=%s showed no frame:\n%s\n", qPrintable(vo), seen.right(2000).constData());
    }
    mpv.terminate();
    if (!mpv.waitForFinished(5000))
        mpv.kill();
    mpv.waitForFinished(2000);
    return out;
}

Round runPlayer(TimingApplication &app, PageStack &stack, const QString &url, const char *path)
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
    qputenv("TARVIO_VIDEO_RENDER", path);

    QElapsedTimer clock;
    clock.start();
    QPointer<SinglePlayerScreen> page = new SinglePlayerScreen(params, nullptr, options);
    auto *view = page->findChild<PlayerVideoView *>(QStringLiteral("playerVideoView"));
    qint64 framesShown = 0;
    QObject::connect(view, &PlayerVideoView::frameShown, &stack, [&framesShown] { ++framesShown; });
    bool first = false;
    QObject::connect(view, &PlayerVideoView::firstFrameRendered, &stack, [&] {
        out.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
        first = true;
    });
    stack.push(page);
    while (!first && clock.elapsed() < 30'000)
        pump(1);
    if (first) {
        const double cpu0 = selfCpuSeconds();
        const qint64 frames0 = framesShown;
        app.reset();
        app.measuring = true;
        QElapsedTimer wall;
        wall.start();
        pump(kMeasureSeconds * 1000);
        app.measuring = false;
        out.seconds = double(wall.nsecsElapsed()) / 1e9;
        out.cpuSeconds = selfCpuSeconds() - cpu0;
        out.framesShown = double(framesShown - frames0);
        out.frameP50Ms = percentile(app.frameMs, 50);
        out.frameP99Ms = percentile(app.frameMs, 99);
        out.repaintP50Ms = percentile(app.repaintMs, 50);
        out.repaintP99Ms = percentile(app.repaintMs, 99);
        std::printf("  longest event %.1f ms (thread CPU %.1f ms): %s; most CPU %.1f ms (wall %.1f ms): %s\n",
                    app.longestWall.wallMs, app.longestWall.cpuMs, app.longestWall.what.constData(),
                    app.longestCpu.cpuMs, app.longestCpu.wallMs, app.longestCpu.what.constData());
        std::printf("  longest events:");
        for (const TimedEvent &e : app.longest)
            std::printf(" %.1f ms (CPU %.1f) at %.0f ms %s;", e.wallMs, e.cpuMs, e.atMs, e.what.constData());
        std::printf("\n");
        std::sort(app.eventMs.begin(), app.eventMs.end());
        if (!app.eventMs.empty()) {
            out.longestBlockMs = app.eventMs.back();
            out.mostCpuMs = app.longestCpu.cpuMs;
            out.p99BlockMs = app.eventMs[app.eventMs.size() * 99 / 100];
        }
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

// Median and range of a list of figures.
struct Spread
{
    double median = 0, low = 0, high = 0;
};

Spread spread(const std::vector<double> &values)
{
    if (values.empty())
        return {};
    return {median(values), *std::min_element(values.begin(), values.end()),
            *std::max_element(values.begin(), values.end())};
}

} // namespace

int main(int argc, char **argv)
{
    TimingApplication app(argc, argv);
    BenchAims aims("player_playback");
    std::setlocale(LC_NUMERIC, "C");
    AppTheme::apply(app);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (argc > 2) {
        const QStringList size = QString::fromLocal8Bit(argv[2]).split(u'x');
        if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
            kWindow = QSize(size[0].toInt(), size[1].toInt());
    }
    std::printf("window %dx%d, %d rounds, DISPLAY=%s\n", kWindow.width(), kWindow.height(), rounds,
                qPrintable(qEnvironmentVariable("DISPLAY")));
    // ":N" or ":N.S" on this machine: mpv reads a display from :10 up as remote and goes without
    // shared memory there.
    {
        const QString display = qEnvironmentVariable("DISPLAY");
        bool number = false;
        const int n = display.section(u':', 1).section(u'.', 0, 0).toInt(&number);
        if (!display.startsWith(u':') || !number || n >= 10) {
            std::printf("DISPLAY=%s: run on a local X display numbered below 10, where mpv uses shared memory "
                        "(scripts/bench starts one)\n",
                        qPrintable(display));
            aims.unmeasured("sw_vs_x11", QStringLiteral("DISPLAY=%1 is no local display below :10").arg(display));
            return aims.finish();
        }
    }

    QString mediaDir = qEnvironmentVariable("TARVIO_BENCH_MEDIA");
    if (mediaDir.isEmpty())
        mediaDir = QDir::temp().filePath(QStringLiteral("tarvio-bench-media"));
    QDir().mkpath(mediaDir);
    if (!makeClip(QDir(mediaDir).filePath(QStringLiteral("bench-1080.mp4")))) {
        std::printf("could not make the clip (is ffmpeg installed?)\n");
        aims.unmeasured("sw_vs_x11", QStringLiteral("no clip"));
        return aims.finish();
    }

    // The clip is served by the sample service in a process of its own, so that serving it is not
    // counted as the player's CPU time.
    const int port = freePort();
    QProcess server;
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/sample_api/sample_api"),
                 {"--port", QString::number(port), "--media", mediaDir, "--quiet"});
    if (!server.waitForStarted(5000)) {
        std::printf("the sample service did not start\n");
        aims.unmeasured("sw_vs_x11", QStringLiteral("no sample service"));
        return aims.finish();
    }
    for (int i = 0; i < 100; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (probe.waitForConnected(100))
            break;
        pump(50);
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/media/bench-1080.mp4").arg(port);

    // The client's render paths, each in a window of its own: once a GL widget has been in a
    // window, the toolkit composes that window through OpenGL for good, which would be counted
    // against the software path.
    const std::vector<const char *> paths = {"sw", "gl"};
    std::vector<std::unique_ptr<QWidget>> windows;
    std::vector<PageStack *> stacks;
    for (size_t p = 0; p < paths.size(); ++p) {
        auto window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(kWindow);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        auto *stack = new PageStack(window.get());
        column->addWidget(stack);
        stack->push(new QWidget());
        stacks.push_back(stack);
        windows.push_back(std::move(window));
    }
    const auto runOurs = [&](size_t p) {
        QWidget &window = *windows[p];
        window.show();
        while (!window.windowHandle() || !window.windowHandle()->isExposed())
            pump(20);
        const Round out = runPlayer(app, *stacks[p], url, paths[p]);
        window.hide();
        return out;
    };

    // The anchor at its best or not at all.
    const auto withoutSharedMemory = [&aims](const Round &x11) {
        std::printf("mpv --vo=x11 drew without the X server's shared memory (its log: \"%s\")\n",
                    x11.noSharedMemory.constData());
        aims.unmeasured("sw_vs_x11",
                        QStringLiteral("mpv --vo=x11 drew without shared memory on DISPLAY=%1")
                            .arg(qEnvironmentVariable("DISPLAY")));
        return aims.finish();
    };
    std::vector<double> mpvGpuFirst, mpvGpuFrame, mpvX11Frame;
    std::vector<std::vector<double>> first(paths.size()), frame(paths.size()), block(paths.size()), p99(paths.size()),
        mostCpu(paths.size()), vsGpu(paths.size()), vsX11(paths.size()), vsX11AllShown(paths.size()),
        firstRatio(paths.size());
    // A warm-up of each, so that all read the clip and the libraries from the page cache.
    runMpv(url, QStringLiteral("gpu"));
    if (const Round x11 = runMpv(url, QStringLiteral("x11")); !x11.noSharedMemory.isEmpty())
        return withoutSharedMemory(x11);
    for (size_t p = 0; p < paths.size(); ++p)
        runOurs(p);
    for (int r = 0; r < rounds; ++r) {
        const Round gpu = runMpv(url, QStringLiteral("gpu"));
        const Round x11 = runMpv(url, QStringLiteral("x11"));
        std::printf("round %d: mpv first frame --vo=gpu %.0f ms; shown frames a second gpu %.1f, x11 %.1f; CPU ms per "
                    "shown frame gpu %.2f, x11 %.2f\n",
                    r + 1, gpu.firstFrameMs, gpu.framesShown / gpu.seconds, x11.framesShown / x11.seconds,
                    gpu.cpuPerFrame() * 1e3, x11.cpuPerFrame() * 1e3);
        if (!x11.noSharedMemory.isEmpty())
            return withoutSharedMemory(x11);
        if (!gpu.ok() || !x11.ok()) {
            aims.unmeasured("sw_vs_x11", QStringLiteral("mpv showed no frame (is it installed?)"));
            return aims.finish();
        }
        mpvGpuFirst.push_back(gpu.firstFrameMs);
        mpvGpuFrame.push_back(gpu.cpuPerFrame());
        mpvX11Frame.push_back(x11.cpuPerFrame());
        for (size_t p = 0; p < paths.size(); ++p) {
            const Round ours = runOurs(p);
            std::printf("round %d: %s path first frame %.0f ms; shown frames a second %.1f; CPU ms per shown frame "
                        "%.2f; window-thread events: longest %.1f ms, p99 %.1f ms; frame announcements p50 %.1f "
                        "p99 %.1f ms; repaints p50 %.1f p99 %.1f ms\n",
                        r + 1, paths[p], ours.firstFrameMs, ours.framesShown / ours.seconds, ours.cpuPerFrame() * 1e3,
                        ours.longestBlockMs, ours.p99BlockMs, ours.frameP50Ms, ours.frameP99Ms, ours.repaintP50Ms,
                        ours.repaintP99Ms);
            std::fflush(stdout);
            if (!ours.ok()) {
                aims.unmeasured("sw_vs_x11",
                                QStringLiteral("the %1 path showed no frame").arg(QLatin1String(paths[p])));
                return aims.finish();
            }
            first[p].push_back(ours.firstFrameMs);
            frame[p].push_back(ours.cpuPerFrame());
            block[p].push_back(ours.longestBlockMs);
            p99[p].push_back(ours.p99BlockMs);
            mostCpu[p].push_back(ours.mostCpuMs);
            vsGpu[p].push_back(ours.cpuPerFrame() / gpu.cpuPerFrame());
            vsX11[p].push_back(ours.cpuPerFrame() / x11.cpuPerFrame());
            if (ours.showedAll() && x11.showedAll())
                vsX11AllShown[p].push_back(ours.cpuPerFrame() / x11.cpuPerFrame());
            else
                std::printf("round %d: %s path against --vo=x11 not counted: %s dropped frames\n", r + 1, paths[p],
                            ours.showedAll() ? "mpv" : "the client");
            firstRatio[p].push_back(ours.firstFrameMs / gpu.firstFrameMs);
        }
    }
    server.terminate();
    server.waitForFinished(3000);
    windows.back()->show();
    const double floor = runCompositionFloor(*stacks.back());

    const Spread gpuFrame = spread(mpvGpuFrame), x11Frame = spread(mpvX11Frame), gpuFirst = spread(mpvGpuFirst);
    std::printf("mpv CPU ms per shown frame: --vo=gpu %.2f (%.2f-%.2f), --vo=x11 %.2f (%.2f-%.2f); first frame "
                "--vo=gpu %.0f ms (%.0f-%.0f)\n",
                gpuFrame.median * 1e3, gpuFrame.low * 1e3, gpuFrame.high * 1e3, x11Frame.median * 1e3,
                x11Frame.low * 1e3, x11Frame.high * 1e3, gpuFirst.median, gpuFirst.low, gpuFirst.high);
    for (size_t p = 0; p < paths.size(); ++p) {
        const bool software = std::string_view(paths[p]) == "sw";
        const Spread f = spread(frame[p]), g = spread(vsGpu[p]), x = spread(vsX11[p]), b = spread(block[p]),
                     q = spread(p99[p]), c = spread(mostCpu[p]), ff = spread(first[p]), fr = spread(firstRatio[p]),
                     xa = spread(vsX11AllShown[p]);
        std::printf("%s path: CPU ms per shown frame %.2f (%.2f-%.2f)\n", paths[p], f.median * 1e3, f.low * 1e3,
                    f.high * 1e3);
        std::printf("%s path: per shown frame vs --vo=gpu %.2f x (%.2f-%.2f)\n", paths[p], g.median, g.low, g.high);
        std::printf("%s path: per shown frame vs --vo=x11 %.2f x (%.2f-%.2f) over all rounds; %s\n", paths[p], x.median,
                    x.low, x.high,
                    vsX11AllShown[p].empty()
                        ? "no round in which both showed every frame"
                        : qPrintable(QStringLiteral("%1 x over the %2 rounds in which both showed every frame")
                                         .arg(xa.median, 0, 'f', 2)
                                         .arg(vsX11AllShown[p].size())));
        std::printf("%s path: longest window-thread block %.1f ms (%.1f-%.1f)\n", paths[p], b.median, b.low, b.high);
        std::printf("%s path: window-thread event p99 %.1f ms (%.1f-%.1f); most thread CPU in one event %.1f ms "
                    "(%.1f-%.1f)\n",
                    paths[p], q.median, q.low, q.high, c.median, c.low, c.high);
        std::printf("%s path: first frame %.0f ms (%.0f-%.0f), vs --vo=gpu %.2f x (%.2f-%.2f)\n", paths[p], ff.median,
                    ff.low, ff.high, fr.median, fr.low, fr.high);
        aims.check(
            software ? "sw_first_frame_vs_gpu" : "gl_first_frame_vs_gpu", fr.median,
            QStringLiteral("%1 ms against mpv's %2 ms").arg(ff.median, 0, 'f', 0).arg(gpuFirst.median, 0, 'f', 0));
        if (!software)
            continue;
        if (vsX11AllShown[p].empty())
            aims.unmeasured("sw_vs_x11", QStringLiteral("no round in which both showed every frame"));
        else
            aims.check("sw_vs_x11", xa.median,
                       QStringLiteral("%1 of %2 rounds with every frame shown; %3 against %4 ms per frame")
                           .arg(vsX11AllShown[p].size())
                           .arg(rounds)
                           .arg(f.median * 1e3, 0, 'f', 2)
                           .arg(x11Frame.median * 1e3, 0, 'f', 2));
        aims.check("sw_longest_event", b.median, QStringLiteral("median of %1 rounds").arg(rounds));
    }
    std::printf("GL composition floor: %.3f CPU s a second (a GL widget that only clears)\n", floor);
    return aims.finish();
}
