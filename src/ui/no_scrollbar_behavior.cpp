/*
 * Scroll areas reach applyTo() by two routes: install() sweeps the widgets that already exist, and
 * an application-wide event filter catches the others when they are polished.
 */
#include "ui/no_scrollbar_behavior.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QScroller>

NoScrollbarBehavior::NoScrollbarBehavior(QObject *parent) : QObject(parent)
{ }

void NoScrollbarBehavior::install()
{
    auto *app = qApp;
    // The installed instance is a direct child of the application, so finding one there marks the
    // work as done.
    if (!app || app->findChild<NoScrollbarBehavior *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto *behavior = new NoScrollbarBehavior(app);
    app->installEventFilter(behavior);
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            applyTo(area);
    }
}

void NoScrollbarBehavior::applyTo(QAbstractScrollArea *area)
{
    if (!area)
        return;
    // Hidden bars still take wheel and key events through the area, so scrolling goes on.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An area can come here more than once, by the sweep and by a later polish; a viewport that
    // already has a scroller keeps it.
    if (area->viewport() && !QScroller::hasScroller(area->viewport()))
        QScroller::grabGesture(area->viewport(), QScroller::TouchGesture);
}

bool NoScrollbarBehavior::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(watched))
            applyTo(area);
    }
    // The base filter returns false, so the widget still receives its Polish event.
    return QObject::eventFilter(watched, event);
}
