/*
 * Holds waiting messages in order and at most one current message, which has to be cleared by
 * finishExit before advance can take the next from the front.
 */
#include "ui/message_queue.h"

void MessageQueue::push(Message message)
{
    m_waiting.append(std::move(message));
}

bool MessageQueue::advance()
{
    if (m_current || m_waiting.isEmpty())
        return false;
    m_current = m_waiting.takeFirst();
    m_exiting = false;
    return true;
}

bool MessageQueue::beginExit()
{
    if (!m_current || m_exiting)
        return false;
    m_exiting = true;
    return true;
}

void MessageQueue::finishExit()
{
    m_current.reset();
    m_exiting = false;
}

void MessageQueue::dropWaiting()
{
    m_waiting.clear();
}
