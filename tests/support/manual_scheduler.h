#pragma once

#include "core/time/scheduler.h"

#include <QList>
#include <QTimeZone>
#include <atomic>
#include <vector>

// Virtual time for tests: nothing fires until the test advances the clock, and then everything that
// is due fires in time order (events are processed after each, so coroutines resumed by a callback
// run before the next one). Installs itself for its lifetime.
//
// With autoAdvance, every armed one-shot except deadlines is fired as soon as the event loop is idle, the clock
// jumping to its due time: back-off waits then cost no real time while their lengths are recorded.
class ManualScheduler final : public Scheduler
{
public:
    explicit ManualScheduler(bool autoAdvance = false);
    ~ManualScheduler() override;

    qint64 monotonicMs() const override { return m_now; }
    QDateTime nowUtc() const override { return m_epoch.addMSecs(m_now); }

    void advance(Duration by);
    void advanceTo(qint64 ms);
    // Fires whatever is due now.
    void flush() { advance(Duration(0)); }
    // Timers and sleeps still to fire; deadlines (limits on outside work, such as a request's
    // time limits) are counted apart.
    int pending() const;
    int pendingDeadlines() const;
    // Timers, sleeps and deadlines armed with this delay that are still to fire.
    int pendingOf(Duration delay) const;

    // Every delay armed so far (one-shots and periodic intervals), in order.
    QList<qint64> requestedDelays;
    // Every deadline armed so far, in order (they fire only when the clock reaches them).
    QList<qint64> requestedDeadlines;

protected:
    void arm(Duration delay, bool repeating, std::shared_ptr<Entry> entry) override;
    bool recordsZeroSleeps() const override { return true; }

private:
    struct Pending
    {
        qint64 due;
        qint64 seq;
        qint64 interval;
        bool repeating;
        std::shared_ptr<Entry> entry;
    };
    void autoStep();

    // Read by download threads too (the clocks are the one part of the seam they use).
    std::atomic<qint64> m_now{0};
    qint64 m_seq = 0;
    QDateTime m_epoch = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
    std::vector<Pending> m_pending;
    bool m_autoAdvance;
    bool m_autoQueued = false;
    QObject m_context;
};
