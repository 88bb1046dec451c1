/*
 * Turns the show events of one widget into the shown() signal, sent through the widget's event
 * queue and not from inside the event, and answers onScreen() from the widget's visibility.
 */
#include "ui/widget_presence.h"

#include "core/async/paged_loader.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

WidgetPresence::WidgetPresence(QWidget *widget) : ScreenPresence(widget), m_widget(widget)
{
    widget->installEventFilter(this);
}

bool WidgetPresence::onScreen() const
{
    return m_widget->isVisible();
}

bool WidgetPresence::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && event->type() == QEvent::Show) {
        // The presence may be destroyed before the queued call runs; the pointer is then null and
        // no signal goes out.
        QPointer<WidgetPresence> self(this);
        Paging::afterQueuedEvents(m_widget, [self] {
            if (self)
                Q_EMIT self->shown();
        });
    }
    return false;
}
