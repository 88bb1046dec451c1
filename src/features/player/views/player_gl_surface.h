#pragma once

#include <QOpenGLWidget>
#include <QPointer>

class MpvPlayer;
class PlayerVideoView;

// The video view's picture where OpenGL runs on a GPU: libmpv renders each frame into this
// widget's framebuffer through the player's OpenGL render context.
class PlayerGlSurface final : public QOpenGLWidget
{
    Q_OBJECT
public:
    PlayerGlSurface(MpvPlayer *player, PlayerVideoView *view);
    ~PlayerGlSurface() override;

    // Frees the render context with this widget's GL context current.
    void releaseRenderContext();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    QPointer<MpvPlayer> m_player;
    PlayerVideoView *m_view;
    bool m_frameWaiting = false;
    // The last paint drew a new frame: the next swap shows it.
    bool m_swapShowsFrame = false;
};
