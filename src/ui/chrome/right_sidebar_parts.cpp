/*
 * Paints the pieces of the right sidebar: icon and label rows, the account tile and the version
 * line. Rows and tile ask the sidebar for its expansion and opacities while painting and keep no
 * animation state of their own, so they follow its motion only as they are repainted. Both kinds
 * of row draw their own background and then hand over to paintRow, which places icon and label
 * from a set of metrics. The version line instead takes its form from the flags given to
 * setContent.
 */
#include "ui/chrome/right_sidebar_parts.h"
#include "core/text/bidi_text.h"

#include "ui/accessibility.h"
#include "ui/theme/app_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

// Positional values in the order of the struct's fields: label width, label left, label right,
// icon lead, icon size. Reordering the fields would silently change both rows.
constexpr SidebarRowMetrics kNavRow{154, 44, 12, 12, 22};
constexpr SidebarRowMetrics kQuickRow{150, 46, 14, 14, 22};
constexpr QRgb kAmber = AppTheme::Colors::highlight;
constexpr QRgb kCyan = AppTheme::Colors::sidebarCyan;

// Replaces the alpha of the colour, it does not scale it: whatever alpha `c` carries is dropped.
QRgb withAlpha(QRgb c, int alpha)
{
    return qRgba(qRed(c), qGreen(c), qBlue(c), alpha);
}

// Icon and label of a row, placed as the sidebar's motion says.
void paintRow(QPainter &p, const QWidget *w, const RightSidebar *sidebar, const SidebarRowMetrics &m,
              const QString &iconAsset, const QString &label, const QColor &ink, const QFont &font)
{
    const qreal t = sidebar->expansion();
    // The icon moves from the centre (narrow) to `iconLead` from the left edge (wide).
    const qreal centred = (w->width() - m.iconSize) / 2.0;
    // Linear between both places. For a row 120 wide with a 22 icon and a lead of 12, the centred
    // x is 49; t = 0 gives 49, 0.5 gives 30.5 and 1 gives 12. The centre is taken from the current
    // width, so it shifts while the row itself widens.
    const qreal iconX = centred + (m.iconLead - centred) * t;
    const qreal iconY = (w->height() - m.iconSize) / 2.0;
    p.drawPixmap(QPointF(iconX, iconY), ChromeControls::icon(iconAsset, m.iconSize, ink, w->devicePixelRatioF()));

    const qreal opacity = sidebar->labelOpacity();
    const qreal slot = m.labelWidth * t;
    // Narrow form or label faded out: only the icon is drawn. This returns before save(), so no
    // painter state is left to restore.
    if (opacity <= 0 || slot < 1)
        return;
    const qreal right = w->width() - m.labelRight;
    // The room grows leftwards from a fixed right edge and stops at labelLeft, which keeps the
    // text off the icon. A destination 212 wide has its right edge at 200; at t = 0.5 the slot is
    // 77 and the room starts at 123.
    const qreal left = qMax<qreal>(m.labelLeft, right - slot);
    const QRectF room(left, 0, right - left, w->height());
    p.save();
    p.setClipRect(room);
    p.setOpacity(opacity);
    p.setFont(font);
    p.setPen(ink);
    // The label is laid out in its full room and uncovered from the right as the room grows.
    const qreal full = qMax<qreal>(0, qMin<qreal>(m.labelWidth, w->width() - m.labelRight - m.labelLeft));
    const QRectF textRect(right - full, 0, full, w->height());
    // Elided to the full room and not to the visible slot, so the expansion alone does not shift
    // the ellipsis. Only a row too narrow for the whole label room, under 154 + 12 + 44 = 210 for
    // a destination, shortens the text further.
    const QString shown = QFontMetricsF(font).elidedText(label, Qt::ElideRight, full);
    // Without AlignAbsolute, Qt swaps AlignRight to the left edge in a right-to-left layout, away
    // from the clip.
    p.drawText(textRect, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    p.restore();
}

} // namespace

// ---- destination ----

SidebarNavButton::SidebarNavButton(const RightSidebar *sidebar, SidebarNavItem item, QWidget *parent)
    : PaintedButton(parent), m_sidebar(sidebar), m_item(std::move(item))
{
    setObjectName(QStringLiteral("sidebarNav%1").arg(int(m_item.section)));
    setText(m_item.label);
    // A destination is a button that is selected while its section is shown.
    Accessibility::setRole(this, QAccessible::Button);
    Accessibility::setSelected(this, false);
    setAccessibleName(m_item.label);
    setFixedHeight(kHeight);
    setFocusRingRadius(14);
}

void SidebarNavButton::setSelected(bool selected)
{
    // Repeated calls with the same value raise no accessibility change and no repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    Accessibility::setSelected(this, selected);
    update();
}

void SidebarNavButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 14, 14);
    QColor ink = AppTheme::color(AppTheme::Colors::text);
    // Selection wins over hover and press: a selected destination keeps its primary fill and its
    // contrasting ink under the pointer.
    if (m_selected) {
        p.fillPath(path, AppTheme::color(AppTheme::Colors::primary));
        ink = AppTheme::color(AppTheme::Colors::onPrimary);
    } else if (hovered() || isDown()) {
        // A pressed button is usually hovered too, so the press is asked first for the stronger
        // state.
        p.fillPath(path,
                   QColor::fromRgba(isDown() ? AppTheme::Colors::hairline
                                             : AppTheme::withAlpha(AppTheme::Colors::veil, 0x12)));
    }
    paintRow(p, this, m_sidebar, kNavRow, m_item.iconAsset, m_item.label, ink,
             AppTheme::font(14, m_selected ? 700 : 500));
}

// ---- shortcut ----

SidebarQuickAction::SidebarQuickAction(const RightSidebar *sidebar, QString iconAsset, const QString &label,
                                       QWidget *parent)
    : PaintedButton(parent), m_sidebar(sidebar), m_iconAsset(std::move(iconAsset))
{
    setText(label);
    setAccessibleName(label);
    setFixedHeight(kHeight);
    setFocusRingRadius(14);
}

void SidebarQuickAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Half a pixel in on each side, so the 1 px outline, centred on the path, falls within the
    // widget instead of losing its outer half at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 14, 14);
    p.fillPath(
        path,
        QColor::fromRgba(hovered() || isDown() ? AppTheme::Colors::sidebarItemHover : AppTheme::Colors::sidebarItem));
    p.setPen(QPen(
        QColor::fromRgba(hovered() ? AppTheme::withAlpha(AppTheme::Colors::veil, 0x33) : AppTheme::Colors::hairline),
        1));
    p.drawPath(path);
    paintRow(p, this, m_sidebar, kQuickRow, m_iconAsset, text(), AppTheme::color(AppTheme::Colors::text),
             AppTheme::font(13.5, 500));
}

// ---- account tile ----

SidebarAccountTile::SidebarAccountTile(const RightSidebar *sidebar, QWidget *parent)
    : PaintedButton(parent), m_sidebar(sidebar)
{
    setObjectName(QStringLiteral("sidebarAccountTile"));
    setFixedHeight(kHeight);
    setFocusRingRadius(18);
}

void SidebarAccountTile::setAccount(bool hasSession, const QString &accountLabel)
{
    m_hasSession = hasSession;
    m_accountLabel = accountLabel;
    // Both texts are derived from the two members, so these must be set first.
    setAccessibleName(firstLine());
    setAccessibleDescription(secondLine());
    update();
}

void SidebarAccountTile::setCompact(bool compact)
{
    // The height and focus ring radius change together here, and paintEvent picks the same 14 or
    // 18 for its corners; a new radius has to be changed in both places.
    if (compact == m_compact)
        return;
    m_compact = compact;
    setFixedHeight(compact ? kCompactHeight : kHeight);
    setFocusRingRadius(compact ? 14 : 18);
    update();
}

QString SidebarAccountTile::firstLine() const
{
    return m_hasSession ? QStringLiteral("پنل کاربری") : QStringLiteral("ورود به حساب");
}

QString SidebarAccountTile::secondLine() const
{
    // Without a session the stored account label is ignored and an invitation to sign in or
    // register stands in its place.
    return m_hasSession ? m_accountLabel : QStringLiteral("ورود یا عضویت");
}

void SidebarAccountTile::paintEvent(QPaintEvent *)
{
    const qreal opacity = m_sidebar->tileOpacity();
    // Fully faded: nothing is drawn, though the widget keeps its place. Above 0 the painter's
    // opacity multiplies with the alpha of each colour below.
    if (opacity <= 0)
        return;
    QPainter p(this);
    p.setOpacity(opacity);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRgb accent = m_hasSession ? kAmber : kCyan;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    const qreal radius = m_compact ? 14 : 18;
    path.addRoundedRect(box, radius, radius);
    QLinearGradient shade(box.topRight(), box.bottomLeft());
    // Hovering strengthens only the top right end of the gradient; the bottom left end stays at
    // the same faint alpha.
    shade.setColorAt(0, QColor::fromRgba(withAlpha(accent, hovered() ? 0x40 : 0x2E)));
    shade.setColorAt(1, QColor::fromRgba(withAlpha(accent, 0x0A)));
    p.fillPath(path, shade);
    p.setPen(QPen(QColor::fromRgba(withAlpha(accent, 0x8C)), 1));
    p.drawPath(path);

    // Avatar at the right, the two lines to its left.
    const qreal avatarSize = m_compact ? 36 : 54;
    const qreal iconSize = m_compact ? 18 : 27;
    const qreal avatarLead = m_compact ? 10 : 16;
    // Measured from the right edge. A tile 220 wide and 86 high puts the 54 avatar at x = 220 - 16
    // - 54 = 150 and y = 16.
    const QRectF avatar(width() - avatarLead - avatarSize, (height() - avatarSize) / 2.0, avatarSize, avatarSize);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(withAlpha(accent, 0x33)));
    p.drawEllipse(avatar);
    p.setPen(QPen(QColor::fromRgba(withAlpha(accent, 0x99)), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(avatar.adjusted(0.5, 0.5, -0.5, -0.5));
    const QString asset = m_hasSession ? QStringLiteral("assets/icons/ic_sidebar_user.svg")
                                       : QStringLiteral("assets/icons/ic_account_username.svg");
    p.drawPixmap(QPointF(avatar.center().x() - iconSize / 2, avatar.center().y() - iconSize / 2),
                 ChromeControls::icon(asset, int(iconSize), QColor::fromRgba(accent), devicePixelRatioF()));

    const qreal textRight = avatar.left() - (m_compact ? 10 : 12);
    const qreal textLeft = m_compact ? 10 : 12;
    const QFont first = AppTheme::font(m_compact ? 13.5 : 15, 700);
    const QFont second = AppTheme::font(m_compact ? 11.5 : 12.5, 400);
    const QFontMetricsF fm(first);
    const QFontMetricsF sm(second);
    const qreal lineGap = m_compact ? 0 : 4;
    // The two lines are centred as one block. With line heights of 20 and 16 in the 86 tile, the
    // block is 40, the first line starts at 23 and the second at 47.
    const qreal block = fm.height() + lineGap + sm.height();
    qreal y = (height() - block) / 2;
    // Clamped because a narrow tile has no room beside the avatar: at 72 wide and not compact,
    // textRight is -10, which would give -22.
    const qreal room = qMax<qreal>(0, textRight - textLeft);
    p.setFont(first);
    p.setPen(AppTheme::color(AppTheme::Colors::text));
    p.drawText(QRectF(textLeft, y, room, fm.height()),
               Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(firstLine(), Qt::ElideRight, room));
    y += fm.height() + lineGap;
    p.setFont(second);
    p.setPen(QColor::fromRgba(AppTheme::withAlpha(AppTheme::Colors::text, 0xB3)));
    // The bidi treatment comes before eliding, so the string measured is the string drawn. The
    // accessible description keeps the plain text.
    p.drawText(QRectF(textLeft, y, room, sm.height()),
               Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine,
               sm.elidedText(BidiText::withSignedRunsIsolated(secondLine()), Qt::ElideRight, room));
}

// ---- version ----

SidebarVersionLabel::SidebarVersionLabel(const RightSidebar *sidebar, QWidget *parent)
    : PaintedButton(parent), m_sidebar(sidebar)
{
    setObjectName(QStringLiteral("sidebarVersion"));
    setFixedHeight(kHeight);
    setFont(AppTheme::font(10, 400));
}

void SidebarVersionLabel::setContent(const QString &version, bool wide, bool tappable)
{
    m_wide = wide;
    // The text has to be set before the tooltip below, which falls back to text() for an inert
    // label.
    setText(wide ? QStringLiteral("نسخه ") + version : version);
    m_tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // An inert label is no stop for Tab.
    setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
    setToolTip(tappable ? QStringLiteral("بررسی بروزرسانی") : text());
    setAccessibleDescription(tappable ? toolTip() : QString());
    setFocusRingRadius(6);
    update();
}

void SidebarVersionLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The narrow form gives up its side margins to fit the bare version: at 72 wide it has 68 for
    // the text, where the wide inset would leave 56.
    const int inset = m_wide ? 8 : 2;
    const QRectF room = QRectF(rect()).adjusted(inset, 4, -inset, -4);
    p.setFont(font());
    // Only a tappable label brightens under the pointer, in line with its cursor and Tab stop.
    p.setPen(QColor::fromRgba(hovered() && m_tappable ? AppTheme::withAlpha(AppTheme::Colors::text, 0xE6)
                                                      : AppTheme::withAlpha(AppTheme::Colors::text, 0x8C)));
    p.drawText(room, Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, room.width()));
}
