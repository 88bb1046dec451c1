/*
 * Defers the paged loader's near-end check and words its failures.
 */
#include "core/async/paged_loader.h"

#include "core/services/desktop_api_service.h"

namespace Paging {

void afterQueuedEvents(QObject *context, std::function<void()> f)
{
    // Queued even on context's own thread, so f never runs inside this call.
    QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

QString failureText(const std::exception_ptr &error, const QString &fallback)
{
    return desktopFriendlyError(error, fallback);
}

} // namespace Paging
