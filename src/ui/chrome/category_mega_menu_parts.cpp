/*
 * Provides the hand-painted parts a mega menu panel is put together from: tabs, a grid of entries
 * and a footer of shortcut chips. The buttons build on PaintedButton, which tracks hover, clicks
 * on Enter and passes the arrow keys up, so that the grid and the footer can turn them into focus
 * moves. A click leaves through the container's callback, onSelect or onAction, and does nothing
 * while that is unset. Both containers place their children from the right on every resize, and
 * the heights they report have to agree with that placement. Tabs and entries read one tween value
 * per paint and blend their colours by it.
 */
#include "ui/chrome/category_mega_menu_parts.h"

#include "ui/accessibility.h"
#include "ui/theme/app_theme.h"
#include "ui/chrome/category_mega_menu.h"
#include "ui/focus_ring.h"
#include "ui/keyboard_navigation.h"
#include "ui/motion.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr std::chrono::milliseconds kStateChange{150};
constexpr QRgb kAmber = AppTheme::Colors::highlight;
constexpr QRgb kLightAmber = AppTheme::Colors::highlightLight;
constexpr int kGap = 10;
constexpr int kCellHeight = 48;
constexpr int kChipHeight = 30;
constexpr int kChipPadding = 14;
constexpr int kChipGap = 8;
// Space between the footer's one-pixel line and the first row of chips, which therefore starts at
// y = 13.
constexpr int kFooterLineGap = 12;

// Blends each channel, alpha included: t = 0 gives a, t = 1 gives b, and alpha 0 towards 0x66
// (102) is about 51 at t = 0.5. Keep t between 0 and 1, since beyond that the alpha can leave the
// range fromRgbF accepts.
QColor mix(QRgb a, QRgb b, qreal t)
{
    const QColor ca = QColor::fromRgba(a);
    const QColor cb = QColor::fromRgba(b);
    return QColor::fromRgbF(ca.redF() + (cb.redF() - ca.redF()) * t, ca.greenF() + (cb.greenF() - ca.greenF()) * t,
                            ca.blueF() + (cb.blueF() - ca.blueF()) * t, ca.alphaF() + (cb.alphaF() - ca.alphaF()) * t);
}

QRgb withAlpha(QRgb c, int alpha)
{
    return qRgba(qRed(c), qGreen(c), qBlue(c), alpha);
}

// A small outlined chip of the footer.
class MegaMenuFooterAction final : public ChromeControls::PaintedButton
{
public:
    MegaMenuFooterAction(const QString &label, QWidget *parent) : PaintedButton(parent)
    {
        setText(label);
        setFont(AppTheme::font(11, 500));
        setFocusRingRadius(kChipHeight / 2.0);
    }
    // The text width is rounded up so that no fraction of a glyph is lost, then 14 is added on
    // both sides: 61.2 gives 62 + 28 = 90. The footer wraps its rows by this width.
    int preferredWidth() const { return qCeil(QFontMetricsF(font()).horizontalAdvance(text())) + 2 * kChipPadding; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A one-pixel pen is centred on its path, so the half-pixel inset puts the outline fully
        // on the outermost pixels instead of losing half of it at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.fillPath(path,
                   QColor::fromRgba(hovered() ? AppTheme::Colors::hairline
                                              : AppTheme::withAlpha(AppTheme::Colors::veil, 0x0D)));
        p.setPen(QPen(
            QColor::fromRgba(hovered() ? withAlpha(kAmber, 0xB0) : AppTheme::withAlpha(AppTheme::Colors::veil, 0x33)),
            1));
        p.drawPath(path);
        p.setPen(hovered() ? QColor::fromRgba(kLightAmber) : AppTheme::color(AppTheme::Colors::text));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

} // namespace

// ---- tab ----

MegaMenuTab::MegaMenuTab(const QString &label, QWidget *parent)
    : PaintedButton(parent), m_tween(new Motion::Tween(0, kStateChange, Motion::easeOutCubic(), this))
{
    setText(label);
    Accessibility::setRole(this, QAccessible::PageTab);
    Accessibility::setSelected(this, false);
    setAccessibleName(label);
    setFixedHeight(kHeight);
    setFocusRingRadius(14);
    connect(m_tween, &Motion::Tween::valueChanged, this, [this] { update(); });
}

// The flag and the accessible state switch at once, while the tween only eases the colours and the
// bar. The update() is needed because the label's weight follows the flag and not the tween.
void MegaMenuTab::setSelected(bool selected)
{
    m_selected = selected;
    Accessibility::setSelected(this, selected);
    m_tween->set(selected ? 1.0 : 0.0);
    update();
}

void MegaMenuTab::paintEvent(QPaintEvent *)
{
    const qreal t = m_tween->value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 14, 14);
    // Hover only chooses the colour the blend starts from, so it fades out as t rises and makes no
    // difference on a fully selected tab.
    QColor fill = mix(hovered() ? AppTheme::withAlpha(AppTheme::Colors::veil, 0x0F) : AppTheme::Colors::clear,
                      AppTheme::withAlpha(AppTheme::Colors::scrim, 0x66), t);
    p.fillPath(path, fill);
    if (t > 0) {
        // Both ends are the same amber and differ only in alpha, so the outline fades in without
        // passing through another hue.
        p.setPen(QPen(mix(AppTheme::withAlpha(AppTheme::Colors::highlight, 0x00), withAlpha(kAmber, 0x59), t), 1));
        p.drawPath(path);
        // The short amber bar at the tab's right end.
        const qreal barHeight = 18 * t;
        // The bar grows from its middle: at t = 0.5 it is 9 high and starts at 18.5 in a tab 46
        // high.
        QPainterPath bar;
        bar.addRoundedRect(QRectF(width() - 7, (height() - barHeight) / 2, 3, barHeight), 1.5, 1.5);
        QColor amber = QColor::fromRgba(kAmber);
        amber.setAlphaF(t);
        p.fillPath(bar, amber);
    }
    QFont f = AppTheme::font(14, m_selected ? 700 : 500);
    p.setFont(f);
    p.setPen(mix(AppTheme::withAlpha(AppTheme::Colors::text, 0x99), AppTheme::Colors::text, t));
    // The 16 at the right keep the text clear of the bar, which covers the span from 7 to 4 before
    // that edge.
    const QRectF label = QRectF(rect()).adjusted(12, 0, -16, 0);
    const QString shown = QFontMetricsF(f).elidedText(text(), Qt::ElideRight, label.width());
    p.drawText(label, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// ---- entry ----

MegaMenuEntryButton::MegaMenuEntryButton(const QString &label, QWidget *parent)
    : PaintedButton(parent), m_tween(new Motion::Tween(0, kStateChange, Motion::easeOutCubic(), this))
{
    setObjectName(QStringLiteral("megaMenuEntry"));
    setText(label);
    setFocusRingRadius(13);
    setFont(AppTheme::font(14, 500));
    connect(m_tween, &Motion::Tween::valueChanged, this, [this] { update(); });
    // Hover only sets the tween's target. The painting reads its current value, and the connection
    // above asks for the repaints in between.
    connect(this, &PaintedButton::hoverChanged, this, [this](bool on) { m_tween->set(on ? 1.0 : 0.0); });
}

void MegaMenuEntryButton::paintEvent(QPaintEvent *)
{
    const qreal t = m_tween->value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A widget cannot paint outside its own rectangle, so this inset is the room the hover shadow
    // spreads into.
    const QRectF box = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    // A soft shadow inside the cell's margin while hovered.
    if (t > 0) {
        for (int i = 0; i < 3; ++i) {
            QPainterPath glow;
            // The three layers grow by 0.5, 1.3 and 2.1 and sit one pixel low. At t = 1 their
            // alphas are 40, 20 and 13, and as they overlap, the shadow is darkest next to the
            // cell.
            const qreal g = 0.5 + i * 0.8;
            glow.addRoundedRect(box.adjusted(-g, -g + 1, g, g + 1), 13 + g, 13 + g);
            p.fillPath(glow, AppTheme::color(AppTheme::Colors::scrim, int(40 * t) / (i + 1)));
        }
    }
    QPainterPath path;
    path.addRoundedRect(box, 13, 13);
    p.fillPath(path,
               mix(AppTheme::withAlpha(AppTheme::Colors::veil, 0x0F),
                   AppTheme::withAlpha(AppTheme::Colors::highlight, 0x1A), t));
    p.setPen(QPen(mix(AppTheme::Colors::hairline, withAlpha(kAmber, 0xCC), t), 1));
    p.drawPath(path);

    const QColor ink = mix(AppTheme::Colors::text, kLightAmber, t);
    // The forward chevron of a right-to-left row points left, at the cell's left end.
    const QColor chevron = mix(AppTheme::withAlpha(AppTheme::Colors::text, 0x66), kLightAmber, t);
    const qreal cy = height() / 2.0;
    const qreal cx = 18;
    p.setPen(QPen(chevron, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath arrow;
    arrow.moveTo(cx + 3, cy - 5);
    arrow.lineTo(cx - 2, cy);
    arrow.lineTo(cx + 3, cy + 5);
    p.drawPath(arrow);

    p.setPen(ink);
    p.setFont(font());
    // The margins are equal so that the label stays centred in the whole cell, although only the
    // left one has the chevron (x from 16 to 21) to clear.
    const QRectF label = QRectF(rect()).adjusted(30, 0, -30, 0);
    const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, label.width());
    p.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

// ---- grid ----

MegaMenuGrid::MegaMenuGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("megaMenuGrid"));
    setAttribute(Qt::WA_TranslucentBackground);
}

void MegaMenuGrid::setEntries(const QList<TopCommandArchiveSelection> &entries)
{
    // An entry holding the focus goes with the others (the lists came in anew): the entry at its
    // place takes the focus after.
    const QList<QWidget *> before(m_cells.cbegin(), m_cells.cend());
    // The index and the ring's state have to be read before the deletion, because a deleted widget
    // loses the focus.
    const int focused = KeyboardNavigation::focusedIndex(before);
    const bool byKey = focused >= 0 && FocusRing::shown(QApplication::focusWidget());
    qDeleteAll(m_cells);
    m_cells.clear();
    m_entries = entries;
    for (const TopCommandArchiveSelection &entry : std::as_const(m_entries)) {
        auto *cell = new MegaMenuEntryButton(entry.label, this);
        // The handler keeps its own copy, so it does not depend on a reference into m_entries,
        // which the next call replaces.
        const TopCommandArchiveSelection chosen = entry;
        connect(cell, &QAbstractButton::clicked, this, [this, chosen] {
            if (onSelect)
                onSelect(chosen);
        });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        cell->show();
        m_cells.append(cell);
    }
    layoutCells();
    if (focused >= 0 && !m_cells.isEmpty()) {
        // A shorter list moves the focus to its last entry: index 7 with 5 new entries becomes 4.
        // An empty list leaves nothing here to focus.
        QWidget *cell = m_cells.at(std::min(focused, int(m_cells.size()) - 1));
        if (byKey)
            FocusRing::moveByKey(cell);
        else
            cell->setFocus(Qt::OtherFocusReason);
    }
}

int MegaMenuGrid::columns() const
{
    return megaMenuGridColumns(width());
}

// Rounds the rows up and counts gaps only between them: 10 entries in 4 columns make 3 rows, 3 ×
// 48 + 2 × 10 = 164. No entries give 0.
int MegaMenuGrid::heightForWidth(int width) const
{
    const int cols = megaMenuGridColumns(width);
    const int rows = (int(m_entries.size()) + cols - 1) / cols;
    return rows <= 0 ? 0 : rows * kCellHeight + (rows - 1) * kGap;
}

// The focused cell ignores the arrows, which is how they arrive here. A key the helper does not
// take goes on to QWidget, so the parent can still handle it.
void MegaMenuGrid::keyPressEvent(QKeyEvent *event)
{
    const QList<QWidget *> cells(m_cells.cbegin(), m_cells.cend());
    if (KeyboardNavigation::handleGridKey(event, cells, columns(), Qt::RightToLeft))
        return;
    QWidget::keyPressEvent(event);
}

void MegaMenuGrid::resizeEvent(QResizeEvent *)
{
    layoutCells();
}

void MegaMenuGrid::layoutCells()
{
    const int w = width();
    const int cols = megaMenuGridColumns(w);
    const qreal cell = (w - (cols - 1) * kGap) / qreal(cols);
    for (int i = 0; i < m_cells.size(); ++i) {
        const int row = i / cols;
        const int col = i % cols;
        // Filled from the right.
        const qreal right = w - col * (cell + kGap);
        // Both edges are rounded, not the width, so errors do not add up along a row. At width 640
        // with 4 columns a cell is 152.5: the first spans 488 to 640, the second 325 to 478, and
        // the last still ends at 0.
        const int x0 = qRound(right - cell);
        const int x1 = qRound(right);
        m_cells[i]->setGeometry(x0, row * (kCellHeight + kGap), x1 - x0, kCellHeight);
    }
}

// ---- footer ----

MegaMenuFooter::MegaMenuFooter(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("megaMenuFooter"));
    // The order here is the chips' order from the right and also their order under Tab.
    static const struct
    {
        const char16_t *label;
        TopCommandMenuAction action;
    } actions[] = {
        {u"باکس آفیس", TopCommandMenuAction::boxOffice},
        {u"۲۵۰ فیلم برتر", TopCommandMenuAction::top250Movies},
        {u"۲۵۰ سریال برتر", TopCommandMenuAction::top250Series},
        {u"سوالات متداول", TopCommandMenuAction::faq},
    };
    for (const auto &a : actions) {
        auto *chip = new MegaMenuFooterAction(QString::fromUtf16(a.label), this);
        chip->setObjectName(QStringLiteral("megaMenuFooter%1").arg(int(a.action)));
        const TopCommandMenuAction action = a.action;
        connect(chip, &QAbstractButton::clicked, this, [this, action] {
            if (onAction)
                onAction(action);
        });
        m_chips.append(chip);
    }
}

// Shared by the height and the placement, so the two cannot disagree. With width 300 and chips of
// 100, 120 and 110, the first two start at x = 200 and 72; the third has only 64 left and wraps to
// top 13 + 38 = 51.
QList<QRect> MegaMenuFooter::chipRects(int width) const
{
    QList<QRect> out;
    int right = width;
    int top = 1 + kFooterLineGap;
    for (ChromeControls::PaintedButton *chip : m_chips) {
        // The cast holds because the constructor puts nothing but MegaMenuFooterAction into
        // m_chips. The cap at the footer's width lets an overlong chip still fit a row of its own.
        const int w = qMin(width, static_cast<MegaMenuFooterAction *>(chip)->preferredWidth());
        if (right - w < 0 && right != width) {
            right = width;
            top += kChipHeight + kChipGap;
        }
        out.append(QRect(right - w, top, w, kChipHeight));
        right -= w + kChipGap;
    }
    return out;
}

int MegaMenuFooter::heightForWidth(int width) const
{
    const QList<QRect> rects = chipRects(width);
    // The last chip is in the lowest row. QRect::bottom() is top + height − 1, hence the + 1: a
    // chip at 51 gives a height of 81.
    return rects.isEmpty() ? 1 + kFooterLineGap : rects.last().bottom() + 1;
}

void MegaMenuFooter::resizeEvent(QResizeEvent *)
{
    const QList<QRect> rects = chipRects(width());
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setGeometry(rects[i]);
}

void MegaMenuFooter::keyPressEvent(QKeyEvent *event)
{
    const QList<QWidget *> chips(m_chips.cbegin(), m_chips.cend());
    if (KeyboardNavigation::handleLineKey(event, chips, Qt::Horizontal, Qt::RightToLeft))
        return;
    QWidget::keyPressEvent(event);
}

void MegaMenuFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // This line is the 1 that chipRects adds before the first row.
    p.fillRect(QRect(0, 0, width(), 1), QColor::fromRgba(AppTheme::Colors::hairline));
}
