#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdlib>
#include <memory>

class MpvPlayer;
class PlayerVideoView;

// The video view's picture where OpenGL is drawn in software: libmpv draws each frame on the CPU
// into one pixel buffer of the widget's device-pixel size, which this plain widget copies into the
// window. A frame is drawn as libmpv announces it, without waiting for its display time, so the
// window thread is held for the drawing alone; the next frame overwrites it (one waits at most).
// The buffer is kept from frame to frame and made anew only when the size changes.
class PlayerSwSurface final : public QWidget
{
    Q_OBJECT
public:
    PlayerSwSurface(MpvPlayer *player, PlayerVideoView *view);
    ~PlayerSwSurface() override;

    void releaseRenderContext();
    // A copy of the picture as last drawn.
    QImage picture() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct FreeAligned
    {
        void operator()(uchar *p) const { std::free(p); }
    };

    void onFrameReady();
    // Draws the current frame into the buffer; false when nothing was drawn.
    bool renderFrame();

    QPointer<MpvPlayer> m_player;
    PlayerVideoView *m_view;
    std::unique_ptr<uchar, FreeAligned> m_pixels;
    QImage m_image; // over m_pixels
    // A frame drawn and not yet painted, and a frame announced while hidden.
    bool m_frameDrawn = false;
    bool m_frameWaiting = false;
};
