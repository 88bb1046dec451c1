/*
 * Paints and lays out the cards, buttons, chips, fields, paragraphs and spinners of a panel, with
 * helpers for its labels, dialogs and scroll lists. Widgets that draw their own text measure it
 * with the font and paddings their paintEvent() relies on, so measuring and painting have to
 * change together. Colours travel as 0xAARRGGBB values and become QColor in argb(). Setters store
 * the new state and ask for a repaint, and for a new layout where the size may change. Views that
 * wrap or grow compute their height from the width they are given, and do so again when that width
 * changes.
 */
#include "ui/panel/account_panel_ui.h"

#include "ui/theme/app_theme.h"
#include "ui/motion.h"
#include "ui/rtl.h"
#include "ui/svg_icon.h"
#include "ui/width_fitted_scroll_area.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// fromRgba() keeps the alpha byte; the QColor(QRgb) constructor would drop it and turn the
// translucent colours below opaque.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

constexpr QRgb kFieldBorder = 0x334E5A69;
constexpr int kButtonRadius = 14;
constexpr int kButtonPadX = 14;
constexpr int kButtonPadY = 11;
constexpr int kButtonIcon = 18;
constexpr int kButtonIconGap = 8;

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
        return {AppColors::highlight, 0xFF101317, 0x00000000};
    case PanelActionButton::Variant::secondary:
        return {AppColors::panelFill, AppColors::text, AppColors::hairline};
    case PanelActionButton::Variant::danger:
        return {0x281A0B0B, AppColors::statusError, 0x55FF6A6A};
    }
    return {AppColors::highlight, 0xFF101317, 0x00000000};
}

QString trimmedIcon(const std::optional<QString> &asset)
{
    return asset ? asset->trimmed() : QString();
}

// Draws the dashed outline of a rounded rectangle: each dash is cut out of the outline path.
void paintDashedOutline(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color)
{
    QPainterPath outline;
    outline.addRoundedRect(rect, radius, radius);
    const qreal length = outline.length();
    painter.setPen(QPen(color, 1.0, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    for (const PanelDashSegment &dash : panelDashSegments(length)) {
        QPainterPath piece;
        // One step per pixel of dash, rounded up and at least two, so a dash that lies on a corner
        // bends with it: a dash of 6 pixels gives 6 steps and 7 points, one of 0.4 gives 2 steps.
        const int steps = std::max(2, int(std::ceil(dash.to - dash.from)));
        for (int i = 0; i <= steps; ++i) {
            const qreal at = dash.from + (dash.to - dash.from) * i / steps;
            // pointAtPercent() takes the path's own parameter, which does not run evenly with
            // distance along a curve, so the length is converted first.
            const QPointF point = outline.pointAtPercent(outline.percentAtLength(at));
            if (i == 0)
                piece.moveTo(point);
            else
                piece.lineTo(point);
        }
        painter.drawPath(piece);
    }
}

} // namespace

bool PanelText::readsAsSuccess(const QString &text)
{
    // The word for failed contains the word for successful, so a plain search would take a failure
    // for a success. A text with both words does not count as a success.
    return text.contains(QStringLiteral("موفق")) && !text.contains(QStringLiteral("ناموفق"));
}

bool PanelText::readsAsPending(const QString &text)
{
    return text.contains(QStringLiteral("در حال"));
}

// Splits a contour into dashes from its start and leaves out the gaps: with a length of 25, dashes
// of 6 and gaps of 4, the segments are 0 to 6, 10 to 16 and 20 to 25, the last one cut at the end.
// A length or dash of zero or less gives an empty list.
QList<PanelDashSegment> panelDashSegments(qreal contourLength, qreal dashLength, qreal gapLength)
{
    QList<PanelDashSegment> out;
    const qreal period = dashLength + gapLength;
    if (contourLength <= 0 || period <= 0 || dashLength <= 0)
        return out;
    for (qreal d = 0; d < contourLength; d += period)
        out.append({d, std::min(d + dashLength, contourLength)});
    return out;
}

// --- PanelSurfaceCard ---

PanelSurfaceCard::PanelSurfaceCard(QWidget *child, Look look, QWidget *parent)
    : QWidget(parent), m_look(std::move(look)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(m_look.padding);
    m_layout->setSpacing(0);
    setChild(child);
}

// The card owns its child: a different one replaces and deletes the old, and null leaves the card
// empty. Passing the current child again changes nothing, which keeps it from being deleted and
// then reused.
void PanelSurfaceCard::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    if (m_child)
        delete m_child;
    m_child = child;
    if (m_child)
        m_layout->addWidget(m_child);
}

void PanelSurfaceCard::setLook(const Look &look)
{
    m_look = look;
    m_layout->setContentsMargins(m_look.padding);
    update();
}

void PanelSurfaceCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path, so the half-pixel inset puts the line exactly
    // on the outermost pixels.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_look.dashed) {
        // The dashes first; the fill then covers their inner half.
        paintDashedOutline(p, outer, m_look.radius, m_look.borderColor);
        p.setPen(Qt::NoPen);
        p.setBrush(m_look.backgroundColor);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), std::max<qreal>(0, m_look.radius - 0.5),
                          std::max<qreal>(0, m_look.radius - 0.5));
    } else {
        p.setPen(QPen(m_look.borderColor, 1.0));
        p.setBrush(m_look.backgroundColor);
        p.drawRoundedRect(outer, m_look.radius, m_look.radius);
    }
}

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
    // No callback means a disabled button; setOnTap() applies the same rule later and lets the
    // tween carry the opacity over.
    setEnabled(bool(m_onTap));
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
    if (label == text())
        return;
    setText(label);
    updateGeometry();
    update();
}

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

double PanelActionButton::opacity() const
{
    return m_opacity->value();
}

// Content plus padding plus one border pixel on either side. With a text 60 wide and 16 high and
// an icon, the width is 28 + 60 + 26 + 2 = 116 and the height max(16, 18) + 22 + 2 = 42.
QSize PanelActionButton::sizeHint() const
{
    const QFontMetrics fm(font());
    int w = kButtonPadX * 2 + fm.horizontalAdvance(text());
    int h = fm.height();
    if (hasIcon()) {
        w += kButtonIcon + kButtonIconGap;
        h = std::max(h, kButtonIcon);
    }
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
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(argb(look.border), 1.0));
    p.setBrush(argb(look.fill));
    p.drawRoundedRect(box, kButtonRadius, kButtonRadius);
    // A white veil over the finished shape marks hover (alpha 22) and press (alpha 38); a disabled
    // button gets none, even under the mouse.
    if (isEnabled() && (m_hovered || isDown())) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, isDown() ? 38 : 22));
        p.drawRoundedRect(box, kButtonRadius, kButtonRadius);
    }

    const QColor ink = argb(look.text);
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(text());
    const int contentWidth = textWidth + (hasIcon() ? kButtonIcon + kButtonIconGap : 0);
    // Right to left: the icon at the right, then the label.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Icon, gap and label are centred as one group. For a width of 116 and a text of 60 the group
    // is 86 wide and x is 15: left to right the icon starts at 15 and the label at 41, right to
    // left the label starts at 15 and the icon at 83.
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
    p.drawText(textRect.adjusted(-1, 0, 1, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// --- PanelStateView ---

PanelStateView::PanelStateView(QString message, std::optional<QString> actionLabel, std::function<void()> onAction,
                               bool compact, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("panelStateView"));
    m_content = new QWidget();
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    m_message = panelLabel(message, AppTheme::font(15, 400), AppColors::text);
    m_message->setObjectName(QStringLiteral("panelStateMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    column->addWidget(m_message);
    const QString label = actionLabel.value_or(QString()).trimmed();
    // The button needs both a label that is not blank and a callback; otherwise the card holds the
    // message alone.
    if (!label.isEmpty() && onAction) {
        m_button = new PanelActionButton(label, std::move(onAction));
        m_button->setObjectName(QStringLiteral("panelStateAction"));
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }

    PanelSurfaceCard::Look look;
    look.radius = 20;
    look.backgroundColor = argb(AppColors::panelFill);
    look.borderColor = argb(AppColors::hairline);
    look.dashed = true;
    look.padding = compact ? QMargins(18, 18, 18, 18) : QMargins(26, 24, 26, 24);
    m_card = new PanelSurfaceCard(m_content, look);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The card is sized by fitContent for the width the view gets; it does not widen the view.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    outer->addWidget(m_card, 0, Qt::AlignCenter);
    fitContent();
}

QString PanelStateView::message() const
{
    return m_message->text();
}

// Fixes the sizes of content and card by hand: takes the width that text and button would like,
// limits it to kMaxContentWidth and to the room inside the view, then asks the message how tall it
// gets when wrapped there.
void PanelStateView::fitContent()
{
    const QMargins pad = m_card->look().padding;
    const QFontMetrics fm(m_message->font());
    int natural = fm.horizontalAdvance(m_message->text()) + 4;
    if (m_button)
        natural = std::max(natural, m_button->sizeHint().width());
    const int room = width() > 0 ? width() - pad.left() - pad.right() : kMaxContentWidth;
    // Never under 40: a view 50 wide with compact padding has 50 - 36 = 14 of room, and the
    // content still gets 40.
    const int w = std::max(40, std::min({kMaxContentWidth, natural, room}));
    int h = m_message->heightForWidth(w);
    // 18 is the column spacing set in the constructor; the two have to stay equal for the button
    // to fit.
    if (m_button)
        h += 18 + m_button->sizeHint().height();
    m_content->setFixedSize(w, h);
    m_card->setFixedSize(w + pad.left() + pad.right(), h + pad.top() + pad.bottom());
}

void PanelStateView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitContent();
}

QSize PanelStateView::sizeHint() const
{
    return m_card->size();
}

// A minimum width of zero lets the view get narrower than its card, which is then refitted in
// resizeEvent(); the height is kept whole.
QSize PanelStateView::minimumSizeHint() const
{
    return QSize(0, m_card->height());
}

// --- PanelTabChip ---

PanelTabChip::PanelTabChip(QString label, bool selected, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_selected(selected), m_onTap(std::move(onTap))
{
    setText(label);
    setFont(AppTheme::font(13, 700));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) {
            // Run from a copy, since the callback may rebuild the chips and destroy m_onTap during
            // the call.
            auto onTap = m_onTap;
            onTap();
        }
    });
}

void PanelTabChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize PanelTabChip::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(text()) + 28 + 2, fm.height() + 20 + 2);
}

void PanelTabChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius makes both ends full half circles, whatever the font size.
    const qreal r = box.height() / 2;
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(argb(AppColors::highlight));
    } else {
        p.setPen(QPen(argb(AppColors::hairline), 1.0));
        p.setBrush(argb(AppColors::panelFill));
    }
    p.drawRoundedRect(box, r, r);
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, isDown() ? 34 : 18));
        p.drawRoundedRect(box, r, r);
    }
    p.setPen(m_selected ? argb(0xFF11151A) : argb(AppColors::text));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// --- PanelChoiceBox ---

PanelChoiceBox::PanelChoiceBox(QString label, QString glyph, QWidget *parent)
    : QAbstractButton(parent), m_glyph(std::move(glyph))
{
    setText(label);
    setFont(AppTheme::font(14, 600));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PanelChoiceBox::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize PanelChoiceBox::sizeHint() const
{
    const QFontMetrics fm(font());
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
    p.setPen(QPen(argb(m_selected ? AppColors::highlight : AppColors::hairline), 1.0));
    p.setBrush(m_selected ? QColor(0xF5, 0xAD, 0x11, 0x24) : argb(AppColors::panelFill));
    p.drawRoundedRect(box, 14, 14);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 14));
        p.drawRoundedRect(box, 14, 14);
    }
    p.setFont(font());
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(text());
    // Includes the gap of 8 only when there is a glyph, so a box without one centres its label
    // alone.
    const int glyphWidth = m_glyph.isEmpty() ? 0 : fm.horizontalAdvance(m_glyph) + 8;
    // Right to left: the glyph at the right, then the label.
    const int start = (width() + textWidth + glyphWidth) / 2;
    // start is the right edge of the centred group, and the order is the same in both layout
    // directions. For a width of 200, a label of 60 and a glyph of 12, glyphWidth is 20 and start
    // is 140: the glyph covers 128 to 140 and the label 60 to 120.
    if (!m_glyph.isEmpty()) {
        p.setPen(argb(m_selected ? AppColors::highlight : AppColors::panelText));
        p.drawText(QRect(start - glyphWidth + 8, 0, glyphWidth - 8, height()), Qt::AlignCenter, m_glyph);
    }
    p.setPen(argb(m_selected ? AppColors::text : AppColors::panelText));
    p.drawText(QRect(start - glyphWidth - textWidth, 0, textWidth, height()), Qt::AlignCenter | Qt::TextSingleLine,
               text());
}

// --- PanelInlineBadge ---

PanelInlineBadge::PanelInlineBadge(QString label, PanelTone tone, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_tone(tone)
{
    setFont(AppTheme::font(12, 700));
    // Clicks fall through to the widget beneath, so a badge on a clickable card does not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PanelInlineBadge::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(m_label) + 24 + 2, fm.height() + 14 + 2);
}

void PanelInlineBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(argb(m_tone.border), 1.0));
    p.setBrush(argb(m_tone.fill));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(argb(m_tone.text));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_label);
}

// --- PanelSvgIcon ---

PanelSvgIcon::PanelSvgIcon(QString asset, int size, QColor color, QWidget *parent)
    : QWidget(parent), m_asset(std::move(asset)), m_color(std::move(color))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PanelSvgIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    SvgIcon::paint(p, QRectF(rect()), m_asset, m_color);
}

// --- PanelSpinner ---

PanelSpinner::PanelSpinner(int size, QWidget *parent) : QWidget(parent), m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("panelSpinner"));
    setFixedSize(size, size);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    // Loops until stopped: one turn takes 900 ms, and showEvent() and hideEvent() start and stop
    // it, so a hidden spinner asks for no repaints.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toDouble();
        update();
    });
}

void PanelSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void PanelSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn->stop();
}

void PanelSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = std::max<qreal>(2.5, width() / 11.0);
    const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
    p.setPen(QPen(QColor(255, 255, 255, 30), w));
    p.drawEllipse(r);
    p.setPen(QPen(argb(AppColors::highlight), w, Qt::SolidLine, Qt::RoundCap));
    // drawArc() counts in sixteenths of a degree, counter-clockwise from three o'clock. The minus
    // makes the arc turn clockwise: at an angle of 90 it starts at -1440, which is six o'clock,
    // and it spans 110 degrees.
    p.drawArc(r, int(-m_angle * 16), 110 * 16);
}

// --- PanelParagraphs ---

namespace {

struct LaidParagraph
{
    std::unique_ptr<QTextLayout> layout;
    qreal height = 0;
};

// Lays out the paragraphs at a width; with maxLines, stops there and marks the text cut.
std::vector<LaidParagraph> layParagraphs(const QString &text, const QFont &font, int width, int maxLines, bool *cut,
                                        bool centred = false)
{
    std::vector<LaidParagraph> out;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    const QFontMetricsF fm(font);
    // Counts across all paragraphs, so maxLines limits the whole text: with a limit of 3 and two
    // paragraphs of 2 lines, the first keeps both and the second keeps one. A limit of 0 means no
    // limit.
    int lines = 0;
    if (cut)
        *cut = false;
    for (const QString &paragraph : paragraphs) {
        if (maxLines > 0 && lines >= maxLines) {
            if (cut)
                *cut = true;
            break;
        }
        LaidParagraph laid;
        laid.layout = std::make_unique<QTextLayout>(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Each paragraph gets the direction of its own text, so right-to-left and left-to-right
        // paragraphs can follow one another.
        option.setTextDirection(paragraph.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        // AlignAbsolute keeps AlignRight at the right edge; without it Qt mirrors the alignment in
        // a right-to-left paragraph and would put the text at the left.
        option.setAlignment(centred ? Qt::AlignHCenter : (Qt::AlignRight | Qt::AlignAbsolute));
        laid.layout->setTextOption(option);
        laid.layout->beginLayout();
        qreal y = 0;
        while (true) {
            // cut turns true as soon as the limit is reached, and paintEvent() then elides the
            // last line that was laid out.
            if (maxLines > 0 && lines >= maxLines) {
                if (cut)
                    *cut = true;
                break;
            }
            QTextLine line = laid.layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, y));
            // Steps by the font's line spacing, so lines stay evenly spaced even where a fallback
            // font has taller glyphs.
            y += fm.lineSpacing();
            ++lines;
        }
        laid.layout->endLayout();
        // At least one line, so an empty paragraph between two others keeps its blank line.
        laid.height = std::max<qreal>(y, fm.lineSpacing());
        out.push_back(std::move(laid));
    }
    return out;
}

} // namespace

PanelParagraphs::PanelParagraphs(QString text, QFont font, QColor color, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_color(std::move(color))
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PanelParagraphs::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void PanelParagraphs::setCentred(bool centred)
{
    m_centred = centred;
    update();
}

void PanelParagraphs::setMaxLines(int lines)
{
    // Zero and negative values both mean no limit.
    m_maxLines = std::max(0, lines);
    updateGeometry();
    update();
}

QList<Qt::LayoutDirection> PanelParagraphs::paragraphDirections() const
{
    QList<Qt::LayoutDirection> out;
    for (const QString &paragraph : m_text.split(QLatin1Char('\n')))
        out.append(paragraph.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    return out;
}

// Lays the text out with the same function as paintEvent(), so the height asked for is the height
// painted. The sum is rounded up: 3 lines of 20.4 make 61.2 and ask for 62.
int PanelParagraphs::heightForWidth(int width) const
{
    qreal h = 0;
    for (const LaidParagraph &p : layParagraphs(m_text, font(), width, m_maxLines, nullptr))
        h += p.height;
    return int(std::ceil(h));
}

QSize PanelParagraphs::sizeHint() const
{
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString &paragraph : m_text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(paragraph));
    // As wide as the longest unwrapped paragraph, up to 640: one of 200 gives 202, one of 900
    // gives 640 and wraps.
    const int w = std::min(widest + 2, 640);
    return QSize(w, heightForWidth(w));
}

QSize PanelParagraphs::minimumSizeHint() const
{
    return QSize(0, QFontMetrics(font()).lineSpacing());
}

void PanelParagraphs::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(m_color);
    p.setFont(font());
    bool cut = false;
    std::vector<LaidParagraph> laid = layParagraphs(m_text, font(), width(), m_maxLines, &cut, m_centred);
    qreal y = 0;
    for (size_t i = 0; i < laid.size(); ++i) {
        QTextLayout &layout = *laid[i].layout;
        for (int l = 0; l < layout.lineCount(); ++l) {
            const QTextLine line = layout.lineAt(l);
            const bool last = cut && i + 1 == laid.size() && l + 1 == layout.lineCount();
            if (last) {
                // Everything from the start of the last line to the end of its paragraph goes into
                // elidedText(), not just the part that fitted; the surplus is what makes the
                // ellipsis appear.
                const QString rest = layout.text().mid(line.textStart());
                const QString elided = QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width());
                // The cut line is laid out as its paragraph (direction, alignment, baseline), so a
                // Latin one ends in the ellipsis.
                QTextLayout cutLine(elided, font());
                QTextOption option = layout.textOption();
                option.setWrapMode(QTextOption::NoWrap);
                cutLine.setTextOption(option);
                cutLine.beginLayout();
                QTextLine only = cutLine.createLine();
                only.setLineWidth(std::max(1, width()));
                only.setPosition(QPointF(0, line.y()));
                cutLine.endLayout();
                cutLine.draw(&p, QPointF(0, y));
            } else {
                line.draw(&p, QPointF(0, y));
            }
        }
        y += laid[i].height;
    }
}

// --- PanelLoadingMoreOverlay ---

PanelLoadingMoreOverlay::PanelLoadingMoreOverlay(QWidget *host) : QWidget(host)
{
    setObjectName(QStringLiteral("panelLoadingMore"));
    setFixedSize(56, 40);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new PanelSpinner(20), 0, Qt::AlignCenter);
    // The overlay is in no layout of the host, so it has to watch the host's size to move along
    // with it. The host must not be null.
    host->installEventFilter(this);
    hide();
    place();
}

bool PanelLoadingMoreOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return QWidget::eventFilter(watched, event);
}

// Centres the overlay 12 pixels above the host's bottom edge and in front of its siblings: in a
// host of 400 × 300 the 56 × 40 box lands at x = 172, y = 248.
void PanelLoadingMoreOverlay::place()
{
    if (auto *host = parentWidget()) {
        move((host->width() - width()) / 2, host->height() - height() - 12);
        raise();
    }
}

void PanelLoadingMoreOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(argb(AppColors::hairline), 1.0));
    p.setBrush(argb(AppColors::panelSurface));
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

// --- PanelWrapRow ---

PanelWrapRow::PanelWrapRow(int spacing, QWidget *parent) : QWidget(parent), m_spacing(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PanelWrapRow::addControl(QWidget *control)
{
    control->setParent(this);
    // setParent() hides a widget, so show() has to follow it. The row owns the control from here
    // on.
    control->show();
    m_controls.append(control);
    updateGeometry();
    arrange(width(), true);
}

void PanelWrapRow::clearControls()
{
    qDeleteAll(m_controls);
    m_controls.clear();
    updateGeometry();
}

// Runs the same wrapping for measuring and for placing: with place false the controls stay where
// they are, and only the height and the row count come out. Hidden controls still take up their
// space.
int PanelWrapRow::arrange(int width, bool place, int *rows) const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 0, y = 0, lineHeight = 0, lines = m_controls.isEmpty() ? 0 : 1;
    for (QWidget *control : m_controls) {
        const QSize hint = control->sizeHint().expandedTo(control->minimumSizeHint());
        const int w = std::min(hint.width(), std::max(1, width));
        // The first control of a row never wraps, which would leave an empty row. With a width of
        // 200, a spacing of 10 and controls of 90, 90 and 60, the second ends at 190 and stays;
        // the third would end at 260 and starts a new row.
        if (x > 0 && x + w > width) {
            y += lineHeight + m_spacing;
            x = 0;
            lineHeight = 0;
            ++lines;
        }
        // Right to left counts x from the right edge: the first control of 90 in a width of 200
        // lands at 110.
        if (place)
            control->setGeometry(rtl ? width - x - w : x, y, w, hint.height());
        x += w + m_spacing;
        lineHeight = std::max(lineHeight, hint.height());
    }
    if (rows)
        *rows = lines;
    return y + lineHeight;
}

int PanelWrapRow::rowsAt(int width) const
{
    int rows = 0;
    arrange(width, false, &rows);
    return rows;
}

int PanelWrapRow::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize PanelWrapRow::sizeHint() const
{
    int w = 0;
    for (QWidget *control : m_controls)
        w += control->sizeHint().width() + m_spacing;
    w = std::max(0, w - m_spacing);
    return QSize(w, heightForWidth(w));
}

QSize PanelWrapRow::minimumSizeHint() const
{
    int w = 0;
    for (QWidget *control : m_controls)
        w = std::max(w, control->sizeHint().width());
    return QSize(w, heightForWidth(w));
}

void PanelWrapRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

bool PanelWrapRow::event(QEvent *event)
{
    // The controls have no QLayout, so this widget places them anew itself when one of them asks
    // for another size or the direction flips.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::LayoutDirectionChange)
        arrange(width(), true);
    return QWidget::event(event);
}

// --- panelInputDecoration and PanelTextField ---

PanelInputDecoration panelInputDecoration(const QString &label, std::optional<QString> hint)
{
    return PanelInputDecoration{label, std::move(hint)};
}

PanelTextField::PanelTextField(PanelInputDecoration decoration, Lines lines, QWidget *parent)
    : QWidget(parent), m_decoration(std::move(decoration)), m_lines(lines)
{
    // At least one line, and a maximum no lower than the minimum: min 3 with max 2 becomes 3 to 3.
    // A maximum of 1 selects the single-line editor.
    m_lines.min = std::max(1, m_lines.min);
    m_lines.max = std::max(m_lines.min, m_lines.max);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 12);
    column->setSpacing(4);
    m_label = panelLabel(m_decoration.label, AppTheme::font(13, 600), AppColors::panelText);
    m_label->setWordWrap(false);
    m_label->setAlignment(Rtl::alignRight | Qt::AlignTop);
    column->addWidget(m_label);

    // The editor itself is see-through, so the box, border and focus colour come from paintEvent()
    // around it. name() yields #RRGGBB without the alpha.
    const QString plainEditorCss = QStringLiteral("background: transparent; border: none; padding: 0px; color: %1;")
                                       .arg(argb(AppColors::text).name());
    QWidget *editor;
    const bool multi = m_lines.max > 1;
    if (multi) {
        m_multi = new QPlainTextEdit();
        m_multi->setStyleSheet(plainEditorCss);
        m_multi->setFrameShape(QFrame::NoFrame);
        m_multi->setTabChangesFocus(true);
        m_multi->document()->setDocumentMargin(0);
        // Each paragraph in its own direction, all of them at the right edge.
        QTextOption option = m_multi->document()->defaultTextOption();
        option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        option.setTextDirection(Qt::LayoutDirectionAuto);
        m_multi->document()->setDefaultTextOption(option);
        if (m_decoration.hint) {
            // The hint at the top right of the box (the editor's own placeholder sits at the left).
            m_hint = panelLabel(*m_decoration.hint, AppTheme::font(15, 500), AppColors::panelText);
            m_hint->setParent(m_multi->viewport());
            m_hint->setAlignment(Rtl::alignRight | Qt::AlignTop);
            // A click on the hint has to reach the viewport under it, or the editor would not take
            // the focus there.
            m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_multi->viewport()->installEventFilter(this);
        }
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            if (m_hint)
                m_hint->setVisible(m_multi->document()->isEmpty());
            fitLines();
            Q_EMIT textChanged(text());
        });
        editor = m_multi;
    } else {
        m_line = new QLineEdit();
        m_line->setStyleSheet(plainEditorCss);
        m_line->setFrame(false);
        m_line->setAlignment(Rtl::alignRight);
        if (m_decoration.hint)
            m_line->setPlaceholderText(*m_decoration.hint);
        connect(m_line, &QLineEdit::textChanged, this, &PanelTextField::textChanged);
        editor = m_line;
    }
    editor->setFont(AppTheme::font(15, 500));
    QPalette ep = editor->palette();
    ep.setColor(QPalette::PlaceholderText, argb(AppColors::panelText));
    ep.setColor(QPalette::Text, argb(AppColors::text));
    editor->setPalette(ep);
    editor->installEventFilter(this);
    column->addWidget(editor);
    // Has to follow setFont(), as the height comes from the font's line spacing.
    if (multi)
        fitLines();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString PanelTextField::text() const
{
    // Exactly one of m_multi and m_line is created, and the accessors choose by whichever is
    // there.
    return m_multi ? m_multi->toPlainText() : m_line->text();
}

void PanelTextField::setText(const QString &text)
{
    if (m_multi)
        m_multi->setPlainText(text);
    else
        m_line->setText(text);
}

QString PanelTextField::hintText() const
{
    if (m_line)
        return m_line->placeholderText();
    return m_hint ? m_hint->text() : QString();
}

QWidget *PanelTextField::editor() const
{
    return m_multi ? static_cast<QWidget *>(m_multi) : static_cast<QWidget *>(m_line);
}

void PanelTextField::setTextLeftToRight(bool leftToRight)
{
    QWidget *e = editor();
    e->setLayoutDirection(leftToRight ? Qt::LeftToRight : Qt::RightToLeft);
    if (m_line)
        m_line->setAlignment(leftToRight ? (Qt::AlignLeft | Qt::AlignAbsolute) : Rtl::alignRight);
}

void PanelTextField::setPasswordMode(bool password)
{
    if (m_line)
        m_line->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

void PanelTextField::setError(bool error)
{
    if (m_error == error)
        return;
    m_error = error;
    update();
}

void PanelTextField::fitLines()
{
    if (!m_multi)
        return;
    const QFontMetrics fm(m_multi->font());
    // The document layout of QPlainTextEdit reports its height in lines, wrapped ones included,
    // and not in pixels.
    const int docLines = int(std::ceil(m_multi->document()->documentLayout()->documentSize().height()));
    m_visibleLines = std::clamp(docLines, m_lines.min, m_lines.max);
    // With 3 to 5 lines allowed, a text of 8 lines and a line spacing of 20, the editor becomes 5
    // × 20 + 6 = 106 high and scrolls to the rest.
    m_multi->setFixedHeight(m_visibleLines * fm.lineSpacing() + 6);
}

bool PanelTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor()) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            m_focused = event->type() == QEvent::FocusIn;
            update();
        } else if (event->type() == QEvent::Resize && m_multi) {
            // A new width wraps the text anew and can change the line count. fitLines() causes a
            // resize of its own, but a repeated call with the same count sets the same height and
            // triggers nothing further.
            fitLines();
        }
    } else if (m_multi && watched == m_multi->viewport() && event->type() == QEvent::Resize && m_hint) {
        m_hint->setGeometry(m_multi->viewport()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void PanelTextField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRgb border = kFieldBorder;
    // An error outranks the focus: a focused field with an error keeps the error colour.
    if (m_error)
        border = AppColors::statusError;
    else if (m_focused)
        border = AppColors::highlight;
    p.setPen(QPen(argb(border), 1.0));
    p.setBrush(argb(AppColors::panelFill));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// --- dialogs and paging ---

OverlayOptions panelDialogOptions(QWidget *content, int maxWidth)
{
    OverlayOptions o = OverlayOptions::dialog();
    o.barrierColor = QColor::fromRgba(0xCC05070B);
    o.dismissResult = QVariant();
    // A guarded pointer, because the options can outlive the content; without the content the size
    // hint alone sets the height.
    QPointer<QWidget> target(content);
    o.geometry = [target, maxWidth](const QRect &area, const QSize &hint) {
        const QRect frame = area.adjusted(28, 24, -28, -24);
        const int w = std::max(0, std::min(maxWidth, frame.width()));
        int h = hint.height();
        if (target && target->hasHeightForWidth())
            h = std::max(h, target->heightForWidth(w));
        h = std::min(h, frame.height());
        // In an area of 400 × 600 with maxWidth 480 the frame is 344 × 552 at (28, 24). A content
        // that needs a height of 260 at that width gets 344 × 260 at (28, 170), with half of the
        // spare 292 above it.
        return QRect(frame.left() + (frame.width() - w) / 2, frame.top() + (frame.height() - h) / 2, w, h);
    };
    return o;
}

QLabel *panelLabel(const QString &text, const QFont &font, QRgb color)
{
    QLabel *label = makeTextBlock(text, font, argb(color));
    panelSetLabelColor(label, color);
    return label;
}

void panelSetLabelColor(QLabel *label, QRgb color)
{
    const QColor c = argb(color);
    label->setStyleSheet(QStringLiteral("QLabel { color: rgba(%1, %2, %3, %4); background: transparent; }")
                             .arg(c.red())
                             .arg(c.green())
                             .arg(c.blue())
                             .arg(c.alpha()));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
}

void panelMakeTransparent(QAbstractScrollArea *area)
{
    area->setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; border: none; }"));
    // The viewport is a widget of its own and could paint a background over the area's transparent
    // one.
    area->viewport()->setAutoFillBackground(false);
    area->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
}

QWidget *panelCentredSpinner(int size)
{
    auto *holder = new QWidget();
    auto *layout = new QVBoxLayout(holder);
    layout->addWidget(new PanelSpinner(size), 0, Qt::AlignCenter);
    return holder;
}

void panelClearLayout(QLayout *layout)
{
    // takeAt() hands the item over, so widget, nested layout and item have to be deleted here.
    // Widgets go at once and not through deleteLater(), so plain pointers to them are invalid
    // afterwards.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            delete w;
        if (QLayout *inner = item->layout())
            panelClearLayout(inner);
        delete item;
    }
}

// view must not already sit in holder, or clearing would delete it before it is added.
void panelReplaceContent(QLayout *holder, QWidget *view)
{
    panelClearLayout(holder);
    holder->addWidget(view);
}

void panelReplaceListContent(WidthFittedScrollArea *list, QWidget *content)
{
    // Read before the content changes. setValue() below limits it to the range the bar has by
    // then, so a position past the end becomes the maximum.
    const int value = list->verticalScrollBar()->value();
    list->setContent(content);
    // The scroll area paints its content's background; the card beneath shows through instead.
    content->setAutoFillBackground(false);
    list->verticalScrollBar()->setValue(value);
}

// Distance left to scroll: a maximum of 500 at value 420 leaves 80. A null bar counts as nothing
// left.
int panelRemainingScroll(const QScrollBar *bar)
{
    return bar ? std::max(0, bar->maximum() - bar->value()) : 0;
}
