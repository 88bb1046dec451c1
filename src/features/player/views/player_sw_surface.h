#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

class MpvPlayer;
class PlayerVideoView;
class SoftwareFrameWorker;

// The video view's picture where OpenGL is drawn in software: libmpv draws each frame on the CPU,
// on a thread of this widget's own, into a pixel buffer of the widget's device-pixel size, which
// this plain widget copies into the window. A frame is drawn as libmpv announces it, without
// waiting for its display time; the window thread only paints the last frame drawn (one more
// waits at most). The buffers are kept from frame to frame and made anew only when the size
// changes.
class PlayerSwSurface final : public QWidget
{
    Q_OBJECT
public:
    PlayerSwSurface(MpvPlayer *player, PlayerVideoView *view);
    ~PlayerSwSurface() override;

    // Stops the drawing thread (after a render in progress) and frees the render context.
    void releaseRenderContext();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void onFrameReady();
    void onFrameDrawn();
    // Asks the drawing thread for a frame at the current size.
    void requestFrame(bool redraw);

    QPointer<MpvPlayer> m_player;
    PlayerVideoView *m_view;
    std::unique_ptr<SoftwareFrameWorker> m_worker;
    // A frame drawn and not yet painted.
    bool m_frameDrawn = false;
};
