#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>

#include <QCoroTask>

// The process's error guard for work that is started without being awaited. Every such task goes
// through runDetached: it is kept alive by the event loop, and an exception that escapes it is
// handed to the installed sink (the bug reporter, as "fatal" from "run_zoned_guarded").
namespace Detached {

using Sink = std::function<void(std::exception_ptr, const QString &source)>;

// Installs the sink for escaping exceptions (the application does this at start-up).
void setSink(Sink sink);
// Hands an exception to the sink (or to stderr when none is installed).
void report(std::exception_ptr error, const QString &source = QStringLiteral("run_zoned_guarded"));

// Starts the task; when context is destroyed first, a late result is ignored (the coroutine itself
// must check its own guards after each await).
void run(const QObject *context, QCoro::Task<> task);
void run(QCoro::Task<> task);

} // namespace Detached
