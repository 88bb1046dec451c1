#pragma once

#include <QLayout>
#include <QPoint>
#include <QRect>
#include <QRegularExpression>
#include <QScrollArea>
#include <QString>
#include <QWidget>

// What the account screens' window tests read of their panes as laid out now.

// Whether the support screen's panes stand side by side (the list a column beside the thread).
inline bool ticketPanesSideBySide(QWidget *screen)
{
    QWidget *list = screen->findChild<QWidget *>(QStringLiteral("ticketListPane"));
    QWidget *thread = screen->findChild<QWidget *>(QStringLiteral("ticketThreadPane"));
    list->parentWidget()->layout()->activate();
    return list->geometry().top() == thread->geometry().top() && list->geometry().right() < thread->geometry().left();
}

// How many of a scroll area's items (named by the pattern) lie wholly inside its view.
inline int wholeInView(QScrollArea *area, const QString &pattern)
{
    const QRegularExpression name(pattern);
    const QRect view = area->viewport()->rect();
    int n = 0;
    for (QWidget *w : area->widget()->findChildren<QWidget *>()) {
        if (name.match(w->objectName()).hasMatch() && w->isVisible())
            n += view.contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size()));
    }
    return n;
}
