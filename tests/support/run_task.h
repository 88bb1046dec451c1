/*
 * Lets a plain test function wait for coroutines and conditions while Qt events keep running. A
 * wrapper coroutine awaits the task, stores its value or exception in the caller's locals, sets a
 * done flag and quits the caller's event loop; a timer quits the same loop at the limit. The flag
 * then tells which of the two ended the wait. Condition polling uses the same pairing of a loop
 * with a limit timer.
 */
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

#include <QCoroTask>

// Runs a task to completion inside a local event loop, with a time limit so that a broken coroutine
// fails the test instead of hanging it. Rethrows what the task threw.
namespace TestTasks {

class TaskTimedOut : public std::runtime_error
{
public:
    TaskTimedOut() : std::runtime_error("task did not finish in time") { }
};

namespace detail {
template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T> *out, std::exception_ptr *error, bool *done,
                      QEventLoop *loop)
{
    try {
        // emplace builds the value inside the optional, so T needs no default constructor.
        out->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

// The same for a task without a value, where co_await yields nothing that could be stored.
inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr *error, bool *done, QEventLoop *loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}
} // namespace detail

template<typename T>
T run(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    QEventLoop loop;
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::capture<T>(std::move(task), &out, &error, &done, &loop);
    // The wrapper starts running within the call above, so a task that never suspends is finished
    // by now. Its quit() came before exec() and had no effect, and entering the loop would then
    // wait out the whole limit.
    if (!done) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.quit(); });
        timer.start(limit);
        loop.exec();
    }
    // The flag is checked before the result, because after a timeout neither a value nor an
    // exception has been stored.
    if (!done)
        throw TaskTimedOut();
    if (error)
        std::rethrow_exception(error);
    return std::move(*out);
}

inline void run(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::captureVoid(std::move(task), &error, &done, &loop);
    if (!done) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.quit(); });
        timer.start(limit);
        loop.exec();
    }
    if (!done)
        throw TaskTimedOut();
    if (error)
        std::rethrow_exception(error);
}

// Spins the event loop until pred holds or the limit passes; returns pred().
template<typename Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pred())
            loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.quit(); });
    // A condition that already holds returns without entering the loop. Otherwise it is tested
    // every 5 ms and once more at the end, so pred must bear repeated calls.
    if (pred())
        return true;
    poll.start(5);
    timer.start(limit);
    loop.exec();
    return pred();
}

} // namespace TestTasks
