#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The windows of the X server on DISPLAY as another program sees them, for tests that run the
// client as a process of its own: which of its windows are up, which lies on top, and closing one
// as its close button does. Talks to the server over a connection of its own (libxcb, loaded when
// first needed); without an X server every answer is empty or false.
namespace XWindows {

struct Window
{
    quint32 id = 0;
    // _NET_WM_PID: the process that made it (0 when it does not say).
    qint64 pid = 0;
    QString title;
    // WM_CLASS: the instance name, then the class name (empty when it has none).
    QStringList windowClass;
};

// The mapped top-level windows, bottom to top.
QList<Window> mappedTopLevels();
// The mapped top-level windows of one process, bottom to top.
QList<Window> of(qint64 pid);
// Where a window lies among the mapped top-levels, 0 at the bottom; -1 when it is not mapped.
int stackingIndex(quint32 id);
// Sends the window the window manager's close request (WM_DELETE_WINDOW).
bool close(quint32 id);

} // namespace XWindows
