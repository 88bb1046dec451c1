#pragma once

#include <QList>
#include <QRect>
#include <Qt>
#include <functional>

class QKeyEvent;

class QWidget;

// How the keyboard moves through a screen: Tab and Shift+Tab in reading order (right to left, top
// to bottom), controls scrolled into view as the focus reaches them.
namespace KeyboardNavigation {

// The controls under root that Tab reaches (root itself left out), in reading order: siblings
// are read in rows from the top, each row from its right end. What is hidden, disabled, or inside
// a part shrunk to nothing (a folded slot) is left out; what a scrolling view has moved out of
// sight is not, since the focus scrolls it back.
QList<QWidget *> readingOrder(QWidget *root);

// The same over several regions read one after the other (the sidebar, the top bar, the page).
QList<QWidget *> readingOrder(const QList<QWidget *> &regions);

// Moves the focus to the control after (or before) the focused one in `order`, wrapping around;
// from outside the order, to its first (or last) control. False when the order is empty.
bool moveFocus(const QList<QWidget *> &order, bool next);

// The index a key moves to in a line of `count` controls from `at`: along a row (Left and Right
// follow `direction`: in right to left, Left goes on to the next) or a column (Up and Down); Home
// and End go to the ends. It stops at the ends (the key is still the line's). -1 when the key is
// not one the line answers.
int stepInLine(int key, Qt::Orientation orientation, Qt::LayoutDirection direction, int at, int count);
// The same in a grid of `columns` filled row by row in the reading direction.
int stepInGrid(int key, Qt::LayoutDirection direction, int at, int count, int columns);

// Answers a key pressed on one of `items` (or inside one): moves the focus along the line or grid
// and accepts the key. False (the key left alone) when the focus is on none of them or the key is
// not the line's.
bool handleLineKey(QKeyEvent *event, const QList<QWidget *> &items, Qt::Orientation orientation,
                   Qt::LayoutDirection direction);
bool handleGridKey(QKeyEvent *event, const QList<QWidget *> &items, int columns, Qt::LayoutDirection direction);

// The item of `items` that holds the focus (is it or holds it), -1 when none does.
int focusedIndex(const QList<QWidget *> &items);

// Makes a card that takes clicks itself a keyboard control: Tab reaches it, Return (at once) and
// Space (on its release) call `tap`, it wears the focus ring over its children on `ringArea` (the
// whole card when it gives none), it tells `onFocus` when a key brings the focus to it, and it is
// a button in the accessibility tree (named by its accessible name).
void makeTappable(QWidget *card, std::function<void()> tap, qreal ringRadius, std::function<QRect()> ringArea = {},
                  std::function<void()> onFocus = {});

// Whether the widget may take the focus from a key: shown, enabled, taking Tab, not folded away.
bool reachable(const QWidget *widget, const QWidget *root = nullptr);

// Scrolls every scroll area around the widget so that it is in view.
void reveal(QWidget *widget);

// Once per process: a control given the focus by a key is scrolled into view.
void install();

} // namespace KeyboardNavigation
