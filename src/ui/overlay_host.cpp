#include "ui/overlay_host.h"

#include "ui/keyboard_navigation.h"
#include "ui/motion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

// One overlay: the barrier over the whole window and the content at its place. While it comes or
// goes the content is hidden and drawn from a picture of itself, so fade, slide and scale are
// cheap and apply to the whole content.
class OverlayLayer final : public QWidget
{
public:
    OverlayLayer(OverlayHost *host, QWidget *content, OverlayOptions options)
        : QWidget(host), m_host(host), m_content(content), m_options(std::move(options)),
          m_progress(0.0, m_options.transitionDuration, m_options.curveIn, this), m_opener(QApplication::focusWidget())
    {
        setObjectName(QStringLiteral("overlayBarrier"));
        setAccessibleName(m_options.barrierLabel);
        // No stop of its own for Tab or a click: the layer takes the focus only when its content has
        // no control to take it (so that Escape still closes it).
        setFocusPolicy(Qt::NoFocus);
        setGeometry(host->rect());
        content->setParent(this);
        content->hide();
        connect(&m_progress, &Motion::Tween::valueChanged, this, [this] { update(); });
        connect(&m_progress, &Motion::Tween::finished, this, [this] { settled(); });
    }

    ~OverlayLayer() override
    {
        // The content goes first, while this layer is still whole.
        if (m_content) {
            m_content->disconnect(this);
            delete m_content.data();
        }
    }

    QWidget *content() const { return m_content; }
    bool closing() const { return m_closing; }
    bool dismissible() const
    {
        return m_options.barrierDismissible && (!m_options.mayDismiss || m_options.mayDismiss());
    }
    ResultCompletion result;

    void enter()
    {
        place();
        show();
        raise();
        takePicture();
        m_progress.setCurve(m_options.curveIn);
        m_progress.set(1.0);
        if (m_content && !m_progress.running())
            focusContent();
    }

    void leave(const QVariant &answer)
    {
        if (m_closing)
            return;
        m_closing = true;
        setAttribute(Qt::WA_TransparentForMouseEvents);
        giveFocusBack();
        if (m_content && m_content->isVisible())
            takePicture();
        if (m_content)
            m_content->hide();
        m_progress.setCurve(m_options.curveOut);
        m_progress.set(0.0);
        result.complete(answer);
    }

    void place()
    {
        setGeometry(m_host->rect());
        if (m_content)
            m_content->setGeometry(contentRect());
    }

    void dismiss()
    {
        if (!m_closing && dismissible())
            m_host->close(m_content, m_options.dismissResult);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const double t = qBound(0.0, m_progress.value(), 1.0);
        QPainter p(this);
        QColor barrier = m_options.barrierColor;
        barrier.setAlphaF(barrier.alphaF() * t);
        if (barrier.alpha() > 0)
            p.fillRect(rect(), barrier);
        if (m_picture.isNull() || !m_content || m_content->isVisible())
            return;
        const QRectF target = m_content->geometry();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_options.fade)
            p.setOpacity(t);
        const double scale = m_options.scaleFrom + (1.0 - m_options.scaleFrom) * t;
        const double dy = m_options.slideFrom * target.height() * (1.0 - t);
        p.translate(target.center() + QPointF(0, dy));
        p.scale(scale, scale);
        p.translate(-target.width() / 2, -target.height() / 2);
        p.drawPixmap(QRectF(QPointF(0, 0), target.size()), m_picture, QRectF(m_picture.rect()));
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        m_pressOnBarrier = !m_content || !m_content->geometry().contains(e->position().toPoint());
        e->accept();
    }

    void mouseReleaseEvent(QMouseEvent *e) override
    {
        const bool onBarrier = !m_content || !m_content->geometry().contains(e->position().toPoint());
        if (m_pressOnBarrier && onBarrier && e->button() == Qt::LeftButton)
            dismiss();
        m_pressOnBarrier = false;
        e->accept();
    }

    void wheelEvent(QWheelEvent *e) override { e->accept(); } // nothing scrolls under a modal layer

    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape) {
            dismiss();
            e->accept();
            return;
        }
        QWidget::keyPressEvent(e);
    }

    void resizeEvent(QResizeEvent *) override { placeContent(false); }

    // Tab and Shift+Tab go round the overlay's own controls: nothing under it takes the focus.
    bool focusNextPrevChild(bool next) override
    {
        if (m_closing)
            return true; // the focus waits here for giveFocusBack()
        if (!m_content || !KeyboardNavigation::moveFocus(KeyboardNavigation::readingOrder(m_content.data()), next))
            setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

    bool event(QEvent *e) override
    {
        // The content asks for another size (a notice line appeared, a list grew): it gets it, so
        // a dialog grows for new lines instead of squeezing its fields.
        if (e->type() == QEvent::LayoutRequest)
            placeContent(true);
        return QWidget::event(e);
    }

private:
    QRect contentRect() const
    {
        const QSize hint =
            m_content->sizeHint().expandedTo(m_content->minimumSizeHint()).expandedTo(m_content->minimumSize());
        return m_options.geometry ? m_options.geometry(rect(), hint) : OverlayOptions::centred(rect(), hint);
    }

    // growing: the content asked for another size. A centred card then grows or shrinks at its
    // bottom edge, its top staying where it was, so that nothing the user is reading or pointing
    // at moves, unless the new size no longer fits in the layer.
    void placeContent(bool growing)
    {
        if (!m_content || m_closing)
            return;
        QRect r = contentRect();
        if (growing && !m_options.geometry && !m_content->geometry().isEmpty())
            r.moveTop(std::clamp(m_content->y(), 0, std::max(0, height() - r.height())));
        if (m_content->geometry() != r)
            m_content->setGeometry(r);
    }

    void takePicture()
    {
        if (!m_content || Motion::scaled(m_options.transitionDuration).count() <= 0)
            return;
        const bool wasVisible = m_content->isVisible();
        m_content->show();
        m_picture = m_content->grab();
        if (!wasVisible || m_closing)
            m_content->hide();
    }

    void focusContent()
    {
        m_content->show();
        m_picture = QPixmap();
        update();
        QWidget *focus = m_content->focusProxy() ? m_content->focusProxy() : m_content.data();
        if (!m_content->focusProxy() && m_content->focusPolicy() == Qt::NoFocus && !m_content->focusWidget()) {
            // Give focus to the first child that takes it, else to the first control in reading
            // order, else to the layer (for Escape).
            QWidget *next = m_content->nextInFocusChain();
            const QList<QWidget *> order = KeyboardNavigation::readingOrder(m_content.data());
            if (next && m_content->isAncestorOf(next) && next->focusPolicy() != Qt::NoFocus)
                focus = next;
            else if (!order.isEmpty())
                focus = order.first();
            else
                focus = this;
        }
        focus->setFocus(Qt::PopupFocusReason);
    }

    // The control that had the focus when the overlay opened gets it back, when it is still there to
    // take it; else the focus leaves the overlay for the window. The focus waits on the layer while
    // the content goes and moves on from the event loop: what closes an overlay may be taking its
    // opener away too (a bar that is being deleted closes its menu).
    void giveFocusBack()
    {
        const QWidget *focus = QApplication::focusWidget();
        const bool focusInside = focus && (focus == this || isAncestorOf(focus));
        if (!focusInside)
            return;
        setFocus(Qt::PopupFocusReason);
        QWidget *target = m_opener && !isAncestorOf(m_opener) ? m_opener.data() : window();
        const QPointer<OverlayLayer> self(this);
        QTimer::singleShot(0, target, [self, target] {
            // Not when another overlay has taken the focus meanwhile (one that opened as this closed).
            for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
                auto *layer = dynamic_cast<OverlayLayer *>(w);
                if (layer && layer != self && !layer->closing())
                    return;
            }
            if (target->isVisible() && target->isEnabled())
                target->setFocus(Qt::PopupFocusReason);
        });
    }

    void settled()
    {
        if (m_closing) {
            hide();
            m_host->layerGone(this);
            deleteLater();
            return;
        }
        if (m_content)
            focusContent();
    }

    OverlayHost *m_host;
    QPointer<QWidget> m_content;
    OverlayOptions m_options;
    Motion::Tween m_progress;
    QPixmap m_picture;
    bool m_closing = false;
    bool m_pressOnBarrier = false;
    QPointer<QWidget> m_opener;
};

OverlayOptions OverlayOptions::dialog()
{
    return OverlayOptions();
}

OverlayOptions OverlayOptions::bottomSheet(int maxWidth)
{
    OverlayOptions o;
    o.transitionDuration = std::chrono::milliseconds(250);
    o.fade = false;
    o.slideFrom = 1.0;
    o.geometry = [maxWidth](const QRect &area, const QSize &hint) {
        const int w = qMin(area.width(), maxWidth > 0 ? maxWidth : area.width());
        const int h = qMin(hint.height(), area.height());
        return QRect(area.left() + (area.width() - w) / 2, area.bottom() - h + 1, w, h);
    };
    return o;
}

QRect OverlayOptions::centred(const QRect &area, const QSize &hint)
{
    const QRect room = area.adjusted(40, 24, -40, -24);
    const QSize size = hint.boundedTo(room.size().expandedTo(QSize(0, 0)));
    QRect r(QPoint(0, 0), size);
    r.moveCenter(area.center());
    return r;
}

OverlayHost *OverlayHost::of(QWidget *widget)
{
    if (!widget)
        return nullptr;
    QWidget *window = widget->window();
    if (auto *self = qobject_cast<OverlayHost *>(widget))
        return self;
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<OverlayHost *>(w))
            return host;
    }
    if (auto *host = window->findChild<OverlayHost *>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new OverlayHost(window);
}

OverlayHost::OverlayHost(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("overlayHost"));
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    window->installEventFilter(this);
    hide();
}

OverlayHost::~OverlayHost()
{
    for (const auto &layer : std::as_const(m_layers)) {
        if (!layer)
            continue;
        ResultCompletion result = layer->result;
        if (!result.isDone())
            QTimer::singleShot(0, QCoreApplication::instance(), [result] { result.complete(QVariant()); });
    }
}

ResultCompletion OverlayHost::open(QWidget *content, OverlayOptions options)
{
    if (!content) {
        ResultCompletion none;
        none.complete(QVariant());
        return none;
    }
    auto *layer = new OverlayLayer(this, content, std::move(options));
    m_layers.append(layer);
    ResultCompletion result = layer->result;
    // Content deleted by someone else counts as closed without an answer.
    connect(content, &QObject::destroyed, layer, [layer] {
        if (!layer->closing())
            layer->leave(QVariant());
    });
    updateVisibility();
    layer->enter();
    Q_EMIT overlaysChanged();
    return result;
}

bool OverlayHost::close(QWidget *content, const QVariant &answer)
{
    OverlayLayer *layer = layerOf(content);
    if (!layer || layer->closing())
        return false;
    layer->leave(answer);
    Q_EMIT overlaysChanged();
    return true;
}

bool OverlayHost::closeOverlay(QWidget *widget, const QVariant &answer)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        auto *layer = dynamic_cast<OverlayLayer *>(w->parentWidget());
        if (layer && layer->content() == w)
            return layer->parentWidget() && static_cast<OverlayHost *>(layer->parentWidget())->close(w, answer);
    }
    return false;
}

bool OverlayHost::dismissTop()
{
    OverlayLayer *top = nullptr;
    for (auto it = m_layers.crbegin(); it != m_layers.crend() && !top; ++it) {
        if (*it && !(*it)->closing())
            top = *it;
    }
    if (!top || !top->dismissible())
        return false;
    top->dismiss();
    return true;
}

OverlayLayer *OverlayHost::layerOf(const QWidget *content) const
{
    for (const auto &layer : m_layers) {
        if (layer && content && layer->content() == content)
            return layer;
    }
    return nullptr;
}

void OverlayHost::layerGone(OverlayLayer *layer)
{
    m_layers.removeAll(layer);
    m_layers.removeAll(nullptr);
    updateVisibility();
    Q_EMIT overlaysChanged();
}

void OverlayHost::updateVisibility()
{
    const bool any = std::any_of(m_layers.cbegin(), m_layers.cend(), [](const auto &l) { return !l.isNull(); });
    if (any) {
        setGeometry(parentWidget()->rect());
        show();
        raise();
    } else {
        hide();
    }
}

bool OverlayHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        for (const auto &layer : std::as_const(m_layers)) {
            if (layer)
                layer->setGeometry(rect());
        }
    } else if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible()) {
        // Whatever the window gains later stays below the overlays.
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                raise();
        });
    }
    return QWidget::eventFilter(watched, event);
}
