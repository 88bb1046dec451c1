// Large answers through the per-answer checks: the session-invalidation rule over a 50 MiB answer
// (Persian text, JSON object and plain text, with a session header) and a 50 MiB title made into a
// download file name. Prints the median of 5 runs of each in milliseconds.
#include "core/network/session_invalidation.h"
#include "core/downloads/download_file_names.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double medianMs(const std::function<void()> &work)
{
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        runs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr qsizetype kTarget = 50ll * 1024 * 1024 / 2; // UTF-16 units: about 50 MiB of UTF-8
    const QString word = QStringLiteral("فیلم سینمایی خوب ");
    QString persian;
    persian.reserve(kTarget + word.size());
    while (persian.size() < kTarget)
        persian += word;
    const QString object = QStringLiteral("{\"status\": \"ok\", \"text\": \"") + persian + QStringLiteral("\"}");
    const QString plain = QStringLiteral("<html>") + persian + QStringLiteral("</html>");
    bool sink = false;
    const double json401 = medianMs([&] { sink ^= SessionInvalidationDetector::isSessionInvalidResponse(object, 401); });
    const double text401 = medianMs([&] { sink ^= SessionInvalidationDetector::isSessionInvalidResponse(plain, 401); });
    const double probe = medianMs([&] { sink ^= SessionInvalidationDetector::shouldInvalidateFromProbeResponse(plain, 200); });
    const double name = medianMs([&] { sink ^= DownloadFileNames::sanitizeFileName(persian).isEmpty(); });
    std::printf("session check, 50 MiB JSON object, 401: %.1f ms\n", json401);
    std::printf("session check, 50 MiB plain text, 401: %.1f ms\n", text401);
    std::printf("probe check, 50 MiB plain text, 200:   %.1f ms\n", probe);
    std::printf("file name from a 50 MiB title:         %.2f ms\n", name);
    return sink ? 0 : 0;
}
