/*
 * Keeps a scroll offset and a window of built tiles around it. Wheel, keyboard and animation moves
 * all end in jumpTo(), which shifts what is on screen, calls sync() to build and drop tiles, and
 * emits the new offset. A changed model or tile size discards the tiles through rebuildAll(), and
 * a resize places them again. Tiles are built once the row has a width, a positive tile width, a
 * count and a factory.
 */
#include "features/home/views/lazy_tile_row.h"

#include "ui/focus_ring.h"
#include "ui/keyboard_navigation.h"
#include "ui/motion.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

LazyTileRow::LazyTileRow(QWidget *parent)
    : QWidget(parent), m_tween(new Motion::Tween(0.0, std::chrono::milliseconds(220), Motion::easeOutCubic(), this))
{
    setObjectName(QStringLiteral("tileRow"));
    connect(m_tween, &Motion::Tween::valueChanged, this, [this](double v) { jumpTo(v); });
    // Scrolls just for focus that shows the ring, so a tile focused without it doesn't shift the
    // row.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && isAncestorOf(now) && FocusRing::shown(now)) {
            const int index = focusedTile();
            if (index >= 0)
                revealTile(index);
        }
    });
}

// Focus on a control inside a tile counts as focus on that tile.
int LazyTileRow::focusedTile() const
{
    const QWidget *focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        return -1;
    for (const int index : m_tiles.indices()) {
        const QWidget *tile = m_tiles.at(index);
        if (tile == focus || tile->isAncestorOf(focus))
            return index;
    }
    return -1;
}

// Moves by the least amount needed. With tiles of 100, a gap of 10, a width of 500 and offset 0,
// tile 4 spans 440 to 540, so the offset becomes 40. The tween is put at the same value to keep it
// in agreement with the row.
void LazyTileRow::revealTile(int index)
{
    if (index < 0 || index >= m_count)
        return;
    const double start = index * (m_tileWidth + m_gap);
    const double end = start + m_tileWidth;
    if (start < m_offset) {
        m_tween->jump(start);
        jumpTo(start);
    } else if (end > m_offset + width()) {
        m_tween->jump(end - width());
        jumpTo(end - width());
    }
}

void LazyTileRow::keyPressEvent(QKeyEvent *event)
{
    const int at = focusedTile();
    // A modifier other than the keypad flag leaves the key to the base class, as does focus
    // outside the tiles.
    const int target = at < 0 || (event->modifiers() & ~Qt::KeypadModifier)
        ? -1
        : KeyboardNavigation::stepInLine(event->key(), Qt::Horizontal, layoutDirection(), at, m_count);
    if (target < 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // The key is already accepted, so a step that stays on the same tile doesn't reach the parent.
    if (target == at)
        return;
    focusTile(target, true);
}

LazyTileRow::~LazyTileRow()
{
    // The focus moves while the tiles go: the row hears none of it.
    disconnect(qApp, nullptr, this, nullptr);
}

// A negative count becomes 0. The tiles are always remade, even for an equal count, since the
// factory may give different ones.
void LazyTileRow::setModel(int count, Factory factory)
{
    m_count = qMax(0, count);
    m_factory = std::move(factory);
    rebuildAll();
}

void LazyTileRow::setTileSize(double tileWidth, int tileHeight, int gap)
{
    if (tileWidth == m_tileWidth && tileHeight == m_tileHeight && gap == m_gap)
        return;
    m_tileWidth = tileWidth;
    m_tileHeight = tileHeight;
    m_gap = gap;
    rebuildAll();
}

void LazyTileRow::rebuildAll()
{
    // A card holding the focus goes with the others: the card at its place takes the focus after.
    const int focused = focusedTile();
    const bool byKey = focused >= 0 && FocusRing::shown(QApplication::focusWidget());
    m_tiles.clear();
    // A shorter row may no longer reach the old offset: 600 becomes 200 when the new maximum is
    // 200. offsetChanged isn't emitted for this.
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
    m_pixelOffset = int(std::lround(m_offset));
    sync();
    if (focused >= 0 && m_count > 0)
        focusTile(std::min(focused, m_count - 1), byKey);
}

void LazyTileRow::focusTile(int index, bool byKey)
{
    // Revealing comes first because it gets a tile outside the view built; the lookup after it may
    // still find none if the factory returned null.
    revealTile(index);
    QWidget *tile = m_tiles.at(index);
    if (!tile)
        return;
    // The tile itself is preferred when it takes Tab, otherwise the first control inside it in
    // reading order.
    QWidget *focusable = tile->focusPolicy() & Qt::TabFocus ? tile : nullptr;
    const QList<QWidget *> inside = KeyboardNavigation::readingOrder(tile);
    if (!focusable && !inside.isEmpty())
        focusable = inside.first();
    if (!focusable)
        return;
    if (byKey)
        FocusRing::moveByKey(focusable);
    else
        focusable->setFocus(Qt::OtherFocusReason);
}

double LazyTileRow::contentWidth() const
{
    if (m_count <= 0)
        return 0;
    // There is no gap after the last tile: 5 tiles of 100 with gaps of 10 make 540, so a view of
    // 500 can scroll by 40.
    return m_count * m_tileWidth + (m_count - 1) * double(m_gap);
}

double LazyTileRow::maxOffset() const
{
    return std::max(0.0, contentWidth() - width());
}

QRect LazyTileRow::tileRect(int index) const
{
    // The start is rounded before the whole-pixel offset is taken off, so all tiles shift by
    // exactly the amount that jumpTo() scrolls. In a row 500 wide with tiles of 100 and gaps of
    // 10, tile 1 starts at 110, which is x 110 left to right and x 290 right to left.
    const int start = int(std::lround(index * (m_tileWidth + m_gap))) - m_pixelOffset;
    const int w = int(std::lround(m_tileWidth));
    const int x = layoutDirection() == Qt::RightToLeft ? width() - start - w : start;
    return QRect(x, 0, w, m_tileHeight);
}

void LazyTileRow::jumpTo(double offset)
{
    const double clamped = std::clamp(std::isfinite(offset) ? offset : 0.0, 0.0, maxOffset());
    if (clamped == m_offset)
        return;
    m_offset = clamped;
    // The exact offset is kept apart from the drawn one, so small moves add up: 10.2 to 10.4 draws
    // nothing new but is still emitted, and 10.4 to 10.6 shifts by one pixel.
    const int pixels = int(std::lround(m_offset));
    const int moved = pixels - m_pixelOffset;
    if (moved != 0) {
        m_pixelOffset = pixels;
        // Moves the built tiles and what is painted already; only the strip that comes in is drawn.
        scroll(layoutDirection() == Qt::RightToLeft ? moved : -moved, 0);
    }
    // Runs after the scroll, when the built tiles already sit at their new places.
    sync();
    Q_EMIT offsetChanged(m_offset);
}

void LazyTileRow::animateTo(double offset, std::chrono::milliseconds duration, const QEasingCurve &curve)
{
    const double target = std::clamp(offset, 0.0, maxOffset());
    // Starts from the present offset, which a wheel or key move may have changed since the last
    // animation.
    m_tween->jump(m_offset);
    m_tween->setDuration(duration);
    m_tween->setCurve(curve);
    m_tween->set(target);
}

void LazyTileRow::sync()
{
    if (!m_laidOut || m_count <= 0 || m_tileWidth <= 0 || !m_factory)
        return;
    // With a pitch of 110, offset 330, width 500 and 20 tiles, tiles 3 to 7 are visible, 1 to 9
    // get built and those from -2 to 12 are kept. The wider keep range stops a small move back and
    // forth from deleting and remaking tiles.
    const double pitch = m_tileWidth + m_gap;
    const int firstVisible = std::max(0, int(std::floor(m_offset / pitch)));
    const int lastVisible = std::min(m_count - 1, int(std::floor((m_offset + width()) / pitch)));
    const int buildFrom = std::max(0, firstVisible - kBuildAhead);
    const int buildTo = std::min(m_count - 1, lastVisible + kBuildAhead);
    const int keepFrom = firstVisible - kKeepAhead;
    const int keepTo = lastVisible + kKeepAhead;

    m_tiles.dropOutside(keepFrom, keepTo);
    for (int i = buildFrom; i <= buildTo; ++i) {
        QWidget *tile = m_tiles.at(i);
        const QRect r = tileRect(i);
        if (!tile) {
            tile = m_factory(i, this);
            // Nothing is stored for a null tile, so the factory is asked again at the next sync.
            if (!tile)
                continue;
            tile->setParent(this);
            m_tiles.insert(i, tile);
            tile->setGeometry(r);
            // A child added to a parent that is already visible stays hidden until it is shown.
            tile->show();
        } else if (tile->geometry() != r) {
            tile->setGeometry(r);
        }
    }
}

void LazyTileRow::resizeEvent(QResizeEvent *event)
{
    // Set before sync(), which does nothing until the row has a width.
    m_laidOut = width() > 0;
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
    m_pixelOffset = int(std::lround(m_offset));
    // Right to left positions count from the width, so every built tile moves on a resize even at
    // an unchanged offset.
    m_tiles.forEach([this](int index, QWidget *tile) { tile->setGeometry(tileRect(index)); });
    sync();
    QWidget::resizeEvent(event);
}

void LazyTileRow::wheelEvent(QWheelEvent *event)
{
    // Pixel deltas are used where the device gives them; otherwise the angle delta serves as
    // pixels, so 120 moves 120.
    QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    int dx = delta.x();
    if (dx == 0 && (event->modifiers() & Qt::ShiftModifier))
        dx = delta.y();
    if (dx == 0 || maxOffset() <= 0) {
        event->ignore(); // a plain vertical wheel scrolls the page around the row
        return;
    }
    // Wheel towards the end edge moves the content that way.
    const double step = layoutDirection() == Qt::RightToLeft ? dx : -dx;
    m_tween->jump(m_offset);
    jumpTo(m_offset + step);
    event->accept();
}
