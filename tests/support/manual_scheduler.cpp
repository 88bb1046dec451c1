/*
 * Keeps a virtual clock and a list of armed timers, firing them as the clock moves. arm() queues
 * an entry with its due time, and advanceTo() fires entries until none is due by its target.
 * Cancelled or finished entries stay listed until advanceTo() drops them, so the counters skip
 * them.
 */
#include "manual_scheduler.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

ManualScheduler::ManualScheduler(bool autoAdvance) : m_autoAdvance(autoAdvance)
{
    Scheduler::install(this);
}

ManualScheduler::~ManualScheduler()
{
    Scheduler::install(nullptr);
}

void ManualScheduler::arm(Duration delay, bool repeating, std::shared_ptr<Entry> entry)
{
    const qint64 ms = std::max<qint64>(0, delay.count());
    const bool deadline = entry->deadline;
    (deadline ? requestedDeadlines : requestedDelays).append(ms);
    m_pending.push_back(Pending{m_now + ms, m_seq++, ms, repeating, std::move(entry)});
    if (m_autoAdvance && !repeating && !deadline && !m_autoQueued) {
        m_autoQueued = true;
        // Posted, not called, so the arming code returns before its timer fires; m_context drops
        // the step if the scheduler is destroyed first.
        QTimer::singleShot(0, &m_context, [this] { autoStep(); });
    }
}

void ManualScheduler::autoStep()
{
    // Cleared before the clock moves, so a one-shot armed by a callback can queue another step.
    m_autoQueued = false;
    // Fire the earliest one-shot (and anything due before it).
    qint64 target = -1;
    for (const auto &p : m_pending)
        if (!p.repeating && !p.entry->deadline && !p.entry->state->cancelled && !p.entry->state->done)
            target = target < 0 ? p.due : std::min(target, p.due);
    if (target >= 0)
        advanceTo(std::max(target, m_now.load()));
}

int ManualScheduler::pending() const
{
    int n = 0;
    for (const auto &p : m_pending)
        if (!p.entry->deadline && !p.entry->state->cancelled && !p.entry->state->done)
            ++n;
    return n;
}

int ManualScheduler::pendingOf(Duration delay) const
{
    int n = 0;
    for (const auto &p : m_pending)
        if (p.interval == delay.count() && !p.entry->state->cancelled && !p.entry->state->done)
            ++n;
    return n;
}

int ManualScheduler::pendingDeadlines() const
{
    int n = 0;
    for (const auto &p : m_pending)
        if (p.entry->deadline && !p.entry->state->cancelled && !p.entry->state->done)
            ++n;
    return n;
}

void ManualScheduler::advance(Duration by)
{
    advanceTo(m_now + std::max<qint64>(0, by.count()));
}

void ManualScheduler::advanceTo(qint64 target)
{
    while (true) {
        // Drop what is finished or cancelled.
        m_pending.erase(
            std::remove_if(m_pending.begin(), m_pending.end(),
                           [](const Pending &p) { return p.entry->state->cancelled || p.entry->state->done; }),
            m_pending.end());
        // Entries due at the same time fire in sequence order.
        auto it = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending &a, const Pending &b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        if (it == m_pending.end() || it->due > target)
            break;
        // Copied because a callback may arm timers, and growing the vector invalidates the
        // iterator.
        Pending p = *it;
        m_now = std::max(m_now.load(), p.due);
        if (p.repeating) {
            // At least 1 ms ahead, or a zero interval would stay due and loop forever. With
            // interval 100, advancing from 0 to 250 fires at 100 and 200, leaving 300 due.
            it->due = m_now + std::max<qint64>(1, p.interval);
            it->seq = m_seq++;
        } else {
            m_pending.erase(it);
        }
        Scheduler::fire(p.entry, p.repeating);
        QCoreApplication::processEvents();
    }
    // A callback may have advanced the clock past target; it must not go back.
    m_now = std::max(m_now.load(), target);
    QCoreApplication::processEvents();
}
