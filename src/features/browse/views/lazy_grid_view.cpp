#include "features/browse/views/lazy_grid_view.h"

#include "features/browse/views/grid_focus.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace {

// A header's or footer's height at a width: what it asks for, within the heights it allows (a
// fixed height holds whatever its contents hint).
int partHeight(const QWidget *part, int width)
{
    const int asked = part->hasHeightForWidth() ? part->heightForWidth(width) : part->sizeHint().height();
    return std::clamp(asked, part->minimumHeight(), std::max(part->minimumHeight(), part->maximumHeight()));
}

} // namespace

LazyGridView::LazyGridView(MetricsFor metricsFor, QWidget *parent)
    : QScrollArea(parent), m_metricsFor(std::move(metricsFor)), m_content(new QWidget())
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    // Grown by a page, only what the growth uncovers is drawn: the cells in view stay as drawn.
    m_content->setAttribute(Qt::WA_StaticContents);
    setWidget(m_content);
    // A click still gives the view the focus (its keys scroll it); Tab goes to its cards instead.
    setFocusPolicy(Qt::FocusPolicy(Qt::StrongFocus & ~Qt::TabFocus));
    GridFocus::Hooks hooks;
    hooks.count = [this] { return m_count; };
    hooks.columns = [this] { return std::max(1, m_metrics.columns); };
    hooks.cellAt = [this](int index) { return m_cells.value(index); };
    hooks.reveal = [this](int index) { return reveal(index); };
    hooks.anchor = [this]() -> QWidget * {
        // The last of the header's widgets that take the focus, else the view itself.
        QWidget *last = this;
        if (m_header)
            for (QWidget *next = m_header->nextInFocusChain(); next && m_header->isAncestorOf(next);
                 next = next->nextInFocusChain())
                if (next->focusPolicy() != Qt::NoFocus)
                    last = next;
        return last;
    };
    m_keys = new GridFocus(this, std::move(hooks));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        sync();
        Q_EMIT scrolled();
    });
}

LazyGridView::~LazyGridView() = default;

void LazyGridView::setModel(int count, Factory factory)
{
    // At once, not through the content's resize: a grid on a hidden page gets that only once it is
    // shown, with the new list's height, and would then keep the old list's offset.
    verticalScrollBar()->setValue(0);
    m_keys->reset(0);
    replaceCells(count, std::move(factory));
}

void LazyGridView::replaceCells(int count, Factory factory)
{
    // A keyboard user whose card goes stays in the grid, on the card now in its place.
    const bool hadFocus = m_keys->holdsFocus();
    m_keys->reset(std::min(m_keys->current(), std::max(0, count - 1)));
    for (QWidget *cell : std::as_const(m_cells))
        delete cell;
    m_cells.clear();
    m_factory = std::move(factory);
    m_count = std::max(0, count);
    relayout();
    if (hadFocus)
        m_keys->focusCurrent();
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
        const int h = partHeight(m_header, width);
        m_header->setGeometry(0, 0, width, h);
        y = h;
    }
    m_gridTop = y;
    const int columns = std::max(1, m_metrics.columns);
    const int rows = (m_count + columns - 1) / columns;
    double gridHeight = rows > 0 ? rows * m_metrics.rowHeight + (rows - 1) * m_metrics.rowGap : 0;
    y += int(std::ceil(gridHeight));
    if (m_footer) {
        const int h = partHeight(m_footer, width);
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

LazyGridView::Span LazyGridView::span() const
{
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    // One view's height built ahead on each side.
    const int from = top - height;
    const int to = top + 2 * height;
    const int columns = std::max(1, m_metrics.columns);
    const double pitch = std::max(1.0, m_metrics.rowHeight + m_metrics.rowGap);
    const auto rowAt = [&](int y) { return std::max(0, int(std::floor((y - m_gridTop) / pitch))); };
    Span s;
    s.first = std::min(m_count, rowAt(from) * columns);
    s.last = std::min(m_count - 1, (rowAt(to) + 1) * columns - 1);
    s.viewFirst = std::min(m_count, rowAt(top) * columns);
    s.viewLast = std::min(m_count - 1, (rowAt(top + height) + 1) * columns - 1);
    return s;
}

QWidget *LazyGridView::build(int index)
{
    QWidget *cell = m_factory(index, m_metrics, m_content);
    if (cell) {
        m_cells.insert(index, cell);
        m_keys->adopt(index, cell);
    }
    return cell;
}

QWidget *LazyGridView::reveal(int index)
{
    if (index < 0 || index >= m_count)
        return nullptr;
    const QRect cell = cellRect(index);
    const int gap = int(std::ceil(m_metrics.rowGap));
    QScrollBar *bar = verticalScrollBar();
    const int top = bar->value();
    const int height = viewport()->height();
    if (cell.top() - gap < top)
        bar->setValue(cell.top() - gap);
    else if (cell.bottom() + gap > top + height)
        bar->setValue(cell.bottom() + gap - height + 1);
    QWidget *built = m_cells.value(index);
    if (!built && m_factory && viewport()->width() > 0) {
        built = build(index);
        if (built) {
            built->setGeometry(cellRect(index));
            built->show();
        }
    }
    return built;
}

void LazyGridView::sync()
{
    if (!m_factory || m_count == 0 || viewport()->width() <= 0)
        return;
    const Span s = span();
    const int columns = std::max(1, m_metrics.columns);
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (it.key() < s.first - 2 * columns || it.key() > s.last + 2 * columns) {
            delete it.value();
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
    bool ahead = false;
    for (int i = s.first; i <= s.last; ++i) {
        QWidget *cell = m_cells.value(i);
        if (!cell) {
            if (m_aheadOverTurns && (i < s.viewFirst || i > s.viewLast)) {
                ahead = true;
                continue;
            }
            cell = build(i);
            if (!cell)
                continue;
        }
        cell->setGeometry(cellRect(i));
        cell->show();
    }
    if (ahead && !m_aheadQueued) {
        m_aheadQueued = true;
        QMetaObject::invokeMethod(this, &LazyGridView::buildOneAhead, Qt::QueuedConnection);
    }
    m_keys->keepStop(s.viewFirst);
}

void LazyGridView::buildOneAhead()
{
    m_aheadQueued = false;
    if (!m_factory || m_count == 0 || viewport()->width() <= 0)
        return;
    const Span s = span();
    // Below the view first (where a list grows), then above it.
    int index = -1;
    for (int i = s.viewLast + 1; i <= s.last && index < 0; ++i)
        if (!m_cells.contains(i))
            index = i;
    for (int i = s.viewFirst - 1; i >= s.first && index < 0; --i)
        if (!m_cells.contains(i))
            index = i;
    if (index < 0)
        return;
    QWidget *cell = build(index);
    // A cell the factory does not make is asked for again at the next scroll, not on every turn.
    if (!cell)
        return;
    cell->setGeometry(cellRect(index));
    cell->show();
    if (!m_aheadQueued) {
        m_aheadQueued = true;
        QMetaObject::invokeMethod(this, &LazyGridView::buildOneAhead, Qt::QueuedConnection);
    }
}

void LazyGridView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout();
    // Another view height moves the view's end as a scroll would; the content's own height does
    // not (a footer's pill going away after a failed page is no reason to ask for it again).
    if (event->oldSize().height() != event->size().height())
        Q_EMIT scrolled();
}

bool LazyGridView::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_header || watched == m_footer) && event->type() == QEvent::LayoutRequest)
        relayout();
    return QScrollArea::eventFilter(watched, event);
}
