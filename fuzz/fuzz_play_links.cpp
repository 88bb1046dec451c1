// The play links of a film, a series and a trailer.
#include "core/json/format_error.h"
#include "fuzz_support.h"
#include "single_probe.h"

// Reads one text as the play links of each kind in turn, and checks the links, the overall resume
// time and the times of each film row.
TARVIO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = Fuzz::text(data, size);
    for (const char *kind : {"post", "series", "trailer"}) {
        // A refusal ends only the current kind; the next one still reads the same text.
        try {
            const SingleDownloadsData links = SingleServiceProbe::playLinks(body, QString::fromLatin1(kind));
            Fuzz::expectWebLinks(links);
            Fuzz::expect(links.resumeSeconds >= 0 && links.resumeSeconds <= SingleService::kMaxPlaybackSeconds,
                         "the resume time out of range", QString::number(links.resumeSeconds));
            // Position and duration are bounded separately, so a position past the duration is not
            // a failure here.
            for (const SingleMovieDownloadItem &item : links.movieItems)
                Fuzz::expect(item.currentTime >= 0 && item.currentTime <= SingleService::kMaxPlaybackSeconds
                                 && item.duration >= 0 && item.duration <= SingleService::kMaxPlaybackSeconds,
                             "a film row's times out of range");
        } catch (const FormatError &) {
        }
    }
    return 0;
}
