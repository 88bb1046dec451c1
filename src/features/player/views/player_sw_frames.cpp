#include "features/player/views/player_sw_frames.h"

#include <cstring>
#include <utility>

namespace {

// libmpv's fast paths want lines and buffer on 64-byte boundaries.
constexpr qsizetype kAlignment = 64;

} // namespace

SoftwareFrameWorker::SoftwareFrameWorker(Render render, std::function<void()> reportSwap, std::function<void()> drawn)
    : m_render(std::move(render)), m_reportSwap(std::move(reportSwap)), m_drawn(std::move(drawn)),
      m_front(std::make_unique<Buffer>()), m_back(std::make_unique<Buffer>())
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
}

void SoftwareFrameWorker::setSize(QSize devicePixels, qreal ratio)
{
    const std::lock_guard lock(m_lock);
    m_size = devicePixels;
    m_ratio = ratio;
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

bool SoftwareFrameWorker::ensureBack(QSize size, qreal ratio)
{
    Buffer &back = *m_back;
    if (back.pixels && back.image.size() == size && back.image.devicePixelRatio() == ratio)
        return true;
    const qsizetype stride = (qsizetype(size.width()) * 4 + kAlignment - 1) / kAlignment * kAlignment;
    if (!back.pixels || back.image.size() != size) {
        const size_t bytes = size_t(stride) * size_t(size.height());
        back.image = QImage();
        back.pixels.reset(static_cast<uchar *>(std::aligned_alloc(kAlignment, bytes)));
        if (!back.pixels)
            return false;
        std::memset(back.pixels.get(), 0, bytes);
    }
    // A new image over the same pixels when only the ratio changed (never a copy of them).
    back.image = QImage(back.pixels.get(), size.width(), size.height(), stride, QImage::Format_RGB32);
    back.image.setDevicePixelRatio(ratio);
    return true;
}

void SoftwareFrameWorker::run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_requested || m_swaps > 0; });
        if (m_stop)
            return;
        const int swaps = std::exchange(m_swaps, 0);
        const bool requested = std::exchange(m_requested, false);
        const bool redraw = std::exchange(m_redraw, false);
        const QSize size = m_size;
        const qreal ratio = m_ratio;
        lock.unlock();

        for (int i = 0; i < swaps; ++i)
            m_reportSwap();
        bool drawn = false;
        if (requested && !size.isEmpty() && ensureBack(size, ratio)) {
            Buffer &back = *m_back;
            drawn = m_render(redraw, size.width(), size.height(), back.image.bytesPerLine(), back.pixels.get());
        }

        lock.lock();
        if (drawn) {
            std::swap(m_front, m_back);
            lock.unlock();
            m_drawn();
            lock.lock();
        }
    }
}
