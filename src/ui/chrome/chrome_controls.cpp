/*
 * Supplies the painted buttons of the window chrome, together with their icons and the logo.
 * PaintedButton holds what they share: it tracks hover, handles the keys and lays the focus ring
 * over the finished picture, while each subclass only paints itself from hovered(), isDown() and
 * its own fields. Setters that change the look ask for a repaint, and those that change a pill's
 * width also announce new geometry. Icons are requested at paint time in the current colour and
 * pixel ratio, whereas the logo is decoded once and kept.
 */
#include "ui/chrome/chrome_controls.h"

#include "ui/focus_ring.h"
#include "ui/theme/app_theme.h"
#include "ui/svg_icon.h"

#include <QEnterEvent>
#include <QFile>
#include <QFontMetricsF>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

// The logo is compiled into the UI library; a static library's resources are initialised by hand.
static void initLogoResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function stands outside
    // ChromeControls.
    Q_INIT_RESOURCE(chrome_logo);
}

namespace ChromeControls {

namespace {

constexpr QRgb kPillFill = AppTheme::withAlpha(AppTheme::Colors::veil, 0x14);
constexpr QRgb kPillFillHover = AppTheme::withAlpha(AppTheme::Colors::veil, 0x24);
constexpr QRgb kPillOutline = AppTheme::Colors::hairline;

QFont pillFont()
{
    return AppTheme::font(15, 500);
}

} // namespace

QString iconPath(const QString &name)
{
    return QStringLiteral("assets/icons/") + name + QStringLiteral(".svg");
}

QPixmap icon(const QString &resource, int size, const QColor &color, qreal devicePixelRatio)
{
    return SvgIcon::pixmap(resource, QSize(size, size), color, devicePixelRatio);
}

QPixmap logo()
{
    // Decoded at the first call and kept for the program's life, so that call needs a running GUI
    // application. A failed read is kept too, as a null pixmap, which the painting has to check
    // for.
    static const QPixmap pixmap = [] {
        initLogoResources();
        // Read by the toolkit's own PNG reader: a reader left to find the format itself first asks
        // every image plugin installed, loading each of them, and the caption bar paints the logo
        // in the window's first frame.
        QImageReader reader(QStringLiteral(":/assets/images/app_logo.png"), "png");
        reader.setAutoDetectImageFormat(false);
        return QPixmap::fromImage(reader.read());
    }();
    return pixmap;
}

PaintedButton::PaintedButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Tab or code can give the focus, but a mouse click leaves it where it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void PaintedButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    // The new state is stored before the signal goes out, so a listener that asks hovered() gets
    // the new value. The check above keeps the signal to real changes.
    m_hovered = hovered;
    update();
    Q_EMIT hoverChanged(hovered);
}

void PaintedButton::setFocusRingRadius(qreal radius)
{
    m_ringRadius = radius;
    update();
}

bool PaintedButton::event(QEvent *event)
{
    const bool handled = QAbstractButton::event(event);
    // The ring goes over whatever the subclass painted.
    if (event->type() == QEvent::Paint && FocusRing::shown(this)) {
        // The base call has already run the subclass's paintEvent and its painter is gone, so a
        // second one may be opened. This still has to happen within the paint event, as Qt allows
        // no widget painting outside it.
        QPainter p(this);
        FocusRing::paint(p, QRectF(rect()), m_ringRadius);
    }
    return handled;
}

void PaintedButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the number pad carries KeypadModifier, so that one is let through. With Ctrl,
        // Alt or Shift held the key is left to the parent.
        if (event->modifiers() & ~Qt::KeypadModifier) {
            event->ignore();
            return;
        }
        event->accept();
        // Repeats are accepted but do not click, so holding Enter fires the button once.
        if (!event->isAutoRepeat())
            click();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // QAbstractButton would move the focus by itself on an arrow key. Ignoring the event sends
        // it to the parent, which knows how its buttons are arranged.
        event->ignore();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void PaintedButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void PaintedButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

LogoBadge::LogoBadge(QWidget *parent) : PaintedButton(parent)
{
    setObjectName(QStringLiteral("topBarLogo"));
    setTappable(false);
}

void LogoBadge::setTappable(bool tappable)
{
    // Applies everything that depends on the flag, replacing the hand cursor and Tab focus the
    // base constructor set. The constructor calls it with false, so a badge starts inert.
    m_tappable = tappable;
    // Tapped, the logo leads home; inert, it is the program's name.
    setAccessibleName(tappable ? QStringLiteral("خانه") : QStringLiteral("تارویو"));
    setEnabled(tappable);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void LogoBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    // The flag is tested as well because setHovered records the pointer whether or not the logo
    // can be tapped.
    if (m_tappable && (hovered() || isDown())) {
        QPainterPath path;
        path.addRoundedRect(box, 12, 12);
        p.fillPath(path,
                   QColor::fromRgba(isDown() ? AppTheme::Colors::hairline
                                             : AppTheme::withAlpha(AppTheme::Colors::veil, 0x12)));
    }
    const QPixmap image = logo();
    if (image.isNull())
        return;
    // Scaled to fit the box, kept in proportion and centred.
    QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), image, image.rect());
}

Pill::Pill(Style style, QString iconName, QWidget *parent)
    : PaintedButton(parent), m_style(style), m_iconName(std::move(iconName))
{
    setFont(pillFont());
    setFixedHeight(kHeight);
    setFocusRingRadius(kHeight / 2.0);
}

void Pill::setLabel(const QString &label)
{
    if (label == text())
        return;
    setText(label);
    updateGeometry();
    update();
}

// The inset counts twice in preferredWidth and also shifts the icon and the label, so a change
// needs both a new layout and a repaint.
void Pill::setHorizontalInset(int inset)
{
    if (inset == m_inset)
        return;
    m_inset = inset;
    updateGeometry();
    update();
}

// A negative limit means none, while 0 is a real limit. Only the painted text is shortened; text()
// keeps the full label.
QString Pill::shownLabel() const
{
    if (m_maxLabelWidth < 0)
        return text();
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, m_maxLabelWidth);
}

int Pill::preferredWidth() const
{
    qreal label = QFontMetricsF(font()).horizontalAdvance(text());
    if (m_maxLabelWidth >= 0)
        label = qMin<qreal>(label, m_maxLabelWidth);
    return m_inset * 2 + 20 + 8 + qCeil(label);
}

void Pill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    const bool action = m_style == Style::action;
    QColor fill = QColor::fromRgba(hovered() ? kPillFillHover : kPillFill);
    QColor outline = QColor::fromRgba(kPillOutline);
    QColor accent = AppTheme::color(AppTheme::Colors::text);
    if (action) {
        fill = QColor::fromRgba(hovered() ? AppTheme::withAlpha(AppTheme::Colors::primary, 0x33)
                                          : AppTheme::withAlpha(AppTheme::Colors::primary, 0x1F));
        outline = QColor::fromRgba(AppTheme::withAlpha(AppTheme::Colors::primary, 0x80));
        accent = QColor::fromRgb(AppTheme::Colors::highlightWarm);
    }
    if (isDown())
        fill = fill.lighter(130);
    p.fillPath(path, fill);
    p.setPen(QPen(outline, 1));
    p.drawPath(path);

    // Icon then label from the right edge (the pill reads right to left).
    const qreal right = width() - m_inset;
    const QRectF iconRect(right - 20, (height() - 20) / 2.0, 20, 20);
    p.drawPixmap(iconRect.topLeft(), ChromeControls::icon(iconPath(m_iconName), 20, accent, devicePixelRatioF()));
    // What remains left of the icon and its gap; at the preferred width this is exactly the
    // rounded label width.
    const QRectF labelRect(m_inset, 0, iconRect.left() - 8 - m_inset, height());
    p.setPen(AppTheme::color(AppTheme::Colors::text));
    p.setFont(font());
    // AlignAbsolute keeps the text at the right edge, as Qt would otherwise mirror AlignRight in a
    // right-to-left layout.
    p.drawText(labelRect, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine, shownLabel());
}

IconOnlyButton::IconOnlyButton(QString iconName, QString tooltip, double turn, QWidget *parent)
    : PaintedButton(parent), m_iconName(std::move(iconName)), m_turn(turn)
{
    setFixedSize(52, 44);
    setFocusRingRadius(14);
    // A blank tooltip counts as none: no tip is set and the accessible name stays empty.
    const QString tip = tooltip.trimmed();
    if (!tip.isEmpty())
        setToolTip(tip);
    setAccessibleName(tip);
}

void IconOnlyButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (hovered() || isDown()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 14, 14);
        p.fillPath(path,
                   QColor::fromRgba(isDown() ? AppTheme::withAlpha(AppTheme::Colors::veil, 0x24)
                                             : AppTheme::withAlpha(AppTheme::Colors::veil, 0x14)));
    }
    // With the origin at the button's centre, the turn pivots the icon about its own middle, and
    // the 22 icon starts at −11. The turn is in radians, while rotate() takes degrees.
    p.translate(width() / 2.0, height() / 2.0);
    if (m_turn != 0)
        p.rotate(qRadiansToDegrees(m_turn));
    p.drawPixmap(
        QPointF(-11, -11),
        ChromeControls::icon(iconPath(m_iconName), 22, AppTheme::color(AppTheme::Colors::text), devicePixelRatioF()));
}

} // namespace ChromeControls
