#include "features/browse/views/lazy_grid_view.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

LazyGridView::LazyGridView(MetricsFor metricsFor, QWidget *parent)
    : QScrollArea(parent), m_metricsFor(std::move(metricsFor)), m_content(new QWidget())
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    setWidget(m_content);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        sync();
        Q_EMIT scrolled();
    });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { Q_EMIT scrolled(); });
}

LazyGridView::~LazyGridView() = default;

void LazyGridView::setModel(int count, Factory factory)
{
    // At once, not through the content's resize: a grid on a hidden page gets that only once it is
    // shown, with the new list's height, and would then keep the old list's offset.
    verticalScrollBar()->setValue(0);
    replaceCells(count, std::move(factory));
}

void LazyGridView::replaceCells(int count, Factory factory)
{
    for (QWidget *cell : std::as_const(m_cells))
        delete cell;
    m_cells.clear();
    m_factory = std::move(factory);
    m_count = std::max(0, count);
    relayout();
}

void LazyGridView::setCount(int count)
{
    m_count = std::max(0, count);
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (it.key() >= m_count) {
            delete it.value();
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
    relayout();
}

void LazyGridView::setHeader(QWidget *header)
{
    if (m_header == header)
        return;
    delete m_header;
    m_header = header;
    if (m_header) {
        m_header->setParent(m_content);
        m_header->installEventFilter(this);
        m_header->show();
    }
    relayout();
}

void LazyGridView::setFooter(QWidget *footer)
{
    if (m_footer == footer)
        return;
    delete m_footer;
    m_footer = footer;
    if (m_footer) {
        m_footer->setParent(m_content);
        m_footer->installEventFilter(this);
        m_footer->show();
    }
    relayout();
}

QList<int> LazyGridView::builtIndices() const
{
    QList<int> out = m_cells.keys();
    std::sort(out.begin(), out.end());
    return out;
}

QRect LazyGridView::cellRect(int index) const
{
    const Metrics &m = m_metrics;
    const int columns = std::max(1, m.columns);
    const int row = index / columns;
    const int column = index % columns;
    const double right = m_content->width() - m.sideMargin;
    const double x = right - (column + 1) * m.cellWidth - column * m.columnGap;
    const double y = m_gridTop + row * (m.rowHeight + m.rowGap);
    return QRect(int(std::floor(x)), int(std::floor(y)), int(std::floor(m.cellWidth)), int(std::floor(m.rowHeight)));
}

int LazyGridView::remainingScroll() const
{
    const QScrollBar *bar = verticalScrollBar();
    return std::max(0, bar->maximum() - bar->value());
}

void LazyGridView::relayout()
{
    const int width = viewport()->width();
    const Metrics old = m_metrics;
    m_metrics = m_metricsFor ? m_metricsFor(width) : Metrics();
    const bool geometryChanged = old.columns != m_metrics.columns || old.cellWidth != m_metrics.cellWidth
        || old.rowHeight != m_metrics.rowHeight;
    int y = 0;
    if (m_header) {
        const int h = m_header->hasHeightForWidth() ? m_header->heightForWidth(width) : m_header->sizeHint().height();
        m_header->setGeometry(0, 0, width, h);
        y = h;
    }
    m_gridTop = y;
    const int columns = std::max(1, m_metrics.columns);
    const int rows = (m_count + columns - 1) / columns;
    double gridHeight = rows > 0 ? rows * m_metrics.rowHeight + (rows - 1) * m_metrics.rowGap : 0;
    y += int(std::ceil(gridHeight));
    if (m_footer) {
        const int h = m_footer->hasHeightForWidth() ? m_footer->heightForWidth(width) : m_footer->sizeHint().height();
        m_footer->setGeometry(0, y, width, h);
        y += h;
    }
    m_content->resize(width, std::max(y, viewport()->height()));
    if (geometryChanged) {
        // The cells are made again at their new size.
        for (QWidget *cell : std::as_const(m_cells))
            delete cell;
        m_cells.clear();
    }
    sync();
}

void LazyGridView::sync()
{
    if (!m_factory || m_count == 0 || viewport()->width() <= 0)
        return;
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    // One view's height built ahead on each side.
    const int from = top - height;
    const int to = top + 2 * height;
    const int columns = std::max(1, m_metrics.columns);
    const double pitch = m_metrics.rowHeight + m_metrics.rowGap;
    const int firstRow = std::max(0, int(std::floor((from - m_gridTop) / std::max(1.0, pitch))));
    const int lastRow = std::max(0, int(std::floor((to - m_gridTop) / std::max(1.0, pitch))));
    const int first = std::min(m_count, firstRow * columns);
    const int last = std::min(m_count - 1, (lastRow + 1) * columns - 1);
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (it.key() < first - 2 * columns || it.key() > last + 2 * columns) {
            delete it.value();
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        QWidget *cell = m_cells.value(i);
        if (!cell) {
            cell = m_factory(i, m_metrics, m_content);
            if (!cell)
                continue;
            m_cells.insert(i, cell);
        }
        cell->setGeometry(cellRect(i));
        cell->show();
    }
}

void LazyGridView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

bool LazyGridView::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_header || watched == m_footer) && event->type() == QEvent::LayoutRequest)
        relayout();
    return QScrollArea::eventFilter(watched, event);
}
