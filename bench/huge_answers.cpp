// Large answers through the per-answer checks: the session-invalidation rule over a 50 MiB answer
// (Persian text, JSON object and plain text, with a session header) and a 50 MiB title made into a
// download file name. Prints the median of 5 runs of each in milliseconds, and the same against
// one pass over the same text (the anchor: its conversion to UTF-8 into one buffer made and touched
// before the runs, so that no run pays for fresh pages): the checks are bounded as multiples of that
// pass.
#include "support/aims.h"
#include "core/network/session_invalidation.h"
#include "core/downloads/download_file_names.h"

#include <QCoreApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringEncoder>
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
    BenchAims aims("huge_answers");
    constexpr qsizetype kTarget = 50ll * 1024 * 1024 / 2; // UTF-16 units: about 50 MiB of UTF-8
    const QString word = QStringLiteral("فیلم سینمایی خوب ");
    QString persian;
    persian.reserve(kTarget + word.size());
    while (persian.size() < kTarget)
        persian += word;
    const QString object = QStringLiteral("{\"status\": \"ok\", \"text\": \"") + persian + QStringLiteral("\"}");
    const QString plain = QStringLiteral("<html>") + persian + QStringLiteral("</html>");
    bool sink = false;
    qsizetype bytes = 0;
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    QByteArray utf8(toUtf8.requiredSpace(persian.size()), '\0');
    const double pass = medianMs([&] {
        QStringEncoder encoder(QStringEncoder::Utf8);
        bytes += encoder.appendToBuffer(utf8.data(), persian) - utf8.data();
    });
    const double json401 =
        medianMs([&] { sink ^= SessionInvalidationDetector::isSessionInvalidResponse(object, 401); });
    const double text401 = medianMs([&] { sink ^= SessionInvalidationDetector::isSessionInvalidResponse(plain, 401); });
    const double probe =
        medianMs([&] { sink ^= SessionInvalidationDetector::shouldInvalidateFromProbeResponse(plain, 200); });
    const double name = medianMs([&] { sink ^= DownloadFileNames::sanitizeFileName(persian).isEmpty(); });
    std::printf("one pass: the text to UTF-8 (%lld bytes): %.1f ms\n", (long long)(bytes / 5), pass);
    std::printf("session check, 50 MiB JSON object, 401: %.1f ms\n", json401);
    std::printf("session check, 50 MiB plain text, 401: %.1f ms\n", text401);
    std::printf("probe check, 50 MiB plain text, 200:   %.1f ms\n", probe);
    std::printf("file name from a 50 MiB title:         %.2f ms\n", name);
    (void)sink;
    if (bytes == 0 || pass <= 0) {
        aims.unmeasured("session_json", QStringLiteral("no pass over the text"));
        return aims.finish();
    }
    const auto against = [pass](double ms) {
        return QStringLiteral("%1 ms, one pass %2 ms").arg(ms, 0, 'f', 1).arg(pass, 0, 'f', 1);
    };
    aims.check("session_json", json401 / pass, against(json401));
    aims.check("session_text", text401 / pass, against(text401));
    aims.check("probe_text", probe / pass, against(probe));
    aims.check("file_name", name / pass, against(name));
    return aims.finish();
}
