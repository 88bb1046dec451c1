/*
 * Builds the controls under the video and the sheets for picking from a list. BottomBlock stacks a
 * time row over a row of buttons that can scroll sideways. Its slider reports drags through
 * QSlider's own signals, while a key that moves it also calls the function given to setKeySeek.
 * ControlButton draws itself from its icon, badge, hover and enabled state, and its setters
 * repaint only on a real change. PickerSheet turns a list of rows into buttons and closes its
 * overlay with the index of the clicked one. Several sizes here depend on each other, such as row
 * heights and size hints.
 */
#include "features/player/views/player_controls.h"

#include "ui/focus_ring.h"
#include "ui/key_activation.h"

#include "ui/theme/app_theme.h"
#include "ui/overlay_host.h"
#include "ui/rtl.h"
#include "ui/svg_icon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace PlayerControls {

namespace {

// Shared by the mark of the current picker row and the badge of a control button.
const QColor kAmber = QColor::fromRgba(AppTheme::Colors::highlight);

// The position slider. A press anywhere on the bar first brings the knob under the pointer and
// then takes it as a press on the knob: the drag starts there (the slider reports it pressed), a
// move drags it on, and the release seeks where it was let go. (Left alone, a press off the knob
// only pages the value by a step and starts no drag.)
class PositionSlider final : public QSlider
{
public:
    using QSlider::QSlider;
    // Called with the new value after a key has moved the slider. While it is empty, keys get
    // QSlider's own handling.
    std::function<void(int)> keySeek;

protected:
    // The arrows step by the slider's single step, Page Up and Page Down by its page step, Home
    // and End go to the ends: each a seek at once, as a drag let go there.
    void keyPressEvent(QKeyEvent *event) override
    {
        // Without a handler, with an empty range or with a modifier held, the key is left to
        // QSlider and keySeek is not called.
        if (!keySeek || maximum() <= minimum() || event->modifiers() != Qt::NoModifier) {
            QSlider::keyPressEvent(event);
            return;
        }
        int target = value();
        // The direction goes by the key alone and ignores the layout direction, which fits the
        // left to right order BottomBlock forces on the slider.
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            target -= singleStep();
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            target += singleStep();
            break;
        case Qt::Key_PageUp:
            target += pageStep();
            break;
        case Qt::Key_PageDown:
            target -= pageStep();
            break;
        case Qt::Key_Home:
            target = minimum();
            break;
        case Qt::Key_End:
            target = maximum();
            break;
        default:
            // Other keys return before the accept below, so QSlider can ignore them and they
            // travel on to the parent widget.
            QSlider::keyPressEvent(event);
            return;
        }
        event->accept();
        // A step past an end stops there: from 2000 back by 5000 gives -3000, which becomes 0 when
        // the minimum is 0. At the end the seek is still sent, with the value unchanged.
        target = std::clamp(target, minimum(), maximum());
        // The slider moves first, so it already stands at the target when keySeek runs.
        setValue(target);
        keySeek(target);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // The jump is for the left button alone. With another button held too, or with an empty
        // range, QSlider decides.
        if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton || maximum() <= minimum()) {
            QSlider::mousePressEvent(event);
            return;
        }
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        QRect knob = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const QPointF at = event->position();
        // A press already on the knob is passed on unchanged, so the knob keeps its offset to the
        // pointer and does not jump.
        if (knob.contains(at.toPoint())) {
            QSlider::mousePressEvent(event);
            return;
        }
        // The knob's centre goes to the pointer (the knob's left edge half its width before it).
        const int span = groove.width() - knob.width();
        // With a groove 300 wide at x 0 and a knob 14 wide the span is 286. A press at x 150 gives
        // position 150 - 0 - 7 = 143, half the span, so a range of 0 to 1000 gets 500. Positions
        // outside the span are held to the ends of the range, so a press within half a knob of
        // either edge reaches the end.
        setValue(QStyle::sliderValueFromPosition(
            minimum(), maximum(), int(std::lround(at.x())) - groove.x() - knob.width() / 2, span, option.upsideDown));
        // The option still describes the old value, so it is filled again to find where the knob
        // stands now.
        initStyleOption(&option);
        knob = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        // The press as if on the knob, at the pointer's place along the bar.
        const QPointF onKnob(at.x(), knob.center().y());
        // QSlider starts a drag only if the press hits the handle, and a pointer above or below
        // the knob would miss it. The scene and global positions move by the same offset, so all
        // three still name one point: a pointer at y 3 with the knob's centre at y 10 shifts each
        // by 7.
        QMouseEvent press(event->type(), onKnob, event->scenePosition() + (onKnob - at),
                          event->globalPosition() + (onKnob - at), event->button(), event->buttons(),
                          event->modifiers(), event->pointingDevice());
        // The constructor takes no timestamp, so the original one is carried over.
        press.setTimestamp(event->timestamp());
        QSlider::mousePressEvent(&press);
        // QSlider answered on the copy, but Qt looks at the original event to decide whether the
        // press was handled.
        event->setAccepted(press.isAccepted());
    }
};

// One row of a picker sheet: a leading mark, the label and, for a dubbed source, the badge.
class PickerRowButton final : public QAbstractButton
{
public:
    PickerRowButton(PickerRow row, QWidget *parent) : QAbstractButton(parent), m_row(std::move(row))
    {
        KeyActivation::pressOnReturn(this);
        setCursor(Qt::PointingHandCursor);
        // PickerSheet::sizeHint counts 52 for a row, so the two must change together.
        setFixedHeight(52);
        // The label is painted by hand and never set as the button's text, so assistive tools need
        // it given here.
        setAccessibleName(m_row.label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            p.fillRect(rect(), AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x0E)));
        // Right to left: the mark at the right end, then the label, then the badge.
        const QRectF mark(width() - 20 - 22, (height() - 22) / 2.0, 22, 22);
        if (m_row.current) {
            p.setPen(Qt::NoPen);
            p.setBrush(kAmber);
            p.drawEllipse(mark);
            QPen tick(AppTheme::color(AppTheme::Colors::onPrimary), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(tick);
            QPainterPath path;
            // Within the 22 wide mark the tick runs from (6, 11) down to (9.5, 14.5) and up to
            // (16.5, 7.5).
            path.moveTo(mark.left() + 6, mark.center().y());
            path.lineTo(mark.left() + 9.5, mark.center().y() + 3.5);
            path.lineTo(mark.right() - 5.5, mark.top() + 7.5);
            p.drawPath(path);
        } else {
            p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x5A)), 1.6));
            p.setBrush(Qt::NoBrush);
            // The inset of 1 leaves room for half of the 1.6 wide pen, so the ring stays within
            // the square the filled mark uses.
            p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        }
        QFont font = AppTheme::font(15, m_row.current ? 700 : 500);
        p.setFont(font);
        p.setPen(AppTheme::color(AppTheme::Colors::onSurface));
        const int labelRight = int(mark.left()) - 14;
        // Measured after setFont, as the current row's heavier font is wider. The badge is placed
        // from this width too. In a row 640 wide the mark starts at 598 and the label ends at 584,
        // so a label 100 wide starts at 484 and the badge ends at 476.
        const int labelWidth = p.fontMetrics().horizontalAdvance(m_row.label);
        p.drawText(QRect(labelRight - labelWidth, 0, labelWidth, height()), Qt::AlignVCenter | Qt::AlignRight,
                   m_row.label);
        if (m_row.dubbed) {
            QFont small = AppTheme::font(11.5, 600);
            p.setFont(small);
            const QString text = QStringLiteral("دوبله");
            // The text gets 9 on either side. The radius of 12 below is half the badge's height of
            // 24, which makes its ends fully round.
            const int w = QFontMetrics(small).horizontalAdvance(text) + 18;
            const QRectF pill(labelRight - labelWidth - 8 - w, (height() - 24) / 2.0, w, 24);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(AppTheme::Colors::playerMarker));
            p.drawRoundedRect(pill, 12, 12);
            p.setPen(AppTheme::color(AppTheme::Colors::onSurface));
            p.drawText(pill, Qt::AlignCenter, text);
        }
        FocusRing::paintIfShown(p, this, 0);
    }

private:
    PickerRow m_row;
};

} // namespace

QString speedLabel(double speed)
{
    // QString::number writes a point whatever the system's locale, so the test for ".00" holds. It
    // runs on the rounded text: 0.999 becomes "1.00" and then "1x", while 1.5 keeps both decimals.
    QString text = QString::number(speed, 'f', 2);
    if (text.endsWith(QStringLiteral(".00")))
        text.chop(3);
    return text + u'x';
}

ControlButton::ControlButton(QString iconAsset, QWidget *parent) : QAbstractButton(parent), m_icon(std::move(iconAsset))
{
    KeyActivation::pressOnReturn(this);
    // Reached by Tab only: a click takes no focus (a focused control holds the overlay up).
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // The class is final, so this virtual call in the constructor gets the 46 by 46 given in the
    // header.
    setFixedSize(sizeHint());
}

void ControlButton::setIconAsset(const QString &iconAsset)
{
    if (iconAsset == m_icon)
        return;
    m_icon = iconAsset;
    update();
}

void ControlButton::setBadge(const std::optional<QString> &badge)
{
    // No value, an empty text and plain blanks all end as an empty string, which paintEvent takes
    // as no badge.
    const QString text = badge.value_or(QString()).trimmed();
    if (text == m_badge)
        return;
    m_badge = text;
    // What the badge shows (the speed, the quality) is read after the button's name.
    setAccessibleDescription(m_badge);
    update();
}

void ControlButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ControlButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ControlButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set on the painter before anything is drawn, so the icon and the badge dim together.
    p.setOpacity(isEnabled() ? 1.0 : 0.35);
    // The hover flag can still be set when the button is disabled under the pointer, hence the
    // second test.
    if (m_hovered && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::veil, 0x1E)));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    // The inset of 12 leaves the icon a square of 22 in the 46 wide button.
    SvgIcon::paint(p, QRectF(rect()).adjusted(12, 12, -12, -12), m_icon, AppTheme::color(AppTheme::Colors::onSurface));
    if (!m_badge.isEmpty()) {
        QFont font = AppTheme::font(10, 700);
        p.setFont(font);
        // The tag is the text plus 8, but no wider than the button. A text 60 wide would need 68,
        // so the tag stops at 46 and the text is elided to 42. A shorter text fits whole, as its
        // tag leaves 4 more than it needs.
        const int w = std::min(width(), QFontMetrics(font).horizontalAdvance(m_badge) + 8);
        const QRectF tag(0, 0, w, 15);
        p.setPen(Qt::NoPen);
        p.setBrush(kAmber);
        p.drawRoundedRect(tag, 4, 4);
        p.setPen(AppTheme::color(AppTheme::Colors::onPrimary));
        p.drawText(tag, Qt::AlignCenter, QFontMetrics(font).elidedText(m_badge, Qt::ElideRight, w - 4));
    }
    FocusRing::paintIfShown(p, this, width() / 2.0);
}

BottomBlock::BottomBlock(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("playerBottomBlock"));
    auto *column = new QVBoxLayout(this);
    // The top margin of 34 is room for the fade above the controls; controlsHeight takes it off
    // again.
    column->setContentsMargins(24, 34, 24, 16);
    column->setSpacing(12);

    auto *times = new QWidget(this);
    auto *timeRow = new QHBoxLayout(times);
    timeRow->setContentsMargins(0, 0, 0, 0);
    timeRow->setSpacing(14);
    // The row itself reads right to left (total time at the right end); the slider runs left to
    // right like every time line.
    Rtl::forceRightToLeft(times);
    m_total = new QLabel(times);
    m_total->setObjectName(QStringLiteral("playerTotalTime"));
    m_current = new QLabel(times);
    m_current->setObjectName(QStringLiteral("playerCurrentTime"));
    for (QLabel *label : {m_total, m_current}) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(AppTheme::font(13, 500));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::cssColor(AppTheme::Colors::onSurface)));
        // The times keep their left to right order inside the right to left row.
        label->setLayoutDirection(Qt::LeftToRight);
    }
    m_slider = new PositionSlider(Qt::Horizontal, times);
    m_slider->setObjectName(QStringLiteral("playerPositionSlider"));
    Rtl::forceLeftToRight(m_slider);
    m_slider->setRange(0, 1);
    m_slider->setFocusPolicy(Qt::TabFocus);
    m_slider->setAccessibleName(QStringLiteral("نوار زمان"));
    m_slider->setCursor(Qt::PointingHandCursor);
    // The knob is taller than the 4 high groove, so its margins are negative: 4 + 5 + 5 = 14.
    // Changing the height of either means changing the margin, and the radius of 7 is half the
    // knob.
    m_slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
                       " QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                       " QSlider::handle:horizontal { background: %2; width: 14px; height: 14px; margin: -5px 0;"
                       " border-radius: 7px; }")
            .arg(AppTheme::cssColor(AppTheme::withAlpha(AppTheme::Colors::veil, 60)),
                 AppTheme::cssColor(AppTheme::Colors::highlight)));
    timeRow->addWidget(m_total);
    // The stretch gives the slider all the width the two labels leave.
    timeRow->addWidget(m_slider, 1);
    timeRow->addWidget(m_current);
    column->addWidget(times);

    auto *scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("playerControlRowScroller"));
    // Tab goes to the buttons, not to the row that holds them.
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row host fills the viewport when there is room, and keeps its minimum width and scrolls
    // when the buttons need more.
    scroller->setWidgetResizable(true);
    // Together with the viewport's background turned off, this lets the fade painted by the block
    // show behind the buttons.
    scroller->setStyleSheet(QStringLiteral("background: transparent;"));
    scroller->viewport()->setAutoFillBackground(false);
    auto *rowHost = new QWidget(scroller);
    rowHost->setObjectName(QStringLiteral("playerControlRow"));
    Rtl::forceLeftToRight(rowHost);
    m_row = new QHBoxLayout(rowHost);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    // This stretch stays the last item and pushes the buttons to the left; addButton counts on it
    // being there.
    m_row->addStretch(1);
    scroller->setWidget(rowHost);
    // The height of a ControlButton, so a button fits without being cut.
    scroller->setFixedHeight(46);
    column->addWidget(scroller);
}

void BottomBlock::setKeySeek(std::function<void(int)> seek)
{
    // The cast holds because the constructor makes the slider a PositionSlider. The header can
    // name it only as a QSlider, since the class is local to this file.
    static_cast<PositionSlider *>(m_slider)->keySeek = std::move(seek);
}

void BottomBlock::addButton(ControlButton *button)
{
    // Inserts before the closing stretch: the first button finds one item and goes to index 0, the
    // second finds two and goes to index 1. The layout makes the button a child of the row's
    // widget, which then owns it.
    m_row->insertWidget(m_row->count() - 1, button);
}

// Changes the texts and what assistive tools read for the slider; the slider's value is not moved
// here.
void BottomBlock::setTimes(const QString &current, const QString &total)
{
    m_current->setText(current);
    m_total->setText(total);
    m_slider->setAccessibleDescription(current + QStringLiteral(" از ") + total);
}

int BottomBlock::preferredHeight() const
{
    // Comes from the layout, not from the block's current height, so it can be asked before the
    // block is placed.
    return sizeHint().height();
}

int BottomBlock::controlsHeight() const
{
    // With a time row 20 high the whole block is 34 + 20 + 12 + 46 + 16 = 128, and this gives 94.
    return preferredHeight() - layout()->contentsMargins().top();
}

void BottomBlock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The gradient starts at the bottom edge, so stop 0 is the dark end and the clear end meets
    // the block's top.
    QLinearGradient fade(0, height(), 0, 0);
    fade.setColorAt(0, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0xC8)));
    fade.setColorAt(1, AppTheme::color(AppTheme::Colors::clear));
    p.fillRect(rect(), fade);
}

PickerSheet::PickerSheet(const QString &objectName, QList<PickerRow> rows, QWidget *parent)
    : QWidget(parent), m_rows(int(rows.size()))
{
    setObjectName(objectName);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 14, 8, 14);
    column->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        auto *button = new PickerRowButton(rows[i], this);
        button->setObjectName(objectName + QStringLiteral("Row%1").arg(i));
        // The index is captured by value and becomes the overlay's result, so whoever reads it
        // must keep the order of the rows passed in.
        connect(button, &QAbstractButton::clicked, this, [this, i] { OverlayHost::closeOverlay(this, i); });
        column->addWidget(button);
    }
}

QSize PickerSheet::sizeHint() const
{
    // The 28 is the column's top and bottom margins of 14, and there is no spacing between rows.
    // Four rows give 28 + 208 = 236, and an empty list gives 28.
    return QSize(640, 28 + 52 * m_rows);
}

void PickerSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF r = rect();
    // The shape reaches 18 below the sheet, so its lower round corners are clipped away and the
    // bottom edge is square. For a sheet 236 high they begin just at 236.
    shape.addRoundedRect(r.adjusted(0, 0, 0, 18), 18, 18);
    p.fillPath(shape, AppTheme::color(AppTheme::Colors::playerPopupFill));
}

} // namespace PlayerControls
