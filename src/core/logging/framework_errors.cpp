/*
 * Keeps one process-wide handler slot that setHandler replaces and report reads, with stderr as
 * the fallback output.
 */
#include "core/logging/framework_errors.h"

#include <cstdio>

namespace FrameworkErrors {

namespace {
Handler &installed()
{
    static Handler h;
    return h;
}
} // namespace

Handler currentHandler()
{
    return installed();
}

void setHandler(Handler handler)
{
    installed() = std::move(handler);
}

void report(const Details &details)
{
    try {
        if (installed()) {
            installed()(details);
            return;
        }
        // Rethrowing inside the try makes the exception's text readable; whatever a handler throws
        // ends in the same catches.
        if (details.error)
            std::rethrow_exception(details.error);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error in %s: %s\n", qPrintable(details.context), e.what());
    } catch (...) {
        std::fprintf(stderr, "error in %s\n", qPrintable(details.context));
    }
}

} // namespace FrameworkErrors
