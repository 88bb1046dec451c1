#pragma once

#include "manual_scheduler.h"
#include "run_task.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <functional>

// Runs a task while a manual clock moves on by `step` every few real milliseconds (only while
// `waiting` holds, when given: the peer is stalling), so that the time limits of the code under
// test (deadlines on the scheduler) are reached without waiting for them. Returns the task's
// result; `elapsed` receives the virtual time it took.
namespace TestTasks {

template<typename T>
T runAdvancing(QCoro::Task<T> task, ManualScheduler &clock, std::chrono::milliseconds step, qint64 *elapsed = nullptr,
               std::function<bool()> waiting = {}, std::chrono::milliseconds realLimit = std::chrono::seconds(20))
{
    QEventLoop loop;
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    const qint64 began = clock.monotonicMs();
    auto runner = detail::capture<T>(std::move(task), &out, &error, &done, &loop);
    if (!done) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, [&loop] { loop.quit(); });
        QTimer tick;
        bool advancing = false;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (advancing || done || (waiting && !waiting()))
                return;
            advancing = true;
            clock.advance(step);
            advancing = false;
        });
        tick.start(5);
        limit.start(realLimit);
        loop.exec();
    }
    if (elapsed)
        *elapsed = clock.monotonicMs() - began;
    if (!done)
        throw TaskTimedOut();
    if (error)
        std::rethrow_exception(error);
    return std::move(*out);
}

// Spins the event loop until pred holds, the manual clock moving on by `step` every few real
// milliseconds while `waiting` holds; returns pred().
template<typename Pred>
bool waitUntilAdvancing(Pred pred, ManualScheduler &clock, std::chrono::milliseconds step,
                        std::function<bool()> waiting, std::chrono::milliseconds realLimit = std::chrono::seconds(20))
{
    QElapsedTimer real;
    real.start();
    while (!pred() && real.elapsed() < realLimit.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
        if (waiting())
            clock.advance(step);
    }
    return pred();
}

} // namespace TestTasks
