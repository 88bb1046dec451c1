#include "features/player/views/player_sw_surface.h"
#include "ui/theme/app_theme.h"

#include "core/video/mpv_player.h"
#include "features/player/views/player_sw_frames.h"
#include "features/player/views/player_video_view.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>

PlayerSwSurface::PlayerSwSurface(MpvPlayer *player, PlayerVideoView *view)
    : QWidget(view), m_player(player), m_view(view)
{
    setObjectName(QStringLiteral("playerSwSurface"));
    // Every pixel is painted on each paint, the black ones included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    if (!player || !player->createSoftwareRenderContext())
        return;
    // The drawing thread ends before the render context is freed, and that before the player
    // goes (the view's release hook), so the thread may hold the player plainly.
    m_worker = std::make_unique<SoftwareFrameWorker>(
        [player](bool redraw, int width, int height, qsizetype stride, void *pixels) {
            return player->renderSoftware(width, height, stride, pixels, redraw);
        },
        [player] { player->reportSwap(); },
        // Dropped with this widget when it goes first.
        [this] { QMetaObject::invokeMethod(this, &PlayerSwSurface::onFrameDrawn, Qt::QueuedConnection); });
    connect(player, &MpvPlayer::frameReady, this, &PlayerSwSurface::onFrameReady);
}

PlayerSwSurface::~PlayerSwSurface()
{
    releaseRenderContext();
}

void PlayerSwSurface::releaseRenderContext()
{
    m_worker.reset();
    if (m_player)
        m_player->freeRenderContext();
}

void PlayerSwSurface::requestFrame(bool redraw)
{
    if (!m_worker)
        return;
    const qreal ratio = devicePixelRatioF();
    m_worker->setSize(QSize(int(width() * ratio), int(height() * ratio)), ratio);
    m_worker->request(redraw);
}

void PlayerSwSurface::onFrameReady()
{
    // Hidden, nothing is drawn; the frame of the moment is drawn once the surface is shown again.
    if (isVisible())
        requestFrame(false);
}

void PlayerSwSurface::onFrameDrawn()
{
    if (!m_worker)
        return;
    m_frameDrawn = m_frameDrawn || (m_player && m_player->fileLoaded());
    update();
}

void PlayerSwSurface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    bool painted = false;
    if (m_worker) {
        m_worker->withFront([&](const QImage &front) {
            if (front.isNull())
                return;
            if (front.deviceIndependentSize() != QSizeF(size()))
                painter.fillRect(event->rect(), AppTheme::color(AppTheme::Colors::scrim));
            painter.drawImage(QPointF(0, 0), front);
            painted = true;
        });
    }
    if (!painted)
        painter.fillRect(event->rect(), AppTheme::color(AppTheme::Colors::scrim));
    if (m_frameDrawn) {
        m_frameDrawn = false;
        m_view->noteFrameRendered();
        // The window's backing store goes to the screen once this paint ends.
        m_view->noteFrameShown();
        if (m_worker)
            m_worker->noteSwap();
    }
}

void PlayerSwSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The current frame again, at the new size.
    if (isVisible())
        requestFrame(true);
}

void PlayerSwSurface::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    requestFrame(true);
}
