#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <optional>

// The messages of a window's message bar: the one on screen and the ones waiting behind it, first
// next. The bar draws the current one and moves the queue on as its slide comes in and goes out.
class MessageQueue
{
public:
    struct Message
    {
        QString text;
        std::chrono::milliseconds duration;
    };

    // Adds a message behind the others.
    void push(Message message);
    // The next message becomes the current one; false while one is on screen or none waits.
    bool advance();
    // The current message starts to leave; false when none is on screen or it leaves already.
    bool beginExit();
    // The current message has left.
    void finishExit();
    // Drops the messages waiting (the current one stays until it has left).
    void dropWaiting();

    const std::optional<Message> &current() const { return m_current; }
    bool exiting() const { return m_exiting; }

private:
    QList<Message> m_waiting;
    std::optional<Message> m_current;
    bool m_exiting = false;
};
