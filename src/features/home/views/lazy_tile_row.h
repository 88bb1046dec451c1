#pragma once

#include "ui/lazy_tile_set.h"

#include <QEasingCurve>
#include <QWidget>
#include <chrono>
#include <functional>

namespace Motion {
class Tween;
}

// A horizontal row of equal tiles that builds only the tiles near the view: as the row scrolls,
// tiles coming near are made by the factory and tiles far away are deleted. The first tile sits
// at the row's start edge (the right edge in right to left) and the row scrolls towards the other
// edge. The offset is the scroll controller: 0 at the start, up to maxOffset(). No scrollbar;
// horizontal wheel movement (or a vertical wheel with Shift) scrolls it. By keyboard, Left and Right
// move the focus along the tiles in the row's direction and Home and End to the first and last;
// a tile that takes the focus by a key is scrolled into view, the tiles near it built as a scroll
// builds them.
class LazyTileRow final : public QWidget
{
    Q_OBJECT
public:
    using Factory = std::function<QWidget *(int index, QWidget *parent)>;
    // Tiles kept built beyond the view on each side, and the distance (in tiles) past which
    // built tiles are dropped.
    static constexpr int kBuildAhead = 2;
    static constexpr int kKeepAhead = 5;

    explicit LazyTileRow(QWidget *parent = nullptr);
    ~LazyTileRow() override;

    void setModel(int count, Factory factory);
    void setTileSize(double tileWidth, int tileHeight, int gap);
    int count() const { return m_count; }
    double tileWidth() const { return m_tileWidth; }

    // Whether the row has been laid out (it has a width), so that it has a scroll position.
    bool hasPosition() const { return m_laidOut; }
    double offset() const { return m_offset; }
    double maxOffset() const;
    double contentWidth() const;
    // Moves to offset (clamped) at once, or over duration on curve.
    void jumpTo(double offset);
    void animateTo(double offset, std::chrono::milliseconds duration, const QEasingCurve &curve);

    QWidget *tileAt(int index) const { return m_tiles.at(index); }
    QList<int> builtIndices() const { return m_tiles.indices(); }
    // Where a tile of the row sits in the row's coordinates (built or not).
    QRect tileRect(int index) const;

Q_SIGNALS:
    void offsetChanged(double offset);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The index of the built tile that holds the focus, -1 when none does.
    int focusedTile() const;
    // Scrolls at once so that the tile is wholly in view (built, with its neighbours).
    void revealTile(int index);
    // Gives the focus to the tile at the index (scrolled into view), with the ring when `byKey`.
    void focusTile(int index, bool byKey);
    void sync();
    void rebuildAll();

    int m_count = 0;
    Factory m_factory;
    double m_tileWidth = 0;
    int m_tileHeight = 0;
    int m_gap = 0;
    double m_offset = 0;
    int m_pixelOffset = 0;
    bool m_laidOut = false;
    LazyTileSet m_tiles;
    Motion::Tween *m_tween;
};
