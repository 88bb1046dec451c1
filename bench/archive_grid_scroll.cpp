// Scrolls the archive grid from its first page to 1,400 results against the sample service, with
// the posters loaded over HTTP as the tiles come into view, in a real window (run it under Xvfb).
// Reports the frame times of the scroll and the resident memory from the first page to the last;
// the aim bounds the 99th percentile of the frames' wall time.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_archive_grid_scroll [--shared-posters]
//
// By default every title has its own poster address, as a real catalogue does, so every poster is
// fetched and decoded once (the image loader's memory cache then fills towards its own bound); with
// --shared-posters the titles share eight of the sample's poster files.
#include "support/aims.h"
#include "support/process_clock.h"
#include "ui/theme/app_theme.h"
#include "core/services/desktop_api_service.h"
#include "features/browse/views/archive_desktop_screen.h"
#include "features/browse/views/archive_result_grid.h"
#include "sample_api.h"
#include "ui/network_image_loader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

namespace json = boost::json;

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    BenchAims aims("archive_grid_scroll");
    AppTheme::apply(app);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const bool distinct = !app.arguments().contains(QStringLiteral("--shared-posters"));
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());

    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server sample(options);
    {
        std::lock_guard lock(sample.state().mutex);
        json::array &titles = sample.state().catalogue["titles"].as_array();
        const json::object model = titles.at(0).as_object();
        for (int i = 0; i < 1420; ++i) {
            json::object t = model;
            t["id"] = 10000 + i;
            t["faName"] = "عنوان نمونه " + std::to_string(i + 1);
            t["year"] = 1950 + i % 70;
            t["imdb"] = std::to_string(4 + i % 6) + "." + std::to_string(i % 10);
            const std::string file = "poster-10" + std::to_string(1 + i % 8) + ".png";
            t["poster"] = "{{BASE}}/media/" + file + (distinct ? "?n=" + std::to_string(i) : std::string());
            titles.push_back(t);
        }
    }
    if (sample.start() <= 0) {
        aims.unmeasured("frame_p99", QStringLiteral("the sample service did not start"));
        return aims.finish();
    }

    // The posters asked of the network (or the disk cache): one per request the loader sends.
    int postersFetched = 0;
    QObject::connect(&NetworkImageLoader::shared(), &NetworkImageLoader::requestStarted, &app,
                     [&postersFetched] { ++postersFetched; });

    DesktopApiService api;
    ArchiveDesktopScreenParams params;
    params.context.apiBase = QString::fromStdString(sample.baseUrl());
    params.context.api = &api;
    ArchiveDesktopScreen screen(params);
    screen.setLayoutDirection(Qt::RightToLeft);
    screen.resize(1000, 900);
    screen.show();
    ArchiveResultGrid *grid = screen.findChild<ArchiveResultGrid *>(QStringLiteral("archiveGrid"));
    QElapsedTimer wait;
    wait.start();
    while ((screen.state().paging().page < 1 || screen.state().paging().loading) && wait.elapsed() < 20000)
        app.processEvents(QEventLoop::AllEvents, 5);
    settle(app, 1500); // the first posters arrive
    const double rssFirst = residentMiB();
    std::printf("columns %d, first page %lld rows, resident %.1f MiB\n", grid->gridShape().columns,
                qlonglong(screen.state().paging().items.size()), rssFirst);

    std::vector<double> frames;
    std::vector<double> cpu;
    // What each frame did: tiles built, posters that arrived decoded, pages that arrived.
    struct Work
    {
        int tiles = 0, posters = 0, pages = 0;
    };
    std::vector<Work> work;
    Work now;
    QObject::connect(grid, &ArchiveResultGrid::tileBuilt, &app, [&now] { ++now.tiles; });
    // A poster ends decoded, or without a picture: failed, or let go undecoded because its tile
    // shows another title by then.
    int postersDecoded = 0;
    int postersWithout = 0;
    QObject::connect(&NetworkImageLoader::shared(), &NetworkImageLoader::finished, &app,
                     [&now, &postersDecoded, &postersWithout](const QString &, bool ok) {
                         if (!ok) {
                             ++postersWithout;
                             return;
                         }
                         ++now.posters;
                         ++postersDecoded;
                     });
    int pageSeen = screen.state().paging().page;
    QElapsedTimer t;
    const double step = 24;
    wait.restart();
    while (wait.elapsed() < 300000) {
        const double before = grid->offset();
        // One frame: the move (tiles built and dropped), then the event loop paints what came in
        // and hands over the network replies and decoded posters.
        now = Work();
        t.start();
        const double cpuStart = threadCpuMs();
        grid->jumpTo(before + step);
        app.processEvents();
        const double ms = t.nsecsElapsed() / 1e6;
        const double cpuMs = threadCpuMs() - cpuStart;
        now.pages = screen.state().paging().page - pageSeen;
        pageSeen = screen.state().paging().page;
        if (grid->offset() != before) {
            frames.push_back(ms);
            cpu.push_back(cpuMs);
            work.push_back(now);
            continue;
        }
        // At the end: the next page, or done.
        if (!screen.state().paging().hasMore && !screen.state().paging().loadingMore)
            break;
        app.processEvents(QEventLoop::AllEvents, 5);
    }
    settle(app, 1500);
    const double rssLast = residentMiB();
    std::printf("held %lld rows, %d pages, %zu frames, posters fetched %d; since the scroll began %d decoded, %d "
                "without a picture\n",
                qlonglong(screen.state().paging().items.size()), screen.state().paging().page, frames.size(),
                postersFetched, postersDecoded, postersWithout);
    if (frames.empty()) {
        aims.unmeasured("frame_p99", QStringLiteral("the grid did not scroll"));
        return aims.finish();
    }
    const auto p99Of = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(v.size() * 0.99))];
    };
    const auto report = [&p99Of](const char *what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const double median = v[v.size() / 2];
        std::printf("%s median %.2f ms  p99 %.2f ms  max %.2f ms\n", what, median, p99Of(v), v.back());
    };
    report("frame (wall)", frames);
    report("frame (thread CPU)", cpu);
    {
        // The slowest 1 % of the frames by CPU, and what they did, against all frames.
        std::vector<size_t> order(cpu.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&cpu](size_t a, size_t b) { return cpu[a] > cpu[b]; });
        const size_t slow = std::max<size_t>(1, order.size() / 100);
        const auto mean = [&](size_t from, size_t to, int Work::*field) {
            double sum = 0;
            for (size_t i = from; i < to; ++i)
                sum += work[order[i]].*field;
            return to > from ? sum / double(to - from) : 0.0;
        };
        std::printf("slowest %zu frames (CPU) did on average: tiles built %.2f, posters arrived %.2f, pages %.2f; the "
                    "others: %.2f, %.2f, %.2f\n",
                    slow, mean(0, slow, &Work::tiles), mean(0, slow, &Work::posters), mean(0, slow, &Work::pages),
                    mean(slow, order.size(), &Work::tiles), mean(slow, order.size(), &Work::posters),
                    mean(slow, order.size(), &Work::pages));
    }
    std::printf("resident %.1f MiB at the first page, %.1f MiB at %lld rows: growth %.1f MiB\n", rssFirst, rssLast,
                qlonglong(screen.state().paging().items.size()), rssLast - rssFirst);
    aims.check("frame_p99", p99Of(frames),
               QStringLiteral("%1 frames to %2 rows").arg(frames.size()).arg(screen.state().paging().items.size()));
    sample.stop();
    return aims.finish();
}
