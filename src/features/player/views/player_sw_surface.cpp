#include "features/player/views/player_sw_surface.h"
#include "ui/theme/app_theme.h"

#include "core/video/mpv_player.h"
#include "features/player/views/player_sw_frames.h"
#include "features/player/views/player_video_view.h"
#include "features/player/views/player_x11_presenter.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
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
        [this](SoftwareFrameWorker::Put put) {
            QMetaObject::invokeMethod(
                this, [this, put] { onFrameDrawn(put); }, Qt::QueuedConnection);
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

void PlayerSwSurface::onFrameDrawn(SoftwareFrameWorker::Put put)
{
    if (!m_worker)
        return;
    const bool picture = m_player && m_player->fileLoaded();
    if (put != SoftwareFrameWorker::Put::none) {
        // On the screen already. Where the drawing thread had no up-to-date picture of what lies
        // over it, the refresh of that picture puts those parts; without one coming, the window
        // paints them, with the frame under them.
        if (!m_covered.isEmpty()) {
            if (m_refreshQueued)
                m_coveredBehind = true;
            else if (put == SoftwareFrameWorker::Put::uncovered)
                update(m_covered);
        }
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
    QRegion covered;
    if (isVisible() && handle && handle->isExposed()) {
        QRegion shown;
        coverage(covered, shown);
        const qreal ratio = devicePixelRatioF();
        target.window = quint64(handle->winId());
        target.offset = (QPointF(mapTo(top, QPoint(0, 0))) * ratio).toPoint();
        for (const QRect &part : shown) {
            const QRect pixels = innerDevicePixels(part, ratio);
            if (!pixels.isEmpty())
                target.parts.append(pixels);
        }
    }
    // What lies over the picture now and did not before has no picture yet.
    m_stale += covered - m_covered;
    m_covered = covered;
    m_target = std::move(target);
    pushTarget();
    scheduleRefresh();
}

void PlayerSwSurface::scheduleRefresh()
{
    if (m_refreshQueued || (m_stale & m_covered).isEmpty())
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &PlayerSwSurface::refreshOverlay, Qt::QueuedConnection);
}

void PlayerSwSurface::pushTarget()
{
    SoftwareFrameWorker::Target target = m_target;
    if (m_overlay && target.window != 0) {
        const qreal ratio = devicePixelRatioF();
        for (const QRect &part : m_covered - m_stale) {
            const QRect pixels = innerDevicePixels(part, ratio);
            if (!pixels.isEmpty())
                target.covered.append(pixels);
        }
        if (!target.covered.isEmpty())
            target.overlay = m_overlay;
    }
    // A frame on its way may land after the window's next flush: once the overlay is drawn again,
    // the front buffer goes again.
    if (m_worker->setTarget(std::move(target)) && !(m_stale & m_covered).isEmpty())
        m_coveredBehind = true;
}

void PlayerSwSurface::refreshOverlay()
{
    m_refreshQueued = false;
    if (!m_worker || !m_worker->presents() || m_target.window == 0 || m_covered.isEmpty()) {
        m_coveredBehind = false;
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize device(int(width() * ratio), int(height() * ratio));
    if (!m_worker->overlayFree()) {
        // A frame is being composed with the parts about to be drawn: on the next turn.
        m_refreshQueued = true;
        QTimer::singleShot(1, this, &PlayerSwSurface::refreshOverlay);
        return;
    }
    if (!m_overlay || m_overlay->over.size() != device) {
        // Drawn anew in a picture of the new size, which the drawing thread does not hold.
        auto overlay = std::make_shared<SoftwareFrameWorker::Overlay>();
        overlay->over = QImage(device, QImage::Format_RGB32);
        overlay->through = QImage(device, QImage::Format_RGB32);
        if (overlay->over.isNull() || overlay->through.isNull())
            return;
        overlay->over.setDevicePixelRatio(ratio);
        m_overlay = std::move(overlay);
        m_stale = m_covered;
        pushTarget();
    }
    // A band of lines a turn: each turn stays short, and the window's own painting of so few
    // lines stays on this thread.
    constexpr int kBandLines = 48;
    QRegion stale = m_stale & m_covered;
    const QRect bounds = stale.boundingRect();
    const QRegion band = stale & QRect(bounds.left(), bounds.top(), bounds.width(), kBandLines);
    if (!band.isEmpty()) {
        QWidget *top = window();
        const QPoint origin = mapTo(top, QPoint(0, 0));
        const QRect bandBounds = band.boundingRect();
        // What the widgets over the band make of a black picture and of a white one.
        QImage white((QSizeF(bandBounds.size()) * ratio).toSize(), QImage::Format_RGB32);
        white.setDevicePixelRatio(ratio);
        const auto draw = [&](QImage &into, QPoint intoOrigin, QColor fill) {
            m_overlayFill = fill;
            top->render(&into, bandBounds.topLeft() - intoOrigin, band.translated(origin), QWidget::DrawChildren);
            m_overlayFill.reset();
        };
        draw(m_overlay->over, QPoint(0, 0), Qt::black);
        draw(white, bandBounds.topLeft(), Qt::white);
        const QPoint whiteAt = (QPointF(bandBounds.topLeft()) * ratio).toPoint();
        const QRect image = m_overlay->over.rect();
        for (const QRect &part : band) {
            const QRect r =
                QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio).toAlignedRect() & image;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                const uchar *o = m_overlay->over.constScanLine(y) + r.left() * 4;
                const uchar *w = white.constScanLine(y - whiteAt.y()) + (r.left() - whiteAt.x()) * 4;
                uchar *t = m_overlay->through.scanLine(y) + r.left() * 4;
                for (int i = 0; i < r.width() * 4; ++i)
                    t[i] = w[i] > o[i] ? uchar(w[i] - o[i]) : 0;
            }
        }
        m_stale -= band;
    }
    pushTarget();
    if (!(m_stale & m_covered).isEmpty()) {
        scheduleRefresh();
        return;
    }
    m_stale = QRegion();
    if (std::exchange(m_coveredBehind, false))
        m_worker->putAgain();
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
    if (m_overlayFill) {
        // Drawn for the overlay: a plain picture for the widgets above to draw over.
        for (const QRect &r : event->region())
            painter.fillRect(r, *m_overlayFill);
        return;
    }
    if (m_worker && m_worker->presents()) {
        // The window paints what lies over the picture here: its picture is out of date there
        // (the drawing thread no longer lays it over frames) until it is drawn again.
        const QRegion over = event->region() & m_covered;
        if (!over.isEmpty()) {
            const bool known = (over - m_stale).isEmpty();
            m_stale += over;
            if (!known)
                pushTarget();
            scheduleRefresh();
        }
    }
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
