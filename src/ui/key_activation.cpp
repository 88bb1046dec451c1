/*
 * Adds keys to existing widgets through event filters, without subclassing them. Each filter is a
 * child of the widget it watches, so it goes when that widget does. One kind clicks a button on
 * Return or Enter; the other, one per row item with its own copy of the row, hands the focus on
 * through FocusRing::moveByKey().
 */
#include "ui/key_activation.h"

#include "ui/focus_ring.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace KeyActivation {

namespace {

class ReturnPress final : public QObject
{
public:
    explicit ReturnPress(QAbstractButton *button) : QObject(button), m_button(button)
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_button || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the number pad carries KeypadModifier, so that one is masked out; with Shift,
        // Ctrl or another modifier the key goes on to the button.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // A held key clicks once: its repeats are swallowed without a click.
        if (!key->isAutoRepeat() && m_button->isEnabled())
            m_button->click();
        return true;
    }

private:
    QAbstractButton *m_button;
};

// Held by each item of a row; the row's items in order.
class ArrowRow final : public QObject
{
public:
    ArrowRow(QWidget *item, QList<QPointer<QWidget>> row) : QObject(item), m_item(item), m_row(std::move(row))
    {
        item->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_item || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        const int at = m_row.indexOf(m_item);
        const bool rtl = m_item->layoutDirection() == Qt::RightToLeft;
        int step = 0;
        switch (key->key()) {
        case Qt::Key_Left:
            step = rtl ? 1 : -1;
            break;
        case Qt::Key_Right:
            step = rtl ? -1 : 1;
            break;
        case Qt::Key_Home:
            return moveTo(0, 1);
        case Qt::Key_End:
            return moveTo(int(m_row.size()) - 1, -1);
        default:
            return false;
        }
        // Past either end the index is out of range and the focus stays, yet the key is consumed:
        // the last of 3 items asks for 3.
        moveTo(at + step, step);
        return true;
    }

private:
    // The first item from index on (going by step) that can take the focus; true when one did.
    bool moveTo(int index, int step)
    {
        for (; index >= 0 && index < m_row.size(); index += step) {
            QWidget *item = m_row.at(index);
            // An item deleted since the row was made is null here and is stepped over like a
            // hidden or disabled one.
            if (item && item->isVisible() && item->isEnabled() && item->focusPolicy() != Qt::NoFocus) {
                if (item != m_item)
                    FocusRing::moveByKey(item);
                return true;
            }
        }
        return true;
    }

    QWidget *m_item;
    QList<QPointer<QWidget>> m_row;
};

} // namespace

void moveAlongOnArrows(const QList<QWidget *> &row)
{
    QList<QPointer<QWidget>> items;
    for (QWidget *item : row)
        items.append(item);
    for (QWidget *item : row)
        new ArrowRow(item, items);
}

void pressOnReturn(QAbstractButton *button)
{
    new ReturnPress(button);
}

} // namespace KeyActivation
