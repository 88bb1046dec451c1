/*
 * Works out a Tab order from where widgets lie on screen and moves the focus by key, through that
 * order or along lines and grids of items. readingOrder() walks the widget tree and gives a list
 * that moveFocus() can step through. The step functions only compute an index, which the line and
 * grid handlers turn into a focus move. makeTappable() gives a card its keys and ring through an
 * event filter. install() adds the application-wide hooks, for Return on buttons and for revealing
 * what a key has focused.
 */
#include "ui/keyboard_navigation.h"

#include "ui/accessibility.h"
#include "ui/focus_ring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

namespace KeyboardNavigation {

namespace {

// The children of a widget in reading order: rows from the top (a sibling whose middle lies within
// the first of a row's height joins it), each row from the right.
QList<QWidget *> childrenInReadingOrder(const QWidget *parent)
{
    QList<QWidget *> children;
    for (QObject *o : parent->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && !w->isWindow() && !w->isHidden())
            children.append(w);
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const QWidget *a, const QWidget *b) { return a->geometry().top() < b->geometry().top(); });
    QList<QWidget *> ordered;
    for (qsizetype start = 0; start < children.size();) {
        const QRect first = children[start]->geometry();
        qsizetype end = start + 1;
        // A first widget at top 0 with height 40 takes in siblings whose middle lies above 40: one
        // centred at 30 joins its row, one centred at 45 starts the next.
        while (end < children.size() && children[end]->geometry().center().y() < first.top() + qMax(1, first.height()))
            ++end;
        QList<QWidget *> row = children.mid(start, end - start);
        std::stable_sort(row.begin(), row.end(), [](const QWidget *a, const QWidget *b) {
            return a->geometry().right() > b->geometry().right();
        });
        ordered += row;
        start = end;
    }
    return ordered;
}

// A widget Tab stops at: one that takes Tab, is not a stand-in for another (a focus proxy), and is
// no scroll area (one is a stop only as a control of its own: a list, a text field).
bool isStop(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && !qobject_cast<const QScrollArea *>(w);
}

// Goes depth first: a control comes before the stops inside it, and a child that is disabled or
// has no size takes its whole subtree out with it.
void collect(const QWidget *parent, QList<QWidget *> &out)
{
    for (QWidget *child : childrenInReadingOrder(parent)) {
        if (!child->isEnabled() || child->width() <= 0 || child->height() <= 0)
            continue;
        if (isStop(child))
            out.append(child);
        collect(child, out);
    }
}

} // namespace

bool reachable(const QWidget *widget, const QWidget *root)
{
    if (!widget || !widget->isVisible() || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus))
        return false;
    // A parent folded to zero size hides the widget though isVisible() stays true, so sizes are
    // checked on the way up; root itself is not measured.
    for (const QWidget *w = widget; w && w != root && !w->isWindow(); w = w->parentWidget()) {
        if (w->width() <= 0 || w->height() <= 0)
            return false;
    }
    return true;
}

QList<QWidget *> readingOrder(QWidget *root)
{
    QList<QWidget *> out;
    if (root && root->isVisible())
        collect(root, out);
    return out;
}

QList<QWidget *> readingOrder(const QList<QWidget *> &regions)
{
    QList<QWidget *> out;
    for (QWidget *region : regions) {
        if (!region || !region->isVisible())
            continue;
        // The region is added here because readingOrder(root) leaves its root out. Regions should
        // not contain one another, or a control would be listed twice.
        if (reachable(region) && isStop(region))
            out.append(region);
        out += readingOrder(region);
    }
    return out;
}

bool moveFocus(const QList<QWidget *> &order, bool next)
{
    if (order.isEmpty())
        return false;
    const QWidget *focus = QApplication::focusWidget();
    qsizetype at = order.indexOf(const_cast<QWidget *>(focus));
    if (at < 0 && focus) {
        // The focus sits inside a control of the order (a field's inner part): count from that.
        for (qsizetype i = 0; i < order.size() && at < 0; ++i) {
            if (order[i]->isAncestorOf(focus))
                at = i;
        }
    }
    qsizetype target;
    // Adding size - 1 steps back without going negative: of 5 controls, back from 0 gives (0 + 4)
    // % 5 = 4, and forward from 4 gives 5 % 5 = 0.
    if (at < 0)
        target = next ? 0 : order.size() - 1;
    else
        target = (at + (next ? 1 : order.size() - 1)) % order.size();
    QWidget *w = order[target];
    w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

int stepInLine(int key, Qt::Orientation orientation, Qt::LayoutDirection direction, int at, int count)
{
    if (count <= 0)
        return -1;
    const bool rtl = direction == Qt::RightToLeft;
    int step = 0;
    switch (key) {
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return count - 1;
    case Qt::Key_Left:
        if (orientation != Qt::Horizontal)
            return -1;
        step = rtl ? 1 : -1;
        break;
    case Qt::Key_Right:
        if (orientation != Qt::Horizontal)
            return -1;
        step = rtl ? -1 : 1;
        break;
    case Qt::Key_Up:
        if (orientation != Qt::Vertical)
            return -1;
        step = -1;
        break;
    case Qt::Key_Down:
        if (orientation != Qt::Vertical)
            return -1;
        step = 1;
        break;
    default:
        return -1;
    }
    // An end gives an index rather than -1, so the handlers still consume the key: Left from 0 in
    // left to right gives -1, clamped to 0.
    return std::clamp(at + step, 0, count - 1);
}

int stepInGrid(int key, Qt::LayoutDirection direction, int at, int count, int columns)
{
    if (count <= 0 || columns <= 0)
        return -1;
    switch (key) {
    case Qt::Key_Up:
        return at - columns >= 0 ? at - columns : at;
    // With 7 items in 3 columns, Down from 3 gives 6; from 4 it would give 7, past the last, so it
    // stays at 4.
    case Qt::Key_Down:
        return at + columns < count ? at + columns : at;
    default:
        // Left and Right cross from one row into the next, and Home and End go to the ends of the
        // whole grid, not of the row.
        return stepInLine(key, Qt::Horizontal, direction, at, count);
    }
}

int focusedIndex(const QList<QWidget *> &items)
{
    const QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i] && (items[i] == focus || items[i]->isAncestorOf(focus)))
            return int(i);
    }
    return -1;
}

namespace {

// A target equal to the current index, or a null entry, consumes the key without moving the focus.
// Ctrl, Alt and Meta leave the key alone; Shift does not.
bool moveTo(QKeyEvent *event, const QList<QWidget *> &items, int at, int target)
{
    if (target < 0 || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    event->accept();
    if (target != at && items[target])
        FocusRing::moveByKey(items[target]);
    return true;
}

} // namespace

bool handleLineKey(QKeyEvent *event, const QList<QWidget *> &items, Qt::Orientation orientation,
                   Qt::LayoutDirection direction)
{
    const int at = focusedIndex(items);
    if (at < 0)
        return false;
    return moveTo(event, items, at, stepInLine(event->key(), orientation, direction, at, int(items.size())));
}

bool handleGridKey(QKeyEvent *event, const QList<QWidget *> &items, int columns, Qt::LayoutDirection direction)
{
    const int at = focusedIndex(items);
    if (at < 0)
        return false;
    return moveTo(event, items, at, stepInGrid(event->key(), direction, at, int(items.size()), columns));
}

namespace {

class TapKeys final : public QObject
{
public:
    TapKeys(QWidget *card, std::function<void()> tap, qreal radius, std::function<QRect()> area,
            std::function<void()> onFocus)
        : QObject(card), m_card(card), m_tap(std::move(tap)), m_radius(radius), m_area(std::move(area)),
          m_onFocus(std::move(onFocus))
    {
        card->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_card)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool plain = !(key->modifiers() & ~Qt::KeypadModifier);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (!plain || !(enter || key->key() == Qt::Key_Space))
                return false;
            key->accept();
            // The other half of each key is swallowed too, so the card's own handlers see neither.
            // Repeats are ignored, so a held key taps once.
            const bool acts = enter ? event->type() == QEvent::KeyPress : event->type() == QEvent::KeyRelease;
            if (acts && !key->isAutoRepeat() && m_tap) {
                // The tap may delete the card: a copy of it runs.
                const std::function<void()> tap = m_tap;
                tap();
            }
            // Nothing of this object is touched after the tap, since it is deleted along with the
            // card.
            return true;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            FocusRing::updateOverlay(m_card, m_radius, m_area ? m_area() : QRect());
            // A click's focus gives no ring, so it does not run the callback either.
            if (event->type() == QEvent::FocusIn && FocusRing::shown(m_card) && m_onFocus)
                m_onFocus();
            return false;
        default:
            return false;
        }
    }

private:
    QWidget *m_card;
    std::function<void()> m_tap;
    qreal m_radius;
    std::function<QRect()> m_area;
    std::function<void()> m_onFocus;
};

} // namespace

void makeTappable(QWidget *card, std::function<void()> tap, qreal ringRadius, std::function<QRect()> ringArea,
                  std::function<void()> onFocus)
{
    if (!card)
        return;
    Accessibility::setRole(card, QAccessible::Button);
    // TabFocus leaves out click focus, so pressing the card with the mouse does not move the focus
    // to it.
    card->setFocusPolicy(Qt::TabFocus);
    new TapKeys(card, std::move(tap), ringRadius, std::move(ringArea), std::move(onFocus));
}

void reveal(QWidget *widget)
{
    // Goes from the innermost area outwards, so each outer one scrolls to where the inner one has
    // brought the widget.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w && !w->isWindow(); w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            // The last argument keeps a vertical margin of 24 pixels around the widget.
            if (area->widget() && area->widget()->isAncestorOf(widget))
                area->ensureWidgetVisible(widget, 0, 24);
        }
    }
}

namespace {

// Return and Enter press the focused button, as Space does, wherever it stands (the toolkit's push
// buttons answer Return only inside its own dialogs).
class ReturnPresses final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        // A key left unanswered by a child is passed up to its parents, so the focus check keeps a
        // button from being clicked for a key pressed in something inside it.
        if (!button || button != QApplication::focusWidget() || !button->isEnabled())
            return false;
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

} // namespace

void install()
{
    static bool installed = false;
    // Without an application the flag stays false, so a later call can still install; once set, it
    // prevents a second filter and connection.
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new ReturnPresses(qApp));
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget *, QWidget *now) {
        if (now && FocusRing::shown(now))
            reveal(now);
    });
}

} // namespace KeyboardNavigation
