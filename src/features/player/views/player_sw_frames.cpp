/*
 * Renders video frames in software on a thread of its own and, given a presenter, puts them on the
 * screen from there. The setters leave flags, counts or values under m_lock, and run() takes them,
 * renders into the back buffer, hands it to present() and then exchanges it with the front one.
 * Rendering, composing and presenting happen with the lock released, which works because only the
 * drawing thread exchanges the buffers. Targets are numbered, so both sides can tell whether the
 * one in use is still the last one set.
 */
#include "features/player/views/player_sw_frames.h"

#include <cstring>
#include <utility>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

namespace {

// libmpv's fast paths want lines and buffer on 64-byte boundaries.
constexpr qsizetype kAlignment = 64;

// A thread that draws frames for the screen is busy for the most part of each frame: its wake-up
// must not take the processor from the window thread that woke it (nor from libmpv's), only the
// next turn of the scheduler does.
void yieldOnWakeUp()
{
#ifdef __linux__
    // SCHED_BATCH demands priority 0, hence the zeroed param. The result is ignored: if refused,
    // the thread keeps the policy it had.
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
#endif
}

} // namespace

SoftwareFrameWorker::SoftwareFrameWorker(Render render, std::function<void()> reportSwap,
                                         std::function<void(Put)> drawn, std::unique_ptr<Presenter> presenter)
    : m_render(std::move(render)), m_reportSwap(std::move(reportSwap)), m_drawn(std::move(drawn)),
      m_presenter(std::move(presenter)), m_front(std::make_unique<Buffer>()), m_back(std::make_unique<Buffer>())
{
    // Started in the body, once the members run() uses are initialised.
    m_thread = std::thread([this] { run(); });
}

SoftwareFrameWorker::~SoftwareFrameWorker()
{
    {
        const std::lock_guard lock(m_lock);
        m_stop = true;
    }
    // The thread sees m_stop only at its next wait, so a frame under way is finished first,
    // callbacks included. The pixels are freed after the join, while m_presenter still exists to
    // take its own back.
    m_wake.notify_one();
    m_thread.join();
    freePixels(*m_front);
    freePixels(*m_back);
    freePixels(m_composed);
}

void SoftwareFrameWorker::compose(const uchar *frame, uchar *out, QSize size, qsizetype stride, const Overlay &overlay,
                                  const QList<QRect> &parts)
{
    // Clipping to both overlay images keeps the reads inside them; a null image leaves nothing to
    // compose. Outside the parts, `out` keeps whatever it held.
    const QRect bounds = QRect(QPoint(0, 0), size) & overlay.over.rect() & overlay.through.rect();
    const qsizetype overStride = overlay.over.bytesPerLine();
    const qsizetype throughStride = overlay.through.bytesPerLine();
    const uchar *over = overlay.over.constBits();
    const uchar *through = overlay.through.constBits();
    for (const QRect &part : parts) {
        const QRect r = part & bounds;
        if (r.isEmpty())
            continue;
        // Byte by byte (the pad byte of each pixel too): every colour has its own share.
        const qsizetype bytes = qsizetype(r.width()) * 4;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const uchar *f = frame + y * stride + r.left() * 4;
            const uchar *o = over + y * overStride + r.left() * 4;
            const uchar *t = through + y * throughStride + r.left() * 4;
            uchar *d = out + y * stride + r.left() * 4;
            for (qsizetype i = 0; i < bytes; ++i) {
                // f * t / 255, rounded.
                const unsigned v = unsigned(f[i]) * t[i] + 128;
                // Divides by 255 without a division: f 200 and t 128 give v = 25728, then (25728 +
                // 100) >> 8 = 100; with o 30 the byte is 130. The sum can pass 255, so it is
                // capped rather than left to wrap.
                const unsigned sum = o[i] + ((v + (v >> 8)) >> 8);
                d[i] = uchar(sum > 255 ? 255 : sum);
            }
        }
    }
}

void SoftwareFrameWorker::setSize(QSize devicePixels, qreal ratio)
{
    const std::lock_guard lock(m_lock);
    m_size = devicePixels;
    m_ratio = ratio;
}

bool SoftwareFrameWorker::setTarget(Target target)
{
    const std::lock_guard lock(m_lock);
    m_nextTarget = std::move(target);
    // Counted even when the target equals the last one, so present() adopts it by number without
    // comparing contents.
    ++m_targets;
    return m_presenting;
}

bool SoftwareFrameWorker::overlayFree() const
{
    const std::lock_guard lock(m_lock);
    // While target 7 is composed and 8 has been set, this is false until composing ends.
    return m_composing == 0 || m_composing == m_targets;
}

void SoftwareFrameWorker::setShown(bool shown)
{
    {
        const std::lock_guard lock(m_lock);
        m_shown = shown;
    }
    m_wake.notify_one();
}

void SoftwareFrameWorker::request(bool redraw)
{
    {
        const std::lock_guard lock(m_lock);
        m_requested = true;
        // Sticky until a render takes it: a plain request after a redraw one must not cancel the
        // redraw.
        m_redraw = m_redraw || redraw;
    }
    m_wake.notify_one();
}

void SoftwareFrameWorker::noteSwap()
{
    {
        const std::lock_guard lock(m_lock);
        // A count, not a flag, so that two swaps before the thread wakes are both reported.
        ++m_swaps;
    }
    m_wake.notify_one();
}

void SoftwareFrameWorker::putAgain()
{
    {
        const std::lock_guard lock(m_lock);
        m_putAgain = true;
    }
    m_wake.notify_one();
}

void SoftwareFrameWorker::withFront(const std::function<void(const QImage &)> &use) const
{
    // Held for the whole of `use`, which must therefore be short and must not call back into a
    // method that takes this lock.
    const std::lock_guard lock(m_lock);
    use(m_front->image);
}

void SoftwareFrameWorker::freePixels(Buffer &buffer)
{
    // The image only wraps the pixels, so it is dropped before they are.
    buffer.image = QImage();
    if (buffer.shared)
        m_presenter->release(buffer.pixels);
    else
        std::free(buffer.pixels);
    buffer.pixels = nullptr;
    buffer.shared = false;
}

bool SoftwareFrameWorker::ensureBack(QSize size, qreal ratio)
{
    Buffer &back = *m_back;
    if (back.pixels && back.image.size() == size && back.image.devicePixelRatio() == ratio)
        return true;
    // Rounded up to a multiple of 64: a width of 1918 needs 7672 bytes and gets 7680. The total is
    // then a multiple of the alignment too, as aligned_alloc requires.
    const qsizetype stride = (qsizetype(size.width()) * 4 + kAlignment - 1) / kAlignment * kAlignment;
    if (!back.pixels || back.image.size() != size) {
        const size_t bytes = size_t(stride) * size_t(size.height());
        freePixels(back);
        if (m_presenter) {
            back.pixels = m_presenter->allocate(bytes);
            back.shared = back.pixels != nullptr;
        }
        // Heap memory leaves `shared` false, so present() declines the frame and it is left to the
        // window thread.
        if (!back.pixels)
            back.pixels = static_cast<uchar *>(std::aligned_alloc(kAlignment, bytes));
        if (!back.pixels)
            return false;
        std::memset(back.pixels, 0, bytes);
    }
    // A new image over the same pixels when only the ratio changed (never a copy of them).
    back.image = QImage(back.pixels, size.width(), size.height(), stride, QImage::Format_RGB32);
    back.image.setDevicePixelRatio(ratio);
    return true;
}

uchar *SoftwareFrameWorker::composedPixels(const Buffer &like)
{
    // Shared pixels imply a presenter, so m_presenter needs no check below.
    if (!like.shared)
        return nullptr;
    if (m_composed.pixels && m_composed.image.size() == like.image.size()
        && m_composed.image.bytesPerLine() == like.image.bytesPerLine())
        return m_composed.pixels;
    freePixels(m_composed);
    const QSize size = like.image.size();
    const qsizetype stride = like.image.bytesPerLine();
    m_composed.pixels = m_presenter->allocate(size_t(stride) * size_t(size.height()));
    if (!m_composed.pixels)
        return nullptr;
    m_composed.shared = true;
    m_composed.image = QImage(m_composed.pixels, size.width(), size.height(), stride, QImage::Format_RGB32);
    return m_composed.pixels;
}

SoftwareFrameWorker::Put SoftwareFrameWorker::present(const Buffer &frame)
{
    {
        const std::lock_guard lock(m_lock);
        // Once copied, m_target is read without the lock, as only this thread writes it.
        if (m_adopted != m_targets) {
            m_target = m_nextTarget;
            m_adopted = m_targets;
        }
        if (!frame.shared || m_target.window == 0)
            return Put::none;
        m_presenting = true;
        // Set under the same lock as the adoption, so overlayFree() cannot miss an overlay that is
        // about to be read.
        m_composing = m_target.overlay ? m_adopted : 0;
    }
    const QSize size = frame.image.size();
    const qsizetype stride = frame.image.bytesPerLine();
    uchar *composed = nullptr;
    if (!m_target.covered.isEmpty() && m_target.overlay) {
        composed = composedPixels(frame);
        if (composed)
            compose(frame.pixels, composed, size, stride, *m_target.overlay, m_target.covered);
    }
    {
        const std::lock_guard lock(m_lock);
        // Cleared before the put, so the window thread need not wait for the screen to change the
        // overlay.
        m_composing = 0;
    }
    const bool put = m_presenter->present(frame.pixels, composed, size, stride, m_target);
    const std::lock_guard lock(m_lock);
    m_presenting = false;
    // A target set meanwhile may have been followed by a flush of the window that this frame
    // then covered: the frame goes again with it.
    if (m_adopted != m_targets)
        m_putAgain = true;
    if (!put)
        return Put::none;
    return composed ? Put::whole : Put::uncovered;
}

void SoftwareFrameWorker::run()
{
    yieldOnWakeUp();
    std::unique_lock lock(m_lock);
    for (;;) {
        // Swaps are reported even while hidden; requests and repeated puts wait until shown.
        m_wake.wait(lock,
                    [this] { return m_stop || (m_requested && m_shown) || m_swaps > 0 || (m_putAgain && m_shown); });
        if (m_stop)
            return;
        // Skipped when a frame is requested, since that one goes out with the last target anyway.
        // Pending swaps stay counted for the next pass.
        if (std::exchange(m_putAgain, false) && m_shown && !m_requested) {
            // The front buffer stays in place meanwhile: only this thread exchanges the two.
            lock.unlock();
            present(*m_front);
            lock.lock();
            continue;
        }
        const int swaps = std::exchange(m_swaps, 0);
        // The order matters: while hidden, the exchange is not reached, so the request and its
        // redraw flag survive until shown.
        const bool requested = m_shown && std::exchange(m_requested, false);
        const bool redraw = requested && std::exchange(m_redraw, false);
        const QSize size = m_size;
        const qreal ratio = m_ratio;
        lock.unlock();

        for (int i = 0; i < swaps; ++i)
            m_reportSwap();
        bool drawn = false;
        if (requested && !size.isEmpty() && ensureBack(size, ratio)) {
            Buffer &back = *m_back;
            drawn = m_render(redraw, size.width(), size.height(), back.image.bytesPerLine(), back.pixels);
        }
        // Nothing new was drawn: the front buffer stays and m_drawn is not called.
        if (!drawn) {
            lock.lock();
            continue;
        }
        const Put put = present(*m_back);
        if (put != Put::none)
            m_reportSwap();
        lock.lock();
        // Only the pointers change places. The old front becomes the next back buffer and may
        // still have an earlier size, which ensureBack() checks before each render.
        std::swap(m_front, m_back);
        lock.unlock();
        // Called without the lock, so the callback may use the worker's own methods.
        m_drawn(put);
        lock.lock();
    }
}
