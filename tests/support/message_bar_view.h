#pragma once

#include "ui/message_bar.h"

#include <QString>
#include <QWidget>

// What a window's message bar shows, read from its state (the queue of its messages): the text of
// the message on screen, empty while none is or while it leaves.
namespace MessageBarView {

inline QString shownText(const MessageBar *bar)
{
    if (!bar)
        return QString();
    const MessageQueue &queue = bar->messages();
    return queue.current() && !queue.exiting() ? queue.current()->text : QString();
}

// The bar of widget's window.
inline QString shownText(QWidget *widget)
{
    return shownText(MessageBar::of(widget));
}

} // namespace MessageBarView
