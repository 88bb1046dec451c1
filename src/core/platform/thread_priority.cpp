#include "core/platform/thread_priority.h"

#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace ThreadPriority {

void lowerCurrentThread()
{
#if defined(Q_OS_WIN)
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(Q_OS_LINUX)
    // Linux keeps a nice value per thread: ten steps lower weighs the thread about a tenth of a
    // normal one when both want the same core.
    constexpr int kSteps = 10;
    const int tid = int(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, id_t(tid));
    if (errno != 0)
        return;
    setpriority(PRIO_PROCESS, id_t(tid), std::min(19, now + kSteps));
#endif
}

} // namespace ThreadPriority
