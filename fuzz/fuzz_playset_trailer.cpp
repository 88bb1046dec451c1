// The play settings answer and the trailer's link.
#include "core/json/format_error.h"
#include "fuzz_support.h"
#include "single_probe.h"

// Reads the same input first as a play settings answer, then as a trailer answer. Each reading has
// its own try block, so a FormatError from the first still lets the second run.
TARVIO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = Fuzz::text(data, size);
    try {
        if (const auto settings = SingleServiceProbe::playset(body))
            Fuzz::expect(!settings->subtitleColor.isEmpty() && !settings->subtitleSize.isEmpty(),
                         "play settings without a subtitle style");
    } catch (const FormatError &) {
    }
    try {
        if (const OptionalText link = SingleServiceProbe::trailer(body))
            Fuzz::expectWebLink(*link, "the trailer link is not a web address");
    } catch (const FormatError &) {
    }
    return 0;
}
