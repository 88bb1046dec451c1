/*
 * Draws a ring and an arc that turns with a Motion loop. Each phase change asks for a repaint, and
 * painting turns the current phase into an angle. Show and hide events start and stop the loop.
 */
#include "ui/spinner.h"

#include "ui/motion.h"
#include "ui/theme/app_theme.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

Spinner::Look Spinner::Look::primary(int size)
{
    return {std::max<qreal>(2, size / 10.0), AppTheme::withAlpha(AppTheme::Colors::veil, 0x28),
            AppTheme::Colors::primary, 100};
}

Spinner::Look Spinner::Look::highlight(int size)
{
    return {std::max<qreal>(2.5, size / 11.0), AppTheme::withAlpha(AppTheme::Colors::veil, 0x1E),
            AppTheme::Colors::highlight, 110};
}

Spinner::Look Spinner::Look::player()
{
    return {2.4, AppTheme::withAlpha(AppTheme::Colors::veil, 0x28), AppTheme::Colors::primary, 100};
}

Spinner::Spinner(int size, Look look, QWidget *parent)
    : QWidget(parent), m_size(size), m_look(look), m_turn(new Motion::Loop(kTurn, this))
{
    setFixedSize(size, size);
    connect(m_turn, &Motion::Loop::phaseChanged, this, [this] { update(); });
}

Spinner::Spinner(int size, QWidget *parent) : Spinner(size, Look::primary(size), parent)
{ }

double Spinner::angle() const
{
    return m_turn->phase() * 360.0;
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_turn->running())
        m_turn->start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn->stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = m_look.stroke;
    // Inset by a full stroke, since the pen reaches half its width outside the ellipse.
    const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
    p.setPen(QPen(AppTheme::color(m_look.track), w));
    p.drawEllipse(r);
    p.setPen(QPen(AppTheme::color(m_look.arc), w, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock, so the minus
    // sign makes a growing phase turn clockwise: phase 0.25 gives -1440, six o'clock.
    p.drawArc(r, int(-angle() * 16), m_look.sweepDegrees * 16);
}
