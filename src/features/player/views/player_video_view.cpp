#include "features/player/views/player_video_view.h"

#include "core/async/guarded.h"
#include "core/async/detached.h"
#include "core/video/mpv_player.h"
#include "features/player/views/player_gl_surface.h"
#include "features/player/views/player_sw_surface.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QRegularExpression>

namespace {
Q_LOGGING_CATEGORY(lcVideoView, "tarvio.player.video")

// Crops the picture to the view's shape (1) or shows all of it (0). A player that went away or
// plays nothing meanwhile leaves nothing to crop.
QCoro::Task<> applyPanscan(MpvPlayer *player, double panscan)
{
    try {
        co_await player->setProperty("panscan", panscan);
    } catch (const MpvError &) {
    }
}

// The renderer of a GL context made for the question; none when the platform gives no context.
std::optional<QString> probeGlRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return std::nullopt;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return std::nullopt;
    const auto *renderer = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QString out = renderer ? QString::fromLatin1(renderer) : QString();
    context.doneCurrent();
    return out;
}

} // namespace

bool PlayerVideoView::isSoftwareRenderer(const QString &glRenderer)
{
    // Mesa's (also behind Windows' fallback opengl32), Windows' WARP and its GDI implementation.
    static const QRegularExpression software(
        QStringLiteral("llvmpipe|softpipe|swrast|microsoft basic render driver|\\bwarp\\b|gdi generic"),
        QRegularExpression::CaseInsensitiveOption);
    return software.match(glRenderer).hasMatch();
}

std::optional<PlayerVideoView::RenderPath> PlayerVideoView::overridePath(const QString &override)
{
    const QString chosen = override.trimmed().toLower();
    if (chosen == u"gl")
        return RenderPath::OpenGl;
    if (chosen == u"sw")
        return RenderPath::Software;
    return std::nullopt;
}

PlayerVideoView::RenderPath PlayerVideoView::renderPathFor(const QString &override,
                                                           const std::optional<QString> &glRenderer)
{
    if (const std::optional<RenderPath> chosen = overridePath(override))
        return *chosen;
    return !glRenderer || isSoftwareRenderer(*glRenderer) ? RenderPath::Software : RenderPath::OpenGl;
}

PlayerVideoView::RenderPath PlayerVideoView::defaultRenderPath()
{
    const QString override = qEnvironmentVariable("TARVIO_VIDEO_RENDER");
    if (const std::optional<RenderPath> chosen = overridePath(override))
        return *chosen;
    static const std::optional<QString> renderer = [] {
        std::optional<QString> found = probeGlRenderer();
        qCInfo(lcVideoView) << "OpenGL renderer:" << found.value_or(QStringLiteral("(none)"));
        return found;
    }();
    return renderPathFor(override, renderer);
}

PlayerVideoView::PlayerVideoView(MpvPlayer *player, QWidget *parent)
    : QWidget(parent), m_player(player), m_awake(QStringLiteral("Playing video")), m_path(defaultRenderPath())
{
    setObjectName(QStringLiteral("playerVideoView"));
    setMouseTracking(true);
    // The surface covers all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    QWidget *surface = nullptr;
    if (m_path == RenderPath::OpenGl)
        surface = m_gl = new PlayerGlSurface(player, this);
    else
        surface = m_sw = new PlayerSwSurface(player, this);
    // The pointer is this view's business, not the surface's.
    surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!player)
        return;
    connect(player, &MpvPlayer::playingChanged, this, [this](bool playing) { m_awake.setHeld(playing); });
    const Guarded self(this);
    player->setRenderReleaseHook([self] {
        if (self)
            self->releaseRenderContext();
    });
}

PlayerVideoView::~PlayerVideoView()
{
    releaseRenderContext();
}

void PlayerVideoView::releaseRenderContext()
{
    if (m_gl)
        m_gl->releaseRenderContext();
    if (m_sw)
        m_sw->releaseRenderContext();
}

void PlayerVideoView::setFill(bool fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    // Filling crops the picture to the widget's shape; fitting shows all of it.
    if (m_player)
        Detached::run(this, applyPanscan(m_player, fill ? 1.0 : 0.0));
}

void PlayerVideoView::noteFrameRendered()
{
    if (m_framesRendered++ == 0)
        Q_EMIT firstFrameRendered();
    Q_EMIT frameRendered();
}

void PlayerVideoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (QWidget *surface : {static_cast<QWidget *>(m_gl), static_cast<QWidget *>(m_sw)})
        if (surface)
            surface->setGeometry(rect());
}

void PlayerVideoView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

void PlayerVideoView::notePointerEvent(const QPointF &global)
{
    // Only a pointer at a new place has moved: the toolkit sends an Enter (and may send a move) when
    // what lay over the picture hides under a pointer that stays still.
    const QPoint at = global.toPoint();
    if (m_pointerAt == at)
        return;
    m_pointerAt = at;
    Q_EMIT pointerMoved();
}

void PlayerVideoView::mouseMoveEvent(QMouseEvent *event)
{
    notePointerEvent(event->globalPosition());
    QWidget::mouseMoveEvent(event);
}

void PlayerVideoView::enterEvent(QEnterEvent *event)
{
    notePointerEvent(event->globalPosition());
    QWidget::enterEvent(event);
}

void PlayerVideoView::leaveEvent(QEvent *event)
{
    Q_EMIT pointerLeft();
    QWidget::leaveEvent(event);
}
