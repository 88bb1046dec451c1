#include "features/account/views/sideways_scroll_area.h"
#include "ui/key_activation.h"
#include "ui/theme/app_theme.h"
#include "ui/svg_icon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

// The fades over the view's cut edges; the pointer goes through to the content.
class SidewaysScrollArea::Fade final : public QWidget
{
public:
    explicit Fade(SidewaysScrollArea *area) : QWidget(area), m_area(area)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("sidewaysFade"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int w = std::min(kFadeWidth, width() / 3);
        const auto edge = [&](int x0, int x1) {
            QLinearGradient g(x0, 0, x1, 0);
            QColor clear = m_area->m_fadeColor;
            clear.setAlpha(0);
            g.setColorAt(0, m_area->m_fadeColor);
            g.setColorAt(1, clear);
            p.fillRect(QRect(std::min(x0, x1), 0, w, height()), g);
        };
        if (m_area->m_fadeLeft)
            edge(0, w);
        if (m_area->m_fadeRight)
            edge(width(), width() - w);
    }

private:
    SidewaysScrollArea *m_area;
};

// A small square button with a chevron beside a cut edge, pointing out of the view towards the part
// hidden on that side. The icons are drawn as they are, in either direction.
class SidewaysScrollArea::Arrow final : public QAbstractButton
{
public:
    Arrow(bool pointsLeft, QWidget *parent) : QAbstractButton(parent), m_pointsLeft(pointsLeft)
    {
        KeyActivation::pressOnReturn(this);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setFixedSize(kArrowSize, kArrowSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x30)), 1));
        p.setBrush(AppTheme::color(underMouse() || isDown() ? AppTheme::Colors::panelSurfaceHover
                                                            : AppTheme::Colors::panelSurface));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        const QString icon = m_pointsLeft ? QStringLiteral("assets/icons/ic_chevron_left.svg")
                                          : QStringLiteral("assets/icons/ic_chevron_right.svg");
        SvgIcon::paint(p, QRectF(rect()).adjusted(8, 8, -8, -8), icon,
                       AppTheme::color(underMouse() ? AppTheme::Colors::primary : AppTheme::Colors::text));
    }

private:
    bool m_pointsLeft;
};

SidewaysScrollArea::SidewaysScrollArea(QWidget *parent)
    : QScrollArea(parent), m_fadeColor(AppTheme::color(AppTheme::Colors::scrim)), m_fade(new Fade(this)),
      m_arrowLeft(new Arrow(true, this)), m_arrowRight(new Arrow(false, this))
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_arrowLeft->setObjectName(QStringLiteral("sidewaysArrowLeft"));
    m_arrowRight->setObjectName(QStringLiteral("sidewaysArrowRight"));
    connect(m_arrowLeft, &QAbstractButton::clicked, this, [this] { step(true); });
    connect(m_arrowRight, &QAbstractButton::clicked, this, [this] { step(false); });
    QScrollBar *bar = horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar] {
        if (m_fromEnd && !m_applyingEnd)
            m_fromEnd = bar->maximum() - bar->value();
        updateFade();
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
        if (m_fromEnd) {
            m_applyingEnd = true;
            bar->setValue(bar->maximum() - *m_fromEnd);
            m_applyingEnd = false;
        }
        updateFade();
    });
    updateFade();
}

void SidewaysScrollArea::setContentMinimumWidth(int width)
{
    m_contentMinimum = width;
    updateFade();
}

void SidewaysScrollArea::setFadeColor(const QColor &color)
{
    m_fadeColor = color;
    m_fade->update();
}

void SidewaysScrollArea::setArrowCentreY(int y)
{
    m_arrowCentreY = y;
    updateFade();
}

void SidewaysScrollArea::setDistanceFromEnd(int distance)
{
    QScrollBar *bar = horizontalScrollBar();
    m_fromEnd = std::max(0, distance);
    m_applyingEnd = true;
    bar->setValue(bar->maximum() - *m_fromEnd);
    m_applyingEnd = false;
    updateFade();
}

int SidewaysScrollArea::distanceFromEnd() const
{
    const QScrollBar *bar = horizontalScrollBar();
    return bar->maximum() - bar->value();
}

void SidewaysScrollArea::step(bool towardsLeft)
{
    QScrollBar *bar = horizontalScrollBar();
    // Right to left, the far end is at the left; the bar's values count from the start.
    const bool towardsEnd = towardsLeft == (layoutDirection() == Qt::RightToLeft);
    const int page = std::max(1, viewport()->width() * 2 / 3);
    bar->setValue(bar->value() + (towardsEnd ? page : -page));
}

void SidewaysScrollArea::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = horizontalScrollBar();
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Shift turns a vertical wheel into a sideways one (some systems hand it over as horizontal).
    const bool vertical = std::abs(angle.y()) > std::abs(angle.x());
    if (bar->maximum() <= 0 || (!vertical && !shift)) {
        QScrollArea::wheelEvent(event);
        return;
    }
    const int turn = vertical ? angle.y() : angle.x();
    const int pixelTurn = vertical ? pixels.y() : pixels.x();
    // A turn away from the user (down) moves on through the content, as it would down a page.
    const int step = pixelTurn != 0
        ? -pixelTurn
        : int(std::lround(-turn / 120.0 * bar->singleStep() * QApplication::wheelScrollLines()));
    const int before = bar->value();
    bar->setValue(before + step);
    if (bar->value() != before || shift)
        event->accept();
    else
        event->ignore(); // at its end: the page around scrolls on
}

void SidewaysScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    updateFade();
}

bool SidewaysScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    const bool handled = QScrollArea::eventFilter(watched, event);
    // The content's new width may fit the place with the arrows' margins, or no longer need them:
    // looked at once this resize is done (the owner may be resizing the content from the view's
    // own resize).
    if (watched == widget() && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(
            this, [this] { updateFade(); }, Qt::QueuedConnection);
    return handled;
}

void SidewaysScrollArea::updateFade()
{
    const QScrollBar *bar = horizontalScrollBar();
    // Hidden before the start and past the end of the content, in reading order.
    const bool beforeStart = bar->value() > bar->minimum();
    const bool pastEnd = bar->value() < bar->maximum();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_fadeLeft = rtl ? pastEnd : beforeStart;
    m_fadeRight = rtl ? beforeStart : pastEnd;
    // While the content is cut, the arrows stand in a margin beside the view, so they cover none of
    // it (a header's text least of all).
    const QMargins margins = viewportMargins();
    const int place = viewport()->width() + margins.left() + margins.right();
    const int needed = m_contentMinimum ? *m_contentMinimum : widget() ? widget()->width() : 0;
    const int margin = widget() && needed > place ? kArrowSize + kArrowGap : 0;
    if (margins.left() != margin || margins.right() != margin)
        setViewportMargins(margin, 0, margin, 0);
    if (m_contentMinimum && widget()) {
        const int width = std::max(*m_contentMinimum, place - 2 * margin);
        if (widget()->width() != width)
            widget()->resize(width, widget()->height());
    }
    m_fade->setGeometry(viewport()->geometry());
    m_fade->setVisible(m_fadeLeft || m_fadeRight);
    m_fade->raise();
    m_fade->update();
    const QRect view = viewport()->geometry();
    const int centre = m_arrowCentreY >= 0 ? m_arrowCentreY : view.height() / 2;
    const int top = view.top() + std::clamp(centre - kArrowSize / 2, 0, std::max(0, view.height() - kArrowSize));
    m_arrowLeft->move(view.left() - kArrowGap - kArrowSize, top);
    m_arrowRight->move(view.right() + 1 + kArrowGap, top);
    m_arrowLeft->setVisible(m_fadeLeft);
    m_arrowRight->setVisible(m_fadeRight);
    m_arrowLeft->raise();
    m_arrowRight->raise();
}
