// The downloads screen while four downloads run: what each snapshot costs the UI thread, as frame
// times from the snapshot to the end of the frame that shows it (the screen's update, then the
// paint the screen asks for: a frame ends when its paint has returned and the backing store has
// been flushed, on that turn of the loop, so it is stamped on the next turn after its first paint
// event), and the share of a core the screen's updates take. Nothing is painted but what the
// program itself asks for. Also the event loop's own lateness over the run. The run lasts until the
// screen has taken as many progress frames, and as many seconds, as the aims ask for (the manager
// publishes each download's progress at its own interval); the loopback server paces each file so
// that the four are still running then, without filling the disk.
//
//   QT_QPA_PLATFORM=xcb xvfb-run -a build/bench/bench_downloads_screen_updates [MiB/s per download, default 4]

#include "support/aims.h"
#include "support/process_clock.h"
#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/downloads/desktop_download_manager.h"
#include "features/downloads/download_task_controls.h"
#include "features/downloads/views/download_task_card.h"
#include "features/downloads/views/downloads_desktop_screen.h"

#include <QApplication>
#include <QScrollArea>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Calls `ended` at the end of each frame of `window`: on the next turn of the loop after the frame's
// first paint event, once every paint of that frame has returned and the backing store has been
// flushed.
class FrameEnds final : public QObject
{
public:
    FrameEnds(QWidget *window, std::function<void()> ended) : m_window(window), m_ended(std::move(ended)) { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_queued || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget != m_window && !m_window->isAncestorOf(widget))
            return false;
        m_queued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_queued = false;
                m_ended();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_ended;
    bool m_queued = false;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[at];
}

QCoro::Task<> enqueueAll(DesktopDownloadManager *m, QString base, int count)
{
    co_await m->ensureInitialized();
    for (int i = 0; i < count; ++i) {
        const QString url = base + QStringLiteral("/big/%1.bin").arg(i);
        co_await m->enqueue(std::nullopt, QStringLiteral("دانلود %1").arg(i + 1), url);
    }
}

QCoro::Task<> pauseAll(DesktopDownloadManager *m, bool *done)
{
    const auto tasks = m->snapshot().tasks;
    for (const auto &t : tasks)
        co_await m->pauseTask(t.taskId);
    co_await m->waitForPendingWrites();
    *done = true;
}

// The cards the screen's list shows now (a card that left is hidden until it goes).
qsizetype cardsShown(const DownloadsDesktopScreen *screen)
{
    QLayout *list = screen->findChild<QScrollArea *>(QStringLiteral("downloadsList"))->widget()->layout();
    qsizetype cards = 0;
    for (int i = 0; i < list->count(); ++i)
        if (auto *card = qobject_cast<DownloadTaskCard *>(list->itemAt(i)->widget());
            card && !(card->isHidden() && card->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            ++cards;
    return cards;
}

} // namespace

int main(int argc, char **argv)
{
    const double mibPerSecond = argc > 1 ? std::max(0.25, atof(argv[1])) : 4.0;
    constexpr int kDownloads = 4;

    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("USERPROFILE");

    QApplication app(argc, argv);
    BenchAims aims("downloads_screen_updates");
    const size_t wantFrames = size_t(aims.bound("frames"));
    const double wantSeconds = aims.bound("run_seconds");
    // Each file outlasts the longest run allowed (600 s).
    constexpr double kLongestRunSeconds = 600;
    const size_t size = size_t(mibPerSecond * 1024 * 1024 * (kLongestRunSeconds + 60));

    // A loopback server that sends each file at the set pace.
    httplib::Server server;
    const std::string block(64 * 1024, 'x');
    const double bytesPerMs = mibPerSecond * 1024 * 1024 / 1000.0;
    server.Get(R"(/big/(\d+)\.bin)", [&](const httplib::Request &, httplib::Response &res) {
        const auto begun = std::chrono::steady_clock::now();
        res.set_content_provider(size, "application/octet-stream",
                                 [&block, begun, bytesPerMs](size_t offset, size_t length, httplib::DataSink &sink) {
                                     std::this_thread::sleep_until(
                                         begun
                                         + std::chrono::microseconds(qint64(double(offset) / bytesPerMs * 1000.0)));
                                     return sink.write(block.data(), std::min(length, block.size()));
                                 });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });

    AppTheme::apply(app);
    QApplication::setLayoutDirection(Qt::RightToLeft);

    DesktopDownloadManager manager;
    ManagerDownloadControls controls(manager);

    // Measured around the screen's own handling: the first connection runs before the screen's and
    // starts the clock of a snapshot not yet shown, the second after it; the frame that follows
    // shows every snapshot taken since the last one.
    std::vector<double> frames; // frames that only changed what the cards show
    std::vector<double> buildFrames; // frames that added or removed a card
    std::vector<double> frameCpu; // the UI thread's CPU from the snapshot to its frame's end
    double updateCpu = 0;
    double cpu0 = 0;
    double shownSince = -1, cpuSince = 0;
    qsizetype cardsBefore = 0;
    size_t snapshotsShown = 0;
    DownloadsDesktopScreen *screen = nullptr;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&controls, &DownloadTaskControls::snapshots, &app, [&](const DesktopDownloadSnapshot &) {
        cpu0 = threadCpuMs();
        if (shownSince < 0) {
            shownSince = double(clock.nsecsElapsed()) / 1e6;
            cpuSince = cpu0;
            cardsBefore = screen ? cardsShown(screen) : 0;
        }
        ++snapshotsShown;
    });
    QWidget window;
    window.resize(1400, 1000);
    auto *layout = new QVBoxLayout(&window);
    screen = new DownloadsDesktopScreen(&controls);
    layout->addWidget(screen);
    QObject::connect(&controls, &DownloadTaskControls::snapshots, &app,
                     [&](const DesktopDownloadSnapshot &) { updateCpu += threadCpuMs() - cpu0; });
    FrameEnds frameEnds(&window, [&] {
        if (shownSince < 0)
            return;
        const double ms = double(clock.nsecsElapsed()) / 1e6 - shownSince;
        const double cpu = threadCpuMs() - cpuSince;
        if (cardsShown(screen) == cardsBefore) {
            frames.push_back(ms);
            frameCpu.push_back(cpu);
        } else {
            buildFrames.push_back(ms);
        }
        shownSince = -1;
    });
    app.installEventFilter(&frameEnds);
    window.show();
    for (int i = 0; i < 20; ++i)
        app.processEvents();

    // The event loop's lateness: a 16 ms tick that notes how late each one comes.
    std::vector<double> lateness;
    double worstLateness = 0;
    double worstLatenessAt = 0;
    double lastTick = double(clock.nsecsElapsed()) / 1e6;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(16);
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        lateness.push_back(std::max(0.0, now - lastTick - 16));
        if (lateness.back() > worstLateness) {
            worstLateness = lateness.back();
            worstLatenessAt = now;
        }
        lastTick = now;
    });

    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    frames.clear();
    buildFrames.clear();
    frameCpu.clear();
    updateCpu = 0;
    snapshotsShown = 0;
    const double start = double(clock.nsecsElapsed()) / 1e6;
    const double threadStart = threadCpuMs();
    tick.start();
    Detached::run(&manager, enqueueAll(&manager, base, kDownloads));
    // Until enough progress frames and seconds, or until a download has ended.
    int running = 0;
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, &app, [&] {
        const auto &tasks = manager.snapshot().tasks;
        running = int(std::count_if(tasks.begin(), tasks.end(),
                                    [](const auto &t) { return t.status == DesktopDownloadStatus::downloading; }));
        const double seconds = (double(clock.nsecsElapsed()) / 1e6 - start) / 1e3;
        const bool enough = frames.size() >= wantFrames && seconds >= wantSeconds;
        const bool ended = std::any_of(tasks.begin(), tasks.end(), [](const auto &t) {
            return t.status == DesktopDownloadStatus::completed || t.status == DesktopDownloadStatus::failed;
        });
        if (enough || ended || seconds > kLongestRunSeconds)
            app.quit();
    });
    done.start(50);
    app.exec();
    tick.stop();
    const double wallMs = double(clock.nsecsElapsed()) / 1e6 - start;
    const double threadMs = threadCpuMs() - threadStart;

    qint64 received = 0;
    for (const auto &t : manager.snapshot().tasks)
        received += t.downloadedBytes;
    std::printf("downloads: %d at %.2f MiB/s each, %d running at the end, %.2f s, %.1f MiB/s together\n", kDownloads,
                mibPerSecond, running, wallMs / 1e3, double(received) / 1024 / 1024 / (wallMs / 1e3));
    std::printf("snapshots applied by the screen: %d\n", screen->state().appliedSnapshots());
    std::printf("progress frames, snapshot to the end of the frame that shows it (%zu frames for %zu snapshots): p50 "
                "%.2f ms, p99 %.2f ms, max %.2f ms\n",
                frames.size(), snapshotsShown, percentile(frames, 0.5), percentile(frames, 0.99),
                percentile(frames, 1.0));
    std::printf("UI thread CPU per progress frame (not counting time the thread waited for a core): p50 %.2f ms, "
                "p99 %.2f ms, max %.2f ms\n",
                percentile(frameCpu, 0.5), percentile(frameCpu, 0.99), percentile(frameCpu, 1.0));
    std::printf("frames that added a card (%zu): max %.2f ms\n", buildFrames.size(), percentile(buildFrames, 1.0));
    std::printf("UI thread CPU for the screen's updates: %.2f %% of a core (%.1f ms over %.1f s)\n",
                100.0 * updateCpu / wallMs, updateCpu, wallMs / 1e3);
    std::printf("UI thread CPU in all (downloads included): %.1f %% of a core\n", 100.0 * threadMs / wallMs);
    std::printf("event-loop lateness of a 16 ms tick: p50 %.2f ms, p99 %.2f ms, max %.2f ms (%.2f s into the run)\n",
                percentile(lateness, 0.5), percentile(lateness, 0.99), percentile(lateness, 1.0),
                (worstLatenessAt - start) / 1e3);

    if (running == kDownloads) {
        aims.check("frames", double(frames.size()));
        aims.check("run_seconds", wallMs / 1e3);
        aims.check("frame_p99", percentile(frames, 0.99), QStringLiteral("%1 frames").arg(frames.size()));
        aims.check("lateness_p99", percentile(lateness, 0.99), QStringLiteral("%1 ticks").arg(lateness.size()));
    } else {
        std::printf("a download stopped before the run's end\n");
        aims.unmeasured("frames", QStringLiteral("%1 of %2 downloads still running").arg(running).arg(kDownloads));
    }

    bool paused = false;
    Detached::run(&manager, pauseAll(&manager, &paused));
    while (!paused)
        app.processEvents(QEventLoop::AllEvents, 20);
    for (const auto &t : manager.snapshot().tasks)
        deleteLocalDownloadFile(t.localPath);
    server.stop();
    serving.join();
    return aims.finish();
}
