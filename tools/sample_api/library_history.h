#pragma once

#include "sample_api.h"

namespace SampleApi {

// A play position reported for a title puts it at the top of the user's watch history, with the
// watched share of the report. The caller holds the state's mutex.
void recordWatched(State &state, long long user, long long postId, long long currentSeconds, long long durationSeconds);
// Whether the title is in the user's watchlist. The caller holds the state's mutex.
bool inWatchlist(State &state, long long user, long long postId);

} // namespace SampleApi
