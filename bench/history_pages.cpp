// Pages the watch history to 640 entries against the sample service, in a window 1500 × 1000, and
// reports how long the event loop is held while each page of 40 is applied to the screen: the
// longest single event from asking for the page until the screen has settled with it (the answer
// handed in, the list and its cards rebuilt, the layout and the paint that follow).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_history_pages
//
// A frame lasts 16 ms; a page applied in less leaves scrolling smooth while the list grows. The aims
// bound the longest event of the median page and of the slowest one.
#include "support/aims.h"
#include "support/process_clock.h"
#include "ui/theme/app_theme.h"
#include "core/services/desktop_api_service.h"
#include "features/browse/views/history_desktop_screen.h"
#include "sample_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QCoroTask>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace json = boost::json;

constexpr int kEntries = 640;

// Times every event, whether the event loop delivers it or another event's handler does (a
// nested delivery is timed on its own and also counts in the one it came in), and keeps the
// longest since the last reset, in wall time and in thread CPU time, and how many were timed.
class TimedApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        longest = std::max(longest, t.nsecsElapsed() / 1e6);
        longestCpu = std::max(longestCpu, threadCpuMs() - cpu);
        ++timed;
        return handled;
    }

    void reset()
    {
        longest = 0;
        longestCpu = 0;
        timed = 0;
    }

    double longest = 0;
    double longestCpu = 0;
    qint64 timed = 0;
};

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    BenchAims aims("history_pages");
    AppTheme::apply(app);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());

    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server sample(options);
    {
        std::lock_guard lock(sample.state().mutex);
        json::array ids;
        for (const json::value &t : sample.state().catalogue["titles"].as_array())
            ids.push_back(t.as_object().at("id"));
        json::array history;
        for (int i = 0; i < kEntries; ++i)
            history.push_back(
                json::object{{"objectID", 20000 + i}, {"postID", ids.at(i % ids.size())}, {"progress", i % 101}});
        sample.state().extra["library"] = json::object{
            {"seeded", true},          {"watchlist", json::object{}}, {"history", json::object{{"42", history}}},
            {"lists", json::object{}}, {"nextListId", 502},           {"nextObjectId", 30000}};
    }
    if (sample.start() <= 0) {
        aims.unmeasured("median_page", QStringLiteral("the sample service did not start"));
        return aims.finish();
    }
    const QString base = QString::fromStdString(sample.baseUrl());

    DesktopApiService api;
    const AuthLoginResult login = QCoro::waitFor(api.login(base, QStringLiteral("demo"), QStringLiteral("tarvio123")));
    if (!login.ok || !login.session) {
        aims.unmeasured("median_page", QStringLiteral("the demo account did not sign in"));
        return aims.finish();
    }

    ScreenContext context;
    context.apiBase = base;
    context.api = &api;
    context.session = login.session;
    HistoryDesktopScreen screen(context);
    screen.setLayoutDirection(Qt::RightToLeft);
    screen.resize(1500, 1000);
    screen.show();
    auto *area = screen.findChild<QScrollArea *>(QStringLiteral("historyGrid"));
    if (!area) {
        aims.unmeasured("median_page", QStringLiteral("no grid"));
        return aims.finish();
    }

    const auto idle = [&] { return !screen.state().paging().loading && !screen.state().paging().loadingMore; };
    QElapsedTimer wait;
    wait.start();
    while ((!idle() || screen.state().paging().items.isEmpty()) && wait.elapsed() < 20000)
        app.processEvents(QEventLoop::AllEvents, 5);
    settle(app, 300);

    struct Page
    {
        qsizetype entries; // held after the page
        double wallMs; // the longest event while it was applied
        double cpuMs;
        qint64 events; // timed while it was applied
    };
    std::vector<Page> pages;
    wait.restart();
    while (screen.state().paging().hasMore && screen.state().paging().items.size() < kEntries
           && wait.elapsed() < 120000) {
        const qsizetype before = screen.state().paging().items.size();
        QScrollBar *bar = area->verticalScrollBar();
        bar->setValue(bar->maximum());
        app.processEvents();
        if (idle()) {
            // Not near the end yet: scroll on.
            continue;
        }
        app.reset();
        while (!idle() && wait.elapsed() < 120000)
            app.processEvents(QEventLoop::AllEvents, 5);
        settle(app, 100);
        if (screen.state().paging().items.size() > before)
            pages.push_back({screen.state().paging().items.size(), app.longest, app.longestCpu, app.timed});
    }
    if (pages.empty()) {
        aims.unmeasured("median_page", QStringLiteral("no further page arrived"));
        return aims.finish();
    }
    for (const Page &p : pages)
        std::printf("page to %4lld entries: longest event %6.2f ms wall, %6.2f ms thread CPU (%lld events)\n",
                    qlonglong(p.entries), p.wallMs, p.cpuMs, qlonglong(p.events));
    const auto report = [&](const char *what, double Page::*field) {
        std::vector<double> all;
        for (const Page &p : pages)
            all.push_back(p.*field);
        std::sort(all.begin(), all.end());
        const auto at600 = std::find_if(pages.begin(), pages.end(), [](const Page &p) { return p.entries >= 600; });
        std::printf("%s: median %.2f ms, max %.2f ms; the page reaching 600 entries: %.2f ms\n", what,
                    all[all.size() / 2], all.back(), at600 != pages.end() ? (*at600).*field : -1.0);
    };
    report("wall", &Page::wallMs);
    report("thread CPU", &Page::cpuMs);
    const auto slowest =
        std::max_element(pages.begin(), pages.end(), [](const Page &a, const Page &b) { return a.wallMs < b.wallMs; });
    const bool allTimed = std::all_of(pages.begin(), pages.end(), [](const Page &p) { return p.events > 0; });
    if (allTimed) {
        std::vector<double> walls;
        for (const Page &p : pages)
            walls.push_back(p.wallMs);
        std::sort(walls.begin(), walls.end());
        aims.check("median_page", walls[walls.size() / 2],
                   QStringLiteral("%1 pages to %2 entries").arg(pages.size()).arg(pages.back().entries));
        aims.check("slowest_page", slowest->wallMs, QStringLiteral("the page to %1 entries").arg(slowest->entries));
    } else {
        aims.unmeasured("median_page", QStringLiteral("a page was applied with no event timed"));
    }
    sample.stop();
    return aims.finish();
}
