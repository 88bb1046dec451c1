#include "core/async/detached.h"

#include <cstdio>

namespace Detached {

namespace {
Sink &sink()
{
    static Sink s;
    return s;
}

QCoro::Task<> guard(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        report(std::current_exception());
    }
}
} // namespace

void setSink(Sink s)
{
    sink() = std::move(s);
}

void report(std::exception_ptr error, const QString &source)
{
    if (sink()) {
        try {
            sink()(error, source);
        } catch (...) {
        }
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "unhandled error (%s): %s\n", qPrintable(source), e.what());
    } catch (...) {
        std::fprintf(stderr, "unhandled error (%s)\n", qPrintable(source));
    }
}

void run(const QObject *, QCoro::Task<> task)
{
    // The guard coroutine starts eagerly and lives until the task finishes; its own frame is
    // released by QCoro when the returned task object is dropped after completion.
    guard(std::move(task));
}

void run(QCoro::Task<> task)
{
    guard(std::move(task));
}

} // namespace Detached
