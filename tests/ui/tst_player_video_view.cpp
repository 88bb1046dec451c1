// How the video view chooses between drawing with OpenGL and drawing in software, and how the
// software path's drawing thread hands its frames to the window thread.
#include "features/player/views/player_sw_frames.h"
#include "features/player/views/player_video_view.h"

#include <QtTest>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Generous: the drawing thread answers at once on any machine.
constexpr int kCeilingMs = 10000;

// A render function that records each call and fills the buffer with the call's number; a call can
// be held at a gate until the test lets it go.
struct RecordingRender
{
    // Filled in at the start of a render call, before any wait at the gate, so a call that is
    // still held is already on record.
    struct Call
    {
        std::thread::id thread;
        bool redraw;
        QSize size;
        qsizetype stride;
        const void *pixels;
        bool wroteIntoFront;
    };

    // Not owned: make() hands the worker to the test. The worker's callbacks point back at this
    // object, so a test declares its RecordingRender before the worker, which is then destroyed
    // first.
    SoftwareFrameWorker *worker = nullptr;
    std::atomic<bool> draws = true;
    // A plain bool, so it is set before the first request. Only call number 1 waits; later ones
    // run through.
    bool holdFirst = false;
    std::atomic<std::thread::id> swapThread;
    // Released once for every render call, even one that returns false. `drawn` is released only
    // when the worker reports a finished frame, so the two counts can differ.
    QSemaphore entered;
    QSemaphore gate;
    QSemaphore drawn;
    // Counts the frames reported with a put other than none. It is updated before `drawn` is
    // released, so a test that has acquired `drawn` reads the settled value.
    std::atomic<int> presented = 0;
    std::atomic<SoftwareFrameWorker::Put> lastPut = SoftwareFrameWorker::Put::none;
    QSemaphore swapsReported;
    std::mutex lock;
    std::vector<Call> calls;

    // Builds a worker whose three callbacks (render, swap, frame drawn) feed the fields above, and
    // shows it at once. Without a presenter, finished frames are only kept as the front image, for
    // the window thread to paint.
    std::unique_ptr<SoftwareFrameWorker> make(std::unique_ptr<SoftwareFrameWorker::Presenter> presenter = nullptr)
    {
        auto out = std::make_unique<SoftwareFrameWorker>(
            [this](bool redraw, int width, int height, qsizetype stride, void *pixels) {
                bool intoFront = false;
                // Compares addresses, not contents: it asks whether the buffer to be drawn into is
                // the very one a paint would read now.
                worker->withFront(
                    [&](const QImage &front) { intoFront = !front.isNull() && front.constBits() == pixels; });
                int number = 0;
                {
                    // The lock covers the record alone and is dropped before the gate, so
                    // recorded() does not block while a render is held.
                    const std::lock_guard guard(lock);
                    calls.push_back(
                        {std::this_thread::get_id(), redraw, QSize(width, height), stride, pixels, intoFront});
                    // Counts from 1 and becomes the low bits of the fill colour: the third call
                    // paints 0xff000003, so one pixel tells which render a frame came from.
                    number = int(calls.size());
                }
                // Read before `entered` is released. A test that has acquired `entered` may then
                // change `draws` without altering the call in progress.
                const bool drawing = draws;
                entered.release();
                if (holdFirst && number == 1)
                    gate.acquire();
                if (!drawing)
                    return false;
                // Rows are stepped by the stride in bytes, since a row may be padded: 81 pixels
                // take 324 bytes, but a stride that is a multiple of 64 must be at least 384.
                for (int y = 0; y < height; ++y) {
                    auto *line = reinterpret_cast<quint32 *>(static_cast<uchar *>(pixels) + y * stride);
                    std::fill(line, line + width, quint32(0xff000000u | number));
                }
                return true;
            },
            [this] {
                // Stored before the release, so whoever acquires `swapsReported` finds the thread
                // id already set.
                swapThread = std::this_thread::get_id();
                swapsReported.release();
            },
            [this](SoftwareFrameWorker::Put put) {
                presented += put != SoftwareFrameWorker::Put::none ? 1 : 0;
                lastPut = put;
                // Released last, after the put has been noted, because the tests take it as the
                // sign that the results may be read.
                drawn.release();
            },
            std::move(presenter));
        worker = out.get();
        // The tests start from a shown worker; the one about hiding turns this off again itself.
        out->setShown(true);
        return out;
    }
    // Returns a copy made under the lock, so a test can index into it while the drawing thread
    // goes on adding calls.
    std::vector<Call> recorded()
    {
        const std::lock_guard guard(lock);
        return calls;
    }
};

// Puts nothing anywhere: records what it was asked to put, on which thread, and may hold a put.
class RecordingPresenter final : public SoftwareFrameWorker::Presenter
{
public:
    // Kept apart from the presenter and shared with the test, because the worker owns the
    // presenter and destroys it, while the buffer count is still read afterwards.
    struct Log
    {
        // Guards the three vectors below; the other members are atomics or semaphores and need no
        // lock.
        std::mutex lock;
        std::vector<std::pair<std::thread::id, SoftwareFrameWorker::Target>> puts;
        // What each put took, as it was then (null where it took nothing).
        std::vector<QImage> frames, composed;
        // Checked after `entered` is released, so it must be set before the request whose put is
        // to be held.
        std::atomic<bool> hold = false;
        QSemaphore entered;
        QSemaphore gate;
        // Buffers now alive: allocate() adds one and release() takes one away, so 0 at the end
        // means that all the memory came back.
        std::atomic<int> buffers = 0;
    };
    explicit RecordingPresenter(std::shared_ptr<Log> log) : m_log(std::move(log)) { }
    uchar *allocate(size_t bytes) override
    {
        ++m_log->buffers;
        // The size is rounded up to a multiple of the alignment, as aligned_alloc asks: 100 bytes
        // become (100 + 63) / 64 * 64 = 128.
        return static_cast<uchar *>(std::aligned_alloc(64, (bytes + 63) / 64 * 64));
    }
    void release(uchar *pixels) override
    {
        --m_log->buffers;
        std::free(pixels);
    }
    bool present(const uchar *pixels, const uchar *composed, QSize size, qsizetype stride,
                 const SoftwareFrameWorker::Target &target) override
    {
        {
            const std::lock_guard guard(m_log->lock);
            m_log->puts.emplace_back(std::this_thread::get_id(), target);
            const auto copy = [&](const uchar *from) {
                // A QImage built on foreign memory only borrows it. The copy() gives the log
                // pixels of its own, which stay as they were when the worker draws into that
                // buffer again.
                return from ? QImage(from, size.width(), size.height(), stride, QImage::Format_RGB32).copy() : QImage();
            };
            m_log->frames.push_back(copy(pixels));
            m_log->composed.push_back(copy(composed));
        }
        // Released only once the put is logged and the lock dropped, so a test woken by it finds
        // the entry and can take the lock even while the put is held.
        m_log->entered.release();
        if (m_log->hold)
            m_log->gate.acquire();
        return true;
    }

private:
    std::shared_ptr<RecordingPresenter::Log> m_log;
};

// Copies within the callback, so later frames cannot change the result. Before the first frame the
// front is null and so is the copy, which the tests use to see that nothing has been shown.
QImage frontOf(const SoftwareFrameWorker &worker)
{
    QImage out;
    worker.withFront([&out](const QImage &front) { out = front.copy(); });
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Apart from renderPath, which checks a plain function, each test builds its own
// recorder and worker, so none depends on another's state.
class TestPlayerVideoView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void renderPath_data();
    void renderPath();
    void framesAreDrawnOffTheWindowThread();
    void requestsDuringARenderFoldIntoOne_data();
    void requestsDuringARenderFoldIntoOne();
    void buffersAreKeptUntilTheSizeChanges();
    void nothingDrawnKeepsTheFrontFrame();
    void swapsAreReportedFromTheDrawingThread();
    void nothingIsDrawnWhileHidden();
    void framesArePutOnTheScreenByTheDrawingThread();
    void aNewTargetDuringAPutSendsTheFrameAgain();
    void coveredPartsGetTheOverlay_data();
    void coveredPartsGetTheOverlay();
};

void TestPlayerVideoView::renderPath_data()
{
    using Path = PlayerVideoView::RenderPath;
    // The column names must match the QFETCH names in renderPath(), which looks the values up by
    // name.
    QTest::addColumn<QString>("override");
    QTest::addColumn<bool>("hasContext");
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<Path>("expected");
    QTest::newRow("Mesa llvmpipe") << "" << true << "llvmpipe (LLVM 15.0.6, 256 bits)" << Path::Software;
    QTest::newRow("Mesa softpipe") << "" << true << "softpipe" << Path::Software;
    QTest::newRow("Mesa swrast") << "" << true << "Software Rasterizer (swrast)" << Path::Software;
    QTest::newRow("Windows WARP") << "" << true << "Microsoft Basic Render Driver" << Path::Software;
    QTest::newRow("WARP behind ANGLE") << "" << true << "ANGLE (Microsoft, WARP Direct3D11 vs_5_0 ps_5_0)"
                                       << Path::Software;
    QTest::newRow("Windows GDI") << "" << true << "GDI Generic" << Path::Software;
    QTest::newRow("Intel GPU") << "" << true << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << Path::OpenGl;
    QTest::newRow("NVIDIA GPU") << "" << true << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << Path::OpenGl;
    // Contains "LLVM 15.0.6" just like the llvmpipe row, yet is a real GPU: the word LLVM alone
    // must not select software.
    QTest::newRow("AMD GPU") << "" << true << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)" << Path::OpenGl;
    QTest::newRow("VMware's GPU passthrough") << "" << true << "SVGA3D; build: RELEASE;  LLVM;" << Path::OpenGl;
    // Here the renderer column is ignored: renderPath() passes nullopt, which is not the same as a
    // context with an empty renderer name.
    QTest::newRow("no GL context at all") << "" << false << "" << Path::Software;
    QTest::newRow("gl asked on llvmpipe") << "gl" << true << "llvmpipe (LLVM 15.0.6, 256 bits)" << Path::OpenGl;
    // The override counts in spite of its capitals and surrounding spaces, and wins over the GPU's
    // name.
    QTest::newRow("sw asked on a GPU") << " SW " << true << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << Path::Software;
    // An override that is not recognised leaves the choice to the renderer name, which here is a
    // GPU.
    QTest::newRow("unknown ask is no ask") << "vulkan" << true << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << Path::OpenGl;
}

void TestPlayerVideoView::renderPath()
{
    QFETCH(QString, override);
    QFETCH(bool, hasContext);
    QFETCH(QString, renderer);
    QFETCH(PlayerVideoView::RenderPath, expected);
    const std::optional<QString> glRenderer = hasContext ? std::optional<QString>(renderer) : std::nullopt;
    QCOMPARE(PlayerVideoView::renderPathFor(override, glRenderer), expected);
}

void TestPlayerVideoView::framesAreDrawnOffTheWindowThread()
{
    RecordingRender render;
    const auto worker = render.make();
    QVERIFY(frontOf(*worker).isNull());
    // The size is in device pixels: 64x36 at a ratio of 2.0 is a picture of 32x18 in window units,
    // as checked below.
    worker->setSize(QSize(64, 36), 2.0);
    worker->request(false);
    QVERIFY(render.drawn.tryAcquire(1, kCeilingMs));
    const auto calls = render.recorded();
    QCOMPARE(calls.size(), size_t(1));
    QVERIFY(calls[0].thread != std::this_thread::get_id());
    const QImage front = frontOf(*worker);
    QCOMPARE(front.size(), QSize(64, 36));
    QCOMPARE(front.devicePixelRatio(), 2.0);
    QCOMPARE(front.deviceIndependentSize(), QSizeF(32, 18));
    QCOMPARE(front.pixel(0, 0), 0xff000001u);
    // The opposite corner from the check above, so a fill that stopped short of the last row or
    // column would show.
    QCOMPARE(front.pixel(63, 35), 0xff000001u);
}

void TestPlayerVideoView::requestsDuringARenderFoldIntoOne_data()
{
    QTest::addColumn<QList<bool>>("heldRequests");
    // The folded render is a redraw if at least one of the held requests was one, wherever it
    // stood among them.
    QTest::addColumn<bool>("foldedRedraw");
    QTest::newRow("new frames only") << QList<bool>{false, false, false, false, false} << false;
    QTest::newRow("one redraw among them") << QList<bool>{false, true, false} << true;
    QTest::newRow("one request") << QList<bool>{false} << false;
}

void TestPlayerVideoView::requestsDuringARenderFoldIntoOne()
{
    QFETCH(QList<bool>, heldRequests);
    QFETCH(bool, foldedRedraw);
    RecordingRender render;
    render.holdFirst = true;
    const auto worker = render.make();
    worker->setSize(QSize(40, 20), 1.0);
    worker->request(false);
    // Waits until the first render is inside the render function; only then do the requests below
    // surely arrive during a render.
    QVERIFY(render.entered.tryAcquire(1, kCeilingMs));
    // The window thread is not held by the render in progress: it asks again meanwhile.
    for (bool redraw : heldRequests)
        worker->request(redraw);
    // Reading the front works while a render is held, and the unfinished frame is not yet visible
    // there.
    QCOMPARE(frontOf(*worker).isNull(), true);
    render.gate.release();
    // Two frames: the held one and the single one standing for all the held requests. With five
    // held requests, that still makes three calls in total, not seven, once the last request is
    // added.
    QVERIFY(render.drawn.tryAcquire(2, kCeilingMs));
    // One more, after the folded one: the thread would reach it only after any left over.
    worker->request(false);
    QVERIFY(render.drawn.tryAcquire(1, kCeilingMs));
    const auto calls = render.recorded();
    QCOMPARE(calls.size(), size_t(3));
    QCOMPARE(calls[1].redraw, foldedRedraw);
    QCOMPARE(calls[2].redraw, false);
    QCOMPARE(frontOf(*worker).pixel(0, 0), 0xff000003u);
}

void TestPlayerVideoView::buffersAreKeptUntilTheSizeChanges()
{
    RecordingRender render;
    const auto worker = render.make();
    // Waits for each frame before asking for the next, so no requests fold and two rounds of 6
    // give exactly 12 calls. A failed QVERIFY leaves only the lambda, not the test function.
    const auto drawAt = [&](QSize size, int frames) {
        worker->setSize(size, 1.0);
        for (int i = 0; i < frames; ++i) {
            worker->request(false);
            QVERIFY(render.drawn.tryAcquire(1, kCeilingMs));
        }
    };
    drawAt(QSize(100, 50), 6);
    drawAt(QSize(81, 40), 6);
    const auto calls = render.recorded();
    QCOMPARE(calls.size(), size_t(12));
    std::set<const void *> first, second;
    for (size_t i = 0; i < calls.size(); ++i) {
        const auto &call = calls[i];
        QVERIFY2(!call.wroteIntoFront, qPrintable(QStringLiteral("render %1 wrote into the painted buffer").arg(i)));
        // Both the start of the buffer and its stride must be multiples of 64 bytes, so every row
        // begins on such a boundary.
        QCOMPARE(reinterpret_cast<quintptr>(call.pixels) % 64, quintptr(0));
        QCOMPARE(call.stride % 64, qsizetype(0));
        QVERIFY(call.stride >= call.size.width() * 4);
        (i < 6 ? first : second).insert(call.pixels);
        QCOMPARE(call.size, i < 6 ? QSize(100, 50) : QSize(81, 40));
    }
    // Two buffers that take turns, each made once for each size.
    QCOMPARE(first.size(), size_t(2));
    // The two sets are not compared with each other, since memory freed at the first size may come
    // back at the same address for the second.
    QCOMPARE(second.size(), size_t(2));
    QCOMPARE(frontOf(*worker).size(), QSize(81, 40));
}

void TestPlayerVideoView::nothingDrawnKeepsTheFrontFrame()
{
    RecordingRender render;
    const auto worker = render.make();
    worker->setSize(QSize(30, 20), 1.0);
    worker->request(false);
    QVERIFY(render.drawn.tryAcquire(1, kCeilingMs));
    render.draws = false;
    worker->request(false);
    // Two permits, because the first render's was never taken: this waits for the second render to
    // have begun and to have read `draws` as false.
    QVERIFY(render.entered.tryAcquire(2, kCeilingMs));
    render.draws = true;
    // The second render has already begun, so this request cannot fold into it and gets a third
    // call of its own.
    worker->request(true);
    QVERIFY(render.drawn.tryAcquire(1, kCeilingMs));
    QCOMPARE(render.recorded().size(), size_t(3));
    // The second render's buffer was not shown: the third frame replaced the first one.
    QCOMPARE(frontOf(*worker).pixel(0, 0), 0xff000003u);
    // Three renders but only two reports, both already acquired: a render that returns false does
    // not release `drawn`.
    QCOMPARE(render.drawn.available(), 0);
}

void TestPlayerVideoView::swapsAreReportedFromTheDrawingThread()
{
    RecordingRender render;
    const auto worker = render.make();
    worker->noteSwap();
    worker->noteSwap();
    // Two swaps noted, two reports expected: unlike render requests, they do not fold into one.
    QVERIFY(render.swapsReported.tryAcquire(2, kCeilingMs));
    QVERIFY(render.swapThread.load() != std::this_thread::get_id());
    // No size asked for yet: nothing is drawn for a swap.
    QVERIFY(render.recorded().empty());
}

void TestPlayerVideoView::nothingIsDrawnWhileHidden()
{
    RecordingRender render;
    const auto worker = render.make();
    worker->setShown(false);
    worker->setSize(QSize(64, 36), 1.0);
    worker->request(false);
    worker->request(true);
    // Checks that nothing happens, so the whole wait is spent on every good run; hence 200 ms
    // rather than the ceiling.
    QVERIFY(!render.drawn.tryAcquire(1, 200));
    QVERIFY(render.recorded().empty());
    // Shown again: what was asked for meanwhile, in one render.
    worker->setShown(true);
    QVERIFY(render.drawn.tryAcquire(1, kCeilingMs));
    const auto calls = render.recorded();
    QCOMPARE(calls.size(), size_t(1));
    // The requests made while hidden were a new frame and then a redraw, and folding keeps the
    // redraw.
    QVERIFY(calls[0].redraw);
}

void TestPlayerVideoView::framesArePutOnTheScreenByTheDrawingThread()
{
    const auto log = std::make_shared<RecordingPresenter::Log>();
    {
        // This inner scope ends the worker, and the presenter with it, before the last buffer
        // check; the log lives outside it.
        RecordingRender render;
        const auto worker = render.make(std::make_unique<RecordingPresenter>(log));
        QVERIFY(worker->presents());
        worker->setSize(QSize(64, 36), 1.0);
        // No window yet: the frame is the window thread's to paint.
        worker->request(false);
        QVERIFY(render.drawn.tryAcquire(1, kCeilingMs));
        QCOMPARE(render.presented.load(), 0);
        QVERIFY(log->puts.empty());
        QCOMPARE(render.swapsReported.available(), 0);

        SoftwareFrameWorker::Target target;
        // The recording presenter opens no window and only logs this number, which is compared
        // below.
        target.window = 42;
        target.offset = QPoint(10, 20);
        target.parts = {QRect(0, 0, 64, 30)};
        worker->setTarget(target);
        worker->request(false);
        QVERIFY(render.drawn.tryAcquire(1, kCeilingMs));
        QCOMPARE(render.presented.load(), 1);
        // Put and reported by the drawing thread, with no word from the window thread.
        QVERIFY(render.swapsReported.tryAcquire(1, kCeilingMs));
        QVERIFY(render.swapThread.load() != std::this_thread::get_id());
        // Declared after the worker, so the lock is released before the worker is destroyed at the
        // end of the scope.
        const std::lock_guard guard(log->lock);
        QCOMPARE(log->puts.size(), size_t(1));
        QVERIFY(log->puts[0].first != std::this_thread::get_id());
        QCOMPARE(log->puts[0].second.window, quint64(42));
        QCOMPARE(log->puts[0].second.offset, QPoint(10, 20));
        QCOMPARE(log->puts[0].second.parts, target.parts);
        // The same two buffers that take turns, this time from the presenter's allocate(). This
        // target has no covered parts to compose.
        QCOMPARE(log->buffers.load(), 2);
    }
    // The presenter's memory goes back to it with the worker.
    QCOMPARE(log->buffers.load(), 0);
}

void TestPlayerVideoView::aNewTargetDuringAPutSendsTheFrameAgain()
{
    const auto log = std::make_shared<RecordingPresenter::Log>();
    RecordingRender render;
    const auto worker = render.make(std::make_unique<RecordingPresenter>(log));
    worker->setSize(QSize(64, 36), 1.0);
    SoftwareFrameWorker::Target first;
    first.window = 7;
    first.parts = {QRect(0, 0, 64, 36)};
    // False when no put is under way. The call made during the held put below must return true,
    // which tells the caller that a frame may still land with the old target.
    QVERIFY(!worker->setTarget(first));
    log->hold = true;
    worker->request(false);
    QVERIFY(log->entered.tryAcquire(1, kCeilingMs));
    // The window is about to flush what lies over the picture: it does not wait for the frame
    // being put, which may land after its flush...
    SoftwareFrameWorker::Target second = first;
    second.parts = {QRect(0, 0, 64, 20)};
    QVERIFY(worker->setTarget(second));
    // Cleared only after the new target is set, so the first put cannot finish before then, and
    // cleared before the gate opens, so the second put does not wait there.
    log->hold = false;
    log->gate.release();
    QVERIFY(render.drawn.tryAcquire(1, kCeilingMs));
    // ...so the frame goes once more, with the new target, over whatever it covered.
    QVERIFY(log->entered.tryAcquire(1, kCeilingMs));
    {
        const std::lock_guard guard(log->lock);
        QCOMPARE(log->puts.size(), size_t(2));
        QCOMPARE(log->puts[1].second.parts, second.parts);
        // The same pixels went out again, without another render in between.
        QCOMPARE(log->frames[1], log->frames[0]);
    }
    // No window now: the next frame is not put anywhere (nor the last one again).
    worker->setTarget(SoftwareFrameWorker::Target());
    worker->request(false);
    QVERIFY(render.drawn.tryAcquire(1, kCeilingMs));
    // Two puts but one count: sending a frame again is not counted as another, and the frame drawn
    // without a window reports none.
    QCOMPARE(render.presented.load(), 1);
    const std::lock_guard guard(log->lock);
    QCOMPARE(log->puts.size(), size_t(2));
}

void TestPlayerVideoView::coveredPartsGetTheOverlay_data()
{
    // `over` is added to the result and `through` is the share of the frame that remains, from 0
    // (hidden) to 255 (unchanged), separately for each colour.
    QTest::addColumn<QRgb>("over");
    QTest::addColumn<QRgb>("through");
    QTest::addColumn<bool>("withOverlay");
    // The frame's pixels are 0xff000001 (the first frame drawn): blue 1, the rest 0. Each colour
    // below is checked with the frame's own value and with a frame of 200 in every colour.
    QTest::newRow("opaque") << qRgb(10, 20, 30) << qRgb(0, 0, 0) << true;
    QTest::newRow("clear") << qRgb(0, 0, 0) << qRgb(255, 255, 255) << true;
    // Over a frame of 200 in each colour this gives red 40 + 100 = 140, green 0 + 200 = 200 and
    // blue 5 + 50 = 55.
    QTest::newRow("a shade, each colour its own") << qRgb(40, 0, 5) << qRgb(128, 255, 64) << true;
    // The colours still serve the direct compose() check; only the worker's target goes without an
    // overlay.
    QTest::newRow("no overlay yet") << qRgb(10, 20, 30) << qRgb(0, 0, 0) << false;
}

void TestPlayerVideoView::coveredPartsGetTheOverlay()
{
    QFETCH(QRgb, over);
    QFETCH(QRgb, through);
    QFETCH(bool, withOverlay);
    const QSize size(64, 36);
    const auto expect = [&](QRgb frame) {
        // Adding 127 before dividing by 255 rounds to the nearest value: 200 * 128 + 127 = 25727,
        // which gives 100. The min keeps a bright overlay on a bright frame from passing 255.
        const auto one = [](int o, int t, int f) { return std::min(255, o + (f * t + 127) / 255); };
        return qRgb(one(qRed(over), qRed(through), qRed(frame)), one(qGreen(over), qGreen(through), qGreen(frame)),
                    one(qBlue(over), qBlue(through), qBlue(frame)));
    };
    // The composition itself, over a frame of another colour.
    {
        auto overlay =
            SoftwareFrameWorker::Overlay{QImage(size, QImage::Format_RGB32), QImage(size, QImage::Format_RGB32)};
        overlay.over.fill(over);
        overlay.through.fill(through);
        QImage frame(size, QImage::Format_RGB32);
        frame.fill(qRgb(200, 200, 200));
        QImage out(size, QImage::Format_RGB32);
        // A colour found in neither the frame nor the overlays, so a write outside the requested
        // rows 0 to 9 would be seen at row 20.
        out.fill(qRgb(1, 2, 3));
        SoftwareFrameWorker::compose(frame.constBits(), out.bits(), size, frame.bytesPerLine(), overlay,
                                     {QRect(0, 0, 64, 10)});
        // The mask drops the top byte, which carries no colour in Format_RGB32, so only red, green
        // and blue are compared.
        QCOMPARE(out.pixel(5, 5) & 0xffffff, expect(qRgb(200, 200, 200)) & 0xffffff);
        // Nothing outside the parts asked for.
        QCOMPARE(out.pixel(5, 20) & 0xffffff, qRgb(1, 2, 3) & 0xffffff);
    }

    const auto log = std::make_shared<RecordingPresenter::Log>();
    RecordingRender render;
    const auto worker = render.make(std::make_unique<RecordingPresenter>(log));
    worker->setSize(size, 1.0);
    SoftwareFrameWorker::Target target;
    target.window = 7;
    // Rows 10 to 35 are open and rows 0 to 9 covered: together the whole 36 rows, with no overlap.
    target.parts = {QRect(0, 10, 64, 26)};
    target.covered = {QRect(0, 0, 64, 10)};
    if (withOverlay) {
        auto overlay = std::make_shared<SoftwareFrameWorker::Overlay>();
        overlay->over = QImage(size, QImage::Format_RGB32);
        overlay->over.fill(over);
        overlay->through = QImage(size, QImage::Format_RGB32);
        overlay->through.fill(through);
        target.overlay = overlay;
    }
    worker->setTarget(target);
    worker->request(false);
    QVERIFY(render.drawn.tryAcquire(1, kCeilingMs));
    // Without an overlay the covered rows cannot be composed, so the frame is reported as put only
    // where nothing covers it.
    QCOMPARE(render.lastPut.load(),
             withOverlay ? SoftwareFrameWorker::Put::whole : SoftwareFrameWorker::Put::uncovered);
    const std::lock_guard guard(log->lock);
    QCOMPARE(log->puts.size(), size_t(1));
    // The frame as drawn for the parts nothing covers, the frame under the overlay for the rest.
    QCOMPARE(log->frames[0].pixel(5, 20), 0xff000001u);
    // The presenter gets a composed buffer only when there is an overlay; otherwise it receives
    // null, which the log keeps as a null image.
    QCOMPARE(log->composed[0].isNull(), !withOverlay);
    if (withOverlay)
        QCOMPARE(log->composed[0].pixel(5, 5) & 0xffffff, expect(0xff000001u) & 0xffffff);
}

// Runs with a QCoreApplication, so no display is needed: the tests use QImage and the worker but
// never create a window.
QTEST_GUILESS_MAIN(TestPlayerVideoView)
#include "tst_player_video_view.moc"
