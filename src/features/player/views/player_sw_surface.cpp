#include "features/player/views/player_sw_surface.h"

#include "core/video/mpv_player.h"
#include "features/player/views/player_video_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <cstring>

namespace {

// libmpv's fast paths want lines and buffer on 64-byte boundaries.
constexpr qsizetype kAlignment = 64;

} // namespace

PlayerSwSurface::PlayerSwSurface(MpvPlayer *player, PlayerVideoView *view)
    : QWidget(view), m_player(player), m_view(view)
{
    setObjectName(QStringLiteral("playerSwSurface"));
    // Every pixel is painted on each paint, the black ones included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    if (!player || !player->createSoftwareRenderContext())
        return;
    connect(player, &MpvPlayer::frameReady, this, &PlayerSwSurface::onFrameReady);
}

PlayerSwSurface::~PlayerSwSurface()
{
    releaseRenderContext();
}

void PlayerSwSurface::releaseRenderContext()
{
    if (m_player)
        m_player->freeRenderContext();
}

QImage PlayerSwSurface::picture() const
{
    return m_image.copy();
}

void PlayerSwSurface::onFrameReady()
{
    // Hidden, the frame waits until the surface is shown again.
    if (!isVisible()) {
        m_frameWaiting = true;
        return;
    }
    if (renderFrame()) {
        m_frameDrawn = m_frameDrawn || m_player->fileLoaded();
        update();
    }
}

bool PlayerSwSurface::renderFrame()
{
    if (!m_player || !m_player->hasRenderContext())
        return false;
    const qreal ratio = devicePixelRatioF();
    const int width = int(this->width() * ratio);
    const int height = int(this->height() * ratio);
    if (width <= 0 || height <= 0)
        return false;
    if (m_image.width() != width || m_image.height() != height) {
        const qsizetype stride = (qsizetype(width) * 4 + kAlignment - 1) / kAlignment * kAlignment;
        const size_t bytes = size_t(stride) * size_t(height);
        m_image = QImage();
        m_pixels.reset(static_cast<uchar *>(std::aligned_alloc(kAlignment, bytes)));
        if (!m_pixels)
            return false;
        std::memset(m_pixels.get(), 0, bytes);
        m_image = QImage(m_pixels.get(), width, height, stride, QImage::Format_RGB32);
    }
    m_image.setDevicePixelRatio(ratio);
    return m_player->renderSoftware(width, height, m_image.bytesPerLine(), m_pixels.get());
}

void PlayerSwSurface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (m_image.isNull() || m_image.deviceIndependentSize() != QSizeF(size()))
        painter.fillRect(event->rect(), Qt::black);
    if (!m_image.isNull())
        painter.drawImage(QPointF(0, 0), m_image);
    if (m_frameDrawn) {
        m_frameDrawn = false;
        m_view->noteFrameRendered();
        // The window's backing store goes to the screen once this paint ends.
        m_view->noteFrameShown();
        if (m_player)
            m_player->reportSwap();
    }
}

void PlayerSwSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The current frame again, at the new size.
    if (isVisible() && renderFrame())
        update();
}

void PlayerSwSurface::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_frameWaiting) {
        m_frameWaiting = false;
        onFrameReady();
    } else if (renderFrame()) {
        update();
    }
}
