#include "features/player/views/player_video_view.h"

#include "core/async/detached.h"
#include "core/video/mpv_player.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

PlayerVideoView::PlayerVideoView(MpvPlayer *player, QWidget *parent)
    : QOpenGLWidget(parent), m_player(player), m_awake(QStringLiteral("Playing video"))
{
    setObjectName(QStringLiteral("playerVideoView"));
    setMouseTracking(true);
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
    connect(player, &MpvPlayer::playingChanged, this, [this](bool playing) { m_awake.setHeld(playing); });
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (m_player)
            m_player->reportSwap();
    });
    const QPointer<PlayerVideoView> self(this);
    player->setRenderReleaseHook([self] {
        if (self)
            self->releaseRenderContext();
    });
}

PlayerVideoView::~PlayerVideoView()
{
    releaseRenderContext();
    // The base class destroys the context after this object's members are gone: it must not call
    // back into them.
    if (QOpenGLContext *gl = context())
        disconnect(gl, nullptr, this, nullptr);
}

void PlayerVideoView::releaseRenderContext()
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

void PlayerVideoView::setFill(bool fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    // Filling crops the picture to the widget's shape; fitting shows all of it.
    if (m_player)
        Detached::run(this, m_player->setProperty("panscan", fill ? 1.0 : 0.0));
}

void PlayerVideoView::initializeGL()
{
    // The context may be replaced (the widget moved to another window): free with the old one.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &PlayerVideoView::releaseRenderContext,
            Qt::DirectConnection);
    if (m_player && !m_player->createRenderContext(&procAddress, nullptr))
        m_renderFailed = true;
}

void PlayerVideoView::paintGL()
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
        if (m_framesRendered++ == 0)
            Q_EMIT firstFrameRendered();
    }
}

void PlayerVideoView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
    QOpenGLWidget::mouseReleaseEvent(event);
}

void PlayerVideoView::mouseMoveEvent(QMouseEvent *event)
{
    Q_EMIT pointerMoved();
    QOpenGLWidget::mouseMoveEvent(event);
}

void PlayerVideoView::enterEvent(QEnterEvent *event)
{
    Q_EMIT pointerMoved();
    QOpenGLWidget::enterEvent(event);
}

void PlayerVideoView::leaveEvent(QEvent *event)
{
    Q_EMIT pointerLeft();
    QOpenGLWidget::leaveEvent(event);
}
