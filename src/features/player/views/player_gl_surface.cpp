#include "features/player/views/player_gl_surface.h"

#include "core/video/mpv_player.h"
#include "features/player/views/player_video_view.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

PlayerGlSurface::PlayerGlSurface(MpvPlayer *player, PlayerVideoView *view)
    : QOpenGLWidget(view), m_player(player), m_view(view)
{
    setObjectName(QStringLiteral("playerGlSurface"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // libmpv draws every pixel of the framebuffer on each frame (black bars included): the clear
    // the widget would do before each paint is work thrown away.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    if (!player)
        return;
    connect(player, &MpvPlayer::frameReady, this, [this] {
        m_frameWaiting = true;
        update();
    });
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (m_swapShowsFrame) {
            m_swapShowsFrame = false;
            m_view->noteFrameShown();
        }
        if (m_player)
            m_player->reportSwap();
    });
}

PlayerGlSurface::~PlayerGlSurface()
{
    releaseRenderContext();
    // The base class destroys the context after this object's members are gone: it must not call
    // back into them.
    if (QOpenGLContext *gl = context())
        disconnect(gl, nullptr, this, nullptr);
}

void PlayerGlSurface::releaseRenderContext()
{
    if (!m_player || !m_player->hasRenderContext())
        return;
    if (context()) {
        makeCurrent();
        m_player->freeRenderContext();
        doneCurrent();
    } else {
        m_player->freeRenderContext();
    }
}

void PlayerGlSurface::initializeGL()
{
    // The context may be replaced (the widget moved to another window): free with the old one.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &PlayerGlSurface::releaseRenderContext,
            Qt::DirectConnection);
    if (m_player)
        m_player->createRenderContext(&procAddress, nullptr);
}

void PlayerGlSurface::paintGL()
{
    const qreal ratio = devicePixelRatioF();
    const int width = int(this->width() * ratio);
    const int height = int(this->height() * ratio);
    if (!m_player || !m_player->hasRenderContext()) {
        QOpenGLFunctions *gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    m_player->render(int(defaultFramebufferObject()), width, height);
    if (m_frameWaiting && m_player->fileLoaded()) {
        m_frameWaiting = false;
        m_swapShowsFrame = true;
        m_view->noteFrameRendered();
    }
}
