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
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
#endif
}

} // namespace

SoftwareFrameWorker::SoftwareFrameWorker(Render render, std::function<void()> reportSwap,
                                         std::function<void(bool)> drawn, std::unique_ptr<Presenter> presenter)
    : m_render(std::move(render)), m_reportSwap(std::move(reportSwap)), m_drawn(std::move(drawn)),
      m_presenter(std::move(presenter)), m_front(std::make_unique<Buffer>()), m_back(std::make_unique<Buffer>())
{
    m_thread = std::thread([this] { run(); });
}

SoftwareFrameWorker::~SoftwareFrameWorker()
{
    {
        const std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
    freePixels(*m_front);
    freePixels(*m_back);
}

void SoftwareFrameWorker::setSize(QSize devicePixels, qreal ratio)
{
    const std::lock_guard lock(m_lock);
    m_size = devicePixels;
    m_ratio = ratio;
}

void SoftwareFrameWorker::setTarget(Target target)
{
    const std::lock_guard lock(m_presentLock);
    m_target = std::move(target);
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
        m_redraw = m_redraw || redraw;
    }
    m_wake.notify_one();
}

void SoftwareFrameWorker::noteSwap()
{
    {
        const std::lock_guard lock(m_lock);
        ++m_swaps;
    }
    m_wake.notify_one();
}

void SoftwareFrameWorker::withFront(const std::function<void(const QImage &)> &use) const
{
    const std::lock_guard lock(m_lock);
    use(m_front->image);
}

void SoftwareFrameWorker::freePixels(Buffer &buffer)
{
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
    const qsizetype stride = (qsizetype(size.width()) * 4 + kAlignment - 1) / kAlignment * kAlignment;
    if (!back.pixels || back.image.size() != size) {
        const size_t bytes = size_t(stride) * size_t(size.height());
        freePixels(back);
        if (m_presenter) {
            back.pixels = m_presenter->allocate(bytes);
            back.shared = back.pixels != nullptr;
        }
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

void SoftwareFrameWorker::run()
{
    yieldOnWakeUp();
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || (m_requested && m_shown) || m_swaps > 0; });
        if (m_stop)
            return;
        const int swaps = std::exchange(m_swaps, 0);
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
        if (!drawn) {
            lock.lock();
            continue;
        }
        bool presented = false;
        if (m_back->shared) {
            const std::lock_guard present(m_presentLock);
            if (m_target.window != 0) {
                const Buffer &back = *m_back;
                presented = m_presenter->present(back.pixels, back.image.size(), back.image.bytesPerLine(), m_target);
            }
        }
        if (presented)
            m_reportSwap();
        lock.lock();
        std::swap(m_front, m_back);
        lock.unlock();
        m_drawn(presented);
        lock.lock();
    }
}
