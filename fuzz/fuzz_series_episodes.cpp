// A series' episodes and the user's progress in each.
#include "core/json/format_error.h"
#include "fuzz_support.h"
#include "single_probe.h"

// Parses the input as an episodes answer and checks what comes out for every episode. A
// FormatError counts as a proper refusal and ends the run early.
TARVIO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SingleSeriesEpisodesData list;
    try {
        list = SingleServiceProbe::episodes(Fuzz::text(data, size));
    } catch (const FormatError &) {
        return 0;
    }
    for (const SingleSeriesEpisode &e : list.episodes) {
        Fuzz::expectPercent(e.percent, "an episode's percent out of 0-100");
        // Checked apart from percent, because linePercent() is a call with a result of its own.
        Fuzz::expectPercent(e.linePercent(), "an episode's progress line out of 0-100");
        // Each time is held to the cap separately.
        Fuzz::expect(e.currentSeconds >= 0 && e.durationSeconds >= 0
                         && e.currentSeconds <= SingleService::kMaxPlaybackSeconds
                         && e.durationSeconds <= SingleService::kMaxPlaybackSeconds,
                     "an episode's times out of range");
        Fuzz::expect(!e.displayTitle.isEmpty(), "an episode without a title");
    }
    return 0;
}
