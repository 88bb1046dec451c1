// Pages the watch history to 640 entries against the sample service, in a window 1500 × 1000, and
// reports how long the event loop is held while each page of 40 is applied to the screen: the
// longest single event from asking for the page until the screen has settled with it (the answer
// handed in, the list and its cards rebuilt, the layout and the paint that follow).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_history_pages
//
// A frame lasts 16 ms; a page applied in less leaves scrolling smooth while the list grows.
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

// Times every event delivered from the event loop itself (nested deliveries count in their
// outer one) and keeps the longest since the last reset, in wall time and in thread CPU time.
class TimedApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        longest = std::max(longest, t.nsecsElapsed() / 1e6);
        longestCpu = std::max(longestCpu, threadCpuMs() - cpu);
        return handled;
    }

    double longest = 0;
    double longestCpu = 0;

private:
    int m_depth = 0;
};

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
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
            history.push_back(json::object{{"objectID", 20000 + i}, {"postID", ids.at(i % ids.size())}, {"progress", i % 101}});
        sample.state().extra["library"] = json::object{{"seeded", true},
                                                        {"watchlist", json::object{}},
                                                        {"history", json::object{{"42", history}}},
                                                        {"lists", json::object{}},
                                                        {"nextListId", 502},
                                                        {"nextObjectId", 30000}};
    }
    if (sample.start() <= 0) {
        std::fprintf(stderr, "the sample service did not start\n");
        return 1;
    }
    const QString base = QString::fromStdString(sample.baseUrl());

    DesktopApiService api;
    const AuthLoginResult login = QCoro::waitFor(api.login(base, QStringLiteral("demo"), QStringLiteral("tarvio123")));
    if (!login.ok || !login.session) {
        std::fprintf(stderr, "the demo account did not sign in\n");
        return 1;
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
        std::fprintf(stderr, "no grid\n");
        return 1;
    }

    const auto idle = [&] { return !screen.loading() && !screen.loadingMore(); };
    QElapsedTimer wait;
    wait.start();
    while ((!idle() || screen.items().isEmpty()) && wait.elapsed() < 20000)
        app.processEvents(QEventLoop::AllEvents, 5);
    settle(app, 300);

    struct Page
    {
        qsizetype entries; // held after the page
        double wallMs;     // the longest event while it was applied
        double cpuMs;
    };
    std::vector<Page> pages;
    wait.restart();
    while (screen.hasMore() && screen.items().size() < kEntries && wait.elapsed() < 120000) {
        const qsizetype before = screen.items().size();
        QScrollBar *bar = area->verticalScrollBar();
        bar->setValue(bar->maximum());
        app.processEvents();
        if (idle()) {
            // Not near the end yet: scroll on.
            continue;
        }
        app.longest = 0;
        app.longestCpu = 0;
        while (!idle() && wait.elapsed() < 120000)
            app.processEvents(QEventLoop::AllEvents, 5);
        settle(app, 100);
        if (screen.items().size() > before)
            pages.push_back({screen.items().size(), app.longest, app.longestCpu});
    }
    if (pages.empty()) {
        std::fprintf(stderr, "no further page arrived\n");
        return 1;
    }
    for (const Page &p : pages)
        std::printf("page to %4lld entries: longest event %6.2f ms wall, %6.2f ms thread CPU\n", qlonglong(p.entries),
                    p.wallMs, p.cpuMs);
    const auto report = [&](const char *what, double Page::*field) {
        std::vector<double> all;
        for (const Page &p : pages)
            all.push_back(p.*field);
        std::sort(all.begin(), all.end());
        const auto at600 = std::find_if(pages.begin(), pages.end(), [](const Page &p) { return p.entries >= 600; });
        std::printf("%s: median %.2f ms, max %.2f ms; the page reaching 600 entries: %.2f ms\n", what, all[all.size() / 2],
                    all.back(), at600 != pages.end() ? (*at600).*field : -1.0);
    };
    report("wall", &Page::wallMs);
    report("thread CPU", &Page::cpuMs);
    sample.stop();
    return 0;
}
