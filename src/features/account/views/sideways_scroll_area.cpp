#include "features/account/views/sideways_scroll_area.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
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

SidewaysScrollArea::SidewaysScrollArea(QWidget *parent)
    : QScrollArea(parent), m_fadeColor(AppTheme::color(AppTheme::Colors::scrim)), m_fade(new Fade(this))
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateFade(); });
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateFade(); });
    updateFade();
}

void SidewaysScrollArea::setFadeColor(const QColor &color)
{
    m_fadeColor = color;
    m_fade->update();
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

void SidewaysScrollArea::updateFade()
{
    const QScrollBar *bar = horizontalScrollBar();
    // Hidden before the start and past the end of the content, in reading order.
    const bool beforeStart = bar->value() > bar->minimum();
    const bool pastEnd = bar->value() < bar->maximum();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_fadeLeft = rtl ? pastEnd : beforeStart;
    m_fadeRight = rtl ? beforeStart : pastEnd;
    m_fade->setGeometry(viewport()->geometry());
    m_fade->setVisible(m_fadeLeft || m_fadeRight);
    m_fade->raise();
    m_fade->update();
}
