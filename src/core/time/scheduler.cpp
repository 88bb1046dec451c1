/*
 * Turns each request into an Entry that arm() puts on a timer and fire() runs when the time comes.
 * The Entry and the returned Handle share one State: cancel() marks it and calls the onCancel hook
 * left by arm(), while fire() looks at it before it runs the callback. A one-shot ends by being
 * marked done; a periodic entry runs until it is cancelled or its context is gone.
 */
#include "core/time/scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace {
Scheduler *g_installed = nullptr;

QElapsedTimer &processClock()
{
    // The clock starts at the first call, so only differences between two readings mean anything.
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}
} // namespace

void Scheduler::Handle::cancel()
{
    if (!m_state || m_state->cancelled || m_state->done)
        return;
    m_state->cancelled = true;
    // The exchange empties the hook before it runs, so it runs once and what it captured is
    // released.
    if (m_state->onCancel)
        std::exchange(m_state->onCancel, nullptr)();
}

bool Scheduler::Handle::active() const
{
    return m_state && !m_state->cancelled && !m_state->done;
}

Scheduler &Scheduler::current()
{
    static RealScheduler real;
    return g_installed ? *g_installed : real;
}

void Scheduler::install(Scheduler *scheduler)
{
    g_installed = scheduler;
}

Scheduler::Handle Scheduler::singleShot(Duration delay, const QObject *context, std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>();
    entry->state = std::make_shared<Handle::State>();
    entry->context = context;
    // A QPointer is null both when no context was given and when the context has died; this flag
    // lets fire() tell the two apart.
    entry->hasContext = context != nullptr;
    entry->callback = std::move(callback);
    arm(delay, false, entry);
    return Handle(entry->state);
}

Scheduler::Handle Scheduler::deadline(Duration delay, const QObject *context, std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>();
    entry->state = std::make_shared<Handle::State>();
    entry->context = context;
    entry->hasContext = context != nullptr;
    entry->deadline = true;
    entry->callback = std::move(callback);
    arm(delay, false, entry);
    return Handle(entry->state);
}

Scheduler::Handle Scheduler::periodic(Duration interval, const QObject *context, std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>();
    entry->state = std::make_shared<Handle::State>();
    entry->context = context;
    entry->hasContext = context != nullptr;
    entry->callback = std::move(callback);
    arm(interval, true, entry);
    return Handle(entry->state);
}

void Scheduler::fire(const std::shared_ptr<Entry> &entry, bool repeating)
{
    if (entry->state->cancelled || entry->state->done)
        return;
    if (entry->hasContext && !entry->context) {
        entry->state->done = true;
        return;
    }
    // Marked before the callback runs, so inside it the handle is already inactive and cancelling
    // it does nothing.
    if (!repeating)
        entry->state->done = true;
    // Copy: the callback may cancel its own handle or schedule again.
    auto cb = entry->callback;
    if (cb)
        cb();
}

void Scheduler::SleepAwaiter::await_suspend(std::coroutine_handle<> h)
{
    // Dropping the returned handle does not cancel the timer, so the coroutine still resumes after
    // the delay.
    scheduler->singleShot(delay, nullptr, [h] { h.resume(); });
}

qint64 RealScheduler::monotonicMs() const
{
    return processClock().elapsed();
}

QDateTime RealScheduler::nowUtc() const
{
    return QDateTime::currentDateTimeUtc();
}

void RealScheduler::arm(Duration delay, bool repeating, std::shared_ptr<Entry> entry)
{
    auto *timer = new QTimer();
    timer->setSingleShot(!repeating);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(int(std::max<qint64>(0, delay.count())));
    // A handle can keep the state, and so this hook, longer than the timer lives; the guard then
    // reads null.
    QPointer<QTimer> guard(timer);
    entry->state->onCancel = [guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    };
    QObject::connect(timer, &QTimer::timeout, timer, [timer, entry, repeating] {
        if (!repeating)
            timer->deleteLater();
        // For a one-shot, deleteLater() only queues the deletion, so the timer and this lambda
        // outlast the callback. A periodic callback may cancel its own handle, hence the second
        // look at the state afterwards.
        Scheduler::fire(entry, repeating);
        if (repeating && (entry->state->cancelled || entry->state->done)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    if (entry->hasContext && entry->context) {
        // With the timer as receiver, this connection goes away together with the timer.
        QObject::connect(entry->context.data(), &QObject::destroyed, timer, [timer, entry] {
            entry->state->done = true;
            timer->stop();
            timer->deleteLater();
        });
    }
    timer->start();
}
