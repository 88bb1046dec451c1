#pragma once

#include <QHash>
#include <QScrollArea>
#include <functional>

class GridFocus;

// A vertically scrolling grid of equal cells that builds only the cells near the view: cells
// coming near are made by the factory, cells far away are deleted. The first cell of a row sits at
// the right edge (right to left). An optional header scrolls above the grid and an optional footer
// below it. No scrollbar: wheel, keys and drags scroll. The keyboard moves among the cells as
// GridFocus says: one cell is the grid's stop on the Tab road, after the header's controls.
class LazyGridView final : public QScrollArea
{
    Q_OBJECT
public:
    struct Metrics
    {
        int columns = 1;
        double cellWidth = 0;
        double rowHeight = 0;
        double columnGap = 0;
        double rowGap = 0;
        double sideMargin = 0; // at the left and the right of the grid
    };
    using MetricsFor = std::function<Metrics(int width)>;
    using Factory = std::function<QWidget *(int index, const Metrics &metrics, QWidget *parent)>;

    explicit LazyGridView(MetricsFor metricsFor, QWidget *parent = nullptr);
    ~LazyGridView() override;

    // A new list: every cell is made anew as it comes near, and the grid goes back to its top.
    void setModel(int count, Factory factory);
    // The same list changed within (entries removed): every cell is made anew, and the grid stays
    // where it was scrolled to as far as the new length lets it.
    void replaceCells(int count, Factory factory);
    // Keeps the built cells and adds room for cells appended at the end.
    void setCount(int count);
    int count() const { return m_count; }
    // Cells that come near without being in view are made over the next turns of the event loop,
    // one a turn, nearest the view first, instead of all in the event that brought them near (a
    // page appended below the view, a jump): the cells in view are still made at once.
    void setBuildsAheadOverTurns(bool overTurns) { m_aheadOverTurns = overTurns; }
    // Owned; nullptr removes it.
    void setHeader(QWidget *header);
    void setFooter(QWidget *footer);

    Metrics metrics() const { return m_metrics; }
    QWidget *cellAt(int index) const { return m_cells.value(index); }
    QList<int> builtIndices() const;
    // Where a cell lies in the content's coordinates (built or not).
    QRect cellRect(int index) const;
    // What is left to scroll below the view.
    int remainingScroll() const;

Q_SIGNALS:
    // Every change of the scroll position, and of the view's height. A change of the content's
    // height alone is none (unless it moves the position).
    void scrolled();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void sync();
    // The rows near the view (built ahead) and in it, from the scroll position.
    struct Span
    {
        int first = 0, last = -1; // near the view
        int viewFirst = 0, viewLast = -1; // in it
    };
    Span span() const;
    QWidget *build(int index);
    // Scrolls the cell at index into view; its cell, built now if need be.
    QWidget *reveal(int index);
    // One cell near the view that is not made yet, on a later turn.
    void buildOneAhead();

    MetricsFor m_metricsFor;
    Factory m_factory;
    int m_count = 0;
    Metrics m_metrics;
    QWidget *m_content;
    QWidget *m_header = nullptr;
    QWidget *m_footer = nullptr;
    int m_gridTop = 0;
    QHash<int, QWidget *> m_cells;
    bool m_aheadOverTurns = false;
    bool m_aheadQueued = false;
    GridFocus *m_keys;
};
