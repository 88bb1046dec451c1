#pragma once

#include "features/browse/archive/archive_results.h"
#include "ui/theme/app_theme.h"
#include "ui/lazy_tile_set.h"

#include <QPixmap>
#include <QWidget>
#include <functional>

class GridFocus;

// The archive's endless poster grid: rows of equal tiles laid out for the grid's own width (three to
// seven columns, the first tile at the start edge, the right edge in right to left), scrolled
// vertically by wheel and keys without a scrollbar. Like the rails' tile row it builds only the
// tiles near the view: tiles coming near are made by the factory, tiles far away are deleted. With
// a refill, the tiles that go far away are kept aside (moved out of the grid's sight, still shown)
// and given the rows that come near instead: a tile shown anew costs the window a round trip to
// the display server (where the pointer is), a tile moved and refilled none.
// The offset is the scroll position: 0 at the top, up to maxOffset(). The keyboard moves among the
// tiles as GridFocus says: its current tile is the grid's stop on the Tab road.
class ArchiveResultGrid final : public QWidget
{
    Q_OBJECT
public:
    using Factory = std::function<QWidget *(int index, const ArchiveResults::GridLayout &layout, QWidget *parent)>;
    // Shows row index in a tile the factory made for another row of the same layout; false when
    // it cannot (the tile is deleted and the factory makes one).
    using Refill = std::function<bool(QWidget *tile, int index)>;
    // Grid rows built beyond the view on each side (one tile per turn of the event loop), and the
    // distance (in rows) past which built tiles are dropped.
    static constexpr int kBuildAheadRows = 2;
    static constexpr int kKeepAheadRows = 3;
    // Rows of tiles kept aside for a refill.
    static constexpr int kSpareRows = 2;
    // One wheel notch, in pixels.
    static constexpr int kWheelStep = 120;
    // The page colour behind the tiles.
    static constexpr QRgb kBackground = AppTheme::Colors::pageBackground;

    explicit ArchiveResultGrid(QWidget *parent = nullptr);
    ~ArchiveResultGrid() override;

    // New rows: every tile is made again and the grid goes back to the top.
    void setModel(int count, Factory factory, Refill refill = {});
    // Rows were appended (and removedFromStart rows dropped from the start): the tiles built so far
    // stay when nothing was dropped; otherwise they are made again, the view kept on the same rows.
    void appendRows(int count, int removedFromStart);
    int count() const { return m_count; }
    const ArchiveResults::GridLayout &gridShape() const { return m_layout; }

    // Whether the grid is shown and laid out (it has a size), so that its scroll position and end
    // mean what the view shows. A hidden grid may have been laid out at a size its page never
    // gave it (a page drawn while hidden gets its first size then): its end measures nothing.
    bool hasPosition() const { return m_laidOut && isVisible(); }
    double offset() const { return m_offset; }
    double maxOffset() const;
    void jumpTo(double offset);

    QWidget *tileAt(int index) const { return m_tiles.at(index); }
    QList<int> builtIndices() const { return m_tiles.indices(); }
    // Where a tile sits in the grid's coordinates (built or not).
    QRect tileRect(int index) const;

Q_SIGNALS:
    void offsetChanged(double offset);
    // A tile was made for index (the screen prefetches from the last rows).
    void tileBuilt(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void sync();
    void rebuildAll();
    QWidget *buildTile(int index);
    // Scrolls the tile at index into view; its tile, built now if need be.
    QWidget *reveal(int index);
    // Builds one tile of the rows ahead of the view per turn of the event loop, so that a scroll
    // step never makes a whole row at once.
    void buildAhead();

    int m_count = 0;
    Factory m_factory;
    Refill m_refill;
    ArchiveResults::GridLayout m_layout;
    double m_offset = 0;
    int m_pixelOffset = 0;
    bool m_laidOut = false;
    LazyTileSet m_tiles;
    QList<QWidget *> m_spare; // owned
    QList<int> m_pending;
    bool m_pendingQueued = false;
    int m_visibleFrom = 0;
    int m_visibleTo = -1;
    int m_aheadFrom = 0;
    int m_aheadTo = -1;
    QPixmap m_scratch;
    GridFocus *m_keys;
};
