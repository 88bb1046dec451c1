#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// The keyboard's road through a grid of cards that builds only the cards near its view. One card,
// the current one, is the grid's stop on the Tab road; the arrows move it from card to card (left
// and right as the grid's direction reads: in right to left the next card lies to the left), Home
// and End go to the first and last card. The card moved to is scrolled into view first, as a
// scroll by hand would (which loads a further page where the grid's screen does so). A click takes
// the focus as the card allows, as before.
class GridFocus final : public QObject
{
public:
    struct Hooks
    {
        std::function<int()> count;
        std::function<int()> columns;
        // The card built for index, else nullptr.
        std::function<QWidget *(int index)> cellAt;
        // Scrolls index into view and returns its card (built now if need be), else nullptr.
        std::function<QWidget *(int index)> reveal;
        // The widget the current card follows on the Tab road.
        std::function<QWidget *()> anchor;
    };

    GridFocus(QWidget *grid, Hooks hooks);

    // Where key moves the current card among count cards in rows of columns; -1 when it is no key
    // of the grid, current itself at an edge.
    static int target(int key, int current, int count, int columns, Qt::LayoutDirection direction);

    int current() const { return m_current; }
    // A new list, or the same list shortened: the current card is index (within the list).
    void reset(int index = 0);
    // A card built (or refilled) for index.
    void adopt(int index, QWidget *cell);
    // A card set aside for a later refill: no stop of the road.
    void release(QWidget *cell);
    // After the built cards changed: when the current card is gone, the first card in view
    // (firstInView) becomes the current one.
    void keepStop(int firstInView);
    // Gives the focus to the current card (scrolled into view); false when there is none.
    bool focusCurrent();
    // Whether the focus is on one of the grid's cards.
    bool holdsFocus() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setStop(QWidget *cell, bool stop);
    bool moveTo(int index);

    QWidget *m_grid;
    Hooks m_hooks;
    int m_current = 0;
    QPointer<QWidget> m_stop;
};
