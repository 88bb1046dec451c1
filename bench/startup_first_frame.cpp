// Start-up speed: from the spawn of the shipped `tarvio` executable to its first frame on the
// screen (the splash), set against the first frame of the smallest Qt Widgets program
// (bench_bare_qt_window: one label) and against the floor the client's start-up order allows: the
// same program that first loads libmpv and then shows its window. The three are spawned in turn,
// several times each, and the medians, ranges and ratios are printed.
//
// The frame is seen from outside, the same way for all three: this program watches the X server
// (the DAMAGE extension on every new top-level window) and takes the moment the first pixels of a
// child's window are drawn, so that nothing is added to the client to time it.
//
//   bench_startup_first_frame [runs]          (under Xvfb: xvfb-run -a)
#include "support/aims.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <string>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace {

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The two requests of the DAMAGE extension used here, as the protocol lays them out (the X
// library's own binding of the extension is not needed for them).
xcb_extension_t damageExtension = {"DAMAGE", 0};

struct DamageQueryVersion
{
    uint8_t majorOpcode;
    uint8_t minorOpcode;
    uint16_t length;
    uint32_t clientMajor;
    uint32_t clientMinor;
};

struct DamageCreate
{
    uint8_t majorOpcode;
    uint8_t minorOpcode;
    uint16_t length;
    uint32_t damage;
    uint32_t drawable;
    uint8_t level;
    uint8_t pad[3];
};

constexpr uint8_t kDamageReportNonEmpty = 3; // one event when a window's first pixels are drawn

// A connection to the X server that notes the first drawing into any top-level window created
// after it started watching.
class FirstDrawWatch
{
public:
    bool open()
    {
        m_conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_conn))
            return false;
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(m_conn, &damageExtension);
        if (!ext || !ext->present)
            return false;
        m_firstEvent = ext->first_event;
        DamageQueryVersion version{0, 0, 0, 1, 1};
        const xcb_protocol_request_t request{2, &damageExtension, 0, 0};
        iovec parts[4];
        parts[2].iov_base = &version;
        parts[2].iov_len = sizeof version;
        parts[3].iov_base = nullptr;
        parts[3].iov_len = 0;
        const unsigned sequence = xcb_send_request(m_conn, XCB_REQUEST_CHECKED, parts + 2, &request);
        xcb_generic_error_t *error = nullptr;
        void *reply = xcb_wait_for_reply(m_conn, sequence, &error);
        free(error);
        if (!reply)
            return false;
        free(reply);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_conn);
        return true;
    }

    ~FirstDrawWatch()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
    }

    // Drops what came before (the last child's windows and their drawing).
    void reset()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_conn))
            free(event);
    }

    // The monotonic clock (ms) at the first drawing into a new top-level window, or -1 when none
    // came within limitMs.
    double waitForFirstDraw(int limitMs)
    {
        const double until = monotonicMs() + limitMs;
        while (monotonicMs() < until) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_conn)) {
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
                    if (created->parent == m_root)
                        watch(created->window);
                } else if (type == m_firstEvent) {
                    free(event);
                    return monotonicMs();
                }
                free(event);
            }
            if (xcb_connection_has_error(m_conn))
                return -1;
            pollfd p{xcb_get_file_descriptor(m_conn), POLLIN, 0};
            poll(&p, 1, 5);
        }
        return -1;
    }

private:
    void watch(xcb_window_t window)
    {
        DamageCreate create{0, 1, 0, xcb_generate_id(m_conn), window, kDamageReportNonEmpty, {0, 0, 0}};
        const xcb_protocol_request_t request{2, &damageExtension, 1, 1};
        iovec parts[4];
        parts[2].iov_base = &create;
        parts[2].iov_len = sizeof create;
        parts[3].iov_base = nullptr;
        parts[3].iov_len = 0;
        xcb_send_request(m_conn, 0, parts + 2, &request);
        xcb_flush(m_conn);
    }

    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_root = 0;
    uint8_t m_firstEvent = 0;
};

// Spawns the program and gives the time from the spawn to its first frame (ms), or -1.
double spawn(FirstDrawWatch &watch, const QString &program, const QStringList &args)
{
    watch.reset();
    QProcess child;
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double spawnedAt = monotonicMs();
    child.start(program, args);
    if (!child.waitForStarted(10'000)) {
        std::printf("%s did not start: %s\n", qPrintable(program), qPrintable(child.errorString()));
        return -1;
    }
    const double frameAt = watch.waitForFirstDraw(20'000);
    // The bare program quits by itself on its first paint; the client is stopped once its frame is in.
    if (!child.waitForFinished(frameAt < 0 ? 0 : 2000)) {
        child.terminate();
        if (!child.waitForFinished(5000)) {
            child.kill();
            child.waitForFinished(2000);
        }
    }
    if (frameAt < 0) {
        std::printf("%s: no frame on the screen within 20 s\n", qPrintable(program));
        return -1;
    }
    return frameAt - spawnedAt;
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
    QCoreApplication app(argc, argv);
    BenchAims aims("startup_first_frame");
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    const QDir dir(QCoreApplication::applicationDirPath());
    const QString bare = dir.filePath(QStringLiteral("bench_bare_qt_window"));
    const QString client = QStringLiteral(TARVIO_EXECUTABLE);

    FirstDrawWatch watch;
    if (!watch.open()) {
        std::printf("no X server with the DAMAGE extension on DISPLAY (run under xvfb-run -a)\n");
        aims.unmeasured("vs_floor", QStringLiteral("no X server"));
        return aims.finish();
    }
    // The client runs as it does for a user with no network: nothing answers, only the splash matters.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("TARVIO_ADDRESS_URL");
    qputenv("TARVIO_API_BASE", "http://127.0.0.1:9");

    // One untimed run of each first, so that all start from a warm file cache.
    const QStringList floorArgs = {QStringLiteral("--load-libmpv")};
    if (spawn(watch, bare, {}) < 0 || spawn(watch, bare, floorArgs) < 0 || spawn(watch, client, {}) < 0) {
        aims.unmeasured("vs_floor", QStringLiteral("a program showed no frame"));
        return aims.finish();
    }

    std::vector<double> bareFrame, floorFrame, splash, toBare, toFloor;
    for (int i = 0; i < runs; ++i) {
        const double b = spawn(watch, bare, {});
        const double f = spawn(watch, bare, floorArgs);
        const double t = spawn(watch, client, {});
        if (b < 0 || f < 0 || t < 0) {
            aims.unmeasured("vs_floor", QStringLiteral("a program showed no frame"));
            return aims.finish();
        }
        bareFrame.push_back(b);
        floorFrame.push_back(f);
        splash.push_back(t);
        toBare.push_back(t / b);
        toFloor.push_back(t / f);
        std::printf("run %d: first frame: bare Qt program %.1f ms, libmpv then window %.1f ms, tarvio's splash %.1f ms "
                    "(%.2f x bare, %.2f x floor)\n",
                    i + 1, b, f, t, toBare.back(), toFloor.back());
        std::fflush(stdout);
    }
    const Summary b = summarise(bareFrame), f = summarise(floorFrame), s = summarise(splash), rb = summarise(toBare),
                  rf = summarise(toFloor);
    std::printf("median of %d, first frame: bare Qt program %.1f ms (%.1f-%.1f), libmpv then window %.1f ms "
                "(%.1f-%.1f), tarvio's splash %.1f ms (%.1f-%.1f)\n",
                runs, b.median, b.low, b.high, f.median, f.low, f.high, s.median, s.low, s.high);
    std::printf("ratio: tarvio / bare program %.2f (%.2f-%.2f)\n", rb.median, rb.low, rb.high);
    aims.check("vs_floor", rf.median,
               QStringLiteral("median of %1, %2-%3; tarvio %4 ms, floor %5 ms")
                   .arg(runs)
                   .arg(rf.low, 0, 'f', 2)
                   .arg(rf.high, 0, 'f', 2)
                   .arg(s.median, 0, 'f', 1)
                   .arg(f.median, 0, 'f', 1));
    return aims.finish();
}
