#include "features/player/views/player_sw_surface.h"
#include "ui/theme/app_theme.h"

#include "core/video/mpv_player.h"
#include "features/player/views/player_sw_frames.h"
#include "features/player/views/player_video_view.h"
#include "features/player/views/player_x11_presenter.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <cmath>

namespace {

// The device pixels wholly inside a rectangle of widget pixels: what the window paints around
// them covers the pixels they share with their neighbours.
QRect innerDevicePixels(const QRect &r, qreal ratio)
{
    if (ratio == 1.0)
        return r;
    const int left = int(std::ceil(r.left() * ratio));
    const int top = int(std::ceil(r.top() * ratio));
    const int right = int(std::floor((r.left() + r.width()) * ratio));
    const int bottom = int(std::floor((r.top() + r.height()) * ratio));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

PlayerSwSurface::PlayerSwSurface(MpvPlayer *player, PlayerVideoView *view)
    : QWidget(view), m_player(player), m_view(view)
{
    setObjectName(QStringLiteral("playerSwSurface"));
    // Every pixel is painted on each paint, the black ones included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    if (!player)
        return;
    // The render context is freed before the drawing thread ends, and that before the player goes
    // (the view's release hook), so the thread may hold the player plainly.
    m_worker = std::make_unique<SoftwareFrameWorker>(
        [player](bool redraw, int width, int height, qsizetype stride, void *pixels) {
            return player->renderSoftware(width, height, stride, pixels, redraw);
        },
        [player] { player->reportSwap(); },
        // Dropped with this widget when it goes first.
        [this](bool presented) {
            QMetaObject::invokeMethod(
                this, [this, presented] { onFrameDrawn(presented); }, Qt::QueuedConnection);
        },
        X11FramePresenter::create());
    SoftwareFrameWorker *worker = m_worker.get();
    if (!player->createSoftwareRenderContext([worker] { worker->request(false); }))
        m_worker.reset();
}

PlayerSwSurface::~PlayerSwSurface()
{
    releaseRenderContext();
}

void PlayerSwSurface::releaseRenderContext()
{
    // No more news of frames, no render in progress, then no thread.
    if (m_player)
        m_player->freeRenderContext();
    m_worker.reset();
}

void PlayerSwSurface::requestFrame(bool redraw)
{
    if (!m_worker)
        return;
    const qreal ratio = devicePixelRatioF();
    m_worker->setSize(QSize(int(width() * ratio), int(height() * ratio)), ratio);
    m_worker->request(redraw);
}

void PlayerSwSurface::onFrameDrawn(bool presented)
{
    if (!m_worker)
        return;
    const bool picture = m_player && m_player->fileLoaded();
    if (presented) {
        // On the screen already, but for what lies over it: that part is the window's to paint.
        updateTarget();
        if (!m_covered.isEmpty())
            update(m_covered);
        if (picture) {
            m_view->noteFrameRendered();
            m_view->noteFrameShown();
        }
        return;
    }
    m_frameDrawn = m_frameDrawn || picture;
    update();
}

void PlayerSwSurface::coverage(QRegion &covered, QRegion &shown) const
{
    const QWidget *top = window();
    const QPoint origin = mapTo(top, QPoint(0, 0));
    QRect visible(origin, size());
    QRegion over;
    // Going up from this widget: each parent clips it, and the parent's children stacked above the
    // branch that holds it are drawn over it.
    const QWidget *branch = this;
    for (const QWidget *parent = parentWidget(); parent && !branch->isWindow();
         branch = parent, parent = parent->parentWidget()) {
        const QPoint at = parent == top ? QPoint(0, 0) : parent->mapTo(top, QPoint(0, 0));
        visible &= QRect(at, parent->size());
        bool above = false;
        for (const QObject *child : parent->children()) {
            if (child == branch) {
                above = true;
                continue;
            }
            if (!above || !child->isWidgetType())
                continue;
            const auto *widget = static_cast<const QWidget *>(child);
            if (widget->isWindow() || !widget->isVisible())
                continue;
            // A masked widget (the subtitles) draws only inside its mask.
            const QRegion mask = widget->mask();
            over += (mask.isEmpty() ? QRegion(widget->geometry()) : mask.translated(widget->pos())).translated(at);
        }
    }
    covered = (over & visible).translated(-origin);
    shown = QRegion(visible.translated(-origin)) - covered;
}

void PlayerSwSurface::updateTarget()
{
    if (!m_worker || !m_worker->presents())
        return;
    SoftwareFrameWorker::Target target;
    const QWidget *top = window();
    const QWindow *handle = top->windowHandle();
    if (isVisible() && handle && handle->isExposed()) {
        QRegion shown;
        coverage(m_covered, shown);
        const qreal ratio = devicePixelRatioF();
        target.window = quint64(handle->winId());
        target.offset = (QPointF(mapTo(top, QPoint(0, 0))) * ratio).toPoint();
        for (const QRect &part : shown) {
            const QRect pixels = innerDevicePixels(part, ratio);
            if (!pixels.isEmpty())
                target.parts.append(pixels);
        }
    } else {
        m_covered = QRegion();
    }
    m_worker->setTarget(std::move(target));
}

bool PlayerSwSurface::eventFilter(QObject *watched, QEvent *event)
{
    // Before the window paints and flushes: what covers the picture may have changed, and a frame
    // the drawing thread puts there must not land over what the window is about to show.
    if (event->type() == QEvent::UpdateRequest)
        updateTarget();
    return QWidget::eventFilter(watched, event);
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
    if (m_worker && m_worker->presents()) {
        // The window's repaints come to its widget or to its native window.
        QWidget *top = window();
        QWindow *handle = top->windowHandle();
        if (m_watchedWindow != top || m_watchedHandle != handle) {
            for (QObject *watched : {static_cast<QObject *>(m_watchedWindow), static_cast<QObject *>(m_watchedHandle)})
                if (watched)
                    watched->removeEventFilter(this);
            m_watchedWindow = top;
            m_watchedHandle = handle;
            top->installEventFilter(this);
            if (handle)
                handle->installEventFilter(this);
        }
    }
    updateTarget();
    if (m_worker)
        m_worker->setShown(true);
    requestFrame(true);
}

void PlayerSwSurface::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden, nothing is drawn, and nothing goes on the screen from here (a frame on its way
    // there first); the frame of the moment is drawn once the surface is shown again.
    if (m_worker)
        m_worker->setShown(false);
    updateTarget();
}
