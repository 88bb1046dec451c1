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
// says: the parts of the frame that nothing else in the window covers as they are, and the parts
// that widgets lie over with a picture of what those widgets draw laid over them, so that the
// window thread paints only when what lies over the picture changes. The thread runs at the batch
// policy where there is one: waking it never pre-empts the window thread.
class SoftwareFrameWorker
{
public:
    struct Overlay;
    // Lays `overlay` over the `parts` of `frame` into `out` (both of `size`, lines of `stride`
    // bytes, 32-bit pixels; the overlay at least as large).
    static void compose(const uchar *frame, uchar *out, QSize size, qsizetype stride, const Overlay &overlay,
                        const QList<QRect> &parts);

public:
    // Draws into `pixels` (`stride` bytes a line, 64-byte aligned); `redraw`: the current frame
    // even when there is no new one. True when something was drawn. Runs on the drawing thread.
    using Render = std::function<bool(bool redraw, int width, int height, qsizetype stride, void *pixels)>;

    // What the window's widgets draw over the picture, as large as the frame: `over` is what they
    // make of a black picture, `through` (per colour) how much of the picture beneath shows
    // through them, 0 to 255. A pixel of the frame f becomes over + f * through / 255.
    struct Overlay
    {
        QImage over;
        QImage through;
    };

    // Where a frame goes on the screen: a native window, the frame's place in it and the parts of
    // the frame to put there as they are, in device pixels; and the parts to put with `overlay`
    // laid over them. No window: the window thread paints the frame.
    struct Target
    {
        quint64 window = 0;
        QPoint offset;
        QList<QRect> parts;
        QList<QRect> covered;
        std::shared_ptr<const Overlay> overlay;
        bool operator==(const Target &) const = default;
    };

    // How much of a frame the drawing thread put on the screen.
    enum class Put { none, uncovered, whole };

    // Puts frames on the screen from the drawing thread, out of memory of its own making. Used on
    // the drawing thread only, and made and destroyed with the worker.
    class Presenter
    {
    public:
        virtual ~Presenter() = default;
        // Memory for a frame of `bytes` that present() can show (null when it has none).
        virtual uchar *allocate(size_t bytes) = 0;
        virtual void release(uchar *pixels) = 0;
        // Puts `target.parts` of the frame in `pixels` and `target.covered` of the frame in
        // `composed` (either may be null; both allocated here) on the screen and returns once the
        // screen has taken them, so that the memory may be drawn into again; false when nothing
        // could be put there.
        virtual bool present(const uchar *pixels, const uchar *composed, QSize size, qsizetype stride,
                             const Target &target) = 0;
    };

    // `reportSwap` runs on the drawing thread after a frame was put on the screen; `drawn` on the
    // drawing thread after a new front buffer is in place, with how much of it the thread put on
    // the screen.
    SoftwareFrameWorker(Render render, std::function<void()> reportSwap, std::function<void(Put put)> drawn,
                        std::unique_ptr<Presenter> presenter = nullptr);
    // Waits for a render in progress.
    ~SoftwareFrameWorker();

    bool presents() const { return m_presenter != nullptr; }
    // The size to draw at, in device pixels, and their ratio to the widget's.
    void setSize(QSize devicePixels, qreal ratio);
    // Where the frames go from now on, without waiting for a frame being put on the screen: true
    // when one was, which may then land after what the window thread flushes next (the thread
    // puts the front buffer again once it is there, but for the covered parts that have no
    // overlay in the new target).
    bool setTarget(Target target);
    // No frame is being composed with an overlay older than the last target's: the window thread
    // may change what the last target has no overlay for.
    bool overlayFree() const;
    // While not shown (at first), frames asked for wait to be drawn until it is again.
    void setShown(bool shown);
    // A frame to draw: a new one when libmpv has one, or with `redraw` the current one again. Any
    // thread.
    void request(bool redraw);
    // The front buffer was put on the screen (by the window thread).
    void noteSwap();
    // Puts the front buffer on the screen again with the last target (whose overlay has changed
    // since it was put).
    void putAgain();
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
    // The buffer the covered parts are composed in, of the back buffer's size.
    uchar *composedPixels(const Buffer &like);
    // Puts the frame with the last target, adopted first.
    Put present(const Buffer &frame);
    void freePixels(Buffer &buffer);

    Render m_render;
    std::function<void()> m_reportSwap;
    std::function<void(Put)> m_drawn;
    std::unique_ptr<Presenter> m_presenter;

    // The target a frame is put with: the drawing thread's own copy of the last one.
    Target m_target;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    // Under m_lock:
    Target m_nextTarget;
    quint64 m_targets = 0; // targets set so far; the last one's number
    quint64 m_adopted = 0; // the number of the target in m_target
    quint64 m_composing = 0; // the target a frame is being composed with (0: none)
    bool m_presenting = false;
    bool m_stop = false;
    bool m_requested = false;
    bool m_shown = false;
    bool m_redraw = false;
    bool m_putAgain = false;
    int m_swaps = 0;
    QSize m_size;
    qreal m_ratio = 1;
    std::unique_ptr<Buffer> m_front; // exchanged under m_lock; read by the window thread
    // The drawing thread's alone.
    std::unique_ptr<Buffer> m_back;
    Buffer m_composed;

    std::thread m_thread;
};
