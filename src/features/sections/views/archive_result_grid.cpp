/*
 * Shows a long list as a scrolling grid while holding widgets only for rows near the viewport.
 * Scrolling, resizing and model changes update the offset or layout and then call sync, which
 * drops far tiles and has the factory make the needed ones. The exact offset is kept in m_offset
 * and its rounded form in m_pixelOffset, which tileRect reads, so both must be current before
 * tiles are placed. Nothing is built until a resize has given the widget a non-empty size.
 */
#include "features/sections/views/archive_result_grid.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

using ArchiveResults::GridLayout;

ArchiveResultGrid::ArchiveResultGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("archiveGrid"));
    setFocusPolicy(Qt::WheelFocus);
    m_layout = GridLayout::forWidth(0);
}

ArchiveResultGrid::~ArchiveResultGrid() = default;

void ArchiveResultGrid::setModel(int count, Factory factory)
{
    m_count = qMax(0, count);
    m_factory = std::move(factory);
    m_offset = 0;
    rebuildAll();
    Q_EMIT offsetChanged(m_offset);
}

// The count is the new total, not the number added. Rows cut from the start shift every index, so
// the tiles are rebuilt and the offset moves up to hold the view: 12 removed at 4 columns is 3 row
// pitches.
void ArchiveResultGrid::appendRows(int count, int removedFromStart)
{
    m_count = qMax(0, count);
    if (removedFromStart <= 0) {
        sync();
        return;
    }
    const double pitch = m_layout.rowHeight + GridLayout::kRowGap;
    m_offset = std::max(0.0, m_offset - double(removedFromStart) / m_layout.columns * pitch);
    rebuildAll();
}

void ArchiveResultGrid::rebuildAll()
{
    m_tiles.clear();
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
    m_pixelOffset = int(std::lround(m_offset));
    sync();
}

double ArchiveResultGrid::maxOffset() const
{
    return std::max(0.0, m_layout.contentHeight(m_count) - height());
}

QRect ArchiveResultGrid::tileRect(int index) const
{
    const int columns = m_layout.columns;
    const int row = index / columns;
    const int column = index % columns;
    const int w = int(std::lround(m_layout.tileWidth));
    // Each column is rounded from its own exact start, so rounding errors do not add up across a
    // row.
    const int start = GridLayout::kSideMargin + int(std::lround(column * (m_layout.tileWidth + GridLayout::kColumnGap)));
    // Mirrors the position for right-to-left: with width 1000, start 20 and tile width 200, x is
    // 780.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - start - w : start;
    const int y = GridLayout::kTopMargin + int(std::lround(row * (m_layout.rowHeight + GridLayout::kRowGap))) - m_pixelOffset;
    return QRect(x, y, w, int(std::lround(m_layout.rowHeight)));
}

void ArchiveResultGrid::jumpTo(double offset)
{
    // The finite check comes first because clamping NaN would leave it NaN.
    const double clamped = std::clamp(std::isfinite(offset) ? offset : 0.0, 0.0, maxOffset());
    if (clamped == m_offset)
        return;
    m_offset = clamped;
    const int pixels = int(std::lround(m_offset));
    const int moved = pixels - m_pixelOffset;
    // A move from 10.0 to 10.3 shifts no pixel, but m_offset keeps the fraction, so small steps
    // add up.
    if (moved != 0) {
        m_pixelOffset = pixels;
        // Moves the built tiles and what is painted already; only the strip that comes in is drawn.
        scroll(0, -moved);
    }
    sync();
    Q_EMIT offsetChanged(m_offset);
}

void ArchiveResultGrid::sync()
{
    if (!m_laidOut || m_count <= 0 || !m_factory)
        return;
    const double pitch = m_layout.rowHeight + GridLayout::kRowGap;
    const int lastRow = (m_count - 1) / m_layout.columns;
    const int firstVisible = std::max(0, int(std::floor((m_offset - GridLayout::kTopMargin) / pitch)));
    const int lastVisible = std::min(lastRow, int(std::floor((m_offset + height()) / pitch)));
    const int buildFrom = std::max(0, firstVisible - kBuildAheadRows) * m_layout.columns;
    // Ends on the last index of a row: with lastVisible 4, 2 rows ahead and 5 columns, (4 + 2 + 1)
    // × 5 - 1 = 34, cut to the last item.
    const int buildTo = std::min(m_count - 1, (lastVisible + kBuildAheadRows + 1) * m_layout.columns - 1);
    const int keepFrom = (firstVisible - kKeepAheadRows) * m_layout.columns;
    const int keepTo = (lastVisible + kKeepAheadRows + 1) * m_layout.columns - 1;

    m_tiles.dropOutside(keepFrom, keepTo);
    QList<int> made;
    for (int i = buildFrom; i <= buildTo; ++i) {
        QWidget *tile = m_tiles.at(i);
        const QRect r = tileRect(i);
        if (!tile) {
            tile = m_factory(i, m_layout, this);
            // An index without a tile stays empty and is asked for again at the next sync.
            if (!tile)
                continue;
            tile->setParent(this);
            m_tiles.insert(i, tile);
            tile->move(r.topLeft());
            // Needed because setParent hides the widget.
            tile->show();
            made.append(i);
        } else if (tile->pos() != r.topLeft()) {
            tile->move(r.topLeft());
        }
    }
    // Announced only after the loop, so a slot that calls back into the grid cannot change the
    // tiles during it.
    for (int i : std::as_const(made))
        Q_EMIT tileBuilt(i);
}

void ArchiveResultGrid::resizeEvent(QResizeEvent *event)
{
    m_laidOut = width() > 0 && height() > 0;
    const GridLayout next = GridLayout::forWidth(width());
    const bool tilesChanged = next.columns != m_layout.columns || next.tileWidth != m_layout.tileWidth;
    m_layout = next;
    if (tilesChanged) {
        rebuildAll();
    } else {
        m_offset = std::clamp(m_offset, 0.0, maxOffset());
        m_pixelOffset = int(std::lround(m_offset));
        // Tiles of unchanged size are only moved; in right-to-left layout their x depends on the
        // width.
        m_tiles.forEach([this](int index, QWidget *tile) { tile->move(tileRect(index).topLeft()); });
        sync();
    }
    QWidget::resizeEvent(event);
}

void ArchiveResultGrid::wheelEvent(QWheelEvent *event)
{
    // Pixel deltas are used as they are; otherwise 120 units make one kWheelStep. Multiplying
    // first keeps partial notches: 60 units give half a step.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() * kWheelStep / 120 : event->pixelDelta();
    if (delta.y() == 0) {
        // Lets a parent handle a purely horizontal scroll.
        event->ignore();
        return;
    }
    jumpTo(m_offset - delta.y());
    event->accept();
}

void ArchiveResultGrid::keyPressEvent(QKeyEvent *event)
{
    // A page is 90% of the height, so 600 px moves 540 and leaves 60 px in view for orientation.
    const double page = std::max(1.0, height() * 0.9);
    switch (event->key()) {
    case Qt::Key_Down:
        jumpTo(m_offset + kWheelStep / 2.0);
        break;
    case Qt::Key_Up:
        jumpTo(m_offset - kWheelStep / 2.0);
        break;
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        jumpTo(m_offset + page);
        break;
    case Qt::Key_PageUp:
        jumpTo(m_offset - page);
        break;
    case Qt::Key_Home:
        jumpTo(0);
        break;
    case Qt::Key_End:
        jumpTo(maxOffset());
        break;
    default:
        QWidget::keyPressEvent(event);
        // Returns before accept, leaving the event's fate to QWidget.
        return;
    }
    event->accept();
}
