#pragma once

#include "manual_scheduler.h"
#include "run_task.h"
#include "ui/message_bar.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>

// What a window's message bar shows, read from its state (the queue of its messages).
namespace MessageBarView {

// The text of the message on screen, empty while none is or while it leaves.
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

// Every text the bar shows from now until it has nothing left to show, in turn: the message on
// screen, then each one that was waiting behind it, as it comes in. Each is waited out: the bar's
// times run on the test's manual clock when one is installed, which this moves on (firing whatever
// else is due meanwhile), else on the real one (four seconds a message unless it says otherwise).
// The bar is left empty; a bar still showing after the limit ends the reading where it stands.
inline QStringList textsInTurn(MessageBar *bar, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    QStringList texts;
    if (!bar)
        return texts;
    if (!shownText(bar).isEmpty())
        texts.append(shownText(bar));
    const QMetaObject::Connection shown =
        QObject::connect(bar, &MessageBar::messageShown, bar, [&texts](const QString &text) { texts.append(text); });
    auto *manual = dynamic_cast<ManualScheduler *>(&Scheduler::current());
    TestTasks::waitUntil(
        [&] {
            if (!bar->messages().current())
                return true;
            if (manual)
                manual->advance(std::chrono::milliseconds(50));
            return false;
        },
        limit);
    QObject::disconnect(shown);
    return texts;
}

// The same for the bar of widget's window.
inline QStringList textsInTurn(QWidget *widget)
{
    return textsInTurn(MessageBar::of(widget));
}

} // namespace MessageBarView
