// The downloads screen while 200 downloads are handed to the manager at once, as a season's
// download hands its episodes over one after another in one go: the longest single event of the
// window thread from the first hand-off until the screen shows every task on its own card and the
// downloads have run for a while after. A frame lasts 16 ms; an event that holds the thread longer
// drops frames. Each round has a manager of its own in a fresh home folder and a screen shown in a
// 1280 × 800 window; the loopback server paces each file so that the downloads keep running.
//
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_downloads_enqueue_burst [rounds]

#include "support/aims.h"
#include "support/process_clock.h"
#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/downloads/desktop_download_manager.h"
#include "features/downloads/download_task_controls.h"
#include "features/downloads/views/download_task_card.h"
#include "features/downloads/views/downloads_desktop_screen.h"
#include "ui/browse_painted.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kTasks = 200;

// Times every event the window thread delivers (a nested delivery also counts in the one it came
// in) and keeps the longest since the last reset, with what received it.
class TimedApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!timing)
            return QApplication::notify(receiver, event);
        const int type = int(event->type());
        const char *className = receiver->metaObject()->className();
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (ms > longest) {
            longest = ms;
            longestCpu = threadCpuMs() - cpu;
            longestType = type;
            longestReceiver = className;
        }
        if (ms > 16)
            ++over16;
        ++timed;
        return handled;
    }

    void reset()
    {
        longest = 0;
        longestCpu = 0;
        longestType = 0;
        longestReceiver = "";
        over16 = 0;
        timed = 0;
    }

    bool timing = false;
    double longest = 0;
    double longestCpu = 0;
    int longestType = 0;
    const char *longestReceiver = "";
    qint64 over16 = 0;
    qint64 timed = 0;
};

// Hands the files to the manager one after another without waiting between them, as the title
// page's download of a whole season does.
QCoro::Task<> enqueueAll(DesktopDownloadManager *m, QString base, int count, bool *done)
{
    for (int i = 0; i < count; ++i)
        co_await m->enqueue(std::nullopt, QStringLiteral("قسمت %1").arg(i + 1),
                            base + QStringLiteral("/big/%1.bin").arg(i));
    *done = true;
}

// The cards the screen's list shows, top to bottom (a card that left is hidden until it goes).
QList<DownloadTaskCard *> cardsShown(const DownloadsDesktopScreen *screen)
{
    QList<DownloadTaskCard *> cards;
    QLayout *list = screen->findChild<QScrollArea *>(QStringLiteral("downloadsList"))->widget()->layout();
    for (int i = 0; i < list->count(); ++i)
        if (auto *card = qobject_cast<DownloadTaskCard *>(list->itemAt(i)->widget());
            card && !(card->isHidden() && card->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            cards.append(card);
    return cards;
}

// Every task of the snapshot on its own card, in the snapshot's order, with its title.
bool showsEveryTask(const DownloadsDesktopScreen *screen, const DesktopDownloadSnapshot &snapshot)
{
    const QList<DownloadTaskCard *> cards = cardsShown(screen);
    if (cards.size() != snapshot.tasks.size())
        return false;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const DesktopDownloadTask &task = snapshot.tasks[i];
        if (cards[i]->objectName() != QStringLiteral("downloadTask-") + task.taskId || !cards[i]->isVisible())
            return false;
        const auto *title = cards[i]->findChild<BrowseParts::OneLineText *>(QStringLiteral("taskTitle"));
        if (!title || title->text() != task.title)
            return false;
    }
    return true;
}

struct Round
{
    double longest = 0; // wall, ms
    double longestCpu = 0;
    int type = 0;
    QByteArray receiver;
    qint64 over16 = 0;
    qint64 events = 0;
    double handOffMs = 0; // the hand-off's own event
    bool handOffInOneEvent = false; // every file was handed over in it
    double shownAfterMs = 0; // from the first hand-off until every card showed its task
    bool complete = false;
};

QCoro::Task<> pauseAll(DesktopDownloadManager *m, bool *done)
{
    const auto tasks = m->snapshot().tasks;
    for (const auto &t : tasks)
        co_await m->pauseTask(t.taskId);
    co_await m->waitForPendingWrites();
    *done = true;
}

Round runRound(TimedApplication &app, const QString &base)
{
    Round round;
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    auto manager = std::make_unique<DesktopDownloadManager>();
    auto controls = std::make_unique<ManagerDownloadControls>(*manager);
    QCoro::waitFor(manager->ensureInitialized());

    auto window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *screen = new DownloadsDesktopScreen(controls.get());
    layout->addWidget(screen);
    window->show();
    QElapsedTimer wait;
    wait.start();
    while (screen->state().loading() && wait.elapsed() < 10000)
        app.processEvents(QEventLoop::AllEvents, 5);
    settle(app, 500);

    bool handedOver = false;
    QElapsedTimer clock;
    app.reset();
    app.timing = true;
    clock.start();
    // The hand-off runs in an event of its own, as a click's would.
    QTimer::singleShot(0, manager.get(), [&] {
        const double from = double(clock.nsecsElapsed()) / 1e6;
        Detached::run(manager.get(), enqueueAll(manager.get(), base, kTasks, &handedOver));
        round.handOffMs = double(clock.nsecsElapsed()) / 1e6 - from;
        round.handOffInOneEvent = handedOver;
    });
    constexpr qint64 kLimitMs = 60000;
    while (clock.elapsed() < kLimitMs) {
        app.processEvents(QEventLoop::AllEvents, 5);
        if (handedOver && manager->snapshot().tasks.size() == kTasks && showsEveryTask(screen, manager->snapshot())) {
            round.shownAfterMs = double(clock.nsecsElapsed()) / 1e6;
            round.complete = true;
            break;
        }
    }
    // The downloads run on with every card shown: their progress reaches the screen.
    if (round.complete)
        settle(app, 2000);
    app.timing = false;
    round.complete = round.complete && showsEveryTask(screen, manager->snapshot());
    round.longest = app.longest;
    round.longestCpu = app.longestCpu;
    round.type = app.longestType;
    round.receiver = app.longestReceiver;
    round.over16 = app.over16;
    round.events = app.timed;

    bool paused = false;
    Detached::run(manager.get(), pauseAll(manager.get(), &paused));
    wait.restart();
    while (!paused && wait.elapsed() < 30000)
        app.processEvents(QEventLoop::AllEvents, 20);
    window.reset();
    controls.reset();
    manager.reset();
    app.processEvents();
    return round;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir top;
    qputenv("HOME", top.path().toUtf8());
    qunsetenv("USERPROFILE");

    TimedApplication app(argc, argv);
    BenchAims aims("downloads_enqueue_burst");
    AppTheme::apply(app);
    QApplication::setLayoutDirection(Qt::RightToLeft);

    // A loopback server that sends each file slowly: the downloads are still running at the end.
    httplib::Server server;
    const std::string block(16 * 1024, 'x');
    constexpr double kBytesPerMs = 256.0 * 1024 / 1000.0;
    constexpr size_t kSize = size_t(64) * 1024 * 1024;
    server.Get(R"(/big/(\d+)\.bin)", [&](const httplib::Request &, httplib::Response &res) {
        const auto begun = std::chrono::steady_clock::now();
        res.set_content_provider(
            kSize, "application/octet-stream", [&block, begun](size_t offset, size_t length, httplib::DataSink &sink) {
                std::this_thread::sleep_until(
                    begun + std::chrono::microseconds(qint64(double(offset) / kBytesPerMs * 1000.0)));
                return sink.write(block.data(), std::min(length, block.size()));
            });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    std::vector<Round> done;
    for (int r = 0; r < rounds; ++r) {
        const Round round = runRound(app, base);
        std::printf("round %d: %s; longest event %.2f ms wall, %.2f ms thread CPU (type %d to %s), %lld of %lld "
                    "events over 16 ms, hand-off's event %.2f ms%s, every card shown after %.0f ms\n",
                    r + 1, round.complete ? "all 200 shown" : "NOT all shown", round.longest, round.longestCpu,
                    round.type, round.receiver.constData(), qlonglong(round.over16), qlonglong(round.events),
                    round.handOffMs, round.handOffInOneEvent ? " (all 200 in it)" : "", round.shownAfterMs);
        std::fflush(stdout);
        done.push_back(round);
    }
    server.stop();
    serving.join();

    const bool complete = std::all_of(done.begin(), done.end(), [](const Round &r) { return r.complete; });
    if (!complete) {
        aims.unmeasured("longest_event", QStringLiteral("a round ended without every task on its card"));
        return aims.finish();
    }
    std::vector<double> longest;
    for (const Round &r : done)
        longest.push_back(r.longest);
    std::sort(longest.begin(), longest.end());
    std::printf("longest event over %d rounds: min %.2f ms, median %.2f ms, max %.2f ms\n", rounds, longest.front(),
                longest[longest.size() / 2], longest.back());
    aims.check("longest_event", longest[longest.size() / 2], QStringLiteral("%1 rounds").arg(rounds));
    return aims.finish();
}
