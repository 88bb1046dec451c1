// The download box of a film and of a series.
#include "core/json/format_error.h"
#include "fuzz_support.h"
#include "single_probe.h"

// Reads one text as a film's box and then as a series' box, checking the links and resume times of
// what comes back.
TARVIO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = Fuzz::text(data, size);
    for (const bool series : {false, true}) {
        // Caught inside the loop, so a text refused as a film's box is still tried as a series'.
        try {
            const SingleDownloadsData box = SingleServiceProbe::downloads(body, series);
            Fuzz::expectWebLinks(box);
            for (const SingleMovieDownloadItem &item : box.movieItems)
                Fuzz::expect(item.currentTime >= 0 && item.currentTime <= SingleService::kMaxPlaybackSeconds,
                             "a resume time out of range", QString::number(item.currentTime));
        } catch (const FormatError &) {
        }
    }
    return 0;
}
