#include "features/browse/views/archive_result_grid.h"

#include "features/browse/views/grid_focus.h"

#include <QKeyEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

using ArchiveResults::GridLayout;

ArchiveResultGrid::ArchiveResultGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("archiveGrid"));
    // A click gives the grid the focus (its keys scroll it); Tab goes to its current tile instead.
    setFocusPolicy(Qt::FocusPolicy(Qt::StrongFocus & ~Qt::TabFocus));
    // Opaque, so that scrolling moves what is drawn and paints only the strip that comes in.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    setPalette(p);
    m_layout = GridLayout::forWidth(0);
    GridFocus::Hooks hooks;
    hooks.count = [this] { return m_count; };
    hooks.columns = [this] { return std::max(1, m_layout.columns); };
    hooks.cellAt = [this](int index) { return m_tiles.at(index); };
    hooks.reveal = [this](int index) { return reveal(index); };
    hooks.anchor = [this] { return this; };
    m_keys = new GridFocus(this, std::move(hooks));
}

ArchiveResultGrid::~ArchiveResultGrid()
{
    qDeleteAll(m_spare);
}

void ArchiveResultGrid::setModel(int count, Factory factory, Refill refill)
{
    m_count = qMax(0, count);
    m_factory = std::move(factory);
    m_refill = std::move(refill);
    m_offset = 0;
    m_keys->reset(0);
    rebuildAll();
    Q_EMIT offsetChanged(m_offset);
}

void ArchiveResultGrid::appendRows(int count, int removedFromStart)
{
    m_count = qMax(0, count);
    if (removedFromStart <= 0) {
        sync();
        return;
    }
    const double pitch = m_layout.rowHeight + GridLayout::kRowGap;
    m_offset = std::max(0.0, m_offset - double(removedFromStart) / m_layout.columns * pitch);
    m_keys->reset(std::max(0, m_keys->current() - removedFromStart));
    rebuildAll();
}

void ArchiveResultGrid::rebuildAll()
{
    // A keyboard user stays on the same card (made again) rather than losing the focus.
    const bool hadFocus = m_keys->holdsFocus();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    m_tiles.clear();
    // Made for the factory and layout before.
    qDeleteAll(m_spare);
    m_spare.clear();
    m_pending.clear();
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
    m_pixelOffset = int(std::lround(m_offset));
    sync();
    if (hadFocus)
        m_keys->focusCurrent();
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
    const int start =
        GridLayout::kSideMargin + int(std::lround(column * (m_layout.tileWidth + GridLayout::kColumnGap)));
    const int x = layoutDirection() == Qt::RightToLeft ? width() - start - w : start;
    const int y =
        GridLayout::kTopMargin + int(std::lround(row * (m_layout.rowHeight + GridLayout::kRowGap))) - m_pixelOffset;
    return QRect(x, y, w, int(std::lround(m_layout.rowHeight)));
}

void ArchiveResultGrid::jumpTo(double offset)
{
    const double clamped = std::clamp(std::isfinite(offset) ? offset : 0.0, 0.0, maxOffset());
    if (clamped == m_offset)
        return;
    m_offset = clamped;
    const int pixels = int(std::lround(m_offset));
    const int moved = pixels - m_pixelOffset;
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
    const int columns = m_layout.columns;
    const int lastRow = (m_count - 1) / columns;
    const int firstVisible = std::max(0, int(std::floor((m_offset - GridLayout::kTopMargin) / pitch)));
    const int lastVisible = std::min(lastRow, int(std::floor((m_offset + height()) / pitch)));
    m_visibleFrom = firstVisible * columns;
    m_visibleTo = std::min(m_count - 1, (lastVisible + 1) * columns - 1);
    m_aheadFrom = std::max(0, firstVisible - kBuildAheadRows) * columns;
    m_aheadTo = std::min(m_count - 1, (lastVisible + kBuildAheadRows + 1) * columns - 1);
    const int keepFrom = (firstVisible - kKeepAheadRows) * columns;
    const int keepTo = (lastVisible + kKeepAheadRows + 1) * columns - 1;
    if (m_refill) {
        for (QWidget *tile : m_tiles.takeOutside(keepFrom, keepTo)) {
            if (m_spare.size() >= kSpareRows * columns) {
                delete tile;
                continue;
            }
            // Beside the grid, where no vertical scroll brings it into view.
            tile->move(-tile->width() - 1, 0);
            m_keys->release(tile);
            m_spare.append(tile);
        }
    } else {
        m_tiles.dropOutside(keepFrom, keepTo);
    }

    // The tiles in view now; the ones ahead of it over the next turns of the event loop.
    QList<int> made;
    for (int i = m_aheadFrom; i <= m_aheadTo; ++i) {
        QWidget *tile = m_tiles.at(i);
        if (tile) {
            const QPoint at = tileRect(i).topLeft();
            if (tile->pos() != at)
                tile->move(at);
        } else if (i >= m_visibleFrom && i <= m_visibleTo) {
            if (buildTile(i))
                made.append(i);
        } else if (!m_pending.contains(i)) {
            m_pending.append(i);
        }
    }
    if (!m_pending.isEmpty() && !m_pendingQueued) {
        m_pendingQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { buildAhead(); }, Qt::QueuedConnection);
    }
    m_keys->keepStop(m_visibleFrom);
    for (int i : std::as_const(made))
        Q_EMIT tileBuilt(i);
}

QWidget *ArchiveResultGrid::buildTile(int index)
{
    while (!m_spare.isEmpty()) {
        QWidget *tile = m_spare.takeLast();
        if (!m_refill(tile, index)) {
            delete tile;
            continue;
        }
        m_tiles.insert(index, tile);
        tile->move(tileRect(index).topLeft());
        m_keys->adopt(index, tile);
        return tile;
    }
    QWidget *tile = m_factory(index, m_layout, this);
    if (!tile)
        return nullptr;
    tile->setParent(this);
    m_tiles.insert(index, tile);
    tile->move(tileRect(index).topLeft());
    m_keys->adopt(index, tile);
    tile->show();
    return tile;
}

QWidget *ArchiveResultGrid::reveal(int index)
{
    if (index < 0 || index >= m_count || !m_laidOut)
        return nullptr;
    const QRect tile = tileRect(index);
    if (tile.top() - GridLayout::kRowGap < 0)
        jumpTo(m_offset + tile.top() - GridLayout::kRowGap);
    else if (tile.bottom() + GridLayout::kRowGap >= height())
        jumpTo(m_offset + tile.bottom() + GridLayout::kRowGap - height() + 1);
    QWidget *built = m_tiles.at(index);
    if (!built && m_factory) {
        built = buildTile(index);
        if (built)
            Q_EMIT tileBuilt(index);
    }
    return built;
}

void ArchiveResultGrid::buildAhead()
{
    m_pendingQueued = false;
    while (!m_pending.isEmpty()) {
        const int index = m_pending.takeFirst();
        if (index < m_aheadFrom || index > m_aheadTo || index >= m_count || m_tiles.at(index))
            continue;
        // Showing the new tile may give the event loop's sent events a turn (a poster from the
        // cache, a new page): the grid may have let the tile go by the time it would be drawn.
        const QPointer<QWidget> tile = buildTile(index);
        if (!tile || m_tiles.at(index) != tile)
            continue;
        // Drawn once off screen: what the tile composes on its first paint is ready before it
        // scrolls in. A grid that is not on the screen (built behind the splash, or on a page
        // below another) only makes its tiles, which paint as usual once it is shown.
        if (isVisible()) {
            if (m_scratch.size() != tile->size())
                m_scratch = QPixmap(tile->size());
            tile->render(&m_scratch);
        }
        Q_EMIT tileBuilt(index);
        break;
    }
    if (!m_pending.isEmpty() && !m_pendingQueued) {
        m_pendingQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { buildAhead(); }, Qt::QueuedConnection);
    }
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
        m_tiles.forEach([this](int index, QWidget *tile) { tile->move(tileRect(index).topLeft()); });
        sync();
    }
    QWidget::resizeEvent(event);
}

void ArchiveResultGrid::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() * kWheelStep / 120 : event->pixelDelta();
    if (delta.y() == 0) {
        event->ignore();
        return;
    }
    jumpTo(m_offset - delta.y());
    event->accept();
}

void ArchiveResultGrid::keyPressEvent(QKeyEvent *event)
{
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
        return;
    }
    event->accept();
}

void ArchiveResultGrid::changeEvent(QEvent *event)
{
    // The first tile sits at the start edge: a new direction moves every tile.
    if (event->type() == QEvent::LayoutDirectionChange)
        m_tiles.forEach([this](int index, QWidget *tile) { tile->move(tileRect(index).topLeft()); });
    QWidget::changeEvent(event);
}
