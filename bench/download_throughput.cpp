// Download throughput: 1 GiB from a local nginx on loopback, fetched by the download manager and by
// "curl -o" (the anchor), in one run; prints both throughputs, their ratio, and what the manager's
// publications cost: every snapshot it published with the task in it (queued, started, each
// progress report, done), each a new snapshot, its encoding and a write of the list.
//
//   bench_download_throughput [size in MiB, default 1024] [rounds, default 3]
//
// Each round runs curl, then the manager; the summary gives the medians over the rounds, which
// the aims bound.
#include "support/aims.h"

#include "core/async/detached.h"
#include "core/storage/atomic_file.h"
#include "core/downloads/desktop_download_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <cstdio>
#include <optional>

namespace {

double cpuSeconds(int who = RUSAGE_SELF)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Each run starts with no dirty pages of an earlier one still waiting for writeback, so neither
// pays for the other's files.
void settleDisk()
{
    ::sync();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool makeSource(const QString &path, qint64 mib)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator gen(3);
    gen.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    for (qint64 i = 0; i < mib; ++i) {
        block[0] = char(i); // no two blocks alike
        if (f.write(block) != block.size())
            return false;
    }
    return true;
}

struct Nginx
{
    QProcess process;
    int port = 0;

    bool start(const QString &root, const QString &work)
    {
        port = freePort();
        const QString conf = work + "/nginx.conf";
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QStringLiteral("worker_processes 1;\n"
                               "daemon off;\n"
                               "master_process on;\n"
                               "error_log %1/error.log;\n"
                               "pid %1/nginx.pid;\n"
                               "events { worker_connections 64; }\n"
                               "http {\n"
                               "  access_log off;\n"
                               "  sendfile on;\n"
                               "  tcp_nopush on;\n"
                               "  default_type application/octet-stream;\n"
                               "  server { listen 127.0.0.1:%2; root %3; }\n"
                               "}\n")
                    .arg(work)
                    .arg(port)
                    .arg(root)
                    .toUtf8());
        f.close();
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start("nginx", {"-p", work, "-c", conf});
        if (!process.waitForStarted(5000))
            return false;
        // Ready once the port answers.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, quint16(port));
            if (s.waitForConnected(100))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    ~Nginx()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(2000);
        }
    }
};

struct Run
{
    double seconds = 0;
    double cpu = 0;
    int publications = 0;
    bool ok = false;
    QString path; // the manager's file
};

Run runCurl(const QString &url, const QString &out)
{
    Run r;
    QFile::remove(out);
    settleDisk();
    QProcess curl;
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    curl.start("curl", {"-s", "-S", "-f", "-o", out, url});
    curl.waitForFinished(-1);
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    r.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu0;
    r.ok = curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
    return r;
}

QCoro::Task<> enqueueInto(DesktopDownloadManager *m, QString folder, QString url, std::optional<QString> *id)
{
    co_await m->setDownloadDirectory(folder);
    const auto task = co_await m->enqueue(std::nullopt, QStringLiteral("bench"), url);
    if (task)
        *id = task->taskId;
}

Run runManager(DesktopDownloadManager &m, const QString &url, const QString &source, const QString &folder, qint64 size)
{
    Run r;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    std::optional<QString> id;
    QEventLoop loop;
    int publications = 0;
    bool done = false;
    const auto conn =
        QObject::connect(&m, &DesktopDownloadManager::snapshots, &loop, [&](const DesktopDownloadSnapshot &s) {
            for (const auto &t : s.tasks) {
                // The task's id is known once its enqueueing has returned; it is the only task then.
                if (id && t.taskId != *id)
                    continue;
                ++publications;
                if (t.status == DesktopDownloadStatus::completed || t.status == DesktopDownloadStatus::failed) {
                    done = true;
                    r.ok = t.status == DesktopDownloadStatus::completed && t.downloadedBytes == size;
                    r.path = t.localPath.value_or(QString());
                    if (t.status == DesktopDownloadStatus::failed)
                        std::fprintf(stderr, "manager: %s\n", qPrintable(t.errorMessage.value_or(QString())));
                    loop.quit();
                }
            }
        });
    settleDisk();
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    Detached::run(&m, enqueueInto(&m, folder, url, &id));
    if (!done)
        loop.exec();
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    r.cpu = cpuSeconds() - cpu0;
    r.publications = publications;
    QObject::disconnect(conn);
    // The file must hold the source's bytes, not only their number.
    if (r.ok) {
        QProcess cmp;
        cmp.start("cmp", {"-s", source, r.path});
        cmp.waitForFinished(-1);
        r.ok = cmp.exitStatus() == QProcess::NormalExit && cmp.exitCode() == 0;
        if (!r.ok)
            std::fprintf(stderr, "manager: the file differs from the source\n");
    }
    // The finished task leaves the list, so the next round starts afresh.
    QEventLoop settle;
    Detached::run(&m, [](DesktopDownloadManager *manager, QString taskId, QEventLoop *l) -> QCoro::Task<> {
        co_await manager->deleteTask(taskId);
        co_await manager->waitForPendingWrites();
        l->quit();
    }(&m, *id, &settle));
    settle.exec();
    return r;
}

// CPU of one progress publication as the worker makes it: a new snapshot, its encoding and a
// whole-file write of the list.
double publicationCpuMicros(const QString &work)
{
    DesktopDownloadSnapshot s = DesktopDownloadSnapshot::defaultSnapshot(DesktopDownloadFiles::nowLocal());
    DesktopDownloadTask t;
    t.taskId = "dl_1765000000000000_abcdef";
    t.url = "http://127.0.0.1:1/big.bin";
    t.title = "bench";
    t.fileName = "bench.bin";
    t.localPath = work + "/bench.bin";
    t.status = DesktopDownloadStatus::downloading;
    s.tasks.append(t);
    const int n = 300;
    const double cpu0 = cpuSeconds();
    for (int i = 0; i < n; ++i) {
        DesktopDownloadTask::Changes c;
        c.downloadedBytes = qint64(i) * 1'000'000;
        c.speedBytesPerSec = 1'000'000'000;
        QList<DesktopDownloadTask> tasks = s.tasks;
        tasks[0] = tasks[0].copyWith(DesktopDownloadFiles::nowLocal(), c);
        s = s.copyWith(DesktopDownloadFiles::nowLocal(), std::nullopt, tasks);
        AtomicFile::write(work + "/downloads-bench.json", s.encodeFile());
    }
    return (cpuSeconds() - cpu0) / n * 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchAims aims("download_throughput");
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    const qint64 size = mib * 1024 * 1024;

    QTemporaryDir tmp;
    // nginx's worker runs as another user when started by root: it must be able to read the files.
    QFile::setPermissions(tmp.path(),
                          QFile::permissions(tmp.path()) | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                              | QFile::ExeOther);
    const QString root = tmp.path() + "/www";
    const QString work = tmp.path() + "/work";
    QDir().mkpath(root);
    QDir().mkpath(work);
    qputenv("HOME", tmp.path().toUtf8());
    std::printf("making a %lld MiB source file...\n", mib);
    if (!makeSource(root + "/big.bin", mib)) {
        std::fprintf(stderr, "cannot write the source file\n");
        aims.unmeasured("vs_curl", QStringLiteral("no source file"));
        return aims.finish();
    }
    Nginx nginx;
    if (!nginx.start(root, work)) {
        std::fprintf(stderr, "nginx did not start\n");
        aims.unmeasured("vs_curl", QStringLiteral("nginx did not start"));
        return aims.finish();
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/big.bin").arg(nginx.port);
    // Warm the page cache. (Into a file of the run's own: the runner removes its output first,
    // and as root a removed /dev/null leaves every later program writing into a plain file.)
    runCurl(url, tmp.path() + "/warm.bin");
    QFile::remove(tmp.path() + "/warm.bin");

    DesktopDownloadManager manager;
    const auto mb = [size](double s) { return double(size) / s / 1e6; };
    std::vector<double> curlRates, managerRates, ratios, curlCpu, managerCpu, publications;
    for (int round = 1; round <= rounds; ++round) {
        const Run c = runCurl(url, tmp.path() + "/curl.bin");
        QFile::remove(tmp.path() + "/curl.bin");
        const Run m = runManager(manager, url, root + "/big.bin", tmp.path() + "/downloads", size);
        if (!c.ok || !m.ok) {
            std::fprintf(stderr, "round %d failed (curl %d, manager %d)\n", round, c.ok, m.ok);
            aims.unmeasured("vs_curl", QStringLiteral("round %1 failed").arg(round));
            return aims.finish();
        }
        std::printf("round %d: curl %.2f s (%.0f MB/s, %.2f s CPU), manager %.2f s (%.0f MB/s, %.2f s CPU, "
                    "%d publications), manager/curl = %.1f %%\n",
                    round, c.seconds, mb(c.seconds), c.cpu, m.seconds, mb(m.seconds), m.cpu, m.publications,
                    100.0 * c.seconds / m.seconds);
        std::fflush(stdout);
        curlRates.push_back(mb(c.seconds));
        managerRates.push_back(mb(m.seconds));
        ratios.push_back(100.0 * c.seconds / m.seconds);
        curlCpu.push_back(c.cpu);
        managerCpu.push_back(m.cpu);
        publications.push_back(m.publications);
    }
    const double perPublication = publicationCpuMicros(work);
    const double publishCpu = median(publications) * perPublication / 1e6;
    const double managerSeconds = double(size) / 1e6 / median(managerRates);
    std::printf("\nmedian of %d: curl %.0f MB/s (%.2f s CPU), manager %.0f MB/s (%.2f s CPU), manager/curl = %.1f %%\n",
                rounds, median(curlRates), median(curlCpu), median(managerRates), median(managerCpu), median(ratios));
    const double gib = double(size) / double(1ll << 30);
    std::printf("CPU per GiB: curl %.2f s, manager %.2f s (manager/curl = %.2f)\n", median(curlCpu) / gib,
                median(managerCpu) / gib, median(managerCpu) / median(curlCpu));
    std::printf("publication: %.0f us CPU each, %.0f publications = %.4f s CPU, %.3f %% of the manager's "
                "CPU time, %.3f %% of one core over the download\n",
                perPublication, median(publications), publishCpu, 100.0 * publishCpu / median(managerCpu),
                100.0 * publishCpu / managerSeconds);
    // At the manager's own interval, publishing a running download's progress takes this share of
    // a core however fast the download goes.
    const double interval = double(manager.options().progressInterval.count());
    std::printf("progress at the manager's interval of %.0f ms: %.3f %% of one core\n", interval,
                100.0 * perPublication / 1e3 / interval);
    const QString medians = QStringLiteral("median of %1").arg(rounds);
    aims.check("vs_curl", median(ratios),
               QStringLiteral("%1; manager %2 MB/s, curl %3 MB/s")
                   .arg(medians)
                   .arg(median(managerRates), 0, 'f', 0)
                   .arg(median(curlRates), 0, 'f', 0));
    aims.check("cpu_vs_curl", median(managerCpu) / median(curlCpu),
               QStringLiteral("%1; manager %2 s, curl %3 s")
                   .arg(medians)
                   .arg(median(managerCpu), 0, 'f', 2)
                   .arg(median(curlCpu), 0, 'f', 2));
    if (median(publications) < 1)
        aims.unmeasured("publication_share", QStringLiteral("no publication counted"));
    else
        aims.check("publication_share", 100.0 * publishCpu / median(managerCpu),
                   QStringLiteral("%1 publications of %2 us")
                       .arg(median(publications), 0, 'f', 0)
                       .arg(perPublication, 0, 'f', 0));
    return aims.finish();
}
