/*
 * Builds the labels and painted buttons of the browse screens. A Look bundles colours, font and
 * measures; the static functions make the ready ones, and a button keeps its own copy. sizeHint
 * and paintEvent both read that copy, so a new look or label has to refresh the geometry as well
 * as the pixels, while hovering only needs a repaint.
 */
#include "ui/browse_controls.h"

#include "ui/theme/app_theme.h"
#include "ui/rtl.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

namespace BrowseParts {

// Multiplies the colour's alpha instead of replacing it: alpha 128 at opacity 0.5 ends near 64.
QColor withOpacity(QRgb argb, double opacity)
{
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

QLabel *lineLabel(const QString &text, const QFont &font, const QColor &color)
{
    QLabel *label = makePlainLabel(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

LabelButton::Look LabelButton::primary()
{
    Look look;
    look.fill = color(AppTheme::Colors::primary);
    look.border = AppTheme::color(AppTheme::Colors::clear);
    look.text = AppTheme::color(AppTheme::Colors::onPrimary);
    look.hoverFill = AppTheme::color(AppTheme::Colors::primaryHover);
    look.font = AppTheme::font(AppTheme::TextRole::labelLarge, 14, 700);
    return look;
}

LabelButton::Look LabelButton::secondary()
{
    Look look;
    // One veil colour at three alphas out of 255: 14 at rest, 28 under the pointer and 36 for the
    // border.
    look.fill = AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x0E));
    look.border = AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x24));
    look.text = color(AppTheme::Colors::text);
    look.hoverFill = AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x1C));
    look.font = AppTheme::font(AppTheme::TextRole::labelLarge, 14, 600);
    return look;
}

LabelButton::Look LabelButton::danger()
{
    Look look;
    look.fill = AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::danger, 0x1A));
    look.border = AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::danger, 0x55));
    look.text = color(AppTheme::Colors::statusError);
    look.hoverFill = AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::danger, 0x30));
    look.font = AppTheme::font(AppTheme::TextRole::labelLarge, 14, 600);
    return look;
}

LabelButton::Look LabelButton::chipSelected()
{
    Look look = primary();
    // A negative radius makes paintEvent round by half the box height: 38 less the one pixel inset
    // is 37, so 18.5.
    look.radius = -1;
    look.height = 38;
    return look;
}

LabelButton::Look LabelButton::chipPlain()
{
    Look look;
    look.fill = AppTheme::color(AppTheme::Colors::chipFill);
    look.border = AppTheme::color(AppTheme::Colors::chipBorder);
    look.text = color(AppTheme::Colors::textMuted);
    look.hoverFill = AppTheme::color(AppTheme::Colors::chipHoverFill);
    look.radius = -1;
    look.height = 38;
    // Weight 600 against 700 in the selected chip: the same label may change width when a chip
    // switches looks, though the height of 38 stays.
    look.font = AppTheme::font(AppTheme::TextRole::labelLarge, 14, 600);
    return look;
}

LabelButton::LabelButton(const QString &label, Look look, std::function<void()> onTap, QWidget *parent)
    : PaintedButton(parent), m_look(std::move(look)), m_onTap(std::move(onTap))
{
    setText(label);
    setFont(m_look.font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a button without an action must be caught
        // here.
        if (m_onTap)
            m_onTap();
    });
    connect(this, &PaintedButton::hoverChanged, this, [this](bool) { update(); });
}

void LabelButton::setLook(const Look &look)
{
    m_look = look;
    // sizeHint rechecks only the text, so a change of font has to drop the kept advance here.
    m_advance.reset();
    setFont(m_look.font);
    updateGeometry();
    update();
}

void LabelButton::setLabel(const QString &label)
{
    if (label == text())
        return;
    setText(label);
    updateGeometry();
    update();
}

QSize LabelButton::sizeHint() const
{
    // Keyed on the text too: QAbstractButton::setText may be called past setLabel.
    if (!m_advance || m_advanceText != text()) {
        m_advanceText = text();
        m_advance = QFontMetrics(m_look.font).horizontalAdvance(m_advanceText);
    }
    // An advance of 60 with padding 18 gives a width of 96.
    return QSize(*m_advance + 2 * m_look.padding, m_look.height);
}

void LabelButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, the one pixel pen covers whole pixels and stays inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = m_look.radius < 0 ? box.height() / 2 : m_look.radius;
    p.setPen(m_look.border.alpha() ? QPen(m_look.border, 1) : Qt::NoPen);
    p.setBrush(hovered() && isEnabled() ? m_look.hoverFill : m_look.fill);
    p.drawRoundedRect(box, radius, radius);
    QColor text = m_look.text;
    if (!isEnabled())
        text.setAlphaF(text.alphaF() * 0.5);
    p.setPen(text);
    p.setFont(m_look.font);
    // The mask leaves out the vertical bits, which would make the comparison fail for AlignCenter.
    const bool centred = (m_look.alignment & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter;
    const QRect textBox = centred ? rect() : rect().adjusted(m_look.padding, 0, -m_look.padding, 0);
    m_line.draw(p, QRectF(textBox), int(m_look.alignment | Qt::AlignVCenter | Qt::TextSingleLine), this->text());
}

} // namespace BrowseParts
