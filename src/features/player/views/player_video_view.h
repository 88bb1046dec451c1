#pragma once

#include "core/platform/display_keep_awake.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class MpvPlayer;
class PlayerGlSurface;
class PlayerSwSurface;

// The picture of the player: libmpv's frames drawn through the player's render context, fitted
// inside the widget or filling it (cropped), on black. It keeps the display awake while the
// player plays.
//
// The frames are drawn one of two ways, chosen when the view is made: with OpenGL into a GL
// widget where the OpenGL renderer is a GPU's, or by libmpv on the CPU into a pixel buffer that a
// plain widget paints where OpenGL itself is drawn in software (there a GL widget makes the whole
// window go through software GL on every frame). TARVIO_VIDEO_RENDER=gl or sw picks one by hand.
// Either way the render context is freed before the player: with the GL context current when the
// context goes, when the widget goes, or when the player asks first.
class PlayerVideoView final : public QWidget
{
    Q_OBJECT
public:
    enum class RenderPath { OpenGl, Software };

    explicit PlayerVideoView(MpvPlayer *player, QWidget *parent = nullptr);
    ~PlayerVideoView() override;

    // Frees the render context now (the page does this before it destroys the player).
    void releaseRenderContext();
    void setFill(bool fill);
    // The pointer stands at global (screen coordinates): an Enter or a move reported there later is
    // not a movement. The page says so when its controls hide under a resting pointer, since the
    // toolkit then tells the picture that the pointer entered it.
    void notePointerAt(const QPoint &global) { m_pointerAt = global; }

    // The path for an override ("gl", "sw"; anything else is no override) and the renderer of an
    // OpenGL context (none when no context could be made).
    static RenderPath renderPathFor(const QString &override, const std::optional<QString> &glRenderer);
    static bool isSoftwareRenderer(const QString &glRenderer);
    // This process's path: the override in TARVIO_VIDEO_RENDER, else the renderer of an OpenGL
    // context made on the first call.
    static RenderPath defaultRenderPath();

Q_SIGNALS:
    void clicked();
    // The pointer moved over the picture (or came onto it) from somewhere else.
    void pointerMoved();
    void pointerLeft();
    // The first frame with a picture was drawn.
    void firstFrameRendered();
    // A frame with a picture was drawn.
    void frameRendered();
    // A frame drawn was put on the screen.
    void frameShown();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    friend class PlayerGlSurface;
    friend class PlayerSwSurface;
    // Told by the surface: a new frame was drawn, and put on the screen.
    void noteFrameRendered();
    void noteFrameShown() { Q_EMIT frameShown(); }
    void notePointerEvent(const QPointF &global);
    static std::optional<RenderPath> overridePath(const QString &override);

    QPointer<MpvPlayer> m_player;
    DisplayAwakeHold m_awake;
    RenderPath m_path = RenderPath::OpenGl;
    PlayerGlSurface *m_gl = nullptr;
    PlayerSwSurface *m_sw = nullptr;
    bool m_fill = false;
    // Where the pointer was last seen, to tell movement from events repeated at one place.
    std::optional<QPoint> m_pointerAt;
    qint64 m_framesRendered = 0;
};
