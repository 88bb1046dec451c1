#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// Milliseconds since this process started (the kernel's start time has a 10 ms resolution).
inline double msSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        rest >> field; // field 22: start time in clock ticks after boot
    const double startSec = std::stod(field) / double(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (double(now.tv_sec) + double(now.tv_nsec) / 1e9 - startSec) * 1000.0;
}

// CPU time of the calling thread, in milliseconds (what its work cost, without the time the
// machine's other work took the processor away).
inline double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Lets the application run its events for a wall-clock while (a benchmark's pause, never a test's).
inline void settle(QApplication &app, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        app.processEvents(QEventLoop::AllEvents, 5);
}
