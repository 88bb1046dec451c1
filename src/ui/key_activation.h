#pragma once

#include <QList>

class QAbstractButton;
class QWidget;

// The keyboard road beside a pointer's click, for the program's painted controls.
namespace KeyActivation {

// Return and Enter press a focused button as Space does (of the toolkit's buttons only a
// QPushButton answers them, and only as a dialog's default).
void pressOnReturn(QAbstractButton *button);

// A row of tabs (or sections): Left and Right move the focus to the neighbour as the row reads (in
// right to left, Left to the next one), Home and End to its ends; the focus does not leave the row
// by an arrow. The row is the items' order, first at the start edge.
void moveAlongOnArrows(const QList<QWidget *> &row);

} // namespace KeyActivation
