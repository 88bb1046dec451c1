#pragma once

#include <QImage>
#include <QSize>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The software video path's drawing thread and its two pixel buffers. The window thread asks for
// frames; the thread draws each into the back buffer and, once drawn, makes it the front one,
// which the window thread paints. A render in progress never holds the window thread: it waits at
// most for the exchange of the two buffers. Requests made while a frame is drawn are folded into
// one next render. A buffer is made anew only when the size asked for changes.
class SoftwareFrameWorker
{
public:
    // Draws into `pixels` (`stride` bytes a line, 64-byte aligned); `redraw`: the current frame
    // even when there is no new one. True when something was drawn. Runs on the drawing thread.
    using Render = std::function<bool(bool redraw, int width, int height, qsizetype stride, void *pixels)>;

    // `reportSwap` runs on the drawing thread after a frame was put on the screen; `drawn` on the
    // drawing thread after a new front buffer is in place.
    SoftwareFrameWorker(Render render, std::function<void()> reportSwap, std::function<void()> drawn);
    // Waits for a render in progress.
    ~SoftwareFrameWorker();

    // The size to draw at, in device pixels, and their ratio to the widget's.
    void setSize(QSize devicePixels, qreal ratio);
    // A frame to draw: a new one when libmpv has one, or with `redraw` the current one again.
    void request(bool redraw);
    // The front buffer was put on the screen.
    void noteSwap();
    // Runs `use` with the front buffer (a null image before the first frame), which is not
    // replaced meanwhile.
    void withFront(const std::function<void(const QImage &)> &use) const;

private:
    struct FreeAligned
    {
        void operator()(uchar *p) const { std::free(p); }
    };
    struct Buffer
    {
        std::unique_ptr<uchar, FreeAligned> pixels;
        QImage image; // over pixels
    };

    void run();
    bool ensureBack(QSize size, qreal ratio);

    Render m_render;
    std::function<void()> m_reportSwap;
    std::function<void()> m_drawn;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    // Under m_lock:
    bool m_stop = false;
    bool m_requested = false;
    bool m_redraw = false;
    int m_swaps = 0;
    QSize m_size;
    qreal m_ratio = 1;
    std::unique_ptr<Buffer> m_front; // exchanged under m_lock; read by the window thread
    // The drawing thread's alone.
    std::unique_ptr<Buffer> m_back;

    std::thread m_thread;
};
