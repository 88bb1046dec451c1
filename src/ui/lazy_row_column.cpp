#include "ui/lazy_row_column.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Rows built between two looks at the height they take.
constexpr int kBatch = 4;
// How far below the view rows are built ahead, at least.
constexpr int kMinimumLookAhead = 400;

} // namespace

LazyRowColumn::LazyRowColumn(int count, RowMaker make, int spacing, QWidget *parent)
    : QWidget(parent), m_count(std::max(0, count)), m_make(std::move(make)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("lazyRowColumn"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    // Something to show before the column is placed anywhere.
    buildNext(kBatch);
}

int LazyRowColumn::buildNext(int rows)
{
    int added = 0;
    const int end = std::min(m_count, m_built + rows);
    for (; m_built < end; ++m_built) {
        QWidget *row = m_make(m_built);
        if (!row)
            continue;
        m_layout->addWidget(row);
        const int height = row->hasHeightForWidth() ? row->heightForWidth(width()) : row->sizeHint().height();
        added += std::max(height, row->minimumSizeHint().height()) + m_layout->spacing();
    }
    return added;
}

int LazyRowColumn::builtHeight() const
{
    return m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width()) : m_layout->totalSizeHint().height();
}

void LazyRowColumn::watchScrollArea()
{
    QAbstractScrollArea *found = nullptr;
    for (QWidget *w = parentWidget(); w && !found; w = w->parentWidget())
        found = qobject_cast<QAbstractScrollArea *>(w);
    if (found != m_scroll) {
        if (m_scroll) {
            m_scroll->verticalScrollBar()->disconnect(this);
            m_scroll->viewport()->removeEventFilter(this);
        }
        m_scroll = found;
        if (m_scroll) {
            connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyRowColumn::scheduleFill);
            m_scroll->viewport()->installEventFilter(this);
        }
    }
    if (!m_scroll)
        window()->installEventFilter(this);
}

void LazyRowColumn::scheduleFill()
{
    if (m_fillQueued || m_built >= m_count)
        return;
    m_fillQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fillQueued = false;
            fill();
        },
        Qt::QueuedConnection);
}

void LazyRowColumn::fill()
{
    if (m_built >= m_count || !isVisible())
        return;
    watchScrollArea();
    // The view the rows are seen through: the scrolled view, else the window (a column placed
    // outside any scrolled view for a moment, on its way into one, builds no more than it shows).
    QWidget *viewport = m_scroll && m_scroll->viewport()->isAncestorOf(this) ? m_scroll->viewport() : window();
    // The view's bottom edge, and as far again below it, in the column's coordinates.
    const int viewBottom = mapFrom(viewport, QPoint(0, viewport->height())).y();
    const int wanted = viewBottom + std::max(viewport->height(), kMinimumLookAhead);
    // The built rows' height once; each new row then adds its own (the whole layout asked again
    // for each batch would cost as many rows as are built).
    int height = builtHeight();
    while (m_built < m_count && height < wanted)
        height += buildNext(kBatch);
}

bool LazyRowColumn::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::ParentChange:
        scheduleFill();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool LazyRowColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched->isWidgetType()
        && (m_scroll ? watched == m_scroll->viewport() : watched == window()))
        scheduleFill();
    return QWidget::eventFilter(watched, event);
}
