#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

// What a screen reader is told about the widgets that paint themselves.
namespace Accessibility {

// Gives a widget that is no control of the toolkit (a card, a row drawn by hand) a role in the
// accessibility tree; a pressable role (button, list item, tab, link) gets the press action, which
// does what Space does on the widget.
void setRole(QWidget *widget, QAccessible::Role role);

// The selected (tabs, destinations) and checked states of such a widget or of a button.
void setSelected(QWidget *widget, bool selected);

// The expanded state of a widget that opens something (a menu) while that is open.
void setExpanded(QWidget *widget, bool expanded);

// A notice said as it appears: the widget, named by the text, becomes an alert and the tree is
// told so (what a live region does on the web).
void announce(QWidget *widget, const QString &text);

} // namespace Accessibility
