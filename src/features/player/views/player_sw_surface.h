#pragma once

#include "features/player/views/player_sw_frames.h"

#include <QColor>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <memory>
#include <optional>

class MpvPlayer;
class QWindow;
class PlayerVideoView;

// The video view's picture where OpenGL is drawn in software: libmpv draws each frame on the CPU,
// on a thread of this widget's own, into a pixel buffer of the widget's device-pixel size. A
// frame is drawn as libmpv announces it (to that thread), without waiting for its display time.
//
// On X11 with shared memory the drawing thread puts each frame on the window itself. Where
// something else of the window lies over the picture (controls, subtitles, a sheet, a notice) it
// lays a picture of what those widgets draw over the frame: the window thread paints those parts
// (with the frame under them) only when they change, draws the picture of the parts it painted
// once after that, and otherwise takes no part in a frame. Elsewhere (another platform, a remote display) this plain widget copies each
// frame into the window, the window thread painting the last frame drawn (one more waits at
// most). The buffers are kept from frame to frame and made anew only when the size changes.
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
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onFrameDrawn(SoftwareFrameWorker::Put put);
    // Asks the drawing thread for a frame at the current size.
    void requestFrame(bool redraw);
    // Tells the drawing thread where on the window its frames go now, and keeps what lies over
    // them.
    void updateTarget();
    // Hands the drawing thread the target, with the overlay where it is up to date.
    void pushTarget();
    // Draws the overlay anew where the window has painted over the picture since.
    void refreshOverlay();
    void scheduleRefresh();
    // The part of this widget that other widgets of the window cover (this widget's coordinates),
    // and of the rest what the window shows.
    void coverage(QRegion &covered, QRegion &shown) const;

    QPointer<MpvPlayer> m_player;
    PlayerVideoView *m_view;
    std::unique_ptr<SoftwareFrameWorker> m_worker;
    // The window whose repaints are watched (they may change what covers the picture).
    QPointer<QWidget> m_watchedWindow;
    QPointer<QWindow> m_watchedHandle;
    QRegion m_covered;
    SoftwareFrameWorker::Target m_target;
    // What the widgets over the picture draw, in device pixels; changed only where m_stale says,
    // which the drawing thread leaves alone.
    std::shared_ptr<SoftwareFrameWorker::Overlay> m_overlay;
    // The covered parts painted by the window since the overlay was drawn (this widget's pixels).
    QRegion m_stale;
    bool m_refreshQueued = false;
    // A frame whose covered parts the drawing thread could not put: the refresh has them put.
    bool m_coveredBehind = false;
    // While the overlay is drawn: what this widget paints in place of the frame.
    std::optional<QColor> m_overlayFill;
    // A frame drawn and not yet painted.
    bool m_frameDrawn = false;
};
