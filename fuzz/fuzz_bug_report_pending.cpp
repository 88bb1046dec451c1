// The bug reporter's readers: a delivery answer (is it an acknowledgement?) and the pending file,
// whose lines are sent one by one and written back whole when some are kept.
#include "core/logging/bug_report_service.h"
#include "fuzz_support.h"

TARVIO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    const QString body = QString::fromUtf8(bytes);
    if (BugReportService::isAckSuccess(body))
        Fuzz::expect(!body.trimmed().isEmpty(), "a blank answer taken as an acknowledgement");

    const QStringList lines = BugReportService::pendingLines(bytes);
    for (const QString &line : lines)
        Fuzz::expect(!line.isEmpty() && line == line.trimmed() && !line.contains(u'\n'),
                     "a pending report that is blank, untrimmed or spans lines", line);
    // What a flush keeps is written back as read: the same reports, in the same order.
    if (!lines.isEmpty())
        Fuzz::expect(BugReportService::pendingLines((lines.join(u'\n') + u'\n').toUtf8()) == lines,
                     "the pending file changes when written back");
    return 0;
}
