/*
 * Supplies the hand-painted controls of the title page and the helpers they share for colours,
 * labels and boxes. PaintedTap is the base: it turns a callback into a clickable, focusable
 * button, tracks the hover and draws the focus ring over whatever a subclass has painted. The
 * pill, vote and action buttons pair a size hint with a paintEvent, and the two have to use the
 * same paddings. A header that opens a part calls setExpandedState, and the accessibility
 * interface here reads that state back from a property.
 */
#include "features/title/views/title_controls.h"

#include "ui/theme/app_theme.h"
#include "core/text/bidi_text.h"
#include "ui/chrome/chrome_controls.h"
#include "ui/focus_ring.h"
#include "ui/key_activation.h"
#include "ui/rtl.h"
#include "ui/motion.h"
#include "ui/svg_icon.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace TitleControls {

namespace {

// TextPill and VoteButton both set this font in their constructors and measure with font(), so a
// change here carries through to their widths.
QFont pillFont()
{
    return AppTheme::font(AppTheme::TextRole::labelMedium);
}

// Text drawn in its own direction, centred in rect.
void drawText(QPainter &p, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
              Qt::Alignment align = Qt::AlignCenter)
{
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, int(align | Qt::AlignVCenter), text);
}

// A dynamic property that does two jobs: its presence marks a tap as expandable, and its value
// says whether it is open. setExpandedState writes it; the factory and state() read it.
constexpr char kExpanded[] = "tapExpanded";

// A tap that opens and closes a part (a panel's header): a button that says whether it is open.
class ExpandableTap final : public QAccessibleWidget
{
public:
    // Accepting only a QAbstractButton is what makes the static_casts of widget() below valid.
    explicit ExpandableTap(QAbstractButton *tap) : QAccessibleWidget(tap, QAccessible::Button) { }

    QString text(QAccessible::Text t) const override
    {
        // An accessible name set on the widget wins; the button's own text is the fallback, so a
        // header without either has no name to announce.
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = static_cast<QAbstractButton *>(widget())->text();
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const bool expanded = widget()->property(kExpanded).toBool();
        // Expanded and collapsed are separate flags and must be set as opposites, with expandable
        // telling that either can apply.
        state.expandable = true;
        state.expanded = expanded;
        state.collapsed = !expanded;
        return state;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString &actionName) override
    {
        // click() runs the same clicked signal as the pointer, so a press from assistive
        // technology reaches the same callback.
        if (actionName == pressAction())
            static_cast<QAbstractButton *>(widget())->click();
        else
            QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface *expandableTapAccessible(const QString &, QObject *object)
{
    auto *tap = qobject_cast<PaintedTap *>(object);
    // Returning null lets Qt go on to its other factories, so ordinary taps keep their usual
    // interface. Qt keeps an object's interface once it is made, so the property has to be set
    // before the first query.
    if (!tap || !tap->property(kExpanded).isValid())
        return nullptr;
    return new ExpandableTap(tap);
}

} // namespace

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QColor alpha(QRgb rgb, qreal a)
{
    // Whatever alpha rgb carries is replaced, not multiplied, by a.
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(a);
    return c;
}

void setTextColor(QLabel *label, const QColor &color)
{
    // Through the palette: the application's style sheet leaves label colours to it, and a style
    // sheet of the label's own would make every such label restyle itself on its own.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // Inside a button (a tappable header) a label would take the button's text role and draw in
    // its colour instead.
    label->setForegroundRole(QPalette::WindowText);
}

QLabel *textBlock(const QString &text, const QFont &font, const QColor &color)
{
    QLabel *label = makeTextBlock(text, font, color);
    // Goes through setTextColor as well, so the block keeps its own colour even when it stands
    // inside a button.
    setTextColor(label, color);
    return label;
}

PaintedTap::PaintedTap(std::function<void()> onTap, QWidget *parent) : QAbstractButton(parent)
{
    // Reached by Tab only: a click takes no focus, so the pointer's road looks as it did.
    setFocusPolicy(onTap ? Qt::TabFocus : Qt::NoFocus);
    // With an empty callback the widget only paints: no focus, no hand cursor and no connection.
    // The test has to come before the move below, which empties onTap.
    if (onTap) {
        KeyActivation::pressOnReturn(this);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    }
}

bool PaintedTap::event(QEvent *event)
{
    // The base call runs the subclass's paintEvent first, so the ring lands on top of it. Opening
    // a second painter works here because the paint event is still being handled.
    const bool handled = QAbstractButton::event(event);
    if (event->type() == QEvent::Paint && FocusRing::shown(this)) {
        QPainter p(this);
        // The ring's radius never exceeds half the height: a tap 20 high gets 10, while one 50
        // high stops at 12.
        FocusRing::paint(p, QRectF(rect()), std::min(12.0, height() / 2.0));
    }
    return handled;
}

void PaintedTap::setSelectedState(bool selected)
{
    // Must come before setChecked, which Qt ignores on a button that is not checkable.
    setCheckable(true);
    setChecked(selected);
}

void PaintedTap::setExpandedState(bool expanded)
{
    // The static runs its lambda once for the whole process, at the first call, so the factory is
    // not installed again for every header.
    static const bool installed = [] {
        QAccessible::installFactory(&expandableTapAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    // Read before the property is written, as afterwards it would always be valid. The first call
    // only states the initial value, so it announces no change.
    const bool first = !property(kExpanded).isValid();
    setProperty(kExpanded, expanded);
    if (first)
        return;
    QAccessible::State changed;
    // These flags name which states changed, not their new values; a listener gets those from
    // ExpandableTap::state(), so the property must already be updated here.
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void PaintedTap::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void PaintedTap::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

// An unlinked pill drops its callback even if one was given, so PaintedTap leaves it without
// focus, cursor or click.
TextPill::TextPill(const QString &text, bool linked, std::function<void()> onTap, QWidget *parent)
    : PaintedTap(linked ? std::move(onTap) : std::function<void()>(), parent), m_linked(linked)
{
    setText(text);
    setFont(pillFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextPill::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(text()) + 28, 34};
}

void TextPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal fill = m_linked ? (hovered() ? 0.22 : 0.14) : 0.07;
    p.setPen(QPen(alpha(AppTheme::Colors::veil, m_linked ? 0.18 : 0.08), 1));
    p.setBrush(alpha(AppTheme::Colors::veil, fill));
    // The half-pixel inset puts the 1 px outline inside the widget on whole pixels, and a radius
    // of half the height rounds the ends fully.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    drawText(p, rect(), text(), font(), AppTheme::color(kLight));
}

ImdbChip::ImdbChip(const QString &rating, const QString &voteCount, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("imdbChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(6);
    if (!voteCount.trimmed().isEmpty()) {
        // The count is isolated so that its digits and separators keep their own order and do not
        // mix with the brackets and the word around them.
        QLabel *votes =
            makePlainLabel(QStringLiteral("(") + BidiText::isolate(voteCount.trimmed()) + QStringLiteral(" رای)"));
        votes->setFont(AppTheme::font(AppTheme::TextRole::labelSmall));
        setTextColor(votes, AppTheme::color(kMuted));
        row->addWidget(votes);
    }
    QLabel *value = makePlainLabel(rating);
    value->setObjectName(QStringLiteral("imdbRating"));
    value->setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 15, 700));
    setTextColor(value, AppTheme::color(AppTheme::Colors::onSurface));
    row->addWidget(value);
    auto *badge =
        new OutlinedBox(4, AppTheme::color(AppTheme::Colors::ratingBadge), AppTheme::color(AppTheme::Colors::clear));
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(5, 1, 5, 1);
    QLabel *badgeText = makePlainLabel(QStringLiteral("IMDb"));
    badgeText->setFont(AppTheme::font(AppTheme::TextRole::labelSmall, 11, 800));
    setTextColor(badgeText, AppTheme::color(AppTheme::Colors::onPrimary));
    badgeRow->addWidget(badgeText);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    setFixedHeight(34);
}

void ImdbChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(alpha(AppTheme::Colors::ratingBadge, 0.35), 1));
    p.setBrush(alpha(AppTheme::Colors::veil, 0.07));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
}

VoteButton::VoteButton(const QString &label, qint64 count, const QString &iconName, bool selected,
                       std::function<void()> onTap, QWidget *parent)
    : PaintedTap(std::move(onTap), parent), m_count(QString::number(count)), m_iconName(iconName), m_selected(selected)
{
    setText(label);
    setFont(pillFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VoteButton::setValues(qint64 count, bool selected)
{
    // Compared as the text that is drawn. Only a new count can change the width, so a mere change
    // of selection repaints without a new layout.
    const QString shown = QString::number(count);
    if (shown == m_count && selected == m_selected)
        return;
    if (shown != m_count) {
        m_count = shown;
        updateGeometry();
    }
    m_selected = selected;
    update();
}

QSize VoteButton::sizeHint() const
{
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    // These terms mirror the steps in paintEvent, from the right: padding, bold count, gap, icon,
    // gap, label, padding. Together the fixed parts make 62. The count is measured in bold because
    // it is drawn so, and the regular font could come out too narrow.
    const int w = 14 + QFontMetrics(bold).horizontalAdvance(m_count) + 8 + 18 + 8
        + QFontMetrics(font()).horizontalAdvance(text()) + 14;
    return {w, 38};
}

void VoteButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_selected ? AppTheme::color(kGreen) : alpha(AppTheme::Colors::veil, hovered() ? 0.3 : 0.16), 1));
    p.setBrush(m_selected ? alpha(kGreen, 0.16) : alpha(AppTheme::Colors::veil, 0.04));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    const QColor ink = m_selected ? AppTheme::color(kGreen) : AppTheme::color(kLight);
    // From the right: count, icon, label.
    int x = width() - 14;
    // With a count 20 wide and a label of 60 the button is 142 wide: the count spans 108 to 128,
    // the icon 82 to 100 and the label 14 to 74, which leaves the left padding of 14.
    const int countW = QFontMetrics(bold).horizontalAdvance(m_count);
    drawText(p, QRectF(x - countW, 0, countW, height()), m_count, bold, ink);
    x -= countW + 8;
    SvgIcon::paint(p, QRectF(x - 18, (height() - 18) / 2.0, 18, 18), ChromeControls::iconPath(m_iconName), ink);
    x -= 18 + 8;
    const int labelW = QFontMetrics(font()).horizontalAdvance(text());
    drawText(p, QRectF(x - labelW, 0, labelW, height()), text(), font(), ink);
}

// A disabled action loses its callback but the widget itself stays enabled; m_actionEnabled keeps
// the dimmed look and suppresses the hover change.
ActionButton::ActionButton(const QString &label, Look look, const QString &iconName, bool enabled,
                           std::function<void()> onTap, QWidget *parent)
    : PaintedTap(enabled ? std::move(onTap) : std::function<void()>(), parent), m_look(look), m_iconName(iconName),
      m_actionEnabled(enabled)
{
    setText(label);
    setFont(AppTheme::font(AppTheme::TextRole::labelLarge));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ActionButton::sizeHint() const
{
    // Must match the steps in paintEvent: a label 80 wide gives 144, with the icon at 106 to 126
    // and the label at 18 to 98.
    return {18 + 20 + 8 + QFontMetrics(font()).horizontalAdvance(text()) + 18, 46};
}

void ActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_actionEnabled)
        p.setOpacity(0.45);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_look.outlined) {
        p.setPen(QPen(alpha(AppTheme::Colors::veil, 0.45), 1));
        p.setBrush(alpha(AppTheme::Colors::veil, hovered() && m_actionEnabled ? 0.14 : 0.08));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(hovered() && m_actionEnabled ? m_look.background.lighter(112) : m_look.background);
    }
    p.drawRoundedRect(box, 12, 12);
    // From the right: icon, label.
    int x = width() - 18;
    SvgIcon::paint(p, QRectF(x - 20, (height() - 20) / 2.0, 20, 20), ChromeControls::iconPath(m_iconName),
                   m_look.foreground);
    x -= 20 + 8;
    const int labelW = QFontMetrics(font()).horizontalAdvance(text());
    drawText(p, QRectF(x - labelW, 0, labelW, height()), text(), font(), m_look.foreground);
}

WatchlistToggleButton::WatchlistToggleButton(bool inWatchlist, bool busy, std::function<void()> onTap, QWidget *parent)
    : PaintedTap(
        [this] {
            // Asked at the moment of the tap, so a change made by setState counts without
            // reconnecting. The lambda is handed to the base before the members exist, which works
            // because it runs only on a click.
            if (!m_busy && m_onTap)
                m_onTap();
        },
        parent),
      m_inWatchlist(inWatchlist), m_busy(busy), m_onTap(std::move(onTap)),
      m_inLook(new Motion::Tween(inWatchlist ? 1 : 0, kChange, Motion::easeOutCubic(), this)),
      m_busyLook(new Motion::Tween(busy ? 1 : 0, kChange, Motion::easeOutCubic(), this))
{
    setObjectName(QStringLiteral("watchlistToggle"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Needed even at the start: the base always receives a callback here and so turns on focus and
    // the hand cursor, which showState takes back when the button is busy or has no m_onTap.
    showState();
    for (Motion::Tween *tween : {m_inLook, m_busyLook})
        connect(tween, &Motion::Tween::valueChanged, this, qOverload<>(&QWidget::update));
}

void WatchlistToggleButton::setState(bool inWatchlist, bool busy)
{
    if (inWatchlist == m_inWatchlist && busy == m_busy)
        return;
    m_inWatchlist = inWatchlist;
    m_busy = busy;
    // The tip, focus and cursor switch at once, while the two tweens carry the look over; a tap is
    // therefore refused from the first moment of busy, not from the end of the fade.
    showState();
    m_inLook->set(m_inWatchlist ? 1 : 0);
    m_busyLook->set(m_busy ? 1 : 0);
}

// The tip, the name, the pointer and the focus of the state (the look moves by its tweens).
void WatchlistToggleButton::showState()
{
    setToolTip(m_busy              ? QStringLiteral("در حال بروزرسانی...")
                   : m_inWatchlist ? QStringLiteral("حذف از نشان\u200Cشده\u200Cها")
                                   : QStringLiteral("افزودن به نشان\u200Cشده\u200Cها"));
    // The button draws icons only, so the tip doubles as its name for assistive technology. Busy
    // outranks the watchlist state in that text.
    setAccessibleName(toolTip());
    // While busy it takes no tap, by the pointer or by the keyboard.
    const bool acts = !m_busy && m_onTap;
    if (acts)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    setFocusPolicy(acts ? Qt::TabFocus : Qt::NoFocus);
}

WatchlistToggleButton::Look WatchlistToggleButton::look() const
{
    // Clamped to 0..1, so the opacities and colour mixes in paintEvent stay in range whatever the
    // tweens return.
    return {qBound(0.0, m_inLook->value(), 1.0), qBound(0.0, m_busyLook->value(), 1.0)};
}

// Lets a newly built button take over the look() of the one it replaces: jump puts each tween at
// the old value, then set heads for this button's own state. In the other order the old value
// would be the one that stays.
void WatchlistToggleButton::continueFrom(Look previous)
{
    m_inLook->jump(previous.inWatchlist);
    m_inLook->set(m_inWatchlist ? 1 : 0);
    m_busyLook->jump(previous.busy);
    m_busyLook->set(m_busy ? 1 : 0);
}

void WatchlistToggleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look now = look();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor primary = AppTheme::color(AppTheme::Colors::primary);
    const QColor idle = alpha(AppTheme::Colors::veil, 0.3);
    p.setPen(QPen(mix(idle, primary, now.inWatchlist), 1));
    p.setBrush(alpha(AppTheme::Colors::veil, hovered() ? 0.12 : 0.06));
    p.drawRoundedRect(box, 12, 12);
    const QRectF icon(box.center().x() - 11, box.center().y() - 11, 22, 22);
    if (now.busy > 0) {
        p.save();
        p.setOpacity(now.busy);
        p.setPen(QPen(primary, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree and negative spans clockwise, so the arc
        // starts at twelve o'clock, covers 270 degrees and ends at nine, leaving the upper left
        // quarter open.
        p.drawArc(icon.adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
        p.restore();
    }
    // The two bookmarks cross-fade, both giving way to the progress circle while busy.
    const qreal shown = 1 - now.busy;
    if (shown <= 0)
        return;
    // The opacities share what the arc leaves: with inWatchlist 0.25 and busy 0.5 the arc has 0.5,
    // the empty bookmark 0.375 and the filled one 0.125. An icon that would be invisible is not
    // drawn.
    if (now.inWatchlist < 1) {
        p.setOpacity(shown * (1 - now.inWatchlist));
        SvgIcon::paint(p, icon, ChromeControls::iconPath(QStringLiteral("ic_watchlist_off")), AppTheme::color(kLight));
    }
    if (now.inWatchlist > 0) {
        p.setOpacity(shown * now.inWatchlist);
        SvgIcon::paint(p, icon, ChromeControls::iconPath(QStringLiteral("ic_bookmark_filled")), primary);
    }
}

OutlinedBox::OutlinedBox(qreal radius, QColor fill, QColor outline, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_fill(fill), m_outline(outline)
{ }

void OutlinedBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A fully transparent outline means no pen at all, which is how callers ask for a box with a
    // fill only.
    p.setPen(m_outline.alpha() > 0 ? QPen(m_outline, 1) : QPen(Qt::NoPen));
    p.setBrush(m_fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

QWidget *heroNoticeBox(const QString &text)
{
    auto *box = new OutlinedBox(12, alpha(AppTheme::Colors::veil, 0.04), alpha(AppTheme::Colors::veil, 0.14));
    box->setObjectName(QStringLiteral("heroNotice"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 10, 14, 10);
    column->addWidget(textBlock(text, AppTheme::font(AppTheme::TextRole::bodyMedium), AppTheme::color(kLight)));
    return box;
}

QWidget *sectionDivider()
{
    auto *line = new OutlinedBox(0, alpha(AppTheme::Colors::veil, 0.10), AppTheme::color(AppTheme::Colors::clear));
    line->setObjectName(QStringLiteral("sectionDivider"));
    line->setFixedHeight(1);
    return line;
}

} // namespace TitleControls
