// The title's detail answer.
#include "core/json/format_error.h"
#include "fuzz_support.h"
#include "single_probe.h"

// Parses the input as a title's detail, then checks the vote counts and the ids of related titles
// and lists. A FormatError and a TarvioApiException both count as proper refusals and end the run.
TARVIO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SingleDetail d;
    try {
        d = SingleServiceProbe::detail(Fuzz::text(data, size));
    } catch (const FormatError &) {
        return 0;
    } catch (const TarvioApiException &) {
        return 0; // an answer without a detail: the page shows its failure
    }
    const auto count = [](qint64 n) { return n >= 0 && n <= SingleService::kMaxVoteCount; };
    Fuzz::expect(count(d.likedCount) && count(d.dislikedCount), "a vote count out of range");
    // Twice the cap of a single count: likes and dislikes may both stand at kMaxVoteCount.
    Fuzz::expect(d.totalVote >= 0 && d.totalVote <= 2 * SingleService::kMaxVoteCount, "the vote total out of range");
    for (const SingleRelatedItem &r : d.related)
        Fuzz::expect(r.postId >= 1, "a related title without an id", r.title);
    for (const SingleUserListItem &l : d.includedLists)
        Fuzz::expect(l.listId >= 1, "a list without an id", l.title);
    return 0;
}
