/*
 * Supplies the building blocks of the browse screens: palette-coloured labels, painted buttons,
 * tappable cards, elided text lines, the centred column and the loading pill. The widgets paint
 * from values of their own, and their setters store a value and then ask for a repaint;
 * LabelButton also refreshes its geometry, because its size follows its font and text. A card's
 * hover runs from the enter and leave events through hoverTowards to a tween and back through
 * hoverChanged. ShellInputs remembers the last inputs to tell a screen when to start over.
 */
#include "ui/browse_parts.h"
#include "ui/spinner.h"

#include "ui/theme/app_theme.h"
#include "core/services/desktop_api_service.h"
#include "ui/live_search_dialog_parts.h"
#include "ui/motion.h"
#include "ui/rtl.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTextOption>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace BrowseParts {

QColor withOpacity(QRgb argb, double opacity)
{
    QColor c = QColor::fromRgba(argb);
    // The share is taken of the alpha the colour already has: an opaque colour at 0.25 gets a
    // quarter, one at half alpha an eighth.
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

QLabel *lineLabel(const QString &text, const QFont &font, const QColor &color)
{
    QLabel *label = makePlainLabel(text);
    label->setFont(font);
    // A copy of the label's own palette is changed, so its other roles stay; WindowText is the one
    // QLabel draws plain text with.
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
    // The one danger colour serves three times, told apart by alpha out of 255: 26 at rest, 48
    // under the pointer, 85 for the border.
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
    look.font = AppTheme::font(AppTheme::TextRole::labelLarge, 14, 600);
    return look;
}

LabelButton::LabelButton(const QString &label, Look look, std::function<void()> onTap, QWidget *parent)
    : PaintedButton(parent), m_look(std::move(look)), m_onTap(std::move(onTap))
{
    setText(label);
    setFont(m_look.font);
    // Fixed both ways, so a layout neither stretches nor squeezes the button from its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    connect(this, &PaintedButton::hoverChanged, this, [this](bool) { update(); });
}

void LabelButton::setLook(const Look &look)
{
    m_look = look;
    setFont(m_look.font);
    // The new look may have another font, padding or height, so the layout has to ask for the size
    // again.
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
    // Measured with the look's font, the one paintEvent draws with; 60 of text and padding 18 make
    // 96 wide.
    const QFontMetrics fm(m_look.font);
    return QSize(fm.horizontalAdvance(text()) + 2 * m_look.padding, m_look.height);
}

void LabelButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A chip 38 high has a box 37 high after the inset, so its negative radius becomes 18.5, a
    // full half circle at each end.
    const qreal radius = m_look.radius < 0 ? box.height() / 2 : m_look.radius;
    p.setPen(m_look.border.alpha() ? QPen(m_look.border, 1) : Qt::NoPen);
    // A disabled button keeps its resting fill even under the pointer.
    p.setBrush(hovered() && isEnabled() ? m_look.hoverFill : m_look.fill);
    p.drawRoundedRect(box, radius, radius);
    QColor text = m_look.text;
    if (!isEnabled())
        text.setAlphaF(text.alphaF() * 0.5);
    p.setPen(text);
    p.setFont(m_look.font);
    const bool centred = (m_look.alignment & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter;
    // A centred label may use the whole width; one at an edge is kept off it by the padding.
    const QRect textBox = centred ? rect() : rect().adjusted(m_look.padding, 0, -m_look.padding, 0);
    p.drawText(textBox, m_look.alignment | Qt::AlignVCenter | Qt::TextSingleLine, this->text());
}

TapCard::TapCard(std::function<void()> onTap, std::chrono::milliseconds hoverTime, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_hoverTime(hoverTime)
{
    // Without a hover time no tween is made; hover() then reports 0 and hoverTowards only
    // repaints.
    if (m_hoverTime.count() <= 0)
        return;
    m_hover = new Motion::Tween(0, m_hoverTime, Motion::easeOutCubic(), this);
    connect(m_hover, &Motion::Tween::valueChanged, this, [this](double share) { hoverChanged(share); });
}

double TapCard::hover() const
{
    return m_hover ? m_hover->value() : 0.0;
}

void TapCard::hoverChanged(double)
{
    update();
}

void TapCard::hoverTowards(double target)
{
    if (!m_hover) {
        update();
        return;
    }
    // Scaled at each turn, so that a changed motion scale holds for cards already made.
    m_hover->setDuration(Motion::scaled(m_hoverTime));
    m_hover->set(target);
}

void TapCard::enterEvent(QEnterEvent *)
{
    hoverTowards(1);
}

void TapCard::leaveEvent(QEvent *)
{
    hoverTowards(0);
}

void TapCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

OneLineText::OneLineText(const QFont &font, const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setFont(font);
    // Ignored lets the layout give the line any width, so a long text is cut rather than widening
    // what holds it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(QFontMetrics(font).height() + 2);
}

void OneLineText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void OneLineText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void OneLineText::setTextDirection(Qt::LayoutDirection direction)
{
    m_direction = direction;
    update();
}

void OneLineText::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize OneLineText::sizeHint() const
{
    return QSize(std::min(fontMetrics().horizontalAdvance(m_text), 400), height());
}

QSize OneLineText::minimumSizeHint() const
{
    return QSize(0, height());
}

void OneLineText::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QPainter p(this);
    p.setPen(m_color);
    // Cut afresh at each paint from the full text, so a widened line shows more of it again.
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, width());
    QTextOption option(QStyle::visualAlignment(layoutDirection(), m_alignment) | Qt::AlignVCenter);
    option.setTextDirection(m_direction);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(rect()), shown, option);
}

int centredColumnWidth(int availableWidth)
{
    const double side = std::max(0.12 * availableWidth, 56.0);
    // Below about 467 the fixed 56 a side wins over the 12 percent; at 600 the sides are 72 and
    // the column 456. The floor of 320 holds even when less is available.
    return std::clamp(int(std::lround(availableWidth - 2 * side)), 320, 860);
}

CentredColumnPage centredColumnPage(const QString &columnName, int verticalPadding, int spacing)
{
    auto *content = new QWidget();
    content->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    row->addStretch(1);
    auto *column = new QWidget();
    column->setObjectName(columnName);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Adding the column to the row makes content its parent, so deleting content frees the column
    // and its layout as well.
    row->addWidget(column, 0, Qt::AlignTop);
    row->addStretch(1);
    return {content, column, layout};
}

namespace {

class PillBox final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x18)), 1));
        p.setBrush(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::sheetFill, 0xF2)));
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

} // namespace

QWidget *loadingPill(const QString &text, QWidget *parent)
{
    auto *pill = new PillBox(parent);
    pill->setObjectName(QStringLiteral("loadingMorePill"));
    auto *layout = new QHBoxLayout(pill);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(10);
    layout->addWidget(new Spinner(18));
    layout->addWidget(lineLabel(text, AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 500), color(AppTheme::Colors::text)));
    // The size is taken from the layout at once, so the pill can be placed by hand without a
    // layout around it.
    pill->adjustSize();
    return pill;
}

int remainingScroll(const QScrollBar *bar)
{
    // At maximum 900 and value 850 this is 50; a null bar reads as 0, as at the end.
    return bar ? std::max(0, bar->maximum() - bar->value()) : 0;
}

bool ShellInputs::take(const QString &apiBase, const QStringList &paths)
{
    // The test comes before the fields are overwritten. The first call always counts as a change,
    // even with an empty base and no paths; a base that differs only in outer spaces does not.
    const bool changed = !m_started || apiBase.trimmed() != m_apiBase.trimmed() || paths != m_paths;
    m_started = true;
    m_apiBase = apiBase;
    m_paths = paths;
    return changed;
}

} // namespace BrowseParts
