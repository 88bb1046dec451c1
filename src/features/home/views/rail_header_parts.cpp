/*
 * Draws the pieces of a rail's header by hand: a title that shortens itself to fit, a square icon
 * button and a text button. Both buttons share one fill rule and one outline, and take their
 * height from the same constant. Hover is tracked in m_hover by the enter and leave events, each
 * of which asks for a repaint. Sizes are measured with the same fonts the painting uses, so those
 * helpers must serve both.
 */
#include "features/home/views/rail_header_parts.h"

#include "ui/theme/app_theme.h"
#include "ui/focus_ring.h"
#include "ui/svg_icon.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QTextOption>

namespace RailHeaderParts {

namespace {
QFont titleFont()
{
    return AppTheme::font(AppTheme::TextRole::titleMedium, 19, 600);
}
QFont buttonFont()
{
    return AppTheme::font(AppTheme::TextRole::labelLarge);
}
// Pressed wins over hover. The veil's alpha rises from 18 at rest to 30 under the pointer and 56
// when pressed.
QColor buttonFill(bool pressed, bool hover)
{
    if (pressed)
        return AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x38));
    return hover ? AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x1E))
                 : AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x12));
}
} // namespace

ElidedTitle::ElidedTitle(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("railTitle"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The height is at least that of the buttons, so the title's centre line matches theirs in the
// header row.
QSize ElidedTitle::sizeHint() const
{
    const QFontMetrics fm(titleFont());
    return QSize(fm.horizontalAdvance(m_text) + 2, qMax(kButtonHeight, fm.height()));
}

// A minimum width of 0 lets the layout make the title narrower than its text; paintEvent() then
// elides what does not fit.
QSize ElidedTitle::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void ElidedTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFont f = titleFont();
    p.setFont(f);
    p.setPen(AppTheme::color(AppTheme::Colors::text));
    const QString shown = QFontMetrics(f).elidedText(m_text, Qt::ElideRight, width());
    // The side is chosen from the layout direction by hand, and AlignAbsolute keeps Qt from
    // mirroring that choice a second time.
    QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute
                       | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    // Sets the base direction of the paragraph, which decides where punctuation and words of
    // another script fall in a mixed title.
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(rect()), shown, option);
}

ArrowCircle::ArrowCircle(const QString &iconPath, QWidget *parent) : QAbstractButton(parent), m_iconPath(iconPath)
{
    setCursor(Qt::PointingHandCursor);
    // The arrows stay out of the Tab order, and clicking one does not take the focus from another
    // widget.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

QSize ArrowCircle::sizeHint() const
{
    return QSize(kButtonHeight, kButtonHeight);
}

void ArrowCircle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x24)), 1));
    p.setBrush(buttonFill(isDown(), m_hover));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    SvgIcon::paint(p, QRectF(rect()).adjusted(7, 7, -7, -7), m_iconPath, AppTheme::color(AppTheme::Colors::text));
}

void ArrowCircle::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ArrowCircle::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

HeaderActionButton::HeaderActionButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The text must be set before this line, because sizeHint() measures it. The size is fixed
    // once, so a later setText() would not widen the button.
    setFixedSize(sizeHint());
}

QSize HeaderActionButton::sizeHint() const
{
    const QFontMetrics fm(buttonFont());
    // The 28 extra pixels become 14 on each side of the centred label: a label 60 wide gives a
    // button 88 wide.
    return QSize(fm.horizontalAdvance(text()) + 28, kButtonHeight);
}

void HeaderActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x24)), 1));
    p.setBrush(buttonFill(isDown(), m_hover));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    p.setFont(buttonFont());
    p.setPen(AppTheme::color(AppTheme::Colors::text));
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(Qt::RightToLeft);
    p.drawText(QRectF(rect()), text(), option);
    // Painted last so that it lies over the fill, with the same corner radius of 9.
    FocusRing::paintIfShown(p, this, 9);
}

void HeaderActionButton::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Enter on the number pad carries KeypadModifier, so that one modifier is allowed; with Ctrl,
    // Shift or another modifier the key goes on to the base class.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        // Repeats from a held key are accepted but do not click, so holding Enter triggers the
        // action once and the repeats do not reach the parent.
        if (!event->isAutoRepeat())
            click();
        return;
    }
    // QAbstractButton would use the arrow keys to move focus between buttons; ignoring the event
    // passes them to the parent widget instead.
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void HeaderActionButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HeaderActionButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace RailHeaderParts
