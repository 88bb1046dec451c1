// Pause latency: from the pause request to the snapshot that shows the task paused (what the
// downloads screen's card is rebuilt from), in three phases of a download from a loopback server:
// while the server holds back its head, while the body flows at full speed, and while the server
// stalls in the middle of the body.
//
//   bench_download_pause_latency [rounds per phase, default 10] [give up after ms, default 5000]
//
// The aims bound the slowest pause of each phase; a pause that does not come within the limit
// misses it.

#include "core/async/detached.h"
#include "core/downloads/desktop_download_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "support/aims.h"
#include "support/loopback_peer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace std::chrono_literals;

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

std::optional<DesktopDownloadTask> taskOf(const DesktopDownloadManager &m, const QString &id)
{
    for (const auto &t : m.snapshot().tasks)
        if (t.taskId == id)
            return t;
    return std::nullopt;
}

// Spins the event loop until pred holds or the limit passes.
template<typename Pred>
bool spinUntil(Pred pred, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

QCoro::Task<> enqueueInto(DesktopDownloadManager *m, QString url, std::optional<QString> *id)
{
    const auto task = co_await m->enqueue(std::nullopt, QStringLiteral("pause"), url);
    if (task)
        *id = task->taskId;
}

QCoro::Task<> pause(DesktopDownloadManager *m, QString id)
{
    co_await m->pauseTask(id);
}

QCoro::Task<> remove(DesktopDownloadManager *m, QString id)
{
    co_await m->deleteTask(id);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchAims aims("download_pause_latency");
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int limitMs = argc > 2 ? std::max(100, atoi(argv[2])) : 5000;

    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("USERPROFILE");

    // A raw peer: it holds back its head, floods a large body, or sends 4 MiB of it and goes
    // silent; each connection's thread ends when the client closes it.
    LoopbackPeer server;
    const QByteArray bigHead = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
        + QByteArray::number(qint64(64) << 30) + "\r\nConnection: close\r\n\r\n";
    const QByteArray block(256 * 1024, 'x');
    const QString base = server.baseUrl();

    std::optional<DesktopDownloadManager> owned;
    owned.emplace();
    DesktopDownloadManager &manager = *owned;
    for (const char *phase : {"head", "flow", "stall"}) {
        std::vector<double> latencies;
        for (int round = 0; round < rounds; ++round) {
            std::optional<QString> id;
            // The last round's connection has been closed.
            spinUntil([&] { return server.waiting() == 0; }, 60'000);
            if (qstrcmp(phase, "head") == 0)
                server.play({LoopbackPeer::hold()});
            else if (qstrcmp(phase, "flow") == 0)
                server.play({LoopbackPeer::write(bigHead), LoopbackPeer::flood(block, qint64(64) << 30)});
            else
                server.play({LoopbackPeer::write(bigHead + block.repeated(16)), LoopbackPeer::hold()});
            Detached::run(&manager,
                          enqueueInto(&manager, QStringLiteral("%1/%2/%3.bin").arg(base, phase).arg(round), &id));
            // Until the phase is reached: the server holds the head, or part of the body is on disk.
            const bool reached = spinUntil(
                [&] {
                    if (!id)
                        return false;
                    const auto t = taskOf(manager, *id);
                    if (qstrcmp(phase, "head") == 0)
                        return server.waiting() > 0;
                    return t && t->localPath && QFileInfo(*t->localPath).size() >= (qint64(4) << 20);
                },
                20'000);
            if (!reached) {
                std::fprintf(stderr, "%s: the phase was not reached\n", phase);
                break;
            }
            QElapsedTimer clock;
            bool paused = false;
            const auto conn = QObject::connect(
                &manager, &DesktopDownloadManager::snapshots, &app, [&](const DesktopDownloadSnapshot &s) {
                    for (const auto &t : s.tasks)
                        if (t.taskId == *id && t.status == DesktopDownloadStatus::paused && t.manualPaused && !paused) {
                            paused = true;
                            latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
                        }
                });
            clock.start();
            Detached::run(&manager, pause(&manager, *id));
            spinUntil([&] { return paused; }, limitMs);
            QObject::disconnect(conn);
            Detached::run(&manager, remove(&manager, *id));
            spinUntil([&] { return !taskOf(manager, *id); }, 60'000);
        }
        std::printf("pause %-5s (%s): %zu of %d paused within %d ms; p50 %.2f ms, max %.2f ms\n", phase,
                    qstrcmp(phase, "head") == 0       ? "server holds its head"
                        : qstrcmp(phase, "flow") == 0 ? "body at full speed"
                                                      : "server stalls mid-body",
                    latencies.size(), rounds, limitMs, percentile(latencies, 0.5), percentile(latencies, 1.0));
        std::fflush(stdout);
        const QByteArray key = QByteArray(phase) + "_slowest";
        if (latencies.size() == size_t(rounds))
            aims.check(key.constData(), percentile(latencies, 1.0),
                       QStringLiteral("%1 rounds, p50 %2 ms").arg(rounds).arg(percentile(latencies, 0.5), 0, 'f', 2));
        else
            aims.unmeasured(
                key.constData(),
                QStringLiteral("%1 of %2 paused within %3 ms").arg(latencies.size()).arg(rounds).arg(limitMs));
    }
    owned.reset();
    return aims.finish();
}
