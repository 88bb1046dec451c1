// "downloads.json": any file either fails to parse (the engine then starts afresh and keeps the old
// file aside) or gives a list that, written back, reads back equal.
#include "core/json/format_error.h"
#include "core/json/json_text.h"
#include "core/downloads/desktop_download_models.h"
#include "fuzz_support.h"

// Reads the input as a saved list, checks each task's required fields and progress, then encodes
// the list and reads it again. The two snapshots must agree on tasks, their order, the config and
// the update time.
TARVIO_FUZZ_INIT

namespace {

// The length is passed explicitly, so a zero byte inside the input does not cut the text short.
DesktopDownloadSnapshot read(const QByteArray &bytes)
{
    return DesktopDownloadSnapshot::fromJson(
        JsonText::parse(std::string_view(bytes.constData(), size_t(bytes.size()))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DesktopDownloadSnapshot first;
    try {
        first = read(Fuzz::bytes(data, size));
    } catch (const FormatError &) {
        // Refusing the raw input is an accepted outcome, with nothing to write back.
        return 0;
    }
    for (const DesktopDownloadTask &t : first.tasks) {
        Fuzz::expect(!t.taskId.isEmpty() && !t.url.isEmpty() && !t.title.isEmpty() && !t.fileName.isEmpty(),
                     "a task without its id, address, title or file name");
        // Counted in tenths of a percent, so 1000 is 100%.
        Fuzz::expect(t.progressTenths() >= 0 && t.progressTenths() <= 1000, "progress out of 0-100%",
                     QString::number(t.progressTenths()));
        if (const auto p = t.progress())
            Fuzz::expect(*p >= 0.0 && *p <= 1.0, "progress out of 0-1");
    }
    const QByteArray saved = first.encodeFile();
    DesktopDownloadSnapshot second;
    try {
        second = read(saved);
    } catch (const FormatError &) {
        // Unlike the first reading, a refusal here is a failure: the text came from encodeFile,
        // and its own reader must accept it.
        Fuzz::fail("the saved list does not parse", QString::fromUtf8(saved));
    }
    // Sizes are compared first because the loop below indexes both lists by the length of the
    // first.
    Fuzz::expect(second.tasks.size() == first.tasks.size(), "the saved list reads back with other tasks",
                 QString::fromUtf8(saved));
    for (qsizetype i = 0; i < first.tasks.size(); ++i)
        Fuzz::expect(second.tasks[i] == first.tasks[i], "a saved task reads back different", QString::fromUtf8(saved));
    Fuzz::expect(second.config == first.config, "the saved folder reads back different", QString::fromUtf8(saved));
    Fuzz::expect(second.lastUpdatedAt == first.lastUpdatedAt, "the saved time reads back different",
                 QString::fromUtf8(saved));
    return 0;
}
