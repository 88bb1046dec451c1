#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The software video path's drawing thread and its two pixel buffers. Frames are asked for from
// any thread (libmpv's own announces them); the thread draws each into the back buffer and, once
// drawn, makes it the front one, which the window thread paints. A render in progress never
// holds the window thread: it waits at most for the exchange of the two buffers. Requests made
// while a frame is drawn are folded into one next render. A buffer is made anew only when the
// size asked for changes.
//
// With a presenter, the thread also puts each frame on the screen itself, where the window thread
// says (the parts of the frame that nothing else in the window covers), so that the window thread
// paints only what lies over the picture. The thread runs at the batch policy where there is one:
// waking it never pre-empts the window thread.
class SoftwareFrameWorker
{
public:
    // Draws into `pixels` (`stride` bytes a line, 64-byte aligned); `redraw`: the current frame
    // even when there is no new one. True when something was drawn. Runs on the drawing thread.
    using Render = std::function<bool(bool redraw, int width, int height, qsizetype stride, void *pixels)>;

    // Where a frame goes on the screen: a native window, the frame's place in it and the parts of
    // the frame to put there, in device pixels. No window: the window thread paints the frame.
    struct Target
    {
        quint64 window = 0;
        QPoint offset;
        QList<QRect> parts;
        bool operator==(const Target &) const = default;
    };

    // Puts frames on the screen from the drawing thread, out of memory of its own making. Used on
    // the drawing thread only, and made and destroyed with the worker.
    class Presenter
    {
    public:
        virtual ~Presenter() = default;
        // Memory for a frame of `bytes` that present() can show (null when it has none).
        virtual uchar *allocate(size_t bytes) = 0;
        virtual void release(uchar *pixels) = 0;
        // Puts `target.parts` of the frame in `pixels` (allocated here) on the screen and returns
        // once the screen has taken them, so that the memory may be drawn into again; false when
        // nothing could be put there.
        virtual bool present(const uchar *pixels, QSize size, qsizetype stride, const Target &target) = 0;
    };

    // `reportSwap` runs on the drawing thread after a frame was put on the screen; `drawn` on the
    // drawing thread after a new front buffer is in place, with whether the thread presented it.
    SoftwareFrameWorker(Render render, std::function<void()> reportSwap, std::function<void(bool presented)> drawn,
                        std::unique_ptr<Presenter> presenter = nullptr);
    // Waits for a render in progress.
    ~SoftwareFrameWorker();

    bool presents() const { return m_presenter != nullptr; }
    // The size to draw at, in device pixels, and their ratio to the widget's.
    void setSize(QSize devicePixels, qreal ratio);
    // Where the frames go from now on; returns once a frame being put on the screen is there, so
    // that what the window thread flushes next lands over it.
    void setTarget(Target target);
    // While not shown (at first), frames asked for wait to be drawn until it is again.
    void setShown(bool shown);
    // A frame to draw: a new one when libmpv has one, or with `redraw` the current one again. Any
    // thread.
    void request(bool redraw);
    // The front buffer was put on the screen (by the window thread).
    void noteSwap();
    // Runs `use` with the front buffer (a null image before the first frame), which is not
    // replaced meanwhile.
    void withFront(const std::function<void(const QImage &)> &use) const;

private:
    struct Buffer
    {
        uchar *pixels = nullptr;
        // The presenter's memory (else the heap's).
        bool shared = false;
        QImage image; // over pixels
    };

    void run();
    bool ensureBack(QSize size, qreal ratio);
    void freePixels(Buffer &buffer);

    Render m_render;
    std::function<void()> m_reportSwap;
    std::function<void(bool)> m_drawn;
    std::unique_ptr<Presenter> m_presenter;

    // Held while a frame is put on the screen and while the target changes.
    std::mutex m_presentLock;
    Target m_target; // under m_presentLock
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    // Under m_lock:
    bool m_stop = false;
    bool m_requested = false;
    bool m_shown = false;
    bool m_redraw = false;
    int m_swaps = 0;
    QSize m_size;
    qreal m_ratio = 1;
    std::unique_ptr<Buffer> m_front; // exchanged under m_lock; read by the window thread
    // The drawing thread's alone.
    std::unique_ptr<Buffer> m_back;

    std::thread m_thread;
};
