#pragma once

#include "core/platform/display_keep_awake.h"

#include <QOpenGLWidget>
#include <QPointer>

class MpvPlayer;

// The picture of the player: libmpv's frames rendered into this widget's framebuffer through the
// player's render context, fitted inside the widget or filling it (cropped), on black. It keeps
// the display awake while the player plays. The render context is freed with this widget's GL
// context current: when the context goes, when the widget goes, or when the player asks first.
class PlayerVideoView final : public QOpenGLWidget
{
    Q_OBJECT
public:
    explicit PlayerVideoView(MpvPlayer *player, QWidget *parent = nullptr);
    ~PlayerVideoView() override;

    // Frees the render context now (the page does this before it destroys the player).
    void releaseRenderContext();
    void setFill(bool fill);
    bool fill() const { return m_fill; }
    // Frames drawn so far (tests and measurements).
    qint64 framesRendered() const { return m_framesRendered; }
    bool keepsDisplayAwake() const { return m_awake.held(); }

Q_SIGNALS:
    void clicked();
    void pointerMoved();
    void pointerLeft();
    // The first frame with a picture was drawn.
    void firstFrameRendered();

protected:
    void initializeGL() override;
    void paintGL() override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPointer<MpvPlayer> m_player;
    DisplayAwakeHold m_awake;
    bool m_fill = false;
    bool m_renderFailed = false;
    qint64 m_framesRendered = 0;
    bool m_frameWaiting = false;
};
