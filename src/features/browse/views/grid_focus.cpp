#include "features/browse/views/grid_focus.h"

#include "ui/focus_ring.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace {

// What a card's own focus policy was before the grid took its Tab stop away.
constexpr char kOwnPolicy[] = "gridOwnFocusPolicy";
constexpr char kIndex[] = "gridIndex";

// A card and those of its widgets that take the focus (a card's own buttons).
QList<QWidget *> focusables(QWidget *cell)
{
    QList<QWidget *> out{cell};
    for (QWidget *child : cell->findChildren<QWidget *>())
        if (child->focusPolicy() != Qt::NoFocus || child->property(kOwnPolicy).isValid())
            out.append(child);
    return out;
}

Qt::FocusPolicy ownPolicy(QWidget *widget)
{
    const QVariant kept = widget->property(kOwnPolicy);
    return kept.isValid() ? Qt::FocusPolicy(kept.toInt()) : widget->focusPolicy();
}

// The card a widget belongs to, else nullptr.
QWidget *cardOf(QObject *object)
{
    for (auto *w = qobject_cast<QWidget *>(object); w; w = w->parentWidget())
        if (w->property(kIndex).isValid())
            return w;
    return nullptr;
}

// What takes the focus for a card: its focus proxy, itself, or its first widget that Tab reaches.
QWidget *focusTarget(QWidget *cell)
{
    if (QWidget *proxy = cell->focusProxy())
        return proxy;
    for (QWidget *w : focusables(cell))
        if (ownPolicy(w) & Qt::TabFocus)
            return w;
    return nullptr;
}

} // namespace

GridFocus::GridFocus(QWidget *grid, Hooks hooks) : QObject(grid), m_grid(grid), m_hooks(std::move(hooks))
{ }

int GridFocus::target(int key, int current, int count, int columns, Qt::LayoutDirection direction)
{
    if (count <= 0 || columns <= 0)
        return -1;
    current = std::clamp(current, 0, count - 1);
    const bool rtl = direction == Qt::RightToLeft;
    switch (key) {
    case Qt::Key_Left:
        return std::clamp(current + (rtl ? 1 : -1), 0, count - 1);
    case Qt::Key_Right:
        return std::clamp(current + (rtl ? -1 : 1), 0, count - 1);
    case Qt::Key_Up:
        return current - columns >= 0 ? current - columns : current;
    case Qt::Key_Down:
        // Into the last row, which may be shorter: its last card.
        if (current / columns == (count - 1) / columns)
            return current;
        return std::min(current + columns, count - 1);
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return count - 1;
    default:
        return -1;
    }
}

void GridFocus::reset(int index)
{
    m_current = std::max(0, index);
}

void GridFocus::setStop(QWidget *cell, bool stop)
{
    for (QWidget *w : focusables(cell)) {
        const Qt::FocusPolicy own = ownPolicy(w);
        if (own == Qt::NoFocus)
            continue;
        const Qt::FocusPolicy policy =
            stop ? Qt::FocusPolicy(own | Qt::TabFocus) : Qt::FocusPolicy(own & ~Qt::TabFocus);
        if (w->focusPolicy() != policy)
            w->setFocusPolicy(policy);
    }
}

void GridFocus::adopt(int index, QWidget *cell)
{
    if (!cell)
        return;
    // A card new to the grid, or refilled (which may have set its policies again): what a widget
    // asks for now is its own policy, unless it is what the grid left it with.
    const bool fresh = !cell->property(kIndex).isValid();
    for (QWidget *w : focusables(cell)) {
        if (fresh && (!w->property(kOwnPolicy).isValid() || (w->focusPolicy() & Qt::TabFocus)))
            w->setProperty(kOwnPolicy, int(w->focusPolicy()));
        w->installEventFilter(this);
    }
    cell->setProperty(kIndex, index);
    const bool stop = index == m_current;
    setStop(cell, stop);
    if (stop) {
        m_stop = cell;
        // The card and its own buttons follow the widgets before the grid on the road (the
        // toolkit orders only widgets that take the focus).
        QWidget *previous = m_hooks.anchor ? m_hooks.anchor() : nullptr;
        for (QWidget *w : focusables(cell)) {
            if (!previous || w->focusPolicy() == Qt::NoFocus)
                continue;
            QWidget::setTabOrder(previous, w);
            previous = w;
        }
    } else if (m_stop == cell) {
        m_stop = nullptr;
    }
}

void GridFocus::release(QWidget *cell)
{
    if (!cell)
        return;
    setStop(cell, false);
    cell->setProperty(kIndex, QVariant());
    if (m_stop == cell)
        m_stop = nullptr;
}

void GridFocus::keepStop(int firstInView)
{
    const int count = m_hooks.count();
    if (count <= 0)
        return;
    if (m_current >= count)
        m_current = count - 1;
    if (m_hooks.cellAt(m_current))
        return;
    QWidget *first = m_hooks.cellAt(std::clamp(firstInView, 0, count - 1));
    if (!first)
        return;
    m_current = std::clamp(firstInView, 0, count - 1);
    adopt(m_current, first);
}

bool GridFocus::focusCurrent()
{
    const int count = m_hooks.count();
    if (count <= 0)
        return false;
    m_current = std::clamp(m_current, 0, count - 1);
    return moveTo(m_current);
}

bool GridFocus::holdsFocus() const
{
    QWidget *focus = QApplication::focusWidget();
    return focus && m_grid->isAncestorOf(focus) && cardOf(focus);
}

bool GridFocus::moveTo(int index)
{
    QWidget *cell = m_hooks.reveal(index);
    if (!cell)
        return false;
    const int old = m_current;
    m_current = index;
    if (QWidget *previous = m_hooks.cellAt(old); previous && previous != cell)
        setStop(previous, false);
    adopt(index, cell);
    QWidget *target = focusTarget(cell);
    if (!target)
        return false;
    FocusRing::moveByKey(target);
    return true;
}

bool GridFocus::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::FocusIn && type != QEvent::KeyPress)
        return false;
    QWidget *cell = cardOf(watched);
    if (!cell)
        return false;
    const int index = cell->property(kIndex).toInt();
    if (type == QEvent::FocusIn) {
        // A card clicked becomes the current one.
        if (index != m_current) {
            if (QWidget *previous = m_hooks.cellAt(m_current); previous && previous != cell)
                setStop(previous, false);
            m_current = index;
            adopt(index, cell);
        }
        return false;
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const int to = target(key->key(), index, m_hooks.count(), m_hooks.columns(), m_grid->layoutDirection());
    if (to < 0)
        return false;
    if (to != index)
        moveTo(to);
    return true;
}
