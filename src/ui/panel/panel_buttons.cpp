/*
 * Implements the three hand-painted buttons of the panel kit: a push button, a pill for switching
 * views and a box for choosing among a few values. The first two run a callback handed in by the
 * screen, while the choice box holds none and leaves its owner to listen to the clicked signal.
 * State goes in through setters, which store it and ask for a repaint; paintEvent then draws from
 * the stored values. For the first two, a tween carries the visible change, so the logical state
 * switches at once and the look follows. sizeHint and paintEvent rely on the same paddings and
 * gaps and have to be changed together.
 */
#include "ui/panel/panel_buttons.h"

#include "ui/focus_ring.h"

#include "ui/panel/account_panel_paint.h"

#include "ui/theme/app_theme.h"
#include "ui/motion.h"
#include "ui/svg_icon.h"
#include "ui/key_activation.h"

#include <QPainter>
#include <algorithm>

namespace {

using PanelPaint::argb;
using PanelPaint::mixColors;

constexpr int kButtonRadius = 14;
constexpr int kButtonPadX = 14;
constexpr int kButtonPadY = 11;
constexpr int kButtonIcon = 18;
constexpr int kButtonIconGap = 8;

// Colours of one button variant. A clear border still takes up its pixel, so the variants have the
// same size.
struct VariantLook
{
    QRgb fill;
    QRgb text;
    QRgb border;
};

VariantLook variantLook(PanelActionButton::Variant variant)
{
    switch (variant) {
    case PanelActionButton::Variant::primary:
        return {AppTheme::Colors::highlight, AppTheme::Colors::onHighlightButton, AppTheme::Colors::clear};
    case PanelActionButton::Variant::secondary:
        return {AppTheme::Colors::panelFill, AppTheme::Colors::text, AppTheme::Colors::hairline};
    case PanelActionButton::Variant::danger:
        return {AppTheme::Colors::dangerButtonFill, AppTheme::Colors::statusError,
                AppTheme::withAlpha(AppTheme::Colors::danger, 0x55)};
    }
    // Reached only with a value outside the enumerators; it falls back to the primary look so that
    // every path returns.
    return {AppTheme::Colors::highlight, AppTheme::Colors::onHighlightButton, AppTheme::Colors::clear};
}

// A missing asset and one made of blanks both come out empty, so hasIcon is false for either and
// no room is kept for an icon.
QString trimmedIcon(const std::optional<QString> &asset)
{
    return asset ? asset->trimmed() : QString();
}

} // namespace

// --- PanelActionButton ---

PanelActionButton::PanelActionButton(QString label, std::function<void()> onTap, std::optional<QString> iconAsset,
                                     Variant variant, QWidget *parent)
    : QAbstractButton(parent), m_onTap(std::move(onTap)), m_iconAsset(std::move(iconAsset)), m_variant(variant),
      m_opacity(new Motion::Tween(m_onTap ? 1.0 : kDisabledOpacity, kFade, Motion::easeInOutCubic(), this))
{
    setText(label);
    setFont(AppTheme::font(13, 700));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Tests the member because the parameter has already been moved from. The tween in the
    // initialiser list can read m_onTap too, as it is declared before m_opacity.
    setEnabled(bool(m_onTap));
    KeyActivation::pressOnReturn(this);
    connect(m_opacity, &Motion::Tween::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) {
            auto onTap = m_onTap; // the callback may rebuild this button
            onTap();
        }
    });
}

void PanelActionButton::setLabel(const QString &label)
{
    // An unchanged label causes no new layout, so a screen may pass it again on every refresh.
    if (label == text())
        return;
    setText(label);
    updateGeometry();
    update();
}

// Clicks are refused or accepted from this call on, while the opacity is still fading. Swapping
// one callback for another keeps the target at 1.0; an empty function disables the button.
void PanelActionButton::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setEnabled(bool(m_onTap));
    m_opacity->set(m_onTap ? 1.0 : kDisabledOpacity);
}

bool PanelActionButton::hasIcon() const
{
    return !trimmedIcon(m_iconAsset).isEmpty();
}

QSize PanelActionButton::sizeHint() const
{
    const QFontMetrics fm(font());
    int w = kButtonPadX * 2 + fm.horizontalAdvance(text());
    int h = fm.height();
    if (hasIcon()) {
        w += kButtonIcon + kButtonIconGap;
        h = std::max(h, kButtonIcon);
    }
    // The extra 2 leave one pixel per side for the border. A label 60 wide and 16 high gives 90 x
    // 40; with an icon it gives 28 + 60 + 26 + 2 = 116 wide and 18 + 22 + 2 = 42 high.
    return QSize(w + 2, h + kButtonPadY * 2 + 2);
}

void PanelActionButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PanelActionButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PanelActionButton::paintEvent(QPaintEvent *)
{
    const VariantLook look = variantLook(m_variant);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity->value());
    // A 1 px pen is centred on its path, so the half-pixel inset makes the border cover whole
    // pixels and stay inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(argb(look.border), 1.0));
    p.setBrush(argb(look.fill));
    p.drawRoundedRect(box, kButtonRadius, kButtonRadius);
    // The veil goes over the fill but under icon and label. Checking isEnabled matters because
    // m_hovered can still be true when the callback is taken away under the pointer.
    if (isEnabled() && (m_hovered || isDown())) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::color(AppTheme::Colors::veil, isDown() ? 38 : 22));
        p.drawRoundedRect(box, kButtonRadius, kButtonRadius);
    }

    const QColor ink = argb(look.text);
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(text());
    const int contentWidth = textWidth + (hasIcon() ? kButtonIcon + kButtonIconGap : 0);
    // Right to left: the icon at the right, then the label.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Centres icon, gap and label as one block. At width 116 with a 60 px label the block is 86
    // wide and x is 15: right to left the label spans 15 to 75 and the icon 83 to 101; left to
    // right the icon starts at 15 and the label at 41.
    int x = (width() - contentWidth) / 2;
    QRect textRect;
    if (hasIcon()) {
        const QRect iconRect(rtl ? x + contentWidth - kButtonIcon : x, (height() - kButtonIcon) / 2, kButtonIcon,
                             kButtonIcon);
        SvgIcon::paint(p, iconRect, trimmedIcon(m_iconAsset), ink);
        textRect = QRect(rtl ? x : x + kButtonIcon + kButtonIconGap, 0, textWidth, height());
    } else {
        textRect = QRect(x, 0, textWidth, height());
    }
    p.setPen(ink);
    p.setFont(font());
    // The spare pixel on both sides gives glyphs slightly wider than their advance some room
    // without moving the centre.
    p.drawText(textRect.adjusted(-1, 0, 1, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
    // Back to full opacity, so that the focus ring is not dimmed along with the button.
    p.setOpacity(1);
    FocusRing::paintIfShown(p, this, kButtonRadius);
}

// --- PanelTabChip ---

PanelTabChip::PanelTabChip(QString label, bool selected, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_selected(selected), m_onTap(std::move(onTap)),
      m_selection(new Motion::Tween(selected ? 1.0 : 0.0, kSelectionDuration, Motion::easeInOutCubic(), this))
{
    connect(m_selection, &Motion::Tween::valueChanged, this, [this] { update(); });
    setText(label);
    setFont(AppTheme::font(13, 700));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Checked tells assistive technology which chip is selected; only setSelected changes it.
    setCheckable(true);
    setChecked(selected);
    KeyActivation::pressOnReturn(this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) {
            // Runs a copy, so the callback may replace or delete this chip without destroying the
            // function being executed. The handler leaves m_selected alone; the screen answers
            // with setSelected.
            auto onTap = m_onTap;
            onTap();
        }
    });
}

void PanelTabChip::setSelected(bool selected)
{
    // Repeating the current state neither restarts the fade nor repaints.
    if (m_selected == selected)
        return;
    m_selected = selected;
    setChecked(selected);
    m_selection->set(selected ? 1.0 : 0.0);
    update();
}

QSize PanelTabChip::sizeHint() const
{
    const QFontMetrics fm(font());
    // Padding is 14 at the sides and 10 above and below, plus the border: a label 40 wide and 16
    // high gives 70 x 38.
    return QSize(fm.horizontalAdvance(text()) + 28 + 2, fm.height() + 20 + 2);
}

void PanelTabChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = box.height() / 2;
    // The painted state follows the tween and not m_selected, which has already switched while the
    // colours are still between the two looks.
    const double t = std::clamp(m_selection->value(), 0.0, 1.0);
    // The dark pill with its faint border fades into the filled one.
    p.setPen(QPen(mixColors(argb(AppTheme::Colors::hairline), AppTheme::color(AppTheme::Colors::clear), t), 1.0));
    p.setBrush(mixColors(argb(AppTheme::Colors::panelFill), argb(AppTheme::Colors::highlight), t));
    p.drawRoundedRect(box, r, r);
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::color(AppTheme::Colors::veil, isDown() ? 34 : 18));
        p.drawRoundedRect(box, r, r);
    }
    p.setPen(mixColors(argb(AppTheme::Colors::text), argb(AppTheme::Colors::onHighlight), t));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    FocusRing::paintIfShown(p, this, height() / 2.0);
}

// --- PanelChoiceBox ---

PanelChoiceBox::PanelChoiceBox(QString label, QString glyph, QWidget *parent)
    : QAbstractButton(parent), m_glyph(std::move(glyph))
{
    setText(label);
    setFont(AppTheme::font(14, 600));
    setCursor(Qt::PointingHandCursor);
    // Expanding lets the boxes of a row share its width; the height stays at the hint's 46.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCheckable(true);
    KeyActivation::pressOnReturn(this);
}

void PanelChoiceBox::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setChecked(selected);
    update();
}

QSize PanelChoiceBox::sizeHint() const
{
    const QFontMetrics fm(font());
    // 16 of padding per side; a glyph adds its own width and a gap of 8. A label of 50 with a
    // glyph of 14 asks for 104.
    int w = fm.horizontalAdvance(text()) + 32;
    if (!m_glyph.isEmpty())
        w += fm.horizontalAdvance(m_glyph) + 8;
    return QSize(w, 46);
}

void PanelChoiceBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(argb(m_selected ? AppTheme::Colors::highlight : AppTheme::Colors::hairline), 1.0));
    // The chosen fill is the highlight colour at low alpha, so the card beneath tints through it.
    p.setBrush(m_selected ? AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::highlight, 0x24))
                          : argb(AppTheme::Colors::panelFill));
    p.drawRoundedRect(box, 14, 14);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x0E)));
        p.drawRoundedRect(box, 14, 14);
    }
    p.setFont(font());
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(text());
    const int glyphWidth = m_glyph.isEmpty() ? 0 : fm.horizontalAdvance(m_glyph) + 8;
    // Right to left: the glyph at the right, then the label.
    const int start = (width() + textWidth + glyphWidth) / 2;
    // start is the right edge of the centred block, and glyphWidth includes the gap of 8. With
    // width 200, a label of 50 and a glyph of 14, start is (200 + 50 + 22) / 2 = 136: the glyph
    // spans 122 to 136 and the label 64 to 114, leaving 64 free on both sides.
    if (!m_glyph.isEmpty()) {
        p.setPen(argb(m_selected ? AppTheme::Colors::highlight : AppTheme::Colors::panelText));
        p.drawText(QRect(start - glyphWidth + 8, 0, glyphWidth - 8, height()), Qt::AlignCenter, m_glyph);
    }
    p.setPen(argb(m_selected ? AppTheme::Colors::text : AppTheme::Colors::panelText));
    p.drawText(QRect(start - glyphWidth - textWidth, 0, textWidth, height()), Qt::AlignCenter | Qt::TextSingleLine,
               text());
    FocusRing::paintIfShown(p, this, 14);
}
